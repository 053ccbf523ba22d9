// The shared checks that a label's text shows whole: what each accepts and
// refuses at its edges, so that no screen test relying on them passes a text
// the user sees cut.
#include <gtest/gtest.h>

#include <memory>

#include "platform/render/text_layout.h"
#include "platform/ui/label.h"
#include "tests/src/app/support/text_fit.h"

namespace hesha::test {
namespace {

using platform::render::LineBreak;

// Each case sizes the label relative to the measured one-line size of the same text, so the
// expectations hold whatever metrics the font has.
TEST(TextFitTest, EachLabelCheckAcceptsOnlyWhatTheLabelShows) {
  const auto font = platform::render::Font::system(15);
  const std::string text = "禾沙市民中心 Civic Centre";
  // line is the whole text's unwrapped size in this font: the least room a one-line label needs.
  const auto line = platform::render::measureText(text, font);
  struct Case {
    const char* what;
    int lines;
    LineBreak mode;
    double width, height;
    bool whole, onOneLine, inside;
  } cases[] = {
      {"one line with room", 1, LineBreak::TruncateTail, line.width, line.height, true, true, true},
      {"too narrow, an ellipsis", 1, LineBreak::TruncateTail, line.width / 2, line.height, false, false, true},
      {"too narrow, clipped", 1, LineBreak::Clip, line.width / 2, line.height, false, false, false},
      {"too low", 1, LineBreak::TruncateTail, line.width, line.height / 2, false, false, false},
      {"wrapped, lines to spare", 0, LineBreak::WordWrap, line.width / 2 + 10, 3 * line.height, true, false, true},
      {"wrapped, lines dropped", 2, LineBreak::WordWrap, line.width / 3, 2 * line.height, false, false, false},
      {"wrapped, the last line shortened", 2, LineBreak::TruncateTail, line.width / 3, 2 * line.height, false,
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh label per case, so no setting carries over from the one before.
    platform::ui::Label label;
    label.setFont(font);
    label.setText(text);
    label.setNumberOfLines(c.lines);
    label.setLineBreakMode(c.mode);
    label.setFrame({0, 0, c.width, c.height});
    // bool of an AssertionResult is its pass or fail; the wrapped case with lines to spare shows
    // whole but not on one line, since its width is under line.width.
    EXPECT_EQ(bool(showsWhole(label)), c.whole);
    EXPECT_EQ(bool(showsWholeOnOneLine(label)), c.onOneLine);
    EXPECT_EQ(bool(drawnInside(label)), c.inside);
  }
}

// The label starts at y 40 in a 44-tall cell, so it reaches past the cell's bottom.
TEST(TextFitTest, ATextReachingPastAClippingViewIsCut) {
  const auto font = platform::render::Font::system(15);
  auto cell = std::make_shared<platform::ui::View>();
  cell->setFrame({0, 0, 100, 44});
  auto label = std::make_shared<platform::ui::Label>();
  label->setFont(font);
  label->setText("禾沙");
  const auto size = platform::render::measureText("禾沙", font);
  label->setFrame({10, 40, size.width, size.height});
  cell->addSubview(label);
  // liesWithin fails on position alone, whether or not the cell clips.
  EXPECT_FALSE(liesWithin(*label, *cell));
  // Without clipping, no view limits the clip, so the overhanging label counts as shown.
  EXPECT_TRUE(showsNoCutText(*cell)) << "nothing clips it";
  cell->setClipsToBounds(true);
  // With clipping on, the cell's frame becomes the clip for the label, whose frame now reaches
  // past it.
  EXPECT_FALSE(showsNoCutText(*cell));
  // Moved to y 10, the label lies inside the cell as long as its height stays under 34 points.
  label->setFrame({10, 10, size.width, size.height});
  EXPECT_TRUE(liesWithin(*label, *cell));
  EXPECT_TRUE(showsNoCutText(*cell));
}

}  // namespace
}  // namespace hesha::test
