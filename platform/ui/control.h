#pragma once
// A view that turns touches into events (touch down, touch up inside, value
// changed, editing …) and sends them to its targets. A target is held weakly
// and skipped once it has expired. A touch that starts on a control and moves
// stays "inside" while within 70 points of its bounds, as a finger expects.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

enum class ControlEvent : uint32_t {
  None = 0,
  TouchDown = 1 << 0,
  TouchDownRepeat = 1 << 1,
  TouchDragInside = 1 << 2,
  TouchDragOutside = 1 << 3,
  TouchDragEnter = 1 << 4,
  TouchDragExit = 1 << 5,
  TouchUpInside = 1 << 6,
  TouchUpOutside = 1 << 7,
  TouchCancel = 1 << 8,
  ValueChanged = 1 << 12,
  EditingDidBegin = 1 << 16,
  EditingChanged = 1 << 17,
  EditingDidEnd = 1 << 18,
  EditingDidEndOnExit = 1 << 19,
  AllTouchEvents = 0x0FFF,
  AllEditingEvents = 0x000F0000,
  AllEvents = 0xFFFFFFFF,
};
constexpr ControlEvent operator|(ControlEvent a, ControlEvent b) {
  return ControlEvent(uint32_t(a) | uint32_t(b));
}
constexpr bool hasAny(ControlEvent set, ControlEvent e) { return (uint32_t(set) & uint32_t(e)) != 0; }

// State bits: Normal is none of them.
enum class ControlState : uint32_t { Normal = 0, Highlighted = 1 << 0, Disabled = 1 << 1, Selected = 1 << 2 };
constexpr ControlState operator|(ControlState a, ControlState b) { return ControlState(uint32_t(a) | uint32_t(b)); }
constexpr bool hasAny(ControlState set, ControlState s) { return (uint32_t(set) & uint32_t(s)) != 0; }

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
 public:
  using Action = std::function<void(Control& sender, const Event* event)>;

  std::string className() const override { return "Control"; }

  // Sends action for events while target lives; a target that has expired is skipped.
  void addTarget(std::weak_ptr<const void> target, Action action, ControlEvent events);
  // An action with no target: it runs as long as the control lives.
  void addAction(Action action, ControlEvent events);
  // Removes target's actions for events (all events with AllEvents).
  void removeTarget(const void* target, ControlEvent events = ControlEvent::AllEvents);
  void removeAllTargets() { targets_.clear(); }
  bool hasActions(ControlEvent events) const;
  // Runs the actions registered for any of events, in the order they were added.
  void sendActions(ControlEvent events, const Event* event = nullptr);

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  ControlState state() const;
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }

  ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(ContentHorizontalAlignment a) {
    hAlign_ = a;
    setNeedsLayout();
  }
  ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(ContentVerticalAlignment a) {
    vAlign_ = a;
    setNeedsLayout();
  }

  // A disabled control takes no touches: they go to what lies behind it.
  bool isInteractive() const override;
  // A single tap on a control belongs to the control, not to a tap
  // recogniser of a view around it.
  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;

  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 protected:
  // Tracking hooks for subclasses; return false from begin/continue to stop tracking.
  virtual bool beginTracking(const Touch& touch, const Event& event);
  virtual bool continueTracking(const Touch& touch, const Event& event);
  virtual void endTracking(const Touch& touch, const Event& event);
  virtual void cancelTracking(const Event& event);
  // Whether a point (in this view's coordinates) counts as inside while tracking.
  bool isInsideForTracking(platform::base::Point point) const;

 private:
  struct Target {
    std::weak_ptr<const void> target;
    const void* raw;
    bool hasTarget;
    Action action;
    ControlEvent events;
  };
  std::vector<Target> targets_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touchInside_ = false;
  ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
  ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
};

}  // namespace platform::ui
