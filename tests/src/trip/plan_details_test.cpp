// The plan details: the timeline's rows, a bus leg opening on its stops,
// the bicycle alternatives of the walking legs, and what the details hand
// to the screens they open.
#include <gtest/gtest.h>

#include "platform/render/image.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "src/Utility/Customm/Widgets/DetailButton.h"
#include "src/trip/PlanDetailsViewController.h"
#include "src/trip/WalkMapViewController.h"
#include "tests/src/trip/trip_plans_env.h"

namespace hesha::test {
namespace {

using platform::ui::IndexPath;

// Rows live in section 1 of the details table. The helpers build cells directly, so every read
// reflects the screen's state at the moment of the call.
class PlanDetailsTest : public TripPlansTest {
 protected:
  // handOff takes the first plan (the "0" entries) of transitPlanRecord and adds the place names
  // and end coordinates as floats, which together form the record the details screen is given.
  Record handOff(const map::Route& route) {
    const Record record = PlanRecords::transitPlanRecord(route);
    return {{"bus", record["bus"]["0"]},
            {"root", record["root"]["0"]},
            {"title", record["root"]["0"]["title"]},
            {"lonlat", record["longlat"]["0"]},
            {"MapPlanResult", record["MapPlanResult"]},
            {"startName", "古荡路"},
            {"endName", "建国路"},
            {"startNodeLat", float(home_.latitude)},
            {"startNodeLon", float(home_.longitude)},
            {"endNodeLat", float(office_.latitude)},
            {"endNodeLon", float(office_.longitude)}};
  }
  // getPlanningData runs before the push, and option defaults to 1.
  std::shared_ptr<PlanDetailsViewController> open(const Record& plan, int option = 1) {
    auto screen = std::make_shared<PlanDetailsViewController>();
    screen->getPlanningData(plan, option);
    push(screen);
    return screen;
  }
  static double heightOf(PlanDetailsViewController& screen, int row) {
    return screen.buildCell({1, row})->frame().size.height;
  }
  // textOf returns an empty string when the tag is missing or is not a label.
  static std::string textOf(PlanDetailsViewController& screen, int row, int tag) {
    auto label =
        std::dynamic_pointer_cast<platform::ui::Label>(screen.buildCell({1, row})->contentView()->viewWithTag(tag));
    return label ? label->text() : "";
  }
  // bicycle builds a well-formed reply carrying four points. Tests copy it and break single fields
  // to build the replies that must be refused.
  static Record bicycle(const std::string& id) {
    auto at = [](double lat, double lng) { return Record{{"lat", lat}, {"lng", lng}}; };
    return {{"success", true},
            {"id", id},
            {"startPoint", at(30.2415, 120.1025)},
            {"startBicycle", at(30.2420, 120.1030)},
            {"endBicycle", at(30.2440, 120.1030)},
            {"endPoint", at(30.2442, 120.1025)}};
  }
};

// The seven rows are: 0 the start name, 1 a 300 m walk, 2 boarding 5路, 3 a 120 m walk, 4 the 12路
// leg, 5 the arrival, and 6 the end name. Row 2 gets the transfer icon and row 4 the bus icon.
TEST_F(PlanDetailsTest, TheTimelineShowsEachLegInItsPlace) {
  auto screen = open(handOff(transitRoute()));
  EXPECT_EQ(screen->table()->numberOfRowsInSection(1), 7);
  EXPECT_EQ(textOf(*screen, 1, PlanDetailsViewController::kTextTag), "步行300米");
  EXPECT_EQ(textOf(*screen, 3, PlanDetailsViewController::kTextTag), "步行120米");
  EXPECT_EQ(textOf(*screen, 5, PlanDetailsViewController::kTextTag), "到达终点");
  EXPECT_EQ(textOf(*screen, 0, PlanDetailsViewController::kNameTag), "古荡路");
  EXPECT_EQ(textOf(*screen, 6, PlanDetailsViewController::kNameTag), "建国路");
  auto getOffIcon = [&](int row) {
    auto icon = std::dynamic_pointer_cast<platform::ui::ImageView>(
        screen->buildCell({1, row})->contentView()->viewWithTag(PlanDetailsViewController::kGetOffIconTag));
    return icon ? icon->image() : nullptr;
  };
  EXPECT_EQ(getOffIcon(2), platform::render::imageNamed("I_PlanTransfer"));
  EXPECT_EQ(getOffIcon(4), platform::render::imageNamed("I_PlanBus"));
  EXPECT_EQ(textOf(*screen, 2, PlanDetailsViewController::kTextTag), "上车站");
  auto lineButton = std::dynamic_pointer_cast<platform::ui::Button>(
      screen->buildCell({1, 2})->contentView()->viewWithTag(PlanDetailsViewController::kLineButtonBase + 2));
  ASSERT_TRUE(lineButton);
  EXPECT_EQ(lineButton->currentTitle(), "5路  7站");
}

TEST_F(PlanDetailsTest, ABusLegOpensOnItsStopsOneAtATime) {
  auto screen = open(handOff(transitRoute()));
  auto& table = *screen->table();
  // A closed bus row is 115 high. Opening 12路 makes it 200, and its three "via" labels sit 30
  // apart starting at 71.
  EXPECT_EQ(heightOf(*screen, 4), 115);
  screen->didSelectRowAtIndexPath(table, {1, 4});
  EXPECT_EQ(heightOf(*screen, 4), 200);  // 12路's three stops
  auto cell = screen->buildCell({1, 4});
  std::vector<double> stopRows;
  for (const auto& view : cell->contentView()->subviews())
    if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(view); label && label->text().rfind("via", 0) == 0)
      stopRows.push_back(label->frame().origin.y);
  EXPECT_EQ(stopRows, (std::vector<double>{71, 101, 131}));

