// The side menus as a user meets them: the left menu's rows, badge and
// logout against the stand-in server (and a scripted one for the failures),
// the right menu's rows and push switch, and which touches slide the deck.
#include <gtest/gtest.h>

#include "platform/base/notification_center.h"
#include "platform/device/open_url.h"
#include "platform/device/push_service.h"
#include "platform/device/usage_report.h"
#include "platform/render/image.h"
#include "platform/store/atomic_file.h"
#include "platform/store/sandbox.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/application.h"
#include "platform/ui/badge_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"
#include "server/store.h"
#include "src/Network/Account.h"
#include "src/Network/ApiClient.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/app/DragBackNavigationController.h"
#include "src/app/LoginViewController.h"
#include "src/app/MessageBoxViewController.h"
#include "src/app/UICustommPagePush.h"
#include "src/bus/BusFrame.h"
#include "src/bus/BusScreens.h"
#include "src/nearby/NearbyScreens.h"
#include "tests/server/user_center_fixture.h"
#include "tests/src/app/home_frame_fixture.h"
#include "tests/src/app/support/text_fit.h"
#include "tests/support/fake_http_server.h"

using hesha::test::findView;
using hesha::test::HomeFrameTest;
using platform::ui::IndexPath;
using platform::ui::localized;

namespace {

class LeftMenuTest : public HomeFrameTest {
 protected:
  std::shared_ptr<platform::ui::TableViewCell> row(int r) {
    return leftMenu()->personTable->cellForRowAtIndexPath(IndexPath::forRow(r, 0));
  }
  std::string rowTitle(int r) {
    auto cell = row(r);
    auto label = cell ? std::dynamic_pointer_cast<platform::ui::Label>(
                            cell->contentView()->viewWithTag(LeftViewController::kRowTitleTag))
                      : nullptr;
    return label ? label->text() : "(no row)";
  }
  void tapRow(int r) {
    auto cell = row(r);
    ASSERT_TRUE(cell);
    finger().tap(platform::ui::TouchDriver::centerOf(*cell));
    settle();
  }
  bool logoutShows() { return !leftMenu()->m_pDeleteBtn->isHidden(); }
  // Taps a row while logged out and logs in on the login page it presents
  // (as the sample citizen unless told); a refusal fails with its message.
  void logInFromRow(int r, const std::string& name = "hesha", const std::string& password = "hesha2024") {
    if (!leftOpen()) openLeft();
    tapRow(r);
    auto loginNav = std::dynamic_pointer_cast<platform::ui::NavigationController>(leftMenu()->presentedViewController());
    ASSERT_TRUE(loginNav);
    auto login = std::dynamic_pointer_cast<LoginViewController>(loginNav->topViewController());
    ASSERT_TRUE(login);
    // The page may offer a name (that of a lapsed login): the user types over it.
    finger().tap(*login->userNameField());
    while (!login->userNameField()->text().empty() && finger().backspace()) {
    }
    finger().type(name);
    finger().tap(*login->passwordField());
    finger().type(password);
    // The page's own button, not the bar's title of the same text.
    auto logInButton = std::dynamic_pointer_cast<platform::ui::Button>(findView(*login->view(), [](const auto& v) {
      auto* button = dynamic_cast<const platform::ui::Button*>(&v);
      return button && button->currentTitle() == "登录";
    }));
    ASSERT_TRUE(logInButton);
    finger().tap(*logInButton);
    waitFor([&] { return ExamplesOfobjects::getUserLogin() || !alerts().empty(); });
    ASSERT_TRUE(ExamplesOfobjects::getUserLogin()) << (alerts().empty() ? "no reply" : alertTexts().at(1));
    settle();
  }
  void logOutFromMenu() {
    if (!leftOpen()) openLeft();
    ASSERT_TRUE(tapText(localized("Logout")));
    ASSERT_TRUE(waitFor([] { return !ExamplesOfobjects::getUserLogin(); }));
    settle();
  }
  int loginOutNotices = 0;
  void countLoginOutNotices() {
    platform::base::NotificationCenter::defaultCenter().addObserver(
        "NoticeLoginOut", [this](const platform::base::Notification&) { ++loginOutNotices; }, alive_);
  }

