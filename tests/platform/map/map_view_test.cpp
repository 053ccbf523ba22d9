/*
 * Exercises MapView against a FakeTileSource and a Recorder delegate. It covers camera moves and
 * their will/did reports, point and coordinate conversion and fitting, user-location following and
 * fixes, annotation views (reuse, priority, selection, dragging), taps, drawn pixels, tile
 * scheduling, the tile cache, and live traffic fetched from a FakeHttpServer. MapViewTest builds a
 * 320×568 map centred on kCentre inside the UI test window and idles the main loop before each
 * test. Tile draws may run as background work, so the fake source locks what it records. TearDown
 * waits for tiles and drains background work as the map goes, so no queued draw outlives the test.
 */
#include "platform/map/map_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <mutex>

#include "platform/base/background_queue.h"
#include "platform/base/notification_center.h"
#include "platform/device/location.h"
#include "platform/map/packages.h"
#include "platform/map/tile_cache.h"
#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/support/fake_http_server.h"

using namespace platform::map;
using platform::base::Color;
using platform::base::EdgeInsets;
using platform::base::Point;
using platform::base::Rect;
using platform::device::LocationSimulator;

namespace {

// Plain tiles and traffic tiles get different solid colours, so a sampled pixel shows which source
// drew it.
const Color kTileColor = Color::rgba(120, 200, 120);
const Color kTrafficTileColor = Color::rgba(220, 40, 40);

// Paints every tile one colour (the copies it makes for a map's traffic
// another) and counts what it is asked.
class FakeTileSource : public TileSource {
 public:
  // When a gate is set, each draw blocks on it first, so a test can hold every draw back. The key
  // is recorded under the lock, and draws is atomic, because draws can run concurrently. The image
  // is 256×scale pixels per side while the fill covers 256×256 points, e.g. 512 pixels at scale 2.
  std::shared_ptr<platform::render::Image> drawTile(TileKey key, double scale) override {
    if (gate.valid()) gate.wait();
    {
      std::lock_guard lock(mutex);
      drawn.push_back(key);
    }
    ++draws;
    auto image = platform::render::Image::create(int(256 * scale), int(256 * scale), scale);
    platform::render::Canvas canvas(image);
    canvas.fillRect({0, 0, 256, 256}, traffic.empty() ? kTileColor : kTrafficTileColor);
    return image;
  }
  // Leaves this source unchanged and returns a new copy holding the roads. The copy's traffic is
  // set before it is handed out, and the copy is recorded under the lock so trafficCalls() and
  // lastTraffic() can read it.
  std::shared_ptr<TileSource> withTraffic(std::vector<TrafficRoad> roads) override {
    auto copy = std::make_shared<FakeTileSource>();
    copy->traffic = std::move(roads);
    std::lock_guard lock(mutex);
    copies.push_back(copy);
    return copy;
  }
  void reload() override { ++reloads; }
  size_t trafficCalls() {
    std::lock_guard lock(mutex);
    return copies.size();
  }
  std::vector<TrafficRoad> lastTraffic() {
    std::lock_guard lock(mutex);
    return copies.empty() ? std::vector<TrafficRoad>{} : copies.back()->traffic;
  }

  // A first index past the end is clamped to the end, giving an empty list rather than an
  // out-of-range start.
  std::vector<TileKey> drawnSince(size_t first) {
    std::lock_guard lock(mutex);
    return {drawn.begin() + long(std::min(first, drawn.size())), drawn.end()};
  }

  std::atomic<int> draws{0}, reloads{0};
  std::vector<TrafficRoad> traffic;  // set before the copy is handed out
  std::shared_future<void> gate;     // when set, each draw waits for it
  std::mutex mutex;
  std::vector<TileKey> drawn;
  std::vector<std::shared_ptr<FakeTileSource>> copies;
};

// Writes down what the map reports, in order.
class Recorder : public MapViewDelegate {
 public:
  // Returns null unless reusable is set, which leaves the map to make its own pin view. Otherwise
  // it reuses a queued "spot" view and counts only newly made ones in viewsMade.
  std::shared_ptr<AnnotationView> viewForAnnotation(MapView& map, const std::shared_ptr<Annotation>& a) override {
    ++viewsAsked;
    if (!reusable) return nullptr;
    auto view = map.dequeueReusableAnnotationView("spot");
    if (!view) {
      view = std::make_shared<AnnotationView>(a, "spot");
      view->setFrame({0, 0, 20, 20});
      view->setBackgroundColor(Color::blue());
      ++viewsMade;
    }
    return view;
  }
  void regionWillChange(MapView&, bool animated) override { events.push_back(animated ? "will YES" : "will NO"); }
  void regionDidChange(MapView&, bool animated) override { events.push_back(animated ? "did YES" : "did NO"); }
  void didSelectAnnotationView(MapView&, AnnotationView&) override { events.push_back("select"); }
  void didDeselectAnnotationView(MapView&, AnnotationView&) override { events.push_back("deselect"); }
  void didUpdateUserLocation(MapView&, UserLocation&, bool) override { ++fixes; }

  std::vector<std::string> events;
  int viewsAsked = 0, viewsMade = 0, fixes = 0;
  bool reusable = false;
};

const Coordinate kCentre{30.2741, 120.1551};

// A point moved up by dy, where a finger grips a pin above its coordinate.
Point TouchDriverPoint(Point p, double dy) { return {p.x, p.y + dy}; }

// Pixels come back from 8-bit channels.
::testing::AssertionResult sameColor(Color got, Color want) {
  // Takes the largest difference over the four channels and allows 2/255, so 120/255 read back as
  // 121/255 passes.
  double d = std::max(
      {std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b), std::abs(got.a - want.a)});
  if (d <= 2.0 / 255) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                                       << ") want (" << want.r << ", " << want.g << ", " << want.b << ", " << want.a
                                       << ")";
}

