// The launcher: tiles, page dots, the grid's geometry, holding and edit mode,
// deleting and the stored record, and the screen's answers to a tapped tile.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/store/user_defaults.h"
#include "platform/ui/badge_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "server/citysim.h"
#include "server/store.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/side_menu_deck.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/BusCollectionOption.h"
#include "src/app/LauncherPageControl.h"
#include "src/app/LauncherViewController.h"
#include "src/bus/BusCollectionViewController.h"
#include "tests/src/app/support/app_test_env.h"
#include "tests/src/app/support/launch_test_env.h"

namespace hesha::test {
namespace {

namespace ui = platform::ui;
using platform::base::Point;
using platform::base::Rect;
using platform::base::Record;
using platform::store::UserDefaults;

// Builds one tile in the shape the launcher stores it: the image name is the same for phone and
// tablet, the title doubles as controllerTitle, deletable is written as the string "1" or "0", and
// LauncherItemVersion is 2, the version the restore test sets against a version-3 record that is
// not brought back.
Record tileRecord(const std::string& title, const std::string& state = "A", bool deletable = true,
                  const std::string& controller = "", const std::string& tag = "101") {
  return {{"title", title},         {"image", "BusRootViewController"}, {"iPadImage", "BusRootViewController"},
          {"deletable", deletable ? "1" : "0"}, {"controller", controller}, {"controllerTitle", title},
          {"controllerTag", tag},   {"controllerState", state},   {"LauncherItemVersion", 2}};
}

// One page is a plain array of tiles titled from T<from> upward, each in state "A"; for example
// pageOf(3, 4) gives T4, T5 and T6.
Record pageOf(int count, int from = 0) {
  Record page = Record::array();
  for (int i = 0; i < count; ++i) page.push_back(tileRecord("T" + std::to_string(from + i)));
  return page;
}

// ---- tiles and dots (no server needed) ----

TEST(LauncherItemTest, GreyVariantBadgeAndCloseButton) {
  // State "B" makes the tile grey: image() is the base name with "1" appended ("Home_bus" becomes
  // "Home_bus1"), while baseImage() keeps the name without it.
  auto grey = LauncherItem::create("Bus", "Home_bus", "BusRootViewController", "101", "B", false);
  EXPECT_EQ(grey->image(), "Home_bus1");
  EXPECT_EQ(grey->baseImage(), "Home_bus");
  EXPECT_EQ(grey->controllerTitle(), "Bus");

  auto tile = LauncherItem::create("Bus", "Home_bus", "BusRootViewController", "101", "A", true);
  tile->setFrame({{0, 0}, {80, 80}});
  tile->layoutItem();
  auto image = tile->imageView()->frame();
  tile->setBadgeText("3");
  ASSERT_TRUE(tile->badge());
  auto badge = tile->badge()->frame();
  // The badge overhangs the image's right edge by 6 points: with the image's right edge at 70 and
  // a 20-point badge, the badge starts at 56 and ends at 76.
  EXPECT_DOUBLE_EQ(badge.origin.x, image.origin.x + image.size.width - (badge.size.width - 6));
  EXPECT_DOUBLE_EQ(badge.origin.y, image.origin.y - 6);
  EXPECT_EQ(tile->badgeText(), "3");
  // Empty text removes the badge view altogether rather than leaving an empty one.
  tile->setBadgeText("");
  EXPECT_FALSE(tile->badge());
  EXPECT_EQ(tile->closeButton()->superview().get(), tile.get());
  // The close button is 30 by 30, its origin 10 points up and to the left of the image's origin.
  EXPECT_EQ(tile->closeButton()->frame(), (Rect{{image.origin.x - 10, image.origin.y - 10}, {30, 30}}));

  // With deletable false, layoutItem leaves the close button out of the tile's subviews.
  auto fixed = LauncherItem::create("Bus", "Home_bus", "", "101", "A", false);
  fixed->setFrame({{0, 0}, {80, 80}});
  fixed->layoutItem();
  EXPECT_FALSE(fixed->closeButton()->superview());

  // A tile with no image and no controller gets no subviews at all, not even a close button,
  // although it is marked deletable.
  auto blank = LauncherItem::create("Blank", "", "", "1", "A", true);
  blank->layoutItem();
  EXPECT_TRUE(blank->subviews().empty());
}

TEST(LauncherPageControlTest, DotsPagesAndLimits) {
  LauncherPageControl dots;
  dots.setFrame({{0, 0}, {320, 20}});
  dots.setNumberOfPages(3);
  auto frames = dots.dotFrames();
  ASSERT_EQ(frames.size(), 3u);
  // Dots follow each other 17 points apart, the first at x 140 in a 320-point control.
  EXPECT_EQ(frames[0].origin, (Point{140, 7}));
  EXPECT_EQ(frames[1].origin.x, 157);
  EXPECT_EQ(frames[2].origin.x, 174);
  // A count of 21 leaves the number of pages at 3, the value already set.
  dots.setNumberOfPages(21);
  EXPECT_EQ(dots.numberOfPages(), 3);
  // The current page is clamped into 0 to pages−1: 7 becomes 2 and −4 becomes 0.
  dots.setCurrentPage(7);
  EXPECT_EQ(dots.currentPage(), 2);
  dots.setCurrentPage(-4);
  EXPECT_EQ(dots.currentPage(), 0);
  // A single page hides the control but still yields its one dot frame; only hidesForSinglePage
  // removes the frame too.
  dots.setNumberOfPages(1);
  EXPECT_TRUE(dots.isHidden());
  EXPECT_EQ(dots.dotFrames().size(), 1u);
  dots.setHidesForSinglePage(true);
  EXPECT_TRUE(dots.dotFrames().empty());
}

class LauncherPageTapTest : public MainLoopTest {};

TEST_F(LauncherPageTapTest, TapsMoveOnePageWithinTheEnds) {
  auto window = std::make_shared<ui::Window>(Rect{{0, 0}, {320, 568}});
  auto dots = std::make_shared<LauncherPageControl>();
  dots->setFrame({{0, 100}, {320, 20}});
  window->addSubview(dots);
  dots->setNumberOfPages(3);
  int changes = 0;
  dots->addAction([&](ui::Control&, const ui::Event*) { ++changes; }, ui::ControlEvent::ValueChanged);
  ui::TouchDriver finger(window);
  struct Case {
    Point at;
    int expected;
  };
  // A tap left of the centre steps back one page and a tap right of it steps forward, held within
  // the ends: from 0 the cases give 0, 1, 2, 2 (already last) and 1.
  for (auto [at, expected] : {Case{{40, 110}, 0}, Case{{280, 110}, 1}, Case{{280, 110}, 2}, Case{{280, 110}, 2},
                              Case{{40, 110}, 1}}) {
    finger.tap(at);
    EXPECT_EQ(dots->currentPage(), expected);
  }
  // ValueChanged fires for all five taps, including the two that leave the page where it was.
  EXPECT_EQ(changes, 5);
}

// ---- the grid and its screen ----

class LauncherTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The name of the main page's table, or empty when the config has none; the tile rows inserted
    // by the tests go into it.
    table_ = factory()->getLocalCfg()->getMainPageSqliteFile().value_or("");
  }
  void TearDown() override {
    // The test's own references to the screen and its navigation controller are dropped before
    // AppTest::TearDown runs.
    screen_.reset();
    nav_.reset();
    AppTest::TearDown();
  }

