// A new user's first visit to parking, as the app meets it on a fresh
// install: the launch, the guide paged through while the start-up fetches
// answer, the start button, the parking tile, the first position fix. The
// map must show the city's car parks with their live figures, not the map's
// own places.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/map/search_client.h"
#include "platform/net/http_client.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "src/Network/ApiClient.h"
#include "src/driving/ParkingViewController.h"
#include "src/startup/AllScreens.h"
#include "tests/src/app/support/launch_test_env.h"

namespace hesha::test {
namespace {

using platform::base::textOf;

class FirstParkingVisitTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    registerAllScreens();
    ParkingViewController::forgetLastFix();
  }
  void TearDown() override {
    platform::map::SearchClient::setDefaultServiceAddress("");
    platform::map::SearchClient::setDefaultKey("");
    LaunchTest::TearDown();
  }

  // No request to the user, map or geographic server is out.
  bool idle() {
    auto user = ApiClient::sharedClient(), map = ApiClient::sharedMapClient();
    auto geo = platform::net::HttpClient::shared(textOf(config(), "HttpServerGeoAddr"));
    return (!user || user->requestsInFlight() == 0) && (!map || map->requestsInFlight() == 0) &&
           geo->requestsInFlight() == 0;
  }
  // Time goes by as on the phone: each reply may send the next request; moves and fixes come.
  void settle(double seconds) {
    for (double t = 0; t < seconds; t += 0.1) {
      EXPECT_TRUE(waitFor([&] { return idle(); }));
      drain();
      clock().advance(0.1);
      drain();
    }
    EXPECT_TRUE(waitFor([&] { return idle(); }));
    drain();
    layout();
  }
};

TEST_F(FirstParkingVisitTest, ShowsTheCityCarParksWithTheirLiveFigures) {
  auto app = launch();
  ASSERT_TRUE(app->guidePage()) << "a fresh sandbox starts with the guide";
  // The user pages through the guide meanwhile.
  waitForStartReplies();
  startFromGuide();
  settle(2);
  ASSERT_TRUE(tapText(platform::ui::localized("Parking")));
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
