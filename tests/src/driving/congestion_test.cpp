// The congestion map through a scripted geographic service: which map moves
// are looked up and marked, the first fix and locate-me, the search field
// with and without suggestions, the live-traffic layer being on, and that
// layer staying the congestion map's own.
#include <gtest/gtest.h>

#include "platform/device/location.h"
#include "platform/map/map_view.h"
#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/button.h"
#include "platform/ui/progress_hud.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/SharedWidgetClasses.h"
#include "src/driving/CongestionStateViewController.h"
#include "src/driving/DrivingRegistration.h"
#include "src/map/POIAnnotation.h"
#include "src/nearby/ConvenienceViewController.h"
#include "src/nearby/NearbyRegistration.h"
#include "platform/ui/snapshot.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using Hits = std::vector<std::shared_ptr<POIAnnotation>>;

// Builds the reverse-geocode reply that the fake service sends back: status 1 and an address whose
// city is the given one. Later keyword searches carry the city from the most recent of these
// replies as their "city" query value.
std::string regeocodeAnswer(const std::string& city) {
  Record component = {{"province", "禾江省"},
                      {"city", city},
                      {"district", "禾中区"},
                      {"streetNumber", {{"street", "中山路"}, {"number", "1号"}}}};
  return Record({{"status", 1}, {"regeocode", {{"formattedAddress", "中山路1号"}, {"addressComponent", component}}}})
      .dump();
}

// Builds a keyword-search reply holding n places. Place i has uid i as text and longitude 120.16 +
// i / 100.0, so place 0 lies at 120.16 and place 1 at 120.17, the longitudes that the search and
// pick tests check.
std::string placesAnswer(int n) {
  Record pois = Record::array();
  for (int i = 0; i < n; ++i)
    pois.push_back({{"uid", std::to_string(i)},
                    {"name", fmt::format("地点{}", i)},
                    {"address", "某路"},
                    {"location", {{"latitude", 30.28}, {"longitude", 120.16 + i / 100.0}}},
                    {"city", "禾沙市"}});
  return Record({{"status", 1}, {"count", n}, {"pois", pois}}).dump();
}

class CongestionTest : public MapScreenTest {
 protected:
  // The location simulator is reset and both routes are scripted before any test calls open(), so
  // the screen's first look-up and any search find an answer already waiting.
  void SetUp() override {
    MapScreenTest::SetUp();
    platform::device::LocationSimulator::reset();
    useFakeGeo(geo_);
    geo_.on("/geo/regeocode", FakeReply::json(regeocodeAnswer("禾沙市")));
    geo_.on("/geo/poi/keyword", FakeReply::json(placesAnswer(2)));
    registerSharedWidgetClasses();
    registerTrafficScreens();
  }
  // The screen is released before the simulator reset and the base teardown, so nothing it holds
  // outlives them.
  void TearDown() override {
    screen_.reset();
    platform::device::LocationSimulator::reset();
    MapScreenTest::TearDown();
  }
  // Creates the screen through the registry and pushes it. It then waits for exactly one
  // reverse-geocode request and settles the searches, so every test starts with a look-up count of
  // 1 and one marker.
  void open() {
    screen_ = std::dynamic_pointer_cast<CongestionStateViewController>(
        ScreenRegistry::shared().create(CongestionStateViewController::kClassName));
    ASSERT_TRUE(screen_);
    push(screen_);
    ASSERT_TRUE(waitFor([&] { return lookUps() == 1; })) << "the first fix is centred and looked up";
    settleSearches();
  }
  // Adds 0 or 1 per recorded request, counting only exact path matches across the whole test's
  // history.
  size_t requestsTo(const std::string& path) {
    size_t n = 0;
    for (const auto& r : geo_.requests()) n += r.path == path;
    return n;
  }
  size_t lookUps() { return requestsTo("/geo/regeocode"); }
  // Only ReGeocodeAnnotation instances are counted, so other annotations on the map never change
  // this number.
  size_t markers() {
    size_t n = 0;
    for (const auto& a : screen_->GMapView->annotations()) n += std::dynamic_pointer_cast<ReGeocodeAnnotation>(a) != 0;
    return n;
  }
  map::MapView& mapView() { return *screen_->GMapView; }
  // The field is tapped first so the typed text reaches it. The searches are settled afterwards so
  // suggestion requests have finished before the caller checks anything.
  void type(const std::string& text) {
    ASSERT_TRUE(finger().tap(*screen_->searchField()));
    ASSERT_TRUE(finger().type(text));
    settleSearches();
  }