class MapViewTest : public hesha::test::UiTest {
 protected:
  // Location state is reset before the map exists, so the map starts with no fix. The delegate is
  // set only after the first centring, so that move is not recorded. Idling the loop settles what
  // adding the map to the window starts.
  void SetUp() override {
    UiTest::SetUp();
    platform::device::LocationServices::reset();
    LocationSimulator::reset();
    source = std::make_shared<FakeTileSource>();
    map = platform::ui::makeView<MapView>(Rect{0, 0, 320, 568});
    map->setTileSource(source);
    map->setCenterCoordinate(kCentre);
    map->setDelegate(recorder);
    window->addSubview(map);
    platform::base::RunLoop::main().runUntilIdle();
  }
  void TearDown() override {
    // Waits for tiles before the map goes and drains background work afterwards, so no queued draw
    // runs after the test.
    map->waitForTiles();
    map.reset();
    platform::base::drainBackground();
    UiTest::TearDown();
  }
  // The middle of the 320×568 frame.
  Point mapCentre() const { return {160, 284}; }
  double distance(Coordinate a, Coordinate b) {
    return platform::device::distanceMeters(a.latitude, a.longitude, b.latitude, b.longitude);
  }

  std::shared_ptr<FakeTileSource> source;
  std::shared_ptr<MapView> map;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Every case starts at kCentre and zoom 16. A pinch from 100 to 200 points doubles the scale, and
// a double tap zooms in once, both giving 17. Each move must report "will NO" then "did NO" before
// act() returns, and one more second of clock adds nothing.
TEST_F(MapViewTest, EveryMoveReportsWillAndDidAtOnceAndNothingLater) {
  struct Case {
    const char* name;
    std::function<void()> act;
    double zoomAfter;  // 0: unchanged
  } cases[] = {
      {"centre by code",
       [this] {
         map->setCenterCoordinate({30.28, 120.16});
       },
       0},
      {"zoom by code", [this] { map->setZoomLevel(14); }, 14},
      {"drag",
       [this] {
         finger->drag({160, 300}, {100, 200});
       },
       0},
      {"pinch", [this] { finger->pinch(mapCentre(), 100, 200); }, 17},
      {"double tap",
       [this] {
         finger->tap(mapCentre());
         finger->tap(mapCentre());
       },
       17},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    map->setCenterCoordinate(kCentre);
    map->setZoomLevel(16);
    recorder->events.clear();
    c.act();
    // Reported before the setter or the gesture's last touch returns; nothing later.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will NO", "did NO"}));
    if (c.zoomAfter) {
      EXPECT_NEAR(map->zoomLevel(), c.zoomAfter, 1e-6);
    }
    clock().advance(1);
    EXPECT_EQ(recorder->events.size(), 2u);
  }
  // Setting what is shown changes nothing and reports nothing.
  recorder->events.clear();
  // Setting the current centre and zoom again, even animated, is no change, so no will or did is
  // reported.
  map->setCenterCoordinate(map->centerCoordinate());
  map->setZoomLevel(map->zoomLevel(), true);
  EXPECT_TRUE(recorder->events.empty());
}

TEST_F(MapViewTest, AnAnimatedChangeReportsDidAfterTheAnimationOnTheRunLoopClock) {
  Coordinate target{30.29, 120.17};
  // Only "will YES" comes at once. "did YES" waits for kAnimationSeconds of clock time, and
  // halfway the centre is still more than 10 m from the target; the extra 0.01 s passes the end.
  map->setCenterCoordinate(target, true);
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"will YES"}));
  clock().advance(MapView::kAnimationSeconds / 2);
  EXPECT_EQ(recorder->events.size(), 1u);
  double halfway = distance(map->centerCoordinate(), target);
  EXPECT_GT(halfway, 10);
  clock().advance(MapView::kAnimationSeconds / 2 + 0.01);
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"will YES", "did YES"}));
  EXPECT_LT(distance(map->centerCoordinate(), target), 0.01);

  // A zoom around a point keeps that point's coordinate under it.
  Point pivot{60, 100};
  Coordinate under = map->convertPoint(pivot, map.get());
  // Zooming to 18 around the pivot keeps the coordinate that was under it within 5 cm of the pivot
  // once the animation is over.
  map->setZoomLevel(18, pivot, true);
  clock().advance(1);
  EXPECT_NEAR(map->zoomLevel(), 18, 1e-9);
  EXPECT_LT(distance(map->convertPoint(pivot, map.get()), under), 0.05);
}

TEST_F(MapViewTest, CameraConversionsRegionsAndPadding) {
  // Point to coordinate and back must return within 1e-6 points at two corners and the centre, at
  // low, middle and top zoom.
  for (double zoom : {3.0, 16.0, 19.0}) {
    map->setZoomLevel(zoom);
    for (Point p : {Point{0, 0}, Point{160, 284}, Point{319, 567}}) {
      Point back = map->convertCoordinate(map->convertPoint(p, map.get()), map.get());
      EXPECT_NEAR(back.x, p.x, 1e-6);
      EXPECT_NEAR(back.y, p.y, 1e-6);
    }
  }
  // The zoom is clamped to 3..19: asking for 25 gives 19 and asking for 1 gives 3.
  map->setZoomLevel(25);
  EXPECT_EQ(map->zoomLevel(), 19);
  map->setZoomLevel(1);
  EXPECT_EQ(map->zoomLevel(), 3);

  // A 10 km square around a point, fitted to the map's shape: the whole square shows, and the same call twice
  // leaves the region as it was.
  CoordinateRegion square = regionFromDistances(kCentre, 10000, 10000);
  // Fitting a square region to the 320×568 view can widen one span beyond what was asked, but both
  // spans must cover the square, with 0.999 allowing for rounding. Setting the same region again
  // must give an equal region rather than drift.
  map->setRegion(square);
  CoordinateRegion first = map->region();
  EXPECT_GE(first.span.longitudeDelta, square.span.longitudeDelta * 0.999);
  EXPECT_GE(first.span.latitudeDelta, square.span.latitudeDelta * 0.999);
  EXPECT_NEAR(map->centerCoordinate().latitude, kCentre.latitude, 1e-9);
  EXPECT_NEAR(map->centerCoordinate().longitude, kCentre.longitude, 1e-9);
  map->setRegion(square);
  EXPECT_EQ(map->region(), first);

  // A rect shown with padding lies inside the padded part of the view.
  MapPoint a = mapPointForCoordinate({30.25, 120.10}), b = mapPointForCoordinate({30.30, 120.20});
  // With 20 points of padding on each side, both corners of the rect must fall inside x 20..300
  // and y 20..548.
  map->setVisibleMapRect(rectForPoints({a, b}), platform::base::EdgeInsets{20, 20, 20, 20}, false);
  for (MapPoint p : {a, b}) {
    Point v = map->pointForMapPoint(p);
    EXPECT_GE(v.x, 20 - 1e-6);
    EXPECT_LE(v.x, 300 + 1e-6);
    EXPECT_GE(v.y, 20 - 1e-6);
    EXPECT_LE(v.y, 548 + 1e-6);
  }
}

