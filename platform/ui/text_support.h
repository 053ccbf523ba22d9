#pragma once
// Pieces the text views (Label, TextField, TextView) share: the interface-file
// properties every one of them takes, the caret, and drawing a laid-out text
// clipped to a rectangle. Internal to platform/ui.
#include <optional>
#include <string>

#include "platform/base/geometry.h"
#include "platform/base/record.h"
#include "platform/render/canvas.h"
#include "platform/render/text_layout.h"
#include "platform/ui/nib_values.h"
#include "platform/ui/view.h"

namespace platform::ui::textsupport {

// "text", "font", "textColor" and "alignment"/"textAlignment" through the
// view's own setters; nothing for any other key, so the caller goes on.
template <class TextViewLike>
std::optional<PropertyResult> applyCommonProperty(TextViewLike& view, const std::string& key,
                                                  const platform::base::Record& value) {
  if (key == "text") {
    auto t = nibvalue::text(value);
    if (!t) return PropertyResult::Invalid;
    view.setText(*t);
  } else if (key == "font") {
    auto f = nibvalue::font(value);
    if (!f) return PropertyResult::Invalid;
    view.setFont(*f);
  } else if (key == "textColor") {
    auto c = nibvalue::color(value);
    if (!c) return PropertyResult::Invalid;
    view.setTextColor(*c);
  } else if (key == "alignment" || key == "textAlignment") {
    auto a = nibvalue::alignment(value);
    if (!a) return PropertyResult::Invalid;
    view.setTextAlignment(*a);
  } else {
    return std::nullopt;
  }
  return PropertyResult::Applied;
}

// The insertion point of a field being edited: a thin bar in the system's tint.
inline constexpr double kCaretWidth = 2;
inline platform::base::Color caretColor() { return platform::base::Color::rgba(0, 122, 255); }

// Text never spills out of clip, whatever the layout measured.
inline void drawClipped(platform::render::Canvas& canvas, const platform::render::TextLayout& layout,
                        const platform::base::Rect& clip, platform::base::Point origin) {
  canvas.save();
  canvas.clipRect(clip);
  layout.draw(canvas, origin);
  canvas.restore();
}

}  // namespace platform::ui::textsupport