  FakeHttpServer geo_;
  std::shared_ptr<CongestionStateViewController> screen_;
};

TEST_F(CongestionTest, TheMapShowsLiveTrafficUnderTheSearchBarWithItsLegend) {
  open();
  EXPECT_TRUE(mapView().showsTraffic());
  // The map's top edge is the screen's own kMapTop, the position below the search bar.
  EXPECT_EQ(mapView().frame().minY(), CongestionStateViewController::kMapTop);
  EXPECT_EQ(screen_->title(), "Congestion");
  EXPECT_EQ(screen_->locateButton()->frame(), platform::base::Rect(8, 568 - 124, 45, 45));
  EXPECT_FALSE(screen_->waitOverlay().isShowing());
  EXPECT_EQ(markers(), 1u) << "the centre is marked";
}

TEST_F(CongestionTest, UnanimatedMovesAreLookedUpOnceAndAnimatedOnesNot) {
  open();
  const auto first = mapView().centerCoordinate();
  EXPECT_NEAR(first.latitude, platform::device::LocationSimulator::kCityCentreLatitude, 1e-6);

  // An unanimated move removes the old marker at once and starts one look-up, taking the count
  // from 1 to 2. The request's location value begins with the longitude.
  mapView().setCenterCoordinate({30.28, 120.16}, false);
  EXPECT_EQ(markers(), 0u) << "the old marker goes at once";
  settleSearches();
  EXPECT_EQ(lookUps(), 2u);
  EXPECT_EQ(markers(), 1u);
  EXPECT_TRUE(geo_.lastRequest().queryValue("location").starts_with("120.16"));

  // For an animated move, even after one second of clock time the count stays at 2 and the
  // previous marker is kept.
  mapView().setCenterCoordinate({30.26, 120.14}, true);
  clock().advance(1);
  settleSearches();
  EXPECT_EQ(lookUps(), 2u);
  EXPECT_EQ(markers(), 1u);

  // Later fixes leave the map where the user put it.
  platform::device::LocationSimulator::feed(30.25, 120.15);
  // The fix is only delivered once the queue is drained.
  drain();
  settleSearches();
  EXPECT_EQ(lookUps(), 2u);
}

