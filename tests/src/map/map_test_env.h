/*
 * Shared fixture and helpers for the map tests. MapScreenTest extends AppTest: it sets English
 * texts, the image search path and the toolkit screen services, points map::SearchClient at the
 * configured geographic address with the formal key, and makes a BasicViewController the root of a
 * main navigation controller in the window. TearDown undoes these steps and switches the language
 * back to zh-Hans. PostRecorder observes one notification name and keeps every object posted under
 * it. The free builders put route answers together: step and path wrap lon-lat polylines, walk
 * adds up its steps, line fills in stops, segment and transit combine these, and north moves a
 * coordinate by metres using the map's own measure.
 */
#pragma once
// What the map tests share on top of the app fixture: the toolkit's screen
// services, English texts, the images, a main navigation controller in the
// key window, the geographic service pointed at the stand-in server (or at a
// scripted fake), builders of search answers, and readers of what a
// notification carried.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/notification_center.h"
#include "platform/map/search_client.h"
#include "platform/net/http_client.h"
#include "platform/render/image.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "src/Network/ApiClient.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/MainNavigationController.h"
#include "src/Utility/Customm/Widgets/ToolkitScreenServices.h"
#include "tests/src/app/support/app_test_env.h"
#include "tests/support/fake_http_server.h"

namespace hesha::test {

namespace map = platform::map;

// Every post of one notification name, with its object.
class PostRecorder {
 public:
  // owner_ is a fresh int whose address is the observer's token. The handler captures this, so the
  // destructor removes every observation under that same token before the recorder goes away.
  explicit PostRecorder(std::string name) : owner_(std::make_shared<int>(0)) {
    platform::base::NotificationCenter::defaultCenter().addObserver(
        name, [this](const platform::base::Notification& n) { objects.push_back(n.object); }, owner_);
  }
  ~PostRecorder() { platform::base::NotificationCenter::defaultCenter().removeObserver(owner_.get()); }
  size_t count() const { return objects.size(); }
  template <class T>
  const T* last() const {
    // Returns null when nothing has been posted, and also when the last object is not a T, because
    // the pointer form of std::any_cast returns null on a type mismatch.
    return objects.empty() ? nullptr : std::any_cast<T>(&objects.back());
  }
  std::vector<std::any> objects;

 private:
  std::shared_ptr<int> owner_;
};

class MapScreenTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    platform::ui::setLanguage("en");
    platform::render::setImageSearchPath(resourcesDir());
    installToolkitScreenServices();
    // The address is kept in geoAddress_ so that settleSearches and idle check the client for that
    // same address. useFakeGeo later replaces it.
    geoAddress_ = platform::base::textOf(config_, "HttpServerGeoAddr");
    map::SearchClient::setDefaultServiceAddress(geoAddress_);
    map::SearchClient::setDefaultKey(platform::base::textOf(config_, "MapSdk_Formal_Key"));
    home_ = std::make_shared<BasicViewController>();
    nav_ = makeMainNavigationController(home_);
    window()->setRootViewController(nav_);
    drain();
  }

  // Visible alerts are dismissed and the window drops its root before nav_ and home_ are released.
  // The search address is blanked and the screen services are removed, so none of these settings
  // reaches the next test.
  void TearDown() override {
    for (auto& alert : platform::ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    if (window()) window()->setRootViewController(nullptr);
    nav_.reset();
    home_.reset();
    map::SearchClient::setDefaultServiceAddress("");
    setScreenServices(nullptr);
    platform::ui::setLanguage("zh-Hans");
    AppTest::TearDown();
  }

  // Sends the geographic searches to a scripted fake (its paths under /geo/).
  void useFakeGeo(FakeHttpServer& fake) {
    geoAddress_ = fake.baseUrl() + "geo/";
    map::SearchClient::setDefaultServiceAddress(geoAddress_);
  }
  // Waits until every search sent has come back and been handed over.
  void settleSearches() {
    // The shared client for geoAddress_ is the one the searches use. Waiting until it has no
    // requests in flight comes before draining, so the replies have arrived before their handlers
    // run.
    auto client = platform::net::HttpClient::shared(geoAddress_);
    EXPECT_TRUE(waitFor([&] { return client->requestsInFlight() == 0; }));
    drain();
    drain();
  }

  // No request to the user, map or geographic server is still out.
  bool idle() { return networkIdle(geoAddress_); }

  // The push is not animated, and it is drained and laid out before returning, so a test can read
  // the pushed screen's frames straight away.
  template <class T>
  void push(const std::shared_ptr<T>& screen) {
    nav_->pushViewController(screen, false);
    drain();
    layout();
  }

  // Gives the message of the last visible alert, or an empty text when no alert is showing.
  static std::string alertMessage() {
    auto alerts = platform::ui::AlertView::visibleAlerts();
    return alerts.empty() ? "" : alerts.back()->message();
  }
  static size_t alertCount() { return platform::ui::AlertView::visibleAlerts().size(); }

  std::string geoAddress_;
  std::shared_ptr<BasicViewController> home_;
  std::shared_ptr<platform::ui::NavigationController> nav_;
};

