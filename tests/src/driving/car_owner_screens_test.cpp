// The car owner's screens against the stand-in server: the vehicle form and
// list, the violation list's pages, car removal through the composer, and
// the lookup pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/device/open_url.h"
#include "platform/device/text_messages.h"
#include "platform/store/plist.h"
#include "platform/text/dates.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/app/SettingHomePageViewController.h"
#include "src/driving/AddVehicleViewController.h"
#include "src/driving/DriverPeiViewController.h"
#include "src/driving/DrivingRegistration.h"
#include "src/driving/IllegalQueriesViewController.h"
#include "src/driving/ParkingAssistanceViewController.h"
#include "src/driving/ParkingNotes.h"
#include "src/driving/QueriesDetailListViewController.h"
#include "src/driving/QueriesDetailsViewController.h"
#include "src/driving/VehicleFile.h"
#include "tests/src/app/user_center_lists_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using platform::device::MessageComposer;
using platform::device::MessageComposeResult;

// The fixture builds on UserCenterListTest's navigation stack and server and adds the car owner
// screens. It resets the carrier and the message composer both before and after each test, so a
// carrier or composer state set by one test cannot reach the next.
class CarOwnerTest : public UserCenterListTest {
 protected:
  void SetUp() override {
    UserCenterListTest::SetUp();
    registerCarOwnerScreens();
    platform::device::Carrier::reset();
    MessageComposer::reset();
  }
  void TearDown() override {
    MessageComposer::reset();
    platform::device::Carrier::reset();
    UserCenterListTest::TearDown();
  }
  // vehicle builds a record with the vehicle file's keys. The default identity number is eighteen
  // digits and passes isIdentityText, and "ABC123" is a six-character chassis text, so only the
  // plate varies between callers.
  static Record vehicle(const std::string& plate, const std::string& id = "110101199001011234") {
    return {{"carname", "小型车辆"},
            {"carstyle", "02"},
            {"Licenseplatenum", plate},
            {"ChassisNum", "ABC123"},
            {"IDnum", id}};
  }
  // getMsgMark is called before the push, so the form knows whether it adds or edits before it
  // loads. The tests use mark 0 to add and mark 1 with an index to edit. drain and layout let
  // loading finish so the fields exist when the caller touches them.
  std::shared_ptr<AddVehicleViewController> openForm(int mark = 0, int index = 0) {
    auto form = std::make_shared<AddVehicleViewController>();
    form->getMsgMark(mark, index);
    nav_->pushViewController(form, false);
    drain();
    layout();
    return form;
  }
  void fill(AddVehicleViewController& form, const std::string& plate, const std::string& chassis,
            const std::string& id) {
    form.plateField()->setText(plate);
    form.chassisField()->setText(chassis);
    form.identityField()->setText(id);
  }
  // The sheet is always shown and confirmed, but the wheel is moved and the selection reported
  // only for a row above 0. With row 0 the wheel stays unmoved, which the form test shows still
  // yields the first type, code "01".
  void pickType(AddVehicleViewController& form, int row) {
    form.showPlateTypes();
    if (row > 0) form.plateTypeSheet()->picker()->selectRow(row, 0, false);
    if (row > 0) form.plateTypeSheet()->didSelectRow(*form.plateTypeSheet()->picker(), row, 0);
    form.surePickData();
  }
  // fileText reads the vehicle file's raw bytes, so a test can search for a text that must not be
  // written there.
  static std::string fileText() {
    std::ifstream in(UICustommFile::dataFilePath(VehicleFile::kFileName));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(CarOwnerTest, TheFormChecksInOrderAndKeepsTheIdentityNumberOutOfTheFile) {
  auto form = openForm();
  struct Case {
    bool typed;
    const char* plate;
    const char* chassis;
    const char* id;
    const char* message;
  };
  // The rows follow the form's order of checks: type, then plate, chassis and identity number.
  // Each row breaks only the first check it should fail while every earlier field is valid, so a
  // change in that order shows up as a wrong message.
  const Case cases[] = {
      {false, "ab_12", "ABC123", "11010119900101123x", "Please choose the type of vehicle."},
      {true, "", "ABC123", "11010119900101123x", "Please input the plate number."},
      {true, "AB 12", "ABC123", "11010119900101123x", "Wrong plate number"},
      {true, "AB-12", "ABC123", "11010119900101123x", "Wrong plate number"},
      {true, "AB1234", "ABC123", "11010119900101123x", "Wrong plate number"},
      {true, "ab_12", "", "11010119900101123x", "Last 6 characters of the chassis number"},
      {true, "ab_12", "ABC12", "11010119900101123x", "The chassis number has 6 digits or letters."},
      {true, "ab_12", "abc123", "", "Please input ID No."},
      {true, "ab_12", "abc123", "1101011990010112", "Wrong ID No."},
      {true, "ab_12", "abc123", "1101011990010112345", "Wrong ID No."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // The type is picked once, at the first row that needs it; draft then stays set for every
    // later row.
    if (c.typed && !form->draft()) pickType(*form, 0);
    fill(*form, c.plate, c.chassis, c.id);
    form->saveCarMsg();
    EXPECT_EQ(alertMessage(), c.message);
    dismissAlerts();
    // Each refused save keeps the form on top instead of popping it.
    EXPECT_EQ(topClass(), AddVehicleViewController::kClassName);
  }
  ASSERT_TRUE(form->draft());
  EXPECT_EQ(form->draft()->typeCode, "01") << "an unmoved wheel takes the first type";
  fill(*form, "ab_12", "abc123", "11010119900101123x");
  form->saveCarMsg();
  drain();
  EXPECT_EQ(alertMessage(), "");
  // The saved record has the plate upper-cased and the chassis as typed, and still reads back the
  // full identity number, although the search below finds it nowhere in the file's text.
  auto saved = VehicleFile::read();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["Licenseplatenum"], "AB_12");
  EXPECT_EQ(saved[0]["ChassisNum"], "abc123");
  EXPECT_EQ(saved[0]["IDnum"], "11010119900101123x");
  EXPECT_EQ(fileText().find("11010119900101123x"), std::string::npos) << "the identity number stays in the keychain";
}

TEST_F(CarOwnerTest, PlateTypeCodesHaveTwoDigits) {
  auto form = openForm();
  pickType(*form, 4);
  EXPECT_EQ(form->draft()->typeCode, "05");
  pickType(*form, 23);
  EXPECT_EQ(form->draft()->typeCode, "99");
  EXPECT_TRUE(form->plateTypeSheet()->isHidden());
}

// Index 1 loads the second vehicle's fields; saving replaces only that entry, upper-cases "bbbb2"
// and keeps its identity number.
TEST_F(CarOwnerTest, EditingTheSecondOfThreeAndAnIndexThatNamesNoVehicle) {
  ASSERT_TRUE(VehicleFile::write(Record::array({vehicle("AAAAA"), vehicle("BBBBB"), vehicle("CCCCC")})));
  auto form = openForm(1, 1);
  EXPECT_EQ(form->plateField()->text(), "BBBBB");
  EXPECT_EQ(form->identityField()->text(), "110101199001011234");
  form->plateField()->setText("bbbb2");
  form->saveCarMsg();
  drain();
  auto saved = VehicleFile::read();
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0]["Licenseplatenum"], "AAAAA");
  EXPECT_EQ(saved[1]["Licenseplatenum"], "BBBB2");
  EXPECT_EQ(saved[1]["IDnum"], "110101199001011234");
  EXPECT_EQ(saved[2]["Licenseplatenum"], "CCCCC");

