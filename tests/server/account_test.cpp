// Accounts on the stand-in server: login and logout with sessions,
// registration, profile change and password recovery by a mailed code.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "platform/base/log.h"
#include "platform/device/share_service.h"
#include "platform/device/share_token.h"
#include "server/share_network.h"
#include "tests/server/user_center_fixture.h"

namespace citysim::test {
namespace {

using platform::crypto::md5Hex;

TEST_F(UserCenterTest, LoginStartsASessionThatLogoutEnds) {
  Client app = client();
  Record login = app.login(kCitizen, kCitizenPassword);
  ASSERT_TRUE(succeeded(login)) << login;
  EXPECT_EQ(login["success"], 1);
  EXPECT_EQ(login["result"]["userId"], 1001);
  EXPECT_EQ(login["result"]["phoneNumber"], "13800571001");
  EXPECT_EQ(login["result"]["email"], "citizen@hesha-city.cn");
  EXPECT_EQ(app.lastBody().find(md5Hex(kCitizenPassword)), std::string::npos) << "the password never comes back";
  ASSERT_TRUE(app.loggedIn());

  // The session is what identifies the user from now on.
  EXPECT_TRUE(succeeded(app.call("Hesha_User_EditUser", {{"TEL", "13800571009"}, {"email", "citizen@hesha-city.cn"}})));
  const std::string session = app.cookie();
  Record logout = app.call("Hesha_User_Logout");
  EXPECT_EQ(logout["success"], 1);
  EXPECT_FALSE(app.loggedIn()) << "logout clears the cookie";

  Client replay = client();
  replay.setCookie(session);
  EXPECT_FALSE(succeeded(replay.call("Hesha_User_EditUser", {{"TEL", "13800571001"}, {"email", "a@b.cn"}})));
  // Logging out without a session leaves the client logged out all the same.
  EXPECT_TRUE(succeeded(replay.call("Hesha_User_Logout")));

  // A new login on a client that still holds a session replaces that session.
  Client again = loggedIn(kCitizen, kCitizenPassword);
  const std::string first = again.cookie();
  again.login(kWalker, kWalkerPassword);
  EXPECT_NE(again.cookie(), first);
  Client stale = client();
  stale.setCookie(first);
  EXPECT_FALSE(succeeded(stale.dispatch("getScoreSum", "ScoreService")));
  EXPECT_EQ(again.dispatch("getScoreSum", "ScoreService")["DATALIST"]["TOTAL_SCORE"], "36");
}

TEST_F(UserCenterTest, RefusedLoginsStartNoSession) {
  struct Case {
    std::string name;
    std::string password;  // sent as it stands
  } cases[] = {
      {kCitizen, md5Hex("wrong-password")},
      {kCitizen, kCitizenPassword},  // a plain password is not what the app sends
      {kCitizen, ""},
      {"nobody", md5Hex(kCitizenPassword)},
      {"", md5Hex(kCitizenPassword)},
      {"hesha' OR '1'='1", md5Hex(kCitizenPassword)},
  };
  for (const auto& c : cases) {
    Client app = client();
    Record reply = app.call("Hesha_User_Login", {{"loginName", c.name}, {"password", c.password}});
    EXPECT_FALSE(succeeded(reply)) << c.name << " " << c.password;
    EXPECT_FALSE(platform::base::isMissing(reply, "message")) << reply;
    EXPECT_FALSE(app.loggedIn()) << c.name;
  }
  // Login names are not case-sensitive; the MD5 text may come in capitals.
  std::string upper = md5Hex(kCitizenPassword);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(succeeded(client().call("Hesha_User_Login", {{"loginName", "HeSha"}, {"password", upper}})));
}

// Guessing passwords for one account from one address gets slow: after five
// misses its logins from there wait, each further miss twice as long, and the
// wait is said in the refusal. Once the account logs in from there, the
// device it logged in on is heard whatever came before, while another device
// at that address still waits. The server's clock counts, and other
// accounts go on as before.
TEST_F(UserCenterTest, RepeatedWrongPasswordsSlowDownThatAccountsLogins) {
  const std::string wrong = "密码错误或账号不存在。";
  struct Step {
    const char* password;
    std::int64_t advance;      // seconds on the server's clock before the try
    const char* message;       // nullptr: logged in
    bool ownersPhone = false;  // from the device that logged in, not another one
  } steps[] = {
      {"guess1", 0, wrong.c_str()},
      {"guess2", 0, wrong.c_str()},
      {"guess3", 0, wrong.c_str()},
      {"guess4", 0, wrong.c_str()},
      {"guess5", 0, wrong.c_str()},
      {kCitizenPassword, 0, "密码错误次数过多，请1分钟后再试"},  // not even the right one is heard
      {kCitizenPassword, 59, "密码错误次数过多，请1分钟后再试"},
      {"guess6", 1, wrong.c_str()},
      {kCitizenPassword, 0, "密码错误次数过多，请2分钟后再试"},
      {"guess7", 120, wrong.c_str()},
      {kCitizenPassword, 0, "密码错误次数过多，请4分钟后再试"},
      {kCitizenPassword, 240, nullptr},  // the address is the owner's from now on
      {"guess8", 0, wrong.c_str()},
      {"guess9", 0, wrong.c_str()},
      {"guess10", 0, wrong.c_str()},
      {"guess11", 0, wrong.c_str()},
      {"guess12", 0, wrong.c_str()},
      // An address of the owner's may be shared: another device there waits.
      {"guess13", 0, "密码错误次数过多，请1分钟后再试"},
      {kCitizenPassword, 0, nullptr, true},  // the owner's phone is heard, lock or not
  };
  int step = 0;
  Client phone = clientFrom("127.0.0.5");
  for (const auto& s : steps) {
    SCOPED_TRACE(++step);
    clock().advance(static_cast<double>(s.advance));
    Client another = clientFrom("127.0.0.5");
    Client& app = s.ownersPhone ? phone : another;
    Record reply = app.login(kCitizen, s.password);
    if (succeeded(reply)) phone = app;
    EXPECT_EQ(succeeded(reply), s.message == nullptr) << reply;
    if (s.message) {
      EXPECT_EQ(reply["message"], s.message);
    }
    EXPECT_EQ(app.loggedIn(), s.message == nullptr);
    if (step == 6) {
      EXPECT_TRUE(succeeded(clientFrom("127.0.0.5").login(kWalker, kWalkerPassword))) << "another account";
    }
  }
  // Misses long past are forgotten.
  Client other = clientFrom("127.0.0.6");
  for (int i = 0; i < 4; ++i) other.login(kCitizen, "guess");
  clock().advance(16 * 60);
  other.login(kCitizen, "guess");
  EXPECT_TRUE(succeeded(other.login(kCitizen, kCitizenPassword)));
}

// Misses count per login name and per address they come from: a guesser
// elsewhere locks only itself out, and only for a while however long it
// goes on.
TEST_F(UserCenterTest, AGuesserLocksOnlyItselfOutAndOnlyForAWhile) {
  auto locked = [](int minutes) { return "密码错误次数过多，请" + std::to_string(minutes) + "分钟后再试"; };
  Client guesser = client();
  guesser.setSourceAddress("127.0.0.2");
  for (int i = 0; i < 5; ++i) guesser.login(kCitizen, "guess");
  EXPECT_EQ(guesser.login(kCitizen, kCitizenPassword)["message"], locked(1));

  Client owner = client();
  EXPECT_TRUE(succeeded(owner.login(kCitizen, kCitizenPassword))) << "the owner, from another address";
  EXPECT_TRUE(owner.loggedIn());
  EXPECT_EQ(guesser.login(kCitizen, kCitizenPassword)["message"], locked(1)) << "the owner's login frees no guesser";

  // One miss each time the lock ends: the lock grows, up to a quarter of an hour.
  struct Miss {
    std::int64_t after;  // seconds
    int lockedMinutes;
  } misses[] = {{60, 2}, {120, 4}, {240, 8}, {480, 15}, {900, 15}};
  for (const auto& m : misses) {
    SCOPED_TRACE(m.after);
    clock().advance(static_cast<double>(m.after));
    EXPECT_EQ(guesser.login(kCitizen, "guess")["message"], "密码错误或账号不存在。");
    EXPECT_EQ(guesser.login(kCitizen, kCitizenPassword)["message"], locked(m.lockedMinutes));
    EXPECT_TRUE(succeeded(client().login(kCitizen, kCitizenPassword))) << "the owner";
  }
  clock().advance(15 * 60);
  EXPECT_TRUE(succeeded(guesser.login(kCitizen, kCitizenPassword)));
}

// No refusal tells whether an account exists: a name that no account has
// gets, word for word, what a wrong password for an account gets, also once
// the tries run out.
TEST_F(UserCenterTest, UnknownAndKnownNamesGetTheSameRefusals) {
  auto refusals = [&](const char* name, const char* from) {
    Client app = client();
    app.setSourceAddress(from);
    std::vector<std::pair<int, std::string>> seen;
    for (std::int64_t after : {0, 0, 0, 0, 0, 0, 30, 31, 0}) {
      clock().advance(static_cast<double>(after));
      app.login(name, "guess");
      seen.emplace_back(app.status(), app.lastBody());
    }
    return seen;
  };
  const auto known = refusals(kCitizen, "127.0.0.3");
  EXPECT_EQ(refusals("nobody", "127.0.0.4"), known);
  EXPECT_NE(known.back().second.find("分钟后再试"), std::string::npos) << known.back().second;
}

// Everything that is logged while a test runs.
std::mutex gLogMutex;
std::string gLog;
void captureLog(platform::base::LogLevel, std::string_view text) {
  std::lock_guard guard(gLogMutex);
  gLog.append(text).push_back('\n');
}

// The first run of sixteen digits in the mail.
constexpr size_t kCodeDigits = 16;
std::string codeIn(const Mail& mail) {
  const std::string& body = mail.body;
  for (size_t start = 0, end; start < body.size(); start = end + 1) {
    start = body.find_first_of("0123456789", start);
    if (start == std::string::npos) break;
    end = body.find_first_not_of("0123456789", start);
    if (end == std::string::npos) end = body.size();
    if (end - start == kCodeDigits) return body.substr(start, kCodeDigits);
  }
  return {};
}

// A code of the mailed length that is not the mailed one.
std::string wrongCode(const std::string& code) {
  const std::string zeros(kCodeDigits, '0');
  return code == zeros ? std::string(kCodeDigits, '1') : zeros;
}

const std::string kWrongLogin = "密码错误或账号不存在。";
std::string lockedFor(const std::string& wait) { return "密码错误次数过多，请" + wait + "后再试"; }

// A guesser with a new address every two guesses is never locked by its own
// misses, but meets the name's ceiling: past it the name is closed to every
// address it has not logged in from, a name no account has alike, until the
// window ends or the owner resets the password. The owner's own device goes
// on logging in.
TEST_F(UserCenterTest, AGuesserWithManyAddressesMeetsTheNamesCeilingAndTheOwnerGoesOn) {
  AccountLimits limits;
  limits.nameMisses = 8;
  limits.nameWindow = 3600;
  restartWith(limits);
  ASSERT_TRUE(succeeded(client().login(kCitizen, kCitizenPassword))) << "the owner's device";

  auto distributed = [&](const char* name, int firstAddress) {
    std::vector<std::pair<int, std::string>> seen;
    for (int i = 0; i <= 8; ++i) {
      // Eight misses, then the right password from one more address.
      Client guesser = clientFrom("127.0.0." + std::to_string(firstAddress + i / 2));
      guesser.login(name, i < 8 ? "guess" + std::to_string(i) : kCitizenPassword);
      seen.emplace_back(guesser.status(), guesser.lastBody());
    }
    return seen;
  };
  const auto known = distributed(kCitizen, 10);
  EXPECT_EQ(distributed("nobody", 20), known) << "a name no account has is closed alike";
  EXPECT_EQ(Record::parse(known[7].second)["message"], kWrongLogin);
  EXPECT_EQ(Record::parse(known.back().second)["message"], lockedFor("60分钟")) << "closed to a new address";

  EXPECT_TRUE(succeeded(client().login(kCitizen, kCitizenPassword))) << "the owner's device is heard";
  EXPECT_FALSE(succeeded(clientFrom("127.0.0.30").login(kCitizen, kCitizenPassword)));
  clock().advance(3600);
  EXPECT_TRUE(succeeded(clientFrom("127.0.0.30").login(kCitizen, kCitizenPassword))) << "the window has ended";

  // Closed again; the owner proves the mailbox from a new device and logs in there.
  for (int i = 0; i < 8; ++i) clientFrom("127.0.0." + std::to_string(40 + i)).login(kCitizen, "guess");
  Client newPhone = clientFrom("127.0.0.50");
  ASSERT_TRUE(succeeded(newPhone.call("Hesha_User_SendValidationCode", {{"email", "citizen@hesha-city.cn"}})));
  const std::string code = codeIn(sim_->mailbox().to("citizen@hesha-city.cn").back());
  ASSERT_TRUE(succeeded(newPhone.call("Hesa_User_ResetUserPwd", {{"email", "citizen@hesha-city.cn"},
                                                                 {"password", md5Hex("fresh_2025")},
                                                                 {"validationCode", code}})));
  EXPECT_TRUE(succeeded(newPhone.login(kCitizen, "fresh_2025")));
}

// One address trying name after name meets the address's ceiling: past it
// the address is heard for no name that has not logged in from there, until
// the window ends. Names longer than any login name are refused uncounted.
TEST_F(UserCenterTest, AnAddressTryingManyNamesMeetsItsCeiling) {
  AccountLimits limits;
  limits.addressMisses = 6;
  limits.addressWindow = 3600;
  restartWith(limits);

  Client longNames = clientFrom("127.0.0.7");
  for (int round = 0; round < 3; ++round)
    for (const std::string& name : {std::string(11, 'a'), std::string(4000, 'x'), std::string("十一个字的用户名太长了")})
      EXPECT_EQ(longNames.login(name, "guess")["message"], kWrongLogin);
  EXPECT_TRUE(succeeded(longNames.login(kWalker, kWalkerPassword))) << "nine long names, none counted";

  Client home = clientFrom("127.0.0.8");
  ASSERT_TRUE(succeeded(home.login(kCitizen, kCitizenPassword)));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(home.login("name" + std::to_string(i), "guess")["message"], kWrongLogin);
  EXPECT_EQ(home.login(kWalker, kWalkerPassword)["message"], lockedFor("60分钟"));
  EXPECT_EQ(home.login("name9", "guess")["message"], lockedFor("60分钟"));
  EXPECT_TRUE(succeeded(home.login(kCitizen, kCitizenPassword))) << "a name that has logged in from there";
  EXPECT_TRUE(succeeded(clientFrom("127.0.0.9").login(kWalker, kWalkerPassword))) << "another address";
  clock().advance(3600);
  EXPECT_TRUE(succeeded(home.login(kWalker, kWalkerPassword)));
}

// Counts below their ceilings outlive a flood of other names, addresses and
// wrong codes while the clock moves: nothing a flood brings pushes a count
// out before it expires.
TEST_F(UserCenterTest, AFloodOfOtherNamesFreesNoLock) {
  AccountLimits limits;
  limits.nameMisses = 10;
  limits.nameWindow = 24 * 3600;
  limits.codeMissesPerAddress = 4;
  limits.codeMissWindow = 24 * 3600;
  restartWith(limits);
  const std::string mail = "xiaoming@hesha-city.cn";
  ASSERT_TRUE(succeeded(client().call("Hesha_User_SendValidationCode", {{"email", mail}})));
  const std::string code = codeIn(sim_->mailbox().to(mail).back());
  auto wrongCode = [&](const std::string& from) {
    return clientFrom(from).call("Hesa_User_ResetUserPwd", {{"email", mail},
                                                            {"password", md5Hex("taken_2025")},
                                                            {"validationCode", code == std::string(16, '0') ? "1" : "0"}});
  };
  // Nine misses at one name from nine addresses, three wrong codes from one.
  for (int i = 0; i < 9; ++i) clientFrom("127.0.1." + std::to_string(i + 1)).login(kCitizen, "guess");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(wrongCode("127.0.4.1")["message"], "验证码错误");

  // The flood: other names from many addresses, a second apart.
  for (int i = 0; i < 300; ++i) {
    clock().advance(1);
    clientFrom("127.0.2." + std::to_string(1 + i % 200)).login("flood" + std::to_string(i), "guess");
  }

  EXPECT_EQ(clientFrom("127.0.3.1").login(kCitizen, "guess")["message"], kWrongLogin) << "the tenth miss";
  EXPECT_EQ(clientFrom("127.0.3.2").login(kCitizen, kCitizenPassword)["message"], lockedFor("24小时"))
      << "the name is closed to new addresses";
  EXPECT_EQ(wrongCode("127.0.4.1")["message"], "验证码错误");
  EXPECT_EQ(wrongCode("127.0.4.1")["message"], "验证码错误次数过多，请24小时后再试") << "the fourth wrong code counted";
}

// The whole shut-out, scaled down: guesses at the owner's name from many
// addresses close it to new addresses; a flood of registrations and logins
// of other accounts; strangers use every code request for the owner's
// mailbox and send wrong codes from many addresses. The owner still logs in
// from an address of theirs, and from a new one through the mailbox.
TEST_F(UserCenterTest, NoStrangerShutsTheOwnerOut) {
  AccountLimits limits;
  limits.nameMisses = 10;
  limits.codesPerEmail = 3;
  limits.codeMissesPerAddress = 3;
  limits.registrationsPerAddress = 2;
  limits.registrationsPerNetwork = 1000;  // the flood's network makes all it may from its addresses
  restartWith(limits);
  const std::string mail = "citizen@hesha-city.cn";
  ASSERT_TRUE(succeeded(clientFrom("127.0.0.9").login(kCitizen, kCitizenPassword))) << "the owner's home";

  for (int i = 0; i < 10; ++i) clientFrom("127.0.1." + std::to_string(1 + i / 2)).login(kCitizen, "guess");
  int made = 0;
  for (int i = 0; i < 90; ++i) {
    clock().advance(1);
    Client stranger = clientFrom("127.0.2." + std::to_string(1 + i / 3));
    const std::string name = "s" + std::to_string(i);
    made += succeeded(stranger.call("Hesha_User_Register", {{"loginName", name},
                                                           {"password", md5Hex("stranger1")},
                                                           {"TEL", "13600000001"},
                                                           {"email", name + "@hesha-city.cn"}}));
    stranger.login(name, "stranger1");
  }
  EXPECT_EQ(made, 60) << "two accounts an address";
  for (int i = 0; i < 4; ++i) clientFrom("127.0.3." + std::to_string(1 + i)).call("Hesha_User_SendValidationCode", {{"email", mail}});
  for (int i = 0; i < 60; ++i)
    clientFrom("127.0.4." + std::to_string(1 + i / 3))
        .call("Hesa_User_ResetUserPwd",
              {{"email", mail}, {"password", md5Hex("taken_2025")}, {"validationCode", std::string(kCodeDigits, '7')}});
  clock().advance(60);

  EXPECT_TRUE(succeeded(clientFrom("127.0.0.9").login(kCitizen, kCitizenPassword))) << "from home";
  Client newPhone = clientFrom("127.0.0.50");
  EXPECT_EQ(newPhone.login(kCitizen, kCitizenPassword)["message"], lockedFor("24小时")) << "closed to new addresses";
  EXPECT_EQ(newPhone.call("Hesha_User_SendValidationCode", {{"email", mail}})["message"],
            "验证码发送过于频繁，请59分钟后再试");
  // The strangers' own requests mailed the owner the live code.
  const std::string code = codeIn(sim_->mailbox().to(mail).back());
  Record reset = newPhone.call("Hesa_User_ResetUserPwd",
                               {{"email", mail}, {"password", md5Hex("fresh_2025")}, {"validationCode", code}});
  ASSERT_TRUE(succeeded(reset)) << reset;
  EXPECT_TRUE(succeeded(newPhone.login(kCitizen, "fresh_2025"))) << "from the new phone";
  for (int i = 0; i < 10; ++i) clientFrom("127.0.5." + std::to_string(1 + i / 2)).login(kCitizen, "guess");
  EXPECT_TRUE(succeeded(newPhone.login(kCitizen, "fresh_2025"))) << "the new phone is the owner's now";
}

// An address may be shared (a home router, a campus, loopback): a stranger
// there is no owner. Guessing from the owner's address meets a ceiling of its
// own; the owner's phone, known by the token its login was given, logs in and
// resets its password whatever the stranger beside it and strangers
// elsewhere have done.
TEST_F(UserCenterTest, AStrangerAtTheOwnersAddressMeetsItsBoundAndTheOwnersPhoneGoesOn) {
  AccountLimits limits;
  limits.nameMisses = 10;
  limits.codeMissesPerAddress = 3;
  restartWith(limits);
  const std::string home = "127.0.0.9", mail = "citizen@hesha-city.cn";
  Client phone = clientFrom(home);
  ASSERT_TRUE(succeeded(phone.login(kCitizen, kCitizenPassword)));
  ASSERT_FALSE(phone.device().empty()) << "the login gave the phone a token";
  const std::string token = phone.device().substr(phone.device().find('=') + 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM known_devices WHERE digest = '" + token + "'"), 0) << "kept as a digest";

  int heard = 0;
  for (int i = 0; i < 200; ++i) {  // a day of guesses from the owner's address
    clock().advance(432);
    heard += clientFrom(home).login(kCitizen, "guess")["message"] == kWrongLogin;
  }
  EXPECT_LE(heard, limits.nameMisses + 1) << "about the ceiling, not one a guess";
  EXPECT_FALSE(succeeded(clientFrom(home).login(kCitizen, kCitizenPassword))) << "another device there waits too";
  EXPECT_TRUE(succeeded(phone.login(kCitizen, kCitizenPassword))) << "the owner's phone";

  for (int i = 0; i < 10; ++i) clientFrom("127.0.1." + std::to_string(1 + i / 2)).login(kCitizen, "guess");
  phone.setSourceAddress("127.0.0.77");
  EXPECT_TRUE(succeeded(phone.login(kCitizen, kCitizenPassword))) << "the phone away from home";

  phone.setSourceAddress(home);
  ASSERT_TRUE(succeeded(phone.call("Hesha_User_SendValidationCode", {{"email", mail}})));
  const std::string code = codeIn(sim_->mailbox().to(mail).back());
  const std::string wrong =
      code == std::string(kCodeDigits, '7') ? std::string(kCodeDigits, '6') : std::string(kCodeDigits, '7');
  auto reset = [&](Client& from, const std::string& typed) {
    return from.call("Hesa_User_ResetUserPwd",
                     {{"email", mail}, {"password", md5Hex("fresh_2025")}, {"validationCode", typed}})["message"];
  };
  for (int i = 0; i < 3; ++i) {
    Client stranger = clientFrom(home);
    EXPECT_EQ(reset(stranger, wrong), "验证码错误");
  }
  Client stranger = clientFrom(home);
  EXPECT_EQ(reset(stranger, code), "验证码错误次数过多，请60分钟后再试") << "that address is not heard";
  EXPECT_EQ(reset(phone, code), "密码修改成功，请使用新密码登录") << "the owner's phone is";
}

// One token names a device, whichever accounts log in on it: each keeps the
// digest of it among its own devices, and each login sends it back. Only a
// device bringing no token as the server makes them is given a new one.
// No token reaches the log.
TEST_F(UserCenterTest, OneTokenNamesADeviceAndOnlyAWellFormedOneIsKept) {
  platform::base::setLogSink(captureLog);
  auto valueOf = [](const std::string& cookie) { return cookie.substr(cookie.find('=') + 1); };
  Client phone = client();
  ASSERT_TRUE(succeeded(phone.login(kCitizen, kCitizenPassword)));
  const std::string token = valueOf(phone.device());
  ASSERT_TRUE(succeeded(phone.login(kWalker, kWalkerPassword)));
  EXPECT_EQ(valueOf(phone.device()), token) << "another account's login keeps the phone's token";
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT account_id) FROM known_devices WHERE digest = '" +
                   platform::crypto::sha256Hex(token) + "'"),
            2);

