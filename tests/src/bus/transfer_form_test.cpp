// The bus transfer form driven by a finger through a scripted geographic
// service and user server: the own position, the place sources, suggestions,
// swapping, which side a search asks about first, what it hands to the plan
// list, and the past trips with their file.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/map/search_records.h"
#include "platform/store/plist.h"
#include "platform/ui/button.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "src/Network/ApiClient.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/bus/BTransferViewController.h"
#include "src/bus/BusRootViewController.h"
#include "src/bus/BusScreens.h"
#include "src/trip/PlaningListViewController.h"
#include "tests/src/bus/screen_reads.h"
#include "tests/src/trip/trip_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using platform::base::textOf;
using Form = BTransferViewController;

// Builds one place as the geographic service returns it. uid and name both take the given name,
// and an empty address becomes the name plus "路1号". So poi("甲乙大厦", 30.26, 120.16) reads "甲乙大厦
// -甲乙大厦路1号" in a suggestion row. A call with an empty name and an address of its own, as SetUp
// makes, is a result without a name.
Record poi(const std::string& name, double lat, double lon, const std::string& address = "") {
  return {{"uid", name},
          {"name", name},
          {"address", address.empty() ? name + "路1号" : address},
          {"city", "禾沙市"},
          {"location", {{"longitude", lon}, {"latitude", lat}}}};
}

// Wraps the places in a keyword reply with status 1. hits({}) is a reply that finds nothing, which
// keeps every typed text unresolved.
std::string hits(std::vector<Record> pois) { return Record({{"status", 1}, {"pois", Record(pois)}}).dump(); }

// A reverse-geocoding reply whose address component carries the given city; the form takes its
// city from it, which is why form_->city() reads 禾沙市 after open().
std::string regeocode(const std::string& city) {
  return Record({{"status", 1},
                 {"regeocode",
                  {{"formattedAddress", city + "中山路1号"},
                   {"addressComponent", {{"city", city}, {"streetNumber", {{"street", "中山路"}}}}}}}})
      .dump();
}

// The transfer form on a navigation stack, with the scripted geographic server geo_, the user
// server user_, and opened_, which holds what a search handed to the plan list and stays empty
// when no plan list opened.
class TransferFormTest : public TripScreenTest {
 protected:
  // Bus screens must be registered before open() asks the registry for the form by class name.
  void SetUp() override {
    TripScreenTest::SetUp();
    registerBusScreens();
    // Default replies: every position names 禾沙市, and every keyword search finds three places, the
    // second without a name. Tests that need other answers call geo_.on again for the same path.
    geo_.on("/geo/regeocode", FakeReply::json(regeocode("禾沙市")));
    geo_.on("/geo/poi/keyword", FakeReply::json(hits({poi("甲站", 30.25, 120.15), poi("", 30.3, 120.2, "无名"),
                                                      poi("甲乙大厦", 30.26, 120.16)})));
  }
  // Drops the fixture's own hold on the form before the base fixture tears down.
  void TearDown() override {
    form_.reset();
    TripScreenTest::TearDown();
  }

