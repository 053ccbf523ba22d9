/*
 * Keeps a list of action registrations and runs the ones whose event bits match when touch
 * handling or a subclass reports events. The four touch handlers follow only the first touch of
 * each set and turn it into TouchDown, drag, TouchUp and TouchCancel events, updating the
 * highlight, the inside flag and the tracking hooks that subclasses override. Each state setter
 * marks the view for redraw and relayout. applyProperty maps nib keys onto the setters and hands
 * any other key to View.
 */
#include "platform/ui/control.h"


#include "platform/ui/nib_values.h"
#include "platform/ui/tap_gesture_recognizer.h"

namespace platform::ui {

using platform::base::Point;

namespace {
// The bounds are grown by this many points on every side for isInsideForTracking: with a
// 100-point-wide control, x = 165 still counts as inside and x = 171 as outside.
constexpr double kTrackingSlop = 70;
}

void Control::addTarget(std::weak_ptr<const void> target, Action action, ControlEvent events) {
  // The address is taken at registration so removeTarget can match by pointer even after the
  // target has expired; it is null if the target had already expired when added.
  const void* raw = target.lock().get();
  targets_.push_back({std::move(target), raw, true, std::move(action), events});
}

void Control::addAction(Action action, ControlEvent events) {
  targets_.push_back({{}, nullptr, false, std::move(action), events});
}

void Control::removeTarget(const void* target, ControlEvent events) {
  // Only the given bits are cleared from each matching registration. For example, removing
  // TouchDown from TouchDown|TouchUpInside leaves TouchUpInside, and a registration left with no
  // bits is erased below.
  for (auto& t : targets_)
    if (t.hasTarget && t.raw == target) t.events = ControlEvent(uint32_t(t.events) & ~uint32_t(events));
  std::erase_if(targets_, [](const Target& t) { return t.events == ControlEvent::None; });
}

bool Control::hasActions(ControlEvent events) const {
  for (auto& t : targets_)
    if (hasAny(t.events, events) && !(t.hasTarget && t.target.expired())) return true;
  return false;
}

void Control::sendActions(ControlEvent events, const Event* event) {
  // keep holds the control alive while actions run, and the list is copied so an action that adds
  // or removes targets doesn't disturb the loop.
  auto keep = sharedAs<Control>();
  auto targets = targets_;
  for (auto& t : targets) {
    if (!hasAny(t.events, events)) continue;
    // Locking holds the target alive for the length of the action call.
    auto alive = t.target.lock();
    if (t.hasTarget && !alive) continue;
    if (t.action) t.action(*this, event);
  }
}

void Control::setEnabled(bool enabled) {
  enabled_ = enabled;
  setNeedsDisplay();
  setNeedsLayout();
}

void Control::setSelected(bool selected) {
  selected_ = selected;
  setNeedsDisplay();
  setNeedsLayout();
}

void Control::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  setNeedsDisplay();
  setNeedsLayout();
}

ControlState Control::state() const {
  uint32_t s = 0;
  if (highlighted_) s |= uint32_t(ControlState::Highlighted);
  if (!enabled_) s |= uint32_t(ControlState::Disabled);
  if (selected_) s |= uint32_t(ControlState::Selected);
  return ControlState(s);
}

bool Control::isInteractive() const { return enabled_ && View::isInteractive(); }

bool Control::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  // Recognisers attached to the control itself may always begin. Those on other views are refused
  // only when they are one-tap, one-touch tap recognisers.
  if (recognizer.view().get() == this) return true;
  auto* tap = dynamic_cast<TapGestureRecognizer*>(&recognizer);
  return !(tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1);
}

bool Control::isInsideForTracking(Point p) const {
  return bounds().insetBy(-kTrackingSlop, -kTrackingSlop).contains(p);
}

bool Control::beginTracking(const Touch&, const Event&) { return true; }
bool Control::continueTracking(const Touch&, const Event&) { return true; }
void Control::endTracking(const Touch&, const Event&) {}
void Control::cancelTracking(const Event&) {}