 private:
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

TEST_F(LeftMenuTest, RowsFollowTheLogin) {
  launchFirstStart();
  openLeft();
  EXPECT_EQ(rowTitle(0), localized("Login"));
  EXPECT_EQ(rowTitle(1), localized("My Messages"));
  EXPECT_EQ(rowTitle(2), localized("My Favourites"));
  EXPECT_EQ(rowTitle(3), localized("Daily schedule"));
  EXPECT_FALSE(logoutShows());

  logIn("1001");
  deck()->toggleLeftView();
  settle();
  openLeft();
  EXPECT_EQ(rowTitle(0), "禾沙市民");
  EXPECT_TRUE(logoutShows());
  EXPECT_EQ(leftMenu()->m_pDeleteBtn->title(platform::ui::ControlState::Normal).value_or(""), localized("Logout"));

  // Each showing of the menu is a page view of the user center.
  int views = 0;
  for (const auto& line : platform::device::UsageReport::readLog())
    if (platform::base::textOf(line, "type") == "pageBegin" && platform::base::textOf(line, "page") == "个人中心")
      ++views;
  EXPECT_EQ(views, 2);
}

TEST_F(LeftMenuTest, TheMessagesRowCarriesTheUnreadBadge) {
  logIn("1001");
  ClassFactory::getInstance()->setNotReadNotice(5);
  launchWith({{"0", "1", "WeatherSecretary", "小秘书", "100"}});
  openLeft();
  auto container = ClassFactory::getInstance()->getPersonView();
  ASSERT_TRUE(container);
  EXPECT_EQ(container->superview(), row(1)->contentView());
  auto badge = std::dynamic_pointer_cast<platform::ui::BadgeView>(ClassFactory::getInstance()->getPersonBadgeView());
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->badgeText(), "5");