  // Opened as the bus home opens its tab; with a fix, the start becomes "My location".
  void open(bool located = true) {
    // Made through the registry, as the bus home makes its tab. An ASSERT here only leaves open(),
    // not the test, so callers go on with form_ possibly null.
    form_ = std::dynamic_pointer_cast<Form>(ScreenRegistry::shared().create(Form::kClassName, Form::kClassName));
    ASSERT_TRUE(form_);
    push(form_);
    // With a fix, waits until the start reads "My location", then lets the searches that the fix
    // started finish.
    if (located) {
      ASSERT_TRUE(waitFor([&] { return form_->startField()->text() == "My location"; }));
      settleSearches();
    }
    // The notes stay two seconds on the fake clock; moving it on keeps them out of later sees()
    // checks.
    clock().advance(2);  // the notices go
    drain();
  }
  // Lays out first so the tap lands on the field's current frame. Each typed text starts a keyword
  // search, which is settled before the caller reads suggestions.
  void typeInto(const std::shared_ptr<platform::ui::TextField>& field, const std::string& text) {
    layout();
    ASSERT_TRUE(finger().tap(*field));
    ASSERT_TRUE(finger().type(text));
    settleSearches();
    layout();
  }
  // A row of the source wheel ("My location", "My home", "My office", "Click on the map"), then OK.
  void chooseSource(bool start, int row) {
    layout();
    // The end's drop button carries the tag right after the start's.
    auto button = form_->view()->viewWithTag(start ? Form::kStartDropTag : Form::kStartDropTag + 1);
    ASSERT_TRUE(button && finger().tap(*button));
    drain();
    auto sheet = form_->sourcePicker();
    ASSERT_TRUE(sheet && !sheet->isHidden());
    // Moving the wheel in code does not notify the sheet, so its delegate call is made by hand.
    // Without it, OK would confirm the row shown before.
    sheet->picker()->selectRow(row, 0, false);
    sheet->didSelectRow(*sheet->picker(), row, 0);
    layout();
    ASSERT_TRUE(finger().tap(*sheet->okButton()));
    drain();
  }
  // The search button is found by its text, so the form must be laid out and visible.
  void tapSearch() {
    layout();
    ASSERT_TRUE(tapText("Search"));
    settleSearches();
  }
  // Counts every keyword request the geo server has had so far; each match adds one.
  size_t keywordSearches() {
    size_t n = 0;
    for (const auto& r : geo_.requests()) n += r.path == "/geo/poi/keyword";
    return n;
  }
  // Writes the same plist the form reads its past trips from, so a test can seed them before
  // open().
  void writeHistoryFile(const Record& entries) {
    platform::store::writePlist(UICustommFile::dataFilePath(history::busTransfers().file), entries);
  }
  // A missing or unreadable file reads as an empty array, so "nothing kept" and "no file" look
  // alike.
  Record storedHistory() {
    return platform::store::readPlist(UICustommFile::dataFilePath(history::busTransfers().file))
        .value_or(Record::array());
  }
  // A past trip as the file stores it: coordinates are strings in millionths of a degree.
  // "30250000" is read back as latitude 30.25 and "30260000" as 30.26, the numbers the tests
  // check.
  static Record trip(const std::string& from, const std::string& to) {
    return {
        {"city", "禾沙市"}, {"startname", from},         {"startlatitude", "30250000"}, {"startlongitude", "120150000"},
        {"endname", to},    {"endlatitude", "30260000"}, {"endlongitude", "120160000"}};
  }

  // Kept across pops so the same form can be pushed again with its state.
  std::shared_ptr<Form> form_;
};

// ---- the own position ----

TEST_F(TransferFormTest, MyLocationNamesTheStartAndMovesToTheSideThatAsks) {
  // The start's place comes from the simulator's fix at the city centre.
  open();
  EXPECT_EQ(form_->city(), "禾沙市");
  EXPECT_NEAR(form_->startPlace().location.latitude, platform::device::LocationSimulator::kCityCentreLatitude, 1e-5);

  // "My location" lives on one side only. Giving it to the end clears the start's text and place,
  // so its latitude reads 0.
  chooseSource(false, 0);  // the end takes it: the start empties, place and all
  EXPECT_EQ(form_->endField()->text(), "My location");
  EXPECT_NEAR(form_->endPlace().location.longitude, platform::device::LocationSimulator::kCityCentreLongitude, 1e-5);
  EXPECT_EQ(form_->startField()->text(), "");
  EXPECT_EQ(form_->startPlace().location.latitude, 0);
  EXPECT_TRUE(form_->sourcePicker()->isHidden());
}