  // Only one leg is open at a time: opening row 2 closes row 4. Row 2 is then expected at 30 × 5 +
  // 140 = 290.
  screen->didSelectRowAtIndexPath(table, {1, 2});  // 5路 opens, 12路 closes
  EXPECT_EQ(heightOf(*screen, 4), 115);
  EXPECT_EQ(heightOf(*screen, 2), 30 * 5 + 140);
  // Tapping the open leg again closes it and clears selectIndex.
  screen->didSelectRowAtIndexPath(table, {1, 2});
  EXPECT_EQ(heightOf(*screen, 2), 115);
  EXPECT_FALSE(screen->selectIndex);
}

// A closed leg's chevron points the way it opens, never up; as the driving
// details' plans, sideways when closed and down when open.
TEST_F(PlanDetailsTest, ALegsChevronShowsWhetherItIsOpen) {
  auto screen = open(handOff(transitRoute()));
  // chevronOf names which of the three chevron images the row shows, or returns an empty string
  // when it shows none of them.
  auto chevronOf = [&](int row) -> std::string {
    const auto cell = screen->buildCell({1, row});
    for (const auto& view : cell->contentView()->subviews()) {
      auto image = std::dynamic_pointer_cast<platform::ui::ImageView>(view);
      if (!image) continue;
      for (const char* name : {"customm_iconNormal", "customm_iconHigh", "customm_iconFolded"})
        if (image->image() == platform::render::imageNamed(name)) return name;
    }
    return "";
  };
  EXPECT_EQ(chevronOf(2), "customm_iconFolded");
  EXPECT_EQ(chevronOf(4), "customm_iconFolded");
  screen->didSelectRowAtIndexPath(*screen->table(), {1, 4});
  EXPECT_EQ(chevronOf(4), "customm_iconHigh");
  EXPECT_EQ(chevronOf(2), "customm_iconFolded");
}

TEST_F(PlanDetailsTest, ALegsLineNameStandsClearOfTheStopsAboveAndBelowIt) {
  auto screen = open(handOff(transitRoute()));
  using platform::base::Rect;
  // Where a label draws its text, in the row.
  auto textRect = [](const platform::ui::Label& label) {
    // textRectForBounds gives the text's place inside the label. Adding the label's frame origin
    // moves that into the row's coordinates.
    const Rect inLabel = label.textRectForBounds(label.bounds(), label.numberOfLines());
    return Rect{label.frame().minX() + inLabel.minX(), label.frame().minY() + inLabel.minY(), inLabel.width(),
                inLabel.height()};
  };
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    if (open) screen->didSelectRowAtIndexPath(*screen->table(), {1, 4});
    auto cell = screen->buildCell({1, 4});
    auto line = std::dynamic_pointer_cast<DetailButton>(
        cell->contentView()->viewWithTag(PlanDetailsViewController::kLineButtonBase + 4));
    ASSERT_TRUE(line);
    // The line's text as the button draws it: from its top-left, or 10 right and 12 down in the middle alignment.
    const bool middle = line->verticalAlignment() == 1;
    // The line's text size comes from laying out the button's attributed string at the button's
    // width, offset by 10 and 12 when verticalAlignment is 1.
    const auto size = line->resultAttributedString().layout(line->frame().width()).size();
    const Rect lineText{line->frame().minX() + (middle ? 10 : 0), line->frame().minY() + (middle ? 12 : 0), size.width,
                        size.height};
    std::vector<std::shared_ptr<platform::ui::Label>> stops;
    for (const auto& view : cell->contentView()->subviews())
      if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(view); label && !label->text().empty())
        if (label->text() != "上车" && label->text() != "下车") stops.push_back(label);
    ASSERT_EQ(stops.size(), open ? 5u : 2u) << "boarding, arrival and the stops between";
    for (const auto& stop : stops) EXPECT_FALSE(lineText.intersects(textRect(*stop))) << stop->text();
  }
}

