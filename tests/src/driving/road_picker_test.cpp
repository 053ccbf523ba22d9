// The favourite-road picker over the window: road names answered in the
// test's place for its own collector, the table's height, ticking rows, and
// what a save does in each mode against a scripted user server.
#include <gtest/gtest.h>

#include <set>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "src/Network/ApiClient.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/driving/CollectionRoadViewController.h"
#include "src/driving/DrivingRegistration.h"
#include "src/driving/TrafficRules.h"
#include "src/map/GetRoadNameFromMap.h"
#include "src/map/PlanRecords.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {
namespace {

using platform::base::Color;
using platform::base::Record;
using platform::base::textOf;

// Fixture for the road picker. Road names come from geocoding answers given by the test, and saves
// go to a scripted user server.
class RoadPickerTest : public MapScreenTest {
 protected:
  void SetUp() override {
    MapScreenTest::SetUp();
    // Points the user address at the fake server. The factory is reinstalled after this, so it is
    // built with that address.
    config_["HttpServerUserAddr"] = user_.baseUrl() + "hesha";
    reinstallFactory();
    // The collector's own look-ups wait at the fake; the test answers in its place.
    auto reply = FakeReply::json("{}");
    reply.hold = true;
    geo_.on("/geo/regeocode", reply);
    collector_ =
        std::make_shared<GetRoadNameFromMap>(std::make_unique<map::SearchClient>(geo_.baseUrl() + "geo/", "k"));
    picker_ = std::make_shared<CollectionRoadViewController>(collector_);
  }
  void TearDown() override {
    picker_.reset();
    collector_.reset();
    geo_.releaseAll();
    MapScreenTest::TearDown();
  }
  // The save path is the configured road-add name under "/hesha/", or just "/hesha/" when none is
  // configured.
  std::string savePath() { return "/hesha/" + factory()->getLocalCfg()->getRoadAdd().value_or(""); }
  size_t saves() {
    size_t n = 0;
    // The comparison adds 1 for each request to the save path and 0 for any other.
    for (const auto& r : user_.requests()) n += r.path == savePath();
    return n;
  }

  static Record points(int n) {
    Record p = Record::object();
    // Keys "0" to "n-1" for points at latitude 30.00, 30.01 and so on, all at longitude 120.
    for (int i = 0; i < n; ++i) p[std::to_string(i)] = PlanRecords::coordinateRecord({30.0 + i / 100.0, 120.0});
    return p;
  }
  // Opened as the route screens open it: the points, then the view over the window.
  void open(int roads, int mode = CollectionRoadTarget::kSaveFavourites, const std::string& prefix = "路") {
    // The points go in before the view is laid over the window, in the order the route screens
    // use.
    picker_->getRoadLonLat(points(roads), mode);
    picker_->view()->setFrame({0, 0, 320, 568});
    window()->addSubview(picker_->view());
    // Road i is named prefix + i. Road 1 gets an empty city, so the save can be checked with an
    // empty cityName.
    for (int i = 0; i < roads; ++i) answer(fmt::format("{}{}", prefix, i), i == 1 ? "" : "禾沙市");
    drain();
    layout();
  }
  void answer(const std::string& street, const std::string& city) {
    map::ReGeocodeRequest request;
    // The answer is tagged with the collector's current run, so it counts as an answer for this
    // run.
    request.tag = collector_->currentRun();
    auto result = std::make_shared<map::ReGeocode>();
    result->addressComponent = {"禾江省", city, "禾中区", "", "", "", {street, "", 0, {}}};
    collector_->onReGeocodeSearchDone(request, {result});
  }
  bool isOpen() { return picker_->view()->superview() != nullptr; }
  std::shared_ptr<platform::ui::TableViewCell> cell(int row) {
    return picker_->table()->cellForRowAtIndexPath({0, row});
  }
  std::shared_ptr<CustommButton> check(int row) {
    // Each row's check button carries kCheckTagBase plus the row index as its tag.
    return std::dynamic_pointer_cast<CustommButton>(
        cell(row)->contentView()->viewWithTag(CollectionRoadViewController::kCheckTagBase + row));
  }
  bool tapSave() { return tapText("Save as favourite roads"); }

