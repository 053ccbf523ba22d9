// The common addresses through a scripted user server: what each row hands
// back (and which hand back nothing), the sections logged in and out,
// deleting a favourite, and a failed list.
#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "src/trip/UsualAddressViewController.h"
#include "tests/src/trip/trip_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using platform::ui::IndexPath;

// Scripted list reply. RETDATA holds two favourites: one with coordinates given as text, one with
// none. SCENICRECOM holds three hot spots: one with numeric coordinates, one at 0.5/0.5 with an
// "(null)" address, and one with only an "<null>" name. The tests below check which of these rows
// hand a place back.
const Record kReply = {
    {"success", 1},
    {"RETDATA", Record::array({{{"coltRoadId", "11"},
                                {"roadName", "解放路"},
                                {"geoLat", "30.274"},
                                {"geoLon", "120.165"},
                                {"cityName", "禾沙市"}},
                               {{"coltRoadId", "12"}, {"roadName", "无坐标路"}, {"cityName", "禾沙市"}}})},
    {"SCENICRECOM",
     Record::array(
         {{{"scenicName", "禾沙湖公园"}, {"scenicAddr", "禾沙市江南区禾沙湖"}, {"geoLat", 30.259}, {"geoLon", 120.12}},
          {{"scenicName", "零点广场"}, {"scenicAddr", "(null)"}, {"geoLat", 0.5}, {"geoLon", 0.5}},
          {{"scenicName", "<null>"}}})}};

// Each test installs kReply in SetUp. A test may register a different reply for the list before
// calling open(), as the failed-list test does.
class CommonAddressTest : public TripScreenTest {
 protected:
  void SetUp() override {
    TripScreenTest::SetUp();
    // Registered for every test, logged in or not, so open() always finds an answer to its list
    // request.
    user_.on(listPath(), FakeReply::json(kReply.dump()));
  }
  void TearDown() override {
    // Drops the screen, whose pick callback captures this fixture, before the base tear-down runs.
    screen_.reset();
    TripScreenTest::TearDown();
  }
  // Both paths are built from the configured method names, so they match whatever the screen
  // requests.
  std::string listPath() { return userPath(cfg().getCommonAddressnQuery()); }
  std::string deletePath() { return userPath(cfg().getRoadDelet()); }

  void open() {
    screen_ = std::make_shared<UsualAddressViewController>();
    // Every handed-back place lands in picked_. Rows with nothing to hand back must leave it
    // empty.
    screen_->setGetInfo([this](const Record& place) { picked_.push_back(place); });
    push(screen_);
    // Waits until exactly one list request has gone out and the wait indicator is gone. The
    // layout() after it makes the cells exist for taps, sees() and deleteButton().
    ASSERT_TRUE(waitFor([&] { return requestsTo(listPath()) == 1 && !screen_->isWaiting(); }));
    layout();
  }
  // Returns the first Button among the content subviews of a row in section 0, or nullptr when
  // that cell is not laid out. Callers dereference the result, so the row must be visible.
  std::shared_ptr<platform::ui::Button> deleteButton(int row) {
    auto cell = screen_->table()->cellForRowAtIndexPath(IndexPath::forRow(row, 0));
    if (!cell) return nullptr;
    for (const auto& part : cell->contentView()->subviews())
      if (auto button = std::dynamic_pointer_cast<platform::ui::Button>(part)) return button;
    return nullptr;
  }

  std::shared_ptr<UsualAddressViewController> screen_;
  std::vector<Record> picked_;
};

// Logged out, the request carries no form fields and only the hot-spot section is built.
TEST_F(CommonAddressTest, LoggedOutShowsTheHotSpotsOnly) {
  open();
  EXPECT_TRUE(user_.lastRequest().form.empty()) << "no parameters";
  EXPECT_EQ(screen_->table()->numberOfSections(), 1);
  EXPECT_TRUE(sees(UsualAddressViewController::kHotSpotsTitle));
  EXPECT_FALSE(sees(UsualAddressViewController::kFavouritesTitle));
  EXPECT_FALSE(sees("解放路"));
  ASSERT_TRUE(tapText("禾沙湖公园"));
  drain();
  ASSERT_EQ(picked_.size(), 1u);
  // Numeric coordinates come back as text (30.259 becomes "30.259"). cityName is "禾沙市" even though
  // the hot spot's record has no cityName field.
  EXPECT_EQ(picked_[0],
            Record({{"name", "禾沙湖公园"}, {"geoLat", "30.259"}, {"geoLon", "120.12"}, {"cityName", "禾沙市"}}));
  EXPECT_NE(nav_->topViewController(), screen_) << "a pick leaves";
}

