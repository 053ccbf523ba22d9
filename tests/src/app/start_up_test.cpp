// The app's start: what the launch sets up, the choice between the loading
// page and the guide (and what that choice erases), the thirteen home tiles
// the guide writes, and the main view built when the start page leaves.
#include <gtest/gtest.h>

#include <optional>

#include "platform/device/location.h"
#include "platform/device/push_service.h"
#include "platform/device/share_service.h"
#include "platform/device/usage_report.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/side_menu_deck.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/window.h"
#include "server/citysim.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/app/ConfigureSystem.h"
#include "src/app/GuideViewController.h"
#include "src/app/LodaingViewController.h"
#include "src/app/UICustomPageController.h"
#include "tests/src/app/support/launch_test_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;

class StartUpTest : public LaunchTest {};

TEST_F(StartUpTest, LaunchSetsUpServicesAndKeptScreensWithoutWaitingForReplies) {
  registerScreen("BusRootViewController", [] { return std::make_shared<StandInScreen>("BusRootViewController"); });
  storeReturningUser();
  setKeyValue("DESKEY", "stale");
  // Launched by hand: no reply may be handled before the first look.
  auto app = AppDelegate::create(config());
  ASSERT_TRUE(app->didFinishLaunchingWithOptions(Record::object()));
  attachWindow(app->window());

  EXPECT_TRUE(app->window()->isKeyWindow());
  EXPECT_EQ(app->window()->backgroundColor(), platform::base::Color::rgba(227, 230, 230));
  // Kept screens come from the registry: a feature not built leaves its slot empty.
  ASSERT_TRUE(app->keptBusRoot());
  EXPECT_EQ(app->keptBusRoot()->className(), "BusRootViewController");
  EXPECT_FALSE(app->keptMessageBox());
  EXPECT_FALSE(app->keptSecretaryPage());
  EXPECT_FALSE(app->keptRealBusTime());
  EXPECT_TRUE(ClassFactory::getInstance());
  // The fetches are under way, not awaited: the stale key is gone before any reply.
  EXPECT_FALSE(keyValue("DESKEY"));
  EXPECT_TRUE(app->loadingPage());

  auto& push = platform::device::PushService::shared();
  EXPECT_TRUE(push.isStarted());
  EXPECT_FALSE(push.autoAlert());
  ASSERT_TRUE(push.registeredSettings());
  EXPECT_EQ(push.registeredSettings()->types, 7);
  ASSERT_EQ(push.registeredSettings()->categories.size(), 1u);
  EXPECT_EQ(push.registeredSettings()->categories[0].identifier, "category1");
  EXPECT_TRUE(platform::device::ShareService::shared().isStarted());
  EXPECT_TRUE(platform::device::UsageReport::isStarted());
  ASSERT_TRUE(app->locationManager());
  EXPECT_FALSE(app->locationManager()->isUpdating());
  EXPECT_EQ(app->locationManager()->distanceFilter(), 5);

  waitForStartReplies();
  EXPECT_EQ(keyValue("DESKEY"), server().store().systemParam("DES_KEY"));
  EXPECT_EQ(keyValue("VERSION_ALERT_INTERVAL_TIME"), "60");
  EXPECT_TRUE(keyValue("VERSION_LOCAL_TIME"));
  // The device token, as hex text without brackets or blanks.
  waitFor([&] { return keyValue("DEVICEIDTOKEN").has_value(); });
  EXPECT_EQ(keyValue("DEVICEIDTOKEN"), push.deviceToken().hex());
}

TEST_F(StartUpTest, PushSwitchedOffSkipsRegistration) {
  storeReturningUser();
  setKeyValue("ISPUSHNOTICE", "1");
  launch();
  auto& push = platform::device::PushService::shared();
  EXPECT_TRUE(push.isStarted());
  EXPECT_FALSE(push.registeredSettings());
  drain();
  EXPECT_FALSE(push.isRegistered());
}

TEST_F(StartUpTest, SystemsBeforeEightRegisterTypesOnly) {
  storeReturningUser();
  platform::ui::Application::shared().setSystemVersion("7.1");
  launch();
  auto& push = platform::device::PushService::shared();
  ASSERT_TRUE(push.registeredSettings());
  EXPECT_EQ(push.registeredSettings()->types, 7);
  EXPECT_TRUE(push.registeredSettings()->categories.empty());
}

