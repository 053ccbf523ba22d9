// The share service stand-in: shares, social-network logins and their tokens.
#include <gtest/gtest.h>

#include "platform/device/share_token.h"
#include "tests/platform/device/device_test.h"
#include "tests/support/fake_http_server.h"

namespace {

using namespace platform::device;
using hesha::test::DeviceTest;
using hesha::test::FakeHttpServer;
using hesha::test::FakeReply;

// The signing secret for the token test; the wrong-secret and empty-secret cases are checked
// against it.
const std::string kSecret = "issuer-secret-from-configuration";

// Whole seconds since the epoch on the virtual wall clock, the unit the fake network's expires_at
// uses.
int64_t wallSeconds(platform::base::VirtualClock& clock) {
  return std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow().time_since_epoch()).count();
}

class ShareTest : public DeviceTest {
 protected:
  // Refers to the process-wide service, which DeviceTest resets around each test.
  ShareService& service = ShareService::shared();
};

// The mapping works both ways for exactly these six platforms; an unknown type gives an empty name
// and an unknown name gives nullptr.
TEST_F(ShareTest, PlatformsByTypeAndName) {
  struct Case {
    int type;
    const char* name;
  } cases[] = {{11, "sina"}, {12, "tencent"}, {13, "qzone"}, {20, "qq"}, {21, "wxsession"}, {22, "wxtimeline"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(ShareService::platformNameForType(c.type), c.name);
    ASSERT_NE(ShareService::platformNamed(c.name), nullptr);
    EXPECT_EQ(ShareService::platformNamed(c.name)->type, c.type);
  }
  EXPECT_EQ(ShareService::platforms().size(), std::size(cases));
  EXPECT_EQ(ShareService::platformNameForType(99), "");
  EXPECT_EQ(ShareService::platformNamed("facebook"), nullptr);
}

// With no hook the share is confirmed as Success with code 200. A hook answers through reply, and
// only its first answer counts. Each share is recorded with its content and the response that
// ended it.
TEST_F(ShareTest, TheUsersAnswerReachesTheCompletionOnce) {
  struct Case {
    const char* name;
    std::optional<ShareResponse> answer;  // nothing: no hook, the default confirmation
    ShareState state;
    int code;
  } cases[] = {
      {"default", std::nullopt, ShareState::Success, 200},
      {"confirmed", ShareResponse::success(), ShareState::Success, 200},
      {"backed out", ShareResponse::cancelled(), ShareState::Cancel, 5052},
      {"network failed", ShareResponse::failed(), ShareState::Fail, kShareCodeFailed},
  };
  ShareContent content{"禾沙的父老乡亲们有福啦", "悦程禾沙", "https://www.hesha.gov.cn/app", "icon"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.reset();
    std::vector<int> asked;
    if (c.answer) {
      service.setConfirmationHook([&, answer = *c.answer](int type, const ShareContent& shown, auto reply) {
        asked.push_back(type);
        EXPECT_EQ(shown.text, "禾沙的父老乡亲们有福啦");
        reply(answer);
        reply(ShareResponse::failed());  // a second answer is ignored
      });
    }
    std::vector<ShareResponse> results;
    service.share(kShareWeChatTimeline, content, [&](const ShareResponse& r) { results.push_back(r); });
    EXPECT_TRUE(results.empty()) << "the answer comes on the loop";
    runLoop();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].state, c.state);
    EXPECT_EQ(results[0].code, c.code);
    if (c.answer) {
      EXPECT_EQ(asked, std::vector<int>{kShareWeChatTimeline});
    }
    ASSERT_EQ(service.shares().size(), 1u);
    EXPECT_EQ(service.shares()[0].content.imageName, "icon");
    ASSERT_TRUE(service.shares()[0].response);
    EXPECT_EQ(service.shares()[0].response->code, c.code);
  }

  // An unknown platform fails without asking anybody.
  std::optional<ShareResponse> result;
  service.share(99, content, [&](const ShareResponse& r) { result = r; });
  runLoop();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->state, ShareState::Fail);
  EXPECT_EQ(result->code, kShareCodeUnknownPlatform);
  EXPECT_EQ(service.shares().size(), 1u);
}