  FakeHttpServer geo_;
  FakeHttpServer user_;
  std::shared_ptr<GetRoadNameFromMap> collector_;
  std::shared_ptr<CollectionRoadViewController> picker_;
};

TEST_F(RoadPickerTest, TheTableGrowsFiftyNinePointsARowUpTo245) {
  // 59 points a row, capped at 245: 3 rows give 177, 4 give 236, and 5 would give 295, so they get
  // 245.
  for (auto [rows, height] : {std::pair{0, 0.0}, {3, 177.0}, {4, 236.0}, {5, 245.0}, {7, 245.0}})
    EXPECT_DOUBLE_EQ(driving::roadTableHeight(rows), height) << rows;

  picker_->getRoadLonLat(points(7), CollectionRoadTarget::kSaveFavourites);
  EXPECT_TRUE(picker_->table()->isHidden()) << "hidden until the names arrive";
  open(7);
  EXPECT_FALSE(picker_->table()->isHidden());
  // With 7 rows the frame is capped at 245 high, while the content grows past it.
  EXPECT_EQ(picker_->table()->frame(), platform::base::Rect(30, 140, 260, 245));
  EXPECT_EQ(picker_->table()->numberOfRowsInSection(0), 7);
  EXPECT_GT(picker_->table()->contentSize().height, 245) << "from the fifth row on it scrolls";
}

TEST_F(RoadPickerTest, ARowTogglesByItsRowAndByItsCheckButton) {
  open(3);
  ASSERT_TRUE(tapText("路0"));
  EXPECT_TRUE(picker_->isChosen(0));
  // A ticked row shows the check image with no mark and blue text. Unticking reverses all three.
  EXPECT_TRUE(check(0)->image(platform::ui::ControlState::Normal));
  EXPECT_FALSE(check(0)->m_pMark);
  EXPECT_EQ(cell(0)->textLabel()->textColor(), Color::rgba(4, 64, 245));

  ASSERT_TRUE(finger().tap(*check(0)));
  EXPECT_FALSE(picker_->isChosen(0));
  EXPECT_FALSE(check(0)->image(platform::ui::ControlState::Normal));
  EXPECT_TRUE(check(0)->m_pMark);
  EXPECT_EQ(cell(0)->textLabel()->textColor(), Color::black());

  ASSERT_TRUE(finger().tap(*check(2)));
  EXPECT_TRUE(picker_->isChosen(2));
}

TEST_F(RoadPickerTest, SavingWithNothingTickedOnlyAsks) {
  open(0);
  // With no roads the table is 0 high, but the save button can still be tapped.
  EXPECT_EQ(picker_->table()->frame().height(), 0);
  ASSERT_TRUE(tapSave());
  EXPECT_EQ(alertTexts(), (std::vector<std::string>{"Alert", CollectionRoadViewController::kNoChoiceText, "OK"}));
  EXPECT_EQ(saves(), 0u);
  EXPECT_TRUE(isOpen());
}

TEST_F(RoadPickerTest, TheCommuteSetUpGetsTheTickedRoadsAndNoRequestGoes) {
  PostRecorder chosen(kNoticeSelectRoloadName);
  PostRecorder remove(kNoticeRemoveDetailsPage);
  bool closedBeforeRemove = false;
  // owner ties the observer's lifetime to this test.
  auto owner = std::make_shared<int>(0);
  platform::base::NotificationCenter::defaultCenter().addObserver(
      kNoticeRemoveDetailsPage, [&](const platform::base::Notification&) { closedBeforeRemove = !isOpen(); }, owner);
  open(4, CollectionRoadTarget::kCommuteSetup);
  picker_->toggleRow(1);
  picker_->toggleRow(3);
  ASSERT_TRUE(tapSave());
  ASSERT_EQ(chosen.count(), 1u);
  const Record* roads = chosen.last<Record>();
  ASSERT_TRUE(roads);
  std::set<std::string> names;
  for (const auto& r : *roads) names.insert(textOf(r, "roadName"));
  // Only the ticked rows 1 and 3 are posted, and commute mode sends no save request.
  EXPECT_EQ(names, (std::set<std::string>{"路1", "路3"}));
  EXPECT_EQ(remove.count(), 1u);
  EXPECT_TRUE(closedBeforeRemove);
  EXPECT_EQ(saves(), 0u);
}

TEST_F(RoadPickerTest, ASaveClosesOnlyWhenTheServerSaysSuccess) {
  open(3);
  picker_->toggleRow(0);
  picker_->toggleRow(1);

  // A refusal's message is shown as the alert text.
  user_.on(savePath(), FakeReply::json(R"({"success":false,"message":"已收藏"})"));
  ASSERT_TRUE(tapSave());
  ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
  EXPECT_EQ(alertTexts()[1], "已收藏");
  EXPECT_TRUE(isOpen()) << "a refusal keeps the picker and its ticks";
  EXPECT_TRUE(picker_->isChosen(0));
  const auto form = user_.lastRequest();
  // The form carries road type "D", an empty pubUserId, and the ticked roads as a JSON array in
  // ROADS_JSON.
  EXPECT_EQ(form.formValue("roadType"), "D");
  EXPECT_EQ(form.formValue("pubUserId"), "");
  Record sent = Record::parse(form.formValue("ROADS_JSON"));
  ASSERT_TRUE(sent.is_array());
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& road : sent) {
    // Each road has exactly four string keys.
    EXPECT_EQ(road.size(), 4u) << road.dump();
    for (const char* key : {"provinceName", "cityName", "districtName", "roadName"})
      EXPECT_TRUE(road.contains(key) && road[key].is_string()) << key;
  }
  // The second road's answer had no city: its key is there, empty.
  for (const auto& road : sent)
    if (road["roadName"] == "路1") {
      EXPECT_EQ(road["cityName"], "");
    }
  tapAlertButton(0);

