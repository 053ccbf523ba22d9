// The share wrapper over the share service stand-in.
#include "src/Utility/Customm/Widgets/ShareHelper.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/device/share_service.h"
#include "platform/render/image.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/button.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/support/fake_http_server.h"

using platform::base::Record;
using platform::device::ShareResponse;
using platform::device::ShareService;

namespace {

// Counts each delegate callback, keeping the account record and the caller's index for each login.
struct Listener : ShareHelperDelegate {
  int shares = 0, cancelledLogins = 0;
  std::vector<std::pair<Record, int>> logins;
  void shareSucceed() override { ++shares; }
  void snsOauthSucceedData(const Record& account, int mark) override { logins.emplace_back(account, mark); }
  void snsOauthFailed() override { ++cancelledLogins; }
};

// SetUp resets the share service's recorded state and answers /authorize on the fake server with a
// fixed token. The service is then started against that endpoint, so each test begins with no
// shares or accounts.
class ShareHelperTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::render::setImageSearchPath(hesha::test::resourcesDir());
    ShareService::shared().reset();
    network.on("/authorize",
               hesha::test::FakeReply::json(R"({"success":true,"access_token":"tok-1","expires_at":4000000000})"));
    ShareService::shared().startWithAppKey("app-key", network.baseUrl() + "authorize");
    helper = ShareHelper::create();
    listener = std::make_shared<Listener>();
    helper->setDelegate(listener);
  }
  void TearDown() override {
    ShareService::shared().reset();
    UiTest::TearDown();
  }
  // Advancing the test clock a tenth of a second lets the service's answers arrive.
  void settle() { clock().advance(0.1); }
  hesha::test::FakeHttpServer network;  // the social network's authorisation endpoint
  std::shared_ptr<ShareHelper> helper;
  std::shared_ptr<Listener> listener;
};

TEST_F(ShareHelperTest, ShareTargetsPickTheirNetworkAndOthersShareNothing) {
  // Marks 0 to 4 map to these platform types in order. Mark 5 shares nothing, so five shares are
  // recorded for six calls.
  const int types[] = {11, 12, 13, 21, 20};
  for (int mark = 0; mark <= 5; ++mark)
    helper->shareMsg({{"sharemsg", "悦程禾沙"}, {"shareimage", "map_big"}}, nullptr, mark);
  settle();
  const auto& shares = ShareService::shared().shares();
  ASSERT_EQ(shares.size(), 5u);
  for (int mark = 0; mark < 5; ++mark) {
    EXPECT_EQ(shares[size_t(mark)].platformType, types[mark]);
    EXPECT_EQ(shares[size_t(mark)].content.text, "悦程禾沙");
    EXPECT_EQ(shares[size_t(mark)].content.imageName, "map_big");
  }
  EXPECT_EQ(listener->shares, 5);

  // An image that does not exist is left out; Sina Weibo has its own keys.
  helper->shareSinaMsg({{"text", "公交"}, {"image", "no_such_picture"}}, nullptr);
  settle();
  EXPECT_EQ(ShareService::shared().shares().back().platformType, 11);
  EXPECT_EQ(ShareService::shared().shares().back().content.text, "公交");
  EXPECT_EQ(ShareService::shared().shares().back().content.imageName, "");
}

TEST_F(ShareHelperTest, CancelledShareCountsAsDoneAndAFailureReportsNothing) {
  // The answers come in this order: cancelled, failed, succeeded. The counts 1, 1, 2 show that a
  // cancel counts as a share, while a failure adds nothing.
  std::vector<ShareResponse> answers = {ShareResponse::cancelled(), ShareResponse::failed(), ShareResponse::success()};
  size_t next = 0;
  ShareService::shared().setConfirmationHook(
      [&](int, const platform::device::ShareContent&, ShareService::ShareAnswer answer) { answer(answers[next++]); });
  std::vector<int> counts;
  for (size_t i = 0; i < answers.size(); ++i) {
    helper->shareMsg({{"sharemsg", "x"}}, nullptr, 0);
    settle();
    counts.push_back(listener->shares);
  }
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 2}));
}