// Each PointReach says how far, in view points, a point's drawing reaches around it; flag reaches
// 35 up, 15 to each side and 4 down. The fitted rect must keep every point plus its reach inside
// the padding.
TEST_F(MapViewTest, PointsAreFittedWithAllTheirPinsReachInsideThePadding) {
  const MapPoint a = mapPointForCoordinate({30.27, 120.15}), b = mapPointForCoordinate({30.28, 120.16});
  const EdgeInsets flag{35, 15, 4, 15}, card{180, 120, 0, 120}, none{};
  const EdgeInsets padding{60, 8, 120, 40};
  struct Case {
    const char* what;
    std::vector<PointReach> points;
  } cases[] = {
      {"two bare points", {{a, none}, {b, none}}},
      {"two flags", {{a, flag}, {b, flag}}},
      {"a flag and a wide card over the other", {{a, flag}, {b, card}}},
      {"one flag alone", {{a, flag}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The padding is used only in the fit; the resulting rect is then shown with no padding.
    map->setVisibleMapRect(map->mapRectThatFits(c.points, padding), {}, false);
    for (const auto& p : c.points) {
      const Point v = map->pointForMapPoint(p.point);
      EXPECT_GE(v.x - p.reach.left, padding.left - 0.01);
      EXPECT_LE(v.x + p.reach.right, 320 - padding.right + 0.01);
      EXPECT_GE(v.y - p.reach.top, padding.top - 0.01);
      EXPECT_LE(v.y + p.reach.bottom, 568 - padding.bottom + 0.01);
    }
    // As close as that allows: a step further in no longer holds them (a lone point is shown at the closest zoom).
    if (map->zoomLevel() < MapView::kMaxZoomLevel) {
      // Checks the fit is the closest one: a further 0.1 of zoom must push at least one reach
      // outside the padding. The check is skipped at kMaxZoomLevel, where a lone point ends up.
      const double fitted = map->zoomLevel();
      map->setZoomLevel(fitted + 0.1);
      bool outside = false;
      for (const auto& p : c.points) {
        const Point v = map->pointForMapPoint(p.point);
        outside = outside || v.x - p.reach.left < padding.left || v.x + p.reach.right > 320 - padding.right ||
                  v.y - p.reach.top < padding.top || v.y + p.reach.bottom > 568 - padding.bottom;
      }
      EXPECT_TRUE(outside) << "fitted at " << fitted;
    }
  }
  // An empty list gives the rect already shown.
  EXPECT_EQ(map->mapRectThatFits(std::vector<PointReach>{}, padding), map->visibleMapRect());
}

TEST_F(MapViewTest, FollowModeEndsOnAPanAndOnCentringByCode) {
  // Follow centres the map on each fix once the loop delivers it. A drag ends following, so the
  // next fix leaves the map more than 100 m from it. Zooming keeps Follow, while centring by code
  // ends it.
  map->setUserTrackingMode(UserTrackingMode::Follow);
  platform::base::RunLoop::main().runUntilIdle();
  LocationSimulator::feed(30.28, 120.16);
  platform::base::RunLoop::main().runUntilIdle();
  EXPECT_LT(distance(map->centerCoordinate(), {30.28, 120.16}), 0.01);
  EXPECT_TRUE(map->isUserLocationVisible());

  finger->drag({160, 300}, {100, 200});
  EXPECT_EQ(map->userTrackingMode(), UserTrackingMode::None);
  LocationSimulator::feed(30.27, 120.15);
  platform::base::RunLoop::main().runUntilIdle();
  EXPECT_GT(distance(map->centerCoordinate(), {30.27, 120.15}), 100);

  map->setUserTrackingMode(UserTrackingMode::Follow);
  map->setZoomLevel(15);  // zooming keeps following
  EXPECT_EQ(map->userTrackingMode(), UserTrackingMode::Follow);
  map->setCenterCoordinate(kCentre);
  EXPECT_EQ(map->userTrackingMode(), UserTrackingMode::None);
}

TEST_F(MapViewTest, FixesAreReportedOnlyWhileTheUserLocationIsShownAlsoOnAHiddenMap) {
  // A fix fed before showsUserLocation is on is not reported and leaves no location. Once it is
  // on, that last fix is reported on the loop, not inside the setter. A hidden map still reports
  // fixes; turning the option off stops reports and clears the location.
  LocationSimulator::feed(30.28, 120.16);
  platform::base::RunLoop::main().runUntilIdle();
  EXPECT_EQ(recorder->fixes, 0);
  EXPECT_FALSE(map->userLocation()->location());

  map->setShowsUserLocation(true);
  EXPECT_EQ(recorder->fixes, 0);  // never inside the call
  platform::base::RunLoop::main().runUntilIdle();
  EXPECT_EQ(recorder->fixes, 1);
  EXPECT_NEAR(map->userLocation()->coordinate().latitude, 30.28, 1e-9);

  map->setHidden(true);
  LocationSimulator::feed(30.29, 120.16);
  platform::base::RunLoop::main().runUntilIdle();
  EXPECT_EQ(recorder->fixes, 2);

  map->setShowsUserLocation(false);
  LocationSimulator::feed(30.30, 120.16);
  platform::base::RunLoop::main().runUntilIdle();
  EXPECT_EQ(recorder->fixes, 2);
  EXPECT_FALSE(map->userLocation()->location());
}

// Only annotations in view get a view during the add. The far one, about 1.35° of longitude east,
// is off screen, so the delegate is asked once.
TEST_F(MapViewTest, AnnotationViewsAreAskedDuringTheAddAndReusedWhenFarOff) {
  recorder->reusable = true;
  auto near = std::make_shared<PointAnnotation>(kCentre, "近");
  auto far = std::make_shared<PointAnnotation>(Coordinate{30.2741, 121.5}, "远");
  map->addAnnotations({near, far});
  // The near one has its view before the add returns; the far one has none yet.
  EXPECT_EQ(recorder->viewsAsked, 1);
  auto nearView = map->viewForAnnotation(near.get());
  ASSERT_TRUE(nearView);
  EXPECT_FALSE(map->viewForAnnotation(far.get()));
  EXPECT_EQ(nearView->window(), window);

  // Going to the far one puts the near one's view in the queue, and the far one gets that very view.
  map->setCenterCoordinate(far->coordinate());
  // Centring on the far annotation takes the near one off screen. Its view is queued and then
  // dequeued for the far one, so no second view is made and the view's annotation is reassigned.
  auto farView = map->viewForAnnotation(far.get());
  EXPECT_EQ(farView, nearView);
  EXPECT_EQ(farView->annotation(), far);
  EXPECT_EQ(recorder->viewsMade, 1);
  EXPECT_FALSE(map->viewForAnnotation(near.get()));

  // Without a view from the delegate, the map's own pin.
  recorder->reusable = false;
  // With the delegate returning null, the map makes a PinAnnotationView itself.
  auto other = std::make_shared<PointAnnotation>(far->coordinate(), "别处");
  map->addAnnotation(other);
  EXPECT_TRUE(std::dynamic_pointer_cast<PinAnnotationView>(map->viewForAnnotation(other.get())));

  // Removing all annotations also takes their views away.
  map->removeAllAnnotations();
  EXPECT_TRUE(map->annotations().empty());
  EXPECT_FALSE(map->viewForAnnotation(far.get()));
}

TEST_F(MapViewTest, AViewOfAHigherPriorityStaysOverPinsShownSelectedOrBroughtBackAfterIt) {
  // Views 20 pt square; the one titled "bubble" of priority 1.
  class Prioritised : public MapViewDelegate {
   public:
    std::shared_ptr<AnnotationView> viewForAnnotation(MapView&, const std::shared_ptr<Annotation>& a) override {
      auto view = std::make_shared<AnnotationView>(a, "");
      view->setFrame({0, 0, 20, 20});
      if (a->title() == "bubble") view->setZPriority(1);
      return view;
    }
  };
  auto delegate = std::make_shared<Prioritised>();
  map->setDelegate(delegate);
  auto bubble = std::make_shared<PointAnnotation>(kCentre, "bubble");
  auto first = std::make_shared<PointAnnotation>(kCentre, "first");
  auto later = std::make_shared<PointAnnotation>(Coordinate{kCentre.latitude, kCentre.longitude + 0.0001}, "later");
  map->addAnnotations({bubble, first});
  map->addAnnotation(later);
  // True when bubble's view is the last subview of its layer, i.e. drawn over the others.
  auto onTop = [&] {
    const auto* view = map->viewForAnnotation(bubble.get()).get();
    const auto& layer = view->superview()->subviews();
    return !layer.empty() && layer.back().get() == view;
  };
  EXPECT_TRUE(onTop()) << "shown after it";
  map->selectAnnotation(later, false);
  EXPECT_TRUE(onTop()) << "selected";
  // Far off and back: the pins' views leave the layer and come back to it.
  map->setCenterCoordinate({kCentre.latitude, kCentre.longitude + 0.05});
  // The move 0.05° east takes all three off screen, and coming back adds their views to the layer
  // again; bubble's view must again be placed last.
  map->setCenterCoordinate(kCentre);
  ASSERT_TRUE(map->viewForAnnotation(first.get()));
  EXPECT_TRUE(onTop()) << "brought back";
  // Among views of one priority the latest shown or selected stands on top.
  map->selectAnnotation(first, false);
  // After being selected, first stands just below bubble and above later, among the views of
  // priority 0.
  const auto& layer = map->viewForAnnotation(bubble.get())->superview()->subviews();
  ASSERT_GE(layer.size(), 2u);
  EXPECT_EQ(layer[layer.size() - 2], map->viewForAnnotation(first.get()));
}

TEST_F(MapViewTest, TappingAPinSelectsItAndTappingTheBareMapDeselects) {
  auto pin = std::make_shared<PointAnnotation>(kCentre, "禾沙站", "公交");
  map->addAnnotation(pin);
  auto view = map->viewForAnnotation(pin.get());
  ASSERT_TRUE(view);
  // Tapping the pin's view selects it and reports one select. With both a title and a subtitle
  // given, the default pin's callout has two subviews.
  ASSERT_TRUE(finger->tap(*view));
  EXPECT_EQ(map->selectedAnnotations(), (std::vector<std::shared_ptr<Annotation>>{pin}));
  EXPECT_TRUE(view->isSelected());
  ASSERT_TRUE(view->calloutView());  // the default pin shows its title
  EXPECT_EQ(view->calloutView()->subviews().size(), 2u);
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"select"}));
  clock().advance(0.4);  // past a double tap

  // The bare map deselects once the tap cannot be a double tap any more.
  finger->tap({40, 500});
  // The tap on the bare map does not deselect yet; it waits out the 0.4 s double-tap window, since
  // a second tap would make it a zoom.
  EXPECT_TRUE(view->isSelected());
  clock().advance(0.4);
  EXPECT_FALSE(view->isSelected());
  EXPECT_TRUE(map->selectedAnnotations().empty());
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"select", "deselect"}));

  // Selecting by code, then another: one selected at a time.
  auto second = std::make_shared<PointAnnotation>(Coordinate{30.275, 120.156}, "二");
  map->addAnnotation(second);
  // Selecting by code replaces the earlier selection, so the first pin's view is deselected.
  map->selectAnnotation(pin, false);
  map->selectAnnotation(second, false);
  EXPECT_EQ(map->selectedAnnotations(), (std::vector<std::shared_ptr<Annotation>>{second}));
  EXPECT_FALSE(view->isSelected());
}