  // Logged out, the menu shows no count.
  logOut();
  deck()->toggleLeftView();
  settle();
  openLeft();
  EXPECT_EQ(badge->badgeText(), "");
}

// In either language the count stands after the My Messages title, never
// over it; after "我的消息" it stays where the factory puts it.
TEST_F(LeftMenuTest, TheUnreadBadgeStandsClearOfTheMessagesTitle) {
  logIn("1001");
  ClassFactory::getInstance()->setNotReadNotice(10);
  for (const char* language : {"en", "zh-Hans"}) {
    SCOPED_TRACE(language);
    platform::ui::setLanguage(language);
    auto menu = std::make_shared<LeftViewController>();
    window()->setRootViewController(menu);
    layout();
    auto cell = menu->personTable->cellForRowAtIndexPath(IndexPath::forRow(1, 0));
    ASSERT_TRUE(cell);
    layout();
    auto title = std::dynamic_pointer_cast<platform::ui::Label>(
        cell->contentView()->viewWithTag(LeftViewController::kRowTitleTag));
    auto badge = std::dynamic_pointer_cast<platform::ui::BadgeView>(ClassFactory::getInstance()->getPersonBadgeView());
    ASSERT_TRUE(title && badge);
    ASSERT_EQ(title->text(), localized("My Messages"));
    ASSERT_EQ(badge->badgeText(), "10");
    EXPECT_TRUE(hesha::test::showsWholeOnOneLine(*title));
    EXPECT_TRUE(hesha::test::textClearOf(*title, *badge));
    EXPECT_TRUE(hesha::test::liesWithin(*badge, *cell));
    if (std::string(language) == "zh-Hans") {
      EXPECT_EQ(ClassFactory::getInstance()->getPersonView()->frame().origin.x, ClassFactory::kPersonBadgeX);
    }
  }
}

TEST_F(LeftMenuTest, RowsOpenTheirPagesForALoggedInUserAndTheLoginPageOtherwise) {
  registerStandIn("MessageBoxViewController");
  registerStandIn("FavoriteViewController");
  registerStandIn("LoginViewController");
  launchFirstStart();

  // Logged out: any row opens the login page over the menu.
  openLeft();
  tapRow(2);
  EXPECT_EQ(nav()->viewControllers().size(), 1u);
  EXPECT_TRUE(leftMenu()->presentedViewController() || deck()->presentedViewController());
  if (auto presented = deck()->presentedViewController()) presented->dismissViewController(false);
  if (auto presented = leftMenu()->presentedViewController()) presented->dismissViewController(false);
  settle();

  logIn("1001");
  struct Case {
    int row;
    const char* page;  // "" when the page is not built
  } cases[] = {{1, "MessageBoxViewController"}, {2, "FavoriteViewController"}, {3, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    if (!leftOpen()) openLeft();
    tapRow(c.row);
    if (*c.page) {
      ASSERT_TRUE(topPage());
      EXPECT_EQ(topPage()->className(), c.page);
      EXPECT_FALSE(leftOpen()) << "the menu closes before the page shows";
      nav()->popViewControllerAnimated(false);
      settle();
    } else {
      EXPECT_EQ(nav()->viewControllers().size(), 1u);
      EXPECT_TRUE(leftOpen()) << "nothing opened, nothing closed";
    }
  }
}

TEST_F(LeftMenuTest, LogoutEndsTheSessionAndTellsTheHome) {
  logIn("1001");
  launchFirstStart();
  ClassFactory::getInstance()->setNotReadNotice(5);
  countLoginOutNotices();
  openLeft();
  auto badgeText = [](const ViewRef& view) {
    auto badge = std::dynamic_pointer_cast<platform::ui::BadgeView>(view);
    return badge ? badge->badgeText() : "?";
  };
  ASSERT_EQ(badgeText(ClassFactory::getInstance()->getPersonBadgeView()), "5");
  const auto cookieFile = platform::store::Sandbox::cookies() / ApiClient::kUserCookieFile;
  ASSERT_TRUE(platform::store::writeFileAtomically(cookieFile, "127.0.0.1\tFALSE\t/\tFALSE\t0\tHESHASESSION\tx\n"));
  ASSERT_TRUE(tapText(localized("Logout")));
  ASSERT_TRUE(waitFor([&] { return loginOutNotices == 1; }));
  settle();
  EXPECT_FALSE(ExamplesOfobjects::getUserLogin());
  EXPECT_EQ(platform::store::readWholeFile(cookieFile), "") << "logging out empties the cookie store";
  // The badges follow the user: the open menu and the home drop the old count at once.
  EXPECT_EQ(badgeText(ClassFactory::getInstance()->getPersonBadgeView()), "");
  EXPECT_EQ(badgeText(ClassFactory::getInstance()->getBadgeView()), "");
  EXPECT_EQ(rowTitle(0), localized("Login"));
  EXPECT_FALSE(logoutShows());
  EXPECT_TRUE(home()->getBusCollection()->isHidden());
  EXPECT_TRUE(alerts().empty());

  // Logged out, the button only asks the user to log in.
  const auto before = loginOutNotices;
  leftMenu()->clickCancellation();
  settle();
  EXPECT_EQ(alertTexts(), (std::vector<std::string>{localized("Alert"), localized("Please log in."), localized("OK")}));
  EXPECT_EQ(loginOutNotices, before);
}

// A login outlives a restart of the app on the same sandbox; the logout in
// the left menu ends it for good: the next start is logged out and finds no
// session cookie to send.
TEST_F(LeftMenuTest, ALoginOutlivesRestartsUntilTheUserLogsOut) {
  registerScreen("LoginViewController", [] { return std::make_shared<LoginViewController>(); });
  registerScreen(MessageBoxViewController::kClassName, [] { return std::make_shared<MessageBoxViewController>(); });
  const auto cookieFile = platform::store::Sandbox::cookies() / ApiClient::kUserCookieFile;
  auto storedSession = [&] {
    return platform::store::readWholeFile(cookieFile).value_or("").find("HESHASESSION") != std::string::npos;
  };
  // A new start on the same sandbox. The process keeps one user-server client
  // for each spelling of its address: a new spelling gives this start a client
  // of its own, which knows only what the cookie file holds.
  int starts = 0;
  auto restart = [&] {
    app.reset();
    const std::string base = platform::base::textOf(config_, "HttpServerUserAddr");
    config_["HttpServerUserAddr"] = base + (++starts == 1 ? "/" : "./");
    reinstallFactory();
    app = AppDelegate::create(config());
    app->didFinishLaunchingWithOptions(platform::base::Record::object());
    app->bringMainViewToFrontFromLoading();
    settle();
  };
  // The messages row opens the message box, which the server fills only for a live session.
  auto messagesShow = [&] {
    openLeft();
    tapRow(1);
    waitFor([&] { return sees("绿色出行 骑行有礼") || !alerts().empty(); });
    settle();
    const bool shown = sees("绿色出行 骑行有礼");
    if (nav()->viewControllers().size() > 1) nav()->popViewControllerAnimated(false);
    settle();
    return shown;
  };

  launchFirstStart();
  ASSERT_NO_FATAL_FAILURE(logInFromRow(0));
  ASSERT_TRUE(storedSession());
  const std::string userName = rowTitle(0);
  ASSERT_NE(userName, localized("Login"));

  restart();
  openLeft();
  EXPECT_EQ(rowTitle(0), userName);
  EXPECT_TRUE(logoutShows());
  deck()->toggleLeftView();
  settle();
  EXPECT_TRUE(messagesShow()) << "the server still knows the session";

  countLoginOutNotices();
  openLeft();
  ASSERT_TRUE(tapText(localized("Logout")));
  ASSERT_TRUE(waitFor([&] { return loginOutNotices == 1; }));
  settle();

  restart();
  openLeft();
  EXPECT_EQ(rowTitle(0), localized("Login"));
  EXPECT_FALSE(logoutShows());
  EXPECT_FALSE(storedSession());
  EXPECT_FALSE(ExamplesOfobjects::getUserLogin());
}

// Logged out and in again from the menu, the user meets their own home at
// once: the unread badge and the favourites strip come back without another
// screen visited first. A row that asked for the login opens its page after it.
TEST_F(LeftMenuTest, ALoginFromTheMenuBringsTheBadgeTheStripAndTheRowAsked) {
  registerScreen("LoginViewController", [] { return std::make_shared<LoginViewController>(); });
  registerStandIn("FavoriteViewController");
  registerNearbyScreens();
  registerBusScreens();
  // The strip asks the home to show it, as the start-up wires it.
  struct HomeFrame : BusFrame {
    void refreshMainPage() override {
      if (auto app = ExamplesOfobjects::getMainDelegate()) app->refreshMainPage();
    }
    std::shared_ptr<platform::ui::View> getBusOptionPage() override {
      auto app = ExamplesOfobjects::getMainDelegate();
      return app ? app->getBusOptionPage() : nullptr;
    }
  };
  const auto previousFrame = setBusFrame(std::make_shared<HomeFrame>());
  struct Restore {
    std::shared_ptr<BusFrame> frame;
    ~Restore() { setBusFrame(frame); }
  } restore{previousFrame};
  signIn("hesha", "hesha2024", /*refusalFails=*/false);
  launchWith({{"0", "1", "WeatherSecretary", "小秘书", "100"}, {"1", "3", "BusRootViewController", "Bus", "101"}});
  auto badge = std::dynamic_pointer_cast<platform::ui::BadgeView>(ClassFactory::getInstance()->getBadgeView());
  ASSERT_TRUE(badge);
  auto stripShows = [this] {
    auto strip = findView(*home()->view(), [](const auto& v) { return v.className() == "TouchTableView"; });
    for (auto v = strip; v; v = v->superview())
      if (v->isHidden()) return false;
    return strip != nullptr;
  };
  auto userHomeShows = [&] { return !badge->badgeText().empty() && stripShows(); };
  ASSERT_TRUE(waitFor(userHomeShows)) << "the start while logged in shows both";
  settle();

  ASSERT_NO_FATAL_FAILURE(logOutFromMenu());
  EXPECT_EQ(badge->badgeText(), "");
  EXPECT_FALSE(stripShows());

  // The name row asks for the login itself: the menu stays, the home behind it is the user's.
  ASSERT_NO_FATAL_FAILURE(logInFromRow(0));
  EXPECT_TRUE(waitFor(userHomeShows));
  settle();
  EXPECT_EQ(nav()->viewControllers().size(), 1u);
  EXPECT_TRUE(leftOpen());

  // My Favourites asked for it: its page follows the login.
  ASSERT_NO_FATAL_FAILURE(logOutFromMenu());
  ASSERT_NO_FATAL_FAILURE(logInFromRow(2));
  ASSERT_TRUE(topPage());
  EXPECT_EQ(topPage()->className(), "FavoriteViewController");
  EXPECT_FALSE(leftOpen()) << "the menu closes before the page shows";
}

// A start while logged in: the badges show the unread messages the box holds
// before the box is ever opened, the count the box then shows.
TEST_F(LeftMenuTest, AStartWhileLoggedInShowsTheUnreadCountBeforeTheBoxOpens) {
  registerScreen(MessageBoxViewController::kClassName, [] { return std::make_shared<MessageBoxViewController>(); });
  // The sample citizen, logged in on the server and on this device.
  signIn("hesha", "hesha2024", /*refusalFails=*/false);

  launchWith({{"0", "1", "WeatherSecretary", "小秘书", "100"}});
  auto badgeText = [](const ViewRef& view) {
    auto badge = std::dynamic_pointer_cast<platform::ui::BadgeView>(view);
    return badge ? badge->badgeText() : "?";
  };
  auto home = ClassFactory::getInstance()->getBadgeView(), menu = ClassFactory::getInstance()->getPersonBadgeView();
  EXPECT_TRUE(waitFor([&] { return !badgeText(home).empty(); })) << "the home shows a count";
  settle();
  const std::string shown = badgeText(home);
  openLeft();
  EXPECT_EQ(badgeText(menu), shown);

  tapRow(1);
  auto box = std::dynamic_pointer_cast<MessageBoxViewController>(nav()->topViewController());
  ASSERT_TRUE(box);
  ASSERT_TRUE(waitFor([&] { return !box->messages().empty(); }));
  settle();
  const auto unread =
      std::count_if(box->messages().begin(), box->messages().end(), [](const auto& m) { return m.unread; });
  EXPECT_EQ(shown, std::to_string(unread)) << "the count the box shows";
}

TEST_F(LeftMenuTest, TheLogoutButtonBuiltInCodeHasItsRedBorder) {
  launchFirstStart();
  leftMenu()->addDeleteCtrl();
  auto button = leftMenu()->m_pDeleteBtn;
  ASSERT_TRUE(button);
  EXPECT_EQ(button->borderWidth(), 1);
  ASSERT_TRUE(button->borderColor());
  const auto c = *button->borderColor();
  EXPECT_NEAR(c.r, 230 / 255.0, 1e-6);
  EXPECT_NEAR(c.g, 88 / 255.0, 1e-6);
  EXPECT_NEAR(c.b, 87 / 255.0, 1e-6);
}

TEST_F(LeftMenuTest, AFailedLogoutKeepsTheUserLoggedIn) {
  hesha::test::FakeHttpServer scripted;
  const std::string logoutPath = "/hesha/" + platform::base::textOf(config(), "Hesha_User_Logout");
  config_["HttpServerUserAddr"] = scripted.baseUrl() + "hesha/";
  reinstallFactory();
  logIn("1001");
  launchFirstStart();
  countLoginOutNotices();
  struct Case {
    const char* name;
    hesha::test::FakeReply reply;
    std::string message;
  } cases[] = {
      {"empty reply", hesha::test::FakeReply::of(500, "text/plain", ""),
       localized("Network failure. Please try later.")},
      {"refused", hesha::test::FakeReply::json(R"({"success":0,"RESULT":{"message":"会话仍在使用"}})"), "会话仍在使用"},
  };
  // Only the logouts count: the started app asks the same server for other things meanwhile.
  auto logouts = [&] {
    size_t n = 0;
    for (const auto& r : scripted.requests()) n += r.path == logoutPath;
    return n;
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted.on(logoutPath, c.reply);
    if (!leftOpen()) openLeft();
    const size_t sent = logouts();
    leftMenu()->clickCancellation();
    ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
    EXPECT_EQ(logouts(), sent + 1);
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{localized("Alert"), c.message, localized("OK")}));
    tapAlertButton(0);
    EXPECT_TRUE(ExamplesOfobjects::getUserLogin());
    EXPECT_EQ(rowTitle(0), "禾沙市民");
    EXPECT_TRUE(logoutShows());
    EXPECT_EQ(loginOutNotices, 0);
  }
}