TEST_F(TransferFormTest, WithoutAFixTwoChosenPlacesStillSearch) {
  // Past trips are seeded before opening so the history list shows one trip.
  platform::device::LocationSimulator::useTrack({{1e6, 30.2, 120.1}});  // no position for a long while
  writeHistoryFile(Record::array({trip("甲站", "乙站")}));
  open(false);

  // Without a fix, choosing "My location" only shows the wait note and leaves the start empty.
  chooseSource(true, 0);
  EXPECT_TRUE(sees("Searching... Please wait...")) << "only My location waits for the fix";
  EXPECT_EQ(form_->startField()->text(), "");
  clock().advance(2);
  drain();

  // A past trip fills both sides from its stored coordinates, so the search goes without any fix.
  // The end's latitude 30.26 comes from "30260000".
  ASSERT_TRUE(tapText("甲站 → 乙站"));
  tapSearch();
  ASSERT_TRUE(opened_);
  EXPECT_EQ(opened_->start["name"], "甲站");
  EXPECT_EQ(opened_->end["name"], "乙站");
  EXPECT_EQ(opened_->end["city"], "禾沙市");
  EXPECT_NEAR(opened_->end["location"]["latitude"].get<double>(), 30.26, 1e-9);
}

// ---- swap and the order of checks ----

TEST_F(TransferFormTest, SwapMovesEachPlaceWithItsText) {
  struct Case {
    bool typedEnd;  // the end picked from the suggestions
    bool keepStart;
  };
  // Three states: a chosen end with the start kept; no end, so "My location" crosses over to the
  // end; a chosen end with the start emptied.
  for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(std::to_string(c.typedEnd) + std::to_string(c.keepStart));
    open();
    if (c.typedEnd) {
      typeInto(form_->endField(), "甲");
      ASSERT_TRUE(tapText("甲乙大厦 -甲乙大厦路1号"));
    }
    if (!c.keepStart) {
      // setText does not notify the form, so the change call is made by hand; it drops the start's
      // place along with its text.
      form_->startField()->setText("");
      form_->textFieldDidChange(*form_->startField());
    }
    // Copies taken before the tap, so the check compares each side with what the other side held.
    const auto start = form_->startPlace(), end = form_->endPlace();
    const auto startText = form_->startField()->text(), endText = form_->endField()->text();
    layout();
    ASSERT_TRUE(finger().tap(*form_->view()->viewWithTag(Form::kSwapTag)));
    EXPECT_EQ(form_->startField()->text(), endText);
    EXPECT_EQ(form_->endField()->text(), startText);
    EXPECT_EQ(form_->startPlace().name, end.name);
    EXPECT_EQ(form_->startPlace().location, end.location);
    EXPECT_EQ(form_->endPlace().name, start.name);
    EXPECT_EQ(form_->endPlace().location, start.location);
    // Back to the root so the next case pushes a freshly made form.
    nav_->popToRootViewControllerAnimated(false);
    drain();
  }
}

TEST_F(TransferFormTest, SearchAsksAboutTheStartFirstAndSearchesATypedText) {
  // Nothing is ever found, so a typed text never turns into a place and the search must ask about
  // it again.
  geo_.on("/geo/poi/keyword", FakeReply::json(hits({})));
  open();
  struct Case {
    std::string start, end;  // "@" keeps My location; other texts are typed (nothing is found)
    std::string notice;      // "" when a new search goes instead
    int activeSide;
  };
  // The start is checked first. With {"", "无名"}, the empty start gives the departure notice
  // although the end is typed. With {"无名", ""}, the start's text is searched again and no end
  // notice appears. With {"@", "无名"}, the known start passes and the end's text is searched,
  // making side 1 active.
  const Case cases[] = {
      {"", "", "Departure input error.", 0},
      {"@", "", "Destination input error.", 1},
      {"无名", "", "", 0},
      {"", "无名", "Departure input error.", 0},
      {"@", "无名", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start + "|" + c.end);
    if (c.start != "@") {
      // Each case first gets a known start back, so a start emptied by the last case does not
      // carry over.
      chooseSource(true, 0);  // back to a known start, then typed over
      form_->startField()->setText("");
      form_->textFieldDidChange(*form_->startField());
      if (!c.start.empty()) typeInto(form_->startField(), c.start);
    } else {
      chooseSource(true, 0);
    }
    form_->endField()->setText("");
    form_->textFieldDidChange(*form_->endField());
    if (!c.end.empty()) typeInto(form_->endField(), c.end);
    // Lets the notes of the typing go, so sees() only reads what the search shows.
    clock().advance(2);
    drain();
    const size_t before = keywordSearches();
    tapSearch();
    EXPECT_FALSE(opened_);
    EXPECT_EQ(form_->activeSide(), c.activeSide);
    if (c.notice.empty()) {
      EXPECT_EQ(keywordSearches(), before + 1);
      // The new search asks about the typed text itself.
      EXPECT_EQ(geo_.lastRequest().queryValue("keywords"), "无名");
      EXPECT_FALSE(sees("Departure input error.") || sees("Destination input error."));
    } else {
      EXPECT_EQ(keywordSearches(), before);
      EXPECT_TRUE(sees(c.notice));
    }
    clock().advance(2);
    drain();
  }
}

