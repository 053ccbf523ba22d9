// "My Favourites", driven like a finger: the three tabs' paging against the
// stand-in server, failures and tab switches against a scripted one, the
// deletes of each tab, unfolding rows and opening a place's feature.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "platform/ui/activity_indicator.h"
#include "platform/ui/button.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/app/FavoriteViewController.h"
#include "src/roles/FavoritePlaceTarget.h"
#include "tests/src/app/support/text_fit.h"
#include "tests/src/app/user_center_lists_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using platform::base::textOf;
using platform::ui::IndexPath;
using Tab = FavoriteViewController::Tab;

// A feature map that takes a place from the favourites.
struct PlaceMap : OpenedScreen, FavoritePlaceTarget {
  using OpenedScreen::OpenedScreen;
  // Each override stores what the favourites screen hands to the map under its own key, so a test
  // compares the whole of received with one expected record.
  void setM_pSearchDataAry(const Record& points) override { received["points"] = points; }
  void setM_pRecodeStr(const std::string& recode) override { received["recode"] = recode; }
  void setM_iComprehensive(int mark) override { received["comprehensive"] = mark; }
  void setSearchGPS(double latitude, double longitude) override { received["gps"] = {latitude, longitude}; }
  void addBicycleStation(const Record& station) override { received["station"] = station; }
  // Starts as an empty object, so a map that was handed nothing equals Record::object().
  Record received = Record::object();
};

// Drives the favourites screen through the shared user-centre list fixture, which supplies
// sign-in, the fake server, navigation, the finger, the clock and the store.
class FavoritesTest : public UserCenterListTest {
 protected:
  // Opens the screen by class name and, when one was made, waits for its first load before handing
  // it back.
  std::shared_ptr<FavoriteViewController> openFavourites() {
    auto screen = open<FavoriteViewController>(FavoriteViewController::kClassName);
    if (screen) settle(screen);
    return screen;
  }
  // Waits until the more row stops loading, runs pending work, moves the clock so overlays fade,
  // then lays out. Only after this are row counts and texts final.
  void settle(const std::shared_ptr<FavoriteViewController>& screen) {
    EXPECT_TRUE(waitFor([&] { return !screen->moreRow().isLoading(); }));
    drain();
    clock().advance(0.4);  // overlays fade out
    layout();
  }
  // Switches tab by tapping its localized title and then settles. The test fails when the title is
  // not on screen.
  void showTab(const std::shared_ptr<FavoriteViewController>& screen, const char* title) {
    clock().advance(1.5);  // a short text on screen takes the touches until it has gone
    ASSERT_TRUE(tapText(platform::ui::localized(title)));
    settle(screen);
  }
  // Counts rows in section 0, which include the more row when it is shown, so ten favourites give
  // 11.
  int rows(const FavoriteViewController& screen) { return screen.table()->numberOfRowsInSection(0); }
  std::string moreText(FavoriteViewController& screen) {
    // The last row is the more row. An empty string comes back when that cell or its label is
    // missing.
    auto cell = rowCell(*screen.table(), rows(screen) - 1);
    return cell && cell->textLabel() ? cell->textLabel()->text() : "";
  }
  // Presses a button of the unfolded row by its tag.
  void press(FavoriteViewController& screen, int tag) {
    // Only an unfolded row shows its buttons, so a press without one fails at once.
    ASSERT_TRUE(screen.unfoldedRow());
    auto cell = rowCell(*screen.table(), *screen.unfoldedRow());
    ASSERT_TRUE(cell);
    auto button = cell->contentView()->viewWithTag(tag);
    ASSERT_TRUE(button) << "no button " << tag;
    ASSERT_TRUE(finger().tap(*button));
    drain();
  }
  // Names the store table that holds the home page tiles, read from config. The Details test fills
  // it.
  std::string tileTable() const { return textOf(config_, "MainPageFileName"); }

  // total: the server's count of the whole list, when the reply gives one.
  static std::string listReply(const Record& rows, std::optional<int> total = std::nullopt) {
    // Builds a successful list reply: success true, no timeout, inner json success true, and the
    // rows under dataGridData. total is added only when given.
    Record grid = {{"rows", rows}};
    if (total) grid["total"] = *total;
    return Record{{"success", true}, {"timeout", false}, {"json", {{"success", true}}}, {"dataGridData", grid}}.dump();
  }
  static Record places(int count) {
    // Makes count places with identities from 3001 upward, names 地点1, 地点2 and so on, and appId
    // "105".
    Record rows = Record::array();
    for (int i = 1; i <= count; ++i)
      rows.push_back(
          {{"coltServPosId", std::to_string(3000 + i)}, {"servPosName", "地点" + std::to_string(i)}, {"appId", "105"}});
    return rows;
  }
};