TEST_F(StartUpTest, LocationManagerOnlyWithLocationServicesAndRunningForAKeptReminder) {
  storeReturningUser();
  platform::device::LocationServices::setEnabled(false);
  EXPECT_FALSE(launch()->locationManager());
}

TEST_F(StartUpTest, GetOffReminderKeptAcrossARestartWatchesAgain) {
  storeReturningUser();
  setKeyValue("BUSREMIND_OFF_Lat", "30.2741");
  setKeyValue("BUSREMIND_OFF_Long", "120.1551");
  auto app = launch();
  ASSERT_TRUE(app->locationManager());
  EXPECT_TRUE(app->locationManager()->isUpdating());
}

// Which start page shows, by the stored and running versions and the stored
// database version (the configured one is "1"), and what the choice erases.
TEST_F(StartUpTest, LoadingOrGuideByStoredVersions) {
  struct Case {
    std::optional<std::string> storedVersion;
    std::string running;
    std::optional<std::string> storedDatabase;
    bool guide;
  };
  const Case cases[] = {
      {std::nullopt, "1.0.0", std::nullopt, true},  // first start
      {"1.0.0", "1.0.0", "1", false},               // same version
      {"1.0.0", "1.0.0", std::nullopt, false},      // same version: the database is not asked
      {"1.9", "1.10", "1", false},                  // 9 < 10 as numbers; database unchanged
      {"1.9", "1.10", std::nullopt, true},          // newer and no database version
      {"1.2", "1.2.1", "0", true},                  // 1.2 reads as 1.2.0; database raised
      {"1.2", "1.2.1", "(null)", true},             // a missing-value text is missing
      {"2.0", "1.5", std::nullopt, false},          // a stored version ahead is not older
      {"(null)", "1.0.0", "1", false},              // no stored version, database current
      {"1.0", "1.0.0", std::nullopt, false},        // 1.0 equals 1.0.0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.storedVersion.value_or("-") + " → " + c.running + ", database " + c.storedDatabase.value_or("-"));
    reinstallFactory();
    store()->eraseTable("MainPage");
    store()->eraseTable("VersionMsg");
    setRunningVersion(c.running);
    if (c.storedVersion) setKeyValue("SAVE_BUNDLE_VERSION", *c.storedVersion);
    if (c.storedDatabase) setKeyValue("DataBaseVersion", *c.storedDatabase);
    setKeyValue("temporarily", "noprompt");
    setKeyValue("DEVICEIDTOKEN", "0a1b");
    setKeyValue("ISPUSHNOTICE", "1");
    store()->insertData("MainPage", "0", "1", "WeatherSecretary", "小秘书", "100", "A");

    auto app = launch();
    EXPECT_EQ(app->guidePage() != nullptr, c.guide);
    EXPECT_EQ(app->loadingPage() != nullptr, !c.guide);
    EXPECT_EQ(app->window()->rootViewController()->className(),
              c.guide ? "GuideViewController" : "LodaingViewController");
    // The guide path empties both tables but keeps the push token and the push switch.
    EXPECT_EQ(keyValue("temporarily").has_value(), !c.guide);
    EXPECT_EQ(mainPageRows().size(), c.guide ? 0u : 1u);
    EXPECT_EQ(keyValue("DEVICEIDTOKEN"), "0a1b");
    EXPECT_EQ(keyValue("ISPUSHNOTICE"), "1");
    waitForStartReplies();
  }
}