TEST_F(MapViewTest, APinTakenOffTheMapWhileTheOtherIsDeselectedIsNotSelected) {
  // The delegate takes the second pin off when the first is deselected (a card that closes with its pin).
  struct Closer : MapViewDelegate {
    std::shared_ptr<Annotation> card;
    void didDeselectAnnotationView(MapView& map, AnnotationView&) override { map.removeAnnotation(card); }
  };
  auto closer = std::make_shared<Closer>();
  map->setDelegate(closer);
  auto pin = std::make_shared<PointAnnotation>(kCentre, "pin");
  closer->card = std::make_shared<PointAnnotation>(kCentre, "card");
  map->addAnnotations({pin, closer->card});
  // Selecting card first deselects pin, and the delegate removes card from inside that callback.
  // The map must then neither select card nor keep a view for it.
  map->selectAnnotation(pin, false);
  map->selectAnnotation(closer->card, false);
  EXPECT_TRUE(map->selectedAnnotations().empty());
  EXPECT_FALSE(map->viewForAnnotation(closer->card.get())) << "no view stays behind for it";
  // Walks every layer's subviews: any annotation view left must belong to pin.
  for (const auto& layer : map->subviews())
    for (const auto& shown : layer->subviews()) {
      auto view = std::dynamic_pointer_cast<AnnotationView>(shown);
      EXPECT_TRUE(!view || view->annotation() == pin);
    }
}