  // Index 7 names none of the three vehicles; the save is not refused but adds a fourth.
  auto stale = openForm(1, 7);
  pickType(*stale, 0);
  fill(*stale, "DDDDD", "ABC123", "110101199001011234");
  stale->saveCarMsg();
  drain();
  EXPECT_EQ(VehicleFile::read().size(), 4u) << "saved as a new vehicle";
}

TEST_F(CarOwnerTest, AFailedWriteSaysSoAndKeepsTheForm) {
  // A directory created at the vehicle file's own path makes the save's write fail.
  std::filesystem::create_directories(UICustommFile::dataFilePath(VehicleFile::kFileName) / "blocked");
  auto form = openForm();
  pickType(*form, 0);
  fill(*form, "AB123", "ABC123", "110101199001011234");
  form->saveCarMsg();
  EXPECT_EQ(alertMessage(), "Could not save the vehicle.");
  EXPECT_EQ(topClass(), AddVehicleViewController::kClassName);
  EXPECT_EQ(form->plateField()->text(), "AB123");
}

// Deleting the last row ends editing, shows the add button and the "Edit" title again. The file is
// written back as an empty list, not removed, so readPlist still succeeds.
TEST_F(CarOwnerTest, DeletingTheOnlyVehicleEndsEditing) {
  ASSERT_TRUE(VehicleFile::write(Record::array({vehicle("AAAAA")})));
  auto list = open<IllegalQueriesViewController>(IllegalQueriesViewController::kClassName);
  ASSERT_EQ(list->vehicles().size(), 1u);
  list->toggleEdit();
  EXPECT_TRUE(list->table()->isEditing());
  EXPECT_TRUE(list->addButton()->isHidden());
  list->commitEditingStyle(*list->table(), platform::ui::TableViewCellEditingStyle::Delete,
                           platform::ui::IndexPath::forRow(0, 0));
  EXPECT_FALSE(list->table()->isEditing());
  EXPECT_FALSE(list->addButton()->isHidden());
  EXPECT_TRUE(sees("Edit"));
  auto file = platform::store::readPlist(UICustommFile::dataFilePath(VehicleFile::kFileName));
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->empty());
}