TEST_F(CongestionTest, LocateMeEmptiesTheFieldCentresOnceAndTheOverlayGoesEvenWithoutAMove) {
  open();
  // Setting the text directly starts no suggestion search, unlike type().
  screen_->searchField()->setText("西湖");
  // The map stands on the user already: the centring moves nothing.
  ASSERT_TRUE(finger().tap(*screen_->locateButton()));
  EXPECT_EQ(screen_->searchField()->text(), "");
  settleSearches();
  // The count goes from 1 to 2 although the centre did not move, so locate-me itself triggers one
  // look-up.
  EXPECT_EQ(lookUps(), 2u);
  // After one second the overlay is gone even though no map move ever ended.
  clock().advance(1);
  EXPECT_FALSE(screen_->waitOverlay().isShowing());

  // Moved away, then located: back on the user, looked up once.
  mapView().setCenterCoordinate({30.30, 120.20}, false);
  settleSearches();
  // The look-up's answer waits until the overlay has been seen: on a busy
  // machine it could otherwise come back while the tap is still being played.
  FakeReply held = FakeReply::json(regeocodeAnswer("禾沙市"));
  // A held reply is kept back until releaseAll(), so the overlay is checked while its look-up is
  // still unanswered.
  held.hold = true;
  geo_.on("/geo/regeocode", held);
  ASSERT_TRUE(finger().tap(*screen_->locateButton()));
  EXPECT_TRUE(screen_->waitOverlay().isShowing());
  ASSERT_TRUE(waitFor([&] { return lookUps() == 4u; }));
  // The route is re-scripted before the release so any later look-up gets an answer at once.
  // releaseAll() then answers the held request.
  geo_.on("/geo/regeocode", FakeReply::json(regeocodeAnswer("禾沙市")));
  geo_.releaseAll();
  settleSearches();
  clock().advance(1);
  // The count is still 4 after the return onto the user, so coming back added no look-up of its
  // own.
  EXPECT_EQ(lookUps(), 4u);
  EXPECT_NEAR(mapView().centerCoordinate().latitude, platform::device::LocationSimulator::kCityCentreLatitude, 1e-6);
  EXPECT_FALSE(screen_->waitOverlay().isShowing());

  platform::device::LocationSimulator::feed(30.26, 120.15);
  drain();
  settleSearches();
  EXPECT_EQ(lookUps(), 4u) << "only the first fix after locate-me centres";
}

TEST_F(CongestionTest, TheSearchButtonTakesTheFirstSuggestionOrSaysWhy) {
  open();
  // Empty field.
  ASSERT_TRUE(tapText("Search"));
  EXPECT_EQ(alertTexts(), (std::vector<std::string>{"Alert", "Please enter a place to look up.", "OK"}));
  tapAlertButton(0);

  // No suggestion (yet): a toast, the map stays.
  geo_.on("/geo/poi/keyword", FakeReply::json(placesAnswer(0)));
  type("无此地");
  EXPECT_EQ(screen_->suggestionCount(), 0u);
  // keyWordList() may be null when no suggestion has ever come, so it is checked before
  // superview().
  EXPECT_FALSE(screen_->keyWordList() && screen_->keyWordList()->superview());
  const auto before = mapView().centerCoordinate();
  ASSERT_TRUE(tapText("Search"));
  EXPECT_TRUE(sees("Finding the place, please wait!"));
  EXPECT_EQ(mapView().centerCoordinate(), before);
  clock().advance(2);

  // With suggestions the first is taken, whatever was typed after it came.
  geo_.on("/geo/poi/keyword", FakeReply::json(placesAnswer(2)));
  // The field is emptied first so the typed word is not added to the previous text.
  screen_->searchField()->setText("");
  type("地点");
  EXPECT_EQ(screen_->suggestionCount(), 2u);
  EXPECT_EQ(screen_->keyWordList()->superview(), screen_->view());
  // setText starts no search, so the list still holds the results for the earlier word. The search
  // button then takes place 0, named with index 0 and lying at longitude 120.16.
  screen_->searchField()->setText("别的");
  const size_t lookUpsBefore = lookUps();
  ASSERT_TRUE(tapText("Search"));
  EXPECT_EQ(screen_->searchField()->text(), "地点0");
  EXPECT_FALSE(screen_->keyWordList()->superview());
  EXPECT_NEAR(mapView().centerCoordinate().longitude, 120.16, 1e-6);
  settleSearches();
  // Moving onto the suggestion adds exactly one look-up, which leaves one marker.
  EXPECT_EQ(lookUps(), lookUpsBefore + 1);
  EXPECT_EQ(markers(), 1u);
}