TEST_F(MapViewTest, AScreensSingleTapWaitsOutTheDoubleTap) {
  int singles = 0;
  auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
  tap->addAction([&](platform::ui::GestureRecognizer&) { ++singles; });
  // A recognizer added to the map waits out the double tap. A single tap fires 0.4 s later, a
  // double tap zooms in by one without firing it, and a drag fires nothing.
  map->addGestureRecognizer(tap);

  finger->tap({100, 100});
  EXPECT_EQ(singles, 0);
  clock().advance(0.4);
  EXPECT_EQ(singles, 1);

  double zoom = map->zoomLevel();
  finger->tap({100, 100});
  finger->tap({100, 100});
  clock().advance(1);
  EXPECT_EQ(singles, 1);
  EXPECT_NEAR(map->zoomLevel(), zoom + 1, 1e-9);

  // A drag is neither.
  finger->drag({100, 100}, {200, 300});
  clock().advance(1);
  EXPECT_EQ(singles, 1);
}

TEST_F(MapViewTest, PixelsOfTilesAPinAndAPolyline) {
  // Where nothing is drawn yet (and no coarser tile is cached): the land colour.
  map->setCenterCoordinate({10, 10});
  // At {10, 10} no tile is drawn yet and no coarser one is cached, so an immediate snapshot shows
  // the land colour.
  EXPECT_TRUE(sameColor(platform::ui::snapshot(*map, 1)->pixel(5, 5), MapView::landColor()));
  map->setCenterCoordinate(kCentre);
  map->waitForTiles();
  EXPECT_EQ(map->pendingTileCount(), 0u);

  // A 6-point line along y 400 from x 20 to 300 covers y 397..403, so 400 and 402 are blue and 410
  // shows the tile colour.
  auto line =
      Polyline::withCoordinates({map->convertPoint({20, 400}, map.get()), map->convertPoint({300, 400}, map.get())});
  auto lineView = std::make_shared<PolylineView>(line);
  lineView->setLineWidth(6);
  lineView->setStrokeColor(Color::blue());
  struct Styles : MapViewDelegate {
    std::shared_ptr<OverlayView> view;
    std::shared_ptr<OverlayView> viewForOverlay(MapView&, const std::shared_ptr<Overlay>&) override { return view; }
  };
  auto styles = std::make_shared<Styles>();
  styles->view = lineView;
  map->setDelegate(styles);
  map->addOverlay(line);
  // The pin's point is at (160, 200). Its red head is at 176, 24 points above, while 150, 50
  // points above, is already past it.
  map->addAnnotation(std::make_shared<PointAnnotation>(map->convertPoint({160, 200}, map.get())));

  auto image = platform::ui::snapshot(*map, 1);
  EXPECT_TRUE(sameColor(image->pixel(5, 5), kTileColor));
  EXPECT_TRUE(sameColor(image->pixel(160, 400), Color::blue()));
  EXPECT_TRUE(sameColor(image->pixel(160, 402), Color::blue()));
  EXPECT_TRUE(sameColor(image->pixel(160, 410), kTileColor));
  // The pin's head stands above its point, in the pin's red.
  EXPECT_TRUE(sameColor(image->pixel(160, 176), PinAnnotationView::color(PinColor::Red)));
  EXPECT_TRUE(sameColor(image->pixel(160, 150), kTileColor));
}

