/*
 * Keeps a clamped progress fraction and two optional tint colours, and paints the bar as a track
 * across the whole bounds with a fill from the left whose width is that fraction. Each setter
 * stores its value and calls setNeedsDisplay, so draw reads the current state. Interface-file keys
 * are parsed through the nibvalue helpers, and other keys fall back to View.
 */
#include "platform/ui/progress_view.h"

#include <algorithm>

#include "platform/render/canvas.h"
#include "platform/ui/nib_values.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Rect;

ProgressView::ProgressView() { setUserInteractionEnabled(false); }

void ProgressView::setProgress(double progress, bool) {
  // Clamping keeps the fill inside the bounds: 1.4 draws a full bar and -0.2 an empty one.
  progress_ = std::clamp(progress, 0.0, 1.0);
  setNeedsDisplay();
}

// Without its own colour, the fill takes tintColor() at the time it is asked.
Color ProgressView::progressTintColor() const { return progressTint_ ? *progressTint_ : tintColor(); }

// Passing nullopt returns the fill to the tint colour.
void ProgressView::setProgressTintColor(std::optional<Color> color) {
  progressTint_ = color;
  setNeedsDisplay();
}

Color ProgressView::trackTintColor() const { return trackTint_ ? *trackTint_ : Color::rgba(183, 183, 183); }

void ProgressView::setTrackTintColor(std::optional<Color> color) {
  trackTint_ = color;
  setNeedsDisplay();
}

// Keeps the offered width and asks for a height of 2 points.
platform::base::Size ProgressView::sizeThatFits(platform::base::Size size) const { return {size.width, 2}; }

void ProgressView::draw(platform::render::Canvas& canvas, const Rect&) {
  Rect b = bounds();
  canvas.fillRect(b, trackTintColor());
  // The fill is drawn second, over the track's left part: a 200-point bar at 0.25 fills 50 points.
  canvas.fillRect({b.x(), b.y(), b.width() * progress_, b.height()}, progressTintColor());
}

// A value that does not parse gives Invalid and leaves the view unchanged.
PropertyResult ProgressView::applyProperty(const std::string& key, const platform::base::Record& value) {
  if (key == "progress") {
    auto n = nibvalue::number(value);
    if (!n) return PropertyResult::Invalid;
    setProgress(*n);
    return PropertyResult::Applied;
  }
  if (key == "progressTintColor" || key == "trackTintColor") {
    auto c = nibvalue::color(value);
    if (!c) return PropertyResult::Invalid;
    if (key == "progressTintColor") setProgressTintColor(*c);
    else setTrackTintColor(*c);
    return PropertyResult::Applied;
  }
  return View::applyProperty(key, value);
}

}  // namespace platform::ui
