// The loading page's version check: which prompt (if any) a running and a
// newest version give, the update text, the answers to the prompts, the
// 30-second reminder after "later", and the way on after a failure.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/device/open_url.h"
#include "platform/ui/alert_view.h"
#include "server/citysim.h"
#include "tests/support/fake_http_server.h"
#include "src/Utility/Customm/UICustommSystemTime.h"
#include "src/app/LodaingViewController.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "tests/src/app/support/launch_test_env.h"

namespace hesha::test {
namespace {

// The download address served by default; tests compare what was opened against it.
constexpr const char* kDownload = "https://hesha-city.cn/app/download.html";
// Notes separated by '%': the update text numbers each part in order.
constexpr const char* kNotes = "全新首页与出行小秘书%实时公交到站提醒%修复已知问题";

class VersionCheckTest : public LaunchTest {
 protected:
  // Frame screens are registered so the hand-over to the main view has screens to build; the
  // server starts out offering 1.3.
  void SetUp() override {
    LaunchTest::SetUp();
    registerFrameScreens();
    serve("1.3");
  }

  // Writes the four version parameters the server's reply is made from; forced is stored as "1" or
  // "0".
  void serve(const std::string& newest, bool forced = false, const std::string& download = kDownload) {
    auto& params = server().store();
    params.setSystemParam("VERSION_NEWEST", newest);
    params.setSystemParam("VERSION_FORCED", forced ? "1" : "0");
    params.setSystemParam("VERSION_DOWNLOAD", download);
    params.setSystemParam("VERSION_NOTES", kNotes);
  }

  // Starts as a returning user of this version and waits for the version reply.
  void startAt(const std::string& running) {
    setRunningVersion(running);
    storeReturningUser();
    launch();
    auto page = delegate()->loadingPage();
    ASSERT_TRUE(page);
    // The wait ends on either outcome: the page leaving for the main view, or a prompt shown.
    waitFor([&] { return page->isLeaving() || !alerts().empty(); });
  }

  // The main view shows only once the given seconds have passed, not before.
  void expectMainViewAfter(double seconds) {
    // Checked 0.01 s early and 0.01 s late: for 2.0 the main navigation is absent at 1.99 s and
    // present at 2.01 s.
    clock().advance(seconds - 0.01);
    EXPECT_FALSE(delegate()->getMianNav()) << "too early";
    clock().advance(0.02);
    EXPECT_TRUE(delegate()->getMianNav()) << "not after " << seconds << " s";
  }

