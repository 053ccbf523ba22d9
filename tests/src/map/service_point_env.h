#pragma once
// What the tests of the two service-point maps (service stations, "Around
// Me") share: the screen opened as the home tile or the favourites screen
// opens it, the location simulator, the map-cloud search on the stand-in or
// on a scripted fake, and readers of what the map shows.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/device/location.h"
#include "platform/map/map_view.h"
#include "platform/render/image.h"
#include "platform/ui/button.h"
#include "platform/ui/progress_hud.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/SharedWidgetClasses.h"
#include "src/map/CallOutAnnotationVifew.h"
#include "src/map/CustommMapCell.h"
#include "src/map/MapPointAnnotations.h"
#include "src/map/POIAnnotation.h"
#include "src/map/ServicePointMap.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {

using platform::base::Record;

// The shared search history as its file holds it; a search added to it.
inline std::vector<std::string> storedSearches() {
  history::Store searches(history::serviceSearches());
  searches.read();
  return searches.texts();
}
inline std::vector<std::string> addSearch(const std::string& text) {
  history::Store searches(history::serviceSearches());
  searches.add(text);
  return searches.texts();
}

class ServicePointTest : public MapScreenTest {
 protected:
  void SetUp() override {
    MapScreenTest::SetUp();
    platform::device::LocationSimulator::reset();
    registerSharedWidgetClasses();
  }
  void TearDown() override {
    screen_.reset();
    platform::device::LocationSimulator::reset();
    MapScreenTest::TearDown();
  }

  // No fix comes (the track's first point lies far ahead).
  static void noFix() {
    platform::device::LocationSimulator::useTrack({{1e6, platform::device::LocationSimulator::kCityCentreLatitude,
                                                    platform::device::LocationSimulator::kCityCentreLongitude}});
  }

  // The map-cloud search goes to the fake from now on.
  // The keys are stored up front: the fake table takes any.
  void useFakeCloud() {
    config_["HttpServerMapAddr"] = cloud_.baseUrl() + "lbs/";
    reinstallFactory();
    setKeyValue("LBS_AK", "AK1");
    setKeyValue("LBS_SERVICE_TABLE", "T1");
  }
  std::string cloudPath() const { return "/lbs/" + platform::base::textOf(config_, "HttpSeverMapName"); }
  void answerCloud(const Record& reply, bool hold = false) {
    auto r = FakeReply::json(reply.dump());
    r.hold = hold;
    cloud_.on(cloudPath(), r);
  }
  static Record row(const std::string& name, double lon, double lat, const std::string& address = "",
                    const std::string& tel = "") {
    return {{"_name", name}, {"_location", fmt::format("{:f},{:f}", lon, lat)}, {"_address", address}, {"tel", tel}};
  }
  static Record rows(std::vector<Record> list) {
    Record datas = Record::array();
    for (auto& r : list) datas.push_back(std::move(r));
    return {{"status", 1}, {"count", datas.size()}, {"datas", datas}};
  }

  // Opens the screen by name; the preset goes in before the push, as the favourites screen does.
  template <class Screen>
  std::shared_ptr<Screen> open(const char* className, const Record& preset = Record()) {
    auto screen = std::dynamic_pointer_cast<Screen>(ScreenRegistry::shared().create(className));
    EXPECT_TRUE(screen);
    if (!screen) return nullptr;
    if (!preset.is_null()) std::dynamic_pointer_cast<FavoritePlaceTarget>(screen)->setM_pSearchDataAry(preset);
    screen_ = screen;
    push(screen);
    return screen;
  }
  // Waits for the first fix to be taken (the centre moves off (0, 0)).
  bool waitForFix() {
    return waitFor([&] { return screen_->centre().latitude != 0; });
  }
  // Waits until the map-cloud keys are stored (the screen fetches them at load).
  bool waitForKeys() {
    return waitFor([&] { return keyValue("LBS_AK").has_value() && keyValue("LBS_SERVICE_TABLE").has_value(); });
  }

  std::vector<std::shared_ptr<BasicMapAnnotation>> pins() const {
    std::vector<std::shared_ptr<BasicMapAnnotation>> found;
    for (const auto& a : screen_->GMapView->annotations())
      if (auto pin = std::dynamic_pointer_cast<BasicMapAnnotation>(a)) found.push_back(pin);
    return found;
  }
  size_t count(auto predicate) const {
    size_t n = 0;
    for (const auto& a : screen_->GMapView->annotations()) n += predicate(a) ? 1 : 0;
    return n;
  }
  size_t callouts() const {
    return count([](const auto& a) { return std::dynamic_pointer_cast<CalloutMapAnnotation>(a) != nullptr; });
  }
  size_t centreMarkers() const {
    return count([](const auto& a) { return std::dynamic_pointer_cast<ReGeocodeAnnotation>(a) != nullptr; });
  }
  // Whether every pin on the map shows the image of that name (false without pins).
  bool pinsShow(const std::string& image) const {
    auto expected = platform::render::imageNamed(image);
    auto all = pins();
    if (!expected || all.empty()) return false;
    for (const auto& pin : all) {
      // The view the screen makes for the pin (the map makes views only near the screen).
      auto view = screen_->viewForAnnotation(*screen_->GMapView, pin);
      if (!view || view->image() != expected) return false;
    }
    return true;
  }
  bool overlayShows() const {
    for (const auto& hud : platform::ui::ProgressHUD::visibleHUDs(*screen_->view()))
      if (!hud->isHidden() && hud->alpha() > 0.01) return true;
    return false;
  }
  // Chooses a category as the strip does, overlay or not.
  void chooseCategory(long tag) {
    platform::base::NotificationCenter::defaultCenter().post(
        kTelescopicOptionsNotice,
        std::dynamic_pointer_cast<platform::ui::Button>(screen_->optionStrip()->viewWithTag(int(tag))));
    drain();
  }
  // Whether a visible text holds part.
  bool seesPart(const std::string& part) {
    for (const auto& text : visibleTexts())
      if (text.find(part) != std::string::npos) return true;
    return false;
  }
  // The card in the open callout.
  std::shared_ptr<CustommMapCell> card() const {
    if (!screen_->callout()) return nullptr;
    auto bubble = std::dynamic_pointer_cast<CallOutAnnotationVifew>(
        screen_->GMapView->viewForAnnotation(screen_->callout().get()));
    if (!bubble || !bubble->contentView() || bubble->contentView()->subviews().empty()) return nullptr;
    return std::dynamic_pointer_cast<CustommMapCell>(bubble->contentView()->subviews().front());
  }
  // Selects a pin as a finger on its view would.
  void select(const std::shared_ptr<BasicMapAnnotation>& pin) {
    screen_->GMapView->selectAnnotation(pin, false);
    drain();
  }
  // Taps an option of the category strip by its tag.
  bool tapCategory(long tag) {
    // The waiting overlay takes the touches while it shows.
    if (!waitFor([&] { return !overlayShows(); })) return false;
    layout();
    auto option = screen_->optionStrip()->viewWithTag(tag);
    if (!option) return false;
    return finger().tap(*option);
  }
  void type(const std::string& text) {
    screen_->searchField()->setText(text);
    drain();
  }
  // Waits until the search has ended (the overlay gone, or an alert up).
  bool searched() {
    return waitFor([&] { return !overlayShows() || !alerts().empty(); });
  }

  FakeHttpServer cloud_;
  std::shared_ptr<ServicePointMapViewController> screen_;
};

}  // namespace hesha::test