// The phone's device token names the phone, not a login: it outlives each
// way a login on the phone ends. The owner logs in on the phone, that login
// ends, strangers close the owner's name (past its ceiling from other
// addresses, and past its own ceiling at the address they share with the
// phone: loopback, as a home router would be), and the owner logs in again
// from the phone, which only the token lets in.
enum class LoginEnds { LoggedOut, Lapsed, AnotherAccountInAndOut };

class OwnersPhoneTest : public LeftMenuTest, public ::testing::WithParamInterface<LoginEnds> {};

TEST_P(OwnersPhoneTest, TheOwnerGetsInFromThePhoneWhileStrangersHaveTheNameClosed) {
  registerScreen("LoginViewController", [] { return std::make_shared<LoginViewController>(); });
  registerScreen(MessageBoxViewController::kClassName, [] { return std::make_shared<MessageBoxViewController>(); });
  citysim::AccountLimits limits;
  limits.nameMisses = 4;  // fewer than lock one address out: the strangers need not wait
  restartServerWith(limits);
  launchFirstStart();
  ASSERT_NO_FATAL_FAILURE(logInFromRow(0));

  switch (GetParam()) {
    case LoginEnds::LoggedOut:
      ASSERT_NO_FATAL_FAILURE(logOutFromMenu());
      break;
    case LoginEnds::Lapsed: {
      {
        auto guard = server().store().lock();
        server().store().prepare("UPDATE sessions SET expires = 0").run();
      }
      if (!leftOpen()) openLeft();
      tapRow(1);  // the message box meets the lapse
      ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
      EXPECT_EQ(alertTexts().at(1), localized(std::string(ExamplesOfobjects::kLoginOutMessage)));
      tapAlertButton(1);
      settle();
      ASSERT_FALSE(ExamplesOfobjects::getUserLogin());
      break;
    }
    case LoginEnds::AnotherAccountInAndOut:
      ASSERT_NO_FATAL_FAILURE(logOutFromMenu());
      ASSERT_NO_FATAL_FAILURE(logInFromRow(0, citysim::test::kWalker, citysim::test::kWalkerPassword));
      ASSERT_NO_FATAL_FAILURE(logOutFromMenu());
      break;
  }
  EXPECT_EQ(ApiClient::sharedClient()->cookieNames(), std::vector<std::string>{Account::kDeviceCookie})
      << "the session's cookie went, the device's stayed";

  auto deviceAt = [&](const std::string& address) {
    citysim::test::Client device(server(), server().port());
    device.setSourceAddress(address);
    return device;
  };
  for (int i = 0; i < limits.nameMisses; ++i) {
    deviceAt("127.0.1." + std::to_string(i + 1)).login(citysim::test::kCitizen, "guess");
    deviceAt("127.0.0.1").login(citysim::test::kCitizen, "guess");
  }
  for (const char* address : {"127.0.0.1", "127.0.1.9"})
    EXPECT_EQ(deviceAt(address).login(citysim::test::kCitizen, citysim::test::kCitizenPassword)["message"],
              "密码错误次数过多，请24小时后再试")
        << "another device at " << address << " with the right password";

  ASSERT_NO_FATAL_FAILURE(logInFromRow(0));
  EXPECT_EQ(LocalCfg::getUserID(), "1001");
}

