/*
 * Implements the text-fit assertions by laying out a label's text with the platform text layout
 * and comparing sizes and frames, each with kSlack of tolerance. whole lays the text out
 * unshortened in the label's font, drawnInside measures the label's own layout and falls back on
 * showsWhole when its line-break mode adds no ellipsis, and collect walks a view tree carrying the
 * clip rectangle its clipping ancestors leave, adding one message per cut label. Each public check
 * returns a gtest AssertionResult whose failure names the text and its sizes.
 */
#include "tests/src/app/support/text_fit.h"

#include <fmt/core.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/text_layout.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"

namespace hesha::test {

namespace {

using platform::base::Rect;
using platform::base::Size;
using platform::render::LineBreak;
using platform::ui::Label;
using platform::ui::View;

// Half a point shared by every comparison: a 100.4-wide text passes in a 100-wide label, a
// 100.6-wide one fails.
constexpr double kSlack = 0.5;

bool fits(const Size& size, const Size& room) {
  return size.width <= room.width + kSlack && size.height <= room.height + kSlack;
}

bool within(const Rect& inner, const Rect& outer) {
  // Each edge may stray kSlack outward, none inward limit applies.
  return inner.minX() >= outer.minX() - kSlack && inner.maxX() <= outer.maxX() + kSlack &&
         inner.minY() >= outer.minY() - kSlack && inner.maxY() <= outer.maxY() + kSlack;
}

bool truncates(LineBreak mode) {
  return mode == LineBreak::TruncateHead || mode == LineBreak::TruncateTail || mode == LineBreak::TruncateMiddle;
}

std::string describe(const Size& s) { return fmt::format("{:.1f} x {:.1f}", s.width, s.height); }
std::string describe(const Rect& r) {
  return fmt::format("({:.1f}, {:.1f}, {:.1f} x {:.1f})", r.x(), r.y(), r.width(), r.height());
}
std::string named(const View& view) {
  if (auto label = dynamic_cast<const Label*>(&view)) return "\"" + label->text() + "\"";
  return view.className();
}

// The whole text laid out in the label's font and bounds, over at most
// maxLines lines (0: any number; 1: unwrapped), never shortened.
::testing::AssertionResult whole(const Label& label, int maxLines) {
  const Rect bounds = label.bounds();
  // Every mode other than character wrap, including the truncating ones and clip, is measured with
  // word wrapping, so this layout never shortens the text.
  const LineBreak wrap = label.lineBreakMode() == LineBreak::CharWrap ? LineBreak::CharWrap : LineBreak::WordWrap;
  // For one line the width limit 0 keeps the text on a single unwrapped line; otherwise it wraps
  // at the label's width, in the font the label uses at that width.
  const platform::render::TextLayout layout(label.text(), label.effectiveFont(bounds.width()), label.textColor(),
                                            maxLines == 1 ? 0 : bounds.width(), 0, label.textAlignment(), wrap);
  const Size size = layout.size();
  // maxLines 0 accepts any line count; three lines against maxLines 2 fail even when the size
  // fits.
  if ((maxLines == 0 || layout.lineCount() <= maxLines) && fits(size, bounds.size))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << named(label) << " needs " << describe(size) << " on " << layout.lineCount()
                                       << " line(s); it has " << describe(bounds.size) << " for "
                                       << (maxLines == 0 ? std::string("any number of") : std::to_string(maxLines))
                                       << " line(s)";
}

void collect(const View& view, Rect clip, std::vector<std::string>& cuts) {
  // Alpha below 0.01 counts as invisible, and the whole subtree of such a view is skipped with it.
  if (view.isHidden() || view.alpha() < 0.01) return;
  // Converting to nullptr gives the frame in window points, the same space as clip.
  const Rect frame = view.convert(view.bounds(), nullptr);
  if (auto* label = dynamic_cast<const Label*>(&view); label && !label->text().empty()) {
    // A frame past the clip is reported alone; only a label inside it is further checked for how
    // it draws.
    if (!within(frame, clip))
      cuts.push_back(named(view) + ": its frame " + describe(frame) + " reaches past " + describe(clip));
    else if (auto drawn = drawnInside(*label); !drawn)
      cuts.push_back(drawn.message());
  }
  // The clip narrows after the view itself is checked, so a clipping view limits only its
  // subviews, not its own frame.
  if (view.clipsToBounds()) clip = clip.intersection(frame);
  for (const auto& sub : view.subviews()) collect(*sub, clip, cuts);
}

}  // namespace

::testing::AssertionResult showsWhole(const Label& label) { return whole(label, label.numberOfLines()); }

::testing::AssertionResult showsWholeOnOneLine(const Label& label) { return whole(label, 1); }

::testing::AssertionResult drawnInside(const Label& label) {
  const Rect bounds = label.bounds();
  // Unlike whole, this is the label's own layout, so truncation and clipping modes show in its
  // size.
  const Size drawn = label.makeLayout(bounds.width()).size();
  if (!fits(drawn, bounds.size))
    return ::testing::AssertionFailure() << named(label) << " is drawn " << describe(drawn) << " in "
                                         << describe(bounds.size);
  // Truncating modes may shorten the text, since their ellipsis shows that something is left out.
  if (truncates(label.lineBreakMode())) return ::testing::AssertionSuccess();
  // No ellipsis stands for what is left out: nothing may be.
  if (auto all = showsWhole(label); !all) return all << ", and the label cuts it without an ellipsis";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult showsNoCutText(const View& view) {
  // What the view's clipping ancestors and the window leave of it.
  Rect clip{0, 0, 1e9, 1e9};
  // Without a window the clip stays the huge starting rectangle, so only clipping ancestors limit
  // it.
  if (auto window = view.window()) clip = window->convert(window->bounds(), nullptr);
  // Only ancestors are intersected here; collect applies the view's own clipping to its subviews.
  for (auto up = view.superview(); up; up = up->superview())
    if (up->clipsToBounds()) clip = clip.intersection(up->convert(up->bounds(), nullptr));
  std::vector<std::string> cuts;
  collect(view, clip, cuts);
  if (cuts.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << cuts.size() << " cut text(s):";
  for (const auto& cut : cuts) failure << "\n  " << cut;
  return failure;
}

::testing::AssertionResult liesWithin(const View& view, const View& outer) {
  // The frame is taken in outer's coordinates so it compares directly with outer's bounds.
  const Rect frame = view.convert(view.bounds(), &outer);
  if (within(frame, outer.bounds())) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << named(view) << " lies at " << describe(frame) << ", past " << named(outer)
                                       << " " << describe(outer.bounds());
}

::testing::AssertionResult liesWithin(const View& view, const Rect& area) {
  const Rect frame = view.convert(view.bounds(), nullptr);
  if (within(frame, area)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << named(view) << " lies at " << describe(frame) << ", past " << describe(area);
}

::testing::AssertionResult textClearOf(const Label& label, const View& other) {
  // The text's own box within the label: as wide as it is laid out, placed by
  // the label's alignment, in the middle of its height.
  const Rect bounds = label.bounds();
  const Size text = label.makeLayout(bounds.width()).size();
  // A 40-point text in a 100-point label leaves 60 spare: centred text starts 30 points in,
  // right-aligned text 60 points in, others at the left edge.
  const double spare = std::max(0.0, bounds.width() - text.width);
  double x = bounds.x();
  if (label.textAlignment() == platform::render::TextAlignment::Center) x += spare / 2;
  if (label.textAlignment() == platform::render::TextAlignment::Right) x += spare;
  // A text wider than the label is clamped to the label's width, and the box is centred
  // vertically.
  const Rect drawn = label.convert(
      Rect{x, bounds.y() + (bounds.height() - text.height) / 2, std::min(text.width, bounds.width()), text.height},
      nullptr);
  // Both boxes are in window points, so a label and a view in different superviews still compare.
  const Rect otherFrame = other.convert(other.bounds(), nullptr);
  // Touching edges count as clear.
  if (!drawn.inset({kSlack, kSlack, kSlack, kSlack}).intersects(otherFrame)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << named(label) << " is drawn at " << describe(drawn) << ", under "
                                       << named(other) << " at " << describe(otherFrame);
}

}  // namespace hesha::test
