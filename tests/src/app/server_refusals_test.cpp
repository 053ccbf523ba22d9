// Every refusal the stand-in server gives a user, met through the screens of
// the app in Chinese: whatever the app then says (the server's words, or its
// own for that refusal) is Chinese. A refusal that reached the user in
// another language — an English server text, or a key with no Chinese entry —
// fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/device/location.h"
#include "platform/map/map_view.h"
#include "platform/map/search_client.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/window.h"
#include "src/Network/Account.h"
#include "src/Network/ApiClient.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/Utility/Customm/Widgets/CustomTextField.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/EditUserInforViewController.h"
#include "src/app/FavoriteCell.h"
#include "src/app/FavoriteViewController.h"
#include "src/app/FeedbackViewController.h"
#include "src/app/LoginViewController.h"
#include "src/app/RegisterViewController.h"
#include "src/bus/BusCollectionItem.h"
#include "src/bus/BusCollectionViewController.h"
#include "src/bus/BusRealCell.h"
#include "src/bus/RealBusTimeViewController.h"
#include "src/driving/BestTrickCarViewController.h"
#include "src/driving/CollectionRoadViewController.h"
#include "src/driving/ParkingViewController.h"
#include "src/driving/TrafficAlertsViewController.h"
#include "src/map/MapPointAnnotations.h"
#include "src/nearby/WeatherSecretary.h"
#include "src/roles/CollectionRoadTarget.h"
#include "src/startup/AllScreens.h"
#include "src/trip/DailyItineraryViewController.h"
#include "tests/src/app/support/form_test.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using platform::ui::localized;

// Whether the text holds a Chinese character: a UTF-8 lead byte of U+4000 to U+9FFF
// (the CJK unified ideographs and the block before them).
bool hasChinese(const std::string& text) {
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]), b1 = static_cast<unsigned char>(text[i + 1]);
    if (b0 >= 0xE4 && b0 <= 0xE9 && (b1 & 0xC0) == 0x80) return true;
  }
  return false;
}

class ServerRefusalsTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    platform::ui::setLanguage("zh-Hans");
    registerAllScreens();
    // As the app's start sets it: the geographic service of the stand-in server.
    platform::map::SearchClient::setDefaultServiceAddress(platform::base::textOf(config(), "HttpServerGeoAddr"));
    platform::map::SearchClient::setDefaultKey(platform::base::textOf(config(), "MapSdk_Formal_Key"));
  }
  void TearDown() override {
    platform::device::LocationSimulator::reset();
    platform::map::SearchClient::setDefaultServiceAddress("");
    platform::map::SearchClient::setDefaultKey("");
    FormTest::TearDown();
  }

  // A screen made by its class name, as the app makes it, in front in the window.
  template <class Screen = platform::ui::ViewController>
  std::shared_ptr<Screen> open(const std::string& className, const std::string& interfaceFile = "") {
    auto screen = std::dynamic_pointer_cast<Screen>(ScreenRegistry::shared().create(className, interfaceFile));
    EXPECT_TRUE(screen) << className;
    if (screen) nav_ = show(screen);
    return screen;
  }

  // What the app says from now until it has said `words` or shown an alert:
  // alert messages and short texts over the screen, each once. The alert is answered.
  std::vector<std::string> said(const std::string& words) {
    std::vector<std::string> texts;
    auto note = [&](const std::string& text) {
      if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    };
    std::function<void(const platform::ui::View&)> shortTexts = [&](const platform::ui::View& view) {
      for (const auto& hud : platform::ui::ProgressHUD::visibleHUDs(view))
        if (hud->mode() == platform::ui::ProgressHUDMode::Text) note(hud->labelText());
      for (const auto& sub : view.subviews()) shortTexts(*sub);
    };
    const auto heard = [&] {
      shortTexts(*window());
      const auto alert = alertMessage();
      if (alert) note(*alert);
      return alert || std::find(texts.begin(), texts.end(), words) != texts.end();
    };
    waitFor(heard);
    if (alertMessage()) tapAlertButton(0);
    clock().advance(2);  // a short text goes
    drain();
    return texts;
  }

  // Taps the view once nothing lies over it: the screen's wait overlay gone with
  // the reply it waited for, a short text gone with its second. `current` answers
  // the view as it is now (a table may rebuild its cells meanwhile); `point` is in
  // the view's coordinates, none: its middle.
  void tapOnceReachable(const std::function<std::shared_ptr<platform::ui::View>()>& current,
                        std::optional<platform::base::Point> point = std::nullopt) {
    auto reachable = [&]() -> std::optional<platform::base::Point> {
      layout();
      auto view = current();
      if (!view || !view->window()) return std::nullopt;
      const auto at = point ? view->convert(*point, nullptr) : platform::ui::TouchDriver::centerOf(*view);
      auto hit = window()->hitTest(at, nullptr);
      if (hit && (hit == view || hit->isDescendantOf(view.get()))) return at;
      return std::nullopt;
    };
    // A bounded wait: time moves on in steps between turns of the main loop.
    for (int step = 0; step < 100 && !reachable(); ++step) {
      clock().advance(0.1);
      platform::base::RunLoop::main().runUntil([] { return false; }, 0.02);
    }
    const auto at = reachable();
    ASSERT_TRUE(at) << "what the finger is to tap stays covered";
    finger().tap(*at);
    drain();
  }
  void tapOnceReachable(const std::shared_ptr<platform::ui::View>& view,
                        std::optional<platform::base::Point> point = std::nullopt) {
    ASSERT_TRUE(view);
    tapOnceReachable([view] { return view; }, point);
  }

  void fillField(const char* placeholderKey, const std::string& text) { fill(localized(placeholderKey), text); }
  bool tap(const char* titleKey) { return tapButton(localized(titleKey)) || tapText(localized(titleKey)); }
  // No request of the app's to the user server is still out.
  static bool userServerIdle() { return ApiClient::sharedClient()->requestsInFlight() == 0; }

  void logInWith(const std::string& name, const std::string& password) {
    auto page = open<LoginViewController>("LoginViewController");
    fill(page->userNameField(), name);
    fill(page->passwordField(), password);
    EXPECT_TRUE(tap("Login"));
  }

  void registerAs(const std::string& name, const std::string& email) {
    auto page = open<RegisterViewController>("RegisterViewController");
    fill(page->userNameField(), name);
    fill(page->passwordField(), "walk_2025");
    fill(page->confirmationField(), "walk_2025");
    fill(page->phoneField(), "13700000001");
    fill(page->emailField(), email);
    EXPECT_TRUE(tap("Register"));
  }

  // Asks for a code to the sample citizen's address, then sets a new password with the
  // mailed code (wrong: another one), the code's hour over or not.
  void resetWithCode(bool late) {
    open("LostPasswordViewController");
    fillField("Registered e-mail address", "citizen@hesha-city.cn");
    ASSERT_TRUE(tap("获取验证码"));
    ASSERT_TRUE(waitFor([&] { return !mailedCode("citizen@hesha-city.cn").empty(); }));
    const std::string code = mailedCode("citizen@hesha-city.cn");
    // The page takes touches again once it has the server's answer.
    ASSERT_TRUE(waitFor([&] { return !sees(localized("Please wait...")); }));
    if (late) clock().advance(61 * 60);
    fillField("Verification code", late ? code : code == "000000" ? "111111" : "000000");
    ASSERT_TRUE(tap("Next"));
    clock().advance(0.5);
    fillField("New password", "hesha2024");
    fillField("New password again", "hesha2024");
    ASSERT_TRUE(tap("Submit"));
  }

  // My Favourites: the first favourite of a tab unfolded, deleted on the server
  // as another device would, then cleared here.
  void clearFavouriteGoneElsewhere(FavoriteViewController::Tab tab) {
    using Tab = FavoriteViewController::Tab;
    signIn("hesha", "hesha2024");
    auto page = open<FavoriteViewController>(FavoriteViewController::kClassName);
    auto listed = [&] { return page->count(tab) > 0 && !page->moreRow().isLoading(); };
    if (tab != Tab::BusStops) {
      ASSERT_TRUE(waitFor([&] { return !page->moreRow().isLoading(); }));
      clock().advance(1.5);  // a short text takes the touches while it shows
      ASSERT_TRUE(tapText(tab == Tab::Places ? "地点" : "路段"));
    }
    ASSERT_TRUE(waitFor(listed));
    drain();
    layout();
    auto first = page->table()->cellForRowAtIndexPath(platform::ui::IndexPath::forRow(0, 0));
    ASSERT_TRUE(first);
    finger().tap(*first);
    drain();
    layout();
    ASSERT_EQ(page->unfoldedRow(), 0);
    const bool stop = tab == Tab::BusStops, place = tab == Tab::Places;
    const auto gone = callServer(stop    ? "Hesha_BusStationCollection_Delete"
                                 : place ? "Hesha_WebService_Delete"
                                         : "Hesha_Road_Delete",
                                 {{stop ? "coltStaId" : place ? "coltServPosId" : "coltRoadId",
                                   stop ? page->stops()[0].identity
                                   : place ? page->places()[0].identity
                                           : page->roads()[0].identity}});
    ASSERT_TRUE(Account::isSuccess(gone)) << gone.dump();
    auto cell = page->table()->cellForRowAtIndexPath(platform::ui::IndexPath::forRow(0, 0));
    auto clear = cell ? cell->contentView()->viewWithTag(stop    ? FavoriteCell::kBusClearTag
                                                         : place ? FavoriteCell::kPlaceClearTag
                                                                 : FavoriteCell::kRoadClearTag)
                      : nullptr;
    ASSERT_TRUE(clear);
    finger().tap(*clear);
  }

  // The daily schedule: a row unfolded, deleted on the server by the method and
  // parameters another device would send, then deleted here.
  void deleteDailyRowGoneElsewhere(int row, const std::string& method, const Record& parameters) {
    signIn("hesha", "hesha2024");
    auto page = open<DailyItineraryViewController>(DailyItineraryViewController::kClassName);
    ASSERT_TRUE(waitFor(userServerIdle));
    drain();
    layout();
    auto table = page->table();
    ASSERT_TRUE(table);
    auto cell = table->cellForRowAtIndexPath(platform::ui::IndexPath::forRow(row, 0));
    ASSERT_TRUE(cell);
    finger().tap(*cell);
    ASSERT_TRUE(waitFor(userServerIdle));
    drain();
    clock().advance(0.5);
    ASSERT_TRUE(Account::isSuccess(callServer(method, parameters)));
    ASSERT_TRUE(tapButton(localized("Delete")));
  }

  // The real-time line of a stop the user had saved, then dropped here; while
  // the line shows, another device saves the stop again; then the star here.
  void saveBusStopSavedElsewhere() {
    signIn("hesha", "hesha2024");
    const auto list = callServer("Hesha_BusLineStation_AllFavQuery", {});
    Record stop;
    for (const auto& favourite : list["result"])
      if (platform::base::textOf(favourite, "flag") == "1") stop = favourite;
    ASSERT_TRUE(stop.is_object()) << list.dump();
    const auto text = [&](const char* key) { return platform::base::textOf(stop, key); };
    ASSERT_TRUE(Account::isSuccess(callServer("Hesha_BusStationCollection_Delete", {{"coltStaId", text("coltStaId")}})));
    auto line = std::dynamic_pointer_cast<RealBusTimeViewController>(
        ScreenRegistry::shared().create("RealBusTimeViewController"));
    ASSERT_TRUE(line);
    line->setBusBaseMsgDic({{"busLineName", text("busLineName")}, {"busLineId", text("busLineId")}});
    nav_ = show(line);
    ASSERT_TRUE(waitFor([&] { return line->table() && line->table()->numberOfRowsInSection(0) > 0; }));
    ASSERT_TRUE(waitFor(userServerIdle));
    clock().advance(2);  // the refresh notice goes
    drain();
    Record again = Record::object();
    for (const char* key : {"busLineId", "busLineName", "flag", "stationId", "busStaName", "originStaName",
                            "teminalStaName", "strank"})
      again[key] = text(key);
    ASSERT_TRUE(Account::isSuccess(callServer("Hesha_BusStationCollection_Add", again)));
    const int row = std::stoi(text("strank"));
    // The stop's row opened, as a tap on it does.
    line->didSelectRowAtIndexPath(*line->table(), platform::ui::IndexPath::forRow(row, 0));
    ASSERT_TRUE(tapAlertButton(0)) << "the hint on setting a get-off reminder, answered";
    clock().advance(0.5);  // and gone
    drain();
    line->table()->scrollToRowAtIndexPath(platform::ui::IndexPath::forRow(row, 0),
                                          platform::ui::TableViewScrollPosition::Middle, false);
    layout();
    auto star = [&]() -> std::shared_ptr<platform::ui::View> {
      auto expanded = std::dynamic_pointer_cast<BusRealSecondCell>(
          line->table()->cellForRowAtIndexPath(platform::ui::IndexPath::forRow(row, 0)));
      return expanded ? expanded->favbtn : nullptr;
    };
    auto shown = std::dynamic_pointer_cast<CustommButton>(star());
    ASSERT_TRUE(shown);
    ASSERT_FALSE(shown->m_pMark) << "not saved, as this device knows";
    tapOnceReachable(star);
  }

  // The road picker over a route across the city centre: its first road ticked and saved.
  void saveFirstRoadAlongTheCentre() {
    auto picker = ScreenRegistry::shared().create(CollectionRoadTarget::kClassName);
    auto target = std::dynamic_pointer_cast<CollectionRoadTarget>(picker);
    auto screen = std::dynamic_pointer_cast<CollectionRoadViewController>(picker);
    ASSERT_TRUE(target && screen);
    using platform::device::LocationSimulator;
    Record points = Record::object();
    for (int i = 0; i < 6; ++i)
      points[std::to_string(i)] = {
          {"latitude", std::to_string(std::lround((LocationSimulator::kCityCentreLatitude - 0.006 + 0.003 * i) * 1e6))},
          {"longitude",
           std::to_string(std::lround((LocationSimulator::kCityCentreLongitude - 0.006 + 0.003 * (i % 3)) * 1e6))}};
    target->getRoadLonLat(points, CollectionRoadTarget::kSaveFavourites);
    // The trip screens lay it over the whole window and keep it while it shows.
    overWindow_ = picker;
    screen->view()->setFrame(window()->bounds());
    window()->addSubview(screen->view());
    ASSERT_TRUE(waitFor([&] { return !screen->table()->isHidden() && !screen->roads().empty(); }));
    drain();
    layout();
    auto first = screen->table()->cellForRowAtIndexPath(platform::ui::IndexPath::forRow(0, 0));
    ASSERT_TRUE(first);
    tapOnceReachable(first);
    auto save = findView(*screen->view(), [](const platform::ui::View& v) {
      auto* button = dynamic_cast<const platform::ui::Button*>(&v);
      return button && button->currentTitle() == localized("Save as favourite roads");
    });
    tapOnceReachable(save);
  }

  // Sends a comment with a contact from the feedback form.
  void sendFeedback(const std::string& comment, const std::string& contact) {
    signIn("hesha", "hesha2024");
    auto page = open<FeedbackViewController>("FeedbackViewController");
    ASSERT_TRUE(waitFor([&] { return !page->categories().empty(); }));
    auto text = findView(*page->view(), [](const platform::ui::View& v) {
      return dynamic_cast<const platform::ui::TextView*>(&v) != nullptr;
    });
    ASSERT_TRUE(text);
    finger().tap(*text);
    finger().type(comment);
    fillField("Where we may answer you", contact);
    ASSERT_TRUE(tap("Submit"));
  }

  std::shared_ptr<platform::ui::NavigationController> nav_;
  std::shared_ptr<platform::ui::ViewController> overWindow_;
};