TEST_F(ShareHelperTest, LoginReportsTheAccountRecordWithTheCallersIndex) {
  helper->snsOauthLogin(10, nullptr);  // QQ: the account has an open id
  helper->snsOauthLogin(1, nullptr);   // Sina Weibo: no open id
  ASSERT_TRUE(waitFor([&] { return listener->logins.size() == 2; }));
  // The network answers the two in either order.
  if (listener->logins[0].second != 10) std::swap(listener->logins[0], listener->logins[1]);
  const auto& [qq, qqMark] = listener->logins[0];
  EXPECT_EQ(qqMark, 10);
  // The login with index 10 stores its account under type 20. Each field of the record is compared
  // with that stored account.
  auto stored = ShareService::shared().account(20);
  ASSERT_TRUE(stored);
  EXPECT_EQ(qq["account_usid"], stored->uid);
  EXPECT_EQ(qq["account_userName"], stored->nickname);
  EXPECT_EQ(qq["account_accessToken"], stored->accessToken);
  EXPECT_EQ(stored->accessToken, "tok-1") << "the network's token, carried as it came";
  EXPECT_EQ(qq["account_openId"], stored->openId);
  EXPECT_EQ(qq["account_expirationDate"], stored->expiry);

  const auto& [sina, sinaMark] = listener->logins[1];
  EXPECT_EQ(sinaMark, 1);
  EXPECT_FALSE(sina.contains("account_openId"));
  for (auto key : {"account_userName", "account_usid", "account_accessToken", "account_expirationDate"})
    EXPECT_TRUE(sina.contains(key)) << key;
}

TEST_F(ShareHelperTest, CancelledLoginIsReportedOtherFailuresAndLostListenersHearNothing) {
  // A chooser that picks no account stands for the user cancelling, which is the only failure
  // reported.
  ShareService::shared().setAccountChooser([](int, const std::vector<platform::device::ShareAccount>&,
                                              ShareService::AccountChoice choose) { choose(std::nullopt); });
  helper->snsOauthLogin(2, nullptr);
  settle();
  EXPECT_EQ(listener->cancelledLogins, 1);

  helper->snsOauthLogin(7, nullptr);  // type 17: no such network
  ShareService::shared().setAccountChooser({});
  // With no test accounts, type 11 refuses the login.
  ShareService::shared().setTestAccounts(11, {});
  helper->snsOauthLogin(1, nullptr);  // the network refuses
  settle();
  EXPECT_EQ(listener->cancelledLogins, 1);
  EXPECT_TRUE(listener->logins.empty());

  helper->snsOauthLogin(10, nullptr);
  // Neither the login answer nor the later share may reach the dropped listener or helper. The
  // share is still made once.
  listener.reset();  // the login page has closed
  settle();
  helper->shareMsg({{"sharemsg", "x"}}, nullptr, 0);
  helper.reset();
  settle();
  EXPECT_EQ(ShareService::shared().shares().size(), 1u);
}

TEST_F(ShareHelperTest, SheetsLetTheUserPickTheAccountAndConfirmTheShare) {
  // With the hooks installed, logins and shares ask the user through action sheets. Button 1 of
  // the login sheet holds the account's name.
  ShareHelper::installSheetHooks();
  helper->snsOauthLogin(1, nullptr);
  settle();
  auto sheets = platform::ui::ActionSheet::visibleSheets();
  ASSERT_EQ(sheets.size(), 1u);
  ASSERT_EQ(sheets[0]->buttonTitleAtIndex(1), "禾沙河边的猫");
  finger->tap(*sheets[0]->buttonAtIndex(1));
  ASSERT_TRUE(waitFor([&] { return !listener->logins.empty(); }));
  ASSERT_EQ(listener->logins.size(), 1u);
  EXPECT_EQ(listener->logins[0].first["account_userName"], "禾沙河边的猫");

  helper->shareMsg({{"sharemsg", "x"}}, nullptr, 4);
  settle();
  sheets = platform::ui::ActionSheet::visibleSheets();
  ASSERT_EQ(sheets.size(), 1u);
  // Cancelling the confirmation records the share with a cancelled code. The listener still counts
  // it as a share.
  finger->tap(*sheets[0]->buttonAtIndex(sheets[0]->cancelButtonIndex()));
  settle();
  EXPECT_EQ(ShareService::shared().shares().back().response->code, platform::device::kShareCodeCancelled);
  EXPECT_EQ(listener->shares, 1);
}

}  // namespace