TEST_F(FavoritesTest, EachTabPagesWithTheMoreRowAndThePull) {
  // Signs in with a user name and password, with no FakeHttpServer set up, so the counts come from
  // the server the fixture has by default: eleven stops, twelve places and four roads.
  signIn("hesha", "hesha2024");
  auto screen = openFavourites();
  ASSERT_TRUE(screen);
  // Bus stops is the tab shown first.
  EXPECT_EQ(screen->shownTab(), Tab::BusStops);
  EXPECT_FALSE(screen->indicator()->isAnimating());
  // Eleven stops: a first page of ten and the more row.
  EXPECT_EQ(rows(*screen), 11);
  EXPECT_EQ(moreText(*screen), "Click or pull to load more");

  // After ten stops, row 10 is the more row. Tapping it loads page 2 with the eleventh stop, so 11
  // stops plus the more row make 12.
  tapRow(*screen->table(), 10);
  settle(screen);
  EXPECT_EQ(rows(*screen), 12);
  EXPECT_EQ(screen->moreRow().page(), 2);
  // The server's last page (one of eleven): the row says there is no more, and a pull asks nothing.
  EXPECT_EQ(moreText(*screen), "No more.");
  // A pull past the bottom on the last page sends nothing: the page stays 2 and the rows stay 12.
  pullUp(*screen->table(), 600);
  settle(screen);
  EXPECT_EQ(screen->moreRow().page(), 2);
  EXPECT_EQ(moreText(*screen), "No more.");
  EXPECT_EQ(rows(*screen), 12);

  // Places: twelve, in pages of ten.
  showTab(screen, "地点");
  EXPECT_EQ(screen->shownTab(), Tab::Places);
  // Twelve places show ten rows plus the more row, still on page 1.
  EXPECT_EQ(rows(*screen), 11);
  EXPECT_EQ(screen->moreRow().page(), 1);

  // Roads: four, all there is: the row says so at once, and nothing asks again.
  showTab(screen, "路段");
  // Four roads plus the more row. The roads tab uses its own no-more text rather than "No more.".
  EXPECT_EQ(rows(*screen), 5);
  EXPECT_EQ(moreText(*screen), platform::ui::localized(FavoriteViewController::kNoMoreFavourites));
  EXPECT_EQ(screen->moreRow().page(), 1);
  // Neither a tap on the more row nor a pull starts a load, the page stays 1, and the bus tab's
  // "No more." never shows.
  tapRow(*screen->table(), 4);
  pullUp(*screen->table(), 300);
  EXPECT_FALSE(screen->moreRow().isLoading());
  EXPECT_EQ(screen->moreRow().page(), 1);
  EXPECT_FALSE(sees("No more."));

  // Coming back from another page starts the tab shown afresh.
  nav_->pushViewController(std::make_shared<OpenedScreen>("Elsewhere"), false);
  nav_->popViewControllerAnimated(false);
  settle(screen);
  EXPECT_EQ(screen->shownTab(), Tab::Roads);
  EXPECT_EQ(rows(*screen), 5);
  EXPECT_EQ(moreText(*screen), platform::ui::localized(FavoriteViewController::kNoMoreFavourites));
}

