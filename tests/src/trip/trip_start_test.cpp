// The trip start page driven by a finger through a scripted geographic
// service and user server: which screen a search opens and what it hands
// over, the two sides and their sources, swapping, favourites, and the two
// histories with their files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/store/plist.h"
#include "platform/ui/button.h"
#include "platform/ui/localization.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_report.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/map/CommonMapViewController.h"
#include "src/map/PlaceForm.h"
#include "src/trip/SelectLocationViewController.h"
#include "src/trip/TravelPlanningRootViewController.h"
#include "src/trip/UsualAddressViewController.h"
#include "tests/src/trip/trip_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using platform::base::textOf;
using Page = TravelPlanningRootViewController;

// Builds a keyword hit whose uid and name are both the given name and whose address is the name
// followed by "路1号"; a hit's row reads "name -address", the form pickHit taps.
Record poi(const std::string& name, const std::string& city, double lat = 30.26, double lon = 120.15) {
  return {{"uid", name},
          {"name", name},
          {"address", name + "路1号"},
          {"city", city},
          {"location", {{"longitude", lon}, {"latitude", lat}}}};
}

// Wraps the hits in a status-1 keyword answer as JSON text, ready for FakeReply::json.
std::string hits(std::vector<Record> pois) { return Record({{"status", 1}, {"pois", Record(pois)}}).dump(); }

// A reverse-geocode answer for the given city; the start's "My location" later carries the name
// "禾沙市中山路", the city followed by the street.
std::string regeocode(const std::string& city) {
  Record component = {{"province", "禾江省"},
                      {"city", city},
                      {"district", "禾中区"},
                      {"streetNumber", {{"street", "中山路"}, {"number", "1号"}}}};
  return Record({{"status", 1},
                 {"regeocode",
                  {{"formattedAddress", "禾江省" + city + "禾中区中山路1号"}, {"addressComponent", component}}}})
      .dump();
}

// Every test starts from a reverse geocode in 禾沙市 and the same two keyword hits: 甲站 in that city
// and 乙城 in 乙市 at 31, 121, so a pick decides whether a trip crosses cities.
class TripStartTest : public TripScreenTest {
 protected:
  void SetUp() override {
    TripScreenTest::SetUp();
    geo_.on("/geo/regeocode", FakeReply::json(regeocode("禾沙市")));
    geo_.on("/geo/poi/keyword", FakeReply::json(hits({poi("甲站", "禾沙市"), poi("乙城", "乙市", 31.0, 121.0)})));
  }
  void TearDown() override {
    // The source pop-up's view sits on the window rather than on the page, so it is taken off
    // there before the page goes.
    if (page_ && page_->sourcePopUp()) page_->sourcePopUp()->view()->removeFromSuperview();
    page_.reset();
    TripScreenTest::TearDown();
  }

  // Opened as the tile opens it; the first fix makes the start "My location".
  void open() {
    page_ = std::dynamic_pointer_cast<Page>(ScreenRegistry::shared().create(Page::kClassName));
    ASSERT_TRUE(page_);
    push(page_);
    // The page is only ready once the first location fix has been looked up and the start field
    // reads "My location".
    ASSERT_TRUE(waitFor([&] { return page_->startField()->text() == "My location"; })) << "the first fix is looked up";
    settleSearches();
    clock().advance(2);  // the "position found" toast goes
  }

  // Types into a field as a finger does, waits for the hits.
  void typeInto(const std::shared_ptr<platform::ui::TextField>& field, const std::string& text) {
    // Layout comes first so the field's frame is current when the finger taps it.
    layout();
    ASSERT_TRUE(finger().tap(*field));
    ASSERT_TRUE(finger().type(text));
    settleSearches();
    layout();
  }
  void pickHit(const std::shared_ptr<platform::ui::TextField>& field, const std::string& name) {
    // substr counts bytes, and a CJK character takes three bytes in UTF-8, so "甲站" is typed as "甲"
    // and "乙城" as "乙".
    typeInto(field, name.substr(0, 3));
    // The hit's row reads the name, a space, a dash and the address, for example "甲站 -甲站路1号".
    ASSERT_TRUE(tapText(name + " -" + name + "路1号")) << name;
    drain();
  }
  void tapButton(int tag) {
    layout();
    // Buttons are looked up by their tag in the page's own view, so a missing tag fails with the
    // tag printed.
    auto button = page_->view()->viewWithTag(tag);
    ASSERT_TRUE(button) << tag;
    ASSERT_TRUE(finger().tap(*button)) << tag;
    drain();
  }
  // Opens a side's source pop-up with its button, then taps one of the pop-up's rows by its text.
  void chooseSource(int sourceButton, const std::string& row) {
    tapButton(sourceButton);
    layout();
    ASSERT_TRUE(tapText(row)) << row;
    drain();
  }
  void tapSearch() {
    layout();
    ASSERT_TRUE(tapText("Search"));
    drain();
  }
  void selectTab(int index) {
    layout();
    // Tab 0 is the transit search and tab 1 the driving search, as the screens the cases expect
    // show.
    ASSERT_TRUE(finger().tap(*page_->tabs()->buttons().at(size_t(index))));
    drain();
  }
  // alertTexts holds the title, the message and then the button titles, so index 1 is the message;
  // with fewer than two texts the result is "".
  std::string lastAlert() {
    auto texts = alertTexts();
    return texts.size() > 1 ? texts[1] : "";
  }
  void dismissAlerts() {
    while (!alerts().empty()) tapAlertButton(0);
    drain();
  }
  Record storedHistory(const std::string& file) {
    // A history file that does not exist reads as an empty array.
    return platform::store::readPlist(UICustommFile::dataFilePath(file)).value_or(Record::array());
  }

