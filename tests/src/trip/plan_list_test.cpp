// The transit plan list: one record per strategy, stored under the strategy
// of its own search, the rows, the empty and failed searches, and what a
// plan hands its details.
#include <gtest/gtest.h>

#include "platform/ui/label.h"
#include "src/trip/PlanDetailsViewController.h"
#include "src/trip/PlaningListViewController.h"
#include "tests/src/trip/trip_env.h"
#include "tests/src/trip/trip_plans_env.h"

namespace hesha::test {
namespace {

class PlanListTest : public TripPlansTest {
 protected:
  // Creates the list through the registry by its class name, hands it the fixture's two places
  // through its PlanListRole side, pushes it and waits for the searches, so every test starts
  // after the first search has been answered. EXPECT_TRUE is used instead of ASSERT_TRUE because
  // gtest's ASSERT macros only compile in functions that return void.
  std::shared_ptr<PlaningListViewController> open() {
    auto screen = std::dynamic_pointer_cast<PlaningListViewController>(
        ScreenRegistry::shared().create(PlaningListViewController::kClassName));
    EXPECT_TRUE(screen);
    auto role = std::dynamic_pointer_cast<PlanListRole>(screen);
    role->setPlaces(startPlace(), endPlace());
    push(screen);
    settleSearches();
    return screen;
  }
  // Reads the strategy query parameter of the transit route requests in the order they were sent,
  // counting from 0; at() throws when fewer requests were sent than asked for.
  std::string strategyOf(size_t request) { return routeRequests("transit").at(request).queryValue("strategy"); }
  // What plan i's row says under its figures; "" when nothing shows.
  std::string laterNoteOf(PlaningListViewController& screen, int plan) {
    // Each plan is its own section with the row at index 0, which is why the tests below count
    // plans with numberOfSections.
    auto cell = screen.table()->cellForRowAtIndexPath({plan, 0});
    auto label = cell ? std::dynamic_pointer_cast<platform::ui::Label>(
                            cell->contentView()->viewWithTag(PlaningListViewController::kLaterTag))
                      : nullptr;
    // A label that exists but is hidden counts as no note, so a plan with no later-time note
    // yields "".
    return label && !label->isHidden() ? label->text() : "";
  }
};

TEST_F(PlanListTest, EachStrategyIsSearchedOnceThenTabsOnlyShowWhatIsKept) {
  answer("transit", transitRoute());
  auto screen = open();
  ASSERT_EQ(routeRequests("transit").size(), 1u);
  // The opening search always uses the first tab's strategy, "0", and its answer is stored under
  // "time".
  EXPECT_EQ(strategyOf(0), "0");
  // The city parameter comes from the start place, which startPlace builds with its default city.
  EXPECT_EQ(routeRequests("transit")[0].queryValue("city"), "禾沙市");
  EXPECT_TRUE(screen->planStore().contains("time"));
  EXPECT_TRUE(sees("5路 → 12路"));
  EXPECT_TRUE(sees("About 6.8km | 11 stops"));
  // The two leading spaces are part of the row's text before the start and end place names.
  EXPECT_TRUE(sees("  古荡路 - 建国路"));

  // Less Walk and Fewer Changes answer with one plan less and one more.
  map::Route lessWalk = transitRoute(), fewer = transitRoute();
  // transitRoute has one plan, so lessWalk ends with none and fewer with two, the section counts
  // the steps expect.
  lessWalk.transits.clear();
  fewer.transits.push_back(transitRoute().transits[0]);
  struct Step {
    std::string tab;
    const map::Route* route;
    std::string strategy, key;
    int sections;
  };
  // Each step gives the tab to press, the answer to serve, the strategy its request must carry,
  // the key its record is stored under and the number of plans then shown.
  for (const Step& s : std::vector<Step>{{"1", &lessWalk, "3", "walk", 0}, {"2", &fewer, "2", "trans", 2}}) {
    // The answer is set before the tab event because the search goes out when the tab changes.
    answer("transit", *s.route);
    screen->targetOptionEvent(s.tab);
    settleSearches();
    // The last request sent is the one this tab just caused.
    EXPECT_EQ(strategyOf(routeRequests("transit").size() - 1), s.strategy);
    EXPECT_TRUE(screen->planStore().contains(s.key)) << s.key;
    EXPECT_EQ(screen->table()->numberOfSections(), s.sections) << s.key;
  }
  // Less Walk found nothing: its alert, and its record counts as searched.
  EXPECT_EQ(alertMessage(), "没有找到检索结果");

  const size_t searched = routeRequests("transit").size();
  // All three keys are stored now, including the empty "walk" one, so none of these tab changes
  // may send a request; ending on tab 0 shows Quickest's one plan again.
  for (const char* tab : {"0", "1", "2", "0"}) {
    screen->targetOptionEvent(tab);
    settleSearches();
  }
  EXPECT_EQ(routeRequests("transit").size(), searched);
  EXPECT_EQ(screen->table()->numberOfSections(), 1);
}

// Three requests are expected: the opening Quickest search, tab 1's, and a second Quickest search,
// although "time" is already stored, because tab 2 still has no record.
TEST_F(PlanListTest, QuickestAgainSearchesAgainWhileATabLacksItsRecord) {
  answer("transit", transitRoute());
  auto screen = open();
  screen->targetOptionEvent("1");
  settleSearches();
  screen->targetOptionEvent("0");
  settleSearches();
  ASSERT_EQ(routeRequests("transit").size(), 3u);
  EXPECT_EQ(strategyOf(2), "0");
}

TEST_F(PlanListTest, AnEmptyAnswerIsPostedTwiceAndStoredOnce) {
  answer("transit", map::Route{});
  // The recorder is made before open so it catches the posts sent during the first search; the
  // first of the two posts carries no object.
  PostRecorder posts(kNoticeRoloadPlanList);
  auto screen = open();
  ASSERT_EQ(posts.count(), 2u);
  EXPECT_FALSE(posts.objects[0].has_value());
  ASSERT_TRUE(screen->planStore().contains("time"));
  // An empty answer is still stored, with a totalnum of "0", so its tab counts as searched.
  EXPECT_EQ(platform::base::textOf(screen->planStore()["time"], "totalnum"), "0");
  EXPECT_EQ(screen->table()->numberOfSections(), 0);
  EXPECT_FALSE(sees("Please wait..."));
}

TEST_F(PlanListTest, AFailedSearchHidesTheOverlayAndStoresNothing) {
  // A dropped reply ends the connection without an answer, which the screen handles as a failed
  // search.
  FakeReply dropped;
  dropped.drop = true;
  geo_.on("/geo/route/transit", dropped);
  auto screen = open();
  EXPECT_TRUE(screen->planStore().empty());
  EXPECT_FALSE(sees("Please wait..."));
  EXPECT_TRUE(sees("Network failure. Please try later."));
}

TEST_F(PlanListTest, AnAnswerIsStoredUnderTheStrategyItWasAskedFor) {
  answer("transit", transitRoute());
  auto screen = open();
  // Less Walk's answer is held at the service while the user looks at Quickest again.
  FakeReply held = FakeReply::json(Record{{"status", "1"}, {"route", map::recordOf(transitRoute())}}.dump());
  // The held reply stays at the fake until releaseAll, and waitForHeld(1) waits until tab 1's
  // request has reached it.
  held.hold = true;
  geo_.on("/geo/route/transit", held);
  screen->targetOptionEvent("1");
  ASSERT_TRUE(geo_.waitForHeld(1));
  // m_iLineMark is changed while the answer is held; the answer must still land under "walk", the
  // key of the strategy that was sent, leaving two records: "time" and "walk".
  screen->m_iLineMark = 0;
  geo_.releaseAll();
  settleSearches();
  EXPECT_TRUE(screen->planStore().contains("walk"));
  EXPECT_EQ(screen->planStore().size(), 2u);
}

TEST_F(PlanListTest, APlanHandsItsDetailsTheKeysTheyRead) {
  answer("transit", transitRoute());
  auto screen = open();
  // handOff builds the record that plan 0 gives its details screen; the tap below must deliver
  // exactly this record.
  const Record plan = screen->handOff(0);
  for (const char* key : {"bus", "root", "title", "lonlat", "MapPlanResult", "startName", "endName", "startNodeLat",
                          "startNodeLon", "endNodeLat", "endNodeLon"})
    EXPECT_TRUE(plan.contains(key)) << key;
  EXPECT_FALSE(plan.contains("city"));
  EXPECT_EQ(plan["title"], "5路 → 12路");
  // Eight entries, the last of them under the key "7".
  EXPECT_EQ(plan["lonlat"].size(), 8u);
  EXPECT_TRUE(plan["lonlat"].contains("7"));
  EXPECT_EQ(plan["startName"], "古荡路");
  EXPECT_EQ(plan["endName"], "建国路");
  // The end node's longitude is the office place's, compared as a float.
  EXPECT_FLOAT_EQ(plan["endNodeLon"].get<float>(), float(office_.longitude));

  ASSERT_TRUE(tapText("5路 → 12路"));
  drain();
  auto details = std::dynamic_pointer_cast<PlanDetailsViewController>(top());
  ASSERT_TRUE(details);
  EXPECT_EQ(details->plan(), plan);
  EXPECT_EQ(details->totalRows(), 7);
}

TEST_F(PlanListTest, PlansForALaterTimeSaySoInTheListAndTheDetailsAndAWalkOfferedFirstStaysFirst) {
  struct Case {
    int hour, minute;
    std::string planned;
    bool later;
  };
  // The service answers for the time asked, or for the next service when nothing runs then.
  for (const Case& c : {Case{3, 0, "05:30", true}, Case{9, 0, "09:00", false}, Case{23, 50, "06:00", true}}) {
    SCOPED_TRACE(c.planned);
    // The city time is set before open so that the first request carries it: for hour 3 and minute
    // 0 the time parameter must read "03:00".
    setCityTime(clock(), c.hour, c.minute);
    map::Route route = transitRoute();
    route.time = c.planned;
    const auto end = north(home_, 400);
    // A one-segment 400 m walk is put before the bus plan, which makes the two sections checked
    // below.
    route.transits.insert(route.transits.begin(),
                          transit({segment(walk({step({home_, end}, 400, "向北步行400米")}, home_, end))}));
    answer("transit", route);
    auto screen = open();
    layout();
    EXPECT_EQ(routeRequests("transit").back().queryValue("time"), fmt::format("{:02}:{:02}", c.hour, c.minute));
    ASSERT_EQ(screen->table()->numberOfSections(), 2);
    const std::string note = c.later ? "No buses now · first at " + c.planned : "";
    auto titleOf = [&](int plan) {
      auto cell = screen->table()->cellForRowAtIndexPath({plan, 0});
      auto label = cell ? cell->contentView()->viewWithTag(PlaningListViewController::kTitleTag) : nullptr;
      // static_pointer_cast takes the view under the title tag to be a Label.
      return label ? std::static_pointer_cast<platform::ui::Label>(label)->text() : "";
    };
    EXPECT_EQ(titleOf(0), "Walk") << "the walk stays first";
    EXPECT_EQ(laterNoteOf(*screen, 0), "") << "a walk goes at any hour";
    EXPECT_EQ(titleOf(1), "5路 → 12路");
    EXPECT_EQ(laterNoteOf(*screen, 1), note);

    ASSERT_TRUE(tapText("5路 → 12路"));
    drain();
    auto details = std::dynamic_pointer_cast<PlanDetailsViewController>(top());
    ASSERT_TRUE(details);
    layout();
    auto summary = std::dynamic_pointer_cast<platform::ui::Label>(
        details->buildCell({0, 0})->contentView()->viewWithTag(PlanDetailsViewController::kSummaryTag));
    ASSERT_TRUE(summary);
    // The details summary puts three spaces before the bar where the list row has one, and adds
    // the note on its own line only for a later time.
    EXPECT_EQ(summary->text(), "5路 → 12路\nAbout 6.8km   | 11 stops" + (c.later ? "\n" + note : ""));
    // Going back to the root means each case opens a fresh list with its own answer and clock.
    nav_->popToRootViewControllerAnimated(false);
    drain();
  }
}

TEST_F(PlanListTest, APlanThatIsOneWalkListsAndOpensAsAWalk) {
  // Where walking beats every bus the answer may be a plan of one walking segment.
  const auto end = north(home_, 400);
  map::Route route;
  route.origin = home_;
  route.destination = end;
  // The only plan is a single walking segment with no bus line in it, so its list row shows 0
  // stops.
  route.transits.push_back(transit({segment(walk({step({home_, end}, 400, "向北步行400米")}, home_, end))}));
  answer("transit", route);
  auto screen = open();
  ASSERT_EQ(screen->table()->numberOfSections(), 1);
  layout();
  EXPECT_TRUE(sees("Walk")) << "a title, not an empty line";
  EXPECT_TRUE(sees("About 0.4km | 0 stops"));

  ASSERT_TRUE(tapText("Walk"));
  drain();
  auto details = std::dynamic_pointer_cast<PlanDetailsViewController>(top());
  ASSERT_TRUE(details);
  layout();
  // The details of a one-walk plan have a start row, the walk and an end row.
  EXPECT_EQ(details->totalRows(), 3) << "Start, the walk, End";
  EXPECT_TRUE(sees("步行400米"));
  EXPECT_TRUE(sees(PlanDetailsViewController::kWalkTitle));
  auto summary = details->buildCell({0, 0})->contentView()->viewWithTag(PlanDetailsViewController::kSummaryTag);
  auto summaryLabel = std::dynamic_pointer_cast<platform::ui::Label>(summary);
  ASSERT_TRUE(summaryLabel);
  // rfind with a start position of 0 only matches at the beginning, so this checks that the
  // summary starts with "Walk" and a line break.
  EXPECT_EQ(summaryLabel->text().rfind("Walk\n", 0), 0u) << summaryLabel->text();
}

}  // namespace
}  // namespace hesha::test
