// Accounts: login, logout, registration, profile change and password recovery.
// Passwords arrive and are kept only as the MD5 texts that the app sends; no
// reply carries one and nothing here logs one.
#include <algorithm>
#include <map>
#include <mutex>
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

constexpr std::int64_t kCodeLifetime = 10 * 60;  // seconds a mailed validation code stays good
constexpr std::int64_t kCodeMisses = 5;          // wrong tries that spend a code
constexpr size_t kLongestLoginName = 10;         // characters, as the registration form allows

// The app shows a refusal's message as it comes: worded for the user, in the
// app's language.
constexpr std::string_view kWrongLogin = "密码错误或账号不存在。";
constexpr std::string_view kBadMail = "请输入正确的邮箱地址";
constexpr std::string_view kBadPhone = "手机号码有误";
constexpr std::string_view kBadPassword = "密码为6~16位字母、数字或下划线";
constexpr std::string_view kCodeGone = "验证码无效或已过期，请重新获取";

// Wrong passwords slow the guesser down, not the owner. Misses are counted
// per login name and per address they come from, so that a guesser
// elsewhere never locks the owner out: after kFreeMisses misses, each within
// kMissMemory of the one before, that name's password logins from that
// address are refused unheard for a minute, each further miss twice as long
// up to kLongestLock. A login forgets the pair's misses.
//
// A guesser with many addresses, or after many names, meets two ceilings as
// well (AccountLimits): misses on one name over every address, and misses
// from one address over every name. Past them the name, or the address, is
// refused unheard until its window ends, except where the name has logged
// in from that address before: the owner's own devices are held only by
// their pair's lock.
//
// Names that no account has are counted alike, so no refusal tells whether
// an account exists. A name longer than any login name is refused before it
// is counted, and names are kept as digests: what an entry costs does not
// depend on what a guesser sends. On the server's clock.
class LoginThrottle {
 public:
  static constexpr int kFreeMisses = 5;
  static constexpr std::int64_t kFirstLock = 60;
  static constexpr std::int64_t kLongestLock = 15 * 60;
  static constexpr std::int64_t kMissMemory = 15 * 60;

  explicit LoginThrottle(const AccountLimits& limits)
      : limits_(limits),
        pairs_(limits.mostTracked),
        names_(limits.mostTracked),
        addresses_(limits.mostTracked),
        known_(limits.mostTracked) {}

  // Seconds until that name may be tried again from that address; 0: now.
  std::int64_t lockedFor(std::string_view loginName, std::string_view address, std::int64_t now) {
    const std::string name = nameKey(loginName), pair = pairKey(name, address);
    std::lock_guard lock(mutex_);
    std::int64_t wait = pairs_.heldFor(pair, now);
    if (!known_.find(pair))
      wait = std::max({wait, names_.heldFor(name, now), addresses_.heldFor(std::string(address), now)});
    return wait;
  }
  void missed(std::string_view loginName, std::string_view address, std::int64_t now) {
    const std::string name = nameKey(loginName), pair = pairKey(name, address);
    std::lock_guard lock(mutex_);
    pairs_.update(pair, now, [now](HeldCounts::Count& m) {
      if (now - m.last > kMissMemory) m.count = 0;
      if (++m.count >= kFreeMisses)
        m.heldUntil = now + std::min(kLongestLock, kFirstLock << std::min(m.count - kFreeMisses, 6));
    });
    names_.count(name, now, limits_.nameMisses, limits_.nameWindow);
    addresses_.count(std::string(address), now, limits_.addressMisses, limits_.addressWindow);
  }
  void succeeded(std::string_view loginName, std::string_view address, std::int64_t now) {
    const std::string pair = pairKey(nameKey(loginName), address);
    std::lock_guard lock(mutex_);
    pairs_.erase(pair);
    known_.update(pair, now, [](HeldCounts::Count&) {});
  }
  // The owner has proved the account's mailbox: the name's misses so far
  // close it to no one.
  void passwordReset(std::string_view loginName) {
    const std::string name = nameKey(loginName);
    std::lock_guard lock(mutex_);
    names_.erase(name);
  }

 private:
  // Login names compare without ASCII case, as the account table does.
  static std::string nameKey(std::string_view loginName) { return platform::crypto::md5Hex(foldedCase(loginName)); }
  static std::string pairKey(const std::string& name, std::string_view address) {
    return name + " " + std::string(address);
  }

  const AccountLimits limits_;
  std::mutex mutex_;
  HeldCounts pairs_, names_, addresses_;
  HeldCounts known_;  // pairs that have logged in
};

// Validation codes: how often they may be asked for, from one address and
// for one e-mail address, and how many wrong codes one account may be sent
// over all its codes (AccountLimits). On the server's clock.
class CodeLimits {
 public:
  explicit CodeLimits(const AccountLimits& limits)
      : limits_(limits), asked_(limits.mostTracked), misses_(limits.mostTracked) {}

