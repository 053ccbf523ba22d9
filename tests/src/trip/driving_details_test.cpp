// The driving details: one list of plans per option, stored under the
// option that asked, however late it comes; a failed search; the folded
// plan's rows; and what Map, the favourite roads and parking are handed
// (nothing while no plan shows).
#include <gtest/gtest.h>

#include "platform/render/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "src/trip/ByCarDetailCell.h"
#include "src/trip/ByCarDetailViewController.h"
#include "tests/src/trip/trip_plans_env.h"

namespace hesha::test {
namespace {

// Each test opens the screen through open(), which leaves the screen pushed and its first search
// settled, so the answer queued before open() is already on screen when the test body starts.
class DrivingDetailsTest : public TripPlansTest {
 protected:
  // The screen comes from the shared ScreenRegistry by class name. A null result fails the EXPECT,
  // and the dynamic_pointer_cast on the next line then works on null. The places are set before
  // the push, and searches are settled before returning.
  std::shared_ptr<ByCarDetailViewController> open() {
    auto screen = std::dynamic_pointer_cast<ByCarDetailViewController>(
        ScreenRegistry::shared().create(ByCarDetailRole::kClassName));
    EXPECT_TRUE(screen);
    std::dynamic_pointer_cast<ByCarDetailRole>(screen)->setPlaces(startPlace(), endPlace());
    push(screen);
    settleSearches();
    return screen;
  }
  // Requests are counted from 0 in the order they were sent. .at throws when fewer driving
  // requests were made than the index asks for.
  std::string strategyOf(size_t request) { return routeRequests("driving").at(request).queryValue("strategy"); }
};

// Metres are cut, not rounded, to tenths of a kilometre. 12345 shows as 12.3, 999 as 0.9 where
// rounding would give 1.0, and 50 as 0.0.
TEST_F(DrivingDetailsTest, KilometresAreCutTo100Metres) {
  for (auto [metres, shown] :
       std::vector<std::pair<const char*, const char*>>{{"12345", "12.3"}, {"999", "0.9"}, {"50", "0.0"}})
    EXPECT_EQ(ByCarDetailViewController::kilometres({{"distance", metres}}), shown) << metres;
}

// Option "0" sends strategy "2", "1" sends "1", and "2" sends "0". The first open counts as option
// "0". Tapping "0" again still searches, which gives 1 + 3 = 4 requests. A second round of taps
// reuses the stored lists and adds none.
TEST_F(DrivingDetailsTest, EachOptionSendsItsOwnStrategyOnceBothOthersAreKept) {
  answer("driving", drivingRoute());
  auto screen = open();
  ASSERT_EQ(routeRequests("driving").size(), 1u);
  EXPECT_EQ(strategyOf(0), "2");  // Shortest is ranked by distance
  EXPECT_TRUE(sees("方案1"));
  EXPECT_TRUE(sees("25分 | 12.3 km"));
  EXPECT_TRUE(sees("古荡路 → 建国路"));

  for (const char* option : {"0", "1", "2"}) {  // Shortest again searches again
    screen->targetOptionEvent(option);
    settleSearches();
  }
  ASSERT_EQ(routeRequests("driving").size(), 4u);
  EXPECT_EQ(strategyOf(1), "2");
  EXPECT_EQ(strategyOf(2), "1");
  EXPECT_EQ(strategyOf(3), "0");
  // Plans are stored under the option plus one, so options "0", "1" and "2" fill keys "1", "2" and
  // "3". Each key here holds the two plans of drivingRoute().
  for (const char* key : {"1", "2", "3"}) EXPECT_EQ(screen->m_pPlanningDataDic()[key].size(), 2u) << key;
  // The three taps run back to back with no settle between them, and the request count must still
  // stay at 4.
  for (const char* option : {"0", "1", "2"}) screen->targetOptionEvent(option);
  settleSearches();
  EXPECT_EQ(routeRequests("driving").size(), 4u);
}

// A dropped reply must leave no stored plans and no waiting overlay, only the failure message.
TEST_F(DrivingDetailsTest, AFailedSearchStoresNothingAndALateAnswerGoesUnderTheOptionThatAsked) {
  FakeReply dropped;
  dropped.drop = true;
  geo_.on("/geo/route/driving", dropped);
  auto screen = open();
  EXPECT_TRUE(screen->m_pPlanningDataDic().empty());
  EXPECT_FALSE(sees("Please wait..."));
  EXPECT_TRUE(sees("Network failure. Please try later."));

  // Cheapest's answer is held at the service while the user looks at Shortest again.
  FakeReply held = FakeReply::json(Record{{"status", "1"}, {"route", map::recordOf(drivingRoute())}}.dump());
  held.hold = true;
  geo_.on("/geo/route/driving", held);
  screen->targetOptionEvent("1");
  ASSERT_TRUE(geo_.waitForHeld(1));
  // whichOpt is changed while the answer for option "1" is held at the service. The answer must
  // still land under "2", the key of the option that asked, and nothing may be filed under "1".
  screen->whichOpt = 1;
  geo_.releaseAll();
  settleSearches();
  EXPECT_EQ(screen->m_pPlanningDataDic()["2"].size(), 2u);
  EXPECT_FALSE(screen->m_pPlanningDataDic().contains("1"));
  EXPECT_FALSE(sees("Please wait..."));
}

TEST_F(DrivingDetailsTest, AScreenOpenedOverARunningSearchLeavesNoOverlayAndTheSearchIsAskedAgain) {
  answer("driving", drivingRoute());
  auto screen = open();
  // Shortest is searched again; its answer is held while "Map" shows the plan kept from before.
  FakeReply held = FakeReply::json(Record{{"status", "1"}, {"route", map::recordOf(drivingRoute())}}.dump());
  held.hold = true;
  geo_.on("/geo/route/driving", held);
  screen->targetOptionEvent("0");
  ASSERT_TRUE(geo_.waitForHeld(1));
  EXPECT_TRUE(sees("Please wait..."));
  ASSERT_TRUE(tapText("Map"));
  // The test clock is moved on and the queue drained so the push started by the tap runs before
  // the stub is checked.
  clock().advance(1);
  drain();
  ASSERT_TRUE(stub("BusinMap"));
  geo_.releaseAll();
  // The held answer is released only after BusinMap has covered the details screen.
  settleSearches();  // the answer finds nobody: the screen is covered

  answer("driving", drivingRoute());
  nav_->popViewControllerAnimated(false);
  drain();
  settleSearches();
  // The three requests are the one from open(), the held one, and the one asked again when the
  // screen comes back into view.
  EXPECT_EQ(routeRequests("driving").size(), 3u) << "the search is asked again";
  EXPECT_EQ(strategyOf(2), "2");
  EXPECT_FALSE(sees("Please wait..."));
  EXPECT_TRUE(sees("方案2"));
}

// Every leg keeps its instruction, the last one to the end included: the
// listed legs cover the whole plan, and the arrival comes after them.
TEST_F(DrivingDetailsTest, AFoldedOpenPlanListsStartEveryInstructionTheArrivalAndEnd) {
  // drivingRoute() plus this path gives the paths that sections 1 and 2 read through
  // route.paths.at(section). Each section's rows are compared with expected.at(section - 1).
  map::Route route = drivingRoute();
  // One leg alone, the whole way.
  route.paths.push_back(path({step({home_, office_}, 999, "沿古荡路向北行驶999米")}, 999, 100));
  const std::vector<std::vector<std::string>> expected = {
      {"起点古荡路", "1） 路段1", "2） 路段2", "3） 路段3", "4） Reach the end", "终点建国路"},
      {"起点古荡路", "1） 沿古荡路向北行驶999米", "2） Reach the end", "终点建国路"},
  };
  answer("driving", route);
  auto screen = open();
  auto& table = *screen->table();
  for (int section : {1, 2}) {
    SCOPED_TRACE(section);
    const map::Path& plan = *route.paths.at(size_t(section));
    // Selecting row 0, the plan's header, unfolds that section. The rows read below therefore
    // start at 1.
    screen->didSelectRowAtIndexPath(table, {section, 0});
    const int rowCount = table.numberOfRowsInSection(section);
    std::vector<std::string> rows;
    long listedMetres = 0;
    for (int r = 1; r < rowCount; ++r) {
      auto cell = screen->cellForRowAtIndexPath(table, {section, r});
      std::string text;
      for (const auto& view : cell->contentView()->subviews())
        if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(view)) text += label->text();
      rows.push_back(text);
      // Each row that ends in "） " plus a leg's instruction adds that leg's metres. If any leg is
      // dropped from the list, the total falls short of plan.distance.
      for (const auto& leg : plan.steps)
        if (text.ends_with("） " + leg.instruction)) listedMetres += leg.distance;
    }
    EXPECT_EQ(rows, expected.at(size_t(section - 1)));
    EXPECT_EQ(listedMetres, plan.distance) << "the listed legs cover the plan";
    screen->didSelectRowAtIndexPath(table, {section, 0});  // folds it again
  }
  // With section 1 opened, changing the option must clear selectIndex.
  screen->didSelectRowAtIndexPath(table, {1, 0});
  screen->targetOptionEvent("1");
  EXPECT_FALSE(screen->selectIndex);
}

TEST_F(DrivingDetailsTest, AFoldedPlanDoesNotPointUpAndLooksUnlikeTheOpenOne) {
  answer("driving", drivingRoute());
  auto screen = open();
  auto& table = *screen->table();
  // iconOf lays the table out first, so the header cell exists. It yields null when there is no
  // header cell or it has no icon view.
  auto iconOf = [&](int plan) {
    layout();
    auto header = std::dynamic_pointer_cast<ByCarDetailCell>(table.cellForRowAtIndexPath({plan, 0}));
    return header && header->_iconImg ? header->_iconImg->image() : nullptr;
  };
  const auto upChevron = platform::render::imageNamed("customm_iconNormal");
  const auto folded = iconOf(0);
  ASSERT_TRUE(folded);
  EXPECT_NE(folded, upChevron) << "a folded plan opens downwards";
  EXPECT_EQ(iconOf(1), folded);

  // Opened, folded again (its cell reused): each plan shows its state.
  for (int tap = 0; tap < 2; ++tap) {
    // On tap 0 plan 1 opens and its icon must differ from the folded one. On tap 1 it folds again
    // and must match. Neither state may show the up chevron, and plan 0 stays folded throughout.
    layout();
    ASSERT_TRUE(finger().tap(*table.cellForRowAtIndexPath({1, 0})));
    drain();
    const bool open = tap == 0;
    EXPECT_EQ(iconOf(1) == folded, !open) << tap;
    EXPECT_NE(iconOf(1), upChevron);
    EXPECT_EQ(iconOf(0), folded);
  }
}

TEST_F(DrivingDetailsTest, MapFavouriteAndParkingGetThePlanOrNothing) {
  // An empty Route gives no plan. Even after logging in, gotomap and getCollection must then push
  // neither screen.
  answer("driving", map::Route{});
  auto screen = open();
  logIn();
  screen->gotomap();
  screen->getCollection();
  EXPECT_FALSE(stub("BusinMap"));
  EXPECT_FALSE(stub("CollectionRoadViewController"));

  answer("driving", drivingRoute());
  screen->targetOptionEvent("0");
  settleSearches();
  // The section 1 header is opened before Map is asked for, and BusinMap then receives searchdrive
  // with selectoption 1.
  screen->didSelectRowAtIndexPath(*screen->table(), {1, 0});
  screen->gotomap();
  ASSERT_TRUE(stub("BusinMap"));
  EXPECT_EQ(stub("BusinMap")->received["request"]["method"], "searchdrive");
  EXPECT_EQ(stub("BusinMap")->received["request"]["selectoption"], 1);
  screen->getCollection();
  ASSERT_TRUE(stub("CollectionRoadViewController"));
  // The favourites picker gets the road of plan 1 stored under key "1", the key of option "0".
  EXPECT_EQ(stub("CollectionRoadViewController")->received["points"], screen->m_pPlanningDataDic()["1"][1]["road"]);
  EXPECT_EQ(stub("CollectionRoadViewController")->received["mode"], CollectionRoadTarget::kSaveFavourites);

  screen->pushToParkingViewController();
  ASSERT_TRUE(stub("ParkingViewController"));
  // The parking record is a fixed prefix, the latitude and longitude to six decimal places, the
  // end name, and a trailing comma.
  EXPECT_EQ(stub("ParkingViewController")->received["recode"],
            "fromParkingLocationSearch,30.289000,120.180000,建国路,");
}

}  // namespace
}  // namespace hesha::test
