/*
 * Implements the spinner. The constructor makes it ignore touches, hides it and sizes it to its
 * style. Start and stop flip the animating flag and the visibility. draw paints twelve spokes that
 * fade behind a lead spoke picked from the clock. applyProperty maps interface-file keys onto the
 * setters and passes any other key to View.
 */
#include "platform/ui/activity_indicator.h"

#include <cmath>

#include "platform/base/clock.h"
#include "platform/render/canvas.h"
#include "platform/ui/nib_values.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Rect;

// The view starts hidden whatever hidesWhenStopped says. The frame takes the style's size: 37 by
// 37 for WhiteLarge, 20 by 20 otherwise.
ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style) : style_(style) {
  setUserInteractionEnabled(false);
  setHidden(true);
  auto s = sizeThatFits({});
  setFrame({{0, 0}, s});
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle style) {
  style_ = style;
  setNeedsDisplay();
}

void ActivityIndicator::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicator::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicator::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  // Turning hiding off shows a stopped indicator again; a running one stays visible either way.
  setHidden(hides && !animating_);
}

Color ActivityIndicator::color() const {
  if (color_) return *color_;
  return style_ == ActivityIndicatorStyle::Gray ? Color::gray() : Color::white();
}

void ActivityIndicator::setColor(std::optional<Color> color) {
  color_ = color;
  setNeedsDisplay();
}

platform::base::Size ActivityIndicator::sizeThatFits(platform::base::Size) const {
  return style_ == ActivityIndicatorStyle::WhiteLarge ? platform::base::Size{37, 37} : platform::base::Size{20, 20};
}

void ActivityIndicator::draw(platform::render::Canvas& canvas, const Rect&) {
  Rect b = bounds();
  double r = std::min(b.width(), b.height()) / 2;
  // For 20 by 20 bounds, r is 10, spokes start 4.5 from the centre, and the width is max(2, 1.8) =
  // 2.
  double inner = r * 0.45, width = std::max(2.0, r * 0.18);
  constexpr int kSpokes = 12;
  // The wheel makes one turn per second: at now = 3.25 the lead spoke is 0.25 × 12 = 3. When
  // stopped, spoke 0 leads.
  int lead = animating_ ? int(std::fmod(platform::base::clock().now(), 1.0) * kSpokes) : 0;
  Color c = color();
  for (int i = 0; i < kSpokes; ++i) {
    double angle = 2 * M_PI * i / kSpokes - M_PI / 2;
    int age = (lead - i + kSpokes) % kSpokes;
    // Age counts the steps a spoke trails the lead, so alpha falls from 1 to about 0.36. Lead 3
    // and spoke 5 give age 10 and alpha about 0.42.
    double alpha = 1.0 - 0.7 * age / double(kSpokes);
    platform::base::Point a{b.midX() + std::cos(angle) * inner, b.midY() + std::sin(angle) * inner};
    // The outer end is pulled in by half the width so the stroke ends at radius r.
    platform::base::Point e{b.midX() + std::cos(angle) * (r - width / 2), b.midY() + std::sin(angle) * (r - width / 2)};
    canvas.strokeLine(a, e, c.withAlpha(c.a * alpha), width);
  }
}

PropertyResult ActivityIndicator::applyProperty(const std::string& key, const platform::base::Record& value) {
  if (key == "style") {
    auto t = nibvalue::text(value);
    // Unknown style text leaves the style unchanged and reports Invalid.
    if (t == "whiteLarge") setStyle(ActivityIndicatorStyle::WhiteLarge);
    else if (t == "white") setStyle(ActivityIndicatorStyle::White);
    else if (t == "gray") setStyle(ActivityIndicatorStyle::Gray);
    else return PropertyResult::Invalid;
    return PropertyResult::Applied;
  }
  if (key == "animating" || key == "hidesWhenStopped") {
    auto b = nibvalue::flag(value);
    if (!b) return PropertyResult::Invalid;
    if (key == "hidesWhenStopped") setHidesWhenStopped(*b);
    else if (*b) startAnimating();
    else stopAnimating();
    return PropertyResult::Applied;
  }
  if (key == "color") {
    auto c = nibvalue::color(value);
    if (!c) return PropertyResult::Invalid;
    setColor(*c);
    return PropertyResult::Applied;
  }
  return View::applyProperty(key, value);
}

}  // namespace platform::ui
