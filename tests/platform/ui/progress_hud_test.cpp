/*
 * Tests the progress overlay on a plain view placed 64 points down the window. An overlay made
 * with create stays a subview of its view, hidden between shows, while one from showHUDAddedTo or
 * showText is removed once hidden. Hiding fades for 0.3 seconds on the test clock. visibleHUDs
 * lists overlays that are showing and not fading out, and hideHUDForView hides one and reports
 * whether it did. The last test lays out a button, a list header and a row, then checks that
 * moveClearOfContent moves a note the least way clear of them, or leaves it where it is when it is
 * already clear or nothing is free.
 */
#include "platform/ui/progress_hud.h"

#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Rect;

namespace {

class ProgressHUDTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    screen = makeView<View>(Rect{0, 64, 320, 504});
    window->addSubview(screen);
  }
  std::shared_ptr<View> screen;
};

}  // namespace

TEST_F(ProgressHUDTest, AnOverlayMadeOnceShowsAndHidesAgainAndAgain) {
  auto hud = ProgressHUD::create(screen);
  hud->setLabelText("Please wait...");
  EXPECT_TRUE(ProgressHUD::visibleHUDs(*screen).empty());
  // The overlay covers the whole view it was made for.
  EXPECT_EQ(hud->frame(), screen->bounds());

  int hidden = 0;
  // The completion runs after each hide, not only the first.
  hud->setCompletion([&] { ++hidden; });
  for (int round = 0; round < 2; ++round) {
    hud->show(true);
    ASSERT_EQ(ProgressHUD::visibleHUDs(*screen).size(), 1u);
    EXPECT_EQ(ProgressHUD::visibleHUDs(*screen)[0]->labelText(), "Please wait...");
    hud->hide(true);
    EXPECT_TRUE(ProgressHUD::visibleHUDs(*screen).empty());  // on its way out
    EXPECT_FALSE(hud->isHidden());
    clock().advance(0.3);
    EXPECT_TRUE(hud->isHidden());
    // isHidden turns true only after the 0.3-second fade.
    EXPECT_EQ(hud->superview(), screen);  // kept for the next time
    EXPECT_EQ(hidden, round + 1);
  }
}

TEST_F(ProgressHUDTest, HideAfterADelayRunsOnTheClockAndShowingAgainCancelsIt) {
  auto hud = ProgressHUD::showHUDAddedTo(screen, false);
  hud->hide(true, 2.0);
  clock().advance(1.9);
  // The delayed hide waits on the test clock, so the overlay still shows 1.9 seconds in.
  EXPECT_TRUE(hud->isShowing());
  clock().advance(0.1);
  EXPECT_FALSE(hud->isShowing());
  clock().advance(0.3);
  EXPECT_EQ(hud->superview(), nullptr);  // shown with showHUDAddedTo: removed when hidden

  auto again = ProgressHUD::create(screen);
  again->show(false);
  again->hide(false, 1.0);
  // Showing again cancels the pending one-second hide, so five seconds later it still shows.
  again->show(false);
  clock().advance(5);
  EXPECT_TRUE(again->isShowing());
  EXPECT_TRUE(ProgressHUD::hideHUDForView(*screen, false));
  EXPECT_FALSE(again->isShowing());
  // Returns false once no overlay on the view is showing.
  EXPECT_FALSE(ProgressHUD::hideHUDForView(*screen, false));
}

TEST_F(ProgressHUDTest, AShortTextShowsForAboutOneSecondAboveTheMiddle) {
  auto hud = ProgressHUD::showText(screen, "已收藏");
  EXPECT_EQ(hud->mode(), ProgressHUDMode::Text);
  hud->layoutIfNeeded();
  // A text note's box sits 40 points above the middle of its view.
  EXPECT_DOUBLE_EQ(hud->boxFrame().midY(), screen->bounds().midY() - 40);
  Rect text = hud->label()->frame();
  EXPECT_DOUBLE_EQ(text.x() - hud->boxFrame().x(), 10);  // the margin
  // A text note hides itself after one second, then fades for 0.3 seconds before it leaves the
  // view.
  clock().advance(0.9);
  EXPECT_EQ(ProgressHUD::visibleHUDs(*screen).size(), 1u);
  clock().advance(0.1);
  EXPECT_TRUE(ProgressHUD::visibleHUDs(*screen).empty());
  clock().advance(0.3);
  EXPECT_TRUE(screen->subviews().empty());
}

