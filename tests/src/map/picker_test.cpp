// The address picker through a scripted geographic service and a scripted
// user server: the address record a look-up leaves, the saved home that is
// saved back unchanged, the hit list, which map moves are looked up, and the
// server's answers to a save.
#include <gtest/gtest.h>

#include "platform/device/location.h"
#include "platform/map/map_view.h"
#include "platform/map/packages.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/snapshot.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/SharedWidgetClasses.h"
#include "src/map/CommonMapViewController.h"
#include "src/map/MapScreens.h"
#include "src/map/POIAnnotation.h"
#include "src/map/PlaceForm.h"
#include "tests/src/app/support/text_fit.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using platform::base::textOf;
using Hits = std::vector<std::shared_ptr<POIAnnotation>>;

// The formatted address the default look-up answer names.
constexpr const char* kFormatted = "禾江省禾沙市禾中区中山路1号";

// A look-up answer with status 1, the given formatted address and a fixed component. The street
// and number are 中山路 and 1号, which the record joins into 中山路1号.
std::string regeocodeAnswer(const std::string& formatted) {
  Record component = {{"province", "禾江省"},
                      {"city", "禾沙市"},
                      {"district", "禾中区"},
                      {"streetNumber", {{"street", "中山路"}, {"number", "1号"}}}};
  return Record({{"status", 1}, {"regeocode", {{"formattedAddress", formatted}, {"addressComponent", component}}}})
      .dump();
}

// Keeps every address record the picker hands back, in order, so a test can count confirmations
// and compare what was handed.
class Opener : public CommonMapDelegate {
 public:
  void getSearchAddredd(Record& address) override { received.push_back(address); }
  std::vector<Record> received;
};

// geo_ answers the picker's look-ups and user_ answers its saves.
class PickerTest : public MapScreenTest {
 protected:
  void SetUp() override {
    MapScreenTest::SetUp();
    // Each test starts without positions or simulated moves left by an earlier one.
    platform::device::LocationSimulator::reset();
    useFakeGeo(geo_);
    geo_.on("/geo/regeocode", FakeReply::json(regeocodeAnswer(kFormatted)));
    // The factory is reinstalled only after the user server's address is in the config. savePath
    // reads the factory's local config, so the save route is registered after both.
    config_["HttpServerUserAddr"] = user_.baseUrl() + "hesha";
    reinstallFactory();
    // By default a save succeeds.
    user_.on(savePath(), FakeReply::json(R"({"success":1})"));
    // The start-up registers the shared field classes the interface file names.
    registerSharedWidgetClasses();
    registerMapScreens();
  }
  void TearDown() override {
    // The screen is released before the base teardown and the location reset.
    screen_.reset();
    platform::device::LocationSimulator::reset();
    MapScreenTest::TearDown();
  }

  // Opened as the openers do: saved records go in after the push, before the
  // first fix. placed: the first fix's look-up names a place.
  void open(std::int64_t mode, const Record& saved = Record(), bool placed = true) {
    const size_t before = lookUps();
    screen_ = std::dynamic_pointer_cast<CommonMapViewController>(
        ScreenRegistry::shared().create(CommonMapViewController::kClassName));
    ASSERT_TRUE(screen_);
    screen_->setMapdelegate(opener_);
    screen_->recordSettingLocation(mode);
    screen_->isOtherPageSetting(5);
    nav_->pushViewController(screen_, false);
    // A saved record is given only after the push, as the comment above describes.
    if (!saved.is_null()) screen_->getSettingPage(saved);
    drain();
    layout();
    if (placed)
      ASSERT_TRUE(waitFor([&] { return !screen_->sureButton()->isHidden(); })) << "the first fix is placed";
    else
      ASSERT_TRUE(waitFor([&] { return lookUps() > before; })) << "the first fix is looked up";
    // Every open ends with pending searches settled, so tests start from a quiet screen.
    settleSearches();
  }
  // The save route is "/hesha/" plus the configured name, or "/hesha/" alone when the config has
  // none.
  std::string savePath() { return "/hesha/" + factory()->getLocalCfg()->getDailyAddOrDelete().value_or(""); }
  // Counts every look-up geo_ has received, so tests compare counts rather than absolute values.
  size_t lookUps() {
    size_t n = 0;
    for (const auto& r : geo_.requests()) n += r.path == "/geo/regeocode";
    return n;
  }
  size_t saves() {
    size_t n = 0;
    // Counts only requests to the save route, not other calls to the user server.
    for (const auto& r : user_.requests()) n += r.path == savePath();
    return n;
  }
  // Lays out so the sure button's frame is current, and requires the tap to land on it.
  void confirm() {
    layout();
    ASSERT_TRUE(finger().tap(*screen_->sureButton()));
    drain();
  }
  bool alertShows() {
    return waitFor([&] { return !alerts().empty(); });
  }

