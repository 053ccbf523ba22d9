// A new user's first visit to parking, as the app meets it on a fresh
// install: the launch, the guide paged through while the start-up fetches
// answer, the start button, the parking tile, the first position fix. The
// map must show the city's car parks with their live figures, not the map's
// own places.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/device/location.h"
#include "platform/map/search_client.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "server/citysim.h"
#include "server/store.h"
#include "src/driving/ParkingViewController.h"
#include "src/startup/AllScreens.h"
#include "tests/src/app/support/launch_test_env.h"
#include "tests/support/fake_http_server.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using platform::base::textOf;

class FirstParkingVisitTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    registerAllScreens();
    ParkingViewController::forgetLastFix();
    // The map-cloud key comes from a server of its own here, the stand-in's
    // key and table ids, so that the test says when it answers: a phone
    // whose network is slower than its position.
    auto& store = server().store();
    keys_ = Record{{"ak", *store.systemParam(citysim::param::kMapCloudKey)},
                   {"tableList",
                    {{{"tabType", "E"}, {"lbsId", *store.systemParam(citysim::param::kParkingTable)}},
                     {{"tabType", "C"}, {"lbsId", *store.systemParam(citysim::param::kBicycleTable)}},
                     {{"tabType", "F"}, {"lbsId", *store.systemParam(citysim::param::kServiceTable)}}}}}
                .dump();
    keyServer_.on("/keys", FakeReply::json(keys_));
    config_["Ostrel_LBS_Query"] = keyServer_.baseUrl() + "keys";
  }
  void TearDown() override {
    keyServer_.releaseAll();
    platform::map::SearchClient::setDefaultServiceAddress("");
    platform::map::SearchClient::setDefaultKey("");
    LaunchTest::TearDown();
  }

  // Time goes by as on the phone: each reply may send the next request; moves and fixes come.
  void settle(double seconds) { settleAsOnThePhone(seconds, textOf(config(), "HttpServerGeoAddr")); }

  FakeHttpServer keyServer_;
  std::string keys_;
};

TEST_F(FirstParkingVisitTest, ShowsTheCityCarParksWithTheirLiveFigures) {
  auto app = launch();
  ASSERT_TRUE(app->guidePage()) << "a fresh sandbox starts with the guide";
  // The user pages through the guide meanwhile.
  waitForStartReplies();
  startFromGuide();
  settle(2);
  // From here a key asked for comes only after the map's first fix: the first
  // search has the key the start fetched, or none.
  auto slow = FakeReply::json(keys_);
  slow.hold = true;
  keyServer_.on("/keys", slow);
  // A phone that lets the app know where it is: the first fix comes as the map appears.
  platform::device::LocationServices::setEnabled(true);
  platform::device::LocationServices::setAuthorizationStatus(
      platform::device::AuthorizationStatus::AuthorizedWhenInUse);
  ASSERT_TRUE(tapText(platform::ui::localized("Parking")));
  ASSERT_TRUE(waitFor([&] { return ParkingViewController::lastFix().has_value(); }));
  // Whatever is asked from now on answers at once; what waits answers now.
  keyServer_.on("/keys", FakeReply::json(keys_));
  keyServer_.releaseAll();
  settle(3);

  auto parking = std::dynamic_pointer_cast<ParkingViewController>(app->getMianNav()->topViewController());
  ASSERT_TRUE(parking);
  const auto& parks = parking->carParks();
  ASSERT_GE(parks.size(), 6u);
  // Every one a car park of the city's table, with the live figure asked for it; the counters on line have one.
  for (const auto& park : parks) {
    EXPECT_FALSE(textOf(park, "park_id").empty()) << park.dump();
    EXPECT_TRUE(park.contains("avainum")) << park.dump();
  }
  const auto live = std::count_if(parks.begin(), parks.end(), [](const auto& park) {
    return textOf(park, "avainum") != "-1";
  });
  EXPECT_GE(live, 5);
  EXPECT_EQ(parking->carParkPins().size(), parks.size());
}

}  // namespace
}  // namespace hesha::test