  std::shared_ptr<Page> page_;
};

// ---- search ----

TEST_F(TripStartTest, SearchOpensTheScreenOfTheTabAndTheCities) {
  struct Case {
    int tab;
    std::string end;  // a hit, or "My location" typed into the end
    std::string opens;
  };
  // A transit search inside one city opens the plan list, one between cities opens the travel
  // result screen, and a driving search opens the driving details whichever city the end is in.
  const Case cases[] = {
      {0, "甲站", "PlaningListViewController"},
      {0, "乙城", "TravelResultViewController"},
      {1, "乙城", "ByCarDetailViewController"},
      {1, "甲站", "ByCarDetailViewController"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opens + " " + c.end);
    // Each case opens a fresh page, and resets it and the recorded screen at the end, so
    // ASSERT_TRUE(opened_) only sees the screen this case opened.
    open();
    selectTab(c.tab);
    pickHit(page_->endField(), c.end);
    tapSearch();
    ASSERT_TRUE(opened_);
    EXPECT_EQ(opened_->name, c.opens);
    // The travel result screen gets the two cities only, while the other screens get both places
    // as records.
    if (c.opens == "TravelResultViewController") {
      EXPECT_EQ(opened_->startCity, "禾沙市");
      EXPECT_EQ(opened_->endCity, "乙市");
    } else {
      EXPECT_EQ(opened_->start["name"], "禾沙市中山路") << "my location, as the first look-up named it";
      EXPECT_EQ(opened_->start["city"], "禾沙市");
      EXPECT_NEAR(opened_->start["location"]["latitude"].get<double>(),
                  platform::device::LocationSimulator::kCityCentreLatitude, 1e-5);
      EXPECT_EQ(opened_->end["name"], c.end);
      EXPECT_EQ(opened_->end["city"], c.end == "甲站" ? "禾沙市" : "乙市");
      EXPECT_NEAR(opened_->end["location"]["longitude"].get<double>(), c.end == "甲站" ? 120.15 : 121.0, 1e-9);
    }
    nav_->popToRootViewControllerAnimated(false);
    drain();
    opened_.reset();
    page_.reset();
  }
}

// The note that the position is found stands clear of the form: no button
// or field of it lies under the note while it shows.
TEST_F(TripStartTest, ThePositionFoundNoteLeavesTheFormInSight) {
  // The page is opened by hand instead of through open, because open advances the clock and the
  // note would be gone.
  page_ = std::dynamic_pointer_cast<Page>(ScreenRegistry::shared().create(Page::kClassName));
  ASSERT_TRUE(page_);
  push(page_);
  ASSERT_TRUE(waitFor([&] { return page_->startField()->text() == "My location"; }));
  layout();
  auto notes = platform::ui::ProgressHUD::visibleHUDs(*page_->navigationController()->view());
  ASSERT_EQ(notes.size(), 1u);
  const auto& note = notes.front();
  EXPECT_EQ(note->labelText(), platform::ui::localized("Your current position is found."));
  // The note's box and every frame below are converted to window coordinates, since nullptr in
  // convert means the window.
  const auto box = note->convert(note->boxFrame(), nullptr);
  const auto screen = window()->bounds();
  EXPECT_LE(box.maxY(), screen.maxY()) << "the note is in sight";
  int controls = 0;
  for (const auto& view : page_->view()->subviews()) {
    // The table is left out of this loop; its labels are checked one by one below.
    if (view->isHidden() || view == page_->table()) continue;
    const auto frame = view->convert(view->bounds(), nullptr);
    EXPECT_FALSE(box.intersects(frame)) << view->className() << " at y " << frame.y() << " under the note at y "
                                        << box.y();
    ++controls;
  }
  EXPECT_GE(controls, 8) << "two sources, two fields, two favourites, the swap, the tabs and the search";
  // Nor over the list below the form: its header and its rows read while it shows.
  int texts = 0;
  // Walks the table's visible subtree; a hidden view is skipped together with everything under it,
  // and each label with text must lie clear of the note's box.
  std::function<void(const platform::ui::View&)> look = [&](const platform::ui::View& view) {
    if (view.isHidden()) return;
    if (auto* label = dynamic_cast<const platform::ui::Label*>(&view); label && !label->text().empty()) {
      EXPECT_FALSE(box.intersects(label->convert(label->bounds(), nullptr))) << label->text() << " under the note";
      ++texts;
    }
    for (const auto& sub : view.subviews()) look(*sub);
  };
  look(*page_->table());
  EXPECT_GE(texts, 1) << "the history's header";
}

