// The best taxi points map: the first fix queries once, a tap and its
// confirm pin query the tapped point, the replies that draw, say why they
// cannot, or come too late.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/device/location.h"
#include "platform/map/user_location.h"
#include "platform/ui/button.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/driving/BestTrickCarViewController.h"
#include "tests/src/driving/driving_map_env.h"

namespace hesha::test {
namespace {

using platform::base::textOf;
using platform::device::LocationSimulator;
using Kind = BestTrickCarViewController::PinKind;

class TaxiTest : public DrivingMapTest {
 protected:
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed cast is only
  // recorded with EXPECT_TRUE, and the screen is still pushed and returned.
  std::shared_ptr<BestTrickCarViewController> open() {
    auto screen = std::dynamic_pointer_cast<BestTrickCarViewController>(
        ScreenRegistry::shared().create(BestTrickCarViewController::kClassName));
    EXPECT_TRUE(screen);
    push(screen);
    return screen;
  }
  // Each annotation adds the bool result of comparing its kind, 1 for a match and 0 otherwise, so
  // the sum is the number of pins of that kind as the screen itself classifies them.
  size_t pinsOf(const BestTrickCarViewController& screen, Kind kind) {
    size_t n = 0;
    for (const auto& a : screen.GMapView->annotations()) n += screen.kindOf(*a) == kind;
    return n;
  }
  // The drain lets the selection's callbacks, including any query it starts, finish before the
  // test checks the map or the requests.
  void select(BestTrickCarViewController& screen, const std::shared_ptr<platform::map::Annotation>& pin) {
    screen.GMapView->selectAnnotation(pin, false);
    drain();
  }
  // The requests to the best-car query path, oldest first; tests compare its size to count how
  // many queries went out.
  std::vector<RecordedRequest> queries() { return requestsTo(userPath("Hesha_BestCar_Query")); }
  // The reply is replaced for every later query to this path, so call it before the action whose
  // reply it should be.
  void answer(const std::string& body) { scripted().on(userPath("Hesha_BestCar_Query"), FakeReply::json(body)); }
};

TEST_F(TaxiTest, TheFirstFixShowsTheBestPointsAroundTheUserOnce) {
  auto screen = open();
  // The notice shows on opening, before any query; its button 0 dismisses it, and only then does
  // the first fix lead to a query.
  EXPECT_EQ(alertTexts(),
            (std::vector<std::string>{"Taxi points cover 禾中区 only", "Tap the map to choose a place.", "OK"}));
  tapAlertButton(0);
  settle();
  EXPECT_EQ(pinsOf(*screen, Kind::Me), 1u);
  const size_t points = pinsOf(*screen, Kind::TaxiPoint);
  EXPECT_GE(points, 1u);
  EXPECT_LE(points, 5u);
  for (const auto& a : screen->GMapView->annotations()) {
    if (screen->kindOf(*a) != Kind::TaxiPoint) continue;
    // rfind with position 0 matches only at the start, so a result of 0 means the text begins with
    // the prefix.
    EXPECT_EQ(a->title().rfind("Taxi availability index: ", 0), 0u) << a->title();
    EXPECT_EQ(a->subtitle().rfind("Walking distance ", 0), 0u) << a->subtitle();
    EXPECT_EQ(a->subtitle().substr(a->subtitle().size() - 2), " m");
  }
  // A later fix changes nothing.
  LocationSimulator::feed(30.2760, 120.1560);
  settle();
  EXPECT_EQ(screen->searchPosition(),
            (map::Coordinate{LocationSimulator::kCityCentreLatitude, LocationSimulator::kCityCentreLongitude}));
}

TEST_F(TaxiTest, EachPointsCalloutShowsWholeWhereNothingCoversTheMap) {
  auto screen = open();
  tapAlertButton(0);
  settle();
  layout();
  const auto& map = *screen->GMapView;
  // The visible part of the map is the map's bounds clipped by the screen's view, both converted
  // into window coordinates, so the callout rectangles can be compared against it.
  const auto seen =
      map.convert(map.bounds(), nullptr).intersection(screen->view()->convert(screen->view()->bounds(), nullptr));
  // The visible buttons, in window coordinates; no callout may overlap any of them.
  std::vector<platform::base::Rect> buttons;
  for (const auto& v : screen->view()->subviews())
    if (v->isKindOf<platform::ui::Button>() && !v->isHidden()) buttons.push_back(v->convert(v->bounds(), nullptr));
  const auto centre = map.centerCoordinate();
  size_t shown = 0;
  // The loop runs over a copied vector, so selecting and deselecting pins cannot disturb it.
  for (const auto& pin : std::vector(map.annotations())) {
    if (screen->kindOf(*pin) != Kind::TaxiPoint) continue;
    SCOPED_TRACE(pin->title());
    // Each as the first fix showed the map.
    screen->GMapView->setCenterCoordinate(centre, false);
    layout();
    auto view = map.viewForAnnotation(pin.get());
    if (!view || !view->window()) continue;  // not in sight to be tapped
    ASSERT_TRUE(finger().tap(*view));
    clock().advance(0.5);  // past a double tap, and the map's move
    drain();
    layout();
    auto callout = view->calloutView();
    ASSERT_TRUE(callout);
    const auto at = callout->convert(callout->bounds(), nullptr);
    EXPECT_GE(at.minX(), seen.minX());
    EXPECT_LE(at.maxX(), seen.maxX());
    EXPECT_GE(at.minY(), seen.minY());
    EXPECT_LE(at.maxY(), seen.maxY());
    for (const auto& button : buttons) EXPECT_FALSE(at.intersects(button)) << "under a button";
    screen->GMapView->deselectAnnotation(pin, false);
    ++shown;
  }
  // Pins out of sight are skipped, so at least two must have been tapped for the test to mean
  // anything.
  EXPECT_GE(shown, 2u);
}

TEST_F(TaxiTest, OnlyTheConfirmPinOfTheLastTapQueriesAndOnlyOnce) {
  answer(R"({"success":true,"result":[{"geoLat":"30.2745","geoLon":"120.1560","score":"88","distance":"120"}]})");
  auto screen = open();
  tapAlertButton(0);
  settle();
  ASSERT_EQ(queries().size(), 1u);
  // The form holds the position written with six decimals, as the {:f} format writes it.
  EXPECT_EQ(queries()[0].form, (RecordedRequest::Pairs{{"geoLat", "30.274100"}, {"geoLon", "120.155100"}}));
  // Selecting a taxi point or the position pin only opens its callout.
  for (const auto& a : std::vector(screen->GMapView->annotations())) select(*screen, a);
  EXPECT_EQ(queries().size(), 1u);

  // A tap clears the taxi points and the position pin and puts up one confirm pin; a second tap
  // moves it instead of adding another.
  screen->tapAt({30.2700, 120.1500});
  EXPECT_EQ(screen->GMapView->annotations().size(), 1u) << "the points go, the confirm pin comes";
  screen->tapAt({30.2750, 120.1600});
  ASSERT_EQ(screen->GMapView->annotations().size(), 1u);
  auto confirm = screen->confirmPin();
  ASSERT_TRUE(confirm);
  EXPECT_EQ(pinImage(*screen->GMapView, confirm.get()), "pickPosition");
  EXPECT_EQ(pinText(*screen->GMapView, confirm.get()), platform::ui::localized("Click to use this location"));
  // Selecting the confirm pin twice must still send exactly one query.
  select(*screen, confirm);
  select(*screen, confirm);
  settle();
  ASSERT_EQ(queries().size(), 2u);
  // The last tap's point becomes the form: 30.2750 is sent as "30.275000" and 120.1600 as
  // "120.160000".
  EXPECT_EQ(queries()[1].form, (RecordedRequest::Pairs{{"geoLat", "30.275000"}, {"geoLon", "120.160000"}}));
  EXPECT_EQ(pinsOf(*screen, Kind::Me), 1u);
  EXPECT_EQ(pinsOf(*screen, Kind::TaxiPoint), 1u);
  // The reply's strings are shown as they came: score "88" gives "Taxi availability index: 88",
  // and distance "120" gives "Walking distance 120 m".
  for (const auto& a : screen->GMapView->annotations())
    if (screen->kindOf(*a) == Kind::Me) {
      EXPECT_EQ(a->coordinate(), (map::Coordinate{30.2750, 120.1600})) << "where the query was asked";
      EXPECT_EQ(a->title(), "Selected Position");
      EXPECT_EQ(pinImage(*screen->GMapView, a.get()), "pin_red");
    } else {
      EXPECT_EQ(a->title(), "Taxi availability index: 88");
      EXPECT_EQ(a->subtitle(), "Walking distance 120 m");
      EXPECT_EQ(pinImage(*screen->GMapView, a.get()), "taxipoint");
    }
}

TEST_F(TaxiTest, APickedPointsBubbleShowsWholeWhereverTheTap) {
  auto screen = open();
  tapAlertButton(0);
  settle();
  layout();
  for (const auto& at : edgeTaps(screen->GMapView->bounds())) {
    SCOPED_TRACE(fmt::format("a tap at ({}, {})", at.x, at.y));
    // finger() taps window points, so each edge point is converted out of the map's own
    // coordinates.
    finger().tap(screen->GMapView->convert(at, nullptr));
    clock().advance(0.5);  // past the map's double tap
    drain();
    clock().advance(1);  // the map's move
    drain();
    layout();
    ASSERT_TRUE(screen->confirmPin());
    expectShownWhole(*screen, screen->confirmPin().get());
  }
}

TEST_F(TaxiTest, RepliesWithoutPointsAndUpdatesWithoutAPosition) {
  answer(R"({"success":true,"result":[]})");
  auto screen = open();
  tapAlertButton(0);
  settle();
  EXPECT_EQ(pinsOf(*screen, Kind::Me), 1u) << "the position pin only";
  EXPECT_EQ(screen->GMapView->annotations().size(), 1u);

  answer(R"({"success":false,"message":"该区域暂无打车数据"})");
  // A default UserLocation carries no position, so this update can only end in the
  // location-failure alert.
  screen->startLocation();
  platform::map::UserLocation nowhere;
  screen->didUpdateUserLocation(*screen->GMapView, nowhere, true);
  EXPECT_EQ(alertMessage(), "Failed to find your location.");
  tapAlertButton(0);
  settle();  // the next update tries again
  // Dismissing that alert lets the next update query again, which makes two queries in all.
  EXPECT_EQ(queries().size(), 2u);
  // A place without taxi figures: the asked point keeps its pin, and the
  // reason stays until the user has read it, long after a toast has gone.
  clock().advance(5);
  drain();
  EXPECT_EQ(alertMessage(), "该区域暂无打车数据");
  ASSERT_EQ(screen->GMapView->annotations().size(), 1u);
  EXPECT_EQ(pinsOf(*screen, Kind::Me), 1u);
  EXPECT_EQ(screen->GMapView->annotations()[0]->coordinate(), screen->searchPosition());
  tapAlertButton(0);

  // The same for a picked point outside the figures.
  screen->tapAt({30.2750, 120.1600});
  select(*screen, screen->confirmPin());
  settle();
  clock().advance(5);
  drain();
  EXPECT_EQ(alertMessage(), "该区域暂无打车数据");
  ASSERT_EQ(screen->GMapView->annotations().size(), 1u);
  EXPECT_EQ(screen->GMapView->annotations()[0]->coordinate(), (map::Coordinate{30.2750, 120.1600}));
  EXPECT_EQ(pinsOf(*screen, Kind::Me), 1u);
}

TEST_F(TaxiTest, ATapWhileAQueryIsOutDropsItsReply) {
  auto held = FakeReply::json(R"({"success":true,"result":[{"geoLat":"30.2745","geoLon":"120.1560","score":"1",
      "distance":"9"}]})");
  // A held reply is kept back until releaseAll, which keeps the query out while the test taps.
  held.hold = true;
  scripted().on(userPath("Hesha_BestCar_Query"), held);
  auto screen = open();
  tapAlertButton(0);
  ASSERT_TRUE(waitFor([&] { return scripted().heldCount() == 1; }));
  // The tap comes after the query went out and before its reply arrives; afterwards only the
  // confirm pin may remain.
  screen->tapAt({30.2750, 120.1600});
  scripted().releaseAll();
  settle();
  ASSERT_EQ(screen->GMapView->annotations().size(), 1u);
  EXPECT_EQ(screen->kindOf(*screen->GMapView->annotations()[0]), Kind::ToConfirm);

  // Leaving drops the reply too, and its toast.
  select(*screen, screen->confirmPin());
  ASSERT_TRUE(waitFor([&] { return scripted().heldCount() == 1; }));
  nav_->popViewControllerAnimated(false);
  drain();
  scripted().releaseAll();
  settle();
  EXPECT_TRUE(screen->GMapView->annotations().empty());
}

}  // namespace
}  // namespace hesha::test
