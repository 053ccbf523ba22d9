#pragma once
// What the bus screen tests share on top of the user-center fixture: the bus
// screens registered, English texts, a scripted user server, and a line of
// four stops to open the real-time screen on.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/device/location.h"
#include "src/bus/BusScreens.h"
#include "src/bus/RealBusTimeViewController.h"
#include "tests/src/app/user_center_lists_env.h"
#include "tests/src/bus/screen_reads.h"

namespace hesha::test {

class BusScreenTest : public UserCenterListTest {
 protected:
  void SetUp() override {
    UserCenterListTest::SetUp();
    registerBusScreens();
  }

  // Every bus method of the fake answers from here; set before opening.
  void useFake() {
    useFakeServer(fake_);
    onMethod("Hesha_BusLine_DetailsQuery", FakeReply::json(lineReply()));
    onMethod("Hesha_BusLineRealData_Query", FakeReply::json(R"({"success":true,"vehiclePos":[]})"));
    onMethod("Hesa_BusLineStation_FavQuery", FakeReply::json(R"({"success":true,"busLines":[]})"));
    onMethod("Hesha_BusTime_Query", FakeReply::json(R"({"success":true,"duras":[]})"));
  }
  void onMethod(const std::string& key, FakeReply reply) {
    fake_.on(fakePath(platform::base::textOf(config_, key)), std::move(reply));
  }
  std::vector<RecordedRequest> requestsTo(const std::string& key) const {
    std::vector<RecordedRequest> found;
    for (auto& request : fake_.requests())
      if (request.path == fakePath(platform::base::textOf(config_, key))) found.push_back(request);
    return found;
  }
  size_t countOf(const std::string& key) const { return requestsTo(key).size(); }

  // A line of four stops, A站 to D站, each with coordinates; a longer one
  // goes on with 第5站, 第6站, ….
  static std::string lineReply(const std::string& flag = "1", int count = 4) {
    platform::base::Record stops = platform::base::Record::array();
    const char* names[] = {"A站", "B站", "C站", "D站"};
    for (int i = 0; i < count; ++i)
      stops.push_back({{"stationId", "S" + std::to_string(i)},
                       {"stationName", i < 4 ? std::string(names[i]) : "第" + std::to_string(i + 1) + "站"},
                       {"strank", std::to_string(i)},
                       {"geoLat", std::to_string(30.1 + i * 0.01)},
                       {"geoLon", "120.1"}});
    return platform::base::Record{{"success", true},
                                  {"busLine",
                                   {{"busLineId", "L12"},
                                    {"busLineName", "12路"},
                                    {"flag", flag},
                                    {"startStation", "A站"},
                                    {"endStation", "D站"},
                                    {"startTime", "00:00"},
                                    {"endTime", "23:59"},
                                    {"stations", stops}}}}
        .dump();
  }
  static std::string vehicles(const std::string& list) { return R"({"success":true,"vehiclePos":)" + list + "}"; }

  // Pushes the real-time screen for the line (a favourite when given) and lets it appear.
  std::shared_ptr<RealBusTimeViewController> openLine(const platform::base::Record& input = {{"busLineName", "12路"},
                                                                                             {"busLineId", "L12"}},
                                                      const platform::base::Record* favourite = nullptr,
                                                      const std::string& from = "") {
    auto screen = std::make_shared<RealBusTimeViewController>();
    screen->setBusBaseMsgDic(input);
    if (favourite) screen->initWithFavStationData(*favourite, from);
    nav_->pushViewController(screen, false);
    drain();
    layout();
    return screen;
  }
  // Waits for the line's stops to show.
  bool waitForStops(RealBusTimeViewController& screen, int count = 4) {
    return waitFor([&] { return screen.table() && screen.table()->numberOfRowsInSection(0) == count; });
  }
  bool waitForCount(const std::string& key, size_t count) {
    return waitFor([&] { return countOf(key) >= count; });
  }

  void authoriseLocation() {
    platform::device::LocationServices::setEnabled(true);
    platform::device::LocationServices::setAuthorizationStatus(platform::device::AuthorizationStatus::AuthorizedAlways);
  }

  FakeHttpServer fake_;
};

}  // namespace hesha::test