void Control::touchesBegan(const TouchSet& touches, const Event& event) {
  // A disabled control ignores the begin and the moves, so it sends no TouchDown and sets no
  // highlight.
  if (touches.empty() || !enabled_) return;
  auto keep = sharedAs<Control>();
  auto& touch = *touches.front();
  touchInside_ = true;
  tracking_ = beginTracking(touch, event);
  setHighlighted(true);
  // The second or later tap of a quick series adds TouchDownRepeat to TouchDown.
  sendActions(touch.tapCount() > 1 ? ControlEvent::TouchDown | ControlEvent::TouchDownRepeat : ControlEvent::TouchDown,
              &event);
}

void Control::touchesMoved(const TouchSet& touches, const Event& event) {
  if (touches.empty() || !enabled_) return;
  auto keep = sharedAs<Control>();
  auto& touch = *touches.front();
  bool wasInside = touchInside_;
  touchInside_ = isInsideForTracking(touch.locationInView(this));
  setHighlighted(touchInside_);
  // Once continueTracking returns false it is not called again until the next touchesBegan.
  if (tracking_) tracking_ = continueTracking(touch, event);
  ControlEvent e = touchInside_ ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
  // Enter or exit is added only on the move that crosses the slopped boundary; going from inside
  // to outside sends TouchDragOutside|TouchDragExit.
  if (wasInside != touchInside_) e = e | (touchInside_ ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit);
  sendActions(e, &event);
}

void Control::touchesEnded(const TouchSet& touches, const Event& event) {
  // Ending runs even when disabled, so tracking and highlight are cleared; only the TouchUp action
  // is withheld.
  if (touches.empty()) return;
  auto keep = sharedAs<Control>();
  auto& touch = *touches.front();
  touchInside_ = isInsideForTracking(touch.locationInView(this));
  if (tracking_) endTracking(touch, event);
  tracking_ = false;
  setHighlighted(false);
  if (enabled_) sendActions(touchInside_ ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside, &event);
  touchInside_ = false;
}

void Control::touchesCancelled(const TouchSet&, const Event& event) {
  auto keep = sharedAs<Control>();
  if (tracking_) cancelTracking(event);
  tracking_ = false;
  touchInside_ = false;
  setHighlighted(false);
  // TouchCancel is sent whether or not the control is enabled.
  sendActions(ControlEvent::TouchCancel, &event);
}

PropertyResult Control::applyProperty(const std::string& key, const platform::base::Record& value) {
  // Parsed once up front, but only the three boolean keys use it.
  auto flag = nibvalue::flag(value);
  if (key == "enabled" || key == "selected" || key == "highlighted") {
    if (!flag) return PropertyResult::Invalid;
    if (key == "enabled") setEnabled(*flag);
    else if (key == "selected") setSelected(*flag);
    else setHighlighted(*flag);
    return PropertyResult::Applied;
  }
  if (key == "contentHorizontalAlignment") {
    auto t = nibvalue::text(value);
    if (!t) return PropertyResult::Invalid;
    if (*t == "center") setContentHorizontalAlignment(ContentHorizontalAlignment::Center);
    else if (*t == "left") setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    else if (*t == "right") setContentHorizontalAlignment(ContentHorizontalAlignment::Right);
    else if (*t == "fill") setContentHorizontalAlignment(ContentHorizontalAlignment::Fill);
    else return PropertyResult::Invalid;
    return PropertyResult::Applied;
  }
  if (key == "contentVerticalAlignment") {
    auto t = nibvalue::text(value);
    if (!t) return PropertyResult::Invalid;
    if (*t == "center") setContentVerticalAlignment(ContentVerticalAlignment::Center);
    else if (*t == "top") setContentVerticalAlignment(ContentVerticalAlignment::Top);
    else if (*t == "bottom") setContentVerticalAlignment(ContentVerticalAlignment::Bottom);
    else if (*t == "fill") setContentVerticalAlignment(ContentVerticalAlignment::Fill);
    else return PropertyResult::Invalid;
    return PropertyResult::Applied;
  }
  return View::applyProperty(key, value);
}

}  // namespace platform::ui