TEST_F(MapViewTest, AHiddenMapAsksNoTilesAndAStaleTileIsRedrawnAfterReload) {
  // A hidden map asks for no tiles, even when the window containing it is drawn.
  auto hidden = platform::ui::makeView<MapView>(Rect{0, 0, 320, 568});
  auto quiet = std::make_shared<FakeTileSource>();
  hidden->setTileSource(quiet);
  hidden->setHidden(true);
  window->addSubview(hidden);
  hidden->setZoomLevel(14);
  platform::ui::snapshot(*window, 1);
  hidden->waitForTiles();
  EXPECT_EQ(quiet->draws, 0);

  map->waitForTiles();
  int drawn = source->draws;
  EXPECT_GT(drawn, 0);
  // The notification makes the source reload once and every shown tile be drawn again, so the draw
  // count doubles.
  platform::base::NotificationCenter::defaultCenter().post(kMapDataChangedNotification);
  map->waitForTiles();
  EXPECT_EQ(source->reloads, 1);
  EXPECT_EQ(source->draws, 2 * drawn);
  hidden->removeFromSuperview();
}

TEST_F(MapViewTest, OnlyTilesStillShownWhenTheirTurnComesAreDrawn) {
  // Every draw waits at the gate: the tiles of the first place queue up behind the first of them.
  std::promise<void> open;
  // The first draw blocks at the gate, so the other tiles of the first place wait in the queue
  // behind it.
  auto gated = std::make_shared<FakeTileSource>();
  gated->gate = open.get_future().share();
  map->setTileSource(gated);
  const auto first = tilesCovering(map->visibleMapRect(), 16);
  ASSERT_GT(first.size(), 4u);
  // Gone from view before their turn: another part of the city.
  map->setCenterCoordinate({30.35, 120.25});
  // After the move, queued tiles that are no longer in view are skipped when their turn comes. At
  // most the one already blocked is drawn, and every tile of the new place must be drawn.
  const auto second = tilesCovering(map->visibleMapRect(), 16);
  open.set_value();
  map->waitForTiles();
  const auto drawn = gated->drawnSince(0);
  size_t ofFirst = 0;
  for (const auto& key : drawn) ofFirst += std::find(first.begin(), first.end(), key) != first.end();
  EXPECT_LE(ofFirst, 1u) << "only the tile already being drawn when the map moved";
  for (const auto& key : second) EXPECT_NE(std::find(drawn.begin(), drawn.end(), key), drawn.end());
  EXPECT_TRUE(sameColor(platform::ui::snapshot(*window, 1)->pixel(160, 284), kTileColor));
}

TEST_F(MapViewTest, AnAnimatedZoomAsksAtOnceForTheTilesWhereItLandsAndNoneOnTheWay) {
  map->waitForTiles();
  const size_t before = source->drawnSince(0).size();
  // The zoom-13 tiles are requested as the animation starts. Thirty frames of 1/60 s then run it
  // with background work and the main loop drained, and no tile of an in-between zoom may be
  // drawn.
  map->setZoomLevel(13, true);
  EXPECT_GT(map->pendingTileCount(), 0u) << "the landing's tiles are asked for as the camera sets off";
  for (int frame = 0; frame < 30; ++frame) {
    clock().advance(1.0 / 60);
    platform::base::drainBackground();
    platform::base::RunLoop::main().runUntilIdle();
  }
  map->waitForTiles();
  EXPECT_DOUBLE_EQ(map->zoomLevel(), 13);
  const auto drawn = source->drawnSince(before);
  EXPECT_FALSE(drawn.empty());
  for (const auto& key : drawn) EXPECT_EQ(key.zoom, 13) << "a tile of zoom " << key.zoom << " on the way";
  EXPECT_TRUE(sameColor(platform::ui::snapshot(*window, 1)->pixel(160, 284), kTileColor));
}

TEST_F(MapViewTest, ADraggablePinMovesWithTheFingerAndReportsEachDragState) {
  // Returns draggable pins of its own, and inherits Recorder's events so the test can check the
  // map itself did not move.
  struct Dragging : Recorder {
    std::shared_ptr<AnnotationView> viewForAnnotation(MapView&, const std::shared_ptr<Annotation>& a) override {
      auto pin = std::make_shared<PinAnnotationView>(a, "drag");
      pin->setDraggable(true);
      return pin;
    }
    void didChangeDragState(MapView&, AnnotationView&, DragState now, DragState) override { states.push_back(now); }
    std::vector<DragState> states;
  };
  auto dragging = std::make_shared<Dragging>();
  map->setDelegate(dragging);
  auto pin = std::make_shared<PointAnnotation>(kCentre);
  map->addAnnotation(pin);
  Coordinate target = map->convertPoint({100, 200}, map.get());
  Coordinate centre = map->centerCoordinate();
  // The touch starts and ends 16 points above the two points, on the pin's body. The drag must
  // report Starting, Dragging, Ending and None, leave the pin within 1 m of the target, and leave
  // the map unmoved with no region reports.
  finger->drag(TouchDriverPoint(map->convertCoordinate(kCentre, nullptr), -16), TouchDriverPoint({100, 200}, -16));
  EXPECT_EQ(dragging->states,
            (std::vector<DragState>{DragState::Starting, DragState::Dragging, DragState::Ending, DragState::None}));
  EXPECT_LT(distance(pin->coordinate(), target), 1);
  EXPECT_EQ(map->centerCoordinate(), centre);  // the map itself stayed
  EXPECT_TRUE(dragging->events.empty());
}