TEST_F(StartUpTest, GuideStartWritesTheThirteenTilesAndVersionsThenShowsTheDeck) {
  registerFrameScreens();
  setRunningVersion("1.3");
  auto app = launch();
  ASSERT_TRUE(app->guidePage());
  auto pages = app->guidePage()->pageView();
  EXPECT_EQ(pages->pageCount(), 3u);
  EXPECT_TRUE(pages->myScrollView()->isScrollEnabled());
  EXPECT_TRUE(sees("立即体验"));
  waitForStartReplies();
  setKeyValue("DEVICEIDTOKEN", "0a1b");

  startFromGuide();

  EXPECT_FALSE(app->guidePage());
  auto rows = mainPageRows();
  ASSERT_EQ(rows.size(), 13u);
  struct Tile {
    const char* nameKey;
    const char* className;
    const char* title;
    const char* tag;
    const char* position;
  };
  const Tile expected[] = {
      {"0", "WeatherSecretary", "小秘书", "100", "1"},
      {"1", "BusRootViewController", "公交", "101", "3"},
      {"2", "ParkingViewController", "停车", "105", "4"},
      {"3", "BestTrickCarViewController", "打车", "102", "7"},
      {"4", "PublicBicycleViewController", "自行车", "103", "6"},
      {"5", "ExpressWebViewController", "快递", "110", "13"},
      {"6", "DriversTrainingViewController", "服务网点", "111", "9"},
      {"7", "TravelPlanningRootViewController", "出行规划", "112", "2"},
      {"8", "TrainEnquiryViewController", "火车", "108", "8"},
      {"9", "TrafficAlertsViewController", "交通快讯", "123", "12"},
      {"10", "CongestionStateViewController", "路况", "127", "5"},
      {"11", "AirQueryRootViewController", "航班", "109", "11"},
      {"12", "ConvenienceViewController", "周边", "115", "10"},
  };
  for (size_t i = 0; i < 13; ++i) {
    SCOPED_TRACE(expected[i].className);
    EXPECT_EQ(rows[i]["nameKey"], expected[i].nameKey);
    EXPECT_EQ(rows[i]["itemClassName"], expected[i].className);
    EXPECT_EQ(rows[i]["itemTitle"], expected[i].title);
    EXPECT_EQ(rows[i]["itemTag"], expected[i].tag);
    EXPECT_EQ(rows[i]["jsonData"], expected[i].position);
    EXPECT_EQ(rows[i]["itemState"], "A");
  }
  EXPECT_EQ(keyValue("MainPage_TotalNum"), "13");
  EXPECT_EQ(keyValue("DataBaseVersion"), "1");
  EXPECT_EQ(keyValue("SAVE_BUNDLE_VERSION"), "1.3");
  // What this start fetched while the guide showed stays: the first map after the guide has its cloud key.
  EXPECT_EQ(keyValue("DESKEY"), server().store().systemParam("DES_KEY"));
  EXPECT_EQ(keyValue("LBS_AK"), server().store().systemParam("LBS_AK"));
  EXPECT_TRUE(keyValue("LBS_PARKING_TABLE"));
  EXPECT_EQ(keyValue("VERSION_ALERT_INTERVAL_TIME"), "60");
  EXPECT_EQ(keyValue("DEVICEIDTOKEN"), "0a1b");
  EXPECT_EQ(app->selectedPageStyle(), 1);

  // The deck: the home grid at the root of the main navigation controller, the menus at its sides.
  auto deck = app->getMainView();
  ASSERT_TRUE(deck);
  EXPECT_EQ(app->window()->rootViewController(), deck);
  EXPECT_EQ(deck->centerController(), app->getMianNav());
  EXPECT_EQ(navigationStack(), std::vector<std::string>{"ViewController"});
  EXPECT_EQ(app->centerViewController(), home_);
  EXPECT_EQ(deck->leftController()->className(), "LeftViewController");
  EXPECT_EQ(deck->rightController()->className(), "RightViewController");

  // A second start with the same versions goes through the loading page and keeps the tiles.
  auto second = launch();
  EXPECT_TRUE(second->loadingPage());
  EXPECT_EQ(mainPageRows().size(), 13u);
  waitForStartReplies();
}