// Each tab's more row invites loading until the server has said there is no
// more: a page shorter than asked, or the total it gives reached. Then it
// says so in the tab's words, and a tap asks for nothing.
TEST_F(FavoritesTest, TheMoreRowSaysNoMoreOnceTheServerHasSaidSo) {
  logIn("1001");
  // The fake answers by path; each tab's query path comes from the local config.
  FakeHttpServer fake;
  useFakeServer(fake);
  auto cfg = factory()->getLocalCfg();
  // One row that every tab reads as its favourite.
  auto favourites = [](int count) {
    Record rows = Record::array();
    for (int i = 1; i <= count; ++i) {
      const std::string id = std::to_string(5000 + i), name = "收藏" + std::to_string(i);
      rows.push_back({{"coltStaId", id},
                      {"busStaName", name},
                      {"coltServPosId", id},
                      {"servPosName", name},
                      {"appId", "105"},
                      {"coltRoadId", id},
                      {"roadName", name}});
    }
    return rows;
  };
  // For each tab: the title to tap, its query path, and the text its more row shows once nothing
  // is left.
  const struct {
    const char* title;
    std::string path;
    std::string noMore;
  } tabs[] = {
      {"公交站点", fakePath(cfg->getBusStationCollectionQuery()), "No more."},
      {"地点", fakePath(cfg->getWebServiceQuery()), "No more."},
      {"路段", fakePath(cfg->getRoadQuery()), platform::ui::localized(FavoriteViewController::kNoMoreFavourites)}};
  // rows is the page size, total is the reply's total if any, and more says whether the row should
  // still invite. For example, 10 rows with a total of 25 leave 15, so more is true, while 10 rows
  // with a total of 10 end the list.
  const struct {
    const char* why;
    int rows;
    std::optional<int> total;
    bool more;
  } cases[] = {
      {"a short page", 4, std::nullopt, false},
      {"a full page, the total reached", 10, 10, false},
      {"a full page of more", 10, 25, true},
      {"a full page, no total", 10, std::nullopt, true},
  };
  // Every tab first answers with an empty list, so the opening load of the first tab has a reply.
  for (const auto& tab : tabs) fake.on(tab.path, FakeReply::json(listReply(Record::array())));
  auto screen = openFavourites();
  for (const auto& tab : tabs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(tab.title) + ": " + c.why);
      // The reply is set before showTab, so the tab's fresh first page is this case's. Tapping a
      // tab's title again reloads it, as the row count shows.
      fake.on(tab.path, FakeReply::json(listReply(favourites(c.rows), c.total)));
      showTab(screen, tab.title);
      ASSERT_EQ(rows(*screen), c.rows + 1);
      EXPECT_EQ(moreText(*screen), c.more ? "Click or pull to load more" : tab.noMore);
      // Counts requests around a tap on the more row. There is one more request only when the row
      // still invited loading.
      const size_t asked = fake.requestCount();
      tapRow(*screen->table(), c.rows);
      settle(screen);
      EXPECT_EQ(fake.requestCount(), asked + (c.more ? 1 : 0)) << "a tap on the row";
    }
  }
}

TEST_F(FavoritesTest, AFailedPageRollsBackAndATabSwitchDropsTheOldList) {
  logIn("1001");
  FakeHttpServer fake;
  useFakeServer(fake);
  auto cfg = factory()->getLocalCfg();
  const std::string busPath = fakePath(cfg->getBusStationCollectionQuery());
  const std::string placePath = fakePath(cfg->getWebServiceQuery());
  fake.on(busPath, FakeReply::json(listReply(Record::array())));
  // Ten places fill a first page with no total, so the more row invites page 2.
  fake.on(placePath, FakeReply::json(listReply(places(10))));
  auto screen = openFavourites();
  showTab(screen, "地点");
  ASSERT_EQ(rows(*screen), 11);

  // Page 2 fails: the page number goes back and the row invites again; a
  // second tap while it is on its way asks nothing.
  FakeReply failing = FakeReply::json("{}", 500);
  // A held reply keeps the request open until it is released, so the test can tap again while it
  // is in flight.
  failing.hold = true;
  fake.on(placePath, failing);
  const size_t before = fake.requestCount();
  tapRow(*screen->table(), 10);
  // While page 2 is on its way the row reads "Loading...". The second tap sends nothing, as the
  // count of one below shows.
  EXPECT_EQ(moreText(*screen), "Loading...");
  tapRow(*screen->table(), 10);
  ASSERT_TRUE(fake.waitForHeld(1));
  fake.releaseAll();
  settle(screen);
  EXPECT_EQ(fake.requestCount(), before + 1);
  // The failed request asked for page 2 through its form field.
  EXPECT_EQ(fake.lastRequest().formValue("page"), "2");
  EXPECT_EQ(alertMessage(), "Network failure. Please try later.");
  dismissAlerts();
  // After the failure the page goes back to 1, so the next tap asks for page 2 again.
  EXPECT_EQ(screen->moreRow().page(), 1);
  EXPECT_EQ(moreText(*screen), "Click or pull to load more");
  EXPECT_EQ(rows(*screen), 11);

  // A page of places still on its way when the user switches to bus stops is
  // cancelled: its reply says nothing and touches nothing of the bus list,
  // whose first page is still loading.
  FakeReply slow = FakeReply::json(listReply(places(10)));
  slow.hold = true;
  fake.on(placePath, slow);
  // Starts page 2 of places and keeps it held.
  tapRow(*screen->table(), 10);
  ASSERT_TRUE(fake.waitForHeld(1));
  FakeReply busPage = FakeReply::json(listReply(Record::array({{{"coltStaId", "2001"}, {"busStaName", "市民中心"}}})));
  busPage.hold = true;
  fake.on(busPath, busPage);
  // As in showTab, the clock moves first so the tab title takes the tap.
  clock().advance(1.5);
  ASSERT_TRUE(tapText(platform::ui::localized("公交站点")));
  // Two held requests: the places page and the bus stops' first page.
  ASSERT_TRUE(fake.waitForHeld(2));
  drain();  // the cancelled places page has answered by now
  // The cancelled places reply raised no alert.
  EXPECT_EQ(alertMessage(), "");
  // The bus stops' first page is still held, so the indicator runs and the more row is loading.
  EXPECT_TRUE(screen->indicator()->isAnimating());
  EXPECT_TRUE(screen->moreRow().isLoading());
  fake.releaseAll();
  settle(screen);
  EXPECT_FALSE(screen->indicator()->isAnimating());
  EXPECT_EQ(screen->shownTab(), Tab::BusStops);
  // Only the bus page's single stop is shown, on page 1. Nothing of the places page reached this
  // list.
  EXPECT_EQ(screen->stops().size(), 1u);
  EXPECT_EQ(rows(*screen), 2);
  EXPECT_EQ(screen->moreRow().page(), 1);
}