  // A dropped connection gives the network failure alert and leaves the picker open.
  FakeReply dropped;
  dropped.drop = true;
  user_.on(savePath(), dropped);
  ASSERT_TRUE(tapSave());
  ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
  EXPECT_EQ(alertTexts()[1], "Network failure. Please try later.");
  EXPECT_TRUE(isOpen());
  tapAlertButton(0);

  user_.on(savePath(), FakeReply::json(R"({"success":true,"message":"收藏成功"})"));
  ASSERT_TRUE(tapSave());
  ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
  EXPECT_EQ(alertTexts()[1], "收藏成功");
  // Only a success reply closes the picker.
  EXPECT_FALSE(isOpen());
}

TEST_F(RoadPickerTest, OnlyItsOwnCollectorsListReplacesTheRows) {
  open(3);
  Record foreign = Record::array({{{"roadName", "别处路"}}});
  // A list posted without coming from this picker's collector leaves the rows alone.
  platform::base::NotificationCenter::defaultCenter().post(kNoticeRoloadNameList,
                                                           std::shared_ptr<const Record>(new Record(foreign)));
  EXPECT_EQ(picker_->roads().size(), 3u);
  EXPECT_EQ(textOf(picker_->roads()[0], "roadName"), "路0");
  // The rows are a copy: the collector's next run empties its own list, not ours.
  collector_->getRoadLatAndLongData(points(2));
  EXPECT_EQ(picker_->roads().size(), 3u);
}

TEST_F(RoadPickerTest, ReopeningWithAnotherRouteClearsTheTicks) {
  open(3);
  picker_->toggleRow(0);
  picker_->toggleRow(2);
  // Cancelling closes the picker. Reopening with "街" names must start with nothing ticked.
  picker_->cancelCollection();
  EXPECT_FALSE(isOpen());
  open(4, CollectionRoadTarget::kSaveFavourites, "街");
  for (int row = 0; row < 4; ++row) EXPECT_FALSE(picker_->isChosen(row)) << row;
  EXPECT_EQ(textOf(picker_->roads()[0], "roadName"), "街0");
  EXPECT_FALSE(check(0)->image(platform::ui::ControlState::Normal));
}

TEST_F(RoadPickerTest, ATouchOnTheBackdropClosesItAndOneOnThePanelDoesNot) {
  open(3);
  // y 120 lies on the panel above the table, whose top is at 140. y 20 lies on the backdrop.
  finger().tap({160, 120});  // the white panel above the table
  EXPECT_TRUE(isOpen());
  finger().tap({160, 20});
  EXPECT_FALSE(isOpen());
}

TEST_F(RoadPickerTest, TheRouteScreensFindItByClassName) {
  registerTrafficScreens();
  // After registration, creating by class name gives an object that casts to CollectionRoadTarget.
  auto made = ScreenRegistry::shared().create(CollectionRoadTarget::kClassName);
  EXPECT_TRUE(std::dynamic_pointer_cast<CollectionRoadTarget>(made));
}

}  // namespace
}  // namespace hesha::test
