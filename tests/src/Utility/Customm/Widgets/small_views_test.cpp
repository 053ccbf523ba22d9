// The small views: the hand-drawn progress bar, the custom tab bar, the
// deletable tile, the keyboard toolbar, picture resizing, rounded corners and
// the pictured page dots, and the shared label maker.
#include <nlohmann/json.hpp>

#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/snapshot.h"
#include "src/Utility/Customm/Widgets/CornerRadius.h"
#include "src/Utility/Customm/Widgets/DeleteItems.h"
#include "src/Utility/Customm/Widgets/I7BackStyle.h"
#include "src/Utility/Customm/Widgets/ImageComperssion.h"
#include "src/Utility/Customm/Widgets/UICustomProgressView.h"
#include "src/Utility/Customm/Widgets/UICustomTabBar.h"
#include "src/Utility/Customm/Widgets/UIKeyboardView.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/src/Utility/Customm/Widgets/widget_pixels.h"

namespace {

using hesha::test::anyIn;
using hesha::test::boxOf;
using hesha::test::isRed;
using platform::base::Color;
using platform::base::Rect;
using platform::base::Size;
using platform::render::Image;
using platform::render::imageNamed;
using platform::ui::makeView;
using platform::ui::snapshot;

// The fixture adds nothing to UiTest's window, finger and clock.
class SmallViewsTest : public hesha::test::UiTest {};

// Whatever frame it is given, the bar keeps a height of 12.5 until setHeight changes it, and
// progress is clamped to 0..1.
TEST_F(SmallViewsTest, ProgressBarClampsKeepsItsHeightAndFillsUpToTheFraction) {
  auto bar = std::make_shared<UICustomProgressView>(Rect(0, 0, 100, 12));
  EXPECT_DOUBLE_EQ(bar->frame().height(), 12.5);
  bar->setFrame({5, 6, 120, 40});
  EXPECT_EQ(bar->frame(), Rect(5, 6, 120, 12.5));
  bar->setProgress(-0.5);
  EXPECT_EQ(bar->progress(), 0);
  bar->setProgress(1.7);
  EXPECT_EQ(bar->progress(), 1);

  // A track of 200 x 5 pt: the bounds less 4 pt on every side.
  bar->setFrame({0, 0, 208, 12.5});
  bar->setHeight(13);
  EXPECT_EQ(bar->frame(), Rect(0, 0, 208, 13));
  bar->setInnerColor(Color::red());
  bar->setOuterColor(Color::blue());
  struct Case {
    double progress;
    double filledTo;  // x where the fill ends on the track's middle line
  };
  // The fill starts at x 4 and ends at 4 + 200 × progress: 0.5 gives 104 and 1.0 gives 204, but
  // 0.01, which would end at 6, is expected at 9, a fill no narrower than the track's 5 pt height.
  for (auto c : {Case{0.5, 104}, Case{0.01, 9}, Case{1.0, 204}}) {
    SCOPED_TRACE(c.progress);
    bar->setProgress(c.progress);
    auto image = snapshot(*bar);
    auto red = boxOf(*image, isRed);
    ASSERT_TRUE(red);
    EXPECT_NEAR(red->minX(), 4, 0.6);
    EXPECT_NEAR(red->maxX(), c.filledTo, 0.6);
    // The outer colour, blue, shows in the top row as the outline.
    EXPECT_TRUE(anyIn(*image, {0, 0, 208, 1}, [](const Color& p) { return p.b > 0.7 && p.a > 0.5; })) << "the outline";
  }
}

class TabDelegate : public CustTabBarDelegate {
 public:
  void custTabBarDidSelectItemIndex(int64_t index) override { chosen.push_back(index); }
  std::vector<int64_t> chosen;
};

// The selected index is stored as 100 plus the tab's position: selecting 1 reads back 101, and a
// tap on the first reads 100; three of the four items become buttons.
TEST_F(SmallViewsTest, TabBarSelectsByIndexAndByTouchAndSlidesItsHighlight) {
  auto bar = UICustomTabBar::create({0, 400, 320, 49});
  bar->setMark(2);
  std::vector<std::shared_ptr<platform::ui::Object>> items;
  for (int i = 0; i < 3; ++i)
    items.push_back(UICustomTabBarItem::initWithTitle("航班" + std::to_string(i), nullptr, nullptr, i));
  items.push_back(std::make_shared<platform::ui::Object>());  // not a tab item: skipped
  bar->setButtonItems(items);
  auto delegate = std::make_shared<TabDelegate>();
  bar->setTabDelegate(delegate);
  bar->setSelectItemIndex(1);
  EXPECT_EQ(bar->selectItemIndex(), 101);
  window->addSubview(bar);
  bar->layoutIfNeeded();

  ASSERT_EQ(bar->buttonMutArr().size(), 3u);
  EXPECT_EQ(bar->buttonMutArr()[0]->frame(), Rect(24, 4, 75, 41)) << "variant 2: W / n per tab";
  auto second = bar->buttonMutArr()[1];
  EXPECT_TRUE(second->isSelected());
  EXPECT_FALSE(second->isUserInteractionEnabled()) << "the selected tab takes no touches";

  auto first = bar->buttonMutArr()[0];
  // A touch reports its index to the delegate, frees the old tab for touches and swaps both
  // pictures: here airQuery_tab20 for the second tab, now unselected, and airQuery_tab11 for the
  // first.
  ASSERT_TRUE(finger->tap(*first));
  EXPECT_EQ(delegate->chosen, std::vector<int64_t>{0});
  EXPECT_EQ(bar->selectItemIndex(), 100);
  EXPECT_FALSE(second->isSelected());
  EXPECT_TRUE(second->isUserInteractionEnabled());
  EXPECT_EQ(second->image(platform::ui::ControlState::Normal), imageNamed("airQuery_tab20.png"));
  EXPECT_EQ(first->image(platform::ui::ControlState::Normal), imageNamed("airQuery_tab11.png"));
  // A quarter-second brings the highlight under the chosen tab.
  clock().advance(0.25);
  EXPECT_EQ(bar->highlightView()->center(), first->center());

  // setindex reports like a touch; with the delegate reset, setindex(0) still selects the first
  // tab but reports nothing.
  bar->setindex(2);
  EXPECT_EQ(delegate->chosen, (std::vector<int64_t>{0, 2}));
  delegate.reset();
  bar->setindex(0);  // a delegate that has gone gets nothing
  EXPECT_EQ(bar->selectItemIndex(), 100);
}

class DeleteDelegate : public DeleteBusItemsDelegate {
 public:
  void didDeleteItem(DeleteItems& item) override { deleted.push_back(&item); }
  std::vector<DeleteItems*> deleted;
};

// The close button is the tile's top-left 30 × 30 pt: (25, 105) is (5, 5) inside the tile at (20,
// 100), while (70, 140) falls on the picture at (50, 40).
TEST_F(SmallViewsTest, CloseButtonAsksTheDelegateToDeleteTheTile) {
  auto tile = DeleteItems::create({20, 100, 80, 60});
  EXPECT_EQ(tile->roadImage()->frame(), Rect(12, 10, 80, 60));
  EXPECT_EQ(tile->closeButton()->frame(), Rect(0, 0, 30, 30));
  auto delegate = std::make_shared<DeleteDelegate>();
  tile->setDelegate(delegate);
  window->addSubview(tile);
  finger->tap({25, 105});
  EXPECT_EQ(delegate->deleted, std::vector<DeleteItems*>{tile.get()});
  finger->tap({70, 140});  // the picture is not the close button
  EXPECT_EQ(delegate->deleted.size(), 1u);
  delegate.reset();
  finger->tap({25, 105});  // no delegate any more: nothing happens
}

class KeyboardDelegate : public UIKeyboardViewDelegate {
 public:
  void toolbarButtonTap(platform::ui::BarButtonItem& button) override { tags.push_back(button.tag()); }
  std::vector<int> tags;
};

// Each tap reports the tapped item's tag: the items at 1, 0 and 3 carry tags 2, 1 and 3.
TEST_F(SmallViewsTest, KeyboardToolbarReportsTheTappedButtonByTag) {
  auto bar = UIKeyboardView::create({0, 300, 320, 44});
  auto delegate = std::make_shared<KeyboardDelegate>();
  bar->setDelegate(delegate);
  window->addSubview(bar);
  bar->layoutIfNeeded();
  bar->keyboardToolbar()->layoutIfNeeded();
  for (size_t i : {1u, 0u, 3u}) {
    auto button = bar->keyboardToolbar()->buttonForItem(*bar->itemForIndex(i));
    ASSERT_TRUE(button);
    ASSERT_TRUE(finger->tap(*button));
  }
  EXPECT_EQ(delegate->tags, (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(bar->itemForIndex(3)->title(), platform::ui::localized("Done"));
  auto done = bar->keyboardToolbar()->buttonForItem(*bar->itemForIndex(3));
  EXPECT_GT(done->frame().x(), 200) << "the flexible space pushes Done to the right end";
  EXPECT_FALSE(bar->itemForIndex(4)) << "four items";
}

// Fitting keeps the aspect and centres: 200 × 100 in 100 × 100 scales by 0.5 to 100 × 50 at y 25;
// in 45 × 45 it becomes 45 × 22.5, and the offset (45 − 22.5) / 2 = 11.25 is made 11.
TEST_F(SmallViewsTest, PicturesScaleStretchedOrFittedWholeAndCentred) {
  auto source = Image::create(200, 100, 1.0);
  {
    platform::render::Canvas canvas(source);
    canvas.fillRect({0, 0, 200, 100}, Color::red());
  }
  struct Case {
    int w, h;
    Size target;
    Rect fitted;
  };
  const Case cases[] = {{200, 100, {100, 100}, {0, 25, 100, 50}},
                        {100, 200, {100, 100}, {25, 0, 50, 100}},
                        {200, 100, {45, 45}, {0, 11, 45, 22.5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    EXPECT_EQ(ImageComperssion::aspectFitRect(c.w, c.h, c.target), c.fitted);
  }
  // scaleToSize draws the fitted rectangle inside the full 100 × 100 image, leaving the bands
  // above and below not red.
  auto fitted = ImageComperssion::scaleToSize(*source, {100, 100});
  EXPECT_EQ(fitted->size(), (Size{100, 100}));
  EXPECT_EQ(boxOf(*fitted, isRed), Rect(0, 25, 100, 50));
  // The cropping call fills the whole 30 × 60 target with red, so the picture is stretched, not
  // cut and not kept in aspect.
  auto stretched = ImageComperssion::imageByScalingAndCroppingForSize(*source, {30, 60});
  EXPECT_EQ(stretched->size(), (Size{30, 60}));
  EXPECT_EQ(boxOf(*stretched, isRed), Rect(0, 0, 30, 60)) << "the whole picture, stretched";
}

TEST_F(SmallViewsTest, CornerRadiusRoundsAndClipsTheView) {
  auto view = makeView<platform::ui::View>(Rect(0, 0, 40, 40));
  auto fill = makeView<platform::ui::View>(Rect(0, 0, 40, 40));
  fill->setBackgroundColor(Color::red());
  view->addSubview(fill);
  // Setting the radius also turns on masksToBounds, which is what cuts the red subview at the
  // corner pixel.
  CornerRadius::setCornerRadius(*view, 8);
  EXPECT_EQ(CornerRadius::cornerRadius(*view), 8);
  EXPECT_TRUE(view->masksToBounds());
  auto image = snapshot(*view);
  EXPECT_FALSE(isRed(image->pixel(0, 0))) << "the subview is cut at the corner";
  EXPECT_TRUE(isRed(image->pixel(40, 40)));
  CornerRadius::setBorderColor(*view, Color::blue());
  EXPECT_EQ(CornerRadius::borderColor(*view), Color::blue());
}

TEST_F(SmallViewsTest, PageDotsShowThePictureOfTheCurrentPage) {
  auto dots = makeView<platform::ui::PageControl>(Rect(0, 200, 320, 20));
  dots->setNumberOfPages(3);
  window->addSubview(dots);
  // The style shows black_page_control_active on the current page's dot only, starting at the
  // first.
  I7BackStyle::apply(dots);
  auto shows = [&] {
    std::vector<bool> active;
    for (auto& dot : dots->indicators()) active.push_back(dot->image() == imageNamed("black_page_control_active"));
    return active;
  };
  EXPECT_EQ(shows(), (std::vector<bool>{true, false, false}));
  // The bypass setter moves the current page, and the pictures with it, to the third dot.
  I7BackStyle::setCurrentPageBypass(*dots, 2);
  EXPECT_EQ(I7BackStyle::currentPageBypass(*dots), 2);
  EXPECT_EQ(shows(), (std::vector<bool>{false, false, true}));
  // A tap at x 40, left of the middle at 160, goes back one page, from the third dot to the
  // second.
  finger->tap({40, 210});  // the left half: one page back
  EXPECT_EQ(shows(), (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(dots->indicators()[1]->image()) << "the picture exists";
}

// In a 200 pt label, left-aligned ink must lie in 0..100, centred in 50..150 and right-aligned in
// 100..200; the frame is kept as given.
TEST_F(SmallViewsTest, AMadeLabelDrawsItsTextInItsColourWhereItsAlignmentSaysOnNothingElse) {
  struct Case {
    platform::render::TextAlignment alignment;
    double left, right;  // where the text's ink may lie
  };
  for (const auto& c :
       {Case{platform::render::TextAlignment::Left, 0, 100}, Case{platform::render::TextAlignment::Center, 50, 150},
        Case{platform::render::TextAlignment::Right, 100, 200}}) {
    auto label =
        makeLabel(Rect(10, 20, 200, 40), platform::render::Font::boldSystem(20), Color::red(), "禾沙", c.alignment);
    EXPECT_EQ(label->frame(), Rect(10, 20, 200, 40));
    auto image = snapshot(*label);
    ASSERT_TRUE(boxOf(*image, isRed)) << "the text in its colour";
    // Clear behind the text: all the ink there is lies where the alignment puts the text.
    auto ink = boxOf(*image, hesha::test::isInk);
    ASSERT_TRUE(ink);
    EXPECT_GE(ink->minX(), c.left);
    EXPECT_LE(ink->maxX(), c.right);
    // The top two rows must stay without ink: nothing but the text is drawn.
    EXPECT_FALSE(anyIn(*image, Rect(0, 0, 200, 2), hesha::test::isInk));
  }
}

}  // namespace