  // The latitude has more than six decimals, so a save shows how it is cut to millionths. The key
  // "A" becomes the roadType sent.
  static Record savedHome() {
    return {{"A",
             {{"geoLat", "30.2801234567"},
              {"geoLon", "120.1601"},
              {"cityName", "禾沙市"},
              {"provinceName", "禾江省"},
              {"districtName", "禾中区"},
              {"roadName", "中山路"}}}};
  }

  FakeHttpServer geo_;
  FakeHttpServer user_;
  std::shared_ptr<Opener> opener_ = std::make_shared<Opener>();
  std::shared_ptr<CommonMapViewController> screen_;
};

TEST_F(PickerTest, TheInterfaceFileGivesTheSearchFieldAndButtonAboveTheMap) {
  open(CommonMapViewController::kPick);
  ASSERT_TRUE(screen_->searchField());
  ASSERT_TRUE(screen_->searchButton());
  // The search field and button fit within the search bar's height, and the map starts right below
  // it.
  EXPECT_LE(screen_->searchField()->frame().maxY(), CommonMapViewController::kSearchBarHeight);
  EXPECT_LE(screen_->searchButton()->frame().maxY(), CommonMapViewController::kSearchBarHeight);
  EXPECT_EQ(screen_->GMapView->frame().origin.y, CommonMapViewController::kSearchBarHeight);
  EXPECT_EQ(screen_->title(), "Select Address");
}

TEST_F(PickerTest, ModeOneSavesTheSavedHomeAsItsDegreesWithSixDecimals) {
  logIn();
  open(CommonMapViewController::kHome, savedHome());
  // The label joins province, city and road from the saved record, with no district.
  EXPECT_EQ(screen_->addressLabel()->text(), "禾江省禾沙市中山路");
  EXPECT_EQ(lookUps(), 0u) << "centring on the saved place is the screen's own move";
  EXPECT_NEAR(screen_->GMapView->centerCoordinate().latitude, 30.2801234567, 1e-6);

  confirm();
  ASSERT_TRUE(waitFor([&] { return saves() == 1; }));
  const auto sent = user_.lastRequest();
  // 30.2801234567 goes out as "30.280123", and 120.1601 padded to "120.160100".
  EXPECT_EQ(sent.formValue("geoLat"), "30.280123") << "whole millionths";
  EXPECT_EQ(sent.formValue("geoLon"), "120.160100");
  EXPECT_EQ(sent.formValue("roadType"), "A");
  EXPECT_EQ(sent.formValue("editType"), "add");
  EXPECT_EQ(sent.formValue("provinceName"), "禾江省");
  EXPECT_EQ(sent.formValue("cityName"), "禾沙市");
  EXPECT_EQ(sent.formValue("districtName"), "禾中区");
  EXPECT_EQ(sent.formValue("roadName"), "中山路");
  // No key of the sent form may be pubUserId.
  for (const auto& [key, value] : sent.form) EXPECT_NE(key, "pubUserId") << "the server knows the user by the session";

  ASSERT_TRUE(alertShows());
  // The second alert text is its message.
  EXPECT_EQ(alertTexts().at(1), "Set up successfully!");
  tapAlertButton(0);
  drain();
  EXPECT_EQ(nav_->topViewController(), home_) << "any button of the success alert goes back";
}