// ---- building search answers ----

inline std::string lonLatText(std::vector<map::Coordinate> points) {
  // Writes longitude before latitude, with nine decimals, and joins points with ";". For example,
  // {30,120} then {30.1,120.1} gives "120.000000000,30.000000000;120.100000000,30.100000000".
  std::string text;
  for (size_t i = 0; i < points.size(); ++i)
    text += fmt::format("{}{:.9f},{:.9f}", i ? ";" : "", points[i].longitude, points[i].latitude);
  return text;
}

inline map::Step step(std::vector<map::Coordinate> points, long distance = 0, std::string instruction = "") {
  map::Step s;
  s.polyline = lonLatText(std::move(points));
  s.distance = distance;
  s.instruction = std::move(instruction);
  return s;
}

inline std::shared_ptr<map::BusStop> stop(std::string name, map::Coordinate at = {}) {
  auto s = std::make_shared<map::BusStop>();
  s->name = std::move(name);
  s->location = at;
  return s;
}

// The uid is "uid-" plus the name. viaStops adds that many stops named via0, via1 and so on, for
// example two for line("1路", 500, 2). The boarding and leaving stops always have the same two
// fixed names.
inline std::shared_ptr<map::BusLine> line(std::string name, double distance, int viaStops,
                                          std::vector<map::Coordinate> points = {}) {
  auto l = std::make_shared<map::BusLine>();
  l->name = std::move(name);
  l->uid = "uid-" + l->name;
  l->distance = distance;
  for (int i = 0; i < viaStops; ++i) l->viaBusStops.push_back(stop(fmt::format("via{}", i)));
  l->departureStop = stop("上车站");
  l->arrivalStop = stop("下车站");
  l->polyline = lonLatText(std::move(points));
  return l;
}

inline std::shared_ptr<map::Walking> walk(std::vector<map::Step> steps, map::Coordinate from = {},
                                          map::Coordinate to = {}) {
  auto w = std::make_shared<map::Walking>();
  w->steps = std::move(steps);
  w->origin = from;
  w->destination = to;
  // Adds each step's distance to the walking's distance, so steps of 100 and 250 add 350.
  for (const auto& s : w->steps) w->distance += s.distance;
  return w;
}

// The bus lines are appended in order to the segment's buslines, after the walking part is set.
inline map::Segment segment(std::shared_ptr<map::Walking> walking,
                            std::vector<std::shared_ptr<map::BusLine>> lines = {}) {
  map::Segment s;
  s.walking = std::move(walking);
  for (auto& l : lines) s.buslines.push_back(l);
  return s;
}

inline std::shared_ptr<map::Transit> transit(std::vector<map::Segment> segments) {
  auto t = std::make_shared<map::Transit>();
  t->segments = std::move(segments);
  return t;
}

inline std::shared_ptr<map::Path> path(std::vector<map::Step> steps, long distance = 0, long duration = 0) {
  auto p = std::make_shared<map::Path>();
  p->steps = std::move(steps);
  p->distance = distance;
  p->duration = duration;
  return p;
}

// A point d metres north of c (measured as the map measures).
inline map::Coordinate north(map::Coordinate c, double meters) {
  const double probe = 1e-4;
  const double perProbe = map::metersBetweenMapPoints(map::mapPointForCoordinate(c),
                                                      map::mapPointForCoordinate({c.latitude + probe, c.longitude}));
  return {c.latitude + meters / perProbe * probe, c.longitude};
}

}  // namespace hesha::test
