#pragma once
// Recognises a finger held still: Began once it has stayed down for
// minimumPressDuration (on the main loop's clock) within allowableMovement
// points; then Changed as it moves and Ended when it lifts.
#include "platform/base/run_loop.h"
#include "platform/ui/gesture_recognizer.h"

namespace platform::ui {

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  std::string className() const override { return "LongPressGestureRecognizer"; }
  double minimumPressDuration() const { return minimumDuration_; }
  void setMinimumPressDuration(double seconds) { minimumDuration_ = seconds; }
  double allowableMovement() const { return allowableMovement_; }
  void setAllowableMovement(double points) { allowableMovement_ = points; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;

 protected:
  void reset() override;

 private:
  double minimumDuration_ = 0.5;
  double allowableMovement_ = 10;
  int touchesRequired_ = 1;
  platform::base::Point start_;
  platform::base::TimerRef timer_;
};

}  // namespace platform::ui