TEST_F(PickerTest, TheServersAnswersToASave) {
  struct Case {
    FakeReply reply;
    std::string message;  // "" : no alert
    bool leaves;
  };
  const std::vector<Case> cases = {
      {FakeReply::json(R"({"success":true})"), "Set up successfully!", true},
      {FakeReply::json(R"({"success":"1"})"), "Set up successfully!", true},
      {FakeReply::json(R"({"success":false,"message":"地址无效"})"), "地址无效", false},
      {FakeReply::json(R"({"success":false,"message":""})"), "The address could not be saved.", false},
      {FakeReply::json(R"({"success":false})"), "The address could not be saved.", false},
      {FakeReply::json(R"({"success":false,"timeout":true,"message":"登录超时"})"),
       std::string(ExamplesOfobjects::kLoginOutMessage), false},
      {FakeReply::json("{}", 500), "Network failure. Please try later.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    // Logged in again each pass, since the lapsed-login case logs the app out.
    logIn();  // a lapsed login logs the app out
    user_.on(savePath(), c.reply);
    open(CommonMapViewController::kOffice);
    confirm();
    ASSERT_TRUE(alertShows());
    EXPECT_EQ(alertTexts().at(1), c.message);
    // The office mode sends roadType "B".
    EXPECT_EQ(user_.lastRequest().formValue("roadType"), "B");
    // The progress display must be gone whatever the answer.
    EXPECT_FALSE(screen_->m_pProgressHUD->isShowing());
    tapAlertButton(0);
    drain();
    // Only the success cases leave for home_ once the alert is tapped.
    EXPECT_EQ(nav_->topViewController() == home_, c.leaves);
    // Back to the root so the next case pushes a fresh picker.
    nav_->popToRootViewControllerAnimated(false);
    drain();
  }
}

TEST_F(PickerTest, ACancelledSaveIsSilent) {
  logIn();
  auto held = FakeReply::json(R"({"success":1})");
  held.hold = true;
  // The held save keeps the request pending while the cancel is made.
  user_.on(savePath(), held);
  open(CommonMapViewController::kHome);
  confirm();
  ASSERT_TRUE(user_.waitForHeld(1));
  EXPECT_TRUE(screen_->m_pProgressHUD->isShowing());
  // Cancelling hides the progress display before any answer is released.
  Account::cancelNetWork();
  ASSERT_TRUE(waitFor([&] { return !screen_->m_pProgressHUD->isShowing(); }));
  user_.releaseAll();
  drain();
  // The answer released after the cancel brings no alert, and the picker stays.
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(nav_->topViewController(), screen_);
}

TEST_F(PickerTest, WithoutALoginNothingIsSentAndTheLoginPageOpens) {
  // Registers a plain screen under the login page's name, so the page that opens can be seen.
  registerScreen("LoginViewController", [] { return std::make_shared<BasicViewController>(); });
  logOut();
  open(CommonMapViewController::kHome, savedHome());
  confirm();
  drain();
  // Without a login no save is sent; the login page is pushed instead.
  EXPECT_EQ(saves(), 0u);
  EXPECT_NE(nav_->topViewController(), screen_);
  EXPECT_EQ(nav_->topViewController()->className(), "BasicViewController");
  // Back from the login page the saved place is still the one shown, and it can be confirmed at once.
  const Record before = screen_->addressRecord();
  nav_->popViewControllerAnimated(false);
  drain();
  settleSearches();
  ASSERT_EQ(nav_->topViewController(), screen_);
  EXPECT_FALSE(screen_->sureButton()->isHidden());
  // Coming back neither looks up nor moves the saved place, and it stays confirmable.
  EXPECT_EQ(lookUps(), 0u);
  EXPECT_EQ(screen_->addressRecord(), before);
}

TEST_F(PickerTest, NothingCanBeConfirmedUntilALookUpNamesThePlaceUnderThePin) {
  logIn();
  struct Case {
    std::string what;
    FakeReply reply;
  };
  // Each answer leaves the place unnamed: a null result, no result, an empty formatted address or
  // a server error.
  const Case answers[] = {
      {"outside every city", FakeReply::json(R"({"status":1,"regeocode":null})")},
      {"no result", FakeReply::json(R"({"status":1})")},
      {"no formatted address", FakeReply::json(R"({"status":1,"regeocode":{"formattedAddress":"",)"
                                               R"("addressComponent":{"city":"禾沙市","district":"禾中区"}}})")},
      {"a failed look-up", FakeReply::json("{}", 500)},
  };
  for (const std::int64_t mode : {CommonMapViewController::kHome, CommonMapViewController::kPick})
    for (const auto& c : answers) {
      SCOPED_TRACE(std::to_string(mode) + " " + c.what);
      geo_.on("/geo/regeocode", c.reply);
      // Opened unplaced, so open waits for the look-up instead of the sure button.
      open(mode, Record(), false);
      EXPECT_TRUE(screen_->sureButton()->isHidden()) << "nothing named: nothing to confirm";
      EXPECT_EQ(screen_->addressLabel()->text(), "No address found here");
      clock().advance(2);  // a failure's short message goes from over the map
      drain();

      // A drag whose look-up names a place makes it confirmable ...
      geo_.on("/geo/regeocode", FakeReply::json(regeocodeAnswer(kFormatted)));
      layout();
      // The drags run opposite ways, so each moves the map centre and asks for a new look-up.
      finger().slowDrag({200, 420}, {140, 380});
      settleSearches();
      EXPECT_FALSE(screen_->sureButton()->isHidden());
      EXPECT_EQ(screen_->addressLabel()->text(), kFormatted);

      // ... and a drag onward whose look-up names nothing leaves nothing to confirm, nor the earlier address.
      geo_.on("/geo/regeocode", c.reply);
      finger().slowDrag({140, 380}, {240, 450});
      settleSearches();
      EXPECT_TRUE(screen_->sureButton()->isHidden()) << "the pin has left the named place";
      EXPECT_EQ(screen_->addressLabel()->text(), "No address found here");
      EXPECT_FALSE(screen_->indicator()->isAnimating()) << "the look-up is over";
      // The hidden button takes no tap.
      EXPECT_FALSE(finger().tap(*screen_->sureButton()));
      drain();
      EXPECT_EQ(saves(), 0u);
      // The opener receives nothing.
      EXPECT_TRUE(opener_->received.empty());
      EXPECT_EQ(nav_->topViewController(), screen_);
      // Back to the root so the next case opens a fresh picker.
      nav_->popToRootViewControllerAnimated(false);
      drain();
      clock().advance(2);  // the failures' short messages go
    }
}

TEST_F(PickerTest, AnAnswerToAPointThePinHasLeftIsDropped) {
  // The earlier point's answer comes before the pin's own, or after it.
  for (const bool staleFirst : {true, false}) {
    SCOPED_TRACE(staleFirst ? "the old answer first" : "the old answer last");
    // Both answers are held, so their order of arrival is chosen here.
    open(CommonMapViewController::kPick);
    layout();
    auto slow = FakeReply::json(regeocodeAnswer("禾江省禾沙市禾中区旧路1号"));
    slow.hold = true;
    geo_.on("/geo/regeocode", slow);
    finger().slowDrag({200, 420}, {140, 380});
    ASSERT_TRUE(geo_.waitForHeld(1));
    auto later = FakeReply::json(regeocodeAnswer(kFormatted));
    later.hold = true;
    geo_.on("/geo/regeocode", later);
    finger().slowDrag({140, 380}, {240, 450});
    ASSERT_TRUE(geo_.waitForHeld(2));
    // The pin's point is taken after the second drag: only its answer names the place under the
    // pin.
    const auto pin = screen_->GMapView->centerCoordinate();

    // Each answer is let go and waited for until the screen has been handed it.
    auto client = platform::net::HttpClient::shared(geoAddress_);
    auto deliver = [&](bool oldest) {
      const size_t before = client->requestsInFlight();
      oldest ? geo_.releaseOldest() : geo_.releaseNewest();
      ASSERT_TRUE(waitFor([&] { return client->requestsInFlight() < before; }));
      drain();
    };
    if (staleFirst) {
      deliver(true);
      // An answer for a point the pin has left neither names the place nor makes it confirmable.
      EXPECT_TRUE(screen_->sureButton()->isHidden()) << "the old place is not the one under the pin";
      EXPECT_NE(screen_->addressLabel()->text(), "禾江省禾沙市禾中区旧路1号");
      deliver(false);
    } else {
      deliver(false);
      deliver(true);
    }
    // In either order the pin's own answer ends up shown.
    ASSERT_FALSE(screen_->sureButton()->isHidden());
    EXPECT_EQ(screen_->addressLabel()->text(), kFormatted);

    confirm();
    ASSERT_EQ(opener_->received.size(), 1u);
    const auto handed = PickedAddress::fromRecord(opener_->received[0]);
    EXPECT_EQ(handed.streetName, "中山路1号");
    // The handed latitude and longitude are those of the pin after the second drag, in millionths
    // of a degree.
    EXPECT_EQ(handed.latitude, placeform::microDegrees(pin.latitude)) << "the place under the pin";
    EXPECT_EQ(handed.longitude, placeform::microDegrees(pin.longitude));
    // Cleared, and the default answer restored, for the next pass.
    opener_->received.clear();
    geo_.on("/geo/regeocode", FakeReply::json(regeocodeAnswer(kFormatted)));
  }
}

TEST_F(PickerTest, ALookUpFillsTheRecordFromItsOwnAnswerAlone) {
  open(CommonMapViewController::kPick);
  // The first fix was looked up at the device's position.
  EXPECT_EQ(lookUps(), 1u);
  EXPECT_EQ(screen_->addressLabel()->text(), kFormatted);
  auto record = screen_->addressRecord();
  EXPECT_EQ(record["streetName"], "中山路1号");
  EXPECT_EQ(record["addr"], kFormatted);
  // lat and long are whole millionths of a degree as text: 30274100 for 30.2741 and 120155100 for
  // 120.1551.
  EXPECT_EQ(record["lat"], "30274100");
  EXPECT_EQ(record["long"], "120155100");

  // An answer without a city: the default city, and the rest of this place, not of the earlier one.
  geo_.on("/geo/regeocode", FakeReply::json(R"({"status":1,"regeocode":{"formattedAddress":"别省别区别处大街",)"
                                            R"("addressComponent":{"province":"别省","city":"","district":"别区"}}})"));
  // -0.0000015 × 1,000,000 is -1.5 and 120.1234567 gives 120123456.7; both are cut to whole
  // millionths.
  screen_->GMapView->setCenterCoordinate({-0.0000015, 120.1234567}, false);
  settleSearches();
  record = screen_->addressRecord();
  // The empty city gives the default city, while province and district come from this answer.
  EXPECT_EQ(record["city"], "禾沙市");
  EXPECT_EQ(record["province"], "别省");
  EXPECT_EQ(record["district"], "别区");
  // With no street number, the street name is the formatted address with its province and district
  // taken off.
  EXPECT_EQ(record["streetName"], "别处大街");
  EXPECT_EQ(record["lat"], "-1") << "truncated toward zero";
  EXPECT_EQ(record["long"], "120123456");

  // The record goes to the opener, and the picker closes.
  confirm();
  ASSERT_EQ(opener_->received.size(), 1u);
  // The opener gets the very record the screen shows.
  EXPECT_EQ(opener_->received[0], record);
  EXPECT_EQ(nav_->topViewController(), home_);
}

TEST_F(PickerTest, AFirstAnswerWithoutACityGivesTheDefaultCity) {
  // An answer with only a formatted address, no component at all.
  geo_.on("/geo/regeocode", FakeReply::json(R"({"status":1,"regeocode":{"formattedAddress":"某处"}})"));
  open(CommonMapViewController::kPick);
  // Only the default city, the formatted address as both street and address, and the position are
  // recorded: no province or district key.
  EXPECT_EQ(
      screen_->addressRecord(),
      (Record{
          {"city", "禾沙市"}, {"streetName", "某处"}, {"addr", "某处"}, {"lat", "30274100"}, {"long", "120155100"}}));
}

TEST_F(PickerTest, TheAddressShowsWholeInItsBubbleAboveThePin) {
  // The addresses range from a short one to a long one that needs several lines.
  for (const std::string& address :
       {std::string("禾江省禾沙市"), std::string(kFormatted), std::string("此处未找到地址"),
        std::string("禾江省禾沙市西湖区古荡街道文三路与古荡路交叉口古荡路79号")}) {
    SCOPED_TRACE(address);
    geo_.on("/geo/regeocode", FakeReply::json(regeocodeAnswer(address)));
    open(CommonMapViewController::kPick);
    layout();
    const auto& label = *screen_->addressLabel();
    ASSERT_EQ(label.text(), address);
    EXPECT_TRUE(showsWhole(label)) << "every line of the address inside the label";
    const auto bubble = screen_->bubble()->frame();
    // Half a point of slack absorbs rounding of the frames.
    EXPECT_LE(label.frame().maxY(), bubble.height() + 0.5) << "the label inside its bubble";
    EXPECT_LE(screen_->sureButton()->frame().maxX(), bubble.width() + 0.5);
    EXPECT_LE(screen_->sureButton()->frame().maxY(), bubble.height() + 0.5);
    EXPECT_GE(bubble.minX(), 0);
    EXPECT_LE(bubble.maxX(), screen_->view()->bounds().width());
    // The pin's tip stands on the map's centre; the bubble ends above the pin's head.
    const double pinTop = screen_->GMapView->frame().midY() - 30;
    EXPECT_LE(bubble.maxY(), pinTop + 0.5);
    EXPECT_GE(bubble.minY(), screen_->GMapView->frame().minY()) << "below the search bar";
    // The text keeps off the bubble's rounded ends, which stay as drawn however long the bubble:
    // its sides are a thin line with white inside, not the picture's border smeared wide.
    EXPECT_GE(label.frame().minX(), 8) << "the text starts inside the bubble's padding";
    // The snapshot is taken at scale 1, so pixels match the bubble's points.
    const auto drawn = platform::ui::snapshot(*screen_->bubble(), 1);
    const int middle = int(bubble.height() / 2);
    // Pixels 4 in from each side at half height must be near white in every channel.
    for (const int x : {4, int(bubble.width()) - 5}) {
      const auto c = drawn->pixel(x, middle);
      EXPECT_GT(std::min({c.r, c.g, c.b}), 0.95) << "white inside the bubble's side at x " << x;
    }
    nav_->popToRootViewControllerAnimated(false);
    drain();
  }
}

TEST_F(PickerTest, APlaceInACityWhoseMapIsNotOnThePhoneSaysSo) {
  // The phone holds 禾沙's map, as the app bundles it; 沙洲's is not downloaded.
  platform::map::setBundledPackagePath(generatedDir() / "maps" / "hesha.citypack");
  struct Case {
    std::string city;
    bool noted;
  };
  const Case cases[] = {{"沙洲市", true}, {"禾沙市", false}, {"青禾市", true}};
  open(CommonMapViewController::kPick);
  EXPECT_TRUE(screen_->noMapNote()->isHidden()) << "the first fix lies in 禾沙";
  layout();
  bool right = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.city);
    Record answer = platform::base::parseRecord(regeocodeAnswer(kFormatted));
    answer["regeocode"]["addressComponent"]["city"] = c.city;
    geo_.on("/geo/regeocode", FakeReply::json(answer.dump()));
    // Alternating direction drags back and forth, so each case moves the centre and is looked up.
    right ? finger().slowDrag({200, 420}, {140, 380}) : finger().slowDrag({140, 380}, {200, 420});
    right = !right;
    settleSearches();
    // The note shows exactly when the named city has no package here.
    EXPECT_EQ(!screen_->noMapNote()->isHidden(), c.noted);
    if (c.noted) {
      EXPECT_EQ(screen_->noMapNote()->text(),
                c.city + " has no map on this phone yet: download it under Offline Maps in the menu.");
      EXPECT_TRUE(showsWhole(*screen_->noMapNote()));
      EXPECT_GE(screen_->noMapNote()->frame().minY(), screen_->GMapView->frame().minY()) << "over the map";
    }
    // The place itself is known: it can be chosen.
    EXPECT_FALSE(screen_->sureButton()->isHidden());
  }
  // Where no place is named there is no city to speak of.
  geo_.on("/geo/regeocode", FakeReply::json(R"({"status":1,"regeocode":null})"));
  finger().slowDrag({200, 420}, {140, 380});
  settleSearches();
  EXPECT_TRUE(screen_->noMapNote()->isHidden());
  // The bundled path is cleared again so later tests find no package.
  platform::map::setBundledPackagePath({});
}