TEST_F(MapViewTest, ATileOverlayShowsWhatItsLoaderAnswersAndAsksNoFailedTileAgain) {
  std::atomic<int> asked{0};
  // The loader fails tiles with odd x and fills the others red. A failed tile is remembered like
  // an answered one, so the second snapshot asks for nothing more.
  auto overlay = std::make_shared<TileOverlay>([&](TileKey key, TileResult result) {
    ++asked;
    if (key.x % 2) {
      result(nullptr, TileLoadError{-1, "load tile data error"});
      return;
    }
    auto image = platform::render::Image::create(256, 256, 1);
    platform::render::Canvas(image).fillRect({0, 0, 256, 256}, Color::red());
    result(image, std::nullopt);
  });
  map->addOverlay(overlay);
  platform::ui::snapshot(*map, 1);
  map->waitForTiles();
  int first = asked;
  EXPECT_GT(first, 0);
  auto image = platform::ui::snapshot(*map, 1);
  map->waitForTiles();
  EXPECT_EQ(asked, first);  // answered and failed tiles alike are not asked again
  int reds = 0, plain = 0;
  // Samples row 284 every 8 points, finds the zoom-16 tile under each sample and that tile's left
  // edge in view, and skips samples within 1 point of a tile edge. Tiles with even x must be red
  // and odd ones plain, and both kinds must be seen.
  for (int x = 0; x < 320; x += 8) {
    TileKey key = tilesCovering(rectForPoints({map->mapPointForPoint({double(x), 284})}), 16).front();
    double left = map->pointForMapPoint(mapRectForTile(key).origin).x;
    if (x - left < 1 || left + 256 - x < 1) continue;  // a tile's edge pixel is shared with its neighbour
    bool red = sameColor(image->pixel(x, 284), Color::red());
    EXPECT_EQ(red, key.x % 2 == 0) << x;
    (red ? reds : plain)++;
  }
  EXPECT_GT(reds, 0);
  EXPECT_GT(plain, 0);
}

// The cap is three tiles' cost. Reading a makes b the least recently used, so adding d drops b,
// and putting d again replaces it without adding bytes. Stale tiles are still returned but flagged
// not fresh, and shrinking the cap to one tile keeps c, the last one read.
TEST(TileCache, KeepsWithinItsCapDroppingTheLeastRecentlyUsed) {
  auto tile = [] { return platform::render::Image::create(16, 16, 1); };
  size_t one = TileCache::costOf(tile().get());
  TileCache cache(3 * one);
  TileKey a{0, 0, 5}, b{1, 0, 5}, c{2, 0, 5}, d{3, 0, 5};
  cache.put(a, tile());
  cache.put(b, tile());
  cache.put(c, tile());
  EXPECT_TRUE(cache.get(a));  // a is now the most recent
  cache.put(d, tile());
  EXPECT_EQ(cache.count(), 3u);
  EXPECT_EQ(cache.bytes(), 3 * one);
  EXPECT_FALSE(cache.contains(b));
  EXPECT_TRUE(cache.contains(a) && cache.contains(c) && cache.contains(d));
  cache.put(d, tile());  // replacing counts once
  EXPECT_EQ(cache.bytes(), 3 * one);

  cache.markAllStale();
  bool fresh = true;
  EXPECT_TRUE(cache.get(c, &fresh));
  EXPECT_FALSE(fresh);
  cache.setCapacity(one);
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_TRUE(cache.contains(c));
}

// Tile pixels are recycled: a dropped tile's buffer goes to the next tile,
// the cap counts buffers waiting as well as tiles, and a buffer still shown
// elsewhere is not drawn over.
TEST(TileCache, RecyclesTheBuffersOfDroppedTilesWithinItsCap) {
  constexpr int kSide = 64;
  // 64×64 pixels at 4 bytes each makes 16384 bytes per buffer.
  const size_t one = size_t(kSide) * kSide * 4;
  TileCache cache(3 * one);
  TileKey a{0, 0, 5}, b{1, 0, 5}, c{2, 0, 5}, d{3, 0, 5};
  auto drawn = [&](TileKey key) {
    auto image = cache.makeTileImage(kSide, kSide, 1);
    platform::render::Canvas(image).fillRect({0, 0, kSide, kSide}, Color::red());
    cache.put(key, image);
    return image->data();
  };
  const auto* pixelsOfA = drawn(a);
  drawn(b);
  drawn(c);
  EXPECT_EQ(cache.bytes(), 3 * one);

  // Full: the next tile takes the least recently used tile's buffer.
  auto next = cache.makeTileImage(kSide, kSide, 1);
  // With the cache full, making a tile drops a and hands over its buffer; the tile being drawn
  // counts in bytes before it is put.
  EXPECT_FALSE(cache.contains(a));
  EXPECT_EQ(next->data(), pixelsOfA);
  EXPECT_EQ(cache.bytes(), 3 * one) << "a tile being drawn counts";
  cache.put(d, std::move(next));
  EXPECT_EQ(cache.bytes(), 3 * one);
  EXPECT_EQ(cache.pool().bytesWaiting(), 0u);

  // A tile that someone still shows keeps its pixels: room comes from the next one.
  auto shown = cache.get(b);
  // b is still held through shown, so when b is dropped its buffer is not reused. The buffer
  // enters the pool, and counts as waiting, only once shown releases it.
  cache.get(c);
  cache.get(d);
  auto another = cache.makeTileImage(kSide, kSide, 1);
  EXPECT_NE(another->data(), shown->data());
  EXPECT_FALSE(cache.contains(b));
  shown.reset();  // now its buffer waits, and counts
  EXPECT_EQ(cache.pool().bytesWaiting(), one);
  another.reset();
  EXPECT_EQ(cache.bytes(), 3 * one) << "one tile and two waiting buffers";
  EXPECT_EQ(cache.count(), 1u);
  // The new tile takes one of the two waiting buffers, leaving two tiles and one waiting buffer,
  // 3×one in all. Shrinking to 2×one frees the waiting buffer and keeps both tiles.
  cache.put(a, cache.makeTileImage(kSide, kSide, 1));
  cache.setCapacity(2 * one);
  EXPECT_EQ(cache.bytes(), 2 * one) << "waiting buffers are freed before tiles go";
  EXPECT_EQ(cache.count(), 2u);

  // Another size (the scale changed): buffers of the old one are not kept.
  cache.clear();
  // Clearing moves both tiles' buffers to the pool. A 128×128 request at scale 2 then frees them
  // as the wrong size, leaving only the new buffer of 4×one.
  EXPECT_EQ(cache.pool().bytesWaiting(), 2 * one);
  auto bigger = cache.makeTileImage(2 * kSide, 2 * kSide, 2);
  EXPECT_EQ(cache.bytes(), 4 * one);
  EXPECT_EQ(cache.pool().bytesWaiting(), 0u);

  // A tile may outlive its cache (a drawing the view no longer wants).
  std::shared_ptr<platform::render::Image> survivor;
  {
    // The cache is destroyed while survivor still holds its image, and the image is released only
    // afterwards.
    TileCache brief(one);
    survivor = brief.makeTileImage(kSide, kSide, 1);
  }
  survivor.reset();
}

