// "Around Me": the pin image rule and the mark it sets, the five categories
// on the stand-in's service points, the fallback to the places around, the
// search before any fix, replies without keys, presets from a favourite and
// when they are drawn again, and records without a position.
#include <fmt/format.h>

#include "platform/render/text_layout.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Network/LocalCfg.h"
#include "src/nearby/ConvenienceViewController.h"
#include "src/nearby/NearbyRegistration.h"
#include "tests/src/map/service_point_env.h"

namespace hesha::test {
namespace {

// The class name the registry creates the screen by.
constexpr const char* kAroundMe = ConvenienceViewController::kClassName;

// When the letter is one of N, P, K, O or R, it picks the image and sets the mark (P gives image A
// and mark 101); with an empty letter the mark picks the image; with an unknown letter and mark 99
// the pin is custom and the mark stays 99.
TEST(AroundMePinImage, MarkOrLetterDecidesAndMayMoveTheMark) {
  struct Case {
    int mark;
    const char* letter;
    const char* image;
    int markAfter;
  } cases[] = {
      {99, "", "concence_cosutom", 99}, {100, "", "concence_N", 100},  {101, "", "concence_A", 101},
      {102, "", "concence_K", 102},     {103, "", "concence_O", 103},  {104, "", "concence_R", 104},
      {99, "N", "concence_N", 100},     {99, "P", "concence_A", 101},  {99, "K", "concence_K", 102},
      {99, "O", "concence_O", 103},     {99, "R", "concence_R", 104},  {99, "Z", "concence_cosutom", 99},
      {100, "R", "concence_R", 104},    {102, "O", "concence_O", 103},
  };
  for (const auto& c : cases) {
    // The mark is passed by reference and may be changed, so each case works on its own copy.
    int mark = c.mark;
    EXPECT_EQ(aroundMePinImage(mark, c.letter), c.image) << c.mark << c.letter;
    EXPECT_EQ(mark, c.markAfter) << c.mark << c.letter;
  }
}

class AroundMeTest : public ServicePointTest {
 protected:
  void SetUp() override {
    ServicePointTest::SetUp();
    registerAroundMeScreens();
  }
  std::shared_ptr<ConvenienceViewController> openAroundMe(const Record& preset = Record()) {
    return open<ConvenienceViewController>(kAroundMe, preset);
  }
  // Waits for the first fix and the map-cloud keys, then lets the searches that starting set off
  // finish, so that each test starts idle.
  void openAtCentre() {
    openAroundMe();
    ASSERT_TRUE(waitForFix());
    ASSERT_TRUE(waitForKeys());
    settleSearches();
  }
  static Record preset(const std::string& type) {
    // A favourite as the favourites screen hands it over; the "pass" key is what the locate-me
    // part of the last test finds removed.
    return Record::array({{{"_location", "120.161000,30.266000"},
                           {"_name", "中山路加油站"},
                           {"address", "中山南路45号"},
                           {"servPosType", type},
                           {"pass", "pass"}}});
  }
};

TEST_F(AroundMeTest, EachCategoryFindsItsPointsWithItsPin) {
  openAtCentre();
  struct Case {
    long tag;
    const char* field;
    const char* image;
  } cases[] = {{100, "Fine Payment", "concence_N"},
               {101, "City Card", "concence_A"},
               {102, "Petrol", "concence_K"},
               {103, "Emission Test", "concence_O"},
               {104, "Bus Company", "concence_R"}};
  for (const auto& c : cases) {
    // tapCategory waits first until the previous search's overlay is gone.
    ASSERT_TRUE(tapCategory(c.tag)) << c.field;
    ASSERT_TRUE(searched());
    settleSearches();
    EXPECT_TRUE(alerts().empty()) << c.field;
    // A chosen category writes its name into the search field.
    EXPECT_EQ(screen_->searchField()->text(), c.field);
    EXPECT_GE(screen_->points().size(), 2u) << c.field;
    EXPECT_TRUE(pinsShow(c.image)) << c.field;
  }
  // A typed category name searches the category's keyword; the mark and the pins stay "typed".
  type("Petrol");
  screen_->keyWordsSearch();
  ASSERT_TRUE(searched());
  settleSearches();
  // The results are of the category, but a typed search still leaves the mark at 99.
  EXPECT_EQ(screen_->categoryMark(), 99);
  ASSERT_FALSE(screen_->points().empty());
  EXPECT_NE(platform::base::textOf(screen_->points().front(), "_name").find("加油站"), std::string::npos);
  EXPECT_TRUE(pinsShow("concence_cosutom"));
}

TEST_F(AroundMeTest, EveryCategoryNameShowsWhole) {
  for (const char* language : {"en", "zh-Hans"}) {
    SCOPED_TRACE(language);
    platform::ui::setLanguage(language);
    openAroundMe();
    layout();
    // Tags 100 to 104 are the five category options.
    for (long tag = 100; tag <= 104; ++tag) {
      auto option = screen_->optionStrip()->viewWithTag(int(tag));
      ASSERT_TRUE(option);
      std::shared_ptr<platform::ui::Label> name;
      // The option's name is its last label with some text.
      for (const auto& v : option->subviews())
        if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(v); label && !label->text().empty())
          name = label;
      ASSERT_TRUE(name) << tag;
      const auto needed = platform::render::measureText(name->text(), name->font());
      EXPECT_GE(name->frame().size.height, needed.height) << name->text();
      // A longer name shrinks a little to its column; shrunk, it is whole.
      const auto shrunk = platform::render::measureText(name->text(), name->effectiveFont(name->frame().size.width));
      EXPECT_GE(name->frame().size.width, shrunk.width) << name->text();
      // Under its picture, inside the strip.
      const auto inStrip = name->convert(name->bounds(), screen_->optionStrip()->panel().get());
      // The name starts at least 37.5 points below the option's top, under its picture.
      EXPECT_GE(inStrip.minY(), option->frame().minY() + 37.5) << name->text();
      EXPECT_LE(inStrip.maxY(), screen_->optionStrip()->panel()->bounds().maxY()) << name->text();
    }
    nav_->popViewControllerAnimated(false);
    drain();
  }
}

TEST_F(AroundMeTest, MissingTextsAskForInput) {
  openAtCentre();
  // Each of these texts counts as empty input.
  for (const char* text : {"", "null", "(null)", "NULL", "(NULL)", "<null>"}) {
    type(text);
    screen_->keyWordsSearch();
    ASSERT_FALSE(alerts().empty()) << text;
    // The alert's second text is its message.
    EXPECT_EQ(alertTexts()[1], "Please input what to search") << text;
    // Each alert is dismissed before the next text is tried.
    tapAlertButton(0);
    drain();
  }
}

TEST_F(AroundMeTest, ATextLongerThanTheSearchTakesIsRefusedBeforeItGoesOut) {
  useFakeCloud();
  answerCloud({{"status", 1},
               {"count", 1},
               {"datas", Record::array({{{"_location", "120.161000,30.266000"}, {"_name", "中山路加油站"}}})}});
  openAtCentre();
  std::string forty;
  // Forty characters of "路", which is 120 bytes in UTF-8.
  for (int i = 0; i < 40; ++i) forty += "路";
  struct Case {
    std::string text;
    bool sent;
  } cases[] = {{forty + "口", false}, {forty + "a", false}, {forty, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const size_t before = cloud_.requestCount();
    type(c.text);
    layout();
    ASSERT_TRUE(tapText("Search"));
    if (c.sent) {
      // Exactly one request must go out for an accepted text.
      ASSERT_TRUE(waitFor([&] { return cloud_.requestCount() == before + 1; }));
      ASSERT_TRUE(searched());
      EXPECT_TRUE(alerts().empty());
      continue;
    }
    ASSERT_FALSE(alerts().empty());
    EXPECT_EQ(alertTexts()[1], "Please search with at most 40 characters.");
    tapAlertButton(0);
    drain();
    // A refused text sends nothing to the cloud.
    EXPECT_EQ(cloud_.requestCount(), before);
  }
}

TEST_F(AroundMeTest, HospitalsComeFromThePlacesAround) {
  openAtCentre();
  type("医院");
  // This text is answered from the places-around search, not from the service-point table.
  screen_->keyWordsSearch();
  ASSERT_TRUE(waitFor([&] { return !screen_->points().empty() || !alerts().empty(); }));
  settleSearches();
  ASSERT_TRUE(alerts().empty());
  EXPECT_NE(platform::base::textOf(screen_->points().front(), "_name").find("医院"), std::string::npos);
  // Each point gets exactly one pin, with the custom image.
  EXPECT_EQ(pins().size(), screen_->points().size());
  EXPECT_TRUE(pinsShow("concence_cosutom"));
}

TEST_F(AroundMeTest, BeforeAFixTheSearchGoesAroundZeroAndEmptyRowsFallBack) {
  noFix();
  useFakeCloud();
  FakeHttpServer geo;
  useFakeGeo(geo);
  geo.on("/geo/poi/around", FakeReply::json(R"({"status":1,"pois":[]})"));
  answerCloud({{"status", 1}, {"count", 0}, {"datas", Record::array()}});
  openAroundMe();
  chooseCategory(104);
  ASSERT_TRUE(waitFor([&] { return cloud_.requestCount() == 1; }));
  // With no fix the centre is still (0, 0), and tag 104 searches by its letter R.
  EXPECT_EQ(cloud_.lastRequest().queryValue("center"), "0.000000,0.000000");
  EXPECT_EQ(cloud_.lastRequest().queryValue("keywords"), "R");
  // There is no centre position yet, so no centre marker is drawn.
  EXPECT_EQ(centreMarkers(), 0u) << "no centre yet: no marker";
  // No row: the places around the same centre, with the fallback keyword; none there either.
  ASSERT_TRUE(waitFor([&] { return geo.requestCount() == 1; }));
  // The fallback uses the category's text keyword within a 5000 m radius.
  EXPECT_EQ(geo.lastRequest().queryValue("keywords"), "公交公司");
  EXPECT_EQ(geo.lastRequest().queryValue("radius"), "5000");
  ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
  // When the fallback also finds nothing, the alert names the category.
  EXPECT_EQ(alertTexts()[1], "Sorry, nothing nearby about Bus Company.");
  tapAlertButton(0);

  // A reply without keys is a failure.
  answerCloud(Record::object());
  chooseCategory(102);
  ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
  EXPECT_EQ(alertTexts()[1], "Network failure. Please try later.");
  // The failure also takes the waiting overlay away.
  EXPECT_FALSE(overlayShows());
}

TEST_F(AroundMeTest, ARowWithoutAPositionGetsNoPinAndTheOthersKeepTheirIndex) {
  useFakeCloud();
  FakeHttpServer user;
  config_["HttpServerUserAddr"] = user.baseUrl() + "hesha";
  reinstallFactory();
  // The favourite-saving path is built from the configured web-service name under the fake user
  // server.
  const std::string addPath = "/hesha/" + factory()->getLocalCfg()->getWebServiceAdd().value_or("");
  user.on(addPath, FakeReply::json(R"({"success":true,"message":"Succeed to save as favourites."})"));
  Record reply =
      rows({row("甲", 120.150, 30.270), row("乙", 120.160, 30.275), row("丙", 120.155, 30.280, "丙路8号", "1/2")});
  // Row 1 has a longitude but no latitude, so it gets no position; row 2 loses its name.
  reply["datas"][1]["_location"] = "120.16";
  reply["datas"][2].erase("_name");
  answerCloud(reply);
  openAtCentre();
  ASSERT_TRUE(tapCategory(100));
  ASSERT_TRUE(searched());
  auto all = pins();
  ASSERT_EQ(all.size(), 2u);
  // A pin's tag is its row's index, so skipping row 1 does not shift row 2 down.
  EXPECT_EQ(all[0]->tag(), 0);
  EXPECT_EQ(all[1]->tag(), 2);
  select(all[1]);
  ASSERT_TRUE(card());
  EXPECT_EQ(card()->nameLabel()->text(), "") << "a missing name shows nothing";

  // Its favourite is filed under its address, with Around Me's id and the category's letter.
  logIn();
  // Saving needs a user, so the test logs in first.
  card()->placeCollecttion();
  ASSERT_TRUE(waitFor([&] {
    for (const auto& r : user.requests())
      if (r.path == addPath) return true;
    return false;
  }));
  const auto sent = user.lastRequest();
  EXPECT_EQ(sent.formValue("servPosName"), "丙路8号");
  // For tag 100 the letter N is sent, the same letter that gives mark 100 in the pin-image table.
  EXPECT_EQ(sent.formValue("appId"), "115");
  EXPECT_EQ(sent.formValue("servPosType"), "N");
  // The phone is sent as its text stands.
  EXPECT_EQ(sent.formValue("officePhone"), "1/2");
}

TEST_F(AroundMeTest, APresetTakesItsCategoryAndIsDrawnOnlyWhenItsPinIsGone) {
  openAroundMe(preset("K"));
  settleSearches();
  ASSERT_EQ(pins().size(), 1u);
  EXPECT_TRUE(pinsShow("concence_K"));
  // The preset's letter K sets the mark to 102, as in the pin-image table.
  EXPECT_EQ(screen_->categoryMark(), 102);
  EXPECT_EQ(platform::base::textOf(screen_->points().front(), "_address"), "中山南路45号");

  // Back from a page opened over the map (the login page): the pin is still there, so it is not drawn twice.
  screen_->setIsFirstAppear(false);
  nav_->pushViewController(std::make_shared<BasicViewController>(), false);
  drain();
  nav_->popViewControllerAnimated(false);
  drain();
  // The preset's pin is still on the map, so it is not drawn a second time.
  EXPECT_EQ(pins().size(), 1u);

  // Locate-me: no longer a preset, still in the list; the map centres on the user.
  layout();
  // Locating centres the map on the user, which the wait for a fix checks.
  ASSERT_TRUE(finger().tap(*screen_->locateButton()));
  ASSERT_TRUE(waitForFix());
  EXPECT_EQ(screen_->points().size(), 1u);
  // The point stays in the list but loses its "pass" key, so it is no longer a preset.
  EXPECT_TRUE(screen_->points().front().find("pass") == screen_->points().front().end());
  nav_->popViewControllerAnimated(false);
  drain();

  // An emission test point's preset is drawn once only.
  openAroundMe(preset("O"));
  settleSearches();
  ASSERT_EQ(pins().size(), 1u);
  EXPECT_EQ(screen_->categoryMark(), 103);
}

}  // namespace
}  // namespace hesha::test