TEST_F(FavoritesTest, RepliesWithoutSuccessCloseTheListOrSayThereIsNothing) {
  logIn("1001");
  FakeHttpServer fake;
  useFakeServer(fake);
  auto cfg = factory()->getLocalCfg();
  const std::string placePath = fakePath(cfg->getWebServiceQuery());
  fake.on(fakePath(cfg->getBusStationCollectionQuery()), FakeReply::json(listReply(Record::array())));
  // This reply has no top-level success, and its inner json says success false.
  fake.on(placePath, FakeReply::json(R"({"json":{"success":false},"dataGridData":{"rows":[]}})"));
  auto screen = openFavourites();
  showTab(screen, "地点");
  // On a first page, a reply without success brings up this alert, and the test expects this same
  // text on the places tab.
  EXPECT_EQ(alertMessage(), "No roads saved as favourites.");
  dismissAlerts();

  fake.on(placePath, FakeReply::json(listReply(places(10))));
  showTab(screen, "地点");
  ASSERT_EQ(rows(*screen), 11);
  // The same reply for page 2 raises no alert. Instead the more row says there is no more, and the
  // page stays 1.
  fake.on(placePath, FakeReply::json(R"({"json":{"success":false},"dataGridData":{"rows":[]}})"));
  tapRow(*screen->table(), 10);
  settle(screen);
  EXPECT_EQ(alertMessage(), "");
  EXPECT_EQ(moreText(*screen), platform::ui::localized(FavoriteViewController::kNoMoreFavourites));
  EXPECT_EQ(screen->moreRow().page(), 1);
}

