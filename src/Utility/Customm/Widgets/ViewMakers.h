#pragma once
// What every screen's layout code asks for the same way: the screen's width,
// a plain label and the colours many screens share. Main thread only.
#include <memory>
#include <string>

#include "platform/base/color.h"
#include "platform/base/geometry.h"
#include "platform/render/font.h"
#include "platform/render/text_layout.h"

namespace platform::ui {
class Label;
}

// The light grey behind most pages and their rows.
inline constexpr platform::base::Color kPageGrey{244 / 255.0, 244 / 255.0, 244 / 255.0, 1};
// The thin line between two rows.
inline constexpr platform::base::Color kSeparatorGrey{209 / 255.0, 209 / 255.0, 209 / 255.0, 1};
// The app's blue: chosen titles, picker and form buttons, the bus bars.
inline constexpr platform::base::Color kAppBlue{4 / 255.0, 64 / 255.0, 245 / 255.0, 1};

// The screen's width in points (320 on the phone the app was drawn for).
double screenWidth();

// A label on a clear background with that font, text colour, text and alignment.
std::shared_ptr<platform::ui::Label> makeLabel(
    const platform::base::Rect& frame, const platform::render::Font& font,
    const platform::base::Color& color = platform::base::Color::black(), const std::string& text = "",
    platform::render::TextAlignment alignment = platform::render::TextAlignment::Left);
