// Accounts: login, logout, registration, profile change and password recovery.
// Passwords arrive and are kept only as the MD5 texts that the app sends; no
// reply carries one and nothing here logs one.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/crypto/crypto.h"
#include "platform/device/share_service.h"
#include "platform/device/share_token.h"
#include "platform/text/utf8.h"
#include "server/account_support.h"
#include "server/method_support.h"
#include "server/methods.h"

namespace citysim {

using platform::base::Record;

namespace {

// A mailed code is good for an hour from the newest mail that carries it,
// whatever wrong codes come meanwhile: one live code per e-mail address,
// which asking again mails again rather than replacing, so the newest mail
// in the owner's box always holds the live code. A code is replaced only
// once it is a day old.
//
// Sixteen digits: nothing bounds guesses at one account over unlimited
// addresses except what the server can answer (a bound that refused them
// unheard would refuse the owner's right code too), and at a million tries a
// second for a year, 3.2e13 tries against 1e16 codes, one live at a time,
// the chance of a hit stays below 0.4 %.
constexpr int kCodeDigits = 16;
constexpr std::int64_t kCodeLifetime = 3600;
constexpr std::int64_t kCodeRenewal = 24 * 3600;
constexpr size_t kLongestLoginName = 10;  // characters, as the registration form allows
constexpr size_t kLongestLoginBytes = 40;  // ten characters of four bytes each

// The app shows a refusal's message as it comes: worded for the user, in the
// app's language.
constexpr std::string_view kWrongLogin = "密码错误或账号不存在。";
constexpr std::string_view kBadMail = "请输入正确的邮箱地址";
constexpr std::string_view kBadPhone = "手机号码有误";
constexpr std::string_view kBadPassword = "密码为6~16位字母、数字或下划线";
constexpr std::string_view kCodeGone = "验证码无效或已过期，请重新获取";

// A name within what a login name may be, in characters and in bytes.
bool fitsLoginName(std::string_view name) {
  return name.size() <= kLongestLoginBytes && platform::text::characterCount(name) <= kLongestLoginName;
}

// The device token a request brings, when it is one as the server makes
// them (64 lower-case hexadecimal digits); anything else in the cookie is no
// token, and is neither looked up nor kept nor sent back. Never logged.
std::optional<std::string> deviceToken(const Request& request) {
  static constexpr size_t kTokenDigits = 64;
  auto sent = request.cookies.find(std::string(kDeviceCookie));
  if (sent == request.cookies.end() || sent->second.size() != kTokenDigits ||
      !std::ranges::all_of(sent->second, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
    return std::nullopt;
  return sent->second;
}

// Wrong passwords slow the guesser down, not the owner. An address that the
// account has logged in from (or reset its password from) is always heard:
// the right password logs in there whatever strangers have done. Elsewhere
// misses are counted per login name and address: after kFreeMisses misses,
// each within kMissMemory of the one before, that name's password logins
// from that address are refused unheard for a minute, each further miss
// twice as long up to kLongestLock. A login forgets the pair's misses.
//
// A guesser with many addresses, or after many names, meets two ceilings as
// well (AccountLimits): misses on one name over every address, and misses
// from one address over every name. Past them the name, or the address, is
// refused unheard until its window ends, except where the name has logged in
// from that address before.
//
// An address may be shared, so an address of the owner's is not the owner:
// there the pair's misses meet a ceiling of their own (`nameMisses` within
// `nameWindow`), which strangers elsewhere cannot reach. Only a device the
// owner has logged in on (its token, kDeviceCookie) is refused nothing: a
// stranger who shares the owner's address gets about as many guesses as one
// elsewhere, and the owner's phone logs in whatever either does.
//
// Counts live in the store by digest until they expire, and an account's
// known addresses are its own rows: no flood of other names, addresses or
// accounts pushes either out. Names that no account has are counted alike,
// so no refusal tells whether an account exists. On the server's clock;
// callers hold store.lock().
class LoginThrottle {
 public:
  static constexpr int kFreeMisses = 5;
  static constexpr std::int64_t kFirstLock = 60;
  static constexpr std::int64_t kLongestLock = 15 * 60;
  static constexpr std::int64_t kMissMemory = 15 * 60;

  LoginThrottle(Store& store, const AccountLimits& limits, StoredCounts& counts)
      : store_(store), limits_(limits), counts_(counts) {}

  // Whether the account has been logged in to from that address; false for
  // no account, after the same work.
  bool known(const std::optional<Account>& account, std::string_view address, std::int64_t now) {
    return knownAddress(store_, account ? account->id : 0, address, now, limits_);
  }
  // Whether the request comes from a device the account has logged in on.
  bool knownDevice(const std::optional<Account>& account, const Request& request, std::int64_t now) {
    auto token = deviceToken(request);
    if (!account || !token) return false;
    return knownToAccount(store_, OwnKind::Device, account->id, platform::crypto::sha256Hex(*token), now, limits_);
  }
  // Seconds until that name may be tried again from that address, one of
  // the owner's (knownAddress) or not; 0: now.
  std::int64_t lockedFor(std::string_view loginName, std::string_view address, bool ownersAddress, std::int64_t now) {
    const std::string name = foldedName(loginName), pair = pairKey(name, address);
    if (ownersAddress) return std::max(counts_.heldFor(pair, now), counts_.heldFor(ownersPairKey(pair), now));
    return std::max({counts_.heldFor(pair, now), counts_.heldFor(countKey("n", name), now),
                     counts_.heldFor(countKey("a", address), now)});
  }
  void missed(std::string_view loginName, std::string_view address, bool ownersAddress, std::int64_t now) {
    const std::string name = foldedName(loginName), pair = pairKey(name, address);
    if (ownersAddress) counts_.count(ownersPairKey(pair), now, limits_.nameMisses, limits_.nameWindow);
    auto m = counts_.find(pair, now);
    if (now - m.last > kMissMemory) m = {};
    m.last = now;
    if (++m.count >= kFreeMisses)
      m.heldUntil = now + std::min(kLongestLock, kFirstLock << std::min(m.count - kFreeMisses, 6));
    counts_.put(pair, m, now + kMissMemory + 1);
    counts_.count(countKey("n", name), now, limits_.nameMisses, limits_.nameWindow);
    counts_.count(countKey("a", address), now, limits_.addressMisses, limits_.addressWindow);
  }
  // The owner is in: the address and the device are the owner's. One token
  // names a device whichever accounts log in on it, each keeping the digests
  // of its own devices: a device keeps the token it brought, and one that
  // brought none is given a new one. The reply sets it either way, so that
  // it lives knownFor from this login.
  //
  // A login is a use of the account; on a device that a known account
  // logs in on, it makes the account known at once (a second account on the
  // owner's phone). Only the server's own token names a device: the
  // `deviceId` a request carries is whatever the client writes.
  void succeeded(const Account& account, const Request& request, Reply& reply, std::int64_t now) {
    counts_.erase(pairKey(foldedName(account.loginName), request.peer));
    rememberForAccount(store_, OwnKind::Address, account.id, request.peer, now, limits_);
    accountUsed(store_, account.id, now);
    std::string token;
    if (auto sent = deviceToken(request)) {
      token = std::move(*sent);
      if (deviceOfKnownAccount(store_, platform::crypto::sha256Hex(token), now, limits_.knownFor))
        markKnown(store_, account.id);
    } else {
      token = newSessionId() + newSessionId();
    }
    reply.setCookies.push_back(std::string(kDeviceCookie) + "=" + token + "; Path=/; Max-Age=" +
                               std::to_string(limits_.knownFor) + "; HttpOnly");
    rememberForAccount(store_, OwnKind::Device, account.id, platform::crypto::sha256Hex(token), now, limits_);
  }
  // The owner has proved the account's mailbox: the name's misses so far
  // close it to no one, and the address and device are the owner's.
  void passwordReset(const Account& account, const Request& request, Reply& reply, std::int64_t now) {
    const std::string name = foldedName(account.loginName);
    counts_.erase(countKey("n", name));
    counts_.erase(ownersPairKey(pairKey(name, request.peer)));
    succeeded(account, request, reply, now);
  }

 private:
  static std::string pairKey(const std::string& name, std::string_view address) {
    return countKey("p", name + "\n" + std::string(address));
  }
  static std::string ownersPairKey(const std::string& pair) { return countKey("o", pair); }

  Store& store_;
  const AccountLimits limits_;
  StoredCounts& counts_;
};

// The count of answers telling one address that a name or an e-mail
// address is taken.
std::string takenKey(std::string_view address) { return countKey("rt", address); }
void countTaken(StoredCounts& counts, const std::string& key, std::int64_t now, const AccountLimits& limits) {
  counts.count(key, now, limits.takenAnswersPerAddress, limits.registrationWindow);
}

std::string lockedMessage(std::int64_t seconds) { return "密码错误次数过多，请" + waitText(seconds) + "后再试"; }

Reply ok(Record body = Record::object()) {
  body["success"] = 1;
  return Reply::json(body);
}

// The networks that the login page offers, by the name it sends.
std::optional<int> socialPlatform(std::string_view name) {
  if (name == "weibo") return platform::device::kShareSinaWeibo;
  if (name == "tencent") return platform::device::kShareTencentWeibo;
  if (name == "QQ") return platform::device::kShareQQ;
  return std::nullopt;
}

// The account linked to a network account; the first login makes one. Its
// login name is the network's name and the account's uid, made unique.
Account linkedAccount(Store& store, std::string_view network, std::string_view uid, std::int64_t now) {
  auto linked = store.prepare("SELECT user_id FROM social_accounts WHERE platform = ?1 AND uid = ?2");
  linked.bind(1, network).bind(2, uid);
  if (linked.step())
    if (auto account = accountById(store, linked.integer(0))) return *account;
  linked.reset();

  std::string base = std::string(network) + "_" + std::string(uid), loginName = base;
  for (int n = 2; accountByLoginName(store, loginName); ++n) loginName = base + "_" + std::to_string(n);
  Account account{0, loginName, loginName, "", "", ""};
  store.transaction([&] {
    account.id = createAccount(store, account, now);
    store.prepare("INSERT OR REPLACE INTO social_accounts (platform, uid, user_id) VALUES (?1, ?2, ?3)")
        .bind(1, network)
        .bind(2, uid)
        .bind(3, account.id)
        .run();
  });
  return account;
}

}  // namespace

void addAccountMethods(Router& router, AccountContext context) {
  auto shared = std::make_shared<AccountContext>(std::move(context));
  Store& store = shared->store;
  Sessions& sessions = shared->sessions;

  // One set of counts for every method (under store.lock()), so that the
  // sweep of expired rows runs at most once a minute.
  auto stored = std::make_shared<StoredCounts>(store);
  auto throttle = std::make_shared<LoginThrottle>(store, shared->limits, *stored);
  // A name no account has gets the same refusals as a wrong password, after
  // the same work: a password compared and a miss counted.
  router.on("Hesha_User_Login", [shared, throttle, &store, &sessions](const Request& request) {
    static const std::string kNoAccountDigest(32, '0');
    std::string loginName = request.param("loginName");
    // No account has such a name; it is neither looked up nor counted.
    if (!fitsLoginName(loginName)) return Reply::failure(kWrongLogin);
    auto password = md5Text(request.param("password"));
    auto guard = store.lock();
    auto account = accountByLoginName(store, loginName);
    const std::int64_t now = shared->now();
    // A locked name is refused before its password is looked at, except on
    // a device of the owner's.
    const bool device = throttle->knownDevice(account, request, now);
    const bool known = throttle->known(account, request.peer, now);
    if (!device)
      if (auto wait = throttle->lockedFor(loginName, request.peer, known, now); wait > 0)
        return Reply::failure(lockedMessage(wait));
    // A social-network account has no password and never matches one.
    const std::string& digest = account && !account->passwordMd5.empty() ? account->passwordMd5 : kNoAccountDigest;
    const bool matches = password && sameSecret(digest, *password);
    if (!account || account->passwordMd5.empty() || !matches) {
      store.transaction([&] { throttle->missed(loginName, request.peer, known && !device, now); });
      return Reply::failure(kWrongLogin);
    }
    Reply reply = ok({{"result", loginResult(*account)}});
    sessions.renew(request, account->id, reply);
    store.transaction([&] { throttle->succeeded(*account, request, reply, now); });
    return reply;
  });

  // The network's account id alone proves nothing: the access token that the
  // network issued for that id and network must check out under the issuer
  // secret and must not have expired.
  router.on("Hesha_User_OauthLogin", [shared, &store, &sessions](const Request& request) {
    std::string network = request.param("oauthPlatType");
    std::string uid = request.param("oauthId");
    auto type = socialPlatform(network);
    if (!type || uid.empty() ||
        !platform::device::verifyShareToken(shared->shareIssuerSecret, request.param("accessToken"), *type, uid,
                                            shared->now()))
      return Reply::failure(kWrongLogin);
    auto guard = store.lock();
    Account account = linkedAccount(store, network, uid, shared->now());
    Reply reply = ok({{"result", loginResult(account)}});
    sessions.renew(request, account.id, reply);
    return reply;
  });

  // Ending a session that has already lapsed is no failure: afterwards the
  // client holds no session either way, and the app may then forget its login.
  router.on("Hesha_User_Logout", [&sessions](const Request& request) {
    Reply reply = ok({{"message", "已退出登录"}});
    sessions.end(request, reply);
    return reply;
  });

  // Accounts are made only so fast from one address and one network, and a
  // name is taken by any name that folds to it (foldedName): no look-alike
  // of a taken name can be registered. Telling that a name or an address is
  // taken tells that an account has it, so one address is told that only so
  // often (takenAnswersPerAddress); past that its registrations are refused
  // unheard, taken or not, until the window ends. Each answer it did get
  // either was counted or made an account, itself bounded.
  //
  // A network that made its day's accounts waits for the day's end ("今日
  // 注册已满"), and no other network does. Past everyone's day, a newcomer
  // takes the place of a stranger's account that was never used again
  // after its first day; only with none left does the newcomer wait too.
  router.on("Hesha_User_Register", [shared, stored, &store, &sessions](const Request& request) {
    std::string loginName(trimmed(request.param("loginName")));
    std::string email(trimmed(request.param("email")));
    std::string phone(trimmed(request.param("TEL")));
    auto password = md5Text(request.param("password"));
    if (loginName.empty() || foldedName(loginName).empty()) return Reply::failure("请输入用户名。");
    if (!fitsLoginName(loginName)) return Reply::failure("用户名太长，请输入1~10个字符");
    if (!password) return Reply::failure(kBadPassword);
    if (!isPhoneNumber(phone)) return Reply::failure(kBadPhone);
    if (!isEmailAddress(email)) return Reply::failure(kBadMail);

    auto guard = store.lock();
    const std::int64_t now = shared->now();
    const AccountLimits& limits = shared->limits;
    StoredCounts& counts = *stored;
    const std::string from = countKey("r", request.peer), told = takenKey(request.peer),
                      network = countKey("rn", networkOf(request.peer)), all = countKey("rall", "");
    // Each count is read once.
    const StoredCounts::Count byAddress = counts.find(from, now), byNetwork = counts.find(network, now),
                              byEveryone = counts.find(all, now);
    if (auto wait = std::max(StoredCounts::heldFor(byAddress, now), counts.heldFor(told, now)); wait > 0)
      return Reply::failure("注册过于频繁，请" + waitText(wait) + "后再试");
    if (auto wait = StoredCounts::heldFor(byNetwork, now); wait > 0)
      return Reply::failure("今日注册已满，请" + waitText(wait) + "后再试");
    const std::int64_t dayFull = StoredCounts::heldFor(byEveryone, now);
    const char* taken = accountByLoginName(store, loginName)     ? "该用户名已被注册"
                        : emailTaken(store, email, std::nullopt) ? "该邮箱已被注册"
                                                                 : nullptr;
    if (taken) {
      store.transaction([&] { countTaken(counts, told, now, limits); });
      return Reply::failure(taken);
    }
    std::int64_t id = 0;
    bool made = false;
    store.transaction([&] {
      // Past everyone's day an account is made only in another's place,
      // so the day adds no more accounts than it allows.
      if (dayFull > 0 && !makeRoomForAccount(store, now)) return;
      id = createAccount(store, {0, loginName, loginName, *password, phone, email}, now, true);
      made = true;
      counts.count(from, now, limits.registrationsPerAddress, limits.registrationWindow, byAddress);
      counts.count(network, now, limits.registrationsPerNetwork, limits.registrationDay, byNetwork);
      if (dayFull == 0) counts.count(all, now, limits.registrationsPerDay, limits.registrationDay, byEveryone);
    });
    if (!made) return Reply::failure("今日注册已满，请" + waitText(dayFull) + "后再试");
    Reply reply = ok({{"message", "注册成功"}, {"result", {{"userId", id}, {"username", loginName}}}});
    sessions.renew(request, id, reply);
    return reply;
  });

  // A change to an address another account has tells as much as a
  // registration does, and is bounded with it: past the bound, the address
  // a change comes from is not told until the window ends, and a change of
  // the e-mail address from there waits.
  router.on("Hesha_User_EditUser", [shared, stored, &store](const Request& request) {
    if (!request.user) return notLoggedIn();
    std::string phone(trimmed(request.param("TEL")));
    std::string email(trimmed(request.param("email")));
    if (!isPhoneNumber(phone)) return Reply::failure(kBadPhone);
    if (!isEmailAddress(email)) return Reply::failure(kBadMail);
    auto guard = store.lock();
    const std::int64_t now = shared->now();
    StoredCounts& counts = *stored;
    const std::string told = takenKey(request.peer);
    if (auto wait = counts.heldFor(told, now); wait > 0) {
      auto own = accountById(store, *request.user);
      if (!own || foldedCase(own->email) != foldedCase(email))
        return Reply::failure("修改过于频繁，请" + waitText(wait) + "后再试");
    }
    if (emailTaken(store, email, request.user)) {
      store.transaction([&] { countTaken(counts, told, now, shared->limits); });
      return Reply::failure("该邮箱已被其他账号使用");
    }
    store.prepare("UPDATE accounts SET phone = ?1, email = ?2 WHERE id = ?3")
        .bind(1, phone)
        .bind(2, email)
        .bind(3, *request.user)
        .run();
    return ok({{"message", "个人资料修改成功"}});
  });

  // Codes are asked for and judged alike whether or not an account has the
  // address: the reply, the code kept, the counts and the work on the request
  // are the same, only no mail goes out. So neither method tells which
  // addresses have accounts.
  router.on("Hesha_User_SendValidationCode", [shared, stored, &store](const Request& request) {
    std::string email(trimmed(request.param("email")));
    if (!isEmailAddress(email)) return Reply::failure(kBadMail);
    const AccountLimits& limits = shared->limits;
    auto guard = store.lock();
    const std::int64_t now = shared->now();
    StoredCounts& counts = *stored;
    const std::string from = countKey("cf", request.peer), to = countKey("ct", foldedCase(email));
    if (auto wait = std::max(counts.heldFor(from, now), counts.heldFor(to, now)); wait > 0)
      return Reply::failure("验证码发送过于频繁，请" + waitText(wait) + "后再试");

    auto account = accountByEmail(store, email);
    store.transaction([&] {
      counts.count(from, now, limits.codesPerAddress, limits.codeRequestWindow);
      counts.count(to, now, limits.codesPerEmail, limits.codeRequestWindow);
      // The live code is mailed again and lives an hour from now; a code a
      // day old gives way to a new one. Expired codes go, a bounded step a
      // request (each request adds at most one), so no request waits on all
      // that expired while the server was idle.
      store.prepare(code_sql::kClear)
          .bind(1, now)
          .bind(2, email)
          .bind(3, now - kCodeRenewal)
          .run();
      std::string code;
      auto live = store.prepare(code_sql::kOfAddress);
      live.bind(1, email);
      if (live.step()) {
        code = live.text(1);
        store.prepare(code_sql::kRenew)
            .bind(1, live.integer(0))
            .bind(2, now + kCodeLifetime)
            .run();
      } else {
        code = newValidationCode(kCodeDigits);
        store.prepare("INSERT INTO validation_codes (email, code, expires, created) VALUES (?1, ?2, ?3, ?4)")
            .bind(1, email)
            .bind(2, code)
            .bind(3, now + kCodeLifetime)
            .bind(4, now)
            .run();
      }
      // The mail is kept with the code, in this transaction: once the reply
      // says it is sent, a kill does not lose it. The mailbox's own thread
      // writes it; the request never waits on the file.
      if (account)
        shared->mailbox.queue({account->email, "悦程禾沙 找回密码验证码",
                               "您好，" + account->name + "：\n您正在找回悦程禾沙账号的密码，验证码为 " + code +
                                   "，1小时内有效，仅可使用一次。如非本人操作，请忽略本邮件。",
                               now});
    });
    // The code goes only into the mail, never into the reply.
    return ok({{"message", "验证码已发送至您的邮箱，请查收"}});
  });

  router.on("Hesa_User_ResetUserPwd", [shared, stored, throttle, &store, &sessions](const Request& request) {
    std::string email(trimmed(request.param("email")));
    std::string typed(trimmed(request.param("validationCode")));
    std::erase(typed, ' ');  // the mail may be copied with spaces
    auto password = md5Text(request.param("password"));
    if (!isEmailAddress(email)) return Reply::failure(kBadMail);
    if (typed.empty()) return Reply::failure("请输入验证码");
    if (!password) return Reply::failure(kBadPassword);

    const AccountLimits& limits = shared->limits;
    auto guard = store.lock();
    const std::int64_t now = shared->now();
    // Wrong codes close only the address they come from: a guesser anywhere
    // else leaves the owner's mailed code working, and one sharing the
    // owner's address does not hold the owner's own device.
    StoredCounts& counts = *stored;
    const std::string from = countKey("cw", request.peer);
    auto account = accountByEmail(store, email);
    if (!throttle->knownDevice(account, request, now))
      if (auto wait = counts.heldFor(from, now); wait > 0)
        return Reply::failure("验证码错误次数过多，请" + waitText(wait) + "后再试");
    auto query = store.prepare(code_sql::kLive);
    query.bind(1, email).bind(2, now);
    if (!query.step()) return Reply::failure(kCodeGone);
    const std::string code = query.text(1);
    query.reset();
    // The code of an address of no account is mailed to no one: even typed
    // right it is a miss.
    if (!sameSecret(code, typed) || !account) {
      store.transaction([&] { counts.count(from, now, limits.codeMissesPerAddress, limits.codeMissWindow); });
      return Reply::failure("验证码错误");
    }

    Reply reply = ok({{"message", "密码修改成功，请使用新密码登录"}});
    store.transaction([&] {
      store.prepare(code_sql::kSpend).bind(1, email).run();
      store.prepare("UPDATE accounts SET password_md5 = ?1 WHERE id = ?2")
          .bind(1, *password)
          .bind(2, account->id)
          .run();
      // Whoever knew the old password is logged out everywhere.
      sessions.endAllOf(account->id);
      throttle->passwordReset(*account, request, reply, now);
    });
    return reply;
  });
}

}  // namespace citysim
