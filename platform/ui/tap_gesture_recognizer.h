/*
 * Declares the tap recogniser. Both required counts are clamped to at least 1. tapsSeen_ and
 * maxFingers_ are carried between touch phases and cleared by reset.
 */
#pragma once
// Recognises taps: numberOfTapsRequired taps with numberOfTouchesRequired
// fingers, each finger moving less than 10 points, taps no more than 0.35 s apart.
#include "platform/base/run_loop.h"
#include "platform/ui/gesture_recognizer.h"

namespace platform::ui {

class TapGestureRecognizer : public GestureRecognizer {
 public:
  std::string className() const override { return "TapGestureRecognizer"; }
  int numberOfTapsRequired() const { return taps_; }
  void setNumberOfTapsRequired(int taps) { taps_ = taps < 1 ? 1 : taps; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;

 protected:
  void reset() override;

 private:
  void waitForNextTap();
  int taps_ = 1;
  int touchesRequired_ = 1;
  int tapsSeen_ = 0;
  int fingersDown_ = 0;
  // Peak number of fingers down during the current tap; it is cleared after each tap that ends
  // with the right count.
  size_t maxFingers_ = 0;
  platform::base::Point start_;
  platform::base::TimerRef waiting_;
};

}  // namespace platform::ui