// The geographic service answers every traffic request with one congested road.
void answerOneCongestedRoad(hesha::test::FakeHttpServer& server) {
  // The polyline lists longitude,latitude pairs, which the test reads back as points[1].longitude
  // 120.16.
  server.on("/geo/traffic", hesha::test::FakeReply::json(
                                R"({"status":1,"time":"08:15","roads":[{"name":"中山路","class":"primary",)"
                                R"("status":3,"speed":14,"polyline":"120.150000,30.270000;120.160000,30.270000"}]})"));
  MapView::setGeoServiceAddress(server.baseUrl() + "geo/");
}

// Turning traffic on fetches once and hands the roads to withTraffic, and the map draws from that
// copy, so the shared source's traffic and draw count stay as they were. After kTrafficSeconds a
// second fetch comes; turning traffic off redraws from the shared source and stops at two
// requests.
TEST_F(MapViewTest, LiveTrafficIsFetchedEverySixtySecondsWhileOnAndClearedWhenOff) {
  hesha::test::FakeHttpServer server;
  answerOneCongestedRoad(server);
  MapView::setServiceKey("test-key");
  map->waitForTiles();
  const int plainDraws = source->draws;
  map->setShowsTraffic(true);
  ASSERT_TRUE(waitFor([&] { return source->trafficCalls() == 1; }));
  const auto roads = source->lastTraffic();
  ASSERT_EQ(roads.size(), 1u);
  EXPECT_EQ(roads[0].status, 3);
  EXPECT_NEAR(roads[0].points[1].longitude, 120.16, 1e-9);
  auto request = server.lastRequest();
  EXPECT_EQ(request.queryValue("key"), "test-key");
  EXPECT_FALSE(request.queryValue("rectangle").empty());
  // The tiles are drawn again with the answer's roads, by the map's own copy of the source.
  map->waitForTiles();
  EXPECT_GT(source->copies.front()->draws, 0);
  EXPECT_TRUE(source->traffic.empty()) << "the shared source is left as it was";
  EXPECT_EQ(source->draws, plainDraws);

  clock().advance(MapView::kTrafficSeconds);
  ASSERT_TRUE(waitFor([&] { return source->trafficCalls() == 2; }));
  // Off: the tiles are drawn again from the shared source, without traffic.
  map->setShowsTraffic(false);
  map->waitForTiles();
  EXPECT_GT(source->draws, plainDraws);
  EXPECT_TRUE(sameColor(platform::ui::snapshot(*window, 1)->pixel(160, 284), kTileColor));
  EXPECT_EQ(source->trafficCalls(), 2u);
  EXPECT_EQ(server.requestCount(), 2u);
  // Clears the static address so later tests do not reach this server.
  MapView::setGeoServiceAddress("");
}

TEST_F(MapViewTest, OneMapsLiveTrafficIsNotDrawnOnAnotherMapOfTheSameSource) {
  hesha::test::FakeHttpServer server;
  answerOneCongestedRoad(server);
  map->setShowsTraffic(true);
  // The first map shows traffic-coloured tiles. A second map over the same source, both beside the
  // first and after it is gone, must show plain tiles with traffic off.
  ASSERT_TRUE(waitFor([&] { return !map->trafficState().roads.empty(); }));
  map->waitForTiles();
  EXPECT_TRUE(sameColor(platform::ui::snapshot(*map, 1)->pixel(160, 284), kTrafficTileColor));

  // A map opened later over the same source, while the first still shows its traffic, and after it has gone.
  for (bool firstGone : {false, true}) {
    SCOPED_TRACE(firstGone ? "after the first map" : "beside the first map");
    if (firstGone) {
      map->removeFromSuperview();
      map.reset();
    }
    auto other = platform::ui::makeView<MapView>(Rect{0, 0, 320, 568});
    other->setTileSource(source);
    other->setCenterCoordinate(kCentre);
    window->addSubview(other);
    other->waitForTiles();
    EXPECT_FALSE(other->showsTraffic());
    EXPECT_TRUE(sameColor(platform::ui::snapshot(*other, 1)->pixel(160, 284), kTileColor));
    other->removeFromSuperview();
  }
  // TearDown calls waitForTiles on map, so a new map is made after the first was reset.
  map = platform::ui::makeView<MapView>(Rect{0, 0, 320, 568});
  MapView::setGeoServiceAddress("");
}

TEST_F(MapViewTest, LiveTrafficIsFetchedAgainAtOnceWhenTheMapMovesBeyondTheAreaFetched) {
  hesha::test::FakeHttpServer server;
  server.on("/geo/traffic", hesha::test::FakeReply::json(R"({"status":1,"time":"08:15","roads":[]})"));
  MapView::setGeoServiceAddress(server.baseUrl() + "geo/");
  map->setCenterCoordinate({30.27, 120.15});
  map->setShowsTraffic(true);
  // Each answer comes back through the main loop, which a waiting test runs.
  ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
  // A small move stays within the area fetched; a move to other ground asks at once.
  const auto span = map->region().span;
  // A quarter-span move stays within the area fetched and asks for nothing. A move to other ground
  // fetches at once, and the new rectangle starts with a longitude near 120.2.
  map->setCenterCoordinate({30.27, 120.15 + span.longitudeDelta / 4});
  platform::base::RunLoop::main().runUntilIdle();
  EXPECT_EQ(server.requestCount(), 1u);
  map->setCenterCoordinate({30.35, 120.25});
  ASSERT_TRUE(waitFor([&] { return server.requestCount() == 2; }));
  EXPECT_TRUE(server.lastRequest().queryValue("rectangle").starts_with("120.2"));
  map->setShowsTraffic(false);
  MapView::setGeoServiceAddress("");
}

}  // namespace
