#pragma once
// What the trip screen tests share: the map fixture with the geographic
// service and the user server scripted, the trip screens registered, and
// stand-ins for the screens the trip start page opens by class name, which
// record what they were handed.
#include <chrono>
#include <memory>
#include <string>

#include "platform/base/record.h"
#include "platform/device/location.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/SharedWidgetClasses.h"
#include "src/roles/ByCarDetailRole.h"
#include "src/roles/PlanListRole.h"
#include "src/roles/TravelResultTarget.h"
#include "src/trip/TripScreens.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {

// Sets the virtual wall clock to a time of day in the city (GMT+8): it starts
// at 2026-01-01 00:00 UTC, 08:00 in the city, and keeps that city day.
inline void setCityTime(platform::base::VirtualClock& clock, int hour, int minute) {
  clock.setWall(std::chrono::system_clock::time_point(std::chrono::seconds(1'767'225'600 + ((hour - 8) * 60 + minute) * 60)));
}

struct PlacesStub : BasicViewController, PlanListRole, ByCarDetailRole, TravelResultTarget {
  void setPlaces(const platform::base::Record& startPoi, const platform::base::Record& endPoi) override {
    start = startPoi;
    end = endPoi;
  }
  void setStartCity(const std::string& city) override { startCity = city; }
  void setEndCity(const std::string& city) override { endCity = city; }
  std::string name;
  platform::base::Record start, end;
  std::string startCity, endCity;
};

class TripScreenTest : public MapScreenTest {
 protected:
  void SetUp() override {
    MapScreenTest::SetUp();
    platform::device::LocationSimulator::reset();
    useFakeGeo(geo_);
    config_["HttpServerUserAddr"] = user_.baseUrl() + "hesha";
    reinstallFactory();
    registerSharedWidgetClasses();
    registerTripScreens();
    for (const char* name : {"PlaningListViewController", ByCarDetailRole::kClassName, TravelResultTarget::kClassName})
      registerScreen(name, [this, name] {
        auto stub = std::make_shared<PlacesStub>();
        stub->name = name;
        opened_ = stub;
        return stub;
      });
  }
  void TearDown() override {
    opened_.reset();
    platform::device::LocationSimulator::reset();
    MapScreenTest::TearDown();
  }

  // The user-server path of a configured method.
  std::string userPath(const std::optional<std::string>& method) { return "/hesha/" + method.value_or(""); }
  LocalCfg& cfg() { return *factory()->getLocalCfg(); }
  size_t requestsTo(const std::string& path) {
    size_t n = 0;
    for (const auto& r : user_.requests()) n += r.path == path;
    return n;
  }

  FakeHttpServer geo_;
  FakeHttpServer user_;
  std::shared_ptr<PlacesStub> opened_;
};

}  // namespace hesha::test