  void storePages(const Record& pages, std::optional<int64_t> immovable = std::nullopt) {
    // The immovable count is only written when given, so a call without it leaves any earlier
    // value in the defaults.
    LauncherViewController::saveToUserDefaults(pages, LauncherView::kPagesKey);
    if (immovable) LauncherViewController::saveToUserDefaults(*immovable, LauncherView::kImmovableKey);
  }

  // The launcher screen in a navigation controller as the window's root, appeared.
  std::shared_ptr<LauncherView> open() {
    screen_ = std::make_shared<LauncherViewController>();
    nav_ = std::make_shared<ui::NavigationController>(screen_);
    window()->setRootViewController(nav_);
    // viewDidAppear is called by hand between two layout passes, so what the screen adds on
    // appearing, such as the strip's explanation overlay, is placed before the test looks at it.
    layout();
    screen_->viewDidAppear(false);
    layout();
    return screen_->launcherView();
  }

  // What a restart would read back from the user defaults' file.
  Record storedPages() const {
    // A fresh UserDefaults on the same file shows what was actually saved rather than what the
    // standard instance holds in memory; a missing key gives an empty Record.
    UserDefaults fresh(UserDefaults::standard()->file());
    return fresh.record(LauncherView::kPagesKey).value_or(Record());
  }
  std::vector<std::string> titles(const LauncherView& grid, size_t page = 0) const {
    std::vector<std::string> out;
    for (const auto& item : grid.pages()[page]) out.push_back(item->title());
    return out;
  }
  // A point on the tile clear of its close button (top left of the image).
  Point centreOf(const ui::View& view) {
    auto c = ui::TouchDriver::centerOf(view);
    return {c.x + 25, c.y + 25};
  }
  void showBusStrip() {
    // Logged in, with showBusData set to "1" and a bus row in the main page table, the grid shows
    // the strip and its top band grows from 145 to 271.
    logIn();
    setKeyValue("showBusData", "1");
    factory()->getReadSqliteData()->insertData(table_, "bus", "1", "BusRootViewController", "Bus", "101", "A");
  }

