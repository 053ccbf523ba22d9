#pragma once
// Reading property values of interface files: colours, fonts, rectangles,
// enumerations by name. Each answers nothing for a value it cannot read, and
// the loader turns that into a load error naming the property.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/color.h"
#include "platform/base/geometry.h"
#include "platform/base/record.h"
#include "platform/render/font.h"
#include "platform/render/text_layout.h"
#include "platform/ui/view.h"

namespace platform::render {
class Image;
}

namespace platform::ui::nibvalue {

std::optional<double> number(const platform::base::Record& value);
std::optional<bool> flag(const platform::base::Record& value);
std::optional<std::string> text(const platform::base::Record& value);
// "#RRGGBB", "RRGGBB", "#RRGGBBAA", a name ("white", "clear", "lightGray", …)
// or [r, g, b] / [r, g, b, alpha] with components 0–255 and alpha 0–1.
std::optional<platform::base::Color> color(const platform::base::Record& value);
// [x, y, width, height].
std::optional<platform::base::Rect> rect(const platform::base::Record& value);
// [top, left, bottom, right].
std::optional<platform::base::EdgeInsets> insets(const platform::base::Record& value);
// A size (the system font), or {"size": 15, "bold": true, "family": "Helvetica"}.
std::optional<platform::render::Font> font(const platform::base::Record& value);
// "left", "center", "right", "justified".
std::optional<platform::render::TextAlignment> alignment(const platform::base::Record& value);
// "wordWrap", "charWrap", "clip", "truncateHead", "truncateTail", "truncateMiddle".
std::optional<platform::render::LineBreak> lineBreak(const platform::base::Record& value);
// "scaleToFill", "aspectFit", "aspectFill", "center", "top", … "bottomRight".
std::optional<ContentMode> contentMode(const platform::base::Record& value);
// A list (or one text) of "flexibleWidth", "flexibleHeight", "flexibleLeftMargin",
// "flexibleRightMargin", "flexibleTopMargin", "flexibleBottomMargin".
std::optional<uint32_t> autoresizing(const platform::base::Record& value);
// An image by name from the bundle; the empty text means no image. Missing images load as null.
std::optional<std::shared_ptr<platform::render::Image>> image(const platform::base::Record& value);

}  // namespace platform::ui::nibvalue
