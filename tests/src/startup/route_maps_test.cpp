// Every screen that draws a route, opened and driven as a user does against
// the stand-in city: the drawn lines and both ends of the route open inside
// the part of the map that nothing covers (bars, panels, search bands,
// buttons).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/map/map_view.h"
#include "platform/map/search_records.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/bus/RealBusTimeViewController.h"
#include "src/driving/ParkingViewController.h"
#include "src/map/BaseMapViewController.h"
#include "src/map/CallOutAnnotationVifew.h"
#include "src/map/CustommMapCell.h"
#include "src/map/MapPointAnnotations.h"
#include "src/map/NaviRoute.h"
#include "src/map/POIAnnotation.h"
#include "src/map/ServicePointMap.h"
#include "src/nearby/PublicBicycleViewController.h"
#include "src/roles/PlanListRole.h"
#include "src/startup/AllScreens.h"
#include "src/trip/ByCarDetailViewController.h"
#include "src/trip/PlanDetailsViewController.h"
#include "src/trip/PlaningListViewController.h"
#include "src/trip/WalkMapViewController.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using platform::base::Rect;
using platform::ui::IndexPath;

class RouteMapsTest : public MapScreenTest {
 protected:
  void SetUp() override {
    MapScreenTest::SetUp();
    registerAllScreens();
    ParkingViewController::forgetLastFix();
    // The map-cloud keys and the bicycle key, as start-up fetches them.
    bool keys = false, des = false;
    ExamplesOfobjects::getLBSAKorTable([&] { keys = true; });
    ExamplesOfobjects::getDESKey([&] { des = true; });
    ASSERT_TRUE(waitFor([&] { return keys && des; }));
  }