TEST_F(PlanDetailsTest, ALegOfTheOtherKindShowsItsTextWhole) {
  // A middle segment without a line shifts the keys: the last walk lands on a bus row.
  auto screen = open(handOff(transitRoute(false)));
  ASSERT_EQ(screen->totalRows(), 6);
  EXPECT_EQ(textOf(*screen, 4, PlanDetailsViewController::kTextTag), "步行80米;到达终点");
  EXPECT_FALSE(screen->buildCell({1, 4})->contentView()->viewWithTag(PlanDetailsViewController::kLineButtonBase + 4));
  EXPECT_FALSE(screen->buildCell({1, 4})->contentView()->viewWithTag(PlanDetailsViewController::kNaviButtonTag));
  // A tap on that row must neither open a leg nor push anything; the stack stays at its two
  // screens.
  screen->didSelectRowAtIndexPath(*screen->table(), {1, 4});
  EXPECT_FALSE(screen->selectIndex);
  EXPECT_EQ(nav_->viewControllers().size(), 2u);
}

TEST_F(PlanDetailsTest, AChangeShowsWhatItIsAndOnlyAWalkOpensTheWalkingMap) {
  // 4路 → 9路 → 1路 → 12路: changes at one stop (no walk, or a walk of no length) and across the road
  // (a short walk the service gives without steps).
  const auto a = north(home_, 300), b = north(home_, 2000), c = north(home_, 3000), d = north(home_, 3030);
  auto zero = walk({}, b, b);
  auto across = walk({}, c, d);
  // The crossing walk has no steps, so its 30 m length is set by hand.
  across->distance = 30;
  map::Route route;
  route.origin = home_;
  route.destination = office_;
  route.transits.push_back(transit({
      segment(walk({step({home_, a}, 300, "沿古荡路步行300米")}, home_, a), {line("4路(a--b)", 1700, 3, {a, b})}),
      segment(nullptr, {line("9路(b--c)", 1000, 2, {b, c})}),
      segment(zero, {line("1路(c--d)", 500, 1)}),
      segment(across, {line("12路(d--e)", 2000, 2, {d, office_})}),
      segment(walk({step({d, office_}, 80, "到达终点")}, d, office_)),
  }));
  map::Route walked;
  walked.origin = c;
  walked.destination = d;
  walked.paths.push_back(path({step({c, d}, 30, "步行30米")}, 30, 25));
  // Only the crossing walk has a walking answer queued, and the row 7 tap asks for it.
  answer("walking", walked);
  auto screen = open(handOff(route));
  ASSERT_EQ(screen->totalRows(), 11);
  struct Row {
    int row;
    std::string text, icon;
    bool walkButton;
  };
  // Rows 3 and 5 are changes with no walk or a walk of no length, so they show "Change here" and
  // the transfer icon and have no navigation button. Row 7 is the stepless 30 m crossing, which is
  // shown as a walk.
  for (const Row& r : {Row{3, "Change here", "I_PlanTransfer", false}, Row{5, "Change here", "I_PlanTransfer", false},
                       Row{7, "步行30米", "I_PlanWalk", true}}) {
    SCOPED_TRACE(r.row);
    auto cell = screen->buildCell({1, r.row});
    EXPECT_EQ(textOf(*screen, r.row, PlanDetailsViewController::kTextTag), r.text);
    auto icon = std::dynamic_pointer_cast<platform::ui::ImageView>(
        cell->contentView()->viewWithTag(PlanDetailsViewController::kIconTag));
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->image() == platform::render::imageNamed(r.icon)) << r.icon;
    EXPECT_EQ(cell->contentView()->viewWithTag(PlanDetailsViewController::kNaviButtonTag) != nullptr, r.walkButton);
    // A tap opens the walking map only on a walk, and that map draws it.
    screen->didSelectRowAtIndexPath(*screen->table(), {1, r.row});
    settleSearches();
    auto walkMap = std::dynamic_pointer_cast<WalkMapViewController>(top());
    ASSERT_EQ(walkMap != nullptr, r.walkButton);
    if (!walkMap) continue;
    EXPECT_EQ(routeRequests("walking").size(), 1u);
    EXPECT_FALSE(walkMap->GMapView->overlays().empty());
    // Popping returns to the details screen before the next row's top() check.
    nav_->popViewControllerAnimated(false);
    drain();
  }
}

