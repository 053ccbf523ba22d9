/*
 * Tests the traffic feed against a fake HTTP server that SetUp makes the feed's static service
 * address. The fixture's shared TrafficFeed reads the current map view through one callback and
 * hands each new list of roads to a second. Each test drives it by switching it on, moving or
 * showing the view and advancing the test clock by kSeconds. It then calls settle so answers come
 * back through the main run loop, and checks request counts, query values, the feed's state and
 * what was handed on. The last test checks the free polyline parser on its own.
 */
#include "platform/map/traffic_feed.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/map/traffic.h"
#include "platform/net/http_client.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_env.h"

using namespace platform::map;
using hesha::test::FakeReply;

namespace {

// One road whose congestion status tells the answers apart.
FakeReply roadWithStatus(int status) {
  // Only the road's status varies between replies; its polyline has two points differing in
  // longitude alone, so the first test can read 120.16 back from the second point.
  return FakeReply::json(R"({"status":1,"time":"08:15","roads":[{"name":"中山路","status":)" + std::to_string(status) +
                         R"(,"polyline":"120.150000,30.270000;120.160000,30.270000"}]})");
}

// A held reply waits in the server until a release call, which lets a test decide which of two
// answers lands first.
FakeReply held(FakeReply reply) {
  reply.hold = true;
  return reply;
}

// Gives a square region of the given span about a centre, e.g. around(30.27, 120.15, 0.01).
CoordinateRegion around(double latitude, double longitude, double span) {
  return {{latitude, longitude}, {span, span}};
}

class TrafficFeedTest : public hesha::test::MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    // The address is static and outlives the feed, so TearDown sets it back to empty.
    TrafficFeed::setServiceAddress(server.baseUrl() + "geo/");
    TrafficFeed::setServiceKey("test-key");
    // Both callbacks capture the fixture, so a test that reassigns view changes what the next ask
    // sees.
    feed = std::make_shared<TrafficFeed>([this] { return view; },
                                         [this](const std::vector<TrafficRoad>& roads) { handed.push_back(roads); });
  }
  void TearDown() override {
    // The feed goes first so nothing new is asked; then held replies are let go and settled, so no
    // answer arrives after the fixture ends.
    feed.reset();
    server.releaseAll();
    settle();
    TrafficFeed::setServiceAddress("");
    MainLoopTest::TearDown();
  }
  // Runs what is due, then waits until every answer has reached the main loop and delivers it.
  void settle() {
    auto& loop = platform::base::RunLoop::main();
    loop.runUntilIdle();
    // Waits on the shared client for the feed's address until nothing is in flight; the second
    // runUntilIdle then delivers completions posted meanwhile.
    auto client = platform::net::HttpClient::shared(server.baseUrl() + "geo/");
    ASSERT_TRUE(waitFor([&] { return client->requestsInFlight() == 0; }));
    loop.runUntilIdle();
  }
  // Zero stands for no road shown; the tests only use statuses 1 to 4.
  int statusShown() const { return feed->state().roads.empty() ? 0 : feed->state().roads[0].status; }

  hesha::test::FakeHttpServer server;
  // nullopt means the map is not showing.
  std::optional<CoordinateRegion> view = around(30.27, 120.15, 0.01);
  std::vector<std::vector<TrafficRoad>> handed;  // what the feed handed on, in order
  std::shared_ptr<TrafficFeed> feed;
};

