#pragma once
// What the plan screens' tests share: the geographic service and the user
// server's bicycle method on scripted fakes, the recorded transit and
// driving answers, the two places of a trip, and one stub screen standing
// in for the screens the plan screens open by class name (show-in-map,
// real-time arrivals, the favourite-road picker, parking), recording what
// each was handed.
#include <gtest/gtest.h>

#include "platform/map/search_records.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/map/PlanRecords.h"
#include "src/roles/BusLineRole.h"
#include "src/roles/CollectionRoadTarget.h"
#include "src/roles/FavoritePlaceTarget.h"
#include "src/roles/ShowInMapRole.h"
#include "src/trip/TripRegistration.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {

using platform::base::Record;

class StubScreen : public BasicViewController,
                   public ShowInMapRole,
                   public BusLineRole,
                   public CollectionRoadTarget,
                   public FavoritePlaceTarget {
 public:
  void setM_pMapSearchMsgDic(const Record& request) override { received["request"] = request; }
  void setPlanEnds(double startLat, double startLon, double endLat, double endLon) override {
    received["ends"] = {startLat, startLon, endLat, endLon};
  }
  void setBusBaseMsgDic(const Record& input) override { received["line"] = input; }
  void getRoadLonLat(const Record& points, int mode) override {
    received["points"] = points;
    received["mode"] = mode;
  }
  void setM_pRecodeStr(const std::string& recode) override { received["recode"] = recode; }
  Record received = Record::object();
};

class TripPlansTest : public MapScreenTest {
 protected:
  void SetUp() override {
    MapScreenTest::SetUp();
    useFakeGeo(geo_);
    config_["HttpServerUserAddr"] = user_.baseUrl() + "hesha";
    reinstallFactory();
    user_.on(bicyclePath(), FakeReply::json(R"({"success":true,"id":"0","startBicycle":{}})"));
    registerPlanScreens();
    for (const char* name :
         {"BusinMap", "RealBusTimeViewController", "CollectionRoadViewController", "ParkingViewController"})
      registerScreen(name, [this, name] {
        auto stub = std::make_shared<StubScreen>();
        stubs_[name] = stub;
        return stub;
      });
  }
  void TearDown() override {
    stubs_.clear();
    MapScreenTest::TearDown();
  }

  std::string bicyclePath() const { return "/hesha/" + platform::base::textOf(config_, "Hesha_BicyclePlan_Query"); }
  static std::vector<RecordedRequest> requestsTo(FakeHttpServer& server, const std::string& path) {
    std::vector<RecordedRequest> found;
    for (auto& request : server.requests())
      if (request.path == path) found.push_back(request);
    return found;
  }
  std::vector<RecordedRequest> routeRequests(const std::string& kind) { return requestsTo(geo_, "/geo/route/" + kind); }
  // The route answer the fake gives to every search of a kind.
  void answer(const std::string& kind, const map::Route& route) {
    Record reply = {{"status", "1"}, {"info", "OK"}, {"route", map::recordOf(route)}};
    geo_.on("/geo/route/" + kind, FakeReply::json(reply.dump()));
  }

  static Record place(const std::string& name, map::Coordinate at, const std::string& city = "禾沙市") {
    return {{"name", name}, {"city", city}, {"location", map::recordOf(at)}};
  }
  Record startPlace() const { return place("古荡路", home_); }
  Record endPlace() const { return place("建国路", office_); }

  // Walk 300 m, 5路(a--b) 4000 m with 6 via stops; walk 120 m, 12路(c--d)
  // 2550.6 m with 3; a final walk of 80 m. Without the middle line the
  // legs shift (a walk lands on a bus row); the roads name the first walk's steps.
  map::Route transitRoute(bool middleLine = true, const std::string& firstRoad = "",
                          const std::string& lastRoad = "") const {
    map::Route r;
    r.origin = home_;
    r.destination = office_;
    const auto a = north(home_, 300), b = north(home_, 4300), c = north(home_, 4420), d = north(home_, 6970);
    auto first = step({home_, north(home_, 100)}, 100, "向北步行100米");
    auto second = step({north(home_, 100), a}, 200, "沿古荡路步行200米");
    first.road = firstRoad;
    second.road = lastRoad;
    std::vector<std::shared_ptr<map::BusLine>> middle;
    if (middleLine) middle.push_back(line("12路(c--d)", 2550.6, 3, {c, d}));
    r.transits.push_back(transit({
        segment(walk({first, second}, home_, a), {line("5路(a--b)", 4000, 6, {a, b})}),
        segment(walk({step({b, c}, 120, "步行120米")}, b, c), middle),
        segment(walk({step({d, office_}, 80, "到达终点")}, d, office_)),
    }));
    return r;
  }
  // Two paths: 12345 m of 8 steps and 999 m of 3.
  map::Route drivingRoute() const {
    map::Route r;
    r.origin = home_;
    r.destination = office_;
    std::vector<map::Step> eight, three;
    for (int i = 0; i < 8; ++i)
      eight.push_back(
          step({north(home_, i * 100.0), north(home_, i * 100.0 + 100)}, 100, fmt::format("第{}步", i + 1)));
    for (int i = 0; i < 3; ++i)
      three.push_back(
          step({north(home_, i * 300.0), north(home_, i * 300.0 + 300)}, 333, fmt::format("路段{}", i + 1)));
    r.paths.push_back(path(eight, 12345, 1500));
    r.paths.push_back(path(three, 999, 200));
    return r;
  }

  std::shared_ptr<StubScreen> stub(const std::string& name) {
    auto it = stubs_.find(name);
    return it == stubs_.end() ? nullptr : it->second;
  }
  std::shared_ptr<platform::ui::ViewController> top() const { return nav_->viewControllers().back(); }

  FakeHttpServer geo_;
  FakeHttpServer user_;
  std::map<std::string, std::shared_ptr<StubScreen>> stubs_;
  const map::Coordinate home_{30.2415, 120.1025};
  const map::Coordinate office_{30.2890, 120.1800};
};

}  // namespace hesha::test