TEST_F(StartUpTest, LoadingPageFadesOverTheDeckAndIsReleased) {
  registerFrameScreens();
  storeReturningUser();
  auto app = launch();
  ASSERT_TRUE(app->loadingPage());
  EXPECT_EQ(app->loadingPage()->loadError(), "");
  EXPECT_TRUE(app->loadingPage()->backgroundView()->image());  // Default-568h on this 640 x 1136 screen
  EXPECT_TRUE(sees("版本 1.0.0"));
  std::weak_ptr<LodaingViewController> page = app->loadingPage();
  waitFor([&] { return page.lock()->isLeaving(); });
  clock().advance(LodaingViewController::kLeaveDelay);
  drain();
  // The deck is the root; the page lies over it while it fades and grows.
  ASSERT_TRUE(app->getMainView());
  EXPECT_EQ(app->window()->rootViewController(), app->getMainView());
  auto view = page.lock()->view();
  EXPECT_EQ(view->superview(), app->window());
  EXPECT_DOUBLE_EQ(view->alpha(), 0.1);
  EXPECT_EQ(view->transform(), platform::ui::Transform::scale(1.5, 1.5));
  clock().advance(AppDelegate::kLoadingFadeDuration);
  drain();
  EXPECT_FALSE(view->superview());
  EXPECT_TRUE(page.expired());
  EXPECT_FALSE(sees("版本 1.0.0"));
  // Every tab bar of the app wears its background.
  auto bar = std::make_shared<platform::ui::TabBar>();
  EXPECT_TRUE(bar->backgroundImage());
  EXPECT_EQ(bar->backgroundImage(), platform::ui::TabBar::defaultBackgroundImage());
  platform::ui::TabBar::setDefaultBackgroundImage(nullptr);
}

TEST_F(StartUpTest, FrameScreensNotBuiltLeaveTheDeckEmptyAtThoseSides) {
  storeReturningUser();
  auto app = launch();
  passLoadingPage();
  ASSERT_TRUE(app->getMainView());
  ASSERT_TRUE(app->getMianNav());
  EXPECT_TRUE(app->getMianNav()->viewControllers().empty());
  EXPECT_FALSE(app->getBusOptionPage());
  app->refreshMainPage();  // no home screen: nothing to refresh, nothing breaks
}

TEST_F(StartUpTest, HubOperationsReachTheHomeScreenAndTheWindow) {
  registerFrameScreens();
  storeReturningUser();
  auto app = launch();
  passLoadingPage();
  home_->busCollection = std::make_shared<platform::ui::View>();
  app->refreshMainPage();
  EXPECT_EQ(home_->refreshes, 1);
  EXPECT_EQ(app->getBusOptionPage(), home_->busCollection);

  // The share sheet offers the five networks; a choice shares the text without a title.
  app->showShareList("悦程禾沙，城市出行好帮手", "Icon");
  auto sheets = platform::ui::ActionSheet::visibleSheets();
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0]->numberOfButtons(), 6);
  EXPECT_EQ(sheets[0]->buttonTitleAtIndex(sheets[0]->cancelButtonIndex()), "取消");
  layout();
  finger().tap(platform::ui::TouchDriver::centerOf(*sheets[0]->buttonAtIndex(0)));
  drain();
  auto& shares = platform::device::ShareService::shared().shares();
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0].platformType, platform::device::kShareSinaWeibo);
  EXPECT_EQ(shares[0].content.text, "悦程禾沙，城市出行好帮手");
  EXPECT_EQ(shares[0].content.title, "");

  auto overlay = std::make_shared<platform::ui::View>();
  app->addHomePage(overlay, {0, 0, 320, 568});
  EXPECT_EQ(overlay->superview(), app->window());
  EXPECT_EQ(app->window()->subviews().back(), overlay);
  EXPECT_EQ(overlay->frame(), (platform::base::Rect{0, 0, 320, 568}));
}

// A share says whether it went, once the network has answered; a share the
// user backed out of says nothing.
TEST_F(StartUpTest, AShareSaysWhetherItWentUnlessTheUserBackedOut) {
  registerFrameScreens();
  storeReturningUser();
  auto app = launch();
  passLoadingPage();
  using platform::device::ShareResponse;
  struct Case {
    ShareResponse answer;
    const char* said;  // empty: nothing
  };
  const Case cases[] = {{ShareResponse::success(), "分享成功"},
                        {ShareResponse::failed(), "分享失败，请稍后再试"},
                        {ShareResponse::cancelled(), ""}};
  auto& service = platform::device::ShareService::shared();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    service.setConfirmationHook([&c](int, const platform::device::ShareContent&,
                                     platform::device::ShareService::ShareAnswer answer) { answer(c.answer); });
    app->showShareList("悦程禾沙，城市出行好帮手", "Icon");
    auto sheets = platform::ui::ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    layout();
    finger().tap(platform::ui::TouchDriver::centerOf(*sheets[0]->buttonAtIndex(1)));
    drain();
    const auto shown = platform::ui::ProgressHUD::visibleHUDs(*app->getMainView()->view());
    if (*c.said) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0]->labelText(), c.said);
    } else {
      EXPECT_TRUE(shown.empty());
    }
    clock().advance(3);  // the short text goes by itself
    drain();
    EXPECT_TRUE(platform::ui::ProgressHUD::visibleHUDs(*app->getMainView()->view()).empty());
  }
  service.setConfirmationHook(nullptr);
}