// The fake network issues a token that expires an hour after the virtual wall clock's time at the
// start. The chooser picks the second test account. The login result joins that account's profile
// to the network's token and expiry. waitFor is needed because the authorisation request runs on
// an HTTP worker, not on the main loop.
TEST_F(ShareTest, LoginCarriesTheTokenTheNetworkIssued) {
  FakeHttpServer network;
  const int64_t expiry = wallSeconds(clock()) + 3600;
  network.on("/oauth/authorize", FakeReply::json(R"({"success":true,"access_token":"tok-from-network","expires_at":)" +
                                                 std::to_string(expiry) + "}"));
  service.startWithAppKey("share-app-key", network.baseUrl() + "oauth/authorize");
  service.setAccountChooser([](int type, const std::vector<ShareAccount>& accounts, auto choose) {
    EXPECT_EQ(type, kShareSinaWeibo);
    EXPECT_GE(accounts.size(), 2u);
    choose(1);
  });
  std::optional<LoginResult> result;
  service.login(kShareSinaWeibo, [&](const LoginResult& r) { result = r; });
  EXPECT_FALSE(result);
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  EXPECT_EQ(result->response.state, ShareState::Success);
  EXPECT_EQ(result->response.code, 200);
  ASSERT_TRUE(result->account);
  const SocialAccount& account = *result->account;
  const ShareAccount& chosen = service.testAccounts(kShareSinaWeibo)[1];
  EXPECT_EQ(account.uid, chosen.uid);
  EXPECT_EQ(account.nickname, chosen.nickname);
  EXPECT_EQ(account.iconUrl, chosen.iconUrl);
  EXPECT_EQ(account.accessToken, "tok-from-network");
  EXPECT_EQ(account.expiry, expiry);
  // The user signed in at the network with that account.
  const auto asked = network.lastRequest();
  EXPECT_EQ(asked.method, "POST");
  EXPECT_EQ(asked.formValue("platType"), "11");
  EXPECT_EQ(asked.formValue("uid"), chosen.uid);
  EXPECT_EQ(asked.formValue("password"), chosen.password);

  // The account store keeps it under the platform's name until logout or expiry.
  EXPECT_TRUE(service.isAuthorized(kShareSinaWeibo));
  EXPECT_FALSE(service.isAuthorized(kShareQQ));
  // The store keys the account by platform name, not by type.
  EXPECT_EQ(service.accountStore().at("sina").accessToken, account.accessToken);
  service.cancelAuthorization(kShareSinaWeibo);
  EXPECT_FALSE(service.isAuthorized(kShareSinaWeibo));
  // With no chooser the first test account is used.
  service.setAccountChooser(nullptr);  // the first account, with its open id
  result.reset();
  service.login(kShareQQ, [&](const LoginResult& r) { result = r; });
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  ASSERT_TRUE(result->account);
  EXPECT_EQ(result->account->uid, service.testAccounts(kShareQQ)[0].uid);
  EXPECT_FALSE(result->account->openId.empty());
  // The reply's expires_at was fixed at the start plus 3600 s, so advancing an hour reaches it,
  // and a token at its expiry no longer counts.
  clock().advance(3600);
  EXPECT_FALSE(service.isAuthorized(kShareQQ)) << "expired";

  // The token, the password and the app key must not reach any log line.
  EXPECT_FALSE(loggedAnything("tok-from-network"));
  EXPECT_FALSE(loggedAnything(chosen.password));
  EXPECT_FALSE(loggedAnything("share-app-key"));
}