TEST_F(FavoritesTest, ClearDeletesTheFavouriteOnEachTab) {
  // favourite is the single row the tab's list returns. rowsAfter is the row count after the
  // press: 2 means the favourite plus the more row, and 0 means the table emptied.
  struct Case {
    const char* name;
    Tab tab;
    const char* tabTitle;
    Record favourite;
    std::optional<FakeReply> reply;  // none: the delete must not be sent
    int rowsAfter;
    std::string alert;
  };
  // A success of 1 counts as success, as the deleted cases show.
  const FakeReply ok = FakeReply::json(R"({"success":1,"message":"删除成功"})");
  const FakeReply refused = FakeReply::json(R"({"success":false,"message":"收藏不存在"})");
  const FakeReply broken = FakeReply::json("{}", 500);
  const Record bus = {{"coltStaId", "2001"}, {"busStaName", "市民中心"}};
  const Record place = {{"coltServPosId", "3001"}, {"servPosName", "湖滨停车场"}, {"appId", "105"}};
  const Record road = {{"coltRoadId", "4001"}, {"roadName", "延安路"}, {"state", "A"}};
  // The same reply brings different alerts per tab. A refusal shows the server's message on bus
  // stops and "Delete failed" on places and roads. A failed request alerts nothing on bus stops
  // but shows the network text on places. A favourite without an identity fails without sending
  // anything.
  const Case cases[] = {
      {"bus stop deleted", Tab::BusStops, "公交站点", bus, ok, 0, ""},
      {"bus stop refused: the server's words", Tab::BusStops, "公交站点", bus, refused, 2, "收藏不存在"},
      {"bus stop, failed request: nothing shown", Tab::BusStops, "公交站点", bus, broken, 2, ""},
      {"bus stop without identity",
       Tab::BusStops,
       "公交站点",
       {{"busStaName", "无编号"}},
       std::nullopt,
       2,
       "Delete failed"},
      {"place deleted", Tab::Places, "地点", place, ok, 0, ""},
      {"place refused", Tab::Places, "地点", place, refused, 2, "Delete failed"},
      {"place, failed request", Tab::Places, "地点", place, broken, 2, "Network failure. Please try later."},
      {"road deleted", Tab::Roads, "路段", road, ok, 0, ""},
      {"road refused", Tab::Roads, "路段", road, refused, 2, "Delete failed"},
      {"road without identity",
       Tab::Roads,
       "路段",
       {{"roadName", "无编号"}, {"coltRoadId", ""}},
       std::nullopt,
       2,
       "Delete failed"},
  };
  logIn("1001");
  FakeHttpServer fake;
  useFakeServer(fake);
  auto cfg = factory()->getLocalCfg();
  const std::string listPaths[] = {fakePath(cfg->getBusStationCollectionQuery()), fakePath(cfg->getWebServiceQuery()),
                                   fakePath(cfg->getRoadQuery())};
  const std::string deletePaths[] = {fakePath(cfg->getBusStationCollectionDelete()),
                                     fakePath(cfg->getWebServiceDelete()), fakePath(cfg->getRoadDelet())};
  const char* identities[] = {"coltStaId", "coltServPosId", "coltRoadId"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the root, so openFavourites makes a fresh screen.
    nav_->popToRootViewControllerAnimated(false);
    // The tab's value indexes listPaths, deletePaths and identities, so those arrays follow the
    // enum's order: bus stops, places, roads.
    const size_t t = size_t(c.tab);
    // Every list answers empty, then the case's tab gets its one favourite.
    for (const auto& path : listPaths) fake.on(path, FakeReply::json(listReply(Record::array())));
    fake.on(listPaths[t], FakeReply::json(listReply(Record::array({c.favourite}))));
    // Cases with no reply still have the delete path answered, and held, so the request count
    // below shows whether a delete was sent.
    FakeReply reply = c.reply.value_or(ok);
    reply.hold = true;
    fake.on(deletePaths[t], reply);
    auto screen = openFavourites();
    // Bus stops show first, so only the other tabs need a switch.
    if (c.tab != Tab::BusStops) showTab(screen, c.tabTitle);
    ASSERT_EQ(rows(*screen), 2);
    tapRow(*screen->table(), 0);
    // Tapping row 0 unfolds it and shows its Clear button.
    ASSERT_EQ(screen->unfoldedRow(), 0);

    const size_t before = fake.requestCount();
    // Each tab's cell gives its clear button its own tag.
    press(*screen, c.tab == Tab::BusStops ? FavoriteCell::kBusClearTag
                   : c.tab == Tab::Places ? FavoriteCell::kPlaceClearTag
                                          : FavoriteCell::kRoadClearTag);
    if (c.reply) {
      ASSERT_TRUE(fake.waitForHeld(1));
      // The delete sends the favourite's identity under the same field name the list used.
      EXPECT_EQ(fake.lastRequest().formValue(identities[t]), textOf(c.favourite, identities[t]));
      fake.releaseAll();
      // Waits until the held reply is out and no progress HUD remains on the screen, so the list
      // and alert are final.
      ASSERT_TRUE(waitFor(
          [&] { return fake.heldCount() == 0 && platform::ui::ProgressHUD::visibleHUDs(*screen->view()).empty(); }));
      drain();
    }
    EXPECT_EQ(fake.requestCount(), before + (c.reply ? 1 : 0));
    EXPECT_EQ(rows(*screen), c.rowsAfter);
    // A row stays unfolded only while the favourite is still listed.
    EXPECT_EQ(screen->unfoldedRow().has_value(), c.rowsAfter != 0);
    EXPECT_EQ(alertMessage(), c.alert);
    dismissAlerts();
  }
}

TEST_F(FavoritesTest, ClearDeletesOnlyWhenTheFingerLiftsOverIt) {
  logIn("1001");
  FakeHttpServer fake;
  useFakeServer(fake);
  auto cfg = factory()->getLocalCfg();
  fake.on(fakePath(cfg->getBusStationCollectionQuery()),
          FakeReply::json(listReply(Record::array({{{"coltStaId", "2001"}, {"busStaName", "市民中心"}}}))));
  fake.on(fakePath(cfg->getBusStationCollectionDelete()), FakeReply::json(R"({"success":1})"));
  auto screen = openFavourites();
  tapRow(*screen->table(), 0);
  auto cell = rowCell(*screen->table(), 0);
  auto clear = cell->contentView()->viewWithTag(FavoriteCell::kBusClearTag);
  ASSERT_TRUE(clear);
  const size_t before = fake.requestCount();

  // Landing on "Clear" and sliding off it deletes nothing.
  const auto centre = platform::ui::TouchDriver::centerOf(*clear);
  // Touching down alone sends nothing. Moving 120 points off the button before lifting cancels the
  // press.
  finger().touchDown(centre);
  drain();
  EXPECT_EQ(fake.requestCount(), before);
  finger().touchMove({centre.x, centre.y + 120});
  finger().touchUp();
  drain();
  EXPECT_EQ(fake.requestCount(), before);
  EXPECT_EQ(rows(*screen), 2);

  // Lifting over it deletes.
  ASSERT_TRUE(finger().tap(*clear));
  // A full tap sends one delete, and the list empties, more row included.
  ASSERT_TRUE(waitFor([&] { return fake.requestCount() == before + 1 && rows(*screen) == 0; }));
}