TEST_F(CongestionTest, ReturnNeverMovesTheMapAndSuggestionsComeFromTheLastLookedUpCity) {
  open();
  type("地点");
  // The suggestion request carries the city from the look-up made in open().
  EXPECT_EQ(geo_.lastRequest().queryValue("city"), "禾沙市");
  const auto before = mapView().centerCoordinate();
  // The return key dismisses the keyboard and leaves the centre exactly as it was.
  ASSERT_TRUE(finger().returnKey());
  drain();
  EXPECT_EQ(mapView().centerCoordinate(), before);
  EXPECT_FALSE(screen_->searchField()->isFirstResponder());

  // The next centre lies in another city: the suggestions follow it.
  geo_.on("/geo/regeocode", FakeReply::json(regeocodeAnswer("别市")));
  mapView().setCenterCoordinate({30.30, 120.20}, false);
  settleSearches();
  screen_->searchField()->setText("");
  type("店");
  EXPECT_EQ(geo_.lastRequest().path, "/geo/poi/keyword");
  EXPECT_EQ(geo_.lastRequest().queryValue("city"), "别市");

  // A pick from the list centres on it, without a zoom change.
  const double zoom = mapView().zoomLevel();
  // Index 1 is the second place, at longitude 120.16 + 1 / 100.0 = 120.17.
  screen_->returnSelectData(1);
  EXPECT_NEAR(mapView().centerCoordinate().longitude, 120.17, 1e-6);
  EXPECT_DOUBLE_EQ(mapView().zoomLevel(), zoom);
}

TEST_F(CongestionTest, TheSuggestionsHideTheMapAndItsButtonsUnderThemDownToTheBottom) {
  open();
  type("地点");
  const auto list = screen_->keyWordList();
  ASSERT_TRUE(list && list->superview());
  layout();
  auto& page = *screen_->view();
  // The list's bounds are converted into page coordinates and clipped to the page, so only the
  // part on screen is compared.
  const auto area = list->convert(list->bounds(), &page).intersection(page.bounds());
  // The half-point allowance absorbs rounding of the list's bottom edge.
  EXPECT_GE(area.maxY(), page.bounds().maxY() - 0.5) << "the list reaches the bottom of the screen";

  // The page as shown, and with nothing under the list: inside the list the two are the same.
  mapView().waitForTiles();
  const auto shown = platform::ui::snapshot(page, 1);
  std::vector<std::shared_ptr<platform::ui::View>> hidden;
  // Only direct subviews of the page that are visible and are not the list get hidden. They are
  // restored right after the bare snapshot, and views that were already hidden stay hidden.
  for (const auto& view : page.subviews())
    if (view != list && !view->isHidden()) {
      view->setHidden(true);
      hidden.push_back(view);
    }
  const auto bare = platform::ui::snapshot(page, 1);
  for (const auto& view : hidden) view->setHidden(false);
  int showThrough = 0;
  // A pixel counts when the summed r, g and b differences exceed 0.02. For example, 0.01 in each
  // channel sums to 0.03 and counts, while 0.005 in each sums to 0.015 and does not.
  for (int y = int(area.minY()); y < int(area.maxY()); ++y)
    for (int x = int(area.minX()); x < int(area.maxX()); ++x) {
      const auto a = shown->pixel(x, y), b = bare->pixel(x, y);
      showThrough += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 0.02;
    }
  EXPECT_EQ(showThrough, 0) << "points of the map or its zoom buttons show through the list";
}

// Paints every tile one colour, and every tile of a copy made for a map's live traffic a colour no screen uses.
class TrafficColouredTiles : public map::TileSource {
 public:
  static platform::base::Color plain() { return platform::base::Color::rgba(240, 236, 226); }
  static platform::base::Color traffic() { return platform::base::Color::rgba(255, 0, 255); }
  // By default a source draws plain tiles. Only copies made by withTraffic are built with true.
  explicit TrafficColouredTiles(bool traffic = false) : traffic_(traffic) {}
  // Every tile is a single flat colour whatever its key, so one snapshot pixel tells whether it
  // came from a traffic copy.
  std::shared_ptr<platform::render::Image> drawTile(map::TileKey, double scale) override {
    auto image = platform::render::Image::create(int(256 * scale), int(256 * scale), scale);
    platform::render::Canvas(image).fillRect({0, 0, 256, 256}, traffic_ ? traffic() : plain());
    return image;
  }
  std::shared_ptr<map::TileSource> withTraffic(std::vector<map::TrafficRoad> roads) override {
    // An empty road list gives no traffic copy (nullptr). Any roads give a copy that paints every
    // tile in the traffic colour.
    return roads.empty() ? nullptr : std::make_shared<TrafficColouredTiles>(true);
  }
  void reload() override {}

