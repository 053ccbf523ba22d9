/*
 * Changing the state or tint only stores the value and asks for a redraw. A tracked touch released
 * inside the control flips the state and sends ValueChanged. draw paints a fixed-size track
 * centred in the bounds, with the knob at the end that matches the state. The interface-file keys
 * "on" and "onTintColor" are handled here, and every other key goes to Control.
 */
#include "platform/ui/switch.h"

#include "platform/render/canvas.h"
#include "platform/ui/nib_values.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Rect;

Switch::Switch() { setFrame({0, 0, kWidth, kHeight}); }

void Switch::setOn(bool on, bool) {
  on_ = on;
  setNeedsDisplay();
}

void Switch::setOnTintColor(std::optional<Color> color) {
  onTint_ = color;
  setNeedsDisplay();
}

platform::base::Size Switch::sizeThatFits(platform::base::Size) const { return {kWidth, kHeight}; }

void Switch::endTracking(const Touch& touch, const Event& event) {
  // A release outside the tracking area leaves the state alone and sends no event.
  if (!isInsideForTracking(touch.locationInView(this))) return;
  setOn(!on_, true);
  sendActions(ControlEvent::ValueChanged, &event);
}

void Switch::draw(platform::render::Canvas& canvas, const Rect&) {
  Rect b{0, 0, kWidth, kHeight};
  // The track is centred whatever the bounds are. In bounds of 100 by 40 at the origin it starts
  // at (24.5, 4.5).
  b = b.offsetBy(bounds().x() + (bounds().width() - kWidth) / 2, bounds().y() + (bounds().height() - kHeight) / 2);
  Color track = on_ ? (onTint_ ? *onTint_ : Color::rgba(76, 217, 100)) : Color::white(0.9);
  canvas.fillRoundedRect(b, kHeight / 2, track);
  // The knob is 28 points across and inset 1.5 points. When on, its right edge sits 1.5 points
  // inside the track's right end; when off, its left edge sits 1.5 points inside the left end.
  Rect knob{on_ ? b.maxX() - kHeight + 1.5 : b.x() + 1.5, b.y() + 1.5, kHeight - 3, kHeight - 3};
  canvas.fillEllipse(knob, Color::white());
  canvas.strokeRoundedRect(knob, knob.height() / 2, Color::white(0.8), 0.5);
  // A disabled switch gets a half-transparent white wash over the whole track and knob.
  if (!isEnabled()) canvas.fillRoundedRect(b, kHeight / 2, Color::white(1, 0.5));
}

PropertyResult Switch::applyProperty(const std::string& key, const platform::base::Record& value) {
  if (key == "on") {
    auto b = nibvalue::flag(value);
    if (!b) return PropertyResult::Invalid;
    setOn(*b);
    return PropertyResult::Applied;
  }
  if (key == "onTintColor") {
    auto c = nibvalue::color(value);
    if (!c) return PropertyResult::Invalid;
    setOnTintColor(*c);
    return PropertyResult::Applied;
  }
  return Control::applyProperty(key, value);
}

}  // namespace platform::ui
