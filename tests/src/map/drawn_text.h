#pragma once
// How a label's text lies in its frame, as the label draws it: whole (every
// line, nothing shortened), or at least inside the frame (a line shortened
// with an ellipsis counts). A text taller than its frame spills over the
// views above and below it.
#include <gtest/gtest.h>

#include <string>

#include "platform/render/text_layout.h"
#include "platform/ui/label.h"

namespace hesha::test {

// The text as drawn (shortened where the label shortens it) stays inside the label.
inline ::testing::AssertionResult drawnInside(const platform::ui::Label& label) {
  const auto bounds = label.bounds();
  const auto size = label.makeLayout(bounds.width()).size();
  if (size.width <= bounds.width() + 0.5 && size.height <= bounds.height() + 0.5) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << label.text() << "\" is drawn " << size.width << " x " << size.height
                                       << " in " << bounds.width() << " x " << bounds.height();
}

// Every character of the text shows: nothing shortened, every line inside the label.
inline ::testing::AssertionResult showsWhole(const platform::ui::Label& label) {
  const auto bounds = label.bounds();
  const auto font = label.effectiveFont(bounds.width());
  const bool oneLine = label.numberOfLines() == 1;
  // Wrapped as the label wraps, but never shortened.
  using platform::render::LineBreak;
  const LineBreak wrap = label.lineBreakMode() == LineBreak::CharWrap ? LineBreak::CharWrap : LineBreak::WordWrap;
  const platform::render::TextLayout whole(label.text(), font, label.textColor(), oneLine ? 0 : bounds.width(), 0,
                                           label.textAlignment(), wrap);
  const auto size = whole.size();
  const bool linesFit = label.numberOfLines() == 0 || whole.lineCount() <= label.numberOfLines();
  if (linesFit && size.width <= bounds.width() + 0.5 && size.height <= bounds.height() + 0.5)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << label.text() << "\" needs " << size.width << " x " << size.height
                                       << " (" << whole.lineCount() << " lines) in " << bounds.width() << " x "
                                       << bounds.height();
}

}  // namespace hesha::test
