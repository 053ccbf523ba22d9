// Push messages: the jump each code asks for (by login state, the page in
// front and the application's state), the question shown for a message that
// arrives in front, the login wait, kept pages that are already open, the
// page closed when the app goes to the background, and messages that come
// before the main view exists.
#include <gtest/gtest.h>

#include "platform/device/open_url.h"
#include "platform/device/push_service.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/side_menu_deck.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/app/LodaingViewController.h"
#include "src/app/PushJump.h"
#include "tests/src/app/support/launch_test_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using platform::ui::ApplicationState;

// The navigation stack with only the main view on it, which is what every case expects when a
// message causes no jump.
const std::vector<std::string> kHome = {"ViewController"};

std::vector<std::string> homeAnd(const std::string& name) { return {"ViewController", name}; }

// Builds a message carrying the alert text that the in-front question shows as its second text. A
// null jumpId or an empty jumpVal is left out of the record altogether, so the app sees the key
// missing rather than empty.
Record payload(const Record& jumpId, const std::string& jumpVal = "") {
  Record p = {{"aps", {{"alert", "您有一条新消息"}}}};
  if (!jumpId.is_null()) p["jumpId"] = jumpId;
  if (!jumpVal.empty()) p["jumpVal"] = jumpVal;
  return p;
}

class PushTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    registerFrameScreens();
    registerScreen("LoginViewController", [] { return std::make_shared<StandInScreen>("LoginViewController"); });
    storeReturningUser();
  }

  // An ASSERT here ends only this helper, not the calling test, so a caller goes on even if no
  // main navigation exists.
  void startToMainView(const Record& options = Record::object()) {
    launch(options);
    passLoadingPage();
    ASSERT_TRUE(delegate()->getMianNav());
  }

  // A message arrives while the application is in the given state.
  void deliver(const Record& message, ApplicationState state) {
    // The state is set and the queue drained before the message comes, so the app has already
    // reacted to the state when the push arrives. Inactive stands for a message opened from
    // outside, Active for one that arrives while the app is in front.
    platform::ui::Application::shared().setState(state);
    drain();
    // Fails the helper if the push service refuses the message.
    ASSERT_TRUE(platform::device::PushService::shared().deliver(message));
    settle();
  }

  // Lets pushes and pops slide to their end.
  void settle() {
    drain();
    clock().advance(0.5);
    drain();
  }

  // Records which page a push last opened. A message asking for that same page then leaves the
  // stack as it is and clears the value, as the cases with a page in front show.
  void setPageInFront(int page) { ClassFactory::getInstance()->getExamplesOfobjects()->setM_iPushPage(page); }
};