TEST_F(FavoritesTest, EachTabStartsAtItsTopAndARoadsStateSitsBesideItsIcon) {
  logIn("1001");
  FakeHttpServer fake;
  useFakeServer(fake);
  auto cfg = factory()->getLocalCfg();
  Record stops = Record::array();
  for (int i = 1; i <= 10; ++i)
    stops.push_back({{"coltStaId", std::to_string(i)}, {"busStaName", "站" + std::to_string(i)}});
  fake.on(fakePath(cfg->getBusStationCollectionQuery()), FakeReply::json(listReply(stops)));
  fake.on(fakePath(cfg->getWebServiceQuery()), FakeReply::json(listReply(places(10))));
  fake.on(
      fakePath(cfg->getRoadQuery()),
      FakeReply::json(listReply(Record::array({{{"coltRoadId", "4001"}, {"roadName", "延安路"}, {"state", "A"}}}))));
  auto screen = openFavourites();
  auto& table = *screen->table();
  // Scrolls the bus stops 300 points down. The places tab must still open at its top.
  table.setContentOffset({0, 300}, false);
  showTab(screen, "地点");
  EXPECT_EQ(table.contentOffset().y, 0);
  // The first place shown is the first in the reply.
  EXPECT_EQ(screen->places()[0].name, "地点1");

  showTab(screen, "路段");
  tapRow(table, 0);
  // roadStateFor maps a state code to a text key, and localized gives what the label shows.
  const std::string stateText = platform::ui::localized(FavoriteCell::roadStateFor("A").text);
  std::shared_ptr<platform::ui::Label> stateLabel;
  for (const auto& view : rowCell(table, 0)->contentView()->subviews())
    if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(view); label && label->text() == stateText)
      stateLabel = label;
  ASSERT_TRUE(stateLabel);
  // At x 42 and 250 wide, on the line through the middle of the 15-point icon at y 50.
  EXPECT_EQ(stateLabel->frame().x(), 42);
  EXPECT_EQ(stateLabel->frame().width(), 320 - 70);
  EXPECT_DOUBLE_EQ(stateLabel->frame().midY(), 50 + 7.5);
}

TEST_F(FavoritesTest, EveryRoadStateShowsWhole) {
  // Chinese is set so the state texts that must fit are the Chinese ones.
  platform::ui::setLanguage("zh-Hans");
  logIn("1001");
  FakeHttpServer fake;
  useFakeServer(fake);
  auto cfg = factory()->getLocalCfg();
  const char* states[] = {"A", "B", "C", "D", "E"};
  Record roads = Record::array();
  for (const char* state : states)
    roads.push_back({{"coltRoadId", std::string("40") + state}, {"roadName", "中山路"}, {"state", state}});
  fake.on(fakePath(cfg->getBusStationCollectionQuery()), FakeReply::json(listReply(Record::array())));
  fake.on(fakePath(cfg->getRoadQuery()), FakeReply::json(listReply(roads)));
  auto screen = openFavourites();
  showTab(screen, "路段");
  auto& table = *screen->table();
  for (int row = 0; row < int(std::size(states)); ++row) {
    tapRow(table, row);
    // Lays out after unfolding, so the fit check sees the final frames.
    layout();
    auto cell = rowCell(table, row);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(sees(platform::ui::localized(FavoriteCell::roadStateFor(states[row]).text)));
    // The failure names the state whose cell shows cut-off text.
    EXPECT_TRUE(showsNoCutText(*cell)) << "state " << states[row];
  }
}

