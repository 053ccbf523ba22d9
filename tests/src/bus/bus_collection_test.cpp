// The home favourites strip against a scripted server: live data asked as the
// lists come and as the strip scrolls, delete mode by a long press, deleting
// on the server, the items' texts and widths; and once against the stand-in
// server as the sample citizen.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <nlohmann/json.hpp>

#include "platform/base/run_loop.h"
#include "platform/net/http_client.h"
#include "platform/render/image.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/long_press_gesture_recognizer.h"
#include "platform/ui/text_report.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/transform.h"
#include "platform/ui/window.h"
#include "src/Utility/Customm/DesEncrypt.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/DetailTextView.h"
#include "src/bus/BusCollectionItem.h"
#include "src/bus/BusCollectionViewController.h"
#include "src/bus/BusFrame.h"
#include "src/roles/FavoritePlaceTarget.h"
#include "tests/src/app/support/text_fit.h"
#include "tests/src/bus/bus_screen_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using platform::base::Rect;
using platform::ui::IndexPath;

constexpr const char* kDesKey = "k3y4b1ke";

// What the strip asks of the app frame, recorded.
class StripFrame : public BusFrame {
 public:
  std::shared_ptr<platform::ui::NavigationController> getMianNav() override { return nav; }
  void refreshMainPage() override { ++refreshed; }
  std::shared_ptr<platform::ui::View> getBusOptionPage() override { return help; }
  std::shared_ptr<platform::ui::NavigationController> nav;
  std::shared_ptr<platform::ui::View> help = std::make_shared<platform::ui::View>();
  int refreshed = 0;
};

// The bicycle map as the strip hands a station over.
struct BicycleMap : OpenedScreen, FavoritePlaceTarget {
  BicycleMap() : OpenedScreen("PublicBicycleViewController") {}
  void setM_iComprehensive(int m) override { mark = m; }
  void setSearchGPS(double lat, double lon) override { at = {lat, lon}; }
  void addBicycleStation(const Record& s) override { station = s; }
  int mark = 0;
  std::pair<double, double> at;
  Record station;
};

Record bicycle(const std::string& name, const std::string& code, const std::string& id = "") {
  Record f = {{"servPosName", name},
              {"servPosCode", code},
              {"geoLat", "30.25"},
              {"geoLon", "120.16"},
              {"address", name + "旁"}};
  if (!id.empty()) f["coltServPosId"] = id;
  return f;
}

Record stopRow(const std::string& name, const std::string& id = "", int flag = 1) {
  Record f = {{"busLineId", "L12"}, {"busLineName", "12路"}, {"stationId", "S-" + name},
              {"busStaName", name}, {"strank", "1"},         {"flag", flag}};
  if (!id.empty()) f["coltStaId"] = id;
  return f;
}

class StripTest : public BusScreenTest {
 protected:
  void SetUp() override {
    BusScreenTest::SetUp();
    frame_->nav = nav_;
    previous_ = setBusFrame(frame_);
    setKeyValue("DESKEY", kDesKey);
  }
  void TearDown() override {
    setBusFrame(previous_);
    strip_.reset();
    BusScreenTest::TearDown();
  }

  // The scripted lists; every station has 7 bikes and no docks' figure, every stop no bus.
  void useLists(const Record& bicycles, const Record& stops) {
    useFake();
    onMethod("Hesha_SevriceFavAll_Query",
             FakeReply::json(Record{{"json", {{"success", true}}}, {"result", bicycles}}.dump()));
    onMethod("Hesha_BusLineStation_AllFavQuery", FakeReply::json(Record{{"success", true}, {"result", stops}}.dump()));
    onMethod("Hesha_PublicBicycle_RealData", FakeReply::json(cipherReply({{{"realCount", 7}}})));
  }
  static std::string cipherReply(const Record& stations) {
    const std::string plain = Record{{"bicycleList", stations}}.dump();
    return Record{{"success", true}, {"cryptograph", DesEncrypt::encryptWithText(plain, kDesKey)}}.dump();
  }