TEST_F(PickerTest, OnlyTheUsersMovesAreLookedUp) {
  open(CommonMapViewController::kPick);
  ASSERT_EQ(lookUps(), 1u);
  // After opening, the next move of the map counts as the user's.
  EXPECT_EQ(screen_->moveState(), CommonMapViewController::kUserMove);

  // A drag of the user's.
  screen_->GMapView->setCenterCoordinate({30.28, 120.16}, false);
  settleSearches();
  EXPECT_EQ(lookUps(), 2u);
  // The location value starts with the longitude.
  EXPECT_TRUE(geo_.lastRequest().queryValue("location").starts_with("120.16"));

  // Locate me: the next fix centres on the user, looked up once, with no saved record applied.
  screen_->startLocation();
  // startLocation switches the screen to centre on the next position.
  EXPECT_EQ(screen_->moveState(), CommonMapViewController::kLocateMe);
  platform::device::LocationSimulator::feed(30.25, 120.15);
  ASSERT_TRUE(waitFor([&] { return lookUps() == 3; }));
  settleSearches();
  EXPECT_EQ(lookUps(), 3u);
  EXPECT_NEAR(screen_->GMapView->centerCoordinate().latitude, 30.25, 1e-6);

  // Later fixes leave the map alone.
  platform::device::LocationSimulator::feed(30.26, 120.15);
  drain();
  settleSearches();
  EXPECT_EQ(lookUps(), 3u);
}