std::string nameOf(const ::testing::TestParamInfo<LoginEnds>& info) {
  switch (info.param) {
    case LoginEnds::LoggedOut: return "LoggedOut";
    case LoginEnds::Lapsed: return "Lapsed";
    case LoginEnds::AnotherAccountInAndOut: return "AnotherAccountInAndOut";
  }
  return "?";
}
INSTANTIATE_TEST_SUITE_P(LoginEnds, OwnersPhoneTest,
                         ::testing::Values(LoginEnds::LoggedOut, LoginEnds::Lapsed, LoginEnds::AnotherAccountInAndOut),
                         nameOf);

class RightMenuTest : public HomeFrameTest {
 protected:
  std::shared_ptr<platform::ui::Button> rowButton(int tag) {
    return std::dynamic_pointer_cast<platform::ui::Button>(rightMenu()->view()->viewWithTag(tag));
  }
  void tapRow(int tag) {
    auto button = rowButton(tag);
    ASSERT_TRUE(button) << tag;
    finger().tap(platform::ui::TouchDriver::centerOf(*button));
    settle();
  }
};

TEST_F(RightMenuTest, PushSwitchTurnsPushOffAndBackOn) {
  struct Case {
    const char* system;
    bool category;
    const char* registration;  // types, then each category with its actions
  } cases[] = {{"8.0", true, "7 category1(action1_identifier,action2_identifier)"}, {"7.1", false, "7"}};
  launchFirstStart();
  openRight();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system);
    platform::ui::Application::shared().setSystemVersion(c.system);
    auto& push = platform::device::PushService::shared();
    ASSERT_FALSE(keyValue("ISPUSHNOTICE").has_value());
    ASSERT_TRUE(rightMenu()->PushBtn->m_pMark);

    tapRow(RightViewController::kPushSwitch);
    EXPECT_EQ(keyValue("ISPUSHNOTICE"), std::optional<std::string>("1"));
    EXPECT_FALSE(rightMenu()->PushBtn->m_pMark);
    EXPECT_FALSE(push.isRegistered());

    tapRow(RightViewController::kPushSwitch);
    EXPECT_FALSE(keyValue("ISPUSHNOTICE").has_value());
    EXPECT_TRUE(rightMenu()->PushBtn->m_pMark);
    EXPECT_TRUE(push.isRegistered());
    std::string registration;
    for (const auto& call : push.calls())
      if (call.name == "register") registration = call.detail;
    EXPECT_EQ(registration, c.registration);
    if (c.category) {
      const auto& settings = push.registeredSettings();
      ASSERT_TRUE(settings.has_value() && settings->categories.size() == 1);
      const auto& reject = settings->categories[0].actions.at(1);
      EXPECT_TRUE(reject.destructive && reject.authenticationRequired);
      EXPECT_EQ(reject.activation, platform::device::NotificationAction::Activation::Background);
    }
    EXPECT_TRUE(rightOpen()) << "the switch leaves the menu open";
  }
}