TEST_F(ProgressHUDTest, WhileItShowsTheViewsBeneathGetNoTouches) {
  auto button = makeView<Button>(Rect{100, 200, 120, 44});
  screen->addSubview(button);
  int taps = 0;
  button->addAction([&](Control&, const Event*) { ++taps; }, ControlEvent::TouchUpInside);
  auto hud = ProgressHUD::create(screen);
  hud->setDetailsLabelText("上传中");
  hud->setDetailsLabelColor(platform::base::Color::red());
  hud->show(false);
  finger->tap(*button);
  // The shown overlay takes the tap, so the button beneath gets nothing.
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(hud->detailsLabel()->textColor(), platform::base::Color::red());
  hud->hide(false);
  finger->tap(*button);
  EXPECT_EQ(taps, 1);
}

// A note moved clear of what it would cover goes the least way up or down to
// where it lies over no control, row, header or text; one already clear, or
// with no free place, stays.
TEST_F(ProgressHUDTest, ANoteMovesTheLeastWayClearOfControlsRowsHeadersAndTexts) {
  // A form at the top, a list's header under it, and one row of history.
  auto search = makeView<Button>(Rect{20, 150, 280, 40});
  search->setTitle("Search");
  screen->addSubview(search);
  auto list = makeView<TableView>(Rect{0, 200, 320, 304});
  list->setTableHeaderView(makeView<Label>(Rect{0, 0, 320, 27}));
  std::static_pointer_cast<Label>(list->tableHeaderView())->setText("历史记录");
  screen->addSubview(list);
  auto row = makeView<TableViewCell>(Rect{0, 27, 320, 44});
  row->textLabel()->setText("禾沙火车站→文三路");
  list->addSubview(row);
  window->layoutIfNeeded();
  // In window coordinates the view starts at 64, the list 200 below that, the header is 27 high
  // and the row 44, so the row ends at 335.
  const double belowRow = list->convert(row->frame(), nullptr).maxY();

  auto clearOf = [&](const ProgressHUD& note) {
    // Compared in window coordinates, since the note, button, header and row have different
    // superviews.
    const Rect box = note.convert(note.boxFrame(), nullptr);
    for (const std::shared_ptr<View>& view : {std::static_pointer_cast<View>(search), list->tableHeaderView(),
                                              std::static_pointer_cast<View>(row)})
      if (box.intersects(view->convert(view->bounds(), nullptr))) return false;
    return true;
  };
  struct Case {
    double yOffset;  // where it starts, from the middle of the screen
    bool below;      // where it ends: below the row, or above the search button
  } cases[] = {{-40, true}, {-20, true}, {-70, false}, {-150, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yOffset);
    auto note = ProgressHUD::showText(screen, "Your current position is found.");
    note->setYOffset(c.yOffset);
    note->layoutIfNeeded();
    note->moveClearOfContent();
    EXPECT_TRUE(clearOf(*note));
    const Rect box = note->convert(note->boxFrame(), nullptr);
    if (c.below)
      EXPECT_GE(box.minY(), belowRow);
    else
      EXPECT_LE(box.maxY(), search->convert(search->bounds(), nullptr).minY());
    // Each note is removed before the next, so only one note lies on the view at a time.
    note->removeFromSuperview();
  }

  // Clear already: it stays.
  auto clear = ProgressHUD::showText(screen, "Shared.");
  clear->setYOffset(200);
  clear->layoutIfNeeded();
  const Rect before = clear->boxFrame();
  clear->moveClearOfContent();
  // At 200 points below the middle the box already misses every control, row, header and text, so
  // it does not move.
  EXPECT_EQ(clear->boxFrame(), before);
  clear->removeFromSuperview();

  // Nowhere free (a control over the whole screen): it stays where it was.
  auto full = makeView<Button>(screen->bounds());
  screen->addSubview(full);
  auto stuck = ProgressHUD::showText(screen, "Shared.");
  stuck->layoutIfNeeded();
  const Rect where = stuck->boxFrame();
  stuck->moveClearOfContent();
  // The full-size button leaves no place clear of a control, so the box keeps its frame.
  EXPECT_EQ(stuck->boxFrame(), where);
}