  // Time goes by as on the phone: each reply may send the next request; timers, moves and toasts run out.
  void settle(double seconds = 2) {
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
  template <class Screen>
  std::shared_ptr<Screen> front() {
    return std::dynamic_pointer_cast<Screen>(nav_->topViewController());
  }
  template <class Screen>
  std::shared_ptr<Screen> pushed(const std::string& className, const std::string& interfaceFile = "") {
    auto screen = std::dynamic_pointer_cast<Screen>(ScreenRegistry::shared().create(className, interfaceFile));
    EXPECT_TRUE(screen) << className;
    if (screen) push(screen);
    return screen;
  }
  bool tapView(const std::shared_ptr<platform::ui::View>& view) {
    layout();
    return view && finger().tap(*view);
  }

  // ---- the ways a user comes to a route ----

  static Record place(const std::string& name, map::Coordinate at) {
    return {{"name", name}, {"city", "禾沙市"}, {"location", map::recordOf(at)}};
  }
  // A plan screen opened for the trip as the trip start page opens it.
  template <class Screen>
  std::shared_ptr<Screen> plansOfTheTrip(const char* className) {
    auto plans = std::dynamic_pointer_cast<Screen>(ScreenRegistry::shared().create(className));
    if (!plans) return nullptr;
    plans->setPlaces(place("禾沙银行中山支行", bank_), place("文三路", wensan_));
    push(plans);
    settle();
    return plans;
  }
  // The first transit plan from a bank on 中山路 to 文三路, opened from the plan list: its first walk is long
  // enough for a bicycle.
  std::shared_ptr<PlanDetailsViewController> planDetails() {
    auto list = plansOfTheTrip<PlaningListViewController>("PlaningListViewController");
    if (!list || !list->table() || list->table()->numberOfSections() == 0) return nullptr;
    auto row = list->table()->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
    if (!tapView(row)) return nullptr;
    settle();
    return front<PlanDetailsViewController>();
  }
  std::shared_ptr<BaseMapViewController> transitPlanMap() {
    if (!planDetails() || !tapText("Map")) return nullptr;
    settle();
    return front<BaseMapViewController>();
  }
  std::shared_ptr<BaseMapViewController> walkLegMap() {
    auto details = planDetails();
    if (!details) return nullptr;
    // The plan's first walk (row 1 of the legs).
    if (!tapView(details->table()->cellForRowAtIndexPath(IndexPath{1, 1}))) return nullptr;
    settle(4);
    // Walk, ride and walk, as the stand-in offers a bicycle for it.
    auto walk = front<WalkMapViewController>();
    EXPECT_TRUE(walk && walk->m_iMarkBicycle == 2) << "the walk, ride, walk chain";
    return walk;
  }
  std::shared_ptr<BaseMapViewController> driveMap() {
    if (!plansOfTheTrip<ByCarDetailViewController>("ByCarDetailViewController") || !tapText("Map")) return nullptr;
    settle();
    return front<BaseMapViewController>();
  }
  std::shared_ptr<BaseMapViewController> busLineMap() {
    auto line = std::dynamic_pointer_cast<RealBusTimeViewController>(
        ScreenRegistry::shared().create("RealBusTimeViewController"));
    if (!line) return nullptr;
    line->setBusBaseMsgDic({{"busLineName", "12路"}});
    push(line);
    settle();
    // The line's hint is answered first.
    while (!alerts().empty() && tapAlertButton(0)) drain();
    if (!tapView(line->view()->viewWithTag(RealBusTimeViewController::kMapTag))) return nullptr;
    settle();
    return front<BaseMapViewController>();
  }
  std::shared_ptr<BaseMapViewController> parkingRoute() {
    auto map = pushed<ParkingViewController>(ParkingViewController::kClassName, ParkingViewController::kClassName);
    if (!map) return nullptr;
    settle();
    const auto pins = map->carParkPins();
    if (pins.empty()) return nullptr;
    map->GMapView->selectAnnotation(pins.front(), false);
    drain();
    if (!tapText("Route Here")) return nullptr;
    settle();
    return map;
  }
  // The first point of a category and the walk to it from its card.
  std::shared_ptr<BaseMapViewController> servicePointRoute(const char* className, long category) {
    auto map = pushed<ServicePointMapViewController>(className);
    if (!map) return nullptr;
    settle();
    if (!tapView(map->optionStrip()->viewWithTag(int(category)))) return nullptr;
    settle();
    std::shared_ptr<BasicMapAnnotation> pin;
    for (const auto& a : map->GMapView->annotations())
      if (!pin) pin = std::dynamic_pointer_cast<BasicMapAnnotation>(a);
    if (!pin) return nullptr;
    map->GMapView->selectAnnotation(pin, false);
    settle();
    auto bubble =
        map->callout()
            ? std::dynamic_pointer_cast<CallOutAnnotationVifew>(map->GMapView->viewForAnnotation(map->callout().get()))
            : nullptr;
    if (!bubble || !bubble->contentView() || bubble->contentView()->subviews().empty()) return nullptr;
    auto card = std::dynamic_pointer_cast<CustommMapCell>(bubble->contentView()->subviews().front());
    if (!card || !tapView(card->routeButton())) return nullptr;
    settle();
    return map;
  }
  // The nearest station and the walk to it from its card.
  std::shared_ptr<BaseMapViewController> bicycleWalk() {
    auto map = pushed<PublicBicycleViewController>(PublicBicycleViewController::kClassName);
    if (!map) return nullptr;
    settle(3);
    std::shared_ptr<BasicMapAnnotation> pin;
    for (const auto& a : map->GMapView->annotations())
      if (auto station = std::dynamic_pointer_cast<BasicMapAnnotation>(a); station && station->tag() == 0)
        pin = station;
    if (!pin) return nullptr;
    map->GMapView->selectAnnotation(pin, false);
    settle();
    auto card = map->openCard();
    if (!card || !tapView(card->routeButton())) return nullptr;
    settle();
    return map;
  }

  // ---- what the user sees ----

  // Window rects of what the screen draws over its map: the views above the
  // map view in the screen's view, down to those that paint (a background,
  // a control, a text, a picture).
  std::vector<Rect> coversOf(BaseMapViewController& screen) {
    std::vector<Rect> covers;
    std::function<void(const platform::ui::View&)> paints = [&](const platform::ui::View& view) {
      if (view.isHidden() || view.alpha() <= 0.01) return;
      const bool painted = !view.backgroundColor().isClear() || view.isKindOf<platform::ui::Control>() ||
                           view.isKindOf<platform::ui::Label>() || view.isKindOf<platform::ui::ImageView>();
      if (painted) covers.push_back(view.convert(view.bounds(), nullptr));
      if (!painted)
        for (const auto& sub : view.subviews()) paints(*sub);
    };
    const auto& siblings = screen.view()->subviews();
    const auto map = std::find(siblings.begin(), siblings.end(), screen.GMapView);
    for (auto above = map == siblings.end() ? map : map + 1; above != siblings.end(); ++above) paints(**above);
    return covers;
  }
  // The map as it shows in the window: within the screen's view, below the bars.
  Rect mapInWindow(BaseMapViewController& screen) {
    const auto& map = *screen.GMapView;
    Rect seen = map.convert(map.bounds(), nullptr)
                    .intersection(screen.view()->convert(screen.view()->bounds(), nullptr))
                    .intersection(window()->bounds());
    const auto bar = nav_->navigationBar();
    if (bar && !bar->isHidden()) {
      const double below = bar->convert(bar->bounds(), nullptr).maxY();
      if (seen.minY() < below) seen = {seen.x(), below, seen.width(), seen.maxY() - below};
    }
    return seen;
  }
  // The window rect that holds every line drawn on the map.
  static std::optional<Rect> linesInWindow(const platform::map::MapView& map) {
    std::optional<Rect> all;
    for (const auto& overlay : map.overlays()) {
      if (!map.viewForOverlay(overlay.get())) continue;
      const auto r = overlay->boundingMapRect();
      const auto a = map.convert(map.pointForMapPoint(r.origin), nullptr);
      const auto b =
          map.convert(map.pointForMapPoint({r.origin.x + r.size.width, r.origin.y + r.size.height}), nullptr);
      const Rect box{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
      if (!all) {
        all = box;
      } else {
        const double x0 = std::min(all->minX(), box.minX()), y0 = std::min(all->minY(), box.minY());
        all = Rect{x0, y0, std::max(all->maxX(), box.maxX()) - x0, std::max(all->maxY(), box.maxY()) - y0};
      }
    }
    return all;
  }
  // The annotation views the map shows now.
  static std::vector<std::shared_ptr<platform::map::AnnotationView>> annotationViewsShown(
      const platform::map::MapView& map) {
    std::vector<std::shared_ptr<platform::map::AnnotationView>> found;
    std::function<void(const platform::ui::View&)> walk = [&](const platform::ui::View& view) {
      for (const auto& sub : view.subviews()) {
        if (auto pin = std::dynamic_pointer_cast<platform::map::AnnotationView>(sub))
          found.push_back(pin);
        else
          walk(*sub);
      }
    };
    walk(map);
    return found;
  }
  // The pins that end the route: the Start and End flags (of each leg), or a line's first and last stops.
  static std::vector<std::shared_ptr<platform::map::Annotation>> ends(const platform::map::MapView& map) {
    std::vector<std::shared_ptr<platform::map::Annotation>> flags, stops;
    for (const auto& a : map.annotations()) {
      if (std::dynamic_pointer_cast<OriginAnnotation>(a)) flags.push_back(a);
      if (std::dynamic_pointer_cast<BusStopAnnotation>(a)) stops.push_back(a);
    }
    if (flags.empty() && !stops.empty()) flags = {stops.front(), stops.back()};
    return flags;
  }

  // The drawn lines, both ends and a card left open stand where nothing covers the map.
  void check(BaseMapViewController& screen) {
    const auto& map = *screen.GMapView;
    const Rect seen = mapInWindow(screen);
    const auto covers = coversOf(screen);
    auto clear = [&](const Rect& r, const std::string& what) {
      EXPECT_GE(r.minX(), seen.minX() - 0.5) << what << " off the left edge";
      EXPECT_LE(r.maxX(), seen.maxX() + 0.5) << what << " off the right edge";
      EXPECT_GE(r.minY(), seen.minY() - 0.5) << what << " above the map";
      EXPECT_LE(r.maxY(), seen.maxY() + 0.5) << what << " below the map";
      for (const auto& cover : covers)
        EXPECT_FALSE(r.intersects(cover))
            << what
            << fmt::format(" under a view at ({}, {}, {} x {})", cover.x(), cover.y(), cover.width(), cover.height());
    };
    const auto lines = linesInWindow(map);
    EXPECT_TRUE(lines) << "a line is drawn";
    if (lines) clear(*lines, "the route's lines");
    // Large enough to be made out: the route spans a third of the map seen, across or down.
    if (lines) {
      EXPECT_TRUE(lines->width() >= seen.width() / 3 || lines->height() >= seen.height() / 3) << fmt::format(
          "the route's lines take {} x {} of {} x {}", lines->width(), lines->height(), seen.width(), seen.height());
    }
    const auto flags = ends(map);
    EXPECT_GE(flags.size(), 2u);
    for (const auto& flag : flags) {
      auto pin = map.viewForAnnotation(flag.get());
      EXPECT_TRUE(pin && pin->window()) << flag->title() << " is drawn";
      if (pin && pin->window()) clear(pin->convert(pin->bounds(), nullptr), flag->title());
    }
    // A card left open over the route stands whole on its pin; no view stays behind its annotation.
    for (const auto& view : annotationViewsShown(map)) {
      const bool onMap = std::count(map.annotations().begin(), map.annotations().end(), view->annotation());
      EXPECT_TRUE(onMap) << "a view without its annotation at " << view->frame().x() << ", " << view->frame().y();
      if (!onMap || !std::dynamic_pointer_cast<CalloutMapAnnotation>(view->annotation())) continue;
      clear(view->convert(view->bounds(), nullptr), "the card");
      const auto at = view->annotation()->coordinate();
      EXPECT_TRUE(std::any_of(map.annotations().begin(), map.annotations().end(), [&](const auto& pin) {
        return std::dynamic_pointer_cast<BasicMapAnnotation>(pin) && pin->coordinate() == at;
      })) << "the card's pin";
    }
  }

  const map::Coordinate bank_{30.2720, 120.1590};
  const map::Coordinate wensan_{30.3040, 120.1700};
};

TEST_F(RouteMapsTest, EveryRouteOpensWithItsLinesAndBothEndsWhereNothingCoversTheMap) {
  struct Case {
    const char* screen;
    std::function<std::shared_ptr<BaseMapViewController>()> open;
    bool fromCard;  // asked for on a point's card, which stays open over the route
  };
  const Case cases[] = {
      {"transit plan map", [this] { return transitPlanMap(); }, false},
      {"walk-leg map", [this] { return walkLegMap(); }, false},
      {"drive map", [this] { return driveMap(); }, false},
      {"bus line map", [this] { return busLineMap(); }, false},
      {"parking route", [this] { return parkingRoute(); }, false},
      {"service-station route", [this] { return servicePointRoute("DriversTrainingViewController", 100); }, true},
      // To the nearest petrol station, 中山路加油站: a card as wide as the map stands clear of the route
      // only with the map zoomed out to the whole district.
      {"Around Me route", [this] { return servicePointRoute("ConvenienceViewController", 102); }, true},
      {"bicycle walk", [this] { return bicycleWalk(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    auto screen = c.open();
    if (screen) check(*screen);
    EXPECT_TRUE(screen) << "reached";
    if (screen) {
      EXPECT_EQ(
          std::count_if(screen->GMapView->annotations().begin(), screen->GMapView->annotations().end(),
                        [](const auto& a) { return std::dynamic_pointer_cast<CalloutMapAnnotation>(a) != nullptr; }),
          c.fromCard ? 1 : 0)
          << "the card";
    }
    nav_->popToRootViewControllerAnimated(false);
    settle(0.5);
  }
}

}  // namespace
}  // namespace hesha::test