  // Makes the strip as the weather card does, lays it on the home screen and
  // waits for both lists and the live data they ask for.
  BusCollectionViewController& openStrip(size_t liveAsks) {
    logIn();
    strip_ = std::dynamic_pointer_cast<BusCollectionViewController>(
        ScreenRegistry::shared().create(BusCollectionViewController::kClassName));
    EXPECT_TRUE(strip_);
    strip_->view()->setFrame({10, 100, 300, 126});
    home_->view()->addSubview(strip_->view());
    EXPECT_TRUE(waitFor([&] { return liveAskCount() >= liveAsks; }));
    settle();
    return *strip_;
  }
  // Lets every request sent so far be answered and handled.
  void settle() {
    waitFor([] { return platform::net::requestsInFlightEverywhere() == 0; });
    for (int i = 0; i < 4; ++i) {
      platform::base::RunLoop::main().runUntil([] { return false; }, 0.03);
      drain();
    }
    layout();
  }
  size_t liveAskCount() const { return countOf("Hesha_PublicBicycle_RealData") + countOf("Hesha_BusTime_Query"); }
  // What each live request asked for, by the station code or the stop's name, from the n-th request on.
  std::vector<std::string> liveAsksFrom(size_t n) const {
    std::vector<std::string> asked;
    for (const auto& r : fake_.requests()) {
      if (r.path == fakePath(platform::base::textOf(config_, "Hesha_PublicBicycle_RealData")))
        asked.push_back(r.formValue("bicyclePosCode"));
      else if (r.path == fakePath(platform::base::textOf(config_, "Hesha_BusTime_Query")))
        asked.push_back(r.formValue("STATION_NAME"));
    }
    asked.erase(asked.begin(), asked.begin() + std::min(n, asked.size()));
    std::sort(asked.begin(), asked.end());
    return asked;
  }