// ---- suggestions and the hand-over ----

TEST_F(TransferFormTest, TheFirstSuggestionStandsForATypedTextAndIsWhatIsSearched) {
  open();
  // "甲" brings three results. The nameless one is dropped, leaving two rows. The field keeps the
  // typed "甲", while its place is already the first row's 甲站.
  typeInto(form_->endField(), "甲");
  ASSERT_FALSE(form_->showsHistory());
  ASSERT_EQ(form_->suggestions().size(), 2u) << "a result without a name is left out";
  EXPECT_EQ(form_->table()->numberOfRowsInSection(0), 2);
  EXPECT_TRUE(sees("甲乙大厦 -甲乙大厦路1号")) << "the second row reads the second named result";
  EXPECT_EQ(form_->endField()->text(), "甲");
  EXPECT_EQ(form_->endPlace().name, "甲站");

  // A name of 61 characters ("长" and 60 x). A row shows the first 40, "长" and 39 x, counted as
  // characters, not as bytes.
  geo_.on("/geo/poi/keyword", FakeReply::json(hits({poi("长" + std::string(60, 'x'), 30.1, 120.1)})));
  typeInto(form_->endField(), "长");
  EXPECT_TRUE(sees("长" + std::string(39, 'x'))) << "a row shows its first 40 characters";

  // setText alone does not notify the form, so the change call is made by hand.
  form_->endField()->setText("");  // emptied: the place goes with the text
  form_->textFieldDidChange(*form_->endField());
  EXPECT_EQ(form_->endPlace().location.latitude, 0);
  EXPECT_TRUE(form_->showsHistory());
}

TEST_F(TransferFormTest, ALateSuggestionGoesToTheFieldThatAskedForIt) {
  open();
  // The end asks about "甲"; the answer comes once the finger has moved to the start.
  FakeReply held = FakeReply::json(hits({poi("甲站", 30.25, 120.15)}));
  // A held reply waits on the server until released, so the answer can arrive after the finger has
  // moved.
  held.hold = true;
  geo_.on("/geo/poi/keyword", held);
  layout();
  ASSERT_TRUE(finger().tap(*form_->endField()));
  ASSERT_TRUE(finger().type("甲"));
  ASSERT_TRUE(geo_.waitForHeld(1));
  // The start becomes the active side while the end's question is still open.
  ASSERT_TRUE(finger().tap(*form_->startField()));
  drain();
  ASSERT_EQ(form_->activeSide(), 0);
  // Later keyword searches are answered at once, so settleSearches() does not wait on a held
  // reply.
  geo_.on("/geo/poi/keyword", FakeReply::json(hits({poi("甲站", 30.25, 120.15)})));
  // The late answer fills the end, the field that asked, not the start that is now active.
  geo_.releaseAll();
  settleSearches();

  tapSearch();
  ASSERT_TRUE(opened_) << "both places are known";
  EXPECT_EQ(opened_->start["name"], "My location");
  EXPECT_EQ(opened_->end["name"], "甲站");
}

