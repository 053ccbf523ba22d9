#pragma once
// What the parking and taxi map tests share on top of the map fixture: the
// screens registered, the map-cloud keys stored, the position at the city
// centre, a wait for every request and search the screen chains, the name
// of the image a pin shows, and a scripted user and map server for the
// exact requests and the races.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/map/annotation.h"
#include "platform/map/map_view.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "src/driving/DrivingRegistration.h"
#include "src/driving/ParkingViewController.h"
#include "src/map/BaseMapViewController.h"
#include "src/map/MapPointAnnotations.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {

class DrivingMapTest : public MapScreenTest {
 protected:
  static constexpr const char* kMapKey = "b3f1c7e29a4d4e0f8c6a5d2e1f7b9c30";
  static constexpr const char* kParkingTable = "100231";

  void SetUp() override {
    MapScreenTest::SetUp();
    registerParkingScreens();
    ParkingViewController::forgetLastFix();
    setKeyValue("LBS_AK", kMapKey);
    setKeyValue("LBS_PARKING_TABLE", kParkingTable);
  }
  void TearDown() override {
    if (fake_) fake_->releaseAll();
    MapScreenTest::TearDown();
  }

  // The user and map servers answer from a script from now on (the geographic search stays the stand-in's).
  FakeHttpServer& scripted() {
    if (!fake_) {
      fake_ = std::make_unique<FakeHttpServer>();
      config_["HttpServerUserAddr"] = fake_->baseUrl() + "hesha";
      config_["HttpServerMapAddr"] = fake_->baseUrl() + "lbs/";
      reinstallFactory();
    }
    return *fake_;
  }
  // The map points a pick's bubble must show whole in: near each edge and a corner.
  static std::vector<platform::base::Point> edgeTaps(const platform::base::Rect& map) {
    return {{map.maxX() - 12, 250}, {map.minX() + 12, 250}, {160, map.minY() + 12}, {map.maxX() - 40, map.minY() + 30}};
  }
  // That the pin's view (its bubble) lies inside the part of the map the screen leaves in sight.
  static void expectShownWhole(BaseMapViewController& screen, const platform::map::Annotation* pin) {
    auto bubble = screen.GMapView->viewForAnnotation(pin);
    ASSERT_TRUE(bubble && bubble->window());
    const auto shown = bubble->convert(bubble->bounds(), screen.GMapView.get());
    const auto seen = screen.visibleMapArea();
    EXPECT_GE(shown.minX(), seen.minX());
    EXPECT_LE(shown.maxX(), seen.maxX());
    EXPECT_GE(shown.minY(), seen.minY());
    EXPECT_LE(shown.maxY(), seen.maxY());
  }
  std::string userPath(const char* method) const { return "/hesha/" + platform::base::textOf(config_, method); }
  std::string cloudPath() const { return "/lbs/" + platform::base::textOf(config_, "HttpSeverMapName"); }
  std::vector<RecordedRequest> requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> out;
    if (fake_)
      for (auto& r : fake_->requests())
        if (r.path == path) out.push_back(r);
    return out;
  }

  // Until no request or search is out: each reply may send the next (map-cloud, live, place search).
  void settle() {
    for (int round = 0; round < 20; ++round) {
      EXPECT_TRUE(waitFor([&] { return idle(); }));
      drain();
      drain();
      if (idle()) return;
    }
  }

  static std::string imageName(const std::shared_ptr<platform::render::Image>& image) {
    if (!image) return "";
    for (const char* name :
         {"parkingpin", "parkingpinred", "parkingpinyellow", "parkingpingreen", "parkingPressed", "parkingpinredpr",
          "parkingpinyellowpr", "parkingpingreenpr", "pickPosition", "pin_red", "taxipoint"})
      if (platform::render::imageNamed(name) == image) return name;
    return "?";
  }
  std::string pinImage(const platform::map::MapView& map, const platform::map::Annotation* pin) {
    auto view = map.viewForAnnotation(pin);
    return view ? imageName(view->image()) : "";
  }
  // The words drawn on a pin ("" for none).
  std::string pinText(const platform::map::MapView& map, const platform::map::Annotation* pin) {
    auto view = map.viewForAnnotation(pin);
    if (!view) return "";
    for (const auto& sub : view->subviews())
      if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(sub)) return label->text();
    return "";
  }

  std::unique_ptr<FakeHttpServer> fake_;
};

}  // namespace hesha::test
