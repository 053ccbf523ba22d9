// The travel secretary, the weather card of the first home tile and the
// road-report list: what each shows of the weather reply, the favourites
// strip the card holds by class name, and the rows the list expands.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/table_view.h"
#include "src/Network/ApiClient.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/LauncherView.h"
#include "src/nearby/NearbyScreens.h"
#include "src/nearby/SecretaryViewController.h"
#include "src/nearby/ShareMessgaeViewController.h"
#include "src/nearby/WeatherSecretary.h"
#include "tests/src/app/support/text_fit.h"
#include "tests/src/nearby/bicycle_test_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;

// Wraps a result in a reply marked success 1, the shape answer() serves for the weather path.
Record weather(Record result) { return {{"success", 1}, {"result", std::move(result)}}; }

// The favourites strip as the bus screens will make it.
class Strip : public platform::ui::ViewController, public BusCollectionRole {
 public:
  // Counts calls so a test can see that the card's refresh reached the strip.
  void askBusCollectionData() override { ++asked; }
  int asked = 0;
};

// Built on the bicycle fixture with fake servers, so the weather and road replies are scripted per
// request path.
class SecretaryTest : public BicycleTest {
 protected:
  void SetUp() override {
    BicycleTest::SetUp();
    useFakeServers();
    registerNearbyScreens();
  }
  // The weather path is "/hesha/" plus the name LocalCfg gives for the weather query.
  std::string weatherPath() { return userPath(&LocalCfg::getWeatherQuery); }
  size_t weatherAsks() { return requestsTo(user_, weatherPath()); }
  void answer(const Record& reply) { user_.on(weatherPath(), FakeReply::json(reply.dump())); }
  // Creates the card by name, loads its view, waits until exactly one more weather request has
  // arrived, and settles so that reply is shown before the card is returned.
  std::shared_ptr<WeatherSecretary> card() {
    auto made = std::dynamic_pointer_cast<WeatherSecretary>(ScreenRegistry::shared().create("WeatherSecretary"));
    EXPECT_TRUE(made);
    const size_t before = weatherAsks();
    // Loading the card's view is what sends its weather request.
    made->view();  // the home screen sizes and embeds it
    EXPECT_TRUE(waitFor([&] { return weatherAsks() == before + 1; }));
    settle();
    return made;
  }
  // A new page pushed as its tile opens it, once its weather has come; none if it never comes.
  std::shared_ptr<SecretaryViewController> openPage() {
    auto page = std::dynamic_pointer_cast<SecretaryViewController>(
        ScreenRegistry::shared().create(SecretaryViewController::kClassName));
    if (!page) return nullptr;
    push(page);
    // Returns null when the weather never arrives, so the caller's ASSERT stops the test instead
    // of reading an empty page.
    if (!waitFor([&] { return page->weather().has_value(); })) return nullptr;
    layout();
    return page;
  }
  // Every reply of the user server handed to its screen.
  void settle() {
    // The wait stops once the shared ApiClient has no request in flight; the queue is then drained
    // twice.
    auto client = ApiClient::sharedClient();
    EXPECT_TRUE(waitFor([&] { return client->requestsInFlight() == 0; }));
    drain();
    drain();
  }
};

// Icons are chosen only on an exact match of the whole text. "大雨" contains 雨 but falls to the sun,
// "Bus" with a capital falls to the bicycle, and a missing or empty text gives the sun and the
// bicycle.
TEST_F(SecretaryTest, TheIconsMatchTheWholeText) {
  struct Case {
    Record result;
    const char* weather;
    const char* traffic;
  } cases[] = {
      {{{"weather", "雷阵雨"}, {"trafficTool", "walk"}}, "secretary_lei", "secretary_walk"},
      {{{"weather", "晴"}, {"trafficTool", "bus"}}, "secretary_sun", "secretary_bus"},
      {{{"weather", "阴"}, {"trafficTool", "taxi"}}, "secretary_yin", "secretary_taxi"},
      {{{"weather", "多云"}, {"trafficTool", "bike"}}, "secretary_duoyun", "secretary_bic"},
      {{{"weather", "雨"}}, "secretary_rain", "secretary_bic"},
      {{{"weather", "大雨"}, {"trafficTool", "Bus"}}, "secretary_sun", "secretary_bic"},
      {Record::object(), "secretary_sun", "secretary_bic"},
  };
  for (const auto& c : cases) {
    const auto weather = nearby::Weather::fromRecord(c.result);
    ASSERT_TRUE(weather) << c.result;
    EXPECT_EQ(SecretaryViewController::weatherImage(*weather), c.weather) << c.result;
    EXPECT_EQ(SecretaryViewController::trafficImage(*weather), c.traffic) << c.result;
  }
}