TEST_F(PickerTest, TheHitListAndTheChosenHit) {
  open(CommonMapViewController::kPick);
  const size_t before = lookUps();
  map::Poi a, b;
  a.name = "西湖";
  a.address = "湖滨路";
  a.location = {30.25, 120.14};
  b.name = "火车站";
  b.address = "环城东路";
  b.location = {30.29, 120.18};
  // Two hits, 西湖 and 火车站, posted as a search's result.
  Hits hits = {std::make_shared<POIAnnotation>(a), std::make_shared<POIAnnotation>(b)};
  platform::base::NotificationCenter::defaultCenter().post(kNoticeSearchWord, hits);
  ASSERT_TRUE(screen_->keyWordList());
  // The hit list is shown directly on the screen's view.
  EXPECT_EQ(screen_->keyWordList()->superview(), screen_->view());
  EXPECT_EQ(screen_->hitCount(), 2u);

  screen_->searchField()->setText("火");
  // Index 2 is past the two hits, so the field, the map and the look-up count stay as they were.
  screen_->returnSelectData(2);  // one past the hits: only the keyboard goes
  EXPECT_EQ(screen_->searchField()->text(), "火");
  EXPECT_EQ(lookUps(), before);

  // Index 1 chooses 火车站: its name fills the field, its address the label, and the map centres on
  // it.
  screen_->returnSelectData(1);
  EXPECT_EQ(screen_->searchField()->text(), "火车站");
  EXPECT_EQ(screen_->addressLabel()->text(), "环城东路");
  EXPECT_NEAR(screen_->GMapView->centerCoordinate().latitude, 30.29, 1e-6);
  settleSearches();
  EXPECT_EQ(lookUps(), before + 1) << "the chosen place is looked up";

  // Posting without hits takes the list off the screen and empties it.
  platform::base::NotificationCenter::defaultCenter().post(kNoticeSearchWord);
  EXPECT_FALSE(screen_->keyWordList()->superview());
  EXPECT_EQ(screen_->hitCount(), 0u);
}