TEST_F(RightMenuTest, AStoredSwitchShowsOffAtLoad) {
  setKeyValue("ISPUSHNOTICE", "1");
  launchWith({{"0", "1", "WeatherSecretary", "小秘书", "100"}});
  openRight();
  EXPECT_FALSE(rightMenu()->PushBtn->m_pMark);
  EXPECT_FALSE(platform::device::PushService::shared().isRegistered());
}

TEST_F(RightMenuTest, RowsOpenPagesAfterClosingTheMenuRatingAndSharingLeaveItOpen) {
  registerStandIn("AboutViewController");
  registerStandIn("ErWeiMaViewController");
  registerStandIn("FeedbackViewController");
  registerStandIn("OfflineMapViewController");
  launchFirstStart();
  EXPECT_EQ(rowButton(RightViewController::kTellUs)->title(platform::ui::ControlState::Normal).value_or(""),
            localized("Tell Us"));
  struct Case {
    int tag;
    const char* page;
  } pages[] = {{RightViewController::kTellUs, "FeedbackViewController"},
               {RightViewController::kAboutUs, "AboutViewController"},
               {RightViewController::kQRCode, "ErWeiMaViewController"},
               {RightViewController::kOfflineMaps, "OfflineMapViewController"}};
  for (const auto& c : pages) {
    SCOPED_TRACE(c.page);
    openRight();
    tapRow(c.tag);
    ASSERT_TRUE(topPage());
    EXPECT_EQ(topPage()->className(), c.page);
    EXPECT_FALSE(rightOpen());
    nav()->popViewControllerAnimated(false);
    settle();
  }

  openRight();
  tapRow(RightViewController::kRateUs);
  EXPECT_EQ(platform::device::URLOpener::opened(), (std::vector<std::string>{"https://www.hesha-city.cn/app/store"}));
  EXPECT_TRUE(rightOpen());
  EXPECT_EQ(nav()->viewControllers().size(), 1u);

  const std::string text = RightViewController::shareText();
  EXPECT_NE(text.find("点击：https://www.hesha-city.cn/app/download下载“悦程禾沙”"), std::string::npos);
  tapRow(RightViewController::kMyCommunity);
  EXPECT_EQ(platform::ui::ActionSheet::visibleSheets().size(), 1u) << "the share sheet";
  EXPECT_TRUE(rightOpen());
  EXPECT_EQ(nav()->viewControllers().size(), 1u);
}