// Each time the page appears it asks again. Replies whose "success" is "0", false or missing keep
// the warning already shown. Success true or "1" replace it, and the helper's numeric 1 was
// accepted by the first opening.
TEST_F(SecretaryTest, EveryAppearanceAsksAndOnlyASuccessChangesThePage) {
  answer(weather({{"warn", "今日有雨"}, {"weather", "雨"}, {"cityTraffic", "畅通"}}));
  auto page = openPage();
  ASSERT_TRUE(page);
  EXPECT_TRUE(sees("今日有雨"));
  // With nobody logged in the greeting is "Dear " followed by 用户.
  EXPECT_TRUE(sees(std::string("Dear ") + "用户")) << "nobody logged in";

  for (const Record& refused :
       {Record{{"success", "0"}, {"result", {{"warn", "x"}}}}, Record{{"success", false}, {"result", {{"warn", "x"}}}},
        Record{{"result", {{"warn", "x"}}}}}) {
    answer(refused);
    const size_t before = weatherAsks();
    nav_->popViewControllerAnimated(false);
    // Re-pushing the same instance, not a new one, must still send a new request.
    push(page);  // the kept instance is pushed again
    ASSERT_TRUE(waitFor([&] { return weatherAsks() == before + 1; }));
    settle();
    ASSERT_TRUE(page->weather());
    EXPECT_EQ(page->weather()->warn, "今日有雨") << refused;
  }
  for (const Record& success : {Record{{"success", true}, {"result", {{"warn", "明日晴"}}}},
                                Record{{"success", "1"}, {"result", {{"warn", "后日阴"}}}}}) {
    answer(success);
    nav_->popViewControllerAnimated(false);
    push(page);
    // Waits until the page shows the warning of this particular successful reply.
    ASSERT_TRUE(waitFor([&] { return page->weather() && page->weather()->warn == success["result"]["warn"]; }));
  }
}

// When logged in, the page asks for the favourite roads and shows each road name with the sentence
// for its state code ("A", "E"), or the name alone when there is no state. When logged out, no
// road request is made; when logged in with an empty list, one is. Both show the placeholder.
TEST_F(SecretaryTest, TheRoadSectionTellsHowTheUsersFavouriteRoadsAre) {
  answer(weather({{"warn", "今日有雨"}}));
  const std::string roadsPath = userPath(&LocalCfg::getRoadQuery);
  // Builds a road reply whose "dataGridData.rows" is the given JSON text.
  auto roads = [&](const char* rows) {
    user_.on(roadsPath, FakeReply::json(std::string(R"({"success":true,"timeout":false,"json":{"success":true},)") +
                                        R"("dataGridData":{"rows":)" + rows + "}}"));
  };
  roads(R"([{"coltRoadId":1,"roadName":"中山路","state":"A"},{"coltRoadId":2,"roadName":"延安路","state":"E"},
            {"coltRoadId":3,"roadName":"新华路"}])");
  auto page = std::dynamic_pointer_cast<SecretaryViewController>(
      ScreenRegistry::shared().create(SecretaryViewController::kClassName));
  ASSERT_TRUE(page);
  // Pops the page if it is on top and pushes it again, waiting for any new request to the user
  // server before settling and laying out.
  auto show = [&] {
    const size_t before = user_.requestCount();
    if (nav_->topViewController() == page) nav_->popViewControllerAnimated(false);
    push(page);
    EXPECT_TRUE(waitFor([&] { return user_.requestCount() > before; }));
    settle();
    layout();
  };
  logIn();
  show();
  EXPECT_EQ(requestsTo(user_, roadsPath), 1u);
  for (const char* line : {"中山路：Clear road, normal speed", "延安路：Road accident here.", "新华路"})
    EXPECT_TRUE(sees(line)) << line;
  EXPECT_FALSE(sees("No shared info about the road yet."));

  roads("[]");
  struct Case {
    const char* why;
    bool login;
  } cases[] = {{"nobody logged in", false}, {"no road saved", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    c.login ? logIn() : logOut();
    const size_t asked = requestsTo(user_, roadsPath);
    show();
    // A road request is counted only when someone is logged in.
    EXPECT_EQ(requestsTo(user_, roadsPath), asked + (c.login ? 1 : 0));
    EXPECT_TRUE(sees("No shared info about the road yet."));
    EXPECT_FALSE(sees("新华路"));
  }
}