TEST_F(TransferFormTest, ASuggestionForATextTypedOverSinceIsDropped) {
  open();
  layout();
  ASSERT_TRUE(finger().tap(*form_->endField()));
  // The reply to "甲" is held, then a second reply, to "甲乙", is held after it.
  FakeReply first = FakeReply::json(hits({poi("甲站", 30.25, 120.15)}));
  first.hold = true;
  geo_.on("/geo/poi/keyword", first);
  ASSERT_TRUE(finger().type("甲"));
  ASSERT_TRUE(geo_.waitForHeld(1));
  FakeReply second = FakeReply::json(hits({poi("甲乙大厦", 30.26, 120.16)}));
  second.hold = true;
  geo_.on("/geo/poi/keyword", second);
  ASSERT_TRUE(finger().type("乙"));
  ASSERT_TRUE(geo_.waitForHeld(2));
  // The answers come the other way round: "甲乙" first, then "甲".
  geo_.releaseNewest();
  ASSERT_TRUE(waitFor([&] { return sees("甲乙大厦 -甲乙大厦路1号"); }));
  // The older answer, to "甲", arrives last and must not replace the newer suggestions.
  geo_.releaseOldest();
  settleSearches();
  EXPECT_TRUE(sees("甲乙大厦 -甲乙大厦路1号"));
  EXPECT_FALSE(sees("甲站 -甲站路1号"));

  // The search uses the suggestion of the text as it stands, and the field then shows that place's
  // name.
  tapSearch();
  ASSERT_TRUE(opened_);
  EXPECT_EQ(opened_->end["name"], "甲乙大厦");
  EXPECT_EQ(form_->endField()->text(), "甲乙大厦");
}

