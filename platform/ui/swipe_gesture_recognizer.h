/*
 * Direction values are single bits, so they combine with | into one mask, and touchesMoved tests a
 * stroke's direction against that mask. The required touch count is clamped to at least 1. reset
 * clears only started_, so the next stroke records a fresh start point and time in touchesBegan.
 */
#pragma once
// Recognises a quick stroke in one of the allowed directions: at least 30
// points along it, mostly straight, within half a second.
#include <cstdint>

#include "platform/ui/gesture_recognizer.h"

namespace platform::ui {

struct SwipeDirection {
  static constexpr uint32_t Right = 1 << 0;
  static constexpr uint32_t Left = 1 << 1;
  static constexpr uint32_t Up = 1 << 2;
  static constexpr uint32_t Down = 1 << 3;
};

class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  std::string className() const override { return "SwipeGestureRecognizer"; }
  uint32_t direction() const { return direction_; }
  void setDirection(uint32_t direction) { direction_ = direction; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;

 protected:
  void reset() override { started_ = false; }

 private:
  // By default only rightward swipes are accepted.
  uint32_t direction_ = SwipeDirection::Right;
  int touchesRequired_ = 1;
  bool started_ = false;
  platform::base::Point start_;
  double startTime_ = 0;
};

}  // namespace platform::ui