TEST_F(TrafficFeedTest, AsksWhileOnAndShownAtEachTickAndOnAppearingAfterAMissedOne) {
  server.on("/geo/traffic", roadWithStatus(3));
  feed->setOn(true);
  EXPECT_TRUE(feed->state().requesting);
  settle();
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.lastRequest().queryValue("key"), "test-key");
  // The view with half of it again on every side.
  EXPECT_EQ(server.lastRequest().queryValue("rectangle"), "120.140000,30.260000;120.160000,30.280000");
  EXPECT_FALSE(feed->state().requesting);
  EXPECT_EQ(statusShown(), 3);
  EXPECT_EQ(feed->state().area, around(30.27, 120.15, 0.02));
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_NEAR(handed[0].at(0).points.at(1).longitude, 120.16, 1e-9);

  struct Step {
    const char* what;
    bool shown;
    double secondsLater;
    bool appears;
    size_t requestsAfter;
  } steps[] = {
      {"a tick while shown", true, TrafficFeed::kSeconds, false, 2},
      {"a tick while hidden", false, TrafficFeed::kSeconds, false, 2},
      {"appearing after the missed tick", true, 0, true, 3},
      {"appearing again at once", true, 0, true, 3},
  };
  // A tick while hidden asks nothing but is remembered, so appearing asks at once; appearing again
  // straight after finds no missed tick and does not ask.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    view = step.shown ? std::optional(around(30.27, 120.15, 0.01)) : std::nullopt;
    clock().advance(step.secondsLater);
    if (step.appears) feed->viewportAppeared();
    settle();
    EXPECT_EQ(server.requestCount(), step.requestsAfter);
  }

  // Switching off clears roads and area and hands on an empty list, the fourth after three
  // answers.
  feed->setOn(false);
  EXPECT_TRUE(feed->state().roads.empty());
  EXPECT_FALSE(feed->state().area);
  ASSERT_EQ(handed.size(), 4u);
  EXPECT_TRUE(handed.back().empty());
  clock().advance(TrafficFeed::kSeconds);
  settle();
  EXPECT_EQ(server.requestCount(), 3u) << "no tick once off";
}

TEST_F(TrafficFeedTest, AMoveAsksOnlyWhenTheViewLeavesTheAreaAskedFor) {
  server.on("/geo/traffic", roadWithStatus(2));
  struct Case {
    const char* what;
    CoordinateRegion first;
    std::optional<CoordinateRegion> moved;  // none: the map no longer shows
    bool asks;
  } cases[] = {
      {"a short pan", around(30.27, 120.15, 0.01), around(30.27, 120.1525, 0.01), false},
      {"a zoom in", around(30.27, 120.15, 0.01), around(30.27, 120.15, 0.002), false},
      {"a pan to other ground", around(30.27, 120.15, 0.01), around(30.35, 120.25, 0.01), true},
      {"a zoom out past the margin", around(30.27, 120.15, 0.01), around(30.27, 120.15, 0.03), true},
      {"a move while hidden", around(30.27, 120.15, 0.01), std::nullopt, false},
      // Both views are cut to the service's largest side about their centres.
      {"a wider view about the same centre", around(30.27, 120.15, 0.5), around(30.27, 120.15, 1), false},
      {"a wide view moved", around(30.27, 120.15, 0.5), around(30.27, 120.2, 0.5), true},
  };
  // A short pan or zoom in stays inside the doubled area; leaving it or zooming out past it asks
  // again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view = c.first;
    feed->setOn(true);
    settle();
    const size_t before = server.requestCount();
    view = c.moved;
    feed->viewportMoved();
    settle();
    EXPECT_EQ(server.requestCount(), before + (c.asks ? 1 : 0));
    feed->setOn(false);
  }
  // The area asked for is the view doubled, at most the service's largest side.
  view = around(30.27, 120.15, 0.5);
  feed->setOn(true);
  settle();
  // The rectangle is 0.2 degrees a side, so the 0.5 view doubled to 1.0 is cut to kMaxDegrees
  // about its centre.
  EXPECT_EQ(server.lastRequest().queryValue("rectangle"), "120.050000,30.170000;120.250000,30.370000");
  EXPECT_EQ(feed->state().area, around(30.27, 120.15, TrafficFeed::kMaxDegrees));
}