TEST_F(CommonAddressTest, WhatEachRowHandsBack) {
  logIn();
  open();
  // Logged in, favourites take section 0 and hot spots take section 1.
  EXPECT_EQ(screen_->table()->numberOfSections(), 2);
  EXPECT_TRUE(sees(UsualAddressViewController::kFavouritesTitle));
  struct Case {
    IndexPath row;
    std::optional<Record> place;
  };
  // Each row is checked through placeOfRow directly, without tapping it, so no pick fires and the
  // screen stays on top.
  const Case cases[] = {
      {IndexPath::forRow(0, 0),
       Record({{"name", "解放路"}, {"geoLat", "30.274"}, {"geoLon", "120.165"}, {"cityName", "禾沙市"}})},
      {IndexPath::forRow(1, 0), std::nullopt},  // a favourite without coordinates
      {IndexPath::forRow(0, 1),
       Record({{"name", "禾沙湖公园"}, {"geoLat", "30.259"}, {"geoLon", "120.12"}, {"cityName", "禾沙市"}})},
      {IndexPath::forRow(1, 1), std::nullopt},  // below 1 degree: taken for absent
      {IndexPath::forRow(2, 1), std::nullopt},  // neither name nor coordinates
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{}/{}", c.row.section, c.row.row));
    EXPECT_EQ(screen_->placeOfRow(c.row), c.place);
  }
  // Relaid before tapping, because the loop above only queried rows and the tap needs current
  // frames.
  layout();
  ASSERT_TRUE(tapText("零点广场"));
  drain();
  // The 0.5/0.5 hot spot hands nothing back, so no callback fires and the screen shows its message
  // instead of leaving.
  EXPECT_TRUE(picked_.empty());
  EXPECT_EQ(nav_->topViewController(), screen_) << "nothing to hand back: the screen stays";
  EXPECT_TRUE(sees("This place has no position; please choose another."));
}

TEST_F(CommonAddressTest, DeletingAFavourite) {
  logIn();
  open();
  // A refusal (success 0) comes first, so the failure text shows and nothing is removed.
  user_.on(deletePath(), FakeReply::json(R"({"success":0})"));
  ASSERT_TRUE(finger().tap(*deleteButton(1)));
  ASSERT_TRUE(waitFor([&] { return requestsTo(deletePath()) == 1 && !screen_->isWaiting(); }));
  // Row 1 is the second favourite, so its coltRoadId "12" is what gets sent.
  EXPECT_EQ(user_.lastRequest().formValue("coltRoadId"), "12");
  EXPECT_TRUE(sees(UsualAddressViewController::kDeleteFailedText));
  EXPECT_EQ(screen_->favourites().size(), 2u);
  clock().advance(2);  // the toast goes

  user_.on(deletePath(), FakeReply::json(R"({"success":1})"));
  // After a confirmed delete the rows shift up, so row 0 is tapped each time. The favourite count
  // goes from 2 to 1 and then to 0.
  for (int left : {1, 0}) {
    // Relaid before each tap because the previous delete changed the rows, and deleteButton needs
    // a laid-out cell.
    layout();
    ASSERT_TRUE(finger().tap(*deleteButton(0)));
    ASSERT_TRUE(waitFor([&] { return int(screen_->favourites().size()) == left && !screen_->isWaiting(); }));
    EXPECT_TRUE(sees(UsualAddressViewController::kDeletedText));
    // Lets the toast expire so the next sees() is not matched by the previous message.
    clock().advance(2);
  }
  layout();
  EXPECT_EQ(screen_->table()->numberOfRowsInSection(0), 0);
  // An empty favourites section keeps its header, and the hot spots are still listed below it.
  EXPECT_TRUE(sees(UsualAddressViewController::kFavouritesTitle)) << "the header stays";
  EXPECT_TRUE(sees("禾沙湖公园"));
}

TEST_F(CommonAddressTest, AFailedListLeavesBothSectionsEmpty) {
  logIn();
  // Replaces the list reply with HTTP 500 before open(), so the first and only list request fails.
  user_.on(listPath(), FakeReply::json("{}", 500));
  open();
  ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
  // The network message is the alert's second text.
  EXPECT_EQ(alertTexts().at(1), "Network failure. Please try later.");
  // After the failure both sections are empty, yet both headers are still shown.
  EXPECT_EQ(screen_->table()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(screen_->table()->numberOfRowsInSection(1), 0);
  EXPECT_TRUE(sees(UsualAddressViewController::kFavouritesTitle));
  EXPECT_TRUE(sees(UsualAddressViewController::kHotSpotsTitle));
}

}  // namespace
}  // namespace hesha::test