// Each case resets the service and starts it against one endpoint. A chooser answer of nullopt
// means cancelled, and an index past the list fails. Qzone offers no test account to pick. A
// refusal, a reply with no token or one that expired at 1000 all fail. An empty endpoint gives
// kShareCodeNotStarted.
TEST_F(ShareTest, LoginsThatDoNotSucceed) {
  FakeHttpServer network;
  network.on("/refuses", FakeReply::json(R"({"success":false})", 401));
  network.on("/no-token", FakeReply::json(R"({"success":true,"expires_at":4000000000})"));
  network.on("/expired", FakeReply::json(R"({"success":true,"access_token":"t","expires_at":1000})"));
  network.on("/ok", FakeReply::json(R"({"success":true,"access_token":"t","expires_at":4000000000})"));
  struct Case {
    const char* name;
    std::string endpoint;
    int type;
    std::optional<size_t> choice;
    ShareState state;
    int code;
  } cases[] = {
      {"backed out", "ok", kShareQQ, std::nullopt, ShareState::Cancel, 5052},
      {"no such account", "ok", kShareQQ, 7, ShareState::Fail, kShareCodeFailed},
      {"no accounts there", "ok", kShareQzone, 0, ShareState::Fail, kShareCodeFailed},
      {"unknown platform", "ok", 42, 0, ShareState::Fail, kShareCodeUnknownPlatform},
      {"the network refuses", "refuses", kShareQQ, 0, ShareState::Fail, kShareCodeFailed},
      {"no token in the answer", "no-token", kShareQQ, 0, ShareState::Fail, kShareCodeFailed},
      {"a token already expired", "expired", kShareQQ, 0, ShareState::Fail, kShareCodeFailed},
      {"nowhere to authorise", "", kShareQQ, 0, ShareState::Fail, kShareCodeNotStarted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.reset();
    service.startWithAppKey("share-app-key", c.endpoint.empty() ? "" : network.baseUrl() + c.endpoint);
    service.setAccountChooser([&](int, const std::vector<ShareAccount>&, auto choose) { choose(c.choice); });
    std::vector<LoginResult> results;
    service.login(c.type, [&](const LoginResult& r) { results.push_back(r); });
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    // The extra loop run after the first result would bring any second completion, which the size
    // check then catches.
    runLoop();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].response.state, c.state);
    EXPECT_EQ(results[0].response.code, c.code);
    EXPECT_FALSE(results[0].account);
    EXPECT_FALSE(service.isAuthorized(c.type));
  }
}

// A token is its expiry in decimal, a '.', then a signature over the secret, platform, uid and
// expiry. Verification fails when any of these differs, or at or after the expiry. Rewriting the
// expiry text also fails, even as a leading zero with the same value.
TEST_F(ShareTest, TokensVerifyOnlyForWhatTheyWereIssuedFor) {
  const int64_t expiry = 1'800'000'000;
  const std::string token = signShareToken(kSecret, kShareQQ, "3141592653", expiry);
  std::string tampered = token;
  // Changes the last signature character to a different one, so only the signature is altered.
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::string secret, token;
    int platform;
    std::string uid;
    int64_t now;
    bool valid;
  } cases[] = {
      {"as issued", kSecret, token, kShareQQ, "3141592653", expiry - 1, true},
      {"another uid", kSecret, token, kShareQQ, "3141592654", expiry - 1, false},
      {"another platform", kSecret, token, kShareSinaWeibo, "3141592653", expiry - 1, false},
      {"at its expiry", kSecret, token, kShareQQ, "3141592653", expiry, false},
      {"after its expiry", kSecret, token, kShareQQ, "3141592653", expiry + 3600, false},
      {"wrong secret", "another-secret", token, kShareQQ, "3141592653", expiry - 1, false},
      {"no secret", "", token, kShareQQ, "3141592653", expiry - 1, false},
      {"signature changed", kSecret, tampered, kShareQQ, "3141592653", expiry - 1, false},
      {"expiry moved", kSecret, std::to_string(expiry + 86400) + token.substr(token.find('.')), kShareQQ, "3141592653",
       expiry - 1, false},
      {"expiry with a leading zero", kSecret, "0" + token, kShareQQ, "3141592653", expiry - 1, false},
      {"signature cut short", kSecret, token.substr(0, token.size() - 2), kShareQQ, "3141592653", expiry - 1, false},
      {"no expiry", kSecret, token.substr(token.find('.')), kShareQQ, "3141592653", expiry - 1, false},
      {"junk", kSecret, "not-a-token", kShareQQ, "3141592653", expiry - 1, false},
      {"empty", kSecret, "", kShareQQ, "3141592653", expiry - 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verifyShareToken(c.secret, c.token, c.platform, c.uid, c.now), c.valid);
  }
  // With no secret no token is issued: the result is an empty string.
  EXPECT_EQ(signShareToken("", kShareQQ, "3141592653", expiry), "");
}

}  // namespace