  std::string capitals = token;
  std::ranges::transform(capitals, capitals.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  for (const std::string& sent :
       {std::string(), std::string("abc"), capitals, token + "0", token.substr(1) + "g", std::string(4000, 'a')}) {
    Client other = client();
    other.setCookie("HESHADEVICE=" + sent);
    ASSERT_TRUE(succeeded(other.login(kCitizen, kCitizenPassword)));
    const std::string given = valueOf(other.device());
    EXPECT_NE(given, sent);
    EXPECT_EQ(given.size(), 64u);
    EXPECT_EQ(given.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM known_devices WHERE digest = '" + platform::crypto::sha256Hex(sent) + "'"),
              0)
        << "a malformed token is not kept: " << sent.size() << " characters";
  }
  platform::base::setLogSink(nullptr);
  std::lock_guard guard(gLogMutex);
  for (const std::string& secret : {token.substr(1, 62), capitals})
    EXPECT_EQ(gLog.find(secret), std::string::npos) << "logged: " << secret;
}

TEST_F(UserCenterTest, AUserKeepsOnlyTheNewestSessions) {
  std::vector<Client> phones;
  for (int i = 0; i < Sessions::kMostPerUser + 2; ++i) phones.push_back(loggedIn(kCitizen, kCitizenPassword));
  Client walker = loggedIn(kWalker, kWalkerPassword);
  for (size_t i = 0; i < phones.size(); ++i) {
    Record reply = phones[i].call("Hesha_BusLineStation_AllFavQuery");
    EXPECT_EQ(platform::base::isTrueFlag(reply, "timeout"), i < 2) << "phone " << i;
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM sessions WHERE user_id = 1001"), Sessions::kMostPerUser);
  EXPECT_FALSE(platform::base::isTrueFlag(walker.call("Hesha_BusLineStation_AllFavQuery"), "timeout"));
}

TEST_F(UserCenterTest, MethodsThatNeedALoginRefuseWithoutOne) {
  struct Case {
    const char* key;
    httplib::Params params;
    bool timeout;  // the screen looks for the lapsed-login form
  } cases[] = {
      {"Hesha_MsgBox_Query", {{"page", "1"}, {"rows", "10"}, {"pubUserId", "1001"}}, true},
      {"Hesha_BusStationCollection_Query", {{"page", "1"}, {"rows", "10"}}, true},
      {"Hesha_WebService_Query", {{"page", "1"}, {"rows", "10"}}, true},
      {"Hesha_Road_Query", {{"page", "1"}, {"rows", "10"}, {"pubuserid", "1001"}}, true},
      {"Hesha_BusStationCollection_Delete", {{"coltStaId", "2001"}}, false},
      {"Hesha_WebService_Delete", {{"coltServPosId", "3001"}}, false},
      {"Hesha_Road_Delete", {{"coltRoadId", "4001"}}, false},
      {"Hesha_User_EditUser", {{"TEL", "13800571009"}, {"email", "x@y.cn"}}, false},
  };
  const std::int64_t favourites = scalar("SELECT count(*) FROM favourites");
  for (const char* cookie : {"", "HESHASESSION=00000000000000000000000000000000", "HESHASESSION=1001"}) {
    Client app = client();
    app.setCookie(cookie);
    for (const auto& c : cases) {
      Record reply = app.call(c.key, c.params);
      EXPECT_FALSE(succeeded(reply)) << c.key << reply;
      EXPECT_EQ(reply.value("timeout", false), c.timeout) << c.key << reply;
      EXPECT_FALSE(platform::base::isMissing(reply, "message")) << c.key;
      if (reply.contains("json")) {
        EXPECT_FALSE(succeeded(reply["json"])) << c.key;
      }
      EXPECT_FALSE(reply.contains("MSGLIST")) << c.key;
    }
    Record score = app.dispatch("getScoreSum", "ScoreService", {{"USERID", "1001"}});
    EXPECT_FALSE(succeeded(score));
    EXPECT_FALSE(score.contains("DATALIST"));
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM favourites"), favourites);
  EXPECT_EQ(scalar("SELECT phone = '13800571001' FROM accounts WHERE id = 1001"), 1);
}

TEST_F(UserCenterTest, RegistrationChecksInputRefusesDuplicatesAndLogsIn) {
  const std::string password = md5Hex("new_pass1");
  struct Case {
    std::string name, password, phone, email;
  } refused[] = {
      {"", password, "13600000001", "new@hesha-city.cn"},
      {"   ", password, "13600000001", "new@hesha-city.cn"},
      {"十一个字的用户名太长了", password, "13600000001", "new@hesha-city.cn"},
      {"newbie", "new_pass1", "13600000001", "new@hesha-city.cn"},  // not MD5
      {"newbie", password.substr(1), "13600000001", "new@hesha-city.cn"},
      {"newbie", password, "1360000000", "new@hesha-city.cn"},
      {"newbie", password, "1360000000a", "new@hesha-city.cn"},
      {"newbie", password, "13600000001", "new-at-hesha"},
      {"HESHA", password, "13600000001", "new@hesha-city.cn"},       // login name taken, in other case
      {"newbie", password, "13600000001", "Citizen@Hesha-City.cn"},  // address taken
      // Noncharacters are no text, like bytes that are no UTF-8.
      {"newbie\uFFFF", password, "13600000001", "new@hesha-city.cn"},
      {"\uFDD0newbie", password, "13600000001", "new@hesha-city.cn"},
      {"newbie", password, "13600000001", "new\uFFFE@hesha-city.cn"},
  };
  const std::int64_t accounts = scalar("SELECT count(*) FROM accounts");
  for (const auto& c : refused) {
    Client app = client();
    Record reply = app.call("Hesha_User_Register",
                            {{"loginName", c.name}, {"password", c.password}, {"TEL", c.phone}, {"email", c.email}});
    EXPECT_FALSE(succeeded(reply)) << c.name << " " << c.phone << " " << c.email;
    EXPECT_FALSE(platform::base::isMissing(reply, "message")) << reply;
    EXPECT_FALSE(app.loggedIn());
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM accounts"), accounts);

  // Visible characters count, as on the app: one family emoji, six bicycles.
  int n = 0;
  for (const char* name : {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466abcdefghi",
                           "\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2"}) {
    const std::string number = std::to_string(++n);
    EXPECT_TRUE(succeeded(client().call("Hesha_User_Register", {{"loginName", name},
                                                                {"password", password},
                                                                {"TEL", "1370000000" + number},
                                                                {"email", "emoji" + number + "@hesha-city.cn"}})))
        << name;
  }
  EXPECT_FALSE(
      succeeded(client().call("Hesha_User_Register", {{"loginName",
                                                       "\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2"
                                                       "\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2"},
                                                      {"password", password},
                                                      {"TEL", "13700000009"},
                                                      {"email", "emoji9@hesha-city.cn"}})));

  Client app = client();
  Record reply = app.call("Hesha_User_Register", {{"loginName", "十个字的用户名正好"},
                                                  {"password", password},
                                                  {"TEL", "13600000001"},
                                                  {"email", "new@hesha-city.cn"}});
  ASSERT_TRUE(succeeded(reply)) << reply;
  ASSERT_TRUE(app.loggedIn()) << "registration logs the new user in";
  Record box = app.call("Hesha_MsgBox_Query", {{"page", "1"}, {"rows", "10"}});
  EXPECT_TRUE(succeeded(box));
  EXPECT_EQ(box["MSGLIST"], Record::array()) << "a new account starts empty";

  Record login = client().login("十个字的用户名正好", "new_pass1");
  EXPECT_TRUE(succeeded(login));
  EXPECT_EQ(login["result"]["userId"], reply["result"]["userId"]);
  EXPECT_FALSE(succeeded(client().call("Hesha_User_Register", {{"loginName", "十个字的用户名正好"},
                                                               {"password", password},
                                                               {"TEL", "13600000002"},
                                                               {"email", "other@hesha-city.cn"}})));
}

// A name that differs from a taken one only in case, width, invisible or
// combining characters is taken; a name's bytes are bounded as well as its
// characters; one address makes only so many accounts an hour.
TEST_F(UserCenterTest, LookAlikeNamesAreTakenAndRegistrationIsBounded) {
  AccountLimits limits;
  limits.registrationsPerAddress = 100;
  restartWith(limits);
  auto reg = [&](const std::string& name, const std::string& from = "127.0.0.2") {
    static int n = 0;
    const std::string number = std::to_string(++n);
    return clientFrom(from).call("Hesha_User_Register", {{"loginName", name},
                                                        {"password", md5Hex("new_pass1")},
                                                        {"TEL", "13600000001"},
                                                        {"email", "r" + number + "@hesha-city.cn"}})["message"];
  };
  std::string heavy = "a";  // one character of 1,201 bytes
  for (int i = 0; i < 600; ++i) heavy += "\u0301";
  struct Case {
    std::string name;
    const char* message;
  } cases[] = {
      {"HeSha", "该用户名已被注册"},
      {"\uFF48\uFF45\uFF53\uFF48\uFF41", "该用户名已被注册"},  // full width
      {"he\u200Bsha", "该用户名已被注册"},                        // zero-width space
      {"hes\u200Dha\u2060", "该用户名已被注册"},                  // joiner, word joiner
      {"he\u0301sha", "该用户名已被注册"},                         // a combining accent
      {"h\u00E9sha", "该用户名已被注册"},                          // the same accent composed
      {"xiaom\u0131ng", "注册成功"},                                // a dotless i is another letter
      {heavy, "用户名太长，请输入1~10个字符"},
      {"\u200B", "请输入用户名。"},
      {"Ñandú", "注册成功"},
      {"nandu", "该用户名已被注册"},
  };
  for (const auto& c : cases) EXPECT_EQ(reg(c.name), c.message) << c.name;
  EXPECT_EQ(client().login(heavy, "new_pass1")["message"], kWrongLogin);
  EXPECT_TRUE(succeeded(client().login("ＮＡＮＤＵ", "new_pass1"))) << "a look-alike logs in to the one account";

  limits.registrationsPerAddress = 2;
  limits.registrationWindow = 3600;
  restartWith(limits);
  EXPECT_EQ(reg("first", "127.0.0.3"), "注册成功");
  EXPECT_EQ(reg("second", "127.0.0.3"), "注册成功");
  EXPECT_EQ(reg("third", "127.0.0.3"), "注册过于频繁，请60分钟后再试");
  EXPECT_EQ(reg("third", "127.0.0.4"), "注册成功") << "another address";
  clock().advance(3600);
  EXPECT_EQ(reg("fourth", "127.0.0.3"), "注册成功");
}

// Whatever shows as blank or as nothing is no part of a name: "hesha" with
// any such character before, inside or after it is "hesha", so it is taken,
// and it logs in to the one account "hesha" (with that account's password).
TEST_F(UserCenterTest, NamesThatReadAsATakenOneAreThatOne) {
  AccountLimits limits;
  limits.takenAnswersPerAddress = 1000;
  restartWith(limits);
  const char* blanks[] = {
      "\u3000",      // ideographic space
      "\u2800",      // braille pattern blank
      "\u3164",      // hangul filler
      "\u115F",      // hangul choseong filler
      "\u1160",      // hangul jungseong filler
      "\uFFA0",      // halfwidth hangul filler
      "\u00A0",      // no-break space
      "\u2002",      // en space
      "\u200A",      // hair space
      "\u202F",      // narrow no-break space
      "\u205F",      // medium mathematical space
      "\u1680",      // ogham space mark
      "\u2028",      // line separator
      "\u0085",      // next line
      "\x7F",        // a control
      "\uFEFF",      // zero-width no-break space
      "\u180E",      // mongolian vowel separator
      "\u2064",      // invisible plus
      "\uFFF9",      // interlinear annotation anchor
      "\U0001D159",  // musical symbol null notehead
      "\u303F",      // ideographic half fill space: a crossed box
      "\uFFFC",      // object replacement character: nothing
      "\u25A1",      // white square: an empty box
      "\U000E0041",  // tag latin capital letter a
      "\uE000",      // private use
      "\u3000\u2800\u3164",
  };
  const std::int64_t accounts = scalar("SELECT count(*) FROM accounts");
  int n = 0;
  for (const char* blank : blanks) {
    for (const std::string& name :
         {std::string("hesha") + blank, blank + std::string("hesha"), "hes" + std::string(blank) + "ha"}) {
      const std::string number = std::to_string(++n);
      Record reply = client().call("Hesha_User_Register", {{"loginName", name},
                                                           {"password", md5Hex("new_pass1")},
                                                           {"TEL", "13600000001"},
                                                           {"email", "blank" + number + "@hesha-city.cn"}});
      EXPECT_EQ(reply["message"], "该用户名已被注册") << n;
      EXPECT_EQ(client().login(name, kCitizenPassword)["result"]["userId"], 1001) << n;
    }
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM accounts"), accounts);
  EXPECT_EQ(client().login(kCitizen, kCitizenPassword)["result"]["username"], kCitizen);
  // Blanks alone are no name; a visible mark beside the name makes another.
  EXPECT_EQ(client().call("Hesha_User_Register", {{"loginName", "\u3000\u2800\u3164"},
                                                  {"password", md5Hex("new_pass1")},
                                                  {"TEL", "13600000001"},
                                                  {"email", "blank@hesha-city.cn"}})["message"],
            "请输入用户名。");
  EXPECT_EQ(client().call("Hesha_User_Register", {{"loginName", "hesha_"},
                                                  {"password", md5Hex("new_pass1")},
                                                  {"TEL", "13600000001"},
                                                  {"email", "blank@hesha-city.cn"}})["message"],
            "注册成功");
}

// Accounts kept from before names folded as they do now: each still logs in
// by the name it registered with, typed as it was, and a look-alike made
// then does not take the older account's name.
TEST_F(UserCenterTest, AccountsKeptFromAnOlderFoldLogInByTheirNames) {
  const std::string password = md5Hex("old_pass1");
  {
    // As an older server left them: folded names of its own fold, marked
    // with that fold's version (2), which the server must see is not its own.
    auto guard = sim_->store().lock();
    sim_->store().exec("UPDATE system_params SET value = '2' WHERE name = 'NAMES_FOLDED'");
    ASSERT_EQ(sim_->store().changes(), 1);
    auto add = sim_->store().prepare(
        "INSERT INTO accounts (id, login_name, name, password_md5, created, folded_name) VALUES (?1, ?2, ?2, ?3, 0, "
        "?4)");
    add.bind(1, 2001).bind(2, "li ming").bind(3, password).bind(4, "li ming").run();
    add.reset();
    add.bind(1, 2002).bind(2, "hesha\u3000").bind(3, password).bind(4, "hesha ").run();
  }
  restartWith(AccountLimits{});
  EXPECT_EQ(client().login("li ming", "old_pass1")["result"]["userId"], 2001);
  EXPECT_EQ(client().login("LI\u3000MING", "old_pass1")["result"]["userId"], 2001);
  EXPECT_EQ(client().login("hesha\u3000", "old_pass1")["result"]["userId"], 2002);
  EXPECT_EQ(client().login(kCitizen, kCitizenPassword)["result"]["userId"], 1001);
  EXPECT_EQ(client().login("hesha\u2800", kCitizenPassword)["result"]["userId"], 1001) << "the oldest";
  EXPECT_EQ(client().call("Hesha_User_Register", {{"loginName", "liming"},
                                                  {"password", md5Hex("new_pass1")},
                                                  {"TEL", "13600000001"},
                                                  {"email", "liming@hesha-city.cn"}})["message"],
            "该用户名已被注册");
}

// Accounts made from every address together are bounded a day: past the
// ceiling a registration from a fresh address is refused and none is made.
TEST_F(UserCenterTest, RegistrationsFromEveryAddressAreBoundedADay) {
  AccountLimits limits;
  limits.registrationsPerDay = 2;
  restartWith(limits);
  auto reg = [&](int n) {
    return clientFrom("127.0.0." + std::to_string(20 + n))
        .call("Hesha_User_Register", {{"loginName", "day" + std::to_string(n)},
                                      {"password", md5Hex("new_pass1")},
                                      {"TEL", "13600000001"},
                                      {"email", "day" + std::to_string(n) + "@hesha-city.cn"}})["message"];
  };
  const std::int64_t accounts = scalar("SELECT count(*) FROM accounts");
  EXPECT_EQ(reg(1), "注册成功");
  EXPECT_EQ(reg(2), "注册成功");
  EXPECT_EQ(reg(3), "今日注册已满，请24小时后再试");
  EXPECT_EQ(scalar("SELECT count(*) FROM accounts"), accounts + 2);
  clock().advance(24 * 3600);
  EXPECT_EQ(reg(3), "注册成功");
}

// Past everyone's day of registrations, a newcomer takes the place of a
// stranger's account that was never used again after its first day; an
// account used since, or one that logged in on the device of a known
// account (a second account on the owner's phone), keeps its place. Only the
// server's own device token names a device: a token it never gave, or the
// device id every login sends, vouches for nothing. With no such account
// left, the newcomer waits for the day's end.
TEST_F(UserCenterTest, PastEveryonesDayANewcomerTakesThePlaceOfAnAccountNeverUsedAgain) {
  AccountLimits limits;
  limits.registrationsPerDay = 4;
  restartWith(limits);
  auto reg = [&](Client& app, const std::string& name) {
    return app.call("Hesha_User_Register", {{"loginName", name},
                                            {"password", md5Hex("new_pass1")},
                                            {"TEL", "13600000001"},
                                            {"email", name + "@hesha-city.cn"}})["message"];
  };
  // Yesterday: two accounts never used again (one logged in with a token of
  // its own making), one used today, one on the owner's phone.
  Client gone = clientFrom("127.1.1.1"), forged = clientFrom("127.1.1.2"), used = clientFrom("127.1.2.1"),
         phone = clientFrom("127.1.3.1");
  ASSERT_TRUE(succeeded(phone.login(kCitizen, kCitizenPassword)));
  EXPECT_EQ(reg(gone, "gone"), "注册成功");
  EXPECT_EQ(reg(forged, "forged"), "注册成功");
  forged.setCookie(forged.cookie() + "; " + std::string(kDeviceCookie) + "=" + std::string(64, 'a'));
  ASSERT_TRUE(succeeded(forged.login("forged", "new_pass1")));
  EXPECT_EQ(reg(used, "used"), "注册成功");
  EXPECT_EQ(reg(phone, "family"), "注册成功");
  ASSERT_TRUE(succeeded(phone.login("family", "new_pass1")));
  clock().advance(25 * 3600);
  ASSERT_TRUE(succeeded(used.call("Hesha_MsgBox_Query", {{"page", "1"}})));
  // Today's strangers fill the day.
  for (int n = 1; n <= 4; ++n) {
    Client today = clientFrom("127.2." + std::to_string(n) + ".1");
    EXPECT_EQ(reg(today, "today" + std::to_string(n)), "注册成功");
  }
  const std::int64_t accounts = scalar("SELECT count(*) FROM accounts");
  Client newcomer = clientFrom("127.3.0.1"), next = clientFrom("127.3.1.1");
  EXPECT_EQ(reg(newcomer, "newcomer"), "注册成功");
  EXPECT_EQ(reg(next, "next"), "注册成功");
  EXPECT_EQ(scalar("SELECT count(*) FROM accounts"), accounts) << "each in another's place";
  EXPECT_EQ(client().login("gone", "new_pass1")["message"], kWrongLogin);
  EXPECT_EQ(client().login("forged", "new_pass1")["message"], kWrongLogin);
  Client late = clientFrom("127.4.0.1");
  EXPECT_EQ(reg(late, "late"), "今日注册已满，请24小时后再试");
  EXPECT_TRUE(succeeded(client().login("used", "new_pass1")));
  EXPECT_TRUE(succeeded(client().login("family", "new_pass1")));
  EXPECT_TRUE(succeeded(newcomer.call("Hesha_MsgBox_Query", {{"page", "1"}})));
}

// Whether a name or an e-mail address is taken is told one address only so
// often: past the bound its registrations, and its changes to another
// e-mail address, are refused alike whether taken or not, until the hour
// ends. A user trying a few names is not refused, and other addresses are
// told as before.
TEST_F(UserCenterTest, TakenNamesAndAddressesAreToldOneAddressOnlySoOften) {
  int n = 0;
  auto reg = [&](const std::string& from, const std::string& name, std::string email = "") {
    if (email.empty()) email = "probe" + std::to_string(++n) + "@hesha-city.cn";
    return clientFrom(from).call(
        "Hesha_User_Register",
        {{"loginName", name}, {"password", md5Hex("new_pass1")}, {"TEL", "13600000001"}, {"email", email}})["message"];
  };
  // A user tries a few taken names, then a free one.
  EXPECT_EQ(reg("127.0.0.7", "hesha"), "该用户名已被注册");
  EXPECT_EQ(reg("127.0.0.7", "XiaoMing"), "该用户名已被注册");
  EXPECT_EQ(reg("127.0.0.7", "newbie", "citizen@hesha-city.cn"), "该邮箱已被注册");
  EXPECT_EQ(reg("127.0.0.7", "newbie"), "注册成功");

  // A prober from one address is told ten times in the hour, then nothing.
  const std::int64_t accounts = scalar("SELECT count(*) FROM accounts");
  const AccountLimits limits;
  int told = 0;
  for (int i = 0; i < 120; ++i) {
    const std::string message =
        reg("127.0.0.7", i % 2 ? "hesha" : "user" + std::to_string(i), i % 2 ? "" : "xiaoming@hesha-city.cn");
    if (message == "该用户名已被注册" || message == "该邮箱已被注册")
      ++told;
    else
      EXPECT_EQ(message, "注册过于频繁，请60分钟后再试") << i;
  }
  EXPECT_EQ(told, limits.takenAnswersPerAddress - 3);
  EXPECT_EQ(reg("127.0.0.7", "freename"), "注册过于频繁，请60分钟后再试") << "a free name is refused alike";
  EXPECT_EQ(scalar("SELECT count(*) FROM accounts"), accounts);

  // Another address is told, and registers.
  EXPECT_EQ(reg("127.0.0.8", "hesha"), "该用户名已被注册");
  EXPECT_EQ(reg("127.0.0.8", "freename"), "注册成功");

  // A change of the e-mail address tells the same, and is bounded with it;
  // past the bound, keeping one's own address still saves the phone.
  Client walker = clientFrom("127.0.0.9");
  ASSERT_TRUE(succeeded(walker.login(kWalker, kWalkerPassword)));
  auto edit = [&](const std::string& email) {
    return walker.call("Hesha_User_EditUser", {{"TEL", "13900571002"}, {"email", email}})["message"];
  };
  for (int i = 0; i < limits.takenAnswersPerAddress; ++i)
    EXPECT_EQ(edit("citizen@hesha-city.cn"), "该邮箱已被其他账号使用");
  EXPECT_EQ(edit("citizen@hesha-city.cn"), "修改过于频繁，请60分钟后再试");
  EXPECT_EQ(edit("free@hesha-city.cn"), "修改过于频繁，请60分钟后再试");
  EXPECT_EQ(edit("XiaoMing@hesha-city.cn"), "个人资料修改成功");
  EXPECT_EQ(reg("127.0.0.9", "freename2"), "注册过于频繁，请60分钟后再试");

  clock().advance(static_cast<double>(limits.registrationWindow));
  EXPECT_EQ(reg("127.0.0.7", "hesha"), "该用户名已被注册") << "the hour is over";
  EXPECT_EQ(edit("free@hesha-city.cn"), "个人资料修改成功");
}

TEST_F(UserCenterTest, ProfileChangeChecksInputAndKeepsAddressesUnique) {
  Client app = loggedIn(kWalker, kWalkerPassword);
  struct Case {
    const char* phone;
    const char* email;
  } refused[] = {
      {"1390057100", "new@hesha-city.cn"},
      {"139005710021", "new@hesha-city.cn"},
      {"", "new@hesha-city.cn"},
      {"13900571002", "new-at-hesha"},
      {"13900571002", ""},
      {"13900571002", "citizen@hesha-city.cn"},  // another account's address
  };
  for (const auto& c : refused) {
    Record reply = app.call("Hesha_User_EditUser", {{"TEL", c.phone}, {"email", c.email}});
    EXPECT_FALSE(succeeded(reply)) << c.phone << " " << c.email;
    EXPECT_FALSE(platform::base::isMissing(reply, "message"));
  }
  Record changed =
      app.call("Hesha_User_EditUser", {{"TEL", "13900579999"}, {"email", "walker@hesha-city.cn"}, {"userId", "1001"}});
  EXPECT_EQ(changed["success"], 1);
  EXPECT_FALSE(platform::base::isMissing(changed, "message")) << "the page shows the message on success too";
  Record login = client().login(kWalker, kWalkerPassword);
  EXPECT_EQ(login["result"]["phoneNumber"], "13900579999");
  EXPECT_EQ(login["result"]["email"], "walker@hesha-city.cn");
  EXPECT_EQ(client().login(kCitizen, kCitizenPassword)["result"]["phoneNumber"], "13800571001")
      << "a user id in the request changes nothing";
}

TEST_F(UserCenterTest, SocialLoginNeedsAValidTokenForThatAccount) {
  using namespace platform::device;
  // The test issues tokens as the network does, with the server's own secret.
  const std::string secret = sim_->shareIssuerSecret();
  ASSERT_FALSE(secret.empty());
  const std::int64_t later = wallNow() + 3600;
  auto oauth = [&](Client& app, const std::string& network, const std::string& uid, const std::string& token) {
    return app.call("Hesha_User_OauthLogin", {{"oauthId", uid},
                                              {"oauthPlatType", network},
                                              {"accessToken", token},
                                              {"platType", "I"},
                                              {"version", "1.0"},
                                              {"deviceId", "d41d8cd98f00b204e9800998ecf8427e"},
                                              {"channelId", ""},
                                              {"clientUserId", ""}});
  };

  const std::string good = signShareToken(secret, kShareSinaWeibo, "1900001", later);
  std::string forged = good;
  forged.back() = forged.back() == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::string network, uid, token;
  } refused[] = {
      {"no token", "weibo", "1900001", ""},
      {"forged signature", "weibo", "1900001", forged},
      {"other secret", "weibo", "1900001", signShareToken("not-the-secret", kShareSinaWeibo, "1900001", later)},
      {"expired", "weibo", "1900001", signShareToken(secret, kShareSinaWeibo, "1900001", wallNow() - 1)},
      {"other uid", "weibo", "1900002", good},
      {"other network", "tencent", "1900001", good},
      {"unknown network", "wechat", "1900001", good},
      {"no uid", "weibo", "", signShareToken(secret, kShareSinaWeibo, "", later)},
  };
  for (const auto& c : refused) {
    Client app = client();
    Record reply = oauth(app, c.network, c.uid, c.token);
    EXPECT_FALSE(succeeded(reply)) << c.what;
    EXPECT_FALSE(app.loggedIn()) << c.what;
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM social_accounts"), 0);

  Client app = client();
  Record first = oauth(app, "weibo", "1900001", good);
  ASSERT_TRUE(succeeded(first)) << first;
  ASSERT_TRUE(app.loggedIn());
  EXPECT_FALSE(platform::base::isMissing(first["result"], "username"));
  const Record user = first["result"]["userId"];
  EXPECT_EQ(app.dispatch("getScoreSum", "ScoreService")["DATALIST"]["TOTAL_SCORE"], "0") << "a new linked account";
  EXPECT_EQ(app.call("Hesha_MsgBox_Query", {{"page", "1"}})["MSGLIST"], Record::array());

  Client again = client();
  EXPECT_EQ(oauth(again, "weibo", "1900001", good)["result"]["userId"], user) << "the same account next time";
  Client qq = client();
  Record other = oauth(qq, "QQ", "1900001", signShareToken(secret, kShareQQ, "1900001", later));
  ASSERT_TRUE(succeeded(other));
  EXPECT_NE(other["result"]["userId"], user) << "the same id at another network is another person";
  // A linked account has no password to log in with.
  EXPECT_FALSE(succeeded(client().call(
      "Hesha_User_Login", {{"loginName", first["result"].value("username", "")}, {"password", md5Hex("")}})));

  // The token expires on the server's clock.
  clock().advance(3601);
  Client late = client();
  EXPECT_FALSE(succeeded(oauth(late, "weibo", "1900001", good)));
}

TEST_F(UserCenterTest, SocialTokensComeOnlyFromTheNetworksEndpoint) {
  using namespace platform::device;
  const std::string authorize = citysim::basePath(config_.value("SHARE_AUTHORIZE_ADDR", ""));
  ASSERT_GT(authorize.size(), 1u);
  const std::string endpoint = authorize.substr(0, authorize.size() - 1);
  auto oauth = [&](Client& app, const std::string& uid, const std::string& token) {
    return app.call("Hesha_User_OauthLogin",
                    {{"oauthId", uid}, {"oauthPlatType", "QQ"}, {"accessToken", token}, {"platType", "I"}});
  };

  // No signing secret is in the app's configuration: a token signed by hand
  // with any value it holds is refused.
  const std::int64_t later = wallNow() + 3600;
  for (const auto& [key, value] : config_.items()) {
    if (!value.is_string()) continue;
    Client app = client();
    EXPECT_FALSE(
        succeeded(oauth(app, "3141592653", signShareToken(value.get<std::string>(), kShareQQ, "3141592653", later))))
        << key;
    EXPECT_FALSE(app.loggedIn()) << key;
  }

  // The network issues a token to its account holder only.
  struct Case {
    const char* what;
    std::string type, uid, password;
  } refused[] = {
      {"wrong password", "20", "3141592653", "qq-aming-315"},
      {"no password", "20", "3141592653", ""},
      {"another network's account", "11", "3141592653", "qq-aming-314"},
      {"unknown account", "20", "2718281828", "qq-aming-314"},
      {"no network", "", "3141592653", "qq-aming-314"},
  };
  for (const auto& c : refused) {
    Client network = client();
    Record answer = network.post(endpoint, {{"platType", c.type}, {"uid", c.uid}, {"password", c.password}});
    EXPECT_EQ(network.status(), 401) << c.what;
    EXPECT_TRUE(platform::base::isMissing(answer, "access_token")) << c.what;
  }
  Client network = client();
  Record issued = network.post(endpoint, {{"platType", "20"}, {"uid", "3141592653"}, {"password", "qq-aming-314"}});
  ASSERT_EQ(network.status(), 200) << issued;
  EXPECT_EQ(issued.value("expires_at", 0LL), wallNow() + citysim::kShareTokenLifetime);
  Client app = client();
  EXPECT_TRUE(succeeded(oauth(app, "3141592653", issued.value("access_token", ""))));
  EXPECT_TRUE(app.loggedIn());
}

TEST_F(UserCenterTest, PasswordRecoveryMailsASingleUseCode) {
  platform::base::setLogSink(captureLog);
  const std::string address = "citizen@hesha-city.cn", newPassword = md5Hex("fresh_2025");
  Client phone = loggedIn(kCitizen, kCitizenPassword);  // an older session of the same account

  // Malformed addresses are refused; an address of no account is answered
  // as an account's is, and no mail goes out.
  for (const char* email : {"not-an-address", ""}) {
    EXPECT_FALSE(succeeded(client().call("Hesha_User_SendValidationCode", {{"email", email}}))) << email;
  }
  EXPECT_TRUE(succeeded(client().call("Hesha_User_SendValidationCode", {{"email", "nobody@hesha-city.cn"}})));
  EXPECT_TRUE(sim_->mailbox().all().empty());

  Client app = client();
  Record sent = app.call("Hesha_User_SendValidationCode", {{"email", "Citizen@Hesha-City.cn"}});
  ASSERT_TRUE(succeeded(sent)) << sent;
  auto mails = sim_->mailbox().to(address);
  ASSERT_EQ(mails.size(), 1u);
  const std::string code = codeIn(mails[0]);
  ASSERT_EQ(code.size(), kCodeDigits) << mails[0].body;
  EXPECT_EQ(app.lastBody().find(code), std::string::npos) << "the reply never carries the code";
  EXPECT_FALSE(sent.contains("randomCode"));
  EXPECT_EQ(sim_->mailbox().file().parent_path(), dir_.path()) << "the mailbox lies in the data folder";

  auto reset = [&](const std::string& typed, const std::string& password = {}) {
    return client().call(
        "Hesa_User_ResetUserPwd",
        {{"email", address}, {"password", password.empty() ? newPassword : password}, {"validationCode", typed}});
  };
  EXPECT_FALSE(succeeded(reset(wrongCode(code))));
  EXPECT_FALSE(succeeded(reset("")));
  EXPECT_FALSE(succeeded(reset(code, "fresh_2025"))) << "the new password must be an MD5 text";
  EXPECT_TRUE(succeeded(client().login(kCitizen, kCitizenPassword))) << "nothing changed yet";

  Record done = reset(code);
  ASSERT_TRUE(succeeded(done)) << done;
  EXPECT_FALSE(succeeded(reset(code, md5Hex("again_2025")))) << "a code serves once";
  EXPECT_FALSE(succeeded(client().login(kCitizen, kCitizenPassword)));
  EXPECT_TRUE(succeeded(client().login(kCitizen, "fresh_2025")));
  EXPECT_FALSE(succeeded(phone.dispatch("getScoreSum", "ScoreService"))) << "old sessions end with the old password";

  platform::base::setLogSink(nullptr);
  std::lock_guard guard(gLogMutex);
  for (const std::string& secret : {code, newPassword, md5Hex(kCitizenPassword)})
    EXPECT_EQ(gLog.find(secret), std::string::npos) << "logged: " << secret;
}

// One code is live per address: asking again mails it again and gives it
// an hour from then, so the newest mail always holds a working code; wrong
// codes leave it working; a day-old code gives way to a new one.
TEST_F(UserCenterTest, TheNewestMailAlwaysHoldsTheLiveCode) {
  AccountLimits limits;
  limits.codesPerAddress = limits.codesPerEmail = 100;
  limits.codeMissesPerAddress = 1000;
  restartWith(limits);
  const std::string address = "xiaoming@hesha-city.cn";
  auto request = [&] {
    EXPECT_TRUE(succeeded(client().call("Hesha_User_SendValidationCode", {{"email", address}})));
    return codeIn(sim_->mailbox().to(address).back());
  };
  auto reset = [&](const std::string& code, const std::string& from = "127.0.0.1") {
    return succeeded(clientFrom(from).call(
        "Hesa_User_ResetUserPwd", {{"email", address}, {"password", md5Hex("later_2025")}, {"validationCode", code}}));
  };

  std::string code = request();
  clock().advance(3600 + 1);
  EXPECT_FALSE(reset(code)) << "an hour on the server's clock, then the code is gone";

  code = request();
  clock().advance(50 * 60);
  EXPECT_EQ(request(), code) << "asked again within its life: the same code";
  clock().advance(50 * 60);
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(reset(wrongCode(code), "127.0.5." + std::to_string(i + 1)));
  EXPECT_EQ(request(), code) << "wrong codes leave it live";
  std::int64_t age = 100 * 60;
  for (; age + 50 * 60 < 24 * 3600; age += 50 * 60) {
    clock().advance(50 * 60);
    EXPECT_EQ(request(), code) << "mailed again, it lives on";
  }
  clock().advance(static_cast<double>(24 * 3600 - age));
  const std::string renewed = request();
  EXPECT_NE(renewed, code) << "a day-old code gives way";
  EXPECT_FALSE(reset(code));
  EXPECT_TRUE(reset(renewed)) << "wrong codes from fifty addresses left it working";
  EXPECT_TRUE(succeeded(client().login(kWalker, "later_2025")));
}

// Wrong codes close the address they come from, for the window; the owner
// elsewhere is not held.
TEST_F(UserCenterTest, WrongCodesCloseOnlyTheirAddress) {
  AccountLimits limits;
  limits.codeMissesPerAddress = 3;
  limits.codeMissWindow = 3600;
  restartWith(limits);
  const std::string address = "xiaoming@hesha-city.cn";
  Client guesser = clientFrom("127.0.0.2");
  ASSERT_TRUE(succeeded(guesser.call("Hesha_User_SendValidationCode", {{"email", address}})));
  const std::string code = codeIn(sim_->mailbox().to(address).back());
  auto reset = [&](Client& from, const std::string& typed) {
    return from.call("Hesa_User_ResetUserPwd",
                     {{"email", address}, {"password", md5Hex("taken_2025")}, {"validationCode", typed}})["message"];
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reset(guesser, wrongCode(code)), "验证码错误");
  EXPECT_EQ(reset(guesser, code), "验证码错误次数过多，请60分钟后再试") << "not heard, even right";
  Client owner = clientFrom("127.0.0.3");
  EXPECT_EQ(reset(owner, code), "密码修改成功，请使用新密码登录");
  EXPECT_TRUE(succeeded(owner.login(kWalker, "taken_2025")));
}

// Codes are asked for only so often from one address and for one mailbox,
// whoever asks; the window's end lets them through again.
TEST_F(UserCenterTest, CodesAreAskedForOnlySoOftenFromOneAddressAndForOneMailbox) {
  AccountLimits limits;
  limits.codesPerAddress = 3;
  limits.codesPerEmail = 2;
  limits.codeRequestWindow = 3600;
  restartWith(limits);
  struct Ask {
    const char* from;
    const char* email;
    bool sent;
  };
  auto run = [&](const std::vector<Ask>& asks) {
    for (const auto& a : asks) {
      Client app = clientFrom(a.from);
      Record reply = app.call("Hesha_User_SendValidationCode", {{"email", a.email}});
      EXPECT_EQ(succeeded(reply), a.sent) << a.from << " " << a.email;
      if (!a.sent) {
        EXPECT_EQ(reply["message"], "验证码发送过于频繁，请60分钟后再试");
      }
    }
  };
  run({
      {"127.0.0.2", "a1@hesha-city.cn", true},
      {"127.0.0.2", "a2@hesha-city.cn", true},
      {"127.0.0.2", "a3@hesha-city.cn", true},
      {"127.0.0.2", "a4@hesha-city.cn", false},  // the address's ceiling
      {"127.0.0.3", "citizen@hesha-city.cn", true},
      {"127.0.0.4", "Citizen@Hesha-City.cn", true},
      {"127.0.0.5", "citizen@hesha-city.cn", false},  // the mailbox's, from any address
      {"127.0.0.5", "a5@hesha-city.cn", true},
  });
  EXPECT_EQ(sim_->mailbox().to("citizen@hesha-city.cn").size(), 2u);
  clock().advance(3600);
  run({{"127.0.0.2", "a4@hesha-city.cn", true}, {"127.0.0.5", "citizen@hesha-city.cn", true}});
}

// Asking codes for an address that no account has, and resetting with them,
// goes exactly as for an account's address, reply for reply, ceilings
// included; only no mail goes out.
TEST_F(UserCenterTest, CodesForAnAddressOfNoAccountGoAsForAnAccounts) {
  AccountLimits limits;
  limits.codesPerEmail = 3;
  limits.codeMissesPerAddress = 4;
  limits.codeMissWindow = 24 * 3600;
  restartWith(limits);
  auto run = [&](const std::string& email, const char* from) {
    std::vector<std::pair<int, std::string>> seen;
    Client app = clientFrom(from);
    for (int i = 0; i < 4; ++i) {
      app.call("Hesha_User_SendValidationCode", {{"email", email}});
      seen.emplace_back(app.status(), app.lastBody());
    }
    const auto mails = sim_->mailbox().to(email);
    const std::string wrong = wrongCode(mails.empty() ? std::string() : codeIn(mails.back()));
    for (int i = 0; i < 6; ++i) {
      app.call("Hesa_User_ResetUserPwd", {{"email", email}, {"password", md5Hex("taken_2025")}, {"validationCode", wrong}});
      seen.emplace_back(app.status(), app.lastBody());
    }
    return seen;
  };
  const auto known = run("xiaoming@hesha-city.cn", "127.0.0.2");
  EXPECT_EQ(run("nobody@hesha-city.cn", "127.0.0.3"), known);
  EXPECT_EQ(Record::parse(known[3].second)["message"], "验证码发送过于频繁，请60分钟后再试");
  EXPECT_EQ(Record::parse(known[4].second)["message"], "验证码错误");
  EXPECT_EQ(Record::parse(known.back().second)["message"], "验证码错误次数过多，请24小时后再试");
  EXPECT_EQ(sim_->mailbox().to("xiaoming@hesha-city.cn").size(), 3u);
  EXPECT_TRUE(sim_->mailbox().to("nobody@hesha-city.cn").empty());
}

// Spent and expired codes leave the store, and mail leaves the mailbox once
// its time is over: asking again and again leaves nothing behind.
TEST_F(UserCenterTest, CodesAndMailsDoNotPileUp) {
  AccountLimits limits;
  limits.codesPerAddress = limits.codesPerEmail = 1000;
  limits.mailKept = 3600;
  restartWith(limits);
  auto ask = [&](const std::string& email) {
    EXPECT_TRUE(succeeded(client().call("Hesha_User_SendValidationCode", {{"email", email}}))) << email;
  };
  for (int i = 0; i < 20; ++i) ask("xiaoming@hesha-city.cn");
  EXPECT_EQ(scalar("SELECT count(*) FROM validation_codes"), 1) << "one live code an address";
  for (int i = 0; i < 20; ++i) ask("nobody" + std::to_string(i) + "@hesha-city.cn");
  clock().advance(3600);
  ask("citizen@hesha-city.cn");
  EXPECT_EQ(scalar("SELECT count(*) FROM validation_codes"), 1) << "expired codes go";
  EXPECT_EQ(sim_->mailbox().all().size(), 21u);
  clock().advance(10);
  ask("citizen@hesha-city.cn");
  EXPECT_EQ(sim_->mailbox().all().size(), 2u) << "mail older than an hour goes";
}

// What the whole process has read so far, in bytes: any thread, any file.
std::int64_t bytesRead() {
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);)
    if (line.starts_with("rchar:")) return std::stoll(line.substr(6));
  return 0;
}

// A code mail is appended: the mail already in the box is not read again
// for it, however much there is, until some of it has aged out; nor does the
// request read the box. Counted as the mailbox counts its reads, and as the
// process's bytes read: a read that the count misses still shows there.
TEST_F(UserCenterTest, ACodeMailDoesNotReadTheMailboxAgain) {
  AccountLimits limits;
  limits.codesPerAddress = limits.codesPerEmail = 1000;
  restartWith(limits);
  const std::vector<Mail> old(1000, Mail{"someone@hesha-city.cn", "old", std::string(4000, 'm'), wallNow()});
  sim_->mailbox().sendAll(old);
  const auto boxBytes = static_cast<std::int64_t>(std::filesystem::file_size(sim_->mailbox().file()));
  const int before = sim_->mailbox().reads();
  const std::int64_t readBefore = bytesRead();
  for (int i = 0; i < 30; ++i) {
    clock().advance(60);
    ASSERT_TRUE(succeeded(client().call("Hesha_User_SendValidationCode", {{"email", "xiaoming@hesha-city.cn"}})));
  }
  sim_->mailbox().flush();
  // The one read the count allows, and a megabyte for the rest (requests, replies, the store).
  EXPECT_LT(bytesRead() - readBefore, boxBytes + (1 << 20)) << "the box is " << boxBytes << " bytes";
  EXPECT_EQ(sim_->mailbox().reads() - before, 1) << "read once, when the server began mailing";
  EXPECT_EQ(sim_->mailbox().all().size(), 1030u);
}

// The codes the server mails: sixteen digits, each of them random. A new
// code comes once the last is a day old.
TEST_F(UserCenterTest, MailedCodesAreSixteenRandomDigits) {
  const std::string address = "xiaoming@hesha-city.cn";
  std::set<std::string> codes;
  std::vector<std::set<char>> digitsAt(kCodeDigits);
  for (int i = 0; i < 200; ++i) {
    clock().advance(24 * 3600 + 1);
    ASSERT_TRUE(succeeded(client().call("Hesha_User_SendValidationCode", {{"email", address}})));
    const Mail mail = sim_->mailbox().to(address).back();
    const auto at = mail.body.find("验证码为 ");
    ASSERT_NE(at, std::string::npos) << mail.body;
    const auto start = at + std::string_view("验证码为 ").size();
    const std::string code = mail.body.substr(start, mail.body.find_first_not_of("0123456789", start) - start);
    ASSERT_EQ(code.size(), kCodeDigits) << mail.body;
    codes.insert(code);
    for (size_t d = 0; d < kCodeDigits; ++d) digitsAt[d].insert(code[d]);
  }
  EXPECT_EQ(codes.size(), 200u) << "codes repeat far more often than chance";
  for (size_t d = 0; d < kCodeDigits; ++d) EXPECT_GE(digitsAt[d].size(), 8u) << "digit " << d << " hardly varies";
}

}  // namespace
}  // namespace citysim::test