  // 0 stands for no alert, matching promptTag 0 in the cases.
  int alertTag() const { return alerts().empty() ? 0 : alerts().back()->tag(); }
};

TEST_F(VersionCheckTest, PromptByRunningAndNewestVersion) {
  struct Case {
    std::string running;
    std::string newest;
    bool forced;
    bool declinedBefore;
    int promptTag;       // 0: no prompt
    double leaveAfter;   // 0: the page stays
  };
  // Versions compare part by part as numbers, so 1.10 is newer than 1.9 and 1.2.1 newer than 1.2.
  // An earlier decline suppresses only the optional prompt and lengthens the wait to 2.0 s; a
  // forced newer version prompts regardless.
  const Case cases[] = {
      {"1.2", "1.2", false, false, 0, 1.0},
      {"1.2", "1.3", false, false, LodaingViewController::kOptionalUpdateTag, 0},
      {"1.2", "1.2.1", false, false, LodaingViewController::kOptionalUpdateTag, 0},
      {"1.9", "1.10", false, false, LodaingViewController::kOptionalUpdateTag, 0},
      {"1.10", "1.9", false, false, 0, 1.0},
      {"2.0", "1.5", false, false, 0, 1.0},  // the first differing part decides
      {"2.0", "1.5", true, false, 0, 1.0},   // a forced older version locks nobody out
      {"1.2", "1.3", true, false, LodaingViewController::kForcedUpdateTag, 0},
      {"1.2", "1.3", false, true, 0, 2.0},
      {"1.2", "1.3", true, true, LodaingViewController::kForcedUpdateTag, 0},
      {"1.2", "", false, false, 0, 1.0},     // no version number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.running + " against " + c.newest + (c.forced ? ", forced" : "") +
                 (c.declinedBefore ? ", declined before" : ""));
    // Each case starts over with a fresh factory and an empty VersionMsg table.
    reinstallFactory();
    store()->eraseTable("VersionMsg");
    if (c.declinedBefore) setKeyValue("temporarily", "noprompt");
    serve(c.newest, c.forced);
    startAt(c.running);
    EXPECT_EQ(alertTag(), c.promptTag);
    if (c.leaveAfter > 0) {
      expectMainViewAfter(c.leaveAfter);
    } else {
      // A page that stays shows no main view even five seconds on.
      clock().advance(5);
      EXPECT_FALSE(delegate()->getMianNav());
    }
    // Removing the alerts and waiting for the start replies leaves nothing pending for the next
    // case.
    for (auto& alert : alerts()) alert->removeFromSuperview();
    waitForStartReplies();
  }
}

TEST_F(VersionCheckTest, UpdateTextListsTheNumberedNotesAndIsKept) {
  startAt("1.2");
  // The notes are split at '%' and numbered from 1, one per line, after a first line that names
  // the newest version.
  const std::string text = "发现新版本 1.3\n更新内容：\n1. 全新首页与出行小秘书\n2. 实时公交到站提醒\n3. 修复已知问题\n";
  // The optional prompt's buttons are indexed 0, 1 and 2 in the order listed here, as
  // tapAlertButton uses them below.
  EXPECT_EQ(alertTexts(), (std::vector<std::string>{"新版本提示", text, "不再提醒", "暂不更新", "立即更新"}));
  // The text is kept under this key; the later reminder shows the same stored text.
  EXPECT_EQ(keyValue("VERSION_UPDATE_CONTEN"), text);
  EXPECT_EQ(delegate()->loadingPage()->downloadAddress(), kDownload);
}

TEST_F(VersionCheckTest, NeverPromptAgainIsKeptForTheNextStart) {
  startAt("1.2");
  ASSERT_TRUE(tapAlertButton(0));  // 不再提醒
  EXPECT_EQ(keyValue("temporarily"), "noprompt");
  // After declining, the main view follows after the longer 2.0 s and no reminder timer runs.
  expectMainViewAfter(2.0);
  EXPECT_FALSE(delegate()->isVersionReminderRunning());
  waitForStartReplies();

  // A second start in the same test shows that the stored decline suppresses the optional prompt.
  startAt("1.2");
  EXPECT_TRUE(alerts().empty());
  expectMainViewAfter(2.0);
  waitForStartReplies();
}

TEST_F(VersionCheckTest, UpdateOpensTheDownloadPageThenGoesOn) {
  startAt("1.2");
  ASSERT_TRUE(tapAlertButton(2));  // 立即更新
  EXPECT_EQ(platform::device::URLOpener::opened(), std::vector<std::string>{kDownload});
  expectMainViewAfter(2.0);
  waitForStartReplies();
}

TEST_F(VersionCheckTest, OnlyWebAddressesAreOpened) {
  // Addresses whose scheme is not a web one are not opened, although the update button is tapped.
  for (const char* address : {"javascript:alert(1)", "ftp://hesha-city.cn/app.ipa", "tel:0571-88888888"}) {
    SCOPED_TRACE(address);
    reinstallFactory();
    store()->eraseTable("VersionMsg");
    // Reset per case so the check sees only what this case opened.
    platform::device::URLOpener::reset();
    serve("1.3", false, address);
    startAt("1.2");
    ASSERT_TRUE(tapAlertButton(2));
    EXPECT_TRUE(platform::device::URLOpener::opened().empty());
    waitForStartReplies();
  }
}

TEST_F(VersionCheckTest, ForcedUpdateKeepsThePageAndAsksAgain) {
  serve("1.3", true);
  startAt("1.2");
  ASSERT_EQ(alertTexts().size(), 3u);  // title, message, the one button
  ASSERT_TRUE(tapAlertButton(0));      // 立即更新
  EXPECT_EQ(platform::device::URLOpener::opened(), std::vector<std::string>{kDownload});
  // After the tap the forced prompt is back in front, so the user cannot get past it.
  EXPECT_EQ(alertTag(), LodaingViewController::kForcedUpdateTag);
  clock().advance(10);
  EXPECT_FALSE(delegate()->getMianNav());
  EXPECT_TRUE(delegate()->loadingPage());
  waitForStartReplies();
}

TEST_F(VersionCheckTest, FailedRequestShowsTheNetworkAlertAndGoesOn) {
  // With the server stopped the request fails, which shows the network alert with its single
  // button.
  server().stop();
  startAt("1.2");
  EXPECT_EQ(alertTexts(), (std::vector<std::string>{"提示", "网络异常，请稍后再试。", "确定"}));
  expectMainViewAfter(2.0);
}

// Replies of every shape from a scripted server: the page never stays without a way on.
TEST_F(VersionCheckTest, OddRepliesStillLeadOn) {
  // A failure flag, a null result or a "<null>" version count as no new version and leave after
  // 1.0 s; a non-JSON or 500 reply counts as a failed request, shows the network alert and leaves
  // after 2.0 s.
  struct Case {
    FakeReply reply;
    int promptTag;
    double leaveAfter;
    bool networkAlert;
  };
  const Case cases[] = {
      {FakeReply::json(R"({"success":false,"message":"维护中"})"), 0, 1.0, false},
      {FakeReply::json(R"({"success":"1","result":null})"), 0, 1.0, false},
      {FakeReply::json(R"({"success":1,"result":{"versionNbr":"<null>"}})"), 0, 1.0, false},
      {FakeReply::json(R"({"success":"1","result":{"versionNbr":"9.0","isForce":"1"}})"),
       LodaingViewController::kForcedUpdateTag, 0, false},
      {FakeReply::json(R"({"success":true,"result":{"versionNbr":"9.0"}})"),
       LodaingViewController::kOptionalUpdateTag, 0, false},
      {FakeReply::of(200, "text/html", "<html>维护中</html>"), 0, 2.0, true},
      {FakeReply::json("{}", 500), 0, 2.0, true},
  };
  FakeHttpServer fake;
  std::string path = "/hesha/" + platform::base::textOf(config(), "Hesha_VersionMsg_NewMsg");
  // The base ends in '/', so path is the full request path on the fake.
  config_["HttpServerUserAddr"] = fake.baseUrl() + "hesha/";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    reinstallFactory();
    fake.on(path, c.reply);
    // The count before the start marks where this case's requests begin, so earlier cases'
    // requests are not matched.
    size_t before = fake.requestCount();
    startAt("1.2");
    auto sent = fake.requests();
    auto asked = std::find_if(sent.begin() + long(before), sent.end(), [&](auto& r) { return r.path == path; });
    ASSERT_NE(asked, sent.end());
    // The version request carries platType "I" as a form value.
    EXPECT_EQ(asked->formValue("platType"), "I");
    EXPECT_EQ(alertTag(), c.promptTag);
    // The network alert is recognised by its title, the first of alertTexts().
    EXPECT_EQ(!alerts().empty() && alertTexts()[0] == "提示", c.networkAlert);
    if (c.leaveAfter > 0) {
      expectMainViewAfter(c.leaveAfter);
    } else {
      clock().advance(5);
      EXPECT_FALSE(delegate()->getMianNav());
    }
    for (auto& alert : alerts()) alert->removeFromSuperview();
  }
}