// The menus lie below the status bar; what shows behind the bar is the
// menu's own top, not a band of the window's grey.
TEST_F(HomeFrameTest, EachMenuReachesUpBehindTheStatusBar) {
  platform::render::setImageSearchPath(hesha::test::resourcesDir());
  launchFirstStart();
  for (bool left : {true, false}) {
    SCOPED_TRACE(left ? "left" : "right");
    left ? openLeft() : openRight();
    const int x = left ? 20 : 300;  // beside the part of the home still in sight
    auto picture = platform::ui::snapshot(*window(), 1);
    const auto behindBar = picture->pixel(x, 10), menuTop = picture->pixel(x, 30);
    EXPECT_NEAR(behindBar.r, menuTop.r, 0.06);
    EXPECT_NEAR(behindBar.g, menuTop.g, 0.06);
    EXPECT_NEAR(behindBar.b, menuTop.b, 0.06);
    deck()->closeOpenView(false);
    settle();
  }
}

TEST_F(HomeFrameTest, PagesFromATabCoverTheWholeFrame) {
  launchFirstStart();
  auto page = std::make_shared<hesha::test::StandInPage>("FlightPage", "");
  UICustommPagePush::pushMainPage(page);
  settle();
  EXPECT_EQ(nav()->topViewController(), page);
  UICustommPagePush::pushMainPage(nullptr);
  EXPECT_EQ(nav()->topViewController(), page);
}

}  // namespace