 private:
  bool traffic_;
};

// The share of a map's pixels in the traffic tiles' colour.
double trafficShare(map::MapView& mapView) {
  // The tiles are waited for so the snapshot is not taken before any tile is drawn.
  mapView.waitForTiles();
  auto image = platform::ui::snapshot(mapView, 1);
  int traffic = 0, all = 0;
  // Every fourth pixel in each direction is sampled. A 100 by 100 image, for example, gives 25 ×
  // 25 = 625 samples.
  for (int y = 0; y < image->pixelHeight(); y += 4)
    for (int x = 0; x < image->pixelWidth(); x += 4, ++all) {
      const auto c = image->pixel(x, y), want = TrafficColouredTiles::traffic();
      // A sample counts only when all three channels lie within 0.02 of the traffic colour.
      traffic += std::abs(c.r - want.r) < 0.02 && std::abs(c.g - want.g) < 0.02 && std::abs(c.b - want.b) < 0.02;
    }
  // An image with no samples gives a share of 0 rather than dividing by zero.
  return all ? double(traffic) / all : 0;
}

TEST_F(CongestionTest, AMapOpenedOverItOrAfterItShowsNoTraffic) {
  // The reply carries one road, so a map that asks for traffic passes a non-empty list to
  // withTraffic and gets the traffic-coloured copy.
  geo_.on("/geo/traffic", FakeReply::json(R"({"status":1,"time":"08:15","roads":[{"name":"中山路",)"
                                          R"("class":"primary","status":3,"speed":14,)"
                                          R"("polyline":"120.150000,30.270000;120.160000,30.270000"}]})"));
  // The service address and default tile source are global and apply to maps made after this
  // point. Both are put back at the end of the test.
  map::MapView::setGeoServiceAddress(geo_.baseUrl() + "geo/");
  map::MapView::setDefaultTileSource(std::make_shared<TrafficColouredTiles>());
  registerAroundMeScreens();
  open();
  // Waits until the traffic reply has been read into the map's state, before measuring the share.
  ASSERT_TRUE(waitFor([&] { return !mapView().trafficState().roads.empty(); }));
  EXPECT_GT(trafficShare(mapView()), 0.5) << "the congestion map shows its traffic";

  // Around Me pushed over the congestion map, then opened again once the congestion map has gone.
  for (bool congestionGone : {false, true}) {
    SCOPED_TRACE(congestionGone ? "after the congestion map" : "over the congestion map");
    if (congestionGone) {
      // The congestion screen is popped, the fixture's pointer is dropped and the queue is
      // drained, so that screen is gone before Around Me is made.
      nav_->popToRootViewControllerAnimated(false);
      screen_.reset();
      drain();
    }
    auto aroundMe = std::dynamic_pointer_cast<ConvenienceViewController>(
        ScreenRegistry::shared().create(ConvenienceViewController::kClassName));
    ASSERT_TRUE(aroundMe);
    push(aroundMe);
    EXPECT_FALSE(aroundMe->GMapView->showsTraffic());
    // An exact 0 is required: not one sampled pixel may carry the traffic colour.
    EXPECT_EQ(trafficShare(*aroundMe->GMapView), 0) << "no tile of Around Me is drawn with traffic";
    if (!congestionGone) {
      nav_->popViewControllerAnimated(false);
      drain();
      // Popping Around Me returns to the congestion map, whose share is checked again.
      EXPECT_GT(trafficShare(mapView()), 0.5) << "back on the congestion map, its traffic shows again";
    }
  }
  map::MapView::setDefaultTileSource(nullptr);
  map::MapView::setGeoServiceAddress("");
}

}  // namespace
}  // namespace hesha::test