TEST_F(FavoritesTest, ADeleteOnTheStandInServerIsGoneForGood) {
  signIn("hesha", "hesha2024");
  auto screen = openFavourites();
  ASSERT_EQ(rows(*screen), 11);
  // Keeps the first stop's identity, to check it is absent after reopening.
  const std::string deleted = screen->stops()[0].identity;
  tapRow(*screen->table(), 0);
  press(*screen, FavoriteCell::kBusClearTag);
  // Ten of the eleven stops were shown, so deleting one leaves nine.
  ASSERT_TRUE(waitFor([&] { return screen->stops().size() == 9; }));
  nav_->popToRootViewControllerAnimated(false);

  // Reopening reloads from page 1. The ten stops that remain fill it, and page 2 brings no more,
  // so the size stays 10.
  screen = openFavourites();
  ASSERT_EQ(screen->stops().size(), 10u);
  tapRow(*screen->table(), 10);
  settle(screen);
  ASSERT_EQ(screen->stops().size(), 10u);
  // The deleted identity is on neither page.
  for (const auto& stop : screen->stops()) EXPECT_NE(stop.identity, deleted);
}

TEST_F(FavoritesTest, ATapUnfoldsOneRowAtATime) {
  signIn("hesha", "hesha2024");
  auto screen = openFavourites();
  auto& table = *screen->table();
  const FavoriteStop first = screen->stops()[0];
  // An unfolded stop shows its line name, a colon, the first stop, an arrow and the last stop.
  const std::string line = first.lineName + ": " + first.firstStop + " → " + first.lastStop;
  EXPECT_FALSE(sees(line));

  tapRow(table, 0);
  EXPECT_EQ(screen->unfoldedRow(), 0);
  // An unfolded bus row is 120 high and a folded one is 59.
  EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath(IndexPath::forRow(0, 0)).size.height, 120);
  EXPECT_TRUE(sees(line));
  EXPECT_TRUE(sees("Clear"));

  // Tapping another row moves the unfolding there, so only one row is unfolded at a time.
  tapRow(table, 1);
  EXPECT_EQ(screen->unfoldedRow(), 1);
  EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath(IndexPath::forRow(0, 0)).size.height, 59);
  EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath(IndexPath::forRow(1, 0)).size.height, 120);
  EXPECT_FALSE(std::dynamic_pointer_cast<FavoriteCell>(rowCell(table, 0))->isUnfolded());
  EXPECT_TRUE(std::dynamic_pointer_cast<FavoriteCell>(rowCell(table, 1))->isUnfolded());

  // Tapping the unfolded row folds it again.
  tapRow(table, 1);
  EXPECT_FALSE(screen->unfoldedRow());
  EXPECT_FALSE(sees("Clear"));

  // A road section unfolded shows its traffic state; a place row is 104 high.
  showTab(screen, "路段");
  const std::string state = screen->roads()[0].state;
  tapRow(table, 0);
  EXPECT_TRUE(sees(platform::ui::localized(FavoriteCell::roadStateFor(state).text)));
  showTab(screen, "地点");
  // Switching tabs folds any unfolded row.
  EXPECT_FALSE(screen->unfoldedRow());
  tapRow(table, 0);
  EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath(IndexPath::forRow(0, 0)).size.height, 104);
  EXPECT_TRUE(sees("Details"));
}