TEST_F(PushTest, JumpByCodeLoginPageInFrontAndState) {
  struct Case {
    Record jumpId;
    bool loggedIn;
    int pageInFront;
    // stack and pushPage are what is expected after the jump. For {1, false, ...}, code 1 needs a
    // login, so the login page comes instead and no push page is recorded; code 101 opens
    // BusRootViewController even when logged out. Text codes, including " 101" with its leading
    // space, act as their numbers, while code 7 and a missing jumpId jump nowhere.
    std::vector<std::string> stack;
    int pushPage;
  };
  const Case cases[] = {
      {1, true, 0, homeAnd("MessageBoxViewController"), 1},
      {"1", true, 0, homeAnd("MessageBoxViewController"), 1},
      {1, false, 0, homeAnd("LoginViewController"), 0},
      {1, true, 1, kHome, 0},
      {2, true, 0, homeAnd("SecretaryViewController"), 2},
      {"2", false, 0, homeAnd("LoginViewController"), 0},
      {2, true, 2, kHome, 0},
      {101, false, 0, homeAnd("BusRootViewController"), 101},
      {"101", true, 101, kHome, 0},
      {" 101", true, 0, homeAnd("BusRootViewController"), 101},
      {7, true, 0, kHome, 0},
      {nullptr, true, 0, kHome, 0},
  };
  // Each case runs once as an opened message and once as one arriving in front, and each starts
  // the app afresh.
  for (auto state : {ApplicationState::Inactive, ApplicationState::Active}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.jumpId.dump() + (c.loggedIn ? " logged in" : " logged out") + ", page in front " +
                   std::to_string(c.pageInFront) + (state == ApplicationState::Active ? ", in front" : ", opened"));
      if (c.loggedIn)
        logIn();
      else
        logOut();
      startToMainView();
      setPageInFront(c.pageInFront);
      deliver(payload(c.jumpId), state);
      if (state == ApplicationState::Active) {
        // In front the user is asked first.
        EXPECT_EQ(navigationStack(), kHome);
        EXPECT_EQ(alertTexts(), (std::vector<std::string>{"通知", "您有一条新消息", "确定", "取消"}));
        // Button 0 accepts the question; only then is the jump made, so the expected stack is the
        // same in both states.
        ASSERT_TRUE(tapAlertButton(0));
        settle();
      }
      EXPECT_EQ(navigationStack(), c.stack);
      EXPECT_EQ(delegate()->pushPage(), c.pushPage);
      EXPECT_TRUE(alerts().empty());
      // Waits for the replies this start asked for before the next case launches again.
      waitForStartReplies();
    }
  }
}

TEST_F(PushTest, InFrontQuestionDeclinedChangesNothing) {
  startToMainView();
  deliver(payload(101), ApplicationState::Active);
  ASSERT_TRUE(tapAlertButton(1));  // 取消
  settle();
  EXPECT_EQ(navigationStack(), kHome);
  // Declining keeps the message, unchanged, as the delegate's pending key.
  EXPECT_EQ(delegate()->pushNotificationKey(), payload(101));
}

TEST(PushJump, CodeIsReadFromNumbersTextsAndFlags) {
  struct Case {
    platform::base::Record value;
    int code;
  };
  const Case cases[] = {
      {1, 1},
      {"2", 2},
      {"101", 101},
      {298.0, 298},
      {"298abc", 298},
      {"abc", 0},
      {true, 1},
      {false, 0},
      {nullptr, 0},
      {"", 0},
      {"-5", -5},
      {4294967297LL, 0},
      {"99999999999", 0},
      {platform::base::Record::array({1}), 0},
  };
  // codeOf reads numbers and booleans as they are and text by its leading digits ("298abc" gives
  // 298, "-5" gives -5). Text without digits, null, arrays and values beyond 32 bits give 0;
  // 4294967297 gives 0 rather than wrapping to 1.
  for (const auto& c : cases) EXPECT_EQ(PushJump::codeOf(c.value), c.code) << c.value.dump();
  EXPECT_EQ(PushJump::codeOf(platform::base::Record{{"jumpId", "101"}}, "jumpId"), 101);
  // The keyed form gives kNone, not 0, when the key is missing or the record is not an object.
  EXPECT_EQ(PushJump::codeOf(platform::base::Record{{"other", 1}}, "jumpId"), PushJump::kNone);
  EXPECT_EQ(PushJump::codeOf(platform::base::Record::array(), "jumpId"), PushJump::kNone);
}

TEST_F(PushTest, APushTextIsShownAsItComesNotTranslated) {
  startToMainView();
  Record message = payload(101);
  // The text is shown exactly as sent, even when it matches a localisation key.
  message["aps"]["alert"] = "Logout";  // a key of the localisation tables, sent as a message
  deliver(message, ApplicationState::Active);
  const auto texts = alertTexts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[1], "Logout");
}