// A hit's name and address, long as a bank branch's are, show whole on the
// two lines of its row.
TEST_F(TripStartTest, AHitsNameAndAddressShowWholeInItsRow) {
  // A long branch name and a long address, shown as the first of two hits.
  Record branch = poi("禾沙银行环城东路支行2", "禾沙市");
  branch["address"] = "禾沙市禾中区环城东路275号";
  geo_.on("/geo/poi/keyword", FakeReply::json(hits({branch, poi("甲站", "禾沙市")})));
  open();
  typeInto(page_->endField(), "禾沙银行");
  // showsHistory being false means the table now lists the hits, in section 0, rows 0 and 1.
  ASSERT_FALSE(page_->showsHistory());
  for (int row = 0; row < 2; ++row) {
    auto cell = page_->table()->cellForRowAtIndexPath({0, row});
    ASSERT_TRUE(cell);
    // Each row must keep its height at 44 or less while its text label shows the name and address
    // without cutting them.
    EXPECT_LE(cell->frame().height(), 44);
    EXPECT_FALSE(platform::ui::cutsText(*cell->textLabel())) << cell->textLabel()->text();
  }
}

TEST_F(TripStartTest, MyLocationTypedIntoTheEndSearchesFromTheCurrentPosition) {
  open();
  pickHit(page_->startField(), "甲站");
  // The words "My location" typed into the end count as the current position, named by the reverse
  // geocode, while the start keeps the picked hit.
  typeInto(page_->endField(), "My location");
  tapSearch();
  ASSERT_TRUE(opened_);
  EXPECT_EQ(opened_->start["name"], "甲站");
  EXPECT_EQ(opened_->end["name"], "禾沙市中山路");
}

TEST_F(TripStartTest, APlaceWithoutACityAlertsOnlyUntilHitsHaveCome) {
  geo_.on("/geo/poi/keyword", FakeReply::json(hits({})));
  open();
  // An empty keyword answer shows a short not-found notice right away.
  typeInto(page_->endField(), "无名");
  EXPECT_TRUE(sees("抱歉，未找到结果")) << "an empty answer says so briefly";
  // The clock moves on so the notice is gone before the search is tapped and its alert is read.
  clock().advance(2);
  tapSearch();
  EXPECT_FALSE(opened_);
  EXPECT_EQ(lastAlert(), "抱歉，未找到结果");
  dismissAlerts();

  geo_.on("/geo/poi/keyword", FakeReply::json(hits({poi("甲站", "禾沙市")})));
  // "地" brings a hit but picks none, so the field names no place; the search opens nothing and,
  // once hits have come, raises no alert.
  typeInto(page_->endField(), "地");
  ASSERT_FALSE(page_->showsHistory());
  tapSearch();
  EXPECT_FALSE(opened_);
  EXPECT_TRUE(alerts().empty()) << "the user is to pick one of the hits";
}

TEST_F(TripStartTest, KeywordHitsOfAScreenOverThePageAreNotThePages) {
  geo_.on("/geo/poi/keyword", FakeReply::json(hits({})));
  open();
  chooseSource(Page::kEndSource, "Click on the map");
  auto picker = std::dynamic_pointer_cast<CommonMapViewController>(nav_->topViewController());
  ASSERT_TRUE(picker);
  // The map picker names its place before its confirm button shows, and only after that are its
  // searches settled.
  ASSERT_TRUE(waitFor([&] { return !picker->sureButton()->isHidden(); })) << "the picker's place is named";
  settleSearches();
  typeInto(picker->searchField(), "无名");  // the picker's search finds nothing
  EXPECT_FALSE(sees("抱歉，未找到结果")) << "the start page speaks over the picker";
  geo_.on("/geo/poi/keyword", FakeReply::json(hits({poi("甲站", "禾沙市")})));
  typeInto(picker->searchField(), "甲");
  // The picker did get its hit, yet the page must not count it as its own.
  ASSERT_EQ(picker->hitCount(), 1u);
  nav_->popViewControllerAnimated(false);
  drain();

  // Back on the page no hits have come for it: a place it cannot find is still said to be not found.
  geo_.on("/geo/poi/keyword", FakeReply::json(hits({})));
  typeInto(page_->endField(), "无名");
  clock().advance(2);
  tapSearch();
  EXPECT_FALSE(opened_);
  EXPECT_EQ(lastAlert(), "抱歉，未找到结果");
}

