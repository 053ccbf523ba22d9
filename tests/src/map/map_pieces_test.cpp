// The small pieces of the point maps: the details popup, the hit list, the
// search history panel, the bubble and its anchor, and the spare pins and
// overlays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/device/open_url.h"
#include "platform/map/projection.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/window.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/map/AddressDetails.h"
#include "src/map/CallOutAnnotationVifew.h"
#include "src/map/CusAnnotationView.h"
#include "src/map/CustommKeyWord.h"
#include "src/map/HistorySearch.h"
#include "src/map/MapPointAnnotations.h"
#include "src/map/MapSearchHistory.h"
#include "src/map/SpareAnnotations.h"
#include "tests/src/app/support/app_test_env.h"

namespace {

using platform::base::Point;
using platform::base::Record;
using platform::ui::IndexPath;

// Fixture for the standalone map pieces. popup builds an AddressDetails layer from a record, gives
// it the window's bounds, adds it to the window and lays it out.
class MapPiecesTest : public hesha::test::AppTest {
 protected:
  void TearDown() override {
    // Every alert still showing, such as a clear-history result, is dismissed before the base
    // teardown runs.
    for (auto& alert : platform::ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    AppTest::TearDown();
  }

  std::shared_ptr<AddressDetails> popup(const Record& record) {
    auto layer = std::make_shared<AddressDetails>();
    layer->getData(record);
    layer->setFrame(window()->bounds());
    window()->addSubview(layer);
    layout();
    return layer;
  }
};

// ---- the details popup ----

TEST_F(MapPiecesTest, PopupNumbersAreButtonsTwentyFivePointsApartBelowTheAddress) {
  // The tel text is split on "/" and empty pieces get no button, so "0571-1/0571-2//" gives two
  // buttons. The first sits 5 points below the address and the second 30 points below it, which
  // puts them 25 points apart.
  auto layer = popup({{"_name", "服务站"}, {"_address", "中山路1号"}, {"tel", "0571-1/0571-2//"}});
  const double below = layer->addressLabel()->frame().maxY();
  EXPECT_EQ(layer->phoneLabel()->frame().origin.y, below + 5);
  ASSERT_EQ(layer->phoneButtons().size(), 2u) << "an empty number gets no button";
  EXPECT_EQ(layer->phoneButtons()[0]->currentTitle(), "0571-1");
  EXPECT_EQ(layer->phoneButtons()[0]->frame().origin.y, below + 5);
  EXPECT_EQ(layer->phoneButtons()[1]->currentTitle(), "0571-2");
  EXPECT_EQ(layer->phoneButtons()[1]->frame().origin.y, below + 30);
  EXPECT_EQ(layer->titleLabel()->text(), "名称：服务站");

  // Tapping the second button opens its tel link through the URL opener. The layer stays in the
  // window because the touch belongs to the button.
  ASSERT_TRUE(finger().tap(*layer->phoneButtons()[1]));
  EXPECT_EQ(platform::device::URLOpener::opened(),
            std::vector<std::string>{platform::device::URLOpener::accepted("tel://0571-2").value_or("?")});
  EXPECT_TRUE(layer->superview()) << "a number's touch is the button's";
}

// Without _address there is no address label, and the buttons start 5 points below the title
// instead. A tel of "(null)" counts as no number: there is no phone label, no buttons, and the
// panel is 160 points tall.
TEST_F(MapPiecesTest, PopupWithoutAddressOrTelephone) {
  auto noAddress = popup({{"_name", "服务站"}, {"tel", "110"}});
  EXPECT_FALSE(noAddress->addressLabel());
  EXPECT_EQ(noAddress->phoneButtons().at(0)->frame().origin.y, noAddress->titleLabel()->frame().maxY() + 5);
  noAddress->removeFromSuperview();

  auto noTel = popup({{"_name", "服务站"}, {"_address", "中山路1号"}, {"tel", "(null)"}});
  EXPECT_FALSE(noTel->phoneLabel());
  EXPECT_TRUE(noTel->phoneButtons().empty());
  EXPECT_EQ(noTel->panel()->frame().size.height, 160);
}

TEST_F(MapPiecesTest, PopupClosesOnTouchesOutsideThePanelInTheClosingZones) {
  struct Case {
    Point at;
    bool closes;
  };
  // The two taps at x 150 with y 115 and y 200 keep the layer. Taps to the left, to the right,
  // above and below close it.
  for (const Case& c : {Case{{20, 200}, true}, Case{{150, 115}, false}, Case{{150, 50}, true}, Case{{300, 200}, true},
                        Case{{150, 400}, true}, Case{{150, 200}, false}}) {
    SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
    auto layer = popup({{"_name", "服务站"}, {"tel", "110"}});
    finger().tap(c.at);
    EXPECT_EQ(layer->superview() == nullptr, c.closes);
    layer->removeFromSuperview();
  }
  // The panel grows to hold many numbers; a touch on it below 260 keeps the layer.
  auto tall = popup({{"_name", "服务站"}, {"_address", "中山路1号"}, {"tel", "1/2/3/4/5/6"}});
  // A point 15 points down inside the last button, converted into the layer's coordinates, still
  // lies above the panel's bottom edge, so the panel has grown around every button.
  EXPECT_GT(tall->panel()->frame().maxY(), tall->phoneButtons().back()->convert(Point{0, 15}, tall.get()).y);
  // This tap lands 3 points above the grown panel's bottom, so it is on the panel and must not
  // close it.
  finger().tap({40, tall->panel()->frame().maxY() - 3});
  EXPECT_TRUE(tall->superview());
}

// ---- the hit list ----

struct Picks : CustommKeyWordDelegate, HistorySearchDelegate {
  // rows collects what the hit list reports through returnSelectData, entries collects what the
  // history panel reports through returnSelectROw, and cleared counts historyCleared calls.
  std::vector<int> rows, entries;
  int cleared = 0;
  void returnSelectData(int row) override { rows.push_back(row); }
  void returnSelectROw(int index) override { entries.push_back(index); }
  void historyCleared() override { ++cleared; }
};

TEST_F(MapPiecesTest, HitRowHeightsBelowThirtyNineBecomeFiftyNine) {
  struct Case {
    double text, detail, height;
  };
  // The height is text plus detail plus 30, and any sum below 39 becomes 59. So 20+15 gives 65,
  // 0+0 and 4+4 give 59, 5+4 gives exactly 39, and 44+36 gives 110.
  for (const Case& c : {Case{20, 15, 65}, Case{0, 0, 59}, Case{4, 4, 59}, Case{5, 4, 39}, Case{44, 36, 110}})
    EXPECT_EQ(CustommKeyWord::rowHeightFor(c.text, c.detail), c.height) << c.text << "+" << c.detail;
}

TEST_F(MapPiecesTest, AHitTapReportsItsRowAndTheListGoes) {
  auto picks = std::make_shared<Picks>();
  auto list = std::make_shared<CustommKeyWord>(platform::base::Rect{0, 53, 320, 515});
  list->setKeyworddelegate(picks);
  window()->addSubview(list);
  list->getKeyWordSData({});
  EXPECT_EQ(list->table()->numberOfRowsInSection(0), 0);
  platform::map::Poi a, b;
  a.name = "禾沙火车站";
  a.address = "站前路";
  b.name = "禾沙大学";
  b.address = "";
  list->getKeyWordSData({a, b});
  layout();
  // The table is 40 points shorter than the list's 515-point frame.
  EXPECT_EQ(list->table()->frame().size.height, 515 - 40);
  // A named row with an address is higher than the 59 of a row with nothing measured.
  EXPECT_GT(list->table()->rectForRowAtIndexPath(IndexPath::forRow(0, 0)).size.height, 59);
  // The hit without an address is row 1. Tapping it reports that row and takes the list out of the
  // window.
  ASSERT_TRUE(tapText("禾沙大学"));
  EXPECT_EQ(picks->rows, std::vector<int>{1});
  EXPECT_FALSE(list->superview());
}

// ---- the history panel ----

TEST_F(MapPiecesTest, HistoryRowThreeReportsIndexTwoAndThePanelHides) {
  auto picks = std::make_shared<Picks>();
  auto panel = std::make_shared<HistorySearch>(platform::base::Rect{0, 55, 320, 294});
  panel->setHistorydelegate(picks);
  panel->getMark(2);
  window()->addSubview(panel);
  panel->readHistoryData({"加油站", "停车场", "医院", "银行"});
  layout();
  // Four entries give five rows. The clear test below taps kClearText in the extra row.
  EXPECT_EQ(panel->table()->numberOfRowsInSection(0), 5);
  ASSERT_TRUE(tapText("医院"));
  EXPECT_EQ(picks->entries, std::vector<int>{2});
  EXPECT_TRUE(panel->isHidden());
}

TEST_F(MapPiecesTest, ClearingDeletesTheFileAndOkHidesThePanel) {
  auto picks = std::make_shared<Picks>();
  auto panel = std::make_shared<HistorySearch>(platform::base::Rect{0, 55, 320, 294});
  panel->setHistorydelegate(picks);
  panel->getMark(2);
  window()->addSubview(panel);
  // Mark 2 stores history in driversearch.plist under the data file path, and mark 1 uses
  // conveniencehistory.plist.
  const auto file = UICustommFile::dataFilePath("driversearch.plist");
  EXPECT_EQ(panel->historyFile(), file);

  struct Case {
    bool fileThere;
    std::vector<std::string> entries;
  };
  // No file counts as cleared; so does one that is removed.
  for (const Case& c : {Case{false, {}}, Case{true, {"加油站"}}}) {
    // A placeholder plist is written so that this pass has a real file to remove.
    if (c.fileThere) std::ofstream(file) << "<plist/>";
    panel->setHidden(false);
    panel->readHistoryData(c.entries);
    layout();
    EXPECT_EQ(panel->table()->numberOfRowsInSection(0), int(c.entries.size()) + 1);
    ASSERT_TRUE(tapText(HistorySearch::kClearText));
    // The alert's second text is the result message. The panel stays visible until the alert's
    // button 0 is tapped.
    EXPECT_EQ(alertTexts().at(1), "清除成功。");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(panel->entries().empty());
    EXPECT_FALSE(panel->isHidden());
    ASSERT_TRUE(tapAlertButton(0));
    EXPECT_TRUE(panel->isHidden());
  }

  // What cannot be removed is not cleared.
  std::filesystem::create_directories(file / "inside");
  panel->setHidden(false);
  panel->readHistoryData({"加油站"});
  layout();
  ASSERT_TRUE(tapText(HistorySearch::kClearText));
  EXPECT_EQ(alertTexts().at(1), "清除失败");
  EXPECT_EQ(panel->entries(), std::vector<std::string>{"加油站"});
  // The two passes of the loop each removed or found no file. The failed pass did not call
  // historyCleared.
  EXPECT_EQ(picks->cleared, 2) << "only a removal tells the screen";

  panel->getMark(1);
  EXPECT_EQ(panel->historyFile(), UICustommFile::dataFilePath("conveniencehistory.plist"));
  // Deleting an empty path reports false.
  EXPECT_FALSE(DeleteSingleFile(""));
}

TEST_F(MapPiecesTest, TheSharedHistoryPutsTheLatestTextFirstAndKeepsFifteen) {
  using Texts = std::vector<std::string>;
  auto read = [] {
    // Each read and each store opens a fresh Store, so every result comes from what the file holds
    // at that moment.
    history::Store searches(history::serviceSearches());
    searches.read();
    return searches.texts();
  };
  auto store = [](const std::string& text) {
    history::Store searches(history::serviceSearches());
    searches.add(text);
    return searches.texts();
  };
  // The cap comes from the serviceSearches spec. After 3 earlier texts and 20 more, only t19 down
  // to t5 remain, which is fifteen entries.
  const std::size_t kMaxEntries = history::serviceSearches().cap;
  EXPECT_EQ(read(), Texts{});
  store("A");
  EXPECT_EQ(store("B"), (Texts{"B", "A"}));
  EXPECT_EQ(store("A"), (Texts{"A", "B"}));
  EXPECT_EQ(store("a"), (Texts{"a", "A", "B"})) << "case counts";

  for (int i = 0; i < 20; ++i) store("t" + std::to_string(i));
  auto full = read();
  ASSERT_EQ(full.size(), kMaxEntries);
  EXPECT_EQ(full.front(), "t19");
  EXPECT_EQ(full.back(), "t5");
  // Storing a text that is already there moves it to the front, so t6 becomes the last entry and
  // the count does not change.
  auto moved = store("t5");  // already there: moves, drops nothing
  EXPECT_EQ(moved.size(), kMaxEntries);
  EXPECT_EQ(moved.front(), "t5");
  EXPECT_EQ(moved.back(), "t6");

  // A pick moves its entry at once, on what the file holds now.
  EXPECT_EQ(store("t10").front(), "t10");
  EXPECT_EQ(read().front(), "t10");
  EXPECT_EQ(read().size(), kMaxEntries);

  // Narrowing only narrows: no hit or nothing typed keeps what was shown.
  const Texts shown{"加油站", "停车场", "加气站"};
  // Only the entries containing the typed text are kept. If nothing matches, or nothing is typed,
  // the shown list comes back unchanged.
  EXPECT_EQ(map_history::narrow(shown, "加"), (Texts{"加油站", "加气站"}));
  EXPECT_EQ(map_history::narrow(shown, "医院"), shown);
  EXPECT_EQ(map_history::narrow(shown, ""), shown);

  // A file that is no array is no history; the next search writes a good one.
  std::ofstream(history::Store(history::serviceSearches()).path()) << "not a list";
  EXPECT_EQ(read(), Texts{});
  EXPECT_EQ(store("B"), Texts{"B"});
  EXPECT_EQ(read(), Texts{"B"});
}

// ---- the bubble and its anchor ----

TEST_F(MapPiecesTest, PlaceMarksReportTheirPointAndTheBubbleKeepsItsArrowFree) {
  BasicMapAnnotation place(30.27, 120.15);
  EXPECT_EQ(place.coordinate(), (platform::map::Coordinate{30.27, 120.15}));
  // A new place mark has tag 0 and an empty title.
  EXPECT_EQ(place.tag(), 0);
  EXPECT_EQ(place.title(), "");
  place.setCoordinate({30.3, 120.2});
  EXPECT_EQ(place.latitude(), 30.3);
  EXPECT_EQ(place.longitude(), 120.2);

  auto anchor = std::make_shared<CalloutMapAnnotation>(30.3, 120.2);
  anchor->setTag(4);
  // The bubble is 245 by 50. Its content view takes the top 35 points, which leaves 15 for the
  // arrow.
  auto bubble = CallOutAnnotationVifew::create(anchor, "CalloutView", {0, -10, 245, 50});
  EXPECT_FALSE(bubble->canShowCallout());
  EXPECT_EQ(bubble->contentView()->frame(), (platform::base::Rect{0, 0, 245, 35}));
  EXPECT_EQ(bubble->subviews().size(), 1u);

  struct Case {
    int mark;
    Point offset;
  };
  // Marks 2 and 3 raise the bubble by 40, mark 4 by 30, and mark 5 and the default mark 0 by 80.
  for (const Case& c :
       {Case{2, {0, -40}}, Case{3, {0, -40}}, Case{4, {0, -30}}, Case{5, {0, -80}}, Case{0, {0, -80}}}) {
    bubble->getMark(c.mark);
    EXPECT_EQ(bubble->centerOffset(), c.offset) << c.mark;
  }

  const auto path = bubble->getDrawPath();
  ASSERT_GT(path.size(), 3u);
  // The arrow is centred at x 122.5, half of 245. Its base runs 15 points to either side at y 35,
  // and its tip is at the bottom, y 50.
  EXPECT_EQ(path[0], (Point{122.5 + 15, 35}));
  EXPECT_EQ(path[1], (Point{122.5, 50}));
  EXPECT_EQ(path[2], (Point{122.5 - 15, 35}));
  // Every point of the outline stays within the 245 by 50 frame, allowing 1e-9 for rounding.
  for (const auto& p : path) {
    EXPECT_GE(p.x, -1e-9);
    EXPECT_LE(p.x, 245 + 1e-9);
    EXPECT_GE(p.y, -1e-9);
    EXPECT_LE(p.y, 50 + 1e-9);
  }
}

// ---- the spare pins and overlays ----

TEST_F(MapPiecesTest, SparePinsTakeTheirTextsFromTheAnswer) {
  platform::map::CloudPoi cloud{12, "停车场", "中山路1号", {30.1, 120.1}};
  CloudPOIAnnotation cloudPin(cloud);
  // The cloud pin's title is "ID:", then the id, a space and the name. Its subtitle is the
  // address.
  EXPECT_EQ(cloudPin.title(), "ID:12 停车场");
  EXPECT_EQ(cloudPin.subtitle(), "中山路1号");
  TipAnnotation tip({"u1", "禾沙站", "中山区", {30.2, 120.2}});
  EXPECT_EQ(tip.title(), "禾沙站");
  EXPECT_EQ(tip.subtitle(), "中山区");
  EXPECT_EQ(tip.coordinate(), (platform::map::Coordinate{30.2, 120.2}));
  GeocodeAnnotation geocode({"禾江省禾沙市中山路", {30.5, 120.25}});
  // The geocode subtitle shows the coordinate with signs and six decimals.
  EXPECT_EQ(geocode.subtitle(), "<+30.500000, +120.250000>");
}

TEST_F(MapPiecesTest, SpareOverlaysBoundTheirCircles) {
  const platform::map::Coordinate centre{30.27, 120.15};
  // A radius of 0 gives an empty rect placed at the centre's map point.
  CustomOverlay none(centre, 0);
  EXPECT_TRUE(none.boundingMapRect().isEmpty());
  EXPECT_EQ(none.boundingMapRect().origin, platform::map::mapPointForCoordinate(centre));

  CustomOverlay circle(centre, 100);
  // A radius of 100 gives a square 200 metres wide, converted with the map points per metre at the
  // centre's latitude and centred on it.
  const double side = 200 * platform::map::mapPointsPerMeterAtLatitude(centre.latitude);
  EXPECT_NEAR(circle.boundingMapRect().size.width, side, 1e-6);
  EXPECT_NEAR(circle.boundingMapRect().midX(), platform::map::mapPointForCoordinate(centre).x, 1e-6);

  auto twin = TwinCircleOverlay::twinCircle({30.0, 120.0}, 100, {30.2, 120.4}, 50);
  // The twin circle's coordinate is the midpoint of the two centres: (30.0+30.2)/2 is 30.1 and
  // (120.0+120.4)/2 is 120.2. Its bounds are the union of the squares around both circles.
  EXPECT_EQ(twin->coordinate(), (platform::map::Coordinate{30.1, 120.2}));
  EXPECT_EQ(twin->boundingMapRect(),
            platform::map::unionRect(squareAround({30.0, 120.0}, 100), squareAround({30.2, 120.4}, 50)));
}

TEST_F(MapPiecesTest, AResourceTileThatIsNotThereIsAnError) {
  ResourceTileOverlay tiles;
  // The third value names the folder and starts the file name, followed by the first two values.
  EXPECT_EQ(ResourceTileOverlay::tilePath({3, 5, 12}), "localtiles/12/12_3_5.png");
  std::optional<platform::map::TileLoadError> error;
  bool image = true;
  // No such tile resource exists, so the callback gets a null image and error code -1.
  tiles.loadTile({3, 5, 12},
                 [&](std::shared_ptr<platform::render::Image> got, std::optional<platform::map::TileLoadError> e) {
                   image = got != nullptr;
                   error = e;
                 });
  EXPECT_FALSE(image);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, -1);
  EXPECT_EQ(error->description, "load tile data error");
}

TEST_F(MapPiecesTest, SelectingASelectedPinChangesNothing) {
  auto pin = std::make_shared<CusAnnotationView>(std::make_shared<platform::map::PointAnnotation>(), "pin");
  pin->setFrame({100, 100, 20, 20});
  pin->setSelected(true, false);
  auto callout = pin->customCalloutView();
  ASSERT_TRUE(callout);
  // The callout is 200 by 70, centred over the 20-point pin, since (20-200)/2 is -90, and it sits
  // wholly above the pin.
  EXPECT_EQ(callout->frame(), (platform::base::Rect{-90, -70, 200, 70}));
  const size_t views = pin->subviews().size();
  // Selecting an already selected pin again keeps the same callout and adds no views.
  pin->setSelected(true, false);
  EXPECT_EQ(pin->customCalloutView(), callout);
  EXPECT_EQ(pin->subviews().size(), views);
  // The callout area counts as inside the pin only while the pin is selected.
  EXPECT_TRUE(pin->pointInside({0, -40}));
  pin->setSelected(false, false);
  EXPECT_FALSE(callout->superview());
  EXPECT_FALSE(pin->pointInside({0, -40}));
  EXPECT_EQ(pin->name(), "");
}

}  // namespace
