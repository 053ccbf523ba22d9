// Accounts: login, logout, registration, profile change and password recovery.
// Passwords arrive and are kept only as the MD5 texts that the app sends; no
// reply carries one and nothing here logs one.
#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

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
constexpr std::string_view kUnknownMail = "输入有误或该注册邮箱不存在";
constexpr std::string_view kBadMail = "请输入正确的邮箱地址";
constexpr std::string_view kBadPhone = "手机号码有误";
constexpr std::string_view kBadPassword = "密码为6~16位字母、数字或下划线";

// Wrong passwords slow the guesser down, not the owner: misses are counted
// per login name and per address they come from, so that a guesser
// elsewhere never locks the owner out. After kFreeMisses misses, each within
// kMissMemory of the one before, that name's password logins from that
// address are refused unheard for a minute, each further miss twice as long
// up to kLongestLock. A login forgets the misses. Names that no account has
// are counted alike, so no refusal tells whether an account exists. On the
// server's clock. At most kMostKept pairs are kept: past them the one whose
// last miss is oldest goes.
class LoginThrottle {
 public:
  static constexpr int kFreeMisses = 5;
  static constexpr std::int64_t kFirstLock = 60;
  static constexpr std::int64_t kLongestLock = 15 * 60;
  static constexpr std::int64_t kMissMemory = 15 * 60;
  static constexpr std::size_t kMostKept = 10'000;

  // Seconds until that name may be tried again from that address; 0: now.
  std::int64_t lockedFor(std::string_view loginName, std::string_view address, std::int64_t now) {
    std::lock_guard lock(mutex_);
    auto it = misses_.find(keyOf(loginName, address));
    return it == misses_.end() ? 0 : std::max<std::int64_t>(0, it->second.lockedUntil - now);
  }
  void missed(std::string_view loginName, std::string_view address, std::int64_t now) {
    std::lock_guard lock(mutex_);
    auto key = keyOf(loginName, address);
    if (!misses_.count(key) && misses_.size() >= kMostKept) forgetOldest();
    Misses& m = misses_[std::move(key)];
    if (now - m.last > kMissMemory) m.count = 0;
    m.last = now;
    if (++m.count >= kFreeMisses)
      m.lockedUntil = now + std::min(kLongestLock, kFirstLock << std::min(m.count - kFreeMisses, 6));
  }
  void succeeded(std::string_view loginName, std::string_view address) {
    std::lock_guard lock(mutex_);
    misses_.erase(keyOf(loginName, address));
  }

 private:
  struct Misses {
    int count = 0;
    std::int64_t last = 0;
    std::int64_t lockedUntil = 0;
  };
  using Key = std::pair<std::string, std::string>;

  // Login names compare without ASCII case, as the account table does.
  static Key keyOf(std::string_view loginName, std::string_view address) {
    std::string name(loginName);
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return {std::move(name), std::string(address)};
  }
  void forgetOldest() {
    auto oldest = std::min_element(misses_.begin(), misses_.end(),
                                   [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    if (oldest != misses_.end()) misses_.erase(oldest);
  }

  std::mutex mutex_;
  std::map<Key, Misses> misses_;
};

std::string lockedMessage(std::int64_t seconds) {
  return "密码错误次数过多，请" + std::to_string((seconds + 59) / 60) + "分钟后再试";
}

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

  auto throttle = std::make_shared<LoginThrottle>();
  // A name no account has gets the same refusals as a wrong password, after
  // the same work: a password compared and a miss counted.
  router.on("Hesha_User_Login", [shared, throttle, &store, &sessions](const Request& request) {
    static const std::string kNoAccountDigest(32, '0');
    auto password = md5Text(request.param("password"));
    std::string loginName = request.param("loginName");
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
    throttle->succeeded(loginName, request.peer);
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

  router.on("Hesha_User_SendValidationCode", [shared, &store](const Request& request) {
    std::string email(trimmed(request.param("email")));
    if (!isEmailAddress(email)) return Reply::failure(kBadMail);
    auto guard = store.lock();
    auto account = accountByEmail(store, email);
    if (!account) return Reply::failure(kUnknownMail);

    const std::int64_t now = shared->now();
    std::string code = newValidationCode();
    store.transaction([&] {
      // Only the newest code counts: asking again spends the earlier ones.
      store.prepare("UPDATE validation_codes SET used = 1 WHERE lower(email) = lower(?1) AND used = 0")
          .bind(1, account->email)
          .run();
      store.prepare("INSERT INTO validation_codes (email, code, expires) VALUES (?1, ?2, ?3)")
          .bind(1, account->email)
          .bind(2, code)
          .bind(3, now + kCodeLifetime)
          .run();
      shared->mailbox.send({account->email, "悦程禾沙 找回密码验证码",
                            "您好，" + account->name + "：\n您正在找回悦程禾沙账号的密码，验证码为 " + code +
                                "，10分钟内有效，仅可使用一次。如非本人操作，请忽略本邮件。",
                            now});
    });
    // The code goes only into the mail, never into the reply.
    return ok({{"message", "验证码已发送至您的邮箱，请查收"}});
  });

  router.on("Hesa_User_ResetUserPwd", [shared, &store, &sessions](const Request& request) {
    std::string email(trimmed(request.param("email")));
    std::string typed(trimmed(request.param("validationCode")));
    auto password = md5Text(request.param("password"));
    if (!isEmailAddress(email)) return Reply::failure(kBadMail);
    if (typed.empty()) return Reply::failure("请输入验证码");
    if (!password) return Reply::failure(kBadPassword);

    auto guard = store.lock();
    auto account = accountByEmail(store, email);
    if (!account) return Reply::failure(kUnknownMail);
    auto query = store.prepare(
        "SELECT id, code, expires, used, misses FROM validation_codes WHERE lower(email) = lower(?1) "
        "ORDER BY id DESC LIMIT 1");
    query.bind(1, account->email);
    if (!query.step()) return Reply::failure("验证码无效或已过期，请重新获取");
    const std::int64_t codeId = query.integer(0);
    const std::string code = query.text(1);
    const bool live = query.integer(2) > shared->now() && query.integer(3) == 0 && query.integer(4) < kCodeMisses;
    query.reset();
    if (!live) return Reply::failure("验证码无效或已过期，请重新获取");
    if (!sameSecret(code, typed)) {
      store.prepare("UPDATE validation_codes SET misses = misses + 1, used = (misses + 1 >= ?2) WHERE id = ?1")
          .bind(1, codeId)
          .bind(2, kCodeMisses)
          .run();
      return Reply::failure("验证码错误");
    }

    store.transaction([&] {
      store.prepare("UPDATE validation_codes SET used = 1 WHERE id = ?1").bind(1, codeId).run();
      store.prepare("UPDATE accounts SET password_md5 = ?1 WHERE id = ?2")
          .bind(1, *password)
          .bind(2, account->id)
          .run();
      // Whoever knew the old password is logged out everywhere.
      sessions.endAllOf(account->id);
    });
    return ok({{"message", "密码修改成功，请使用新密码登录"}});
  });
}

}  // namespace citysim