// The two section tags stand out from the left edge of the screen: each tag
// starts square at the edge, and its title shows whole inside it, in either
// language.
TEST_F(SecretaryTest, TheSectionTagsShowTheirTitlesWholeFromTheLeftEdge) {
  // For each language, the label's parent tag starts at x 0 of the window. The snapshot is taken
  // at scale 2, so a point y maps to pixel row y*2. The pixels at column 0 half a point inside the
  // tag's top and bottom must equal pixel column 2 at its middle row, meaning the corners are
  // filled.
  answer(weather({{"warn", "今日有雨"}}));
  logIn();
  for (const char* language : {"zh-Hans", "en"}) {
    SCOPED_TRACE(language);
    platform::ui::setLanguage(language);
    auto page = openPage();
    ASSERT_TRUE(page);
    settle();
    layout();
    const auto picture = platform::ui::snapshot(*window(), 2);
    for (const std::string& title : {SecretaryViewController::greeting(),
                                     platform::ui::localized("Roads in Favourites")}) {
      SCOPED_TRACE(title);
      auto label = findText(title);
      ASSERT_TRUE(label);
      auto tag = label->superview();
      ASSERT_TRUE(tag);
      EXPECT_TRUE(showsWholeOnOneLine(*label));
      EXPECT_TRUE(liesWithin(*label, *tag));
      const auto tagFrame = tag->convert(tag->bounds(), nullptr);
      EXPECT_EQ(tagFrame.minX(), 0);
      // The tag's corners at the screen's edge are its own colour, as its middle is.
      const auto middle = picture->pixel(2, int(tagFrame.midY() * 2));
      for (double y : {tagFrame.minY() + 0.5, tagFrame.maxY() - 0.5})
        EXPECT_EQ(picture->pixel(0, int(y * 2)), middle) << "corner at " << y;
    }
    nav_->popViewControllerAnimated(false);
    drain();
  }
  // The language is set back so later tests read the Chinese texts.
  platform::ui::setLanguage("zh-Hans");
}

// In a 320-point row, a short warning takes one line of the 15-point system font and a long one
// takes at least two. The traffic text starts 15 below the warning, the row grows by exactly the
// warning's extra height, and the row ends 10 below the traffic text.
TEST_F(SecretaryTest, ALongWarningPushesTheTrafficTextAndTheRowDown) {
  const double width = 320;
  const auto shortRow = SecretaryViewController::adviceLayout(
      {.condition = "", .trafficTool = "", .warn = "小雨", .cityTraffic = "畅通"}, width);
  const auto longRow = SecretaryViewController::adviceLayout(
      {.condition = "",
       .trafficTool = "",
       .warn = "今日午后有雷阵雨，出行请带好雨具，骑车的朋友请注意路滑，尽量选择公共交通出行。",
       .cityTraffic = "畅通"},
      width);
  // One line's height is measured on a single glyph in the same font the warning uses.
  const double line = platform::render::measureText("国", platform::render::Font::system(15)).height;
  EXPECT_NEAR(shortRow.warn.height(), line, 0.01);
  EXPECT_GE(longRow.warn.height(), 2 * line - 0.01);
  EXPECT_NEAR(longRow.traffic.minY(), longRow.warn.maxY() + 15, 0.01);
  EXPECT_NEAR(longRow.height - shortRow.height, longRow.warn.height() - shortRow.warn.height(), 0.01);
  EXPECT_NEAR(longRow.height, longRow.traffic.maxY() + 10, 0.01);
}