  // Counts a request for a code from `address` to `email`: seconds until one
  // may be asked again, or 0 when this one goes out.
  std::int64_t askedFor(std::string_view address, std::string_view email, std::int64_t now) {
    const std::string from = "from " + std::string(address), to = "to " + foldedCase(email);
    std::lock_guard lock(mutex_);
    if (auto wait = std::max(asked_.heldFor(from, now), asked_.heldFor(to, now)); wait > 0) return wait;
    asked_.count(from, now, limits_.codesPerAddress, limits_.codeRequestWindow);
    asked_.count(to, now, limits_.codesPerEmail, limits_.codeRequestWindow);
    return 0;
  }
  std::int64_t missesHeldFor(const std::string& owner, std::int64_t now) {
    std::lock_guard lock(mutex_);
    return misses_.heldFor(owner, now);
  }
  void missed(const std::string& owner, std::int64_t now) {
    std::lock_guard lock(mutex_);
    misses_.count(owner, now, limits_.codeMisses, limits_.codeMissWindow);
  }
  void reset(const std::string& owner) {
    std::lock_guard lock(mutex_);
    misses_.erase(owner);
  }

 private:
  const AccountLimits limits_;
  std::mutex mutex_;
  HeldCounts asked_, misses_;
};

// "N分钟" up to an hour, "N小时" past it; rounded up.
std::string waitText(std::int64_t seconds) {
  if (seconds > 3600) return std::to_string((seconds + 3599) / 3600) + "小时";
  return std::to_string((seconds + 59) / 60) + "分钟";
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

  auto throttle = std::make_shared<LoginThrottle>(shared->limits);
  // A name no account has gets the same refusals as a wrong password, after
  // the same work: a password compared and a miss counted.
  router.on("Hesha_User_Login", [shared, throttle, &store, &sessions](const Request& request) {
    static const std::string kNoAccountDigest(32, '0');
    std::string loginName = request.param("loginName");
    // No account has such a name; it is neither looked up nor counted.
    if (platform::text::characterCount(loginName) > kLongestLoginName) return Reply::failure(kWrongLogin);
    auto password = md5Text(request.param("password"));
    auto guard = store.lock();
    auto account = accountByLoginName(store, loginName);
    const std::int64_t now = shared->now();
    // A locked name is refused before its password is looked at.
    if (auto wait = throttle->lockedFor(loginName, request.peer, now); wait > 0)
      return Reply::failure(lockedMessage(wait));
    // A social-network account has no password and never matches one.
    const std::string& digest = account && !account->passwordMd5.empty() ? account->passwordMd5 : kNoAccountDigest;
    const bool matches = password && sameSecret(digest, *password);
    if (!account || account->passwordMd5.empty() || !matches) {
      throttle->missed(loginName, request.peer, now);
      return Reply::failure(kWrongLogin);
    }
    throttle->succeeded(loginName, request.peer, now);
    Reply reply = ok({{"result", loginResult(*account)}});
    sessions.renew(request, account->id, reply);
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

  router.on("Hesha_User_Register", [shared, &store, &sessions](const Request& request) {
    std::string loginName(trimmed(request.param("loginName")));
    std::string email(trimmed(request.param("email")));
    std::string phone(trimmed(request.param("TEL")));
    auto password = md5Text(request.param("password"));
    if (loginName.empty()) return Reply::failure("请输入用户名。");
    if (platform::text::characterCount(loginName) > kLongestLoginName)
      return Reply::failure("用户名太长，请输入1~10个字符");
    if (!password) return Reply::failure(kBadPassword);
    if (!isPhoneNumber(phone)) return Reply::failure(kBadPhone);
    if (!isEmailAddress(email)) return Reply::failure(kBadMail);

    auto guard = store.lock();
    if (accountByLoginName(store, loginName)) return Reply::failure("该用户名已被注册");
    if (emailTaken(store, email, std::nullopt)) return Reply::failure("该邮箱已被注册");
    std::int64_t id = createAccount(store, {0, loginName, loginName, *password, phone, email}, shared->now());
    Reply reply = ok({{"message", "注册成功"}, {"result", {{"userId", id}, {"username", loginName}}}});
    sessions.renew(request, id, reply);
    return reply;
  });

  router.on("Hesha_User_EditUser", [&store](const Request& request) {
    if (!request.user) return notLoggedIn();
    std::string phone(trimmed(request.param("TEL")));
    std::string email(trimmed(request.param("email")));
    if (!isPhoneNumber(phone)) return Reply::failure(kBadPhone);
    if (!isEmailAddress(email)) return Reply::failure(kBadMail);
    auto guard = store.lock();
    if (emailTaken(store, email, request.user)) return Reply::failure("该邮箱已被其他账号使用");
    store.prepare("UPDATE accounts SET phone = ?1, email = ?2 WHERE id = ?3")
        .bind(1, phone)
        .bind(2, email)
        .bind(3, *request.user)
        .run();
    return ok({{"message", "个人资料修改成功"}});
  });

  // Codes are asked for and judged alike whether or not an account has the
  // address: the reply, the code kept and the counts are the same, only no
  // mail goes out. So neither method tells which addresses have accounts.
  auto codes = std::make_shared<CodeLimits>(shared->limits);
  router.on("Hesha_User_SendValidationCode", [shared, codes, &store](const Request& request) {
    std::string email(trimmed(request.param("email")));
    if (!isEmailAddress(email)) return Reply::failure(kBadMail);
    const std::int64_t now = shared->now();
    if (auto wait = codes->askedFor(request.peer, email, now); wait > 0)
      return Reply::failure("验证码发送过于频繁，请" + waitText(wait) + "后再试");

    auto guard = store.lock();
    auto account = accountByEmail(store, email);
    std::string code = newValidationCode();
    store.transaction([&] {
      // Only the newest code counts: asking again spends the earlier ones.
      // Spent and expired codes go, so the table holds live codes only.
      store.prepare("DELETE FROM validation_codes WHERE lower(email) = lower(?1) OR used = 1 OR expires <= ?2")
          .bind(1, email)
          .bind(2, now)
          .run();
      store.prepare("INSERT INTO validation_codes (email, code, expires) VALUES (?1, ?2, ?3)")
          .bind(1, email)
          .bind(2, code)
          .bind(3, now + kCodeLifetime)
          .run();
      if (!account) return;
      shared->mailbox.forgetBefore(now - shared->limits.mailKept);
      shared->mailbox.send({account->email, "悦程禾沙 找回密码验证码",
                            "您好，" + account->name + "：\n您正在找回悦程禾沙账号的密码，验证码为 " + code +
                                "，10分钟内有效，仅可使用一次。如非本人操作，请忽略本邮件。",
                            now});
    });
    // The code goes only into the mail, never into the reply.
    return ok({{"message", "验证码已发送至您的邮箱，请查收"}});
  });

  router.on("Hesa_User_ResetUserPwd", [shared, codes, throttle, &store, &sessions](const Request& request) {
    std::string email(trimmed(request.param("email")));
    std::string typed(trimmed(request.param("validationCode")));
    auto password = md5Text(request.param("password"));
    if (!isEmailAddress(email)) return Reply::failure(kBadMail);
    if (typed.empty()) return Reply::failure("请输入验证码");
    if (!password) return Reply::failure(kBadPassword);

    auto guard = store.lock();
    auto account = accountByEmail(store, email);
    const std::int64_t now = shared->now();
    // Wrong codes count against the account over all its codes; an address
    // of no account counts alike.
    const std::string owner = account ? "account " + std::to_string(account->id) : "mail " + foldedCase(email);
    if (auto wait = codes->missesHeldFor(owner, now); wait > 0)
      return Reply::failure("验证码错误次数过多，请" + waitText(wait) + "后再试");
    auto query = store.prepare(
        "SELECT id, code, expires, used, misses FROM validation_codes WHERE lower(email) = lower(?1) "
        "ORDER BY id DESC LIMIT 1");
    query.bind(1, email);
    if (!query.step()) return Reply::failure(kCodeGone);
    const std::int64_t codeId = query.integer(0);
    const std::string code = query.text(1);
    const bool live = query.integer(2) > now && query.integer(3) == 0 && query.integer(4) < kCodeMisses;
    query.reset();
    if (!live) return Reply::failure(kCodeGone);
    // The code of an address of no account is mailed to no one: even typed
    // right it is a miss.
    if (!sameSecret(code, typed) || !account) {
      store.prepare("UPDATE validation_codes SET misses = misses + 1, used = (misses + 1 >= ?2) WHERE id = ?1")
          .bind(1, codeId)
          .bind(2, kCodeMisses)
          .run();
      codes->missed(owner, now);
      return Reply::failure("验证码错误");
    }

    store.transaction([&] {
      store.prepare("DELETE FROM validation_codes WHERE id = ?1").bind(1, codeId).run();
      store.prepare("UPDATE accounts SET password_md5 = ?1 WHERE id = ?2")
          .bind(1, *password)
          .bind(2, account->id)
          .run();
      // Whoever knew the old password is logged out everywhere.
      sessions.endAllOf(account->id);
    });
    codes->reset(owner);
    throttle->passwordReset(account->loginName);
    return ok({{"message", "密码修改成功，请使用新密码登录"}});
  });
}

}  // namespace citysim