TEST_F(VersionCheckTest, LaterRemindsAtTheServerIntervalOnA30SecondTimer) {
  // An interval of one minute, against a reminder timer ticking every 30 s.
  server().store().setSystemParam("VERSION_ALERT_MINUTES", "1");
  startAt("1.2");
  waitForStartReplies();
  // baseline is the time stored at the first prompt; the reminder must replace it.
  auto baseline = keyValue("VERSION_LOCAL_TIME");
  ASSERT_TRUE(baseline);
  ASSERT_TRUE(tapAlertButton(1));  // 暂不更新
  EXPECT_TRUE(delegate()->isVersionReminderRunning());
  delegate()->onNotification();  // a second start of the timer changes nothing
  clock().advance(3);            // the page leaves and fades
  ASSERT_TRUE(delegate()->getMianNav());
  EXPECT_TRUE(alerts().empty());

  // Counted from the tap, 3 + 57 = 60 s: the ticks at 30 and 60 s find at most a minute passed, so
  // the 90 s tick is the first past it.
  clock().advance(57);  // ticks at 30 s and 60 s: not more than a minute yet
  EXPECT_TRUE(alerts().empty());
  clock().advance(30);  // the 90 s tick
  EXPECT_EQ(alertTag(), AppDelegate::kVersionReminderTag);
  EXPECT_EQ(alertTexts()[1], keyValue("VERSION_UPDATE_CONTEN"));
  // Showing the reminder stores the current system time as the new baseline.
  EXPECT_EQ(keyValue("VERSION_LOCAL_TIME"), UICustommSystemTime::getSystemTimeMethod());
  EXPECT_NE(keyValue("VERSION_LOCAL_TIME"), baseline);

  ASSERT_TRUE(tapAlertButton(2));  // the reminder's 立即更新 opens what the page found
  EXPECT_EQ(platform::device::URLOpener::opened(), std::vector<std::string>{kDownload});
  // Another 90 s brings the next reminder.
  clock().advance(90);
  ASSERT_EQ(alertTag(), AppDelegate::kVersionReminderTag);
  ASSERT_TRUE(tapAlertButton(0));  // 不再提醒 ends the reminders
  EXPECT_EQ(keyValue("temporarily"), "noprompt");
  EXPECT_FALSE(delegate()->isVersionReminderRunning());
  // After the decline, 300 s of clock bring no further reminder.
  clock().advance(300);
  EXPECT_TRUE(alerts().empty());
}

}  // namespace
}  // namespace hesha::test