// With both temperatures the text is "low~high℃", with one it is that value plus ℃, and "(null)"
// alone gives "". The high temperature is read under the key "hightTemperature". pictureName keeps
// only a bare image name that exists, so a "../" path, an unknown name and an empty name all give
// "".
TEST_F(SecretaryTest, TheCardShowsTemperaturesPictureAndMessage) {
  struct Temperatures {
    Record low, high;
    const char* text;
  } temperatures[] = {{12, 25, "12~25℃"}, {"12", nullptr, "12℃"}, {nullptr, "25", "25℃"}, {"(null)", nullptr, ""}};
  for (const auto& t : temperatures)
    EXPECT_EQ(WeatherSecretary::temperatureText({{"lowtemperature", t.low}, {"hightTemperature", t.high}}), t.text);
  for (auto [coin, shown] : {std::pair{"secretary_sun", "secretary_sun"}, std::pair{"../images/secretary_sun", ""},
                             std::pair{"no_such_picture", ""}, std::pair{"", ""}})
    EXPECT_EQ(WeatherSecretary::pictureName({{"weatherCoin", coin}}), shown) << coin;

  // messageType 1 or 2 shows the warning with messageContent below it. Types 3 and 4, as number or
  // as text, show cityTraffic instead.
  answer(weather({{"lowtemperature", 12},
                  {"hightTemperature", 25},
                  {"weatherCoin", "secretary_rain"},
                  {"messageType", 1},
                  {"warn", "有雨"},
                  {"messageContent", "带伞"},
                  {"cityTraffic", "畅通"}}));
  auto shown = card();
  EXPECT_EQ(shown->weatherLabel()->text(), "12~25℃");
  EXPECT_EQ(shown->weatherImage()->image(), platform::render::imageNamed("secretary_rain"));
  EXPECT_EQ(shown->stateLabel()->text(), "有雨\n带伞");
  struct Message {
    Record type;
    const char* text;
  } messages[] = {{2, "有雨\n带伞"}, {"3", "有雨\n畅通"}, {4, "有雨\n畅通"}};
  for (const auto& m : messages) {
    shown->initUI({{"messageType", m.type}, {"warn", "有雨"}, {"messageContent", "带伞"}, {"cityTraffic", "畅通"}});
    EXPECT_EQ(shown->stateLabel()->text(), m.text) << m.type;
  }
  // initUI with a coin that names no image leaves the picture empty.
  shown->initUI({{"weatherCoin", "../x"}});
  EXPECT_FALSE(shown->weatherImage()->image());

  // A refused reply keeps the texts.
  answer({{"success", 0}});
  // The second weather request, after the one card() waited for. Its {"success":0} reply must
  // leave the label with the text it already had.
  shown->refreshData();
  ASSERT_TRUE(waitFor([&] { return weatherAsks() == 2; }));
  settle();
  EXPECT_EQ(shown->stateLabel()->text(), "有雨\n畅通");
}

// With types 1 and 3 a long warning must not change the pixels of the label's second line, where
// the message is drawn.
TEST_F(SecretaryTest, ALongWarningLeavesTheCardsSecondLineToTheMessage) {
  answer(weather({{"messageType", 1}, {"warn", "有雨"}, {"messageContent", "带伞出行"}}));
  auto shown = card();
  auto label = shown->stateLabel();
  ASSERT_EQ(label->text(), "有雨\n带伞出行");
  // The lower half of the label as drawn: its second line.
  auto secondLine = [&] {
    auto image = platform::ui::snapshot(*label, 2);
    std::vector<uint32_t> rows;
    // Walks the pixel rows below the middle of the snapshot and packs alpha, red, green and blue
    // into one 32-bit word per pixel, so two drawings can be compared exactly.
    for (int y = image->pixelHeight() / 2 + 1; y < image->pixelHeight(); ++y)
      for (int x = 0; x < image->pixelWidth(); ++x) {
        const auto c = image->pixel(x, y);
        rows.push_back(uint32_t(c.a * 255) << 24 | uint32_t(c.r * 255) << 16 | uint32_t(c.g * 255) << 8 |
                       uint32_t(c.b * 255));
      }
    return rows;
  };
  const auto message = secondLine();
  // At least one non-transparent pixel shows the message was drawn, so the comparison below is not
  // between two empty lines.
  ASSERT_TRUE(std::any_of(message.begin(), message.end(), [](uint32_t p) { return p >> 24 != 0; }))
      << "the message is drawn";

  for (int type : {1, 3}) {
    // For type 3 the text is cityTraffic, so it is set equal to messageContent and both types
    // should produce the same second line.
    shown->initUI({{"messageType", type},
                   {"warn", "今天午后有雷阵雨，请尽量避免户外活动，出行请带好雨具，注意路面湿滑。"},
                   {"messageContent", "带伞出行"},
                   {"cityTraffic", "带伞出行"}});
    EXPECT_EQ(secondLine(), message) << "type " << type << ": the warning ran onto the message's line";
  }
}