TEST_F(PushTest, WebAddressJumpOpensOnlyHttpAndHttps) {
  startToMainView();
  for (const char* address : {"http://hesha-city.cn/news/1.html", "https://hesha-city.cn/news/2.html"}) {
    deliver(payload(298, address), ApplicationState::Inactive);
  }
  for (const char* address : {"tel:0571-88888888", "javascript:alert(1)", "file:///etc/passwd", "", "http://"}) {
    deliver(payload("298", address), ApplicationState::Inactive);
  }
  EXPECT_EQ(platform::device::URLOpener::opened(),
            (std::vector<std::string>{"http://hesha-city.cn/news/1.html", "https://hesha-city.cn/news/2.html"}));
  // Web-address jumps never push a page.
  EXPECT_EQ(navigationStack(), kHome);
}

TEST_F(PushTest, KeptPageAlreadyOnTheStackIsReturnedToNotPushedAgain) {
  logIn();
  startToMainView();
  deliver(payload(1), ApplicationState::Inactive);
  delegate()->getMianNav()->pushViewController(std::make_shared<StandInScreen>("MessageDetail"), false);
  setPageInFront(0);  // the detail page is in front now
  // The second message for code 1 pops back to the MessageBoxViewController already on the stack,
  // dropping the detail above it, instead of pushing a second one.
  deliver(payload(1), ApplicationState::Inactive);
  EXPECT_EQ(navigationStack(), homeAnd("MessageBoxViewController"));
  delegate()->pushTopMessageBox();  // the login page's way to it
  settle();
  EXPECT_EQ(navigationStack(), homeAnd("MessageBoxViewController"));
}

TEST_F(PushTest, LoginWaitIsSingleAndJumpsAfterTheLogin) {
  logOut();
  startToMainView();
  deliver(payload(1), ApplicationState::Inactive);
  deliver(payload(1), ApplicationState::Inactive);
  auto& center = platform::base::NotificationCenter::defaultCenter();
  // Two messages while logged out leave a single observer waiting for the login, not one for each
  // message.
  EXPECT_EQ(center.observerCount("NoticeLoginSuccess"), 1);
  // The login page does its work and leaves.
  logIn();
  auto nav = delegate()->getMianNav();
  nav->popToRootViewControllerAnimated(false);
  center.post("NoticeLoginSuccess");
  settle();
  EXPECT_EQ(navigationStack(), homeAnd("MessageBoxViewController"));
  // The observer removes itself after one jump, so the next login below does not jump again.
  EXPECT_EQ(center.observerCount("NoticeLoginSuccess"), 0);
  // A later login does not jump again.
  nav->popToRootViewControllerAnimated(false);
  center.post("NoticeLoginSuccess");
  settle();
  EXPECT_EQ(navigationStack(), kHome);
}

TEST_F(PushTest, BackgroundClosesOnlyThePageAPushOpened) {
  startToMainView();
  deliver(payload(101), ApplicationState::Inactive);
  ASSERT_EQ(navigationStack(), homeAnd("BusRootViewController"));
  // Going to the background pops the page the push opened and clears pushPage.
  platform::ui::Application::shared().setState(ApplicationState::Background);
  drain();
  EXPECT_EQ(navigationStack(), kHome);
  EXPECT_EQ(delegate()->pushPage(), 0);

  // The user went on from the pushed page: what the user opened stays.
  platform::ui::Application::shared().setState(ApplicationState::Active);
  deliver(payload(101), ApplicationState::Inactive);
  delegate()->getMianNav()->pushViewController(std::make_shared<StandInScreen>("BusLineDetail"), false);
  // With a page pushed over the one the push opened, nothing is popped, though pushPage is still
  // cleared.
  platform::ui::Application::shared().setState(ApplicationState::Background);
  drain();
  EXPECT_EQ(navigationStack(), (std::vector<std::string>{"ViewController", "BusRootViewController", "BusLineDetail"}));
  EXPECT_EQ(delegate()->pushPage(), 0);
}