TEST_F(PlanDetailsTest, EveryWalkingLegAsksForABicycleAtOnce) {
  // The end name is passed as "(null)", and the request for leg "0" must then carry no
  // endPointName field.
  open(handOff(transitRoute(true, "古荡路", "(null)")));
  // The three walking legs, keyed "0", "2" and "4", must each ask for a bicycle without any tap.
  ASSERT_TRUE(waitFor([&] { return requestsTo(user_, bicyclePath()).size() == 3; }));
  drain();
  auto asked = requestsTo(user_, bicyclePath());
  std::set<std::string> ids;
  for (const auto& request : asked) {
    ids.insert(request.formValue("id"));
    EXPECT_EQ(request.formValue("mapApiType"), "2");
    if (request.formValue("id") != "0") continue;
    EXPECT_EQ(request.formValue("startPointLng"), "120.102500");
    EXPECT_EQ(request.formValue("startPointLat"), "30.241500");
    EXPECT_EQ(request.formValue("startPointName"), "古荡路");
    EXPECT_EQ(request.body.find("endPointName"), std::string::npos);
  }
  EXPECT_EQ(ids, (std::set<std::string>{"0", "2", "4"}));
}

TEST_F(PlanDetailsTest, OnlyALegsOwnDrawableAnswerBecomesItsBicycle) {
  auto screen = open(handOff(transitRoute()));
  const Record plan = screen->plan();
  const double walkHeight = heightOf(*screen, 3);
  // A default-constructed Error stands for a reply that arrived.
  const platform::net::Error ok;
  // Four replies are refused: an empty startBicycle, a latitude that is not a number, an id naming
  // another key, and a timed-out reply. None of them may attach a bicycle or change plan().
  Record empty = bicycle("2");
  empty["startBicycle"] = Record::object();
  Record wordy = bicycle("4");
  wordy["endPoint"] = {{"lat", "北"}, {"lng", 120.1}};
  screen->takeBicycleReply("2", empty, ok);
  screen->takeBicycleReply("0", bicycle("bus"), ok);  // an answer naming another key
  screen->takeBicycleReply("4", wordy, ok);
  screen->takeBicycleReply("2", bicycle("2"), platform::net::Error::make(-1001, "timed out"));
  EXPECT_FALSE(screen->bicycleOf("0") || screen->bicycleOf("2") || screen->bicycleOf("4"));
  EXPECT_EQ(screen->plan(), plan);

  // Answers in any order, each to its own leg.
  screen->takeBicycleReply("4", bicycle("4"), ok);
  screen->takeBicycleReply("2", bicycle("2"), ok);
  EXPECT_TRUE(screen->bicycleOf("2") && screen->bicycleOf("4"));
  EXPECT_FALSE(screen->bicycleOf("0"));
  EXPECT_EQ(screen->plan(), plan);
  auto cell = screen->buildCell({1, 3});
  auto button = std::dynamic_pointer_cast<platform::ui::Button>(
      cell->contentView()->viewWithTag(PlanDetailsViewController::kNaviButtonTag));
  ASSERT_TRUE(button);
  // Row 3 is leg "2". Its bicycle turns the button into bicycle navigation and shows the hint
  // without changing the row's height.
  EXPECT_EQ(button->currentTitle(), "自行车导航");
  EXPECT_FALSE(cell->contentView()->viewWithTag(PlanDetailsViewController::kHintTag)->isHidden());
  EXPECT_EQ(heightOf(*screen, 3), walkHeight);
  auto first = std::dynamic_pointer_cast<platform::ui::Button>(
      screen->buildCell({1, 1})->contentView()->viewWithTag(PlanDetailsViewController::kNaviButtonTag));
  EXPECT_EQ(first->currentTitle(), "步行导航");

  // The walking row hands its segment and its bicycle to the walking map.
  screen->didSelectRowAtIndexPath(*screen->table(), {1, 3});
  drain();
  auto walkMap = std::dynamic_pointer_cast<WalkMapViewController>(top());
  ASSERT_TRUE(walkMap);
  EXPECT_EQ(walkMap->m_pSearchData()["bicycle"], bicycle("2"));
  EXPECT_EQ(walkMap->m_pSearchData()["MapRoute"], plan["bus"]["walkroute"]["2"]);
}