// The card creates "BusCollectionViewController" from the registry and embeds its view in
// stripPlace; with nothing registered the place stays empty. The strip is shown only to a
// logged-in user whose "showBusData" is "1".
TEST_F(SecretaryTest, TheStripShowsForALoggedInUserWithFavourites) {
  answer(weather({{"warn", "晴"}}));
  // Before the bus screens register theirs, the place stays empty.
  EXPECT_TRUE(card()->stripPlace()->subviews().empty());

  auto strip = std::make_shared<Strip>();
  // The registry hands back this exact instance so the test can look at its view and its count of
  // asks.
  registerScreen("BusCollectionViewController", [&] { return strip; });
  auto shown = card();
  ASSERT_EQ(shown->m_pBusCollectionViewController(), strip);
  EXPECT_EQ(strip->view()->superview(), shown->stripPlace());
  struct Case {
    bool login;
    const char* showBusData;  // null: none stored
    bool shows;
  } cases[] = {{true, "1", true}, {true, "0", false}, {true, nullptr, false}, {false, "1", false}};
  logIn();
  setKeyValue("showBusData", "1");
  // Loading the card leaves the strip hidden, even with a login and "1" stored, until isShowBusUI
  // runs.
  EXPECT_TRUE(strip->view()->isHidden()) << "hidden after load until asked";
  for (const auto& c : cases) {
    c.login ? logIn() : logOut();
    if (c.showBusData)
      setKeyValue("showBusData", c.showBusData);
    else
      removeKeyValue("showBusData");
    // isShowBusUI re-reads the login and the stored flag each time it is called.
    shown->isShowBusUI();
    EXPECT_EQ(!strip->view()->isHidden(), c.shows) << c.login << " " << (c.showBusData ? c.showBusData : "none");
  }
  // A refresh of the card passes through to the strip exactly once.
  shown->refreshData();
  EXPECT_EQ(strip->asked, 1);
}

class RoadReportTest : public SecretaryTest {};

// picturePlaces takes SMALLIMAGEPATH1 to 3 in order, skips "(null)", and places the remaining
// pictures from x 11 in steps of 91 (11, 102). A lone second picture therefore moves to 11. An
// unknown state code such as "F" gives no sentence.
TEST_F(RoadReportTest, PicturesCloseUpToTheLeft) {
  using Places = std::vector<std::pair<std::string, double>>;
  EXPECT_EQ(ShareMessgaeViewController::picturePlaces({{"SMALLIMAGEPATH2", "b"}}), (Places{{"b", 11}}));
  EXPECT_EQ(ShareMessgaeViewController::picturePlaces(
                {{"SMALLIMAGEPATH1", "a"}, {"SMALLIMAGEPATH2", "(null)"}, {"SMALLIMAGEPATH3", "c"}}),
            (Places{{"a", 11}, {"c", 102}}));
  EXPECT_EQ(ShareMessgaeViewController::conditionSentence("B"), "Congestion: go around.");
  EXPECT_EQ(ShareMessgaeViewController::conditionSentence("F"), "");
}

// Each report is its own section with one row. Rows are 59 tall when closed and 124 when expanded.
// Selecting another section moves the expansion there, and selecting the expanded section again
// closes it.
TEST_F(RoadReportTest, OneReportAtATimeIsExpanded) {
  auto page = std::make_shared<ShareMessgaeViewController>();
  page->getDetailMsg(Record::array({{{"MSG", "A"}, {"ROADNAME", "中山路"}, {"ACTION_TIME", "08:10"}},
                                    {{"MSG", "E"}, {"ROADNAME", "延安路"}, {"ACTION_TIME", "08:20"}},
                                    {{"MSG", "C"}, {"ROADNAME", "解放路"}, {"ACTION_TIME", "08:30"}}}));
  push(page);
  auto& table = *page->table();
  auto heights = [&] {
    std::vector<double> h;
    for (int s = 0; s < 3; ++s)
      h.push_back(page->heightForRowAtIndexPath(table, platform::ui::IndexPath::forRow(0, s)));
    return h;
  };
  // All rows start closed, while the first report's sentence for "A" is already visible.
  EXPECT_EQ(heights(), (std::vector<double>{59, 59, 59}));
  EXPECT_TRUE(sees("Clear road, normal speed"));
  for (auto [section, expected] :
       {std::pair{1, std::vector<double>{59, 124, 59}}, std::pair{2, std::vector<double>{59, 59, 124}},
        std::pair{2, std::vector<double>{59, 59, 59}}}) {
    page->didSelectRowAtIndexPath(table, platform::ui::IndexPath::forRow(0, section));
    EXPECT_EQ(heights(), expected) << section;
  }
  // After selecting section 0 and laying out, its road name is shown.
  page->didSelectRowAtIndexPath(table, platform::ui::IndexPath::forRow(0, 0));
  layout();
  EXPECT_TRUE(sees("中山路"));
}

}  // namespace
}  // namespace hesha::test