struct Refusal {
  const char* what;
  // What the app says for it: the server's words, or the app's own for this refusal.
  std::string words;
  std::function<void()> meet;
};

TEST_F(ServerRefusalsTest, EveryRefusalReachesTheUserInChinese) {
  const Refusal refusals[] = {
      // ---- login ----
      {"a wrong password", "密码错误或账号不存在。", [this] { logInWith("xiaoming", "wrong_2024"); }},
      {"an account locked after five wrong passwords", "密码错误次数过多，请1分钟后再试",
       [this] {
         for (int miss = 0; miss < 5; ++miss)
           callServer("Hesha_User_Login", {{"loginName", "xiaoming"}, {"password", UICustommMd5::md5("nope")}});
         logInWith("xiaoming", "walk_2024");
       }},
      // ---- registration ----
      {"a login name in use", "该用户名已被注册", [this] { registerAs("hesha", "walker@hesha-city.cn"); }},
      {"an e-mail address in use", "该邮箱已被注册", [this] { registerAs("walker", "citizen@hesha-city.cn"); }},
      // ---- codes ----
      {"a code asked for once too often in an hour", localized("This entry errors or registered mail does not exist"),
       [this] {
         for (int i = 0; i < 5; ++i) callServer("Hesha_User_SendValidationCode", {{"email", "nobody@hesha-city.cn"}});
         open("LostPasswordViewController");
         fillField("Registered e-mail address", "nobody@hesha-city.cn");
         EXPECT_TRUE(tap("获取验证码"));
       }},
      {"a wrong code", "验证码错误", [this] { resetWithCode(false); }},
      {"a code past its hour", "验证码无效或已过期，请重新获取", [this] { resetWithCode(true); }},
      // ---- the profile ----
      {"an e-mail address of another account", "该邮箱已被其他账号使用",
       [this] {
         signIn("hesha", "hesha2024");
         LocalCfg::saveUserCode("", "hesha", "禾沙市民", "1001", "13800571001", "citizen@hesha-city.cn");
         auto page = open<EditUserInforViewController>("EditUserInforViewController");
         fill(page->emailField(), "xiaoming@hesha-city.cn");
         EXPECT_TRUE(tap("Done"));
       }},
      // ---- feedback ----
      {"a comment of more than 500 characters", "反馈内容过长，请控制在500字以内",
       [this] { sendFeedback(std::string(501 * 3, 'x').replace(0, 3, "长"), "citizen@hesha-city.cn"); }},
      {"a contact of more than 100 characters", "联系方式过长",
       [this] { sendFeedback("K101路早高峰班次太少", std::string(90, 'a') + " citizen@hesha-city.cn"); }},
      // ---- favourites: one deleted on another device while this one shows it ----
      {"a bus stop favourite already gone", "收藏不存在或已删除",
       [this] { clearFavouriteGoneElsewhere(FavoriteViewController::Tab::BusStops); }},
      {"a place favourite already gone", localized("Delete failed"),
       [this] { clearFavouriteGoneElsewhere(FavoriteViewController::Tab::Places); }},
      {"a road favourite already gone", localized("Delete failed"),
       [this] { clearFavouriteGoneElsewhere(FavoriteViewController::Tab::Roads); }},
      {"a bus stop saved on another device meanwhile", "该站点已收藏", [this] { saveBusStopSavedElsewhere(); }},
      {"roads all saved already", "已收藏",
       [this] {
         signIn("hesha", "hesha2024");
         // The first road along a route across the centre, saved once; then again.
         saveFirstRoadAlongTheCentre();
         const auto saved = said("收藏成功");
         ASSERT_FALSE(saved.empty());
         ASSERT_EQ(saved.back(), "收藏成功");
         saveFirstRoadAlongTheCentre();
       }},
      // ---- saved places and trips of the daily schedule, deleted on another device ----
      {"my home already gone", localized("Delete failed."),
       [this] {
         deleteDailyRowGoneElsewhere(2, "Hesha_Daily_HomeOfficeMsgAddOrDelete",
                                     {{"roadType", "A"}, {"editType", "del"}, {"coltRoadId", "6001"}});
       }},
      {"the trip to work already gone", "删除失败",
       [this] {
         deleteDailyRowGoneElsewhere(0, "Hesha_Daily_PlanSaveOrDelet",
                                     {{"tripType", "A"}, {"editType", "del"}, {"tripScheId", "7001"}});
       }},
      // ---- traffic ----
      {"a page of traffic alerts past the last", localized("No more."),
       [this] {
         auto list = open<TrafficAlertsViewController>(TrafficAlertsViewController::kClassName);
         ASSERT_TRUE(waitFor([&] { return !list->isLoading() && !list->alerts().empty(); }));
         clock().advance(2);  // the header's notice goes
         drain();
         // Page after page pulled up, until the server has no more.
         for (size_t before = 0; before != list->alerts().size();) {
           before = list->alerts().size();
           auto table = list->table();
           table->setContentOffset(table->maxContentOffset());
           layout();
           const auto frame = table->convert(table->bounds(), nullptr);
           finger().drag({160, frame.maxY() - 20}, {160, frame.minY() + 20}, 20);
           ASSERT_TRUE(waitFor([&] { return !list->isLoading(); }));
           drain();
         }
       }},
      // ---- parking ----
      {"a car park saved already", "已收藏",
       [this] {
         signIn("hesha", "hesha2024");
         auto map = open<ParkingViewController>(ParkingViewController::kClassName, "ParkingViewController");
         ASSERT_TRUE(waitFor([&] { return !map->carParkPins().empty() && !map->carParks().empty(); }));
         drain();
         // The first car park's card, saved once; then again.
         for (int time = 0; time < 2; ++time) {
           const auto pin = map->carParkPins().front();
           map->GMapView->setCenterCoordinate(pin->coordinate(), false);
           map->GMapView->selectAnnotation(pin, false);  // as a finger on the pin does
           drain();
           layout();
           ASSERT_TRUE(tapText(localized("Favourite")));
           if (time == 0) {
             ASSERT_FALSE(said(localized("Saved as a favourite.")).empty());
           }
         }
       }},
      {"taxi points asked for outside the district", "该区域暂无打车数据",
       [this] {
         // Far west of the city, where no taxi figures are kept.
         platform::device::LocationSimulator::useFixedPosition(30.05, 119.80);
         open<BestTrickCarViewController>(BestTrickCarViewController::kClassName);
         ASSERT_TRUE(tapAlertButton(0)) << "the notice on where taxi points are known";
       }},
      {"a station of the home strip already gone", "删除失败",
       [this] {
         signIn("hesha", "hesha2024");
         auto card = open<WeatherSecretary>("WeatherSecretary");
         auto strip = std::dynamic_pointer_cast<BusCollectionViewController>(card->m_pBusCollectionViewController());
         ASSERT_TRUE(strip);
         ASSERT_TRUE(waitFor([&] { return !strip->bicycles().empty() && !strip->isBusy(); }));
         card->isShowBusUI();  // as the home does once the lists are in
         layout();
         auto item = std::dynamic_pointer_cast<bus::BusCollectionItem>(
             strip->table()->cellForRowAtIndexPath(platform::ui::IndexPath::forRow(0, 0)));
         ASSERT_TRUE(item);
         finger().longPress(platform::ui::TouchDriver::centerOf(*item), BusCollectionViewController::kPressSeconds);
         drain();
         ASSERT_TRUE(strip->isDeleteMode());
         ASSERT_TRUE(Account::isSuccess(
             callServer("Hesha_WebService_Delete", {{"coltServPosId", strip->bicycles()[0].id}})));
         // Every live figure in: none reloads the strip under the finger.
         ASSERT_TRUE(waitFor(userServerIdle));
         drain();
         layout();
         // The left part of the first item's mark's cross, the part the strip shows.
         tapOnceReachable(
             [&]() -> std::shared_ptr<platform::ui::View> {
               auto first = std::dynamic_pointer_cast<bus::BusCollectionItem>(
                   strip->table()->cellForRowAtIndexPath(platform::ui::IndexPath::forRow(0, 0)));
               return first ? first->closeMark() : nullptr;
             },
             platform::base::Point{16, 24});
       }},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    refusal.meet();
    const auto texts = said(refusal.words);
    for (const auto& text : texts) EXPECT_TRUE(hasChinese(text)) << "the app said \"" << text << "\"";
    EXPECT_NE(std::find(texts.begin(), texts.end(), refusal.words), texts.end()) << "the app said none of it";
    // Whatever a case laid over the window goes with it.
    for (const auto& view : std::vector(window()->subviews()))
      if (!window()->rootViewController() || view != window()->rootViewController()->view()) view->removeFromSuperview();
  }
}

}  // namespace
}  // namespace hesha::test