TEST_F(TripStartTest, TheSamePlaceAtBothEndsOfATransitTripIsSearchedNowhere) {
  open();
  pickHit(page_->startField(), "甲站");
  pickHit(page_->endField(), "甲站");
  // Said in the interface's language.
  for (auto [language, said] : {std::pair{"en", "The start and the end are the same place. Please choose again."},
                                std::pair{"zh-Hans", "起点和终点相同，请重新选择！"}}) {
    // The language is switched before each tap, so the same refusal shows once in English and once
    // in Chinese.
    platform::ui::setLanguage(language);
    tapSearch();
    EXPECT_FALSE(opened_) << "no plan list";
    EXPECT_EQ(lastAlert(), said) << language;
    dismissAlerts();
  }
  // Back to English, which the later texts of this test are checked in.
  platform::ui::setLanguage("en");
  // History 0 is the transit tab's; a refused search keeps no trip.
  EXPECT_TRUE(page_->history(0).entries().empty()) << "nothing kept in the history";

  // Once the end is a place in another city, the same start leads to the travel result screen.
  pickHit(page_->endField(), "乙城");
  tapSearch();
  ASSERT_TRUE(opened_);
  EXPECT_EQ(opened_->name, "TravelResultViewController");
}

TEST_F(TripStartTest, EmptyFieldsAskForTheStartThenTheEnd) {
  open();
  // An empty start is asked for first, even though the end is empty too.
  page_->startField()->setText("");
  tapSearch();
  EXPECT_EQ(lastAlert(), "请输入起点！");
  dismissAlerts();
  // With "My location" as the start, the empty end is asked for next.
  page_->startField()->setText("My location");
  tapSearch();
  EXPECT_EQ(lastAlert(), "请输入终点！");
}

// ---- the two sides ----

TEST_F(TripStartTest, SwapMovesTextsAndPlaces) {
  open();
  pickHit(page_->startField(), "甲站");
  pickHit(page_->endField(), "乙城");
  // Both the field texts and the places behind them change sides, the start now holding 乙城 in 乙市.
  page_->swapBtnAction();
  EXPECT_EQ(page_->startField()->text(), "乙城");
  EXPECT_EQ(page_->startPlace().city, "乙市");
  EXPECT_EQ(page_->endPlace().name, "甲站");

  // With only the start filled, a swap moves it to the end and leaves the start with no name and a
  // latitude of 0.
  page_->endField()->setText("");
  page_->swapBtnAction();  // only the start filled: it moves to the end
  EXPECT_EQ(page_->startField()->text(), "");
  EXPECT_EQ(page_->endField()->text(), "乙城");
  EXPECT_EQ(page_->endPlace().city, "乙市");
  EXPECT_EQ(page_->startPlace().name, "");
  EXPECT_EQ(page_->startPlace().location.latitude, 0);

  page_->swapBtnAction();  // only the end filled: back to the start
  EXPECT_EQ(page_->startField()->text(), "乙城");
  EXPECT_EQ(page_->startPlace().name, "乙城");
  EXPECT_EQ(page_->endPlace().city, "");

  // With both fields empty the swap does nothing, and the start place kept from the last swap
  // stays.
  page_->startField()->setText("");
  page_->swapBtnAction();  // both empty: nothing
  EXPECT_EQ(page_->startPlace().name, "乙城");
}

TEST_F(TripStartTest, AHitFillsTheFieldTouchedLastAndAlwaysEntersTheAddressMap) {
  open();
  typeInto(page_->endField(), "甲");
  // Logged out, the favourite button only raises an alert, but tapping it also moves the page's
  // mark to the start side.
  tapButton(Page::kStartFavourite);  // logged out: an alert, and the mark moves
  dismissAlerts();
  // After that tap the hit changes neither field, yet it is still kept in the address map under
  // its name.
  ASSERT_TRUE(tapText("乙城 -乙城路1号"));
  EXPECT_EQ(page_->endField()->text(), "甲");
  EXPECT_EQ(page_->startField()->text(), "My location");
  EXPECT_TRUE(page_->addressMap().contains("乙城"));
  // The address map holds JSON text of an array; its first entry carries the hit's city, name and
  // a latitude with six decimals, 31.0 written as "31.000000".
  const Record kept = Record::parse(textOf(page_->addressMap(), "乙城"));
  EXPECT_EQ(kept[0]["cityName"], "乙市");
  EXPECT_EQ(kept[0]["roadName"], "乙城");
  EXPECT_EQ(kept[0]["geoLat"], "31.000000");
}

TEST_F(TripStartTest, EditingAFieldAwayFromItsPlaceForgetsThePlace) {
  open();
  pickHit(page_->endField(), "甲站");
  ASSERT_EQ(page_->endPlace().city, "禾沙市");
  // typeInto taps the field again and types after the picked text, so the field reads "甲站x" and no
  // longer names the place.
  typeInto(page_->endField(), "x");  // "甲站x"
  EXPECT_EQ(page_->endPlace().name, "");
  EXPECT_EQ(page_->endPlace().city, "");
  tapSearch();
  EXPECT_FALSE(opened_) << "the search does not go to a place the field no longer names";
}