TEST_F(TransferFormTest, PlansFoundAtNightSayWhenTheirBusesRun) {
  // Registered so the search really pushes the plan list instead of only recording what it hands
  // over.
  registerScreen(PlaningListViewController::kClassName, [] { return std::make_shared<PlaningListViewController>(); });
  struct Case {
    int hour;
    std::string planned, note;
  };
  // At 03:00 the service plans the first buses at 05:30, so the list adds a note. At 09:00 the
  // planned time is the time asked, and no note appears.
  for (const Case& c : {Case{3, "05:30", "No buses now · first at 05:30"}, Case{9, "09:00", ""}}) {
    SCOPED_TRACE(c.hour);
    setCityTime(clock(), c.hour, 0);
    // The service's plans for the time asked, or for the first buses after it.
    const map::Coordinate stopAt{30.252, 120.15}, end{30.25, 120.15};
    map::Route route;
    route.destination = end;
    route.time = c.planned;
    route.transits.push_back(transit({segment(walk({step({{30.26, 120.1}, stopAt}, 300, "步行300米")}),
                                              {line("9路(火车站--大学城)", 3000, 4)})}));
    geo_.on("/geo/route/transit",
            FakeReply::json(Record({{"status", "1"}, {"info", "OK"}, {"route", map::recordOf(route)}}).dump()));
    open();
    typeInto(form_->endField(), "甲");
    tapSearch();
    ASSERT_TRUE(std::dynamic_pointer_cast<PlaningListViewController>(nav_->topViewController()));
    layout();
    EXPECT_TRUE(sees("9路"));
    std::vector<std::string> notes;
    // Every shown text naming "No buses now" is gathered, so a second copy of the note also fails
    // the check.
    for (const auto& text : visibleTexts())
      if (text.find("No buses now") != std::string::npos) notes.push_back(text);
    EXPECT_EQ(notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
    nav_->popToRootViewControllerAnimated(false);
    drain();
  }
}

TEST_F(TransferFormTest, ASearchHandsTheTwoPlacesOverAndKeepsTheTrip) {
  logIn();
  // The office reply places roadType "B" at 30.2890, 120.1800. The office search later hands over
  // longitude 120.18.
  const std::string query = userPath(cfg().getDailyRoadQuery());
  user_.on(
      query,
      FakeReply::json(
          Record({{"json", {{"success", true}}},
                  {"RETDATA",
                   Record::array(
                       {{{"roadType", "B"}, {"geoLat", "30.2890"}, {"geoLon", "120.1800"}, {"cityName", "禾沙市"}}})}})
              .dump()));
  open();
  typeInto(form_->endField(), "甲");
  tapSearch();
  ASSERT_TRUE(opened_);
  // After the search, the field shows the place that was searched instead of the typed "甲".
  EXPECT_EQ(form_->endField()->text(), "甲站") << "the field shows the place searched";
  EXPECT_NEAR(opened_->end["location"]["latitude"].get<double>(), 30.25, 1e-9);
  EXPECT_TRUE(storedHistory().empty()) << "a trip from My location is not kept";
  nav_->popToRootViewControllerAnimated(false);
  drain();
  // Cleared so the next ASSERT sees only the second search's hand-over.
  opened_.reset();

  // The start from the office: searched under its own name, and not kept either.
  push(form_);
  chooseSource(true, 2);
  ASSERT_TRUE(waitFor([&] { return form_->startField()->text() == "My office"; }));
  // Choosing "My office" asks the user server with roadType "B".
  EXPECT_EQ(user_.lastRequest().formValue("roadType"), "B");
  form_->startField()->setText("建国路");  // named by hand: the place stays the office's
  clock().advance(2);                      // the notice goes
  drain();
  tapSearch();
  ASSERT_TRUE(opened_);
  EXPECT_EQ(opened_->start["name"], "My office") << "a search shows and sends the place's own name";
  EXPECT_NEAR(opened_->start["location"]["longitude"].get<double>(), 120.18, 1e-9);
  EXPECT_TRUE(storedHistory().empty());
}

// Each reply to the office query is checked for the alert it raises and for leaving the start as
// it was.
TEST_F(TransferFormTest, HomeOrOfficeRepliesShowTheirCaseAndLeaveTheFieldOtherwise) {
  logIn();
  open();
  const std::string query = userPath(cfg().getDailyRoadQuery());
  // The title and message of the one alert each reply shows, or none.
  const std::pair<FakeReply, std::vector<std::string>> cases[] = {
      {FakeReply::json("{}", 500), {"Alert", "Network failure. Please try later."}},
      {FakeReply::json(R"({"json":{"success":false},"timeout":true})"), {}},
      {FakeReply::json(R"({"json":{"success":false},"RETDATA":[{"roadType":"B"}]})"), {}},
      {FakeReply::json("{}"), {}},
      {FakeReply::json(R"({"json":{"success":true},"RETDATA":[]})"), {"No office location set yet.", "Set up now?"}},
  };
  // The reply is set before the choice, so the office query started by chooseSource gets it.
  for (const auto& [reply, shown] : cases) {
    user_.on(query, reply);
    const size_t asked = user_.requestCount();
    chooseSource(true, 2);
    // Waits until this case's request has been made and no request is still in flight, so the
    // alert, if any, is up.
    ASSERT_TRUE(
        waitFor([&] { return user_.requestCount() > asked && ApiClient::sharedClient()->requestsInFlight() == 0; }));
    drain();
    auto texts = alertTexts();
    // Only the title and the message are compared; the button titles that follow are cut off.
    texts.resize(std::min<size_t>(texts.size(), 2));
    EXPECT_EQ(texts, shown) << reply.body;
    while (!alerts().empty()) tapAlertButton(int(alertTexts().size()) - 3);  // "OK", or "Cancel"
    clock().advance(2);                                                      // the notice goes
    drain();
    // Whatever the reply, the start keeps "My location".
    EXPECT_EQ(form_->startField()->text(), "My location") << reply.body;
  }
}

TEST_F(TransferFormTest, TheSamePlaceAtBothEndsIsSearchedNowhere) {
  open();
  // Both fields take the first suggestion for "甲", 甲站, so the two sides are the same place.
  typeInto(form_->startField(), "甲");
  typeInto(form_->endField(), "甲");
  // Said in the interface's language.
  for (auto [language, said] : {std::pair{"en", "The start and the end are the same place. Please choose again."},
                                std::pair{"zh-Hans", "起点和终点相同，请重新选择！"}}) {
    // The notice is looked up in the language set, so both texts are checked from one pair of
    // places.
    platform::ui::setLanguage(language);
    tapSearch();
    EXPECT_FALSE(opened_) << "no plan list";
    EXPECT_TRUE(sees(said)) << language;
    clock().advance(2);  // the notice goes
    drain();
  }
  // A trip refused this way is not kept.
  EXPECT_TRUE(storedHistory().empty());
}

// ---- the past trips ----

TEST_F(TransferFormTest, PastTripsKeepTheirTextsMoveUpWhenSearchedAndGoOneByOne) {
  // Six entries: a trip, a null, a plain string, a trip with no start name, another trip, and a
  // second copy of the first. Only the three named trips load, the copy among them.
  Record file = Record::array(
      {trip("甲站", "乙站"), nullptr, "文字", trip("", "乙站"), trip("丙站", "丁站"), trip("甲站", "乙站")});
  // A number stored for a coordinate loads as its text, and an unknown key is dropped, so entry 0
  // equals trip("甲站", "乙站") exactly.
  file[0]["startlatitude"] = 30250000;  // a number is kept as its text
  file[0]["extra"] = "dropped";
  writeHistoryFile(file);
  open();
  ASSERT_EQ(form_->history().size(), 3u) << "null, non-object and nameless entries are left out";
  EXPECT_EQ(form_->history().entries()[0], trip("甲站", "乙站"));
  EXPECT_TRUE(sees("历史换乘"));
  layout();
  auto first = form_->table()->cellForRowAtIndexPath(platform::ui::IndexPath::forRow(0, 0));
  ASSERT_TRUE(first);
  // The row's divider view carries tag 999.
  auto foot = first->contentView()->viewWithTag(999);
  ASSERT_TRUE(foot);
  EXPECT_DOUBLE_EQ(foot->frame().maxY(), form_->heightForRowAtIndexPath(*form_->table(), {0, 0}))
      << "the first row's divider sits at its foot";

  // Tapping a past trip fills the start's text and place from the stored entry.
  ASSERT_TRUE(tapText("丙站 → 丁站"));
  EXPECT_EQ(form_->startField()->text(), "丙站");
  EXPECT_NEAR(form_->startPlace().location.latitude, 30.25, 1e-9);
  tapSearch();
  ASSERT_TRUE(opened_);
  nav_->popToRootViewControllerAnimated(false);
  drain();
  push(form_);
  // The searched trip moves to the front. The file holds 甲, 丙, 甲 and stays at three entries.
  ASSERT_TRUE(tapText("甲站 → 乙站"));
  tapSearch();
  Record stored = storedHistory();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(textOf(stored[0], "startname"), "甲站");
  EXPECT_EQ(textOf(stored[1], "startname"), "丙站");
  EXPECT_EQ(textOf(stored[2], "startname"), "甲站") << "an older second copy stays";
  EXPECT_EQ(textOf(stored[0], "endlatitude"), "30260000");
  nav_->popToRootViewControllerAnimated(false);
  drain();

  push(form_);
  // Delete buttons are tagged kDeleteTagBase plus the row. The last row goes each time, and the
  // file shrinks by one per tap.
  for (size_t left = 3; left > 0; --left) {
    layout();
    auto remove = form_->table()->viewWithTag(Form::kDeleteTagBase + int(left) - 1);
    ASSERT_TRUE(remove && finger().tap(*remove));
    drain();
    EXPECT_EQ(storedHistory().size(), left - 1);
  }
  EXPECT_EQ(form_->table()->numberOfRowsInSection(0), 0);
}

// ---- on the bus home's third tab ----

// The form as the bus home shows it: its notes stand clear of the band of
// past trips and of the trips, and the place sources' sheet stands whole
// above the home's tab bar.
TEST_F(TransferFormTest, OnTheBusHomeNotesAndTheSourceSheetStandClearOfTheListAndTheTabBar) {
  writeHistoryFile(Record::array({trip("甲站", "乙站")}));
  FakeReply located = FakeReply::json(regeocode("禾沙市"));
  located.hold = true;  // until the first note has been read
  geo_.on("/geo/regeocode", located);
  // The bus home is made by the registry from its name alone.
  auto home =
      std::dynamic_pointer_cast<BusRootViewController>(ScreenRegistry::shared().create("BusRootViewController"));
  ASSERT_TRUE(home);
  push(home);
  auto tabBar = home->tabBar()->tabBar();
  ASSERT_EQ(tabBar->buttons().size(), 3u);
  // The third tab holds the transfer form inside a navigation controller of its own.
  ASSERT_TRUE(finger().tap(*tabBar->buttons()[2]));
  drain();
  auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(home->tabBar()->selectedViewController());
  ASSERT_TRUE(nav);
  form_ = std::dynamic_pointer_cast<Form>(nav->topViewController());
  ASSERT_TRUE(form_);
  // Turns a view's bounds into window coordinates, so views and note boxes compare in one space.
  const auto at = [this](const platform::ui::View& view) { return view.convert(view.bounds(), window().get()); };

  // The form waits for the first fix, which then names the trip's city: both
  // in notes, the second in place of the first.
  auto checkNote = [&](const std::string& note) {
    SCOPED_TRACE(note);
    ASSERT_TRUE(waitFor([&] { return noteBox(*nav->view(), *window(), note).has_value(); }));
    layout();
    EXPECT_EQ(platform::ui::ProgressHUD::visibleHUDs(*nav->view()).size(), 1u) << "one note at a time";
    const auto box = *noteBox(*nav->view(), *window(), note);
    std::vector<std::shared_ptr<platform::ui::Label>> labels;
    labelsUnder(*form_->table(), labels);
    auto band = std::find_if(labels.begin(), labels.end(), [](auto& l) { return l->text() == Form::kHistoryTitle; });
    ASSERT_NE(band, labels.end());
    EXPECT_FALSE(at(**band).intersects(box)) << "the band of past trips";
    auto trip = form_->table()->cellForRowAtIndexPath(platform::ui::IndexPath::forRow(0, 0));
    ASSERT_TRUE(trip);
    EXPECT_FALSE(at(*trip).intersects(box)) << "the past trip";
    EXPECT_TRUE(at(*form_->view()).contains(box.origin) &&
                at(*form_->view()).contains({box.maxX() - 1, box.maxY() - 1}))
        << "within the form, above the tab bar";
  };
  checkNote(platform::ui::localized("Searching... Please wait..."));
  // Only once the first note has been checked is the held reply released, so the city note can
  // follow.
  ASSERT_TRUE(geo_.waitForHeld(1));
  geo_.releaseAll();
  checkNote(platform::ui::localized("Location city") + "：禾沙市");
  clock().advance(2);  // the notes go
  drain();

  // The end's sources: the whole sheet takes the finger, none of it lies under the tab bar.
  layout();
  // The end's drop button opens the source sheet.
  ASSERT_TRUE(finger().tap(*form_->view()->viewWithTag(Form::kStartDropTag + 1)));
  drain();
  clock().advance(1);  // the sheet has slid in
  drain();
  layout();
  auto sheet = form_->sourcePicker();
  ASSERT_TRUE(sheet && !sheet->isHidden());
  const auto wheel = at(*sheet->picker());
  const auto screen = window()->bounds();
  // Each point is hit-tested from the window; a tab bar over any of them would take the touch
  // instead of the sheet.
  for (const auto& [what, point] : std::vector<std::pair<const char*, platform::base::Point>>{
           {"OK", at(*sheet->okButton()).center()},
           {"Cancel", at(*sheet->cancelButton()).center()},
           {"the wheel's middle", wheel.center()},
           {"the wheel's foot", {wheel.midX(), wheel.maxY() - 2}}}) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(screen.contains(point));
    auto touched = window()->hitTest(point);
    EXPECT_TRUE(touched && touched->isDescendantOf(sheet.get()));
  }
  // A turn of the wheel brings the last source up, then OK.
  sheet->picker()->selectRow(3, 0, false);
  sheet->didSelectRow(*sheet->picker(), 3, 0);
  // The sheet reports the row chosen, in the interface's language.
  EXPECT_EQ(sheet->returnSureData(), platform::ui::localized("Click on the map"));
  // Cancel closes the sheet even after a choice.
  ASSERT_TRUE(finger().tap(*sheet->cancelButton()));
  drain();
  EXPECT_TRUE(sheet->isHidden());
}

}  // namespace
}  // namespace hesha::test