TEST_F(PlanDetailsTest, TheDetailsHandTheOtherScreensWhatTheyShow) {
  auto screen = open(handOff(transitRoute()), 1);
  // The line button of row 2: 5路's arrivals.
  auto lineButton = std::dynamic_pointer_cast<platform::ui::Button>(
      screen->buildCell({1, 2})->contentView()->viewWithTag(PlanDetailsViewController::kLineButtonBase + 2));
  ASSERT_TRUE(lineButton);
  // The line button hands RealBusTime only the line name.
  lineButton->sendActions(platform::ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(stub("RealBusTimeViewController"));
  EXPECT_EQ(stub("RealBusTimeViewController")->received["line"], (Record{{"busLineName", "5路"}}));

  // gotomap sends searchbus with the option given to open(). ends[3] carries the end longitude as
  // a float.
  screen->gotomap();
  ASSERT_TRUE(stub("BusinMap"));
  const Record& request = stub("BusinMap")->received["request"];
  EXPECT_EQ(request["method"], "searchbus");
  EXPECT_EQ(request["selectoption"], 1);
  EXPECT_TRUE(request.contains("MapPlanResult"));
  EXPECT_FLOAT_EQ(stub("BusinMap")->received["ends"][3].get<float>(), float(office_.longitude));

  // The favourite roads: the login page first, then the picker with the points and the mode.
  screen->setRoadPickingMode(CollectionRoadTarget::kCommuteSetup);
  logIn();
  screen->getCollection();
  ASSERT_TRUE(stub("CollectionRoadViewController"));
  EXPECT_EQ(stub("CollectionRoadViewController")->received["points"], screen->plan()["lonlat"]);
  EXPECT_EQ(stub("CollectionRoadViewController")->received["mode"], CollectionRoadTarget::kCommuteSetup);
  // The picker's road choice for the commute takes the user back to the set-up.
  platform::base::NotificationCenter::defaultCenter().post(kNoticeRemoveDetailsPage);
  clock().advance(1);
  drain();
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace hesha::test
