#pragma once
// A text a control draws itself rather than through a label (a tab's title,
// a segment's, a field's text or placeholder): how it is laid out, where it
// is drawn and the room it is meant to keep within, in the control's bounds.
// The control draws from it, and whoever looks at the screen's texts (the
// text report) reads the same.
#include <string>

#include "platform/base/geometry.h"
#include "platform/render/font.h"
#include "platform/render/text_layout.h"

namespace platform::ui {

struct DrawnText {
  // The whole text and its font, before any shortening to the room.
  std::string text;
  platform::render::Font font;
  // What is drawn, with its top-left at origin, its lines placed by
  // alignment across the room's width.
  platform::render::TextLayout layout;
  platform::render::TextAlignment alignment = platform::render::TextAlignment::Left;
  platform::base::Point origin;
  platform::base::Rect room;
};

}  // namespace platform::ui