  std::shared_ptr<bus::BusCollectionItem> item(int row) {
    auto& table = *strip_->table();
    table.scrollToRowAtIndexPath(IndexPath::forRow(row, 0), platform::ui::TableViewScrollPosition::None, false);
    settle();
    return std::dynamic_pointer_cast<bus::BusCollectionItem>(table.cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
  }
  static std::string textOfPart(bus::BusCollectionItem& item, int tag) {
    auto label = std::dynamic_pointer_cast<platform::ui::Label>(item.contentView()->viewWithTag(tag));
    return label ? label->text() : "(none)";
  }
  void press(int row, double seconds) {
    auto cell = item(row);
    ASSERT_TRUE(cell);
    finger().longPress(platform::ui::TouchDriver::centerOf(*cell), seconds);
    settle();
  }

  std::shared_ptr<StripFrame> frame_ = std::make_shared<StripFrame>();
  std::shared_ptr<BusFrame> previous_;
  std::shared_ptr<BusCollectionViewController> strip_;
};

TEST_F(StripTest, LiveDataIsAskedForTwoRowsPerPageOfScrolling) {
  // Rows 0-2 are stations, rows 3-6 stops.
  useLists(Record::array({bicycle("甲", "C1"), bicycle("乙", "C2"), bicycle("丙", "C3")}),
           Record::array({stopRow("一站"), stopRow("二站"), stopRow("三站"), stopRow("四站")}));
  auto& strip = openStrip(4);
  EXPECT_EQ(liveAsksFrom(0), (std::vector<std::string>{"C1", "C2", "一站", "二站"}));
  EXPECT_EQ(strip.table()->numberOfRowsInSection(0), 7);

  struct Case {
    double offset;
    std::vector<std::string> asked;
  } cases[] = {{0, {}}, {199, {}}, {200, {"C3", "一站"}}, {400, {"三站", "二站"}}, {0, {"C1", "C2"}}};
  for (const auto& c : cases) {
    const size_t before = liveAskCount();
    strip.table()->setContentOffset({0, c.offset});
    waitFor([&] { return liveAskCount() >= before + c.asked.size(); }, 2);
    settle();
    EXPECT_EQ(liveAsksFrom(before), c.asked) << "offset " << c.offset;
  }
}

TEST_F(StripTest, APressOfOneSecondEntersDeleteModeAndATouchLeavesIt) {
  useLists(Record::array({bicycle("甲", "C1", "31")}), Record::array({stopRow("一站", "21"), stopRow("二站", "22")}));
  auto& strip = openStrip(3);
  // The home grid holds its own press to reorder tiles.
  auto gridPress = std::make_shared<platform::ui::LongPressGestureRecognizer>();
  home_->view()->addGestureRecognizer(gridPress);
  // Over the station (no bicycle map here, so a press that ends as a tap opens nothing).
  press(0, 0.9);
  EXPECT_FALSE(strip.isDeleteMode());
  EXPECT_FALSE(item(0)->closeMark());
  press(0, 1.0);
  ASSERT_TRUE(strip.isDeleteMode());
  for (int row = 0; row < 3; ++row) {
    auto shown = item(row);
    ASSERT_TRUE(shown && shown->closeMark()) << row;
    EXPECT_EQ(shown->closeMark()->tag(), row + 9999);
  }
  // A tap on an item in delete mode only leaves the mode.
  // Below the close mark.
  auto shown = item(1);
  finger().tap(shown->contentView()->convert(platform::base::Point{10, shown->contentView()->bounds().height() - 8},
                                             window().get()));
  settle();
  EXPECT_FALSE(strip.isDeleteMode());
  EXPECT_EQ(topClass(), "BasicViewController");
  EXPECT_FALSE(item(1)->closeMark());
}

TEST_F(StripTest, ATapOpensTheStationOnTheBicycleMapOrTheStopsLine) {
  useLists(Record::array({bicycle("甲", "C1", "31")}), Record::array({stopRow("二站", "22", 2)}));
  auto map = std::make_shared<BicycleMap>();
  registerScreen("PublicBicycleViewController", [&] { return map; });
  openStrip(2);

  ASSERT_TRUE(finger().tap(*item(0)));
  settle();
  ASSERT_EQ(topClass(), "PublicBicycleViewController");
  EXPECT_EQ(map->mark, 1);
  EXPECT_EQ(map->at, (std::pair<double, double>{30.25, 120.16}));
  EXPECT_EQ(map->station, (Record{{"_address", "甲旁"},
                                  {"_name", "甲"},
                                  {"bike_site_code", "C1"},
                                  {"coltServPosId", "31"},
                                  {"_location", "120.16,30.25"}}));
  nav_->popToRootViewControllerAnimated(false);
  settle();

  ASSERT_TRUE(finger().tap(*item(1)));
  settle();
  auto line = std::dynamic_pointer_cast<RealBusTimeViewController>(nav_->topViewController());
  ASSERT_TRUE(line);
  // Opened in the favourite's direction.
  EXPECT_EQ(line->direction(), 2);
  ASSERT_TRUE(waitForCount("Hesha_BusLine_DetailsQuery", 1));
  EXPECT_EQ(requestsTo("Hesha_BusLine_DetailsQuery").front().formValue("BUS_LINE_NAME"), "12路");
}

TEST_F(StripTest, DeletingTheLastItemLeavesDeleteModeAndHidesTheStrip) {
  // A long station name: its cross must still take the tap, though the next item follows closely.
  useLists(Record::array({bicycle("市民中心公共自行车站", "C1", "31")}), Record::array({stopRow("二站", "22")}));
  onMethod("Hesha_BusStationCollection_Delete", FakeReply::json(R"({"success":1})"));
  onMethod("Hesha_WebService_Delete", FakeReply::json(R"({"success":1})"));
  auto& strip = openStrip(2);
  EXPECT_EQ(keyValue("showBusData"), "1");
  const int refreshed = frame_->refreshed;
  press(0, 1.0);

  // The strip pulled along until the long name's cross is in sight.
  auto station = item(0);
  strip.table()->setContentOffset({0, 60});
  settle();
  ASSERT_TRUE(finger().tap(*station->closeMark()->closeButton()->imageView()));
  ASSERT_TRUE(waitFor([&] { return strip.bicycles().empty(); }));
  const auto sent = requestsTo("Hesha_WebService_Delete").back();
  EXPECT_EQ(sent.formValue("coltServPosId"), "31");
  EXPECT_EQ(sent.formValue("servPosCode"), "C1");
  settle();
  EXPECT_TRUE(strip.isDeleteMode()) << "stays while items remain";

  ASSERT_TRUE(finger().tap(*item(0)->closeMark()->closeButton()->imageView()));
  ASSERT_TRUE(waitFor([&] { return strip.busStops().empty(); }));
  EXPECT_EQ(requestsTo("Hesha_BusStationCollection_Delete").back().formValue("coltStaId"), "22");
  settle();
  EXPECT_FALSE(strip.isDeleteMode());
  EXPECT_EQ(keyValue("showBusData"), "0");
  EXPECT_EQ(frame_->refreshed, refreshed + 1);
  EXPECT_EQ(strip.table()->numberOfRowsInSection(0), 0);
}

TEST_F(StripTest, ADeletionRemovesTheItemItSentOrIsRefused) {
  useLists(Record::array(), Record::array({stopRow("一站", "21"), stopRow("二站", "22"), stopRow("无号站")}));
  auto& strip = openStrip(2);
  press(0, 1.0);

  // Without an id nothing goes to the server.
  ASSERT_TRUE(finger().tap(*item(2)->closeMark()->closeButton()));
  settle();
  EXPECT_EQ(alertMessage(), "删除失败");
  EXPECT_EQ(countOf("Hesha_BusStationCollection_Delete"), 0u);
  dismissAlerts();

  // The list changes while the deletion is on its way: the reply removes the item sent.
  FakeReply held = FakeReply::json(R"({"success":1})");
  held.hold = true;
  onMethod("Hesha_BusStationCollection_Delete", held);
  ASSERT_TRUE(finger().tap(*item(1)->closeMark()->closeButton()));
  ASSERT_TRUE(fake_.waitForHeld(1));
  onMethod(
      "Hesha_BusLineStation_AllFavQuery",
      FakeReply::json(Record{{"success", true},
                             {"result", Record::array({stopRow("新站", "20"), stopRow("一站", "21"), stopRow("二站", "22")})}}
                          .dump()));
  strip.refeshCollection();
  ASSERT_TRUE(waitFor([&] { return strip.busStops().size() == 3 && strip.busStops()[0].id == "20"; }));
  fake_.releaseAll();
  ASSERT_TRUE(waitFor([&] { return strip.busStops().size() == 2; }));
  EXPECT_EQ(strip.busStops()[0].id, "20");
  EXPECT_EQ(strip.busStops()[1].id, "21");

  // Refusals keep the item.
  struct Case {
    const char* method;
    FakeReply reply;
    int row;
    const char* alert;
  } cases[] = {{"Hesha_BusStationCollection_Delete", FakeReply::json(R"({"success":false})"), 0, "删除失败"},
               {"Hesha_BusStationCollection_Delete", FakeReply::json("{}", 500), 0, "删除失败"}};
  for (auto& c : cases) {
    onMethod(c.method, c.reply);
    if (!strip.isDeleteMode()) press(0, 1.0);
    const size_t sent = countOf(c.method);
    ASSERT_TRUE(finger().tap(*item(c.row)->closeMark()->closeButton()));
    ASSERT_TRUE(waitFor([&] { return !alertMessage().empty(); }));
    EXPECT_EQ(countOf(c.method), sent + 1);
    EXPECT_EQ(alertMessage(), c.alert);
    EXPECT_EQ(strip.busStops().size(), 2u);
    dismissAlerts();
    settle();
  }
}

TEST_F(StripTest, ListRepliesKeepTheHomesValuesAndShowTheHelpOnce) {
  useLists(Record::array(), Record::array());
  factory()->getReadSqliteData()->insertData(config_["MainPageFileName"].get<std::string>(), "bus", "1",
                                             "BusRootViewController", "Bus", "101", "A");
  frame_->help->setHidden(true);
  auto& strip = openStrip(0);
  ASSERT_TRUE(waitFor([&] { return countOf("Hesha_BusLineStation_AllFavQuery") == 1; }));
  settle();
  EXPECT_EQ(keyValue("showBusData"), "0");
  EXPECT_FALSE(keyValue("busexplanation"));
  EXPECT_TRUE(frame_->help->isHidden());

  onMethod("Hesha_BusLineStation_AllFavQuery",
           FakeReply::json(Record{{"success", true}, {"result", Record::array({stopRow("一站", "21")})}}.dump()));
  strip.askBusCollectionData();
  ASSERT_TRUE(waitFor([&] { return strip.busStops().size() == 1; }));
  settle();
  EXPECT_EQ(keyValue("showBusData"), "1");
  EXPECT_EQ(keyValue("busexplanation"), "0");
  EXPECT_FALSE(frame_->help->isHidden());

  frame_->help->setHidden(true);
  strip.askBusCollectionData();
  ASSERT_TRUE(waitFor([&] { return countOf("Hesha_BusLineStation_AllFavQuery") == 3; }));
  settle();
  EXPECT_TRUE(frame_->help->isHidden()) << "once only";
}

TEST_F(StripTest, ItemsShowTheirFiguresAndArrivals) {
  useLists(Record::array({bicycle("甲", "C1"), bicycle("乙", "C2")}),
           Record::array({stopRow("一站", "21", 1), stopRow("二站", "22", 2), stopRow("三站", "23", 3)}));
  // The first station's figures, the second's list empty; each stop asked one arrival.
  onMethod("Hesha_BusTime_Query",
           FakeReply::json(
               R"({"success":true,"busLineName":"12路","stationName":"一站","duras":[{"dura":90,"stations":2}]})"));
  auto& strip = openStrip(4);
  // Stops asked later, as the strip scrolls, get no answer: they wait on.
  onMethod("Hesha_BusTime_Query", FakeReply::json("{}", 500));
  onMethod("Hesha_PublicBicycle_RealData", FakeReply::json(cipherReply(Record::array())));
  strip.askBicycleData(strip.bicycles()[1]);
  ASSERT_TRUE(waitFor([&] { return countOf("Hesha_PublicBicycle_RealData") == 3; }));
  settle();

  struct Case {
    int row;
    const char* first;
    const char* second;
    const char* icon;       // null: none
    const char* direction;  // null: none
  } cases[] = {
      {0, "剩余车辆数  7", "剩余车位数  暂无数据", "bus_bikeCollection", nullptr},
      {1, "剩余车辆数  暂无数据", "剩余车位数  暂无数据", "bus_bikeCollection", nullptr},
      {2, "下一班车 约2分 (2站)", "下下班车 未发车", "bus_collectionN", "buscollection_down"},
      {3, "下一班车 约2分 (2站)", "下下班车 未发车", "bus_collectionN", "buscollection_up"},
      {4, "下一班车 加载中", "下下班车 加载中", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto shown = item(c.row);
    ASSERT_TRUE(shown) << c.row;
    EXPECT_EQ(textOfPart(*shown, bus::kFirstLineTag), c.first) << c.row;
    EXPECT_EQ(textOfPart(*shown, bus::kSecondLineTag), c.second) << c.row;
    auto image = [&](int tag) {
      auto view = std::dynamic_pointer_cast<platform::ui::ImageView>(shown->contentView()->viewWithTag(tag));
      return view ? view->image() : nullptr;
    };
    EXPECT_EQ(image(bus::kIconTag), c.icon ? platform::render::imageNamed(c.icon) : nullptr) << c.row;
    EXPECT_EQ(image(bus::kDirectionTag), c.direction ? platform::render::imageNamed(c.direction) : nullptr) << c.row;
    // The row is as long as the item is wide, and the item reads upright across the strip.
    const auto rowRect = shown->convert(shown->bounds(), window().get());
    EXPECT_DOUBLE_EQ(rowRect.width(), shown->itemWidth()) << c.row;
    auto onScreen = [&](int tag) {
      auto part = shown->contentView()->viewWithTag(tag);
      return part->convert(part->bounds(), window().get());
    };
    EXPECT_EQ(onScreen(bus::kTitleTag).minX() - onScreen(bus::kIconTag).minX(), 25) << c.row;
    EXPECT_LT(onScreen(bus::kTitleTag).minY(), onScreen(bus::kFirstLineTag).minY()) << c.row;
  }
}

TEST_F(StripTest, EachDirectionOfALineShowsItsOwnArrivalsAtAStopOfTheSameName) {
  // Rows 0-5: 一站 on the way out, four more stops, 一站 on the way back (its own stop and number).
  Record back = stopRow("一站", "26", 2);
  back["stationId"] = "S-一站-back";
  back["strank"] = "7";
  useLists(Record::array(), Record::array({stopRow("一站", "21"), stopRow("二站", "22"), stopRow("三站", "23"),
                                           stopRow("四站", "24"), stopRow("五站", "25"), back}));
  // The server names the line and the stop it answers for: both directions' stop is 一站.
  auto arrivals = [](int seconds, int stops) {
    return Record{{"success", true},
                  {"busLineName", "12路"},
                  {"stationName", "一站"},
                  {"duras", Record::array({{{"dura", seconds}, {"stations", stops}}})}}
        .dump();
  };
  onMethod("Hesha_BusTime_Query", FakeReply::json(arrivals(90, 2)));
  auto& strip = openStrip(2);
  // The strip pulled along to its third page asks rows 4 and 5, the way back's bus far off.
  onMethod("Hesha_BusTime_Query", FakeReply::json(arrivals(600, 6)));
  const size_t before = liveAskCount();
  strip.table()->setContentOffset({0, 400});
  ASSERT_TRUE(waitFor([&] { return liveAskCount() >= before + 2; }));
  settle();
  ASSERT_EQ(liveAsksFrom(before), (std::vector<std::string>{"一站", "五站"}));

  onMethod("Hesha_BusTime_Query", FakeReply::json(arrivals(90, 2)));
  EXPECT_EQ(textOfPart(*item(0), bus::kFirstLineTag), "下一班车 约2分 (2站)");
  EXPECT_EQ(textOfPart(*item(5), bus::kFirstLineTag), "下一班车 约10分 (6站)")
      << "the way back keeps its own arrivals when the way out's come again";

  // Replies that say nothing of the stop change nothing shown.
  for (const char* reply : {"{}", R"({"success":false,"timeout":true})"}) {
    SCOPED_TRACE(reply);
    onMethod("Hesha_BusTime_Query", FakeReply::json(reply));
    const size_t asked = liveAskCount();
    EXPECT_EQ(textOfPart(*item(0), bus::kFirstLineTag), "下一班车 约2分 (2站)");
    EXPECT_GT(liveAskCount(), asked);
    item(5);
  }
}

TEST_F(StripTest, TheFrameAndTheRefreshButtonShowOnlyWhenMade) {
  useLists(Record::array({bicycle("甲", "C1")}), Record::array({stopRow("一站", "21")}));
  auto& strip = openStrip(2);
  auto parts = [&] {
    int n = 0;
    for (const auto& view : strip.view()->subviews())
      n += std::dynamic_pointer_cast<platform::ui::ImageView>(view) ||
           std::dynamic_pointer_cast<platform::ui::Button>(view);
    return n;
  };
  EXPECT_EQ(parts(), 0) << "the strip makes neither by itself";

  strip.addBackgroundImg();
  auto frame = strip.backgroundImage();
  ASSERT_TRUE(frame && frame->superview() == strip.view());
  EXPECT_EQ(frame->frame(), strip.view()->bounds());
  EXPECT_DOUBLE_EQ(frame->borderWidth(), 1);
  EXPECT_EQ(frame->borderColor(), (platform::base::Color{0.56, 0.77, 0.98, 1}));

  strip.addRefesh();
  layout();
  auto button = strip.refreshButton();
  ASSERT_TRUE(button && button->superview() == strip.view());
  EXPECT_EQ(button->currentImage(), platform::render::imageNamed("bus_collectionrefesh"));
  EXPECT_DOUBLE_EQ(button->frame().maxX(), strip.view()->bounds().width());
  EXPECT_DOUBLE_EQ(button->frame().minY(), 70);
  const size_t stations = countOf("Hesha_SevriceFavAll_Query"), stops = countOf("Hesha_BusLineStation_AllFavQuery");
  ASSERT_TRUE(finger().tap(*button));
  EXPECT_TRUE(waitForCount("Hesha_SevriceFavAll_Query", stations + 1));
  EXPECT_TRUE(waitForCount("Hesha_BusLineStation_AllFavQuery", stops + 1));
  settle();
}

// A station's title keeps 6 points clear of the divider 10 points in from its
// item's edge (a 120-point title makes the item 166 wide, not 160 with the
// divider against the title's last character).
TEST(StripItem, WidthsFollowTheTitle) {
  struct Case {
    double title, bicycle, busStop;
  } cases[] = {{60, 150, 170},  {100, 150, 170}, {104, 150, 170},       {105, 151, 175},
               {110, 156, 180}, {109, 155, 179}, {110.5, 156.5, 180.5}, {120, 166, 190}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(bus::bicycleItemWidth(c.title), c.bicycle) << c.title;
    EXPECT_DOUBLE_EQ(bus::busStopItemWidth(c.title), c.busStop) << c.title;
  }
  EXPECT_DOUBLE_EQ(bus::stripItemWidth({}), 180);
}

// The list runs the length of whatever place the card gives the strip (the
// launcher's band, the home card): a station's name that has room there
// shows whole, at rest and after the place changes.
TEST_F(StripTest, TheListRunsThePlacesLengthAndATitleWithRoomShowsWhole) {
  useLists(Record::array({bicycle("市民中心自行车站", "C1")}), Record::array({stopRow("一站", "21")}));
  auto& strip = openStrip(2);
  for (const Rect place : {Rect{10, 155, 300, 126}, Rect{4, 70, 154, 80}}) {
    SCOPED_TRACE(place.width());
    strip.view()->setFrame(place);
    settle();
    auto table = strip.table();
    const Rect list = table->convert(table->bounds(), window().get());
    EXPECT_DOUBLE_EQ(list.width(), strip.view()->convert(strip.view()->bounds(), window().get()).width());
    auto shown = item(0);
    ASSERT_TRUE(shown);
    auto title = std::dynamic_pointer_cast<platform::ui::Label>(shown->contentView()->viewWithTag(bus::kTitleTag));
    ASSERT_TRUE(title);
    EXPECT_TRUE(showsWhole(*title));
    EXPECT_TRUE(liesWithin(*title, *table)) << "the list cuts the title";
  }
}

// Within a list of a given length, a title shows whole where it has room and
// is otherwise shortened at a character, with an ellipsis, to end within the
// list; a stop's title leaves room for its direction mark.
TEST(StripItem, ATitleEndsWithinTheListShortenedAtACharacterWhereItHasNoRoom) {
  struct Case {
    std::string station;  // a station's name, or
    std::string stop;     // a stop's name on line 12路
    double length;
    bool whole;
  } cases[] = {
      {"市民中心自行车站", "", 154, true},
      {"市民中心自行车站", "", 300, true},
      {"市民中心自行车站东广场临时停放点", "", 154, false},
      {"市民中心自行车站东广场临时停放点", "", 300, true},
      {"", "一站", 154, true},
      {"", "市民中心东广场", 154, false},
      {"", "市民中心东广场", 300, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.station + c.stop + " in " + std::to_string(int(c.length)));
    bus::BicycleFavourite station;
    station.name = c.station;
    bus::StopFavourite stop;
    stop.lineName = "12路";
    stop.direction = "1";
    stop.stopName = c.stop;
    bus::StripItemInput input;
    input.kind = c.station.empty() ? bus::StripItemInput::Kind::BusStop : bus::StripItemInput::Kind::Bicycle;
    input.bicycle = &station;
    input.stop = &stop;
    input.stripLength = c.length;
    auto shown = bus::BusCollectionItem::create(input);
    auto title = std::dynamic_pointer_cast<platform::ui::Label>(shown->contentView()->viewWithTag(bus::kTitleTag));
    ASSERT_TRUE(title);
    EXPECT_EQ(bool(showsWhole(*title)), c.whole);
    EXPECT_TRUE(drawnInside(*title)) << "shortened only with an ellipsis";
    const double end =
        c.stop.empty() ? title->frame().maxX() : shown->contentView()->viewWithTag(bus::kDirectionTag)->frame().maxX();
    EXPECT_LE(end, c.length);
  }
}

// A station's title, at its longest in the home card's strip and the
// launcher's, keeps clear of the dashed divider at its item's edge and of
// the live line below it, and the item ends within the list.
TEST(StripItem, AStationsTitleStaysClearOfItsDividerAndItsLiveLine) {
  for (const double length : {154.0, 300.0}) {
    SCOPED_TRACE(length);
    bus::BicycleFavourite station;
    station.name = "中山路口自行车站";
    const bus::BicycleCounts counts{"26", "8"};
    bus::StripItemInput input;
    input.kind = bus::StripItemInput::Kind::Bicycle;
    input.bicycle = &station;
    input.counts = &counts;
    input.stripLength = length;
    input.stripHeight = 80;
    auto shown = bus::BusCollectionItem::create(input);
    // As the strip shows it: a row of the list turned a quarter anticlockwise.
    shown->setFrame({0, 0, 80, shown->itemWidth()});
    shown->setTransform(platform::ui::Transform::rotation(-std::numbers::pi / 2));
    auto window = std::make_shared<platform::ui::Window>();
    window->addSubview(shown);
    window->layoutIfNeeded();
    auto title = std::dynamic_pointer_cast<platform::ui::Label>(shown->contentView()->viewWithTag(bus::kTitleTag));
    auto divider = shown->contentView()->viewWithTag(bus::kSeparatorTag);
    ASSERT_TRUE(title && divider);
    EXPECT_TRUE(showsWhole(*title));
    EXPECT_LE(title->frame().maxX() + 5, divider->frame().x());
    EXPECT_LE(shown->itemWidth(), length);
    for (const auto& fault : platform::ui::textFaults(*window)) ADD_FAILURE() << platform::ui::describe(fault);
  }
}

// The sample citizen's favourites on the stand-in server, live, and one deleted there.
TEST_F(StripTest, TheCitizensFavouritesShowLiveAndADeletionReachesTheServer) {
  signIn("hesha", "hesha2024");
  // The server's own key, as start-up fetches it.
  removeKeyValue("DESKEY");
  bool keyed = false;
  ExamplesOfobjects::getDESKey([&] { keyed = true; });
  ASSERT_TRUE(waitFor([&] { return keyed && keyValue("DESKEY"); }));
  strip_ = std::dynamic_pointer_cast<BusCollectionViewController>(
      ScreenRegistry::shared().create(BusCollectionViewController::kClassName));
  strip_->view()->setFrame({10, 100, 300, 126});
  home_->view()->addSubview(strip_->view());
  auto& strip = *strip_;
  ASSERT_TRUE(waitFor([&] { return strip.bicycles().size() == 3 && strip.busStops().size() == 11; }));
  ASSERT_TRUE(waitFor([&] { return strip.liveCount() == 4; }));
  settle();
  const std::string figures = textOfPart(*item(0), bus::kFirstLineTag);
  EXPECT_TRUE(figures.starts_with("剩余车辆数  ") && figures.find("暂无数据") == std::string::npos) << figures;
  const std::string arrival = textOfPart(*item(3), bus::kFirstLineTag);
  EXPECT_EQ(arrival.find("加载中"), std::string::npos) << arrival;

  press(3, 1.0);
  const std::string id = strip.busStops()[0].id;
  ASSERT_TRUE(finger().tap(*item(3)->closeMark()->closeButton()));
  ASSERT_TRUE(waitFor([&] { return strip.busStops().size() == 10; }));
  Record kept;
  Account::postRequestInfo({}, factory()->getLocalCfg()->getBusStationAllFavQuery(),
                           [&](const Record& reply, const platform::net::Error&) { kept = reply; });
  ASSERT_TRUE(waitFor([&] { return kept.contains("result"); }));
  ASSERT_EQ(kept["result"].size(), 10u);
  for (const auto& f : kept["result"]) EXPECT_NE(platform::base::textOf(f, "coltStaId"), id);
}

}  // namespace
}  // namespace hesha::test