namespace {

class FrameGestureTest : public HomeFrameTest {
 protected:
  void dragRight(platform::base::Point from, double dx) {
    finger().touchDown(from);
    finger().touchMove({from.x + 15, from.y});
    finger().touchMove({from.x + 15 + dx, from.y});
  }
};

TEST_F(FrameGestureTest, ADragOnTheGridOpensTheMenuOneOnTheBarDoesNot) {
  launchFirstStart();
  dragRight(platform::ui::TouchDriver::centerOf(*tile(5)), 160);
  finger().touchUp();
  settle();
  EXPECT_TRUE(leftOpen()) << "a tile slides the deck";
  deck()->toggleLeftView();
  settle();

  dragRight({160, 40}, 160);  // the navigation bar's title
  finger().touchUp();
  settle();
  EXPECT_FALSE(leftOpen());
}

TEST_F(FrameGestureTest, TheBarButtonsToggleTheirMenus) {
  launchFirstStart();
  auto bar = nav()->navigationBar();
  ASSERT_TRUE(bar->leftView() && bar->rightView());
  finger().tap(*bar->leftView());
  settle();
  EXPECT_TRUE(leftOpen());
  deck()->toggleLeftView();
  settle();
  finger().tap(*bar->rightView());
  settle();
  EXPECT_TRUE(rightOpen());
  EXPECT_FALSE(leftOpen());
}

TEST_F(FrameGestureTest, DraggingAPageBackSlidesTheWholeDeck) {
  registerStandIn("BusRootViewController");
  launchFirstStart();
  ASSERT_TRUE(std::dynamic_pointer_cast<DragBackNavigationController>(nav())) << "the app's navigation controller";
  tapTile(2);
  ASSERT_EQ(nav()->viewControllers().size(), 2u);
  dragRight({20, 300}, 100);
  EXPECT_DOUBLE_EQ(deck()->view()->frame().x(), 100) << "the deck, bar and all, follows the finger";
  EXPECT_FALSE(leftOpen());
  finger().touchUp();
  settle();
  EXPECT_EQ(nav()->viewControllers().size(), 1u);
  EXPECT_DOUBLE_EQ(deck()->view()->frame().x(), 0);
  EXPECT_FALSE(leftOpen());
}

}  // namespace
