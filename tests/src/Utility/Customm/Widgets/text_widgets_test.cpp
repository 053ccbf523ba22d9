// The text, label and button widgets: keyword colours and underlines, where
// the text block sits, the tile button's parts and the text fields' margins.
#include <nlohmann/json.hpp>

#include "platform/render/text_layout.h"
#include "platform/ui/nib.h"
#include "platform/ui/snapshot.h"
#include "src/Utility/Customm/Widgets/CustomTextField.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/DetailButton.h"
#include "src/Utility/Customm/Widgets/DetailTextView.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/Utility/Customm/Widgets/SharedWidgetClasses.h"
#include "src/Utility/Customm/Widgets/UICustomButton.h"
#include "src/Utility/Customm/Widgets/VerticallyAlignedLabel.h"
#include "src/Utility/Customm/Widgets/myUILabel.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/src/Utility/Customm/Widgets/widget_pixels.h"

namespace {

using hesha::test::anyIn;
using hesha::test::boxOf;
using hesha::test::isInk;
using hesha::test::isRed;
using platform::base::Color;
using platform::base::Rect;
using platform::render::Font;
using platform::render::measureText;
using platform::ui::makeView;
using platform::ui::snapshot;

// Gets from UiTest the window and the touch driver that the text-field margin test uses.
class TextWidgetsTest : public hesha::test::UiTest {};

// Most of the widgets under test are given this font, so spanOf measures the same widths the
// widgets draw with.
const Font kFont = Font::system(16);

// The x range a part of a one-line text covers when the text starts at x0.
std::pair<double, double> spanOf(const std::string& text, size_t start, size_t length, double x0) {
  // start and length are byte offsets into the UTF-8 text, as std::string::find and size return
  // them. A part at the start has nothing before it, so nothing is measured. Example: in "12路 换乘
  // 12路" the first "12路" is at offset 0 with length 5, so the span runs from x0 to x0 plus the
  // width of those 5 bytes.
  const double before = start == 0 ? 0 : measureText(text.substr(0, start), kFont).width;
  // The end is the width of the whole prefix up to the part's end, not the part measured alone, so
  // spacing between the part and the text before it is counted.
  return {x0 + before, x0 + measureText(text.substr(0, start + length), kFont).width};
}

// For each case the text is drawn black and its keywords red. The box around the red pixels must
// lie within the first occurrence's span, with 1 pt of slack either side, so a second red
// occurrence would push it past the end.
TEST_F(TextWidgetsTest, OnlyTheFirstOccurrenceOfEachKeywordTurnsRed) {
  struct Case {
    std::string text;
    std::vector<std::string> keywords;
    std::string coloured;  // the keyword whose first occurrence must be red
  };
  const Case cases[] = {
      {"禾沙站 → 火车站", {"→"}, "→"},          // the history row: only the arrow changes
      {"12路 换乘 12路", {"12路"}, "12路"},      // a keyword that occurs twice
      {"步行 到 南门", {"北门", "南门"}, "南门"},  // a keyword that does not occur is skipped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto view = makeView<DetailTextView>(Rect(0, 0, 300, 40));
    // Alignment 0 puts the text 10 pt further left than the default position (see the placement
    // test), which matches the x0 of 0 passed to spanOf.
    view->setVerticalAlignment(0);
    view->setText(c.text, kFont, Color::black());
    view->setTextFont(c.keywords, kFont, Color::red());
    auto image = snapshot(*view);

    auto [from, to] = spanOf(c.text, c.text.find(c.coloured), c.coloured.size(), 0);
    auto red = boxOf(*image, isRed);
    ASSERT_TRUE(red.has_value()) << "the keyword is drawn red";
    EXPECT_GE(red->minX(), from - 1);
    EXPECT_LE(red->maxX(), to + 1);
    auto ink = boxOf(*image, isInk);
    // The ink box also covers the red pixels. Ink reaching more than 5 pt past the red box on
    // either side shows that the non-keyword text was drawn in another colour.
    EXPECT_TRUE(ink->minX() < red->minX() - 5 || ink->maxX() > red->maxX() + 5) << "the rest is drawn, not red";
  }
}

// A text view underlines only the third keyword when given three and none when given two, while a
// button underlines every keyword. markLine is expected to be true exactly when nothing is
// underlined.
TEST_F(TextWidgetsTest, UnderlinesFollowTheWidgetsRules) {
  const std::string text = "乘坐 12路 到 禾沙站 换乘 K3路";
  struct Case {
    const char* what;
    bool button;
    std::vector<std::string> keywords;
    std::vector<std::string> underlined;
  };
  const Case cases[] = {
      {"text view, three keywords: the third", false, {"12路", "禾沙站", "K3路"}, {"K3路"}},
      {"text view, two keywords: none", false, {"12路", "K3路"}, {}},
      {"button, two keywords: both", true, {"12路", "K3路"}, {"12路", "K3路"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The pointer refers into a widget made inside the branch, and keep holds that widget so the
    // pointer is still valid after the branch ends.
    const DetailAttributedText* attributed;
    bool markLine;
    std::shared_ptr<platform::ui::View> keep;
    if (c.button) {
      auto b = makeView<DetailButton>(Rect(0, 0, 300, 60));
      b->setText(text, kFont, Color::black());
      b->setKeyWordTextArray(c.keywords, kFont, Color::red());
      attributed = &b->resultAttributedString();
      markLine = b->markLine();
      keep = b;
    } else {
      auto v = makeView<DetailTextView>(Rect(0, 0, 300, 60));
      v->setText(text, kFont, Color::black());
      v->setKeyWordTextArray(c.keywords, kFont, Color::red());
      attributed = &v->resultAttributedString();
      markLine = v->markLine();
      keep = v;
    }
    std::vector<std::string> got;
    for (const auto& span : attributed->spans())
      if (span.underline) got.push_back(text.substr(span.start, span.length));
    EXPECT_EQ(got, c.underlined);
    EXPECT_EQ(markLine, c.underlined.empty());
  }
}

TEST_F(TextWidgetsTest, SetStyleOutsideTheTextChangesNothing) {
  auto view = makeView<DetailTextView>(Rect(0, 0, 200, 40));
  view->setText("禾沙站", kFont, Color::black());  // three characters
  // Three out-of-range requests on the three-character text: a negative index, a zero length at
  // the end, and a range that runs one character past the end. None of them may add a span.
  for (auto [index, length] : {std::pair<int64_t, int64_t>{-1, 1}, {3, 0}, {2, 2}}) {
    view->setStyle(1, index, length);
    EXPECT_TRUE(view->resultAttributedString().spans().empty()) << index << "+" << length;
  }
  EXPECT_TRUE(view->markLine());
  view->setStyle(1, 1, 2);
  ASSERT_EQ(view->resultAttributedString().spans().size(), 1u);
  // setStyle counts characters while spans hold bytes: each of these characters takes 3 bytes in
  // UTF-8, so character 1 starts at byte 3.
  EXPECT_EQ(view->resultAttributedString().spans()[0].start, 3u) << "byte offset of the second character";
  EXPECT_FALSE(view->markLine());
}

TEST_F(TextWidgetsTest, DetailTextIsPlacedByItsAlignmentAndNothingShowsWithoutText) {
  auto view = makeView<DetailTextView>(Rect(0, 0, 200, 60));
  // A widget whose text was never set must draw no pixel at all.
  EXPECT_FALSE(boxOf(*snapshot(*view), isInk)) << "never set: nothing drawn";
  auto button = makeView<DetailButton>(Rect(0, 0, 200, 60));
  EXPECT_FALSE(boxOf(*snapshot(*button), isInk));

  view->setText("禾沙", kFont, Color::black());
  auto middle = boxOf(*snapshot(*view), isInk);
  view->setVerticalAlignment(0);
  auto top = boxOf(*snapshot(*view), isInk);
  ASSERT_TRUE(middle && top);
  // The default alignment places the text 10 pt right of and 12 pt below where alignment 0 places
  // it.
  EXPECT_DOUBLE_EQ(middle->x() - top->x(), 10);
  EXPECT_DOUBLE_EQ(middle->y() - top->y(), 12);
}

TEST_F(TextWidgetsTest, SetTextNumberFitsTheHeightToTheWrappedText) {
  const std::string text = "禾沙市公共交通换乘指南：乘坐12路公交车到禾沙站，换乘K3路到火车站，步行约五百米。";
  auto view = makeView<DetailTextView>(Rect(10, 20, 120, 100));
  view->setText(text, kFont, Color::black());
  // The expected height comes from wrapping at system 17 within the 120 pt width, while the font
  // that setTextNumber sets is system 14.
  const double measured = measureText(text, Font::system(17), 120, 0).height;
  // Checks that the text takes several lines, so a height that ignored wrapping would fail.
  ASSERT_GT(measured, 40) << "the text wraps";
  view->setTextNumber();
  // Origin and width stay as they were; only the height changes, to the wrapped height plus 35.
  EXPECT_EQ(view->frame(), Rect(10, 20, 120, measured + 35));
  EXPECT_EQ(view->font(), Font::system(14));
}

TEST_F(TextWidgetsTest, AlignedLabelsPlaceTheirTextRectangle) {
  const Rect bounds(0, 0, 120, 60);
  // The expected rectangles assume the labels lay out one line at system 17.
  const double h = measureText("禾沙", Font::system(17)).height;
  struct Case {
    int32_t alignment;
    Rect vertically, my;
  };
  // VerticallyAlignedLabel places the line at the top (0), centre (1) or bottom (2), and centres
  // it for an unknown value such as 7. myUILabel insets 0 by 5 pt on the left and top with width
  // 106, and 1 by 5 pt on the left with width 115, and it uses the full width for 2 and 7.
  // Example: for 1, y is (60 - h) / 2.
  const Case cases[] = {
      {0, {0, 0, 120, h}, {5, 5, 106, h}},
      {1, {0, (60 - h) / 2, 120, h}, {5, (60 - h) / 2, 115, h}},
      {2, {0, 60 - h, 120, h}, {0, 60 - h, 120, h}},
      {7, {0, (60 - h) / 2, 120, h}, {0, (60 - h) / 2, 120, h}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alignment);
    auto a = makeView<VerticallyAlignedLabel>(bounds);
    a->setText("禾沙");
    a->setVerticalAlignment(c.alignment);
    EXPECT_EQ(a->textRectForBounds(bounds, 1), c.vertically);
    auto m = makeView<myUILabel>(bounds);
    m->setText("禾沙");
    m->setVerticalAlignment(c.alignment);
    EXPECT_EQ(m->textRectForBounds(bounds, 1), c.my);
  }
  // What shows: a bottom-aligned label draws only in its lower half.
  auto label = makeView<VerticallyAlignedLabel>(bounds);
  label->setText("禾沙");
  label->setVerticalAlignment(2);
  auto ink = boxOf(*snapshot(*label), isInk);
  ASSERT_TRUE(ink);
  // The ink starting below y 30 puts it in the lower half of the 60 pt bounds.
  EXPECT_GT(ink->y(), 30);
}

TEST_F(TextWidgetsTest, TileButtonHasItsNameLabelAndBadgeByTypeAndMark) {
  // With arguments 1 and 0 the tile has a name label just below its 62 pt height and a 24 x 24
  // badge at (55, 5). With 0 and 1 it has neither.
  auto tile = UICustomButton::create({0, 0, 90, 62}, 1, 0);
  ASSERT_TRUE(tile->nameLabel());
  EXPECT_NEAR(tile->nameLabel()->frame().y(), 58.9, 0.05);
  EXPECT_NEAR(tile->nameLabel()->frame().height(), 21, 0.1);
  ASSERT_TRUE(tile->badge());
  EXPECT_EQ(tile->badge()->frame(), Rect(55, 5, 24, 24));
  tile->setMovieName("公交");
  tile->setMovieNameFontSize(16);
  // Takes no colour argument; the test expects it to make the name white.
  tile->setMovieNameColor();
  EXPECT_EQ(tile->nameLabel()->text(), "公交");
  EXPECT_EQ(tile->nameLabel()->font(), Font::system(16));
  EXPECT_EQ(tile->nameLabel()->textColor(), Color::white());

  auto plain = UICustomButton::create({0, 0, 90, 62}, 0, 1);
  EXPECT_FALSE(plain->nameLabel());
  EXPECT_FALSE(plain->badge());
  plain->setMovieName("公交");  // nothing to name: no effect, no fault
  plain->setMovieNameFontSize(16);
  // Forces layout, so any subview made during layout is in place before the count.
  plain->layoutIfNeeded();
  EXPECT_EQ(plain->subviews().size(), 2u) << "only the button's own image and title";
}

// Text fields keep their text 5 pt from either side, shown and while typing.
template <class Field>
void expectMargins(hesha::test::UiTest& test, const std::shared_ptr<platform::ui::Window>& window,
                   platform::ui::TouchDriver& finger) {
  (void)test;
  // A 200 pt wide field, so 5 pt margins on both sides leave 190 pt for the text.
  auto field = makeView<Field>(Rect(20, 100, 200, 30));
  field->setFont(Font::system(17));
  // The field must be in the window for the finger tap to reach it and start editing.
  window->addSubview(field);
  EXPECT_EQ(field->textRectForBounds(field->bounds()), Rect(5, 0, 190, 30));
  EXPECT_EQ(field->editingRectForBounds(field->bounds()), Rect(5, 0, 190, 30));
  ASSERT_TRUE(finger.tap(*field));
  // Thirty wide letters are more than fit in 190 pt, so the drawn text reaches the right margin.
  ASSERT_TRUE(finger.type("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"));
  ASSERT_TRUE(field->isEditing());
  auto ink = boxOf(*snapshot(*field), isInk);
  ASSERT_TRUE(ink);
  EXPECT_GE(ink->minX(), 5);
  EXPECT_LE(ink->maxX(), 195);
  // Without this, text that stopped short would pass the 195 pt bound without testing it.
  EXPECT_GT(ink->maxX(), 150) << "the long text fills the field";
}

TEST_F(TextWidgetsTest, TextFieldsKeepTheirTextOffBothEdges) {
  {
    SCOPED_TRACE("MYTextField");
    // The same checks run for both field classes; SCOPED_TRACE names the one that failed.
    expectMargins<MYTextField>(*this, window, *finger);
  }
  {
    SCOPED_TRACE("CustomTextField");
    expectMargins<CustomTextField>(*this, window, *finger);
  }
}

TEST_F(TextWidgetsTest, InterfaceFilesNameTheSharedWidgets) {
  // A second registration must not fail or disturb the first.
  registerSharedWidgetClasses();
  registerSharedWidgetClasses();  // twice is harmless
  platform::ui::NibOwner owner;
  // The nib names the widgets by class, and the label's verticalAlignment comes from its
  // properties.
  auto result = platform::ui::Nib::loadText(R"({"root": {"class": "View", "frame": [0, 0, 320, 100], "subviews": [
      {"class": "MYTextField", "frame": [10, 10, 200, 30]},
      {"class": "CustommButton", "frame": [10, 50, 40, 40]},
      {"class": "VerticallyAlignedLabel", "frame": [60, 50, 100, 40], "properties": {"verticalAlignment": 0}}]}})",
                                            owner);
  ASSERT_TRUE(result.ok()) << result.error;
  const auto& views = result.nib->root()->subviews();
  ASSERT_EQ(views.size(), 3u);
  EXPECT_TRUE(views[0]->isKindOf<MYTextField>());
  EXPECT_TRUE(views[1]->isKindOf<CustommButton>());
  auto label = std::dynamic_pointer_cast<VerticallyAlignedLabel>(views[2]);
  ASSERT_TRUE(label);
  // The property in the nib must override the label's default alignment.
  EXPECT_EQ(label->verticalAlignment(), 0);
}

}  // namespace