TEST_F(TripStartTest, TheHitsShownAreThoseOfTheTextAsItStands) {
  const std::string oldHit = "甲站 -甲站路1号";
  open();
  struct Case {
    std::string what;
    std::function<void()> edit;
  };
  // Each case begins with "甲" typed and its hit shown, then edits the field in its own way; after
  // any of the edits the old hit must be neither shown nor tappable.
  const std::vector<Case> cases = {
      // The new text finds nothing: no hit of the old one stays to be picked.
      {"an edit that finds nothing",
       [&] {
         geo_.on("/geo/poi/keyword", FakeReply::json(hits({})));
         ASSERT_TRUE(finger().type("x"));
         settleSearches();
       }},
      // Emptied, the field asks nothing: the history shows again.
      {"the field emptied",
       [&] {
         ASSERT_TRUE(finger().backspace());
         settleSearches();
       }},
      // The answer for the text before the edit comes last.
      {"a late answer for the earlier text",
       [&] {
         ASSERT_TRUE(finger().backspace());
         // The answer for "甲" is held at the fake; the field then reads "甲丙" and shows the hit for
         // that, and the held answer that comes last must not bring the 甲站 row back.
         auto slow = FakeReply::json(hits({poi("甲站", "禾沙市")}));
         slow.hold = true;
         geo_.on("/geo/poi/keyword", slow);
         ASSERT_TRUE(finger().type("甲"));
         ASSERT_TRUE(geo_.waitForHeld(1));
         geo_.on("/geo/poi/keyword", FakeReply::json(hits({poi("丙站", "禾沙市")})));
         ASSERT_TRUE(finger().type("丙"));
         ASSERT_TRUE(waitFor([&] { return sees("丙站 -丙站路1号"); }));
         geo_.releaseAll();
         settleSearches();
         EXPECT_TRUE(sees("丙站 -丙站路1号"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    geo_.on("/geo/poi/keyword", FakeReply::json(hits({poi("甲站", "禾沙市")})));
    // The field is emptied between cases so each one starts from the same typed "甲".
    page_->endField()->setText("");
    typeInto(page_->endField(), "甲");
    ASSERT_TRUE(sees(oldHit));
    c.edit();
    layout();
    EXPECT_FALSE(sees(oldHit));
    EXPECT_FALSE(tapText(oldHit));
    EXPECT_NE(page_->endField()->text(), "甲站");
    EXPECT_EQ(page_->endPlace().name, "") << "no place the field does not name";
    // The clock moves on so a not-found notice from one case is gone before the next case starts.
    clock().advance(2);  // the "not found" notice goes
    drain();
  }
}

TEST_F(TripStartTest, AHitWithoutANameFillsNothing) {
  geo_.on("/geo/poi/keyword", FakeReply::json(hits({poi("", "禾沙市")})));
  open();
  typeInto(page_->endField(), "甲");
  // With an empty name the row text is just " -路1号", and tapping it fills nothing and keeps
  // nothing in the address map.
  ASSERT_TRUE(tapText(" -路1号"));
  EXPECT_EQ(page_->endField()->text(), "甲");
  EXPECT_EQ(page_->endPlace().city, "");
  EXPECT_TRUE(page_->addressMap().empty());
  EXPECT_TRUE(sees("This place has no name; please choose another."));
}

TEST_F(TripStartTest, MyLocationHomeAndOfficeTakeTheirSideAndLeaveTheOther) {
  logIn();
  const std::string query = userPath(cfg().getDailyRoadQuery());
  // The one stored daily road the user server returns, with text coordinates, the city and the
  // road name.
  const Record home = {{"geoLat", "30.2415"}, {"geoLon", "120.1025"}, {"cityName", "禾沙市"}, {"roadName", "古荡路"}};
  user_.on(query, FakeReply::json(Record({{"json", {{"success", true}}}, {"RETDATA", Record::array({home})}}).dump()));
  open();

  chooseSource(Page::kEndSource, "My location");  // the start showed it: the start empties
  EXPECT_EQ(page_->endField()->text(), "My location");
  EXPECT_EQ(page_->startField()->text(), "");
  EXPECT_TRUE(page_->sourcePopUp()->view()->isHidden()) << "the pop-up closes after a choice";

  chooseSource(Page::kStartSource, "My home");
  ASSERT_TRUE(waitFor([&] { return page_->startField()->text() == "My home"; }));
  // The home request sends the roadType "A".
  EXPECT_EQ(user_.lastRequest().formValue("roadType"), "A");
  EXPECT_EQ(page_->startPlace().city, "禾沙市");
  EXPECT_NEAR(page_->startPlace().location.latitude, 30.2415, 1e-5);
  EXPECT_EQ(page_->endField()->text(), "My location") << "the other side stays";

  chooseSource(Page::kEndSource, "My home");  // the same source on both sides: the start empties
  ASSERT_TRUE(waitFor([&] { return page_->endField()->text() == "My home"; }));
  EXPECT_EQ(page_->startField()->text(), "");
  EXPECT_EQ(page_->startPlace().name, "");
  // Once the home answer has come, the page no longer waits.
  EXPECT_FALSE(page_->isWaiting());
}

TEST_F(TripStartTest, HomeOrOfficeWithoutALoginOrUnsetOffersTheWayThere) {
  open();
  // Logged out, choosing the office source only asks for a login.
  chooseSource(Page::kStartSource, "My office");
  EXPECT_EQ(lastAlert(), "Please login to access your data");
  dismissAlerts();

  logIn();
  const std::string query = userPath(cfg().getDailyRoadQuery());
  // An empty RETDATA means no office is set, and the page offers to set one.
  user_.on(query, FakeReply::json(R"({"json":{"success":true},"RETDATA":[]})"));
  chooseSource(Page::kStartSource, "My office");
  ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
  EXPECT_EQ(lastAlert(), "No office location set yet. Set up now?");
  // The alert's first button opens the map picker in its office mode.
  ASSERT_TRUE(tapAlertButton(0));
  drain();
  auto picker = std::dynamic_pointer_cast<CommonMapViewController>(nav_->topViewController());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->mode(), CommonMapViewController::kOffice);
  nav_->popViewControllerAnimated(false);
  drain();

  // A failure says so; a lapsed login asks for a new one (and logs the app out, so it comes last).
  const std::pair<FakeReply, std::string> cases[] = {
      {FakeReply::json("{}", 500), "Network failure. Please try later."},
      {FakeReply::json(R"({"json":{"success":false},"timeout":true})"),
       std::string(ExamplesOfobjects::kLoginOutMessage)},
  };
  // Each failing reply ends in one alert; the page keeps its start field through all of them.
  for (const auto& [reply, message] : cases) {
    user_.on(query, reply);
    chooseSource(Page::kStartSource, "My home");
    ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
    EXPECT_EQ(lastAlert(), message);
    EXPECT_EQ(alerts().size(), 1u);
    // For one button the texts are the title, the message and "OK", so 3 - 3 gives button 0; for
    // two buttons there are four texts and 4 - 3 gives button 1.
    ASSERT_TRUE(tapAlertButton(int(alertTexts().size()) - 3));  // the last button: "OK", or the prompt's "Cancel"
    drain();
  }
  EXPECT_EQ(page_->startField()->text(), "My location");
}

TEST_F(TripStartTest, AMapPickFillsItsSideAndCanBeKeptAFavouriteUnlessItHasNoStreet) {
  open();
  tapButton(Page::kEndSource);
  // The lat and long of a map pick are integers scaled by a million: "120160000" gives 120.16 and
  // "30280000" gives a geoLat of "30.280000".
  Record pick = {{"province", "禾江省"},      {"city", "禾沙市"},  {"district", "禾中区"},
                 {"streetName", "中山路1号"}, {"lat", "30280000"}, {"long", "120160000"}};
  page_->getSearchAddredd(pick);
  EXPECT_EQ(page_->endField()->text(), "中山路1号");
  EXPECT_EQ(page_->endPlace().city, "禾沙市");
  EXPECT_NEAR(page_->endPlace().location.longitude, 120.16, 1e-9);
  const Record kept = Record::parse(textOf(page_->addressMap(), "中山路1号"));
  EXPECT_EQ(kept[0]["provinceName"], "禾江省");
  EXPECT_EQ(kept[0]["geoLat"], "30.280000");

  // Without a street name the pick fills nothing, the field keeps its earlier text and the
  // nameless-place notice shows.
  Record noStreet = pick;
  noStreet.erase("streetName");
  page_->getSearchAddredd(noStreet);
  EXPECT_EQ(page_->endField()->text(), "中山路1号") << "nothing filled";
  EXPECT_TRUE(sees("This place has no name; please choose another."));
}

TEST_F(TripStartTest, ACommonAddressFillsItsSideOnlyAndCannotBeKept) {
  // The common-address answer lists one scenic spot with number coordinates; its city is expected
  // to be 禾沙市 after the pick.
  user_.on(
      userPath(cfg().getCommonAddressnQuery()),
      FakeReply::json(R"({"success":1,"SCENICRECOM":[{"scenicName":"禾沙湖公园","geoLat":30.259,"geoLon":120.12}]})"));
  open();
  chooseSource(Page::kEndSource, "Common address");
  ASSERT_TRUE(std::dynamic_pointer_cast<UsualAddressViewController>(nav_->topViewController()));
  ASSERT_TRUE(waitFor([&] {
    layout();
    return sees("禾沙湖公园");
  }));
  // Tapping the spot returns to the page and fills only the end; the start keeps "My location".
  ASSERT_TRUE(tapText("禾沙湖公园"));
  drain();
  EXPECT_EQ(nav_->topViewController(), page_);
  EXPECT_EQ(page_->endField()->text(), "禾沙湖公园");
  EXPECT_EQ(page_->endPlace().city, "禾沙市");
  EXPECT_NEAR(page_->endPlace().location.latitude, 30.259, 1e-5);
  EXPECT_EQ(page_->startField()->text(), "My location");
  // Even logged in, a place taken from the common addresses cannot be kept as a favourite.
  logIn();
  tapButton(Page::kEndFavourite);
  EXPECT_EQ(lastAlert(), "无法收藏");
}

TEST_F(TripStartTest, ThePopUpClosesWithoutAChangeOnTheBackgroundOrCancel) {
  open();
  for (const char* how : {"background", "Cancel", "OK"}) {
    SCOPED_TRACE(how);
    tapButton(Page::kStartSource);
    auto popUp = page_->sourcePopUp();
    ASSERT_FALSE(popUp->view()->isHidden());
    // The pop-up's view is put on the window itself, not on the page's view.
    EXPECT_EQ(popUp->view()->superview(), window());
    layout();
    // A tap at (160, 40) lands on the background around the pop-up; Cancel is tapped by its text.
    if (std::string(how) == "background")
      finger().tap(platform::base::Point{160, 40});
    else
      ASSERT_TRUE(tapText(how));
    drain();
    // Only OK leaves the pop-up showing, and no way of closing it changes the start field.
    EXPECT_EQ(popUp->view()->isHidden(), std::string(how) != "OK") << "the confirm button does nothing";
    EXPECT_EQ(page_->startField()->text(), "My location");
  }
}

TEST_F(TripStartTest, AddingAFavourite) {
  const std::string add = userPath(cfg().getRoadAdd());
  open();
  // Logged out, the favourite button only asks for a login.
  tapButton(Page::kEndFavourite);
  EXPECT_EQ(lastAlert(), "尚未登录，请登录后使用！");
  dismissAlerts();

  logIn();
  // Logged in, a side with nothing picked cannot be kept, and neither can "My location", which was
  // never chosen from a list.
  tapButton(Page::kStartFavourite);
  EXPECT_EQ(lastAlert(), "无法收藏") << "nothing was chosen yet";
  dismissAlerts();
  pickHit(page_->endField(), "甲站");
  tapButton(Page::kStartFavourite);
  EXPECT_EQ(lastAlert(), "无法收藏") << "\"My location\" was never chosen from a list";
  dismissAlerts();

  struct Case {
    FakeReply reply;
    std::string shows;
  };
  // Each reply is shown as its message or as the network failure text, and none may leave the page
  // waiting.
  const Case cases[] = {
      {FakeReply::json(R"({"success":true,"message":"收藏成功"})"), "收藏成功"},
      {FakeReply::json(R"({"success":false,"message":"已收藏"})"), "已收藏"},
      {FakeReply::json("{}", 500), "Network failure. Please try later."},
      // Last: the prompt logs the app out.
      {FakeReply::json(R"({"success":false,"message":"已收藏","timeout":true})"),
       std::string(ExamplesOfobjects::kLoginOutMessage)},
  };
  for (const auto& c : cases) {
    user_.on(add, c.reply);
    tapButton(Page::kEndFavourite);
    ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
    EXPECT_EQ(lastAlert(), c.shows);
    EXPECT_FALSE(page_->isWaiting());
    dismissAlerts();
  }
  // The last request sent is the one for the lapsed-login case; it carries roadType "D", the end's
  // name, the add edit type and the place as a JSON array.
  const auto sent = user_.lastRequest();
  EXPECT_EQ(sent.formValue("roadType"), "D");
  EXPECT_EQ(sent.formValue("roadName"), "甲站");
  EXPECT_EQ(sent.formValue("editType"), "add");
  EXPECT_EQ(Record::parse(sent.formValue("ROADS_JSON"))[0]["roadName"], "甲站");
  for (const auto& [key, value] : sent.form) EXPECT_NE(key, "pubUserId") << "the server knows the user by the session";
}

// ---- histories ----

TEST_F(TripStartTest, EachTabKeepsItsTripsNewestFirstWithoutThePlaceTexts) {
  geo_.on("/geo/poi/keyword", FakeReply::json(hits({poi("甲站", "禾沙市"), poi("丙站", "禾沙市", 30.3, 120.2)})));
  open();
  // The end is still empty here, so the search only raises the alert.
  tapSearch();  // "My location" → nothing yet: the alert
  dismissAlerts();
  pickHit(page_->endField(), "甲站");
  // A trip from "My location" is not kept, so the transit history stays empty.
  tapSearch();  // from "My location": not kept
  EXPECT_EQ(page_->history(0).size(), 0u);
  nav_->popToViewController(page_.get(), false);
  drain();

  pickHit(page_->startField(), "丙站");
  tapSearch();
  nav_->popToViewController(page_.get(), false);
  drain();
  // A swap and a search keep 甲站→丙站; swapping back and searching again moves 丙站→甲站 back to the top,
  // so two entries remain, newest first.
  page_->swapBtnAction();
  tapSearch();
  nav_->popToViewController(page_.get(), false);
  drain();
  page_->swapBtnAction();
  tapSearch();  // the first trip again: it moves to the top
  nav_->popToViewController(page_.get(), false);
  drain();
  Record transit = storedHistory(history::transitTrips().file);
  ASSERT_EQ(transit.size(), 2u);
  EXPECT_EQ(transit[0]["startName"], "丙站");
  EXPECT_EQ(transit[0]["endName"], "甲站");
  // Latitudes are kept as text scaled by a million: 30.3 is stored as "30300000".
  EXPECT_EQ(transit[0]["startLatitude"], "30300000");
  EXPECT_EQ(transit[0]["endCityName"], "禾沙市");
  EXPECT_EQ(transit[1]["startName"], "甲站");
  // No driving search has run yet, so the driving history file does not exist.
  EXPECT_FALSE(std::filesystem::exists(UICustommFile::dataFilePath(history::drivingTrips().file)));

  // The driving tab searches the same places, adds one driving entry, leaves the transit file as
  // it was and lists the trip under its header.
  selectTab(1);
  tapSearch();
  nav_->popToViewController(page_.get(), false);
  drain();
  EXPECT_EQ(storedHistory(history::drivingTrips().file).size(), 1u);
  EXPECT_EQ(storedHistory(history::transitTrips().file).size(), 2u);
  EXPECT_TRUE(sees("丙站→甲站"));
  EXPECT_TRUE(sees("历史记录"));

  // Deleting on the driving tab touches its own file only.
  ASSERT_EQ(page_->table()->numberOfRowsInSection(0), 1);
  // Deleting row 0 on the driving tab empties the driving file only, and its header still shows.
  page_->delBtnAction(0);
  EXPECT_EQ(storedHistory(history::drivingTrips().file).size(), 0u);
  EXPECT_EQ(storedHistory(history::transitTrips().file).size(), 2u);
  EXPECT_TRUE(sees("历史记录")) << "an empty history keeps its header";
}

TEST_F(TripStartTest, AHistoryRowRestoresBothPlacesAndDeleteButtonsRemoveTheirRows) {
  // Three stored trips from 起 in 禾沙市 to 一, 二 and 三 in 乙市, written to the transit file before the
  // page opens.
  Record stored = Record::array();
  for (const char* end : {"一", "二", "三"})
    stored.push_back(placeform::entryOf(platform::map::Poi{}.withPlace("起", "禾沙市", {30.1, 120.1}),
                                        platform::map::Poi{}.withPlace(end, "乙市", {31.5, 121.5}),
                                        placeform::kTripKeys));
  platform::store::writePlist(UICustommFile::dataFilePath(history::transitTrips().file), stored);
  open();
  // A history row reads "start→end"; tapping it fills both sides, with their cities and
  // coordinates, but starts no search.
  ASSERT_TRUE(tapText("起→二"));
  EXPECT_EQ(page_->startField()->text(), "起");
  EXPECT_EQ(page_->endField()->text(), "二");
  EXPECT_EQ(page_->endPlace().city, "乙市");
  EXPECT_NEAR(page_->endPlace().location.latitude, 31.5, 1e-6);
  EXPECT_FALSE(opened_) << "no search starts";
  // The two places lie in different cities, so the search opens the travel result screen.
  tapSearch();
  ASSERT_TRUE(opened_);
  EXPECT_EQ(opened_->name, "TravelResultViewController");
  nav_->popToViewController(page_.get(), false);
  drain();

  // The top row's delete button, twice: the first two entries go.
  Record now = storedHistory(history::transitTrips().file);
  ASSERT_EQ(now.size(), 3u);
  // The delete button is the last Button found in the top cell; after each tap the rows move up,
  // so two taps take entries 0 and 1 and leave the third.
  for (int i = 0; i < 2; ++i) {
    layout();
    auto cell = page_->table()->cellForRowAtIndexPath(platform::ui::IndexPath::forRow(0, 0));
    ASSERT_TRUE(cell);
    std::shared_ptr<platform::ui::Button> remove;
    for (const auto& part : cell->contentView()->subviews())
      if (auto b = std::dynamic_pointer_cast<platform::ui::Button>(part)) remove = b;
    ASSERT_TRUE(remove);
    ASSERT_TRUE(finger().tap(*remove));
    drain();
  }
  Record left = storedHistory(history::transitTrips().file);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["endName"], now[2]["endName"]);
}

// Runs the history store alone, with no screen on top of it.
class TripHistoryTest : public AppTest {};

TEST_F(TripHistoryTest, KeepsTheFiftyNewestTrips) {
  history::Store history(history::drivingTrips());
  platform::map::Poi start = platform::map::Poi{}.withPlace("起", "禾沙市", {-0.0000015, 120});
  // Fifty-one trips are added with end names "0" to "50"; only fifty are kept, newest first, so
  // "0" falls off and "1" is the oldest left.
  for (int i = 0; i < 51; ++i)
    history.add(placeform::entryOf(start, platform::map::Poi{}.withPlace(std::to_string(i), "禾沙市", {30, 120}),
                                   placeform::kTripKeys));
  ASSERT_EQ(history.size(), 50u);
  EXPECT_EQ(history.entries()[0]["endName"], "50");
  EXPECT_EQ(history.entries()[49]["endName"], "1") << "the oldest fell off";
  // The start latitude -0.0000015 times a million is -1.5, written as "-1" because the value is
  // cut toward zero.
  EXPECT_EQ(history.entries()[0]["startLatitude"], "-1") << "cut toward zero";
  // A second store of the same kind reads the file back and finds the same fifty trips.
  history::Store again(history::drivingTrips());
  again.read();
  EXPECT_EQ(again.size(), 50u);
}

}  // namespace
}  // namespace hesha::test
