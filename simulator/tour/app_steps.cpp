#include "simulator/tour/app_steps.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/base/record.h"
#include "platform/device/share_service.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/touch_driver.h"
#include "server/citysim.h"
#include "simulator/sim_app.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/app/AppDelegate.h"
#include "src/app/EditUserInforViewController.h"
#include "src/app/FavoriteViewController.h"
#include "src/app/LauncherViewController.h"
#include "src/app/MessageBoxViewController.h"
#include "src/bus/BusCollectionItem.h"
#include "src/bus/BusCollectionViewController.h"

namespace hesha::sim::tour {

using platform::ui::localized;
using platform::ui::View;
using Side = TourDriver::Side;
using ViewPtr = TourDriver::ViewPtr;

namespace {

// The sample account of the stand-in server (server/README.md).
constexpr const char* kSampleLogin = "hesha";
constexpr const char* kSamplePassword = "hesha2024";
constexpr const char* kSampleEmail = "citizen@hesha-city.cn";

// A message of the sample user that points at the message box itself.
constexpr const char* kMessageToRead = "您的反馈已处理";

// What the tour types into the registration form; it is never sent, so a
// kept sandbox runs the same tour again.
constexpr const char* kNewUserName = "xiaohe";
constexpr const char* kNewUserPassword = "xiaohe_2024";
constexpr const char* kNewUserPhone = "13800571003";
constexpr const char* kNewUserEmail = "xiaohe@hesha-city.cn";

// The sixteen-digit code of the newest mail to the address, if one came after `after` mails.
std::optional<std::string> mailedCode(citysim::CitySim& server, const std::string& address, size_t after) {
  auto mails = server.mailbox().to(address);
  if (mails.size() <= after) return std::nullopt;
  // The first run of exactly sixteen digits.
  const std::string& body = mails.back().body;
  for (size_t i = 0; i < body.size();) {
    size_t end = i;
    while (end < body.size() && body[end] >= '0' && body[end] <= '9') ++end;
    if (end - i == 16) return body.substr(i, 16);
    i = end == i ? i + 1 : end;
  }
  return std::nullopt;
}

bool leaveGuide(TourDriver& t) {
  // The guide's pages end with the start button; swipe on until it shows.
  std::string start = localized("Start Loading");
  for (int page = 0; page < 8 && !t.mainNav(); ++page) {
    if (auto button = t.findText(start)) {
      t.tap(button);
      t.settle(1);
      break;
    }
    t.finger().drag({290, 300}, {30, 300}, 10, 0.2);
    t.settle(0.6);
  }
  if (!t.settleUntil([&] { return t.mainNav() != nullptr; })) return false;
  t.settle(1.5);
  return true;
}

bool fillRegistration(TourDriver& t) {
  if (!t.tap(t.button("Register")) || !t.shows("RegisterViewController")) return false;
  return t.typeInto(t.field("1 to 10 characters"), kNewUserName) &&
         t.typeInto(t.field("6 to 16 letters, digits or underscores"), kNewUserPassword) &&
         t.typeInto(t.field("The password again"), kNewUserPassword) &&
         t.typeInto(t.field("11-digit mobile number"), kNewUserPhone) &&
         t.typeInto(t.field("For recovering your password"), kNewUserEmail);
}

bool askForResetCode(TourDriver& t) {
  auto* server = t.app().server();
  if (!server) return false;
  if (!t.tap(t.button("Forgot password?")) || !t.shows("LostPasswordViewController")) return false;
  if (!t.typeInto(t.field("Registered e-mail address"), kSampleEmail)) return false;
  size_t before = server->mailbox().to(kSampleEmail).size();
  if (!t.tap(t.button("获取验证码"))) return false;
  // The user reads the code in the mail the server sent.
  std::optional<std::string> code;
  if (!t.settleUntil([&] { return (code = mailedCode(*server, kSampleEmail, before)).has_value(); })) {
    std::fprintf(stderr, "hesha-sim: no code came in the mail\n");
    return false;
  }
  // The wait overlay goes once the page has the server's answer.
  t.settleUntil([&] { return t.field("Verification code") != nullptr; }, 5);
  return t.typeInto(t.field("Verification code"), *code);
}

// tab: its index (bus stops, places, roads); waits for its own rows.
bool openFavouritesTab(TourDriver& t, int tab, const std::string& tabTitleKey, bool unfoldFirstRow) {
  auto page = as<FavoriteViewController>(t.frontScreen());
  if (!page || !t.tapText(localized(tabTitleKey))) return false;
  auto wanted = FavoriteViewController::Tab(tab);
  // The tab's own rows, not the ones of the tab before.
  if (!t.settleUntil([&] {
        return page->shownTab() == wanted && page->count(wanted) != 0 && page->table()->visibleCells().size() > 1;
      }))
    return false;
  if (!unfoldFirstRow) return true;
  auto cells = page->table()->visibleCells();
  auto first = std::min_element(cells.begin(), cells.end(),
                                [](const auto& a, const auto& b) { return a->frame().origin.y < b->frame().origin.y; });
  return t.tap(*first) && t.settleUntil([&] { return page->unfoldedRow() == 0; }, 3);
}

bool fillFeedback(TourDriver& t) {
  if (!t.openFromMenu(Side::Right, localized("Tell Us"), "FeedbackViewController")) return false;
  auto comment = std::dynamic_pointer_cast<platform::ui::TextView>(
      t.find([](const View& v) { return dynamic_cast<const platform::ui::TextView*>(&v) != nullptr; }));
  if (!t.tap(comment)) return false;
  t.finger().type("K101路早高峰班次太少，希望加密。");
  if (!t.typeInto(t.field("Where we may answer you"), kSampleEmail)) return false;
  t.finger().returnKey();
  // The categories come from the server.
  if (!t.tapText(localized("Choose a category"))) return false;
  if (!t.settleUntil([&] { return t.findText("公交服务") != nullptr; })) return false;
  return t.tapText("公交服务") && t.findText("公交服务") != nullptr;
}

// The launcher grid held into edit mode.
bool editLauncher(TourDriver& t) {
  // The grid shows the pages it stored itself; a device that never had them
  // gets the home tiles, as a user who had laid them out would.
  if (!LauncherViewController::hasSavedLauncherItems()) {
    platform::base::Record page = platform::base::Record::array();
    for (const auto& tile : AppDelegate::homeTiles()) {
      if (tile.className == std::string_view("WeatherSecretary")) continue;
      page.push_back({{"title", localized(tile.title)},
                      {"image", tile.className},
                      {"iPadImage", tile.className},
                      {"controller", tile.className},
                      {"controllerTitle", localized(tile.title)},
                      {"controllerTag", tile.tag},
                      {"controllerState", "A"},
                      {"deletable", "1"},
                      {LauncherView::kItemVersionKey, 2}});
    }
    LauncherViewController::saveToUserDefaults(platform::base::Record::array({page}), LauncherView::kPagesKey);
  }
  if (!t.openByClassName("LauncherViewController")) return false;
  auto page = as<LauncherViewController>(t.frontScreen());
  auto grid = page ? page->launcherView() : nullptr;
  if (!grid || grid->pages().empty() || grid->pages().front().empty()) return false;
  // Holding a tile puts the grid in edit mode.
  auto tile = grid->pages().front().back();
  t.finger().longPress(platform::ui::TouchDriver::centerOf(*tile), LauncherView::kHoldSeconds + 0.2);
  t.settle(0.5);
  return grid->editing();
}

// Taps each tile of the home once, back home after each screen it opens.
void tryTiles(TourDriver& t) {
  auto home = t.homeScreen();
  auto nav = t.mainNav();
  if (!home || !nav) return;
  std::vector<ViewPtr> tiles;
  collect(
      home->view(), [](const View& v) { return v.className() == "HomeGridCell"; }, tiles);
  int n = 0;
  for (const auto& tile : tiles) {
    ++n;
    if (!shown(*tile)) continue;
    size_t before = nav->viewControllers().size();
    t.tap(tile);
    t.settle(1);
    // A tile of a feature under maintenance says so.
    t.answerAlerts();
    if (nav->viewControllers().size() > before) {
      auto screen = nav->topViewController();
      std::printf("hesha-sim: home tile %d opens %s\n", n, screen ? screen->className().c_str() : "?");
      t.toHome();
    }
  }
}

}  // namespace

bool logIn(TourDriver& t) {
  if (!t.typeInto(t.field("Login name"), kSampleLogin) ||
      !t.typeInto(t.field("6 to 16 letters or digits"), kSamplePassword))
    return false;
  t.finger().returnKey();
  t.settle(0.1);
  if (!t.tap(t.button("Login"))) return false;
  if (!t.settleUntil([] { return ExamplesOfobjects::getUserLogin(); })) {
    std::fprintf(stderr, "hesha-sim: the sample account did not log in\n");
    return false;
  }
  // The login page closes onto the left menu, which now shows the user's name.
  t.settle(1);
  return t.findText(ExamplesOfobjects::getUserLoginName().value_or(kSampleLogin)) != nullptr;
}

void dismissStripHelp(TourDriver& t) {
  if (auto help = t.find([](const View& v) { return v.className() == "BusCollectionOption"; })) {
    t.tap(help);
    t.settle(0.3);
  }
}

// The frame.
std::vector<TourStep> appFrame() {
  using T = TourDriver;
  return {
      {"201-guide", false, [](T& t) { return t.shows("GuideViewController"); }},
      {"202-home", false, [](T& t) { return leaveGuide(t); }},
      {"203-left-menu", true, [](T& t) { return t.openMenu(Side::Left); }},
      {"204-right-menu", true, [](T& t) { return t.openMenu(Side::Right); }},
      {"205-about", true,
       [](T& t) { return t.openFromMenu(Side::Right, localized("About Us"), "AboutViewController"); }},
      {"206-qr-code", true,
       [](T& t) { return t.openFromMenu(Side::Right, localized("QR Code"), "ErWeiMaViewController"); }},
      // Sharing the app from the right menu: the note that says it is shared, over the open menu.
      {"", true,
       [](T& t) {
         const auto* network = platform::device::ShareService::platformForType(platform::device::kShareSinaWeibo);
         // The network's own sheet asks to confirm the share.
         return network && t.openMenu(Side::Right) && t.tapText(localized("My Community")) &&
                t.tapText(network->displayName) && t.tapText("分享") && t.shootWithNote("222-share-note");
       }},
  };
}

// The user center: while nobody is logged in the menu's first row opens the login page over the menu.
std::vector<TourStep> userCenter() {
  using T = TourDriver;
  return {
      {"207-login", true, [](T& t) { return t.openFromMenu(Side::Left, localized("Login"), "LoginViewController"); }},
      {"208-register", false, [](T& t) { return fillRegistration(t); }},
      {"", false, [](T& t) { return t.goBack() && t.shows("LoginViewController"); }},
      {"209-lost-password-code", false, [](T& t) { return askForResetCode(t); }},
      {"210-lost-password-new", false,
       [](T& t) {
         if (!t.tap(t.button("Next"))) return false;
         t.settle(0.6);
         // The same password again, so that the sample account keeps the one in server/README.md.
         return t.typeInto(t.field("New password"), kSamplePassword) &&
                t.typeInto(t.field("New password again"), kSamplePassword);
       }},
      // An accepted reset goes back to the login page.
      {"", false, [](T& t) { return t.tap(t.button("Submit")) && t.shows("LoginViewController"); }},
      {kLoggedInShot, false, [](T& t) { return logIn(t); }},
      {"212-profile", true,
       [](T& t) {
         if (!t.openFromMenu(Side::Left, ExamplesOfobjects::getUserLoginName().value_or(kSampleLogin),
                             "EditUserInforViewController"))
           return false;
         auto page = as<EditUserInforViewController>(t.frontScreen());
         return page && page->phoneField() && !page->phoneField()->text().empty();
       }},
      {"213-messages", true,
       [](T& t) {
         if (!t.openFromMenu(Side::Left, localized("My Messages"), "MessageBoxViewController")) return false;
         auto page = as<MessageBoxViewController>(t.frontScreen());
         if (!page || !t.settleUntil([&page] { return page->table()->visibleCells().size() > 3; })) return false;
         // Reading one (a message of the box itself: it stays) leaves read and unread rows side by side.
         return t.tapText(kMessageToRead) && t.shows("MessageBoxViewController");
       }},
      {"214-favourites-bus-stops", true,
       [](T& t) {
         return t.openFromMenu(Side::Left, localized("My Favourites"), "FavoriteViewController") &&
                openFavouritesTab(t, int(FavoriteViewController::Tab::BusStops), "公交站点", true);
       }},
      {"215-favourites-places", false,
       [](T& t) { return openFavouritesTab(t, int(FavoriteViewController::Tab::Places), "地点", false); }},
      // A road unfolded shows its traffic state beside its icon.
      {"216-favourites-roads", false,
       [](T& t) { return openFavouritesTab(t, int(FavoriteViewController::Tab::Roads), "路段", true); }},
      {"217-feedback", true, [](T& t) { return fillFeedback(t); }},
      // Screens that nothing in the frame opens yet. The chooser covers the
      // whole window, as it does over the guide.
      {"218-home-style", true, [](T& t) { return t.openByClassName("SettingHomePageViewController", true); }},
      {"219-launcher-edit", true, [](T& t) { return editLauncher(t); }},
      // The weather card's favourites strip, asked again as the home comes back: the
      // citizen's stations and stops with live figures; a press of a second puts up the close marks.
      {"220-home-strip", true,
       [](T& t) {
         return t.settleUntil([&t] {
           auto item = std::dynamic_pointer_cast<bus::BusCollectionItem>(
               t.find([](const View& v) { return v.className() == "BusCollectionItem"; }));
           auto line = item ? std::dynamic_pointer_cast<platform::ui::Label>(
                                  item->contentView()->viewWithTag(bus::kFirstLineTag))
                            : nullptr;
           return line && line->text().find("加载中") == std::string::npos;
         });
       }},
      {"221-home-strip-delete", false,
       [](T& t) {
         dismissStripHelp(t);
         auto table = t.find([](const View& v) { return v.className() == "TouchTableView"; });
         auto strip = table ? std::dynamic_pointer_cast<BusCollectionViewController>(
                                  std::static_pointer_cast<platform::ui::TableView>(table)->dataSource())
                            : nullptr;
         if (!strip) return false;
         // The first item's close mark will sit after its title: the strip is pulled along to
         // bring it in first, since a touch in delete mode ends the mode.
         const auto box = table->convert(table->bounds(), nullptr);
         const platform::base::Point at{box.midX(), box.midY()};
         t.finger().slowDrag(at, {at.x - 70, at.y});
         t.settle(0.3);
         t.finger().longPress(at, BusCollectionViewController::kPressSeconds);
         t.settle(0.3);
         return strip->isDeleteMode() &&
                t.find([](const View& v) { return v.className() == "DeleteBusItem"; }) != nullptr;
       }},
      // A touch on the strip takes the marks down again.
      {"", false,
       [](T& t) {
         auto table = t.find([](const View& v) { return v.className() == "TouchTableView"; });
         if (!table) return false;
         // Below the marks.
         const auto box = table->convert(table->bounds(), nullptr);
         t.finger().tap({box.midX(), box.maxY() - 6});
         t.settle(0.3);
         auto strip = std::dynamic_pointer_cast<BusCollectionViewController>(
             std::static_pointer_cast<platform::ui::TableView>(table)->dataSource());
         return strip && !strip->isDeleteMode() && t.atHome();
       }},
  };
}

// Every home tile once; a feature's own step takes its picture.
std::vector<TourStep> homeTiles() {
  using T = TourDriver;
  return {
      {"", true,
       [](T& t) {
         tryTiles(t);
         return true;
       }},
  };
}

}  // namespace hesha::sim::tour