TEST_F(FavoritesTest, DetailsOpensAPlacesFeatureWhileItsTileIsOn) {
  // tile is the home tile's state stored for the appId, with none meaning no tile row. opened is
  // the class on top afterwards, and received is what the opened map was handed.
  struct Case {
    const char* name;
    std::string appId;
    std::optional<std::string> tile;
    std::string opened;  // class on top of the navigation afterwards
    std::string alert;
    Record received;
  };
  const Record place = {{"coltServPosId", "3007"}, {"servPosName", "湖滨停车场"}, {"geoLat", "30.274"},
                        {"geoLon", "120.155"},     {"address", "湖滨路1号"},      {"officePhone", "0571-1234"},
                        {"servPosCode", "B012"},   {"servPosType", "J"}};
  const Record point = {{"_location", "120.155,30.274"},
                        {"_name", "湖滨停车场"},
                        {"address", "湖滨路1号"},
                        {"tel", "0571-1234"},
                        {"servPosType", "J"},
                        {"pass", "pass"}};
  const std::string stopped = FavoriteViewController::kFeatureStoppedText;
  const std::string maintenance = FavoriteViewController::kMaintenanceText;
  // Tile "A" opens the feature. "X" alerts the stopped text, while "B" or no tile alerts
  // maintenance. An unknown appId opens nothing and alerts nothing. Parking gets a recode of
  // fromParkingFav, latitude, longitude and name, each followed by a comma. Bicycles get a mark,
  // the GPS point and the station record. Service stations and around me each get the single map
  // point.
  const Case cases[] = {
      {"parking on",
       "105",
       "A",
       "ParkingViewController",
       "",
       {{"recode", "fromParkingFav,30.274,120.155,湖滨停车场,"}}},
      {"parking withdrawn", "105", "X", FavoriteViewController::kClassName, stopped, Record::object()},
      {"parking under maintenance", "105", "B", FavoriteViewController::kClassName, maintenance, Record::object()},
      {"parking without a tile", "105", std::nullopt, FavoriteViewController::kClassName, maintenance,
       Record::object()},
      {"bicycles on",
       "103",
       "A",
       "PublicBicycleViewController",
       "",
       {{"comprehensive", 1},
        {"gps", {30.274, 120.155}},
        {"station",
         {{"address", "湖滨路1号"},
          {"_name", "湖滨停车场"},
          {"bike_site_code", "B012"},
          {"coltServPosId", "3007"},
          {"_location", "120.155,30.274"}}}}},
      {"service stations on", "111", "A", "DriversTrainingViewController", "", {{"points", Record::array({point})}}},
      {"around me on", "115", "A", "ConvenienceViewController", "", {{"points", Record::array({point})}}},
      {"no such feature", "999", "A", FavoriteViewController::kClassName, "", Record::object()},
  };
  logIn("1001");
  FakeHttpServer fake;
  useFakeServer(fake);
  auto cfg = factory()->getLocalCfg();
  fake.on(fakePath(cfg->getBusStationCollectionQuery()), FakeReply::json(listReply(Record::array())));
  std::shared_ptr<PlaceMap> made;
  for (const char* name : {"ParkingViewController", "PublicBicycleViewController", "DriversTrainingViewController",
                           "ConvenienceViewController"})
    provideScreen(name, [&made, name](const std::string&) {
      made = std::make_shared<PlaceMap>(name);
      return made;
    });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nav_->popToRootViewControllerAnimated(false);
    made.reset();
    // Empties the tile table, then stores one tile for the appId when the case has one.
    store()->eraseTable(tileTable());
    if (c.tile) store()->insertData(tileTable(), "tile", "1", "Feature", "Feature", c.appId, *c.tile);
    Record withApp = place;
    // The appId decides which feature Details opens.
    withApp["appId"] = c.appId;
    fake.on(fakePath(cfg->getWebServiceQuery()), FakeReply::json(listReply(Record::array({withApp}))));
    auto screen = openFavourites();
    showTab(screen, "地点");
    tapRow(*screen->table(), 0);
    const size_t asked = fake.requestCount();
    press(*screen, FavoriteCell::kPlaceDetailsTag);
    // Moves the clock a second and runs pending work, so any navigation or alert has happened.
    clock().advance(1);
    drain();
    EXPECT_EQ(topClass(), c.opened);
    EXPECT_EQ(alertMessage(), c.alert.empty() ? "" : platform::ui::localized(c.alert));
    dismissAlerts();
    // When no screen was made, received reads as an empty object.
    EXPECT_EQ(made ? made->received : Record::object(), c.received);
    // Back on the list, nothing reloads: the list stays as it was.
    if (topClass() != FavoriteViewController::kClassName) {
      nav_->popViewControllerAnimated(false);
      drain();
    }
    // Nothing from the Details press through coming back sends a request.
    EXPECT_EQ(fake.requestCount(), asked);
    EXPECT_EQ(screen->places().size(), 1u);
  }
}

TEST_F(FavoritesTest, LoggedOutAsksForNothingAndALapsedLoginPrompts) {
  FakeHttpServer fake;
  useFakeServer(fake);
  auto cfg = factory()->getLocalCfg();
  // This reply says success false and timeout true.
  fake.on(fakePath(cfg->getBusStationCollectionQuery()),
          FakeReply::json(R"({"success":false,"timeout":true,"json":{"success":false}})"));
  auto screen = openFavourites();
  // When logged out, opening sends nothing, stops the indicator, shows "Please log in." and lists
  // no rows.
  EXPECT_EQ(fake.requestCount(), 0u);
  EXPECT_FALSE(screen->indicator()->isAnimating());
  EXPECT_TRUE(sees("Please log in."));
  EXPECT_EQ(rows(*screen), 0);
  nav_->popToRootViewControllerAnimated(false);

  logIn("1001");
  screen = openFavourites();
  // Once logged in, the one bus stop request gets the timed-out reply and shows the lapsed-login
  // message.
  EXPECT_EQ(fake.requestCount(), 1u);
  EXPECT_EQ(alertMessage(), std::string(ExamplesOfobjects::kLoginOutMessage));
  EXPECT_FALSE(screen->indicator()->isAnimating());
  dismissAlerts();
}

}  // namespace
}  // namespace hesha::test