TEST_F(PushTest, JumpClosesAnOpenSideMenu) {
  startToMainView();
  auto deck = delegate()->getMainView();
  deck->toggleLeftView();
  settle();
  ASSERT_FALSE(deck->isSideClosed(platform::ui::DeckSide::Left));
  // Code 7 opens no page, yet the delivery still closes the open left side, and the right side
  // stays closed.
  deliver(payload(7), ApplicationState::Inactive);
  EXPECT_TRUE(deck->isSideClosed(platform::ui::DeckSide::Left));
  EXPECT_TRUE(deck->isSideClosed(platform::ui::DeckSide::Right));
}

TEST_F(PushTest, LaunchMessageJumpsJustAfterTheLoadingPageHasFaded) {
  launch(platform::device::launchOptionsWithRemoteNotification(payload(101)));
  auto page = delegate()->loadingPage();
  ASSERT_TRUE(page);
  EXPECT_TRUE(delegate()->isPushWaiting());
  waitFor([&] { return page->isLeaving(); });
  // Drops the test's own reference to the loading page.
  page.reset();
  clock().advance(1.0);  // the page leaves
  clock().advance(AppDelegate::kLoadingFadeDuration);
  // The clock moves 1 s for the page to leave, then the fade, then 0.05 s, and the jump has not
  // come yet. It comes within the next 0.1 s, so it is due between 0.05 and 0.15 s after the fade
  // ends.
  clock().advance(0.05);
  EXPECT_EQ(navigationStack(), kHome);
  clock().advance(0.1);
  settle();
  EXPECT_EQ(navigationStack(), homeAnd("BusRootViewController"));
  EXPECT_FALSE(delegate()->isPushWaiting());
}

TEST_F(PushTest, LaunchMessageWaitsForTheGuideToo) {
  // Without the stored version table the app starts with the guide, and the launch message must
  // wait for the guide as well.
  store()->eraseTable("VersionMsg");  // a first start
  launch(platform::device::launchOptionsWithRemoteNotification(payload(101)));
  ASSERT_TRUE(delegate()->guidePage());
  startFromGuide();
  EXPECT_EQ(navigationStack(), kHome);
  // The jump comes 0.15 s after the guide hands over, not at once.
  clock().advance(0.15);
  settle();
  EXPECT_EQ(navigationStack(), homeAnd("BusRootViewController"));
}

TEST_F(PushTest, StartByAnotherApplicationsLinkKeepsNoMessage) {
  Record options = platform::device::launchOptionsWithRemoteNotification(payload(101));
  options[platform::device::kLaunchUrlKey] = "hesha://open";
  options[platform::device::kLaunchSourceApplicationKey] = "com.example.other";
  launch(options);
  // A launch from another application's link drops the message that came with it, so nothing
  // waits.
  EXPECT_FALSE(delegate()->isPushWaiting());
  passLoadingPage();
  clock().advance(1);
  EXPECT_EQ(navigationStack(), kHome);
}

TEST_F(PushTest, MessageBeforeTheMainViewWaitsForIt) {
  launch();
  ASSERT_TRUE(delegate()->loadingPage());
  // Opened from outside while the loading page shows: the jump waits.
  deliver(payload(101), ApplicationState::Inactive);
  EXPECT_TRUE(delegate()->isPushWaiting());
  platform::ui::Application::shared().setState(ApplicationState::Active);
  passLoadingPage();
  settle();
  EXPECT_EQ(navigationStack(), homeAnd("BusRootViewController"));

  // One that arrives in front before the main view is asked about once it exists.
  launch();
  deliver(payload(101), ApplicationState::Active);
  // A message that arrives in front before the main view shows no question yet; the question is
  // asked once the loading page has passed.
  EXPECT_TRUE(alerts().empty());
  passLoadingPage();
  settle();
  EXPECT_EQ(alertTexts().front(), "通知");
  ASSERT_TRUE(tapAlertButton(0));
  settle();
  EXPECT_EQ(navigationStack(), homeAnd("BusRootViewController"));
  waitForStartReplies();
}

}  // namespace
}  // namespace hesha::test