  std::string table_;
  std::shared_ptr<LauncherViewController> screen_;
  std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(LauncherTest, GeometryOfTheGridWithAndWithoutTheStrip) {
  struct Case {
    int tiles;
    bool strip;
    Rect addButton;
    double contentHeight;
  };
  // Content height is the band plus 80 per row plus 40, counting the add button's slot: 0 tiles
  // and the button fill one row (145 + 80 + 40 = 265), 13 tiles and the button fill four (145 +
  // 320 + 40 = 505).
  for (const auto& c : {Case{0, false, {{5, 145}, {62, 62}}, 265}, Case{0, true, {{5, 271}, {62, 62}}, 391},
                        Case{13, false, {{100, 405}, {45, 45}}, 505}, Case{13, true, {{90, 531}, {45, 45}}, 631}}) {
    SCOPED_TRACE(testing::Message() << c.tiles << " tiles, strip " << c.strip);
    if (c.strip) showBusStrip();
    else logOut();
    storePages(c.tiles ? Record::array({pageOf(c.tiles)}) : Record::array());
    auto grid = open();
    EXPECT_DOUBLE_EQ(grid->topBand(), c.strip ? 271 : 145);
    EXPECT_EQ(grid->addButton()->frame(), c.addButton);
    EXPECT_DOUBLE_EQ(grid->pagesScrollView()->contentSize().height, c.contentHeight);
    if (c.tiles) {
      EXPECT_EQ(grid->rowCount(), 3);
      // Tiles are 80 points square, four to a row: tile 4 opens the second row and tile 12 the
      // fourth, both at x 0.
      EXPECT_EQ(grid->pages()[0][4]->frame(), (Rect{{0, 80 + grid->topBand()}, {80, 80}}));
      EXPECT_EQ(grid->pages()[0][12]->frame(), (Rect{{0, 240 + grid->topBand()}, {80, 80}}));
    }
  }
}

// The strip writes in white: on the grid its ground is dark enough to read
// that by (4.5:1 at least, for text of its size), where the grid's own is pale.
TEST_F(LauncherTest, TheStripsWhiteTextsStandOnADarkGround) {
  auto luminance = [](const platform::base::Color& c) {
    // Relative luminance as in the WCAG contrast formula: each channel, on a 0 to 1 scale, is
    // linearised from sRGB and weighted.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  };
  // The real strip, for this test only.
  ScreenRegistry::shared().add<BusCollectionViewController>(BusCollectionViewController::kClassName);
  // Removing the registration in a destructor keeps it from outliving the test even when an ASSERT
  // returns early.
  struct Unregister {
    ~Unregister() { ScreenRegistry::shared().remove(BusCollectionViewController::kClassName); }
  } unregister;
  showBusStrip();
  storePages(Record::array({pageOf(13)}));
  auto grid = open();
  auto strip = grid->busCollection();
  ASSERT_TRUE(strip && strip->isViewLoaded() && !strip->view()->isHidden());
  // The ground is checked both at rest and in edit mode, since editing changes how the grid is
  // drawn.
  for (const bool editing : {false, true}) {
    SCOPED_TRACE(editing ? "editing" : "not editing");
    if (editing) grid->beginEditing();
    layout();
    auto picture = ui::snapshot(*grid);
    ASSERT_TRUE(picture);
    // The snapshot is of the grid, so the strip's bounds are converted into the grid's coordinates
    // first.
    const Rect area = strip->view()->convert(strip->view()->bounds(), grid.get());
    // Along its top, above its items' lines.
    for (const Point at : {Point{area.minX() + 6, area.minY() + 4}, Point{area.midX(), area.minY() + 4},
                           Point{area.maxX() - 6, area.minY() + 4}}) {
      // Points are multiplied by the snapshot's scale to address its pixels.
      const auto ground = picture->pixel(int(at.x * picture->scale()), int(at.y * picture->scale()));
      // White has luminance 1, hence 1.05 on top; a ground of luminance 0.18 gives 1.05 / 0.23 ≈
      // 4.57, just enough.
      EXPECT_GE((1.05) / (luminance(ground) + 0.05), 4.5) << "at " << at.x << ", " << at.y;
    }
  }
}

TEST_F(LauncherTest, TabletLayoutByOrientation) {
  // The tablet idiom is a static flag, so it is switched back off at the end for the tests after
  // this one.
  LauncherItem::setTabletIdiom(true);
  storePages(Record::array({pageOf(6)}));
  auto grid = open();
  EXPECT_EQ(grid->maxItemsPerPage(), 20);
  // Portrait tablet tiles are 122 points with 50-point gaps, 58 in from the left and 30 below the
  // 145-point band; four to a row, so tile 4 opens the second row.
  EXPECT_EQ(grid->pages()[0][1]->frame(), (Rect{{58 + 122 + 50, 30 + 145}, {122, 122}}));
  EXPECT_EQ(grid->pages()[0][4]->frame(), (Rect{{58, 30 + 145 + 122 + 50}, {122, 122}}));
  screen_->willRotateToInterfaceOrientation(3);
  screen_->didRotateFromInterfaceOrientation(1);
  // After the rotation tiles shrink to 112, with 80-point gaps across and 30 down, and five fit a
  // row, so tile 5 opens the second row.
  EXPECT_EQ(grid->pages()[0][1]->frame(), (Rect{{58 + 112 + 80, 30 + 145}, {112, 112}}));
  EXPECT_EQ(grid->pages()[0][5]->frame(), (Rect{{58, 30 + 145 + 112 + 30}, {112, 112}}));
  LauncherItem::setTabletIdiom(false);
}

TEST_F(LauncherTest, RestoresRecordsOfEveryVersionWithoutGrowingImageNames) {
  Record old = {{"title", "Bus"}, {"image", "Home_bus"}, {"controller", "BusRootViewController"},
                {"controllerTag", "101"}, {"controllerState", "B"}, {"deletable", "1"}};
  Record future = tileRecord("Future");
  future["LauncherItemVersion"] = 3;
  // An unversioned record in state "B", a version-3 record and a grey version-2 record, with two
  // tiles marked immovable.
  storePages(Record::array({Record::array({old, future, tileRecord("Park", "B")})}), 2);
  auto grid = open();
  // Only two tiles come back: the version-3 record is not restored.
  ASSERT_EQ(grid->pages()[0].size(), 2u);
  auto& bus = *grid->pages()[0][0];
  // The unversioned grey record gains the "1" suffix on restore, and its absent iPadImage follows
  // image.
  EXPECT_EQ(bus.image(), "Home_bus1");
  EXPECT_EQ(bus.iPadImage(), "Home_bus1");
  EXPECT_EQ(bus.controllerTitle(), "Bus");
  EXPECT_TRUE(bus.deletable());
  EXPECT_EQ(grid->numberOfImmovableItems(), 2);

  // Saved and restored again and again, a grey tile keeps its picture.
  for (int restart = 0; restart < 3; ++restart) {
    screen_.reset();
    nav_.reset();
    grid = open();
    EXPECT_EQ(grid->pages()[0][1]->image(), "BusRootViewController1");
  }
  // The saved record keeps the base name without the grey suffix.
  EXPECT_EQ(storedPages()[0][1]["image"], "BusRootViewController");
  EXPECT_EQ(UserDefaults(UserDefaults::standard()->file()).integer(LauncherView::kImmovableKey), 2);
}

TEST_F(LauncherTest, LongPressEntersEditModeAndTheDoneButtonLeavesIt) {
  storePages(Record::array({pageOf(6)}), 0);
  auto grid = open();
  auto held = grid->pages()[0][2];
  finger().touchDown(centreOf(*held));
  // Holding for 0.9 s is not yet enough; edit mode starts at 1.0 s.
  clock().advance(0.9);
  EXPECT_FALSE(grid->editing());
  clock().advance(0.1);
  ASSERT_TRUE(grid->editing());
  EXPECT_EQ(grid->draggingItem(), held);
  // While a tile is held, scrolling is off and the add button is taken out of the grid.
  EXPECT_FALSE(grid->pagesScrollView()->isScrollEnabled());
  EXPECT_FALSE(grid->addButton()->superview());
  // One row less than the layout gives: 6 tiles broke one row.
  EXPECT_DOUBLE_EQ(grid->pagesScrollView()->contentSize().height, 1 * 80 + 145 + 40);
  finger().touchUp();
  // After the touch ends and 0.3 s pass, the drag is over and scrolling is back on.
  clock().advance(0.3);
  EXPECT_FALSE(grid->draggingItem());
  EXPECT_TRUE(grid->pagesScrollView()->isScrollEnabled());

  // The pulse: even and odd tiles swap between 0.9 and full size every 0.05 s.
  auto even = grid->pages()[0][0], odd = grid->pages()[0][1];
  // Neighbouring tiles pulse out of phase, one scaled while the other is at full size.
  EXPECT_NE(even->transform().isIdentity(), odd->transform().isIdentity());
  bool evenBefore = even->transform().isIdentity();
  clock().advance(0.05);
  EXPECT_NE(even->transform().isIdentity(), evenBefore);
  EXPECT_FALSE(even->closeButton()->isHidden());

  auto right = nav_->topViewController()->navigationItem().rightBarButtonItem();
  ASSERT_TRUE(right);
  auto done = std::dynamic_pointer_cast<ui::Button>(right->customView());
  ASSERT_TRUE(done);
  EXPECT_EQ(done->currentTitle(), ui::localized("Done"));
  // The button's actions are sent directly instead of through a tap.
  done->sendActions(ui::ControlEvent::TouchUpInside);
  EXPECT_FALSE(grid->editing());
  EXPECT_TRUE(even->transform().isIdentity());
  EXPECT_TRUE(even->closeButton()->isHidden());
  // A further second without change shows the pulse's timer has stopped too.
  clock().advance(1);
  EXPECT_TRUE(even->transform().isIdentity());
}

// Opened over another page, the launcher goes back with the screens' own
// back item, not the bar's default one naming the page below.
TEST_F(LauncherTest, GoesBackWithTheScreensBackItem) {
  auto below = std::make_shared<ui::ViewController>();
  below->setTitle("悦程禾沙");
  nav_ = std::make_shared<ui::NavigationController>(below);
  window()->setRootViewController(nav_);
  screen_ = std::make_shared<LauncherViewController>();
  nav_->pushViewController(screen_, false);
  layout();
  auto bar = nav_->navigationBar();
  // The launcher's own button sits in the bar's left view; the bar builds no default back button.
  EXPECT_FALSE(bar->backButton()) << "no default back button";
  auto back = std::dynamic_pointer_cast<ui::Button>(bar->leftView());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->currentTitle(), ui::localized("Back"));
  finger().tap(ui::TouchDriver::centerOf(*back));
  clock().advance(1);
  drain();
  EXPECT_EQ(nav_->topViewController(), below);
}

TEST_F(LauncherTest, TheStripsExplanationIsMadeOnceHiddenUntilItWasShown) {
  for (const char* shown : {"", "1"}) {
    SCOPED_TRACE(std::string("busexplanation '") + shown + "'");
    // Each pass reopens the screen with the flag empty or set to "1".
    setKeyValue("busexplanation", shown);
    auto grid = open();
    auto overlay = std::dynamic_pointer_cast<BusCollectionOption>(grid->getBusCollection());
    if (*shown) {
      EXPECT_FALSE(overlay) << "an explanation shown once is not made again";
      continue;
    }
    ASSERT_TRUE(overlay);
    // The overlay is made hidden, 106 points tall at y 85, inside the pages' scroll view.
    EXPECT_EQ(overlay->frame(), (Rect{{0, 85}, {320, 106}}));
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(overlay->superview(), grid->pagesScrollView());
    // A second appearance must hand back the same overlay, not build another.
    screen_->viewDidAppear(false);
    EXPECT_EQ(grid->getBusCollection(), overlay) << "made at the first appearance only";
    // Released so that the next pass opens a new screen.
    screen_.reset();
    nav_.reset();
  }
}

TEST_F(LauncherTest, InEditModeAPickUpKeepsScrollingAndADragSlidesTheDeckOnlyFromTheBar) {
  storePages(Record::array({pageOf(6)}), 0);
  auto grid = open();
  auto deck = std::make_shared<ui::SideMenuDeck>(std::make_shared<ui::ViewController>(), nullptr, nullptr);
  grid->setDeckView(deck);
  finger().longPress(centreOf(*grid->pages()[0][0]), 1.0);
  ASSERT_TRUE(grid->editing());
  // The 0.3 s lets the pick-up of the first hold finish.
  clock().advance(0.3);
  EXPECT_TRUE(grid->pagesScrollView()->isScrollEnabled());

  auto tile = grid->pages()[0][3];
  finger().touchDown(centreOf(*tile));
  EXPECT_EQ(grid->draggingItem(), tile);
  EXPECT_TRUE(grid->pagesScrollView()->isScrollEnabled()) << "no hold in edit mode, and scrolling stays on";
  // The deck still pans over its whole view while a tile is only touched; moving it 5 points
  // limits panning to the navigation bar, and ending editing restores it.
  EXPECT_EQ(deck->panningMode(), ui::DeckPanningMode::FullView);
  finger().touchMove({centreOf(*tile).x + 5, centreOf(*tile).y});
  EXPECT_EQ(deck->panningMode(), ui::DeckPanningMode::NavigationBar);
  finger().touchUp();
  grid->endEditing();
  EXPECT_EQ(deck->panningMode(), ui::DeckPanningMode::FullView);
}

TEST_F(LauncherTest, ImmovableTilesEnterEditModeButStayPut) {
  // The first three tiles are immovable.
  storePages(Record::array({pageOf(6)}), 3);
  auto grid = open();
  finger().longPress(centreOf(*grid->pages()[0][1]), 1.0);
  EXPECT_TRUE(grid->editing());
  // Holding an immovable tile starts edit mode but does not pick it up, and the immovable tiles do
  // not pulse.
  EXPECT_FALSE(grid->draggingItem());
  clock().advance(0.2);
  EXPECT_TRUE(grid->pages()[0][0]->transform().isIdentity());
  EXPECT_TRUE(grid->pages()[0][2]->transform().isIdentity());

  // Dropping a movable tile onto an immovable slot changes nothing.
  auto moving = grid->pages()[0][4];
  finger().touchDown(centreOf(*moving));
  EXPECT_EQ(grid->draggingItem(), moving);
  finger().touchMove(centreOf(*grid->pages()[0][0]));
  finger().touchUp();
  clock().advance(0.3);
  EXPECT_EQ(titles(*grid), (std::vector<std::string>{"T0", "T1", "T2", "T3", "T4", "T5"}));
}

TEST_F(LauncherTest, DraggingATileReordersAndRenumbersTheHomeTiles) {
  storePages(Record::array({pageOf(4)}), 0);
  auto store = factory()->getReadSqliteData();
  Record list = Record::array();
  for (int i = 0; i < 4; ++i) {
    std::string title = "T" + std::to_string(i);
    // Each home tile gets a table row whose position, read back as jsonData, is 1 to 4, and the
    // config's list names them in the same order.
    store->insertData(table_, "k" + std::to_string(i), std::to_string(i + 1), "C", title, std::to_string(200 + i), "A");
    list.push_back({{"name", title}, {"tag", std::to_string(i + 1)}});
  }
  factory()->getLocalCfg()->setMainpageController(list);
  auto grid = open();

  auto first = grid->pages()[0][0];
  finger().touchDown(centreOf(*first));
  clock().advance(1.0);
  ASSERT_EQ(grid->draggingItem(), first);
  // Over the third slot of the first row (below the 153-point band).
  finger().touchMove({200, 64 + 160});
  finger().touchUp();
  clock().advance(0.3);
  EXPECT_EQ(titles(*grid), (std::vector<std::string>{"T1", "T2", "T0", "T3"}));
  EXPECT_EQ(first->center(), (Point{200, 185}));

  auto positions = [&] {
    std::map<std::string, std::string> out;
    for (const auto& row : mainPageRows()) out[row["itemTitle"]] = row["jsonData"];
    return out;
  }();
  // The table's positions are renumbered by the new order: T1 is 1, T2 is 2, T0 is 3.
  EXPECT_EQ(positions, (std::map<std::string, std::string>{{"T0", "3"}, {"T1", "1"}, {"T2", "2"}, {"T3", "4"}}));
  auto stored = factory()->getLocalCfg()->getMainPageController();
  EXPECT_EQ(stored[2]["name"], "T0");
  // The config's list is reordered too and its tags renumbered from "1".
  EXPECT_EQ(stored[0]["tag"], "1");
}

TEST_F(LauncherTest, DeleteAndRestoreAcrossARestart) {
  // Five tiles and a second, empty page, with three tiles immovable.
  storePages(Record::array({pageOf(5), Record::array()}), 3);
  auto store = factory()->getReadSqliteData();
  store->insertData(table_, "T1", "7", "C", "T1", "201", "A");
  store->insertData(table_, "other", "9", "C", "Other", "202", "A");
  auto grid = open();
  // Edit mode is entered by holding tile 4, a movable one.
  finger().longPress(centreOf(*grid->pages()[0][4]), 1.0);
  ASSERT_TRUE(grid->editing());
  auto victim = grid->pages()[0][1];
  ASSERT_TRUE(finger().tap(*victim->closeButton()));
  // Deleting a tile inside the immovable range lowers the count from 3 to 2.
  EXPECT_EQ(grid->numberOfImmovableItems(), 2);
  EXPECT_EQ(titles(*grid), (std::vector<std::string>{"T0", "T2", "T3", "T4"}));
  clock().advance(0.3);
  // The removal animation needs 0.3 s before the tile leaves its superview.
  EXPECT_FALSE(victim->superview());

  // The home tiles keep their positions.
  for (const auto& row : mainPageRows()) {
    // Deleting does not renumber the table: T1 keeps 7 and the other row 9.
    EXPECT_EQ(row["jsonData"], row["itemTitle"] == "T1" ? "7" : "9");
  }

  // Ending edit mode saves the pages, and the empty second page is not kept.
  screen_->launcherView()->endEditing();
  Record stored = storedPages();
  ASSERT_EQ(stored.size(), 1u);  // the empty page is gone
  EXPECT_EQ(stored[0].size(), 4u);

  screen_.reset();
  nav_.reset();
  grid = open();
  EXPECT_EQ(titles(*grid), (std::vector<std::string>{"T0", "T2", "T3", "T4"}));
  EXPECT_EQ(grid->numberOfImmovableItems(), 2);
}

TEST_F(LauncherTest, TouchMovesOutsideADragChangeNothing) {
  storePages(Record::array({pageOf(4)}), 0);
  auto grid = open();
  // The drag starts clear of every tile.
  finger().drag({300, 500}, {300, 400});
  EXPECT_FALSE(grid->editing());
  EXPECT_EQ(titles(*grid), (std::vector<std::string>{"T0", "T1", "T2", "T3"}));
  // Animations still run: a tile picked up grows.
  auto tile = grid->pages()[0][0];
  finger().touchDown(centreOf(*tile));
  clock().advance(1.05);
  // Midway through the pick-up animation the presented scale is already above 1; 0.1 s later the
  // model transform is at 1.4.
  EXPECT_GT(tile->presentation().transform.sx, 1.0);
  clock().advance(0.1);
  EXPECT_DOUBLE_EQ(tile->transform().sx, 1.4);
  finger().touchUp();
}

class LauncherTapTest : public LauncherTest {
 protected:
  // The server's click count for one app, read under the store's lock; an app with no row counts
  // as 0.
  int64_t clicks(const std::string& appId) {
    auto guard = server().store().lock();
    auto query = server().store().prepare("SELECT clicks FROM click_counts WHERE app_id = ?1");
    query.bind(1, appId);
    return query.step() ? query.integer(0) : 0;
  }
};

TEST_F(LauncherTapTest, TappedTilesReportOpenOrWarn) {
  registerScreen("TrainEnquiryViewController",
                 [] { return std::make_shared<StandInScreen>("TrainEnquiryViewController"); });
  storePages(Record::array({Record::array({tileRecord("Train", "A", true, "TrainEnquiryViewController", "108"),
                                           tileRecord("Bus", "A", true, "BusRootViewController", "101"),
                                           tileRecord("Taxi", "B", true, "BestTrickCarViewController", "102")})}));
  auto grid = open();

  ASSERT_TRUE(finger().tap(*grid->pages()[0][0]));
  ASSERT_TRUE(waitFor([&] { return clicks("108") == 1; }));
  clock().advance(0.5);
  EXPECT_EQ(nav_->topViewController()->className(), "TrainEnquiryViewController");
  EXPECT_EQ(nav_->topViewController()->title(), "Train");
  nav_->popViewControllerAnimated(false);
  layout();

  ASSERT_TRUE(finger().tap(*grid->pages()[0][1]));
  ASSERT_TRUE(waitFor([&] { return clicks("101") == 1; }));
  // The Bus tile counts its click but nothing is pushed: the launcher stays on top.
  EXPECT_EQ(nav_->topViewController().get(), screen_.get());

  // A tile in state "B" only shows the maintenance alert and counts no click.
  ASSERT_TRUE(finger().tap(*grid->pages()[0][2]));
  auto alert = alertTexts();
  ASSERT_EQ(alert.size(), 3u);
  EXPECT_EQ(alert[0], ui::localized("Alert"));
  EXPECT_EQ(alert[2], ui::localized("OK"));
  // Only the first six bytes of the localized message are looked for in the alert's text.
  EXPECT_NE(alert[1].find(ui::localized(LauncherViewController::kMaintenanceMessage).substr(0, 6)), std::string::npos);
  drain();
  EXPECT_EQ(clicks("102"), 0);
}

}  // namespace
}  // namespace hesha::test