TEST_F(TrafficFeedTest, AnAnswerOvertakenByASwitchOrANewerRequestIsDropped) {
  struct Case {
    const char* what;
    std::function<void()> overtake;
    CoordinateRegion areaAfter;
  } cases[] = {
      {"switched off and on",
       [this] {
         feed->setOn(false);
         feed->setOn(true);
       },
       around(30.27, 120.15, 0.02)},
      {"moved to other ground",
       [this] {
         view = around(30.35, 120.25, 0.01);
         feed->viewportMoved();
       },
       around(30.35, 120.25, 0.02)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A first answer, so that the second request is asked for a map already covered.
    view = around(30.27, 120.15, 0.01);
    server.on("/geo/traffic", roadWithStatus(1));
    feed->setOn(true);
    settle();
    // The tick's request is held, then the overtaking request is held too, so two answers wait at
    // once.
    server.on("/geo/traffic", held(roadWithStatus(4)));
    clock().advance(TrafficFeed::kSeconds);
    // Only the run loop is run here; settle would wait for the held request to finish.
    platform::base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(server.waitForHeld(1));
    server.on("/geo/traffic", held(roadWithStatus(2)));
    c.overtake();
    ASSERT_TRUE(server.waitForHeld(2));
    // Cleared so only what the two releases hand on is counted.
    handed.clear();
    // The newer answer lands first; the older one, coming after it, changes nothing.
    server.releaseNewest();
    // The newer answer alone clears requesting; settle is not usable while the older reply is
    // still held.
    ASSERT_TRUE(waitFor([&] { return !feed->state().requesting; }));
    server.releaseOldest();
    // The older answer now lands last and must leave roads, area and handed unchanged.
    settle();
    EXPECT_EQ(statusShown(), 2);
    EXPECT_EQ(feed->state().area, c.areaAfter);
    EXPECT_FALSE(feed->state().requesting);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].at(0).status, 2);
    feed->setOn(false);
  }
}

// Each failure must leave the roads and area of the last good answer, set failure, and hand
// nothing on.
TEST_F(TrafficFeedTest, AFailedAnswerKeepsTheLastRoadsAndSaysWhy) {
  FakeReply dropped;
  // A dropped reply gives no HTTP status at all.
  dropped.drop = true;
  struct Case {
    const char* what;
    FakeReply reply;
  } cases[] = {
      {"a server error", FakeReply::json(R"({"status":1,"roads":[]})", 500)},
      {"a refusal", FakeReply::json(R"({"status":0,"info":"INVALID_KEY"})")},
      {"a page that is not JSON", FakeReply::of(200, "text/html", "<html></html>")},
      {"a dropped connection", dropped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.on("/geo/traffic", roadWithStatus(3));
    feed->setOn(true);
    settle();
    ASSERT_EQ(statusShown(), 3);
    const size_t handedBefore = handed.size();
    server.on("/geo/traffic", c.reply);
    clock().advance(TrafficFeed::kSeconds);
    settle();
    EXPECT_EQ(statusShown(), 3);
    EXPECT_EQ(feed->state().area, around(30.27, 120.15, 0.02));
    EXPECT_FALSE(feed->state().requesting);
    EXPECT_FALSE(feed->state().failure.empty());
    EXPECT_EQ(handed.size(), handedBefore);
    // The next good answer clears the failure.
    server.on("/geo/traffic", roadWithStatus(1));
    clock().advance(TrafficFeed::kSeconds);
    settle();
    EXPECT_EQ(statusShown(), 1);
    EXPECT_TRUE(feed->state().failure.empty());
    feed->setOn(false);
  }
}

TEST(TrafficPolyline, KeepsEachPairOfNumbersOnEarthAndSkipsTheRest) {
  struct Case {
    const char* text;
    size_t points;
  } cases[] = {
      {"120.15,30.27;120.16,30.28", 2},
      {" 120.15, 30.27", 1},
      {"120.15,30.27;junk;120.16,x;,30.2;120.17,30.29;", 2},
      {"200,30;120,95;-181,0", 0},
      {"nan,30;inf,30;120,1e999", 0},
      {"", 0},
  };
  // Pairs are longitude then latitude; out-of-range, non-finite, malformed and empty pairs are
  // skipped, and a trailing semicolon adds nothing.
  for (const auto& c : cases) EXPECT_EQ(parsePolylineText(c.text).size(), c.points) << c.text;
  auto points = parsePolylineText("120.15,30.27");
  ASSERT_EQ(points.size(), 1u);
  EXPECT_DOUBLE_EQ(points[0].latitude, 30.27);
  EXPECT_DOUBLE_EQ(points[0].longitude, 120.15);
}

}  // namespace