TEST_F(PickerTest, TheSearchButtonSaysWhatIsMissing) {
  open(CommonMapViewController::kPick);
  struct Case {
    std::string text;
    size_t hits;
    std::string message;
  };
  map::Poi a;
  a.name = "西湖";
  // An empty field asks for input, a word with no hits apologises, and a word with a hit raises no
  // alert.
  const std::vector<Case> cases = {
      {"", 0, "Please input what to search"},
      {"西湖", 0, "Sorry, no address was found for that search."},
      {"西湖", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Hits hits;
    for (size_t i = 0; i < c.hits; ++i) hits.push_back(std::make_shared<POIAnnotation>(a));
    platform::base::NotificationCenter::defaultCenter().post(kNoticeSearchWord, hits);
    screen_->searchField()->setText(c.text);
    layout();
    ASSERT_TRUE(finger().tap(*screen_->searchButton()));
    drain();
    EXPECT_EQ(alertMessage(), c.message);
    // Only a shown alert is dismissed, so the next case starts with none.
    if (!c.message.empty()) tapAlertButton(0);
  }
  // The search keeps the default city and the last word searched.
  EXPECT_EQ(textOf(screen_->keyWordsDic(), "cityName"), "禾沙市");
  EXPECT_EQ(textOf(screen_->keyWordsDic(), "keyWords"), "西湖");
}

}  // namespace
}  // namespace hesha::test