// The plain screens (not on the screen base) lay their tables out below the
// navigation bar: the first row is in sight, not under the bar.
TEST_F(CarOwnerTest, PlainScreensShowTheirFirstRowBelowTheBar) {
  ASSERT_TRUE(VehicleFile::write(Record::array({vehicle("AAAAA")})));
  struct Case {
    const char* name;
    std::shared_ptr<platform::ui::ViewController> screen;
    std::function<std::shared_ptr<platform::ui::TableView>()> table;
  };
  auto legend = std::make_shared<ParkingNotes>();
  auto vehicles = std::make_shared<IllegalQueriesViewController>();
  // Each screen is kept by its own typed pointer, so the lambda can reach its table once it has
  // been pushed.
  const Case cases[] = {{"parking legend", legend, [&] { return legend->table(); }},
                        {"vehicle list", vehicles, [&] { return vehicles->table(); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nav_->pushViewController(c.screen, false);
    drain();
    layout();
    auto table = c.table();
    ASSERT_TRUE(table);
    auto cell = table->cellForRowAtIndexPath(platform::ui::IndexPath::forRow(0, 0));
    ASSERT_TRUE(cell && cell->window());
    // The bar's lower edge is taken in window coordinates, like the cell's; the half-point
    // allowances absorb fractional layout rounding.
    const double barBottom = nav_->navigationBar()->convert(nav_->navigationBar()->bounds(), nullptr).maxY();
    EXPECT_GE(cell->convert(cell->bounds(), nullptr).minY(), barBottom - 0.5);
    EXPECT_LE(table->convert(table->bounds(), nullptr).maxY(), window()->bounds().maxY() + 0.5)
        << "the last rows can be scrolled into sight";
    // Each screen is popped before the next case, so both are measured under the same bar.
    nav_->popViewControllerAnimated(false);
    drain();
  }
}

TEST_F(CarOwnerTest, TheQueryFormOpensTheListWhenLoggedIn) {
  auto form = std::make_shared<QueriesDetailsViewController>();
  // The form refuses a missing start date first, then an end before the start. Equal start and end
  // days pass, and after logIn the list screen is pushed.
  form->getCarMsg(vehicle("12345"));
  nav_->pushViewController(form, false);
  drain();
  form->getIllegalListData();
  EXPECT_EQ(alertMessage(), "Please input the start date.");
  dismissAlerts();
  form->startField()->setText("2026-05-02");
  form->endField()->setText("2026-05-01");
  form->getIllegalListData();
  EXPECT_EQ(alertMessage(), "Please input a correct period.");
  dismissAlerts();
  form->endField()->setText("2026-05-02");
  logIn();
  form->getIllegalListData();
  // A sound period raises no alert of the form's own. What the list then
  // says of the server's answer for that day is the list's to tell.
  EXPECT_EQ(alertMessage(), "");
  drain();
  EXPECT_EQ(topClass(), QueriesDetailListViewController::kClassName);
}

TEST_F(CarOwnerTest, TheViolationListPagesThroughTheStandInsYear) {
  const auto now = platform::text::now();
  auto list = std::make_shared<QueriesDetailListViewController>();
  list->setM_pCarMsgDic(vehicle("12345"));
  // The period spans 366 days up to today. queryFor shows that the plate sent to the server is the
  // stored "12345" with "B" in front.
  list->setStartDateStr(platform::text::formatDate(platform::text::addDays(now, -366), "yyyy-MM-dd"));
  list->setEndDateStr(platform::text::formatDate(now, "yyyy-MM-dd"));
  EXPECT_EQ(list->queryFor(1)["HPHM"], "B12345");
  nav_->pushViewController(list, false);
  // The first page holds ten rows. violations then holds only the current page, so the second page
  // brings it down to two rather than up to twelve.
  ASSERT_TRUE(waitFor([&] { return list->violations().size() == 10; }));
  list->loadMore();
  // The extra call is dropped, so the counter reaches page 2, not 3.
  list->loadMore();  // ignored: a page is on its way
  ASSERT_TRUE(waitFor([&] { return list->violations().size() == 2; }));
  EXPECT_EQ(list->moreRow().page(), 2);
  list->loadMore();
  ASSERT_TRUE(waitFor([&] { return !list->moreRow().isLoading(); }));
  EXPECT_EQ(list->violations().size(), 2u) << "a page past the end keeps the rows";
  EXPECT_EQ(list->moreRow().page(), 2);

  auto none = std::make_shared<QueriesDetailListViewController>();
  none->setM_pCarMsgDic(vehicle("12346"));
  none->setStartDateStr("2020-01-01");
  none->setEndDateStr("2030-01-01");
  nav_->pushViewController(none, false);
  // A vehicle with no violations in the period is told so by an alert rather than an empty list.
  ASSERT_TRUE(waitFor([&] { return alertMessage() == "No traffic violations."; }));
}

TEST_F(CarOwnerTest, AFailedPageIsAskedForAgainAndACancelledOneIsSilent) {
  FakeHttpServer fake;
  useFakeServer(fake);
  const std::string dispatch = fakePath(platform::base::textOf(config_, "HttpSeverName"));
  // Every request to the dispatch path gets one violation until the reply is changed below.
  fake.on(dispatch, FakeReply::json(R"({"success":true,"DATALIST":[{"WFSJ":"2026-05-01 08:00","WFDZ":"中山路"}]})"));
  auto list = std::make_shared<QueriesDetailListViewController>();
  list->setM_pCarMsgDic(vehicle("12345"));
  nav_->pushViewController(list, false);
  ASSERT_TRUE(waitFor([&] { return list->violations().size() == 1; }));
  fake.on(dispatch, FakeReply::json("oops", 404));
  list->loadMore();
  // Advancing the clock inside the wait lets any timed step of the failing request run out.
  ASSERT_TRUE(waitFor([&] {
    clock().advance(1);
    return !list->moreRow().isLoading();
  }));
  EXPECT_EQ(list->moreRow().page(), 1) << "the failed page goes back";
  EXPECT_EQ(alertMessage(), "Network failure. Server connection lost.");
  dismissAlerts();

  // A held reply is not answered until released. Cancelling the network while it waits must end
  // the load with the page back at 1 and no alert. releaseAll at the end frees it.
  FakeReply held = FakeReply::json("{}");
  held.hold = true;
  fake.on(dispatch, held);
  list->loadMore();
  drain();
  Account::cancelNetWork();  // as leaving the screen does
  ASSERT_TRUE(waitFor([&] {
    clock().advance(1);
    return !list->moreRow().isLoading();
  }));
  EXPECT_EQ(list->moreRow().page(), 1);
  EXPECT_EQ(alertMessage(), "");
  fake.releaseAll();
}

TEST_F(CarOwnerTest, CarRemovalComposesToTheCarriersNumberAndRemembersOnlySentPlates) {
  // Sending first needs a chosen vehicle size and then a carrier the screen supports. An
  // unsupported carrier and a missing SIM each get their own alert and open no composer.
  auto screen = open<ParkingAssistanceViewController>(ParkingAssistanceViewController::kClassName);
  screen->sendMessage();
  EXPECT_EQ(alertMessage(), "Please select vehicle type.");
  dismissAlerts();
  screen->toggleSizeList();
  ASSERT_TRUE(tapText("Small vehicle"));
  EXPECT_EQ(screen->chosenSize(), ParkingAssistanceViewController::Size::Small);
  screen->plateField()->setText("ab123");

  platform::device::Carrier::setCurrent(platform::device::CarrierInfo{"310", "00"});
  screen->sendMessage();
  EXPECT_EQ(alertMessage(), "Not supported by your mobile carrier.");
  dismissAlerts();
  platform::device::Carrier::setCurrent(std::nullopt);
  screen->sendMessage();
  EXPECT_EQ(alertMessage(), "No SIM card found.");
  dismissAlerts();
  // This carrier maps to SecondNumber, which is why the recipient is the config's
  // CarRemovalNumber2.
  platform::device::Carrier::setCurrent(platform::device::CarrierInfo{"460", "01"});

  screen->sendMessage();
  ASSERT_TRUE(MessageComposer::presented());
  // The body matches removalBody with the flag false for a small vehicle: "ab123" becomes
  // "BAB123A".
  EXPECT_EQ(MessageComposer::presented()->body, "BAB123A");
  EXPECT_EQ(MessageComposer::presented()->recipients,
            std::vector<std::string>{platform::base::textOf(config_, "CarRemovalNumber2")});
  // Only a Sent result adds to the history. It stores the plate as typed, in lower case, with the
  // chosen size's text and shows it on the screen.
  MessageComposer::finish(MessageComposeResult::Cancelled);
  drain();
  EXPECT_FALSE(MessageComposer::presented());
  EXPECT_TRUE(screen->history().empty()) << "a cancelled message asked nobody";

  screen->sendMessage();
  MessageComposer::finish(MessageComposeResult::Sent);
  drain();
  ASSERT_EQ(screen->history().size(), 1u);
  EXPECT_EQ(screen->history()[0]["carnum"], "ab123");
  EXPECT_EQ(screen->history()[0]["carstyle"], "Small vehicle");
  EXPECT_TRUE(sees("禾ab123"));

  // The same plate in upper case is caught by the ten-minute guard before the composer opens.
  screen->plateField()->setText("AB123");
  screen->sendMessage();
  EXPECT_EQ(alertMessage(), "Please send again after 10 minutes.");
  EXPECT_FALSE(MessageComposer::presented());
  dismissAlerts();

  MessageComposer::setCanSendText(false);
  // A new plate gets past the guard, so this refusal comes from the device being unable to send
  // texts.
  screen->plateField()->setText("CD456");
  screen->sendMessage();
  EXPECT_EQ(alertMessage(), "This device cannot send text messages.");
  dismissAlerts();

  // clearnEvent empties the history and confirms with an alert.
  screen->clearnEvent();
  EXPECT_EQ(alertMessage(), "Cleared successfully.");
  EXPECT_TRUE(screen->history().empty());
}

TEST_F(CarOwnerTest, TheHomeStyleChoosersCarRemovalTileOpensItAndItsBackItemComesBack) {
  auto chooser = std::make_shared<SettingHomePageViewController>();
  nav_->presentViewController(chooser, false);
  drain();
  layout();
  ASSERT_TRUE(tapText("Driving"));
  // The clock moves on so the page change to "Driving" can finish before the tiles are searched.
  clock().advance(0.5);
  drain();
  layout();
  // The tile's picture: its name hangs below the button.
  auto tile = findText("Car Removal");
  ASSERT_TRUE(tile && tile->superview());
  ASSERT_TRUE(finger().tap(*tile->superview()));
  clock().advance(1);
  drain();
  layout();
  // The removal screen arrives inside a navigation controller presented over the chooser, not
  // pushed onto nav_.
  auto stack = std::dynamic_pointer_cast<platform::ui::NavigationController>(chooser->presentedViewController());
  ASSERT_TRUE(stack);
  auto removal = std::dynamic_pointer_cast<ParkingAssistanceViewController>(stack->topViewController());
  ASSERT_TRUE(removal);
  EXPECT_TRUE(sees("Please select vehicle type."));

  auto back =
      std::dynamic_pointer_cast<platform::ui::Button>(removal->navigationItem().leftBarButtonItem()->customView());
  ASSERT_TRUE(back);
  // The back item is a custom Button; tapping it dismisses the whole presented stack and leaves
  // the chooser showing again.
  ASSERT_TRUE(finger().tap(*back));
  clock().advance(1);
  drain();
  EXPECT_FALSE(chooser->presentedViewController());
  layout();
  EXPECT_TRUE(sees("Car Removal")) << "the chooser's tile again";
  // Another tile of the same page names no screen of the app: it opens nothing.
  ASSERT_TRUE(finger().tap(*findText("Toll Charge")->superview()));
  drain();
  EXPECT_FALSE(chooser->presentedViewController());
}

TEST_F(CarOwnerTest, LookupPagesByMarkStayOnTheirHost) {
  struct Case {
    int mark;
    const char* title;
    const char* pageTitle;
  };
  // Mark 9 names no page of its own and gets mark 1's title. Its empty pageTitle skips the wait
  // for a loaded page, so only the title, the waiting state and the absence of alerts are checked.
  const Case cases[] = {{1, "E-bike registration check", "电动自行车上牌查询"},
                        {0, "Car parts traceability", "汽车配件追溯查询"},
                        {9, "E-bike registration check", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mark);
    auto page = std::make_shared<DriverPeiViewController>();
    page->getOpenPageTag(c.mark);
    nav_->pushViewController(page, false);
    drain();
    EXPECT_EQ(page->navigationItem().title(), c.title);
    if (*c.pageTitle) {
      ASSERT_TRUE(waitFor([&] { return page->webView()->title() == c.pageTitle && !page->webView()->isLoading(); }));
      drain();
    }
    // Once loading ends, no waiting indicator stays up and no alert was raised.
    EXPECT_FALSE(page->isWaiting());
    EXPECT_EQ(alertMessage(), "");
    nav_->popViewControllerAnimated(false);
  }
  auto page = std::make_shared<DriverPeiViewController>();
  page->getOpenPageTag(1);
  nav_->pushViewController(page, false);
  // A link under the page's own address loads in place, even with a query added. Any other address
  // is refused in the web view and handed to URLOpener, which records that one opening.
  const std::string home = DriverPeiViewController::pageAddress(1);
  EXPECT_TRUE(
      page->shouldStartLoadWithRequest(*page->webView(), home + "?plate=X1", WebNavigationType::LinkClicked, ""));
  EXPECT_FALSE(page->shouldStartLoadWithRequest(*page->webView(), "https://elsewhere.example/x",
                                                WebNavigationType::LinkClicked, ""));
  ASSERT_EQ(platform::device::URLOpener::opened().size(), 1u);
  EXPECT_EQ(platform::device::URLOpener::opened()[0], "https://elsewhere.example/x");
  // An error of -999, "cancelled", raises no alert, unlike a real load failure.
  page->webViewDidFailLoadWithError(*page->webView(), platform::net::Error::make(-999, "cancelled"));
  EXPECT_EQ(alertMessage(), "") << "a cancelled load is no failure";
}

}  // namespace
}  // namespace hesha::test