// The images of the start pages follow the main screen's mode in pixels.
TEST_F(StartUpTest, StartPageImagesByScreenMode) {
  struct Case {
    platform::base::Size pixels;
    std::string launchImage;
    std::string firstGuideImage;
  };
  const Case cases[] = {
      {{640, 1136}, "Default-568h", "guide_1"},   {{750, 1334}, "Default-667h", "guide_1"},
      {{640, 960}, "Default", "guide_01"},        {{320, 480}, "Default", "guide_01"},
      {{1242, 2208}, "Default-736h", "guide_01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LodaingViewController::launchImageName(c.pixels), c.launchImage);
    EXPECT_EQ(GuideViewController::guideImageNames(c.pixels).front(), c.firstGuideImage);
  }
}

// A new user on a guide page is told how to go on, and a tap turns the page
// as a swipe does, up to the page with the start button.
TEST_F(StartUpTest, GuidePagesSayHowToGoOnAndATapTurnsThem) {
  registerFrameScreens();
  setRunningVersion("1.3");
  auto app = launch();
  ASSERT_TRUE(app->guidePage());
  auto pages = app->guidePage()->pageView();
  auto scroll = pages->myScrollView();
  const double width = scroll->frame().width();
  auto hintOn = [&](int page) {
    auto shown = scroll->viewWithTag(UICustomPageController::kFirstImageTag + page);
    return shown ? findView(*shown,
                            [](const platform::ui::View& v) {
                              auto* label = dynamic_cast<const platform::ui::Label*>(&v);
                              return label && label->text() == "左滑或轻点，查看下一页";
                            })
                 : nullptr;
  };
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    ASSERT_DOUBLE_EQ(scroll->contentOffset().x, width * page);
    EXPECT_EQ(hintOn(page) != nullptr, page < 2) << "every page without the button says how to go on";
    finger().tap({160, 240});
    clock().advance(1);
    drain();
  }
  EXPECT_DOUBLE_EQ(scroll->contentOffset().x, width * 2) << "the last page stays";
  EXPECT_TRUE(app->guidePage()) << "only the button leaves the guide";
  waitForStartReplies();
}

TEST_F(StartUpTest, GuideWithOnePageDoesNotScrollAndCarriesTheButton) {
  auto pages = std::make_shared<UICustomPageController>(platform::base::Rect{0, 0, 320, 568});
  pages->reloadPageControlDataArray(std::vector<std::shared_ptr<platform::render::Image>>{nullptr});
  EXPECT_TRUE(pages->isShow());
  EXPECT_FALSE(pages->myScrollView()->isScrollEnabled());
  ASSERT_TRUE(pages->startButton());
  EXPECT_EQ(pages->startButton()->superview()->tag(), UICustomPageController::kFirstImageTag);
  EXPECT_EQ(pages->startButton()->frame(), (platform::base::Rect{71, 483, 178, 40}));
}

// The side menus place their views by the system version: under the status bar from 7.0 on.
TEST_F(StartUpTest, ViewFrameBySystemVersion) {
  struct Case {
    std::string system;
    platform::base::Rect frame;
    platform::base::Rect placed;
  };
  const Case cases[] = {
      {"10.0", {0, 0, 320, 568}, {0, 20, 320, 568}},
      {"7.0", {12, 64, 260, 504}, {12, 20, 260, 504}},
      {"6.1", {12, 64, 260, 504}, {0, 64, 260, 504}},
  };
  for (const auto& c : cases) {
    platform::ui::Application::shared().setSystemVersion(c.system);
    auto screen = std::make_shared<StandInScreen>("LeftViewController");
    screen->view()->setFrame(c.frame);
    EXPECT_EQ(ConfigureSystem::setViewFram(*screen), c.placed) << c.system;
  }
}

}  // namespace
}  // namespace hesha::test
