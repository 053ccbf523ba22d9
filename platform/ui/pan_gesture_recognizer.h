#pragma once
// Recognises a dragging finger: Began once it has moved 10 points, Changed
// with each move, Ended when it lifts. Translation and velocity are measured
// from where the touch began, in a given view's coordinates.
#include "platform/ui/gesture_recognizer.h"

namespace platform::ui {

class PanGestureRecognizer : public GestureRecognizer {
 public:
  std::string className() const override { return "PanGestureRecognizer"; }
  int minimumNumberOfTouches() const { return minTouches_; }
  void setMinimumNumberOfTouches(int n) { minTouches_ = n < 1 ? 1 : n; }
  int maximumNumberOfTouches() const { return maxTouches_; }
  void setMaximumNumberOfTouches(int n) { maxTouches_ = n; }

  // The finger's travel since the gesture began, in view's coordinates (null: the window's).
  platform::base::Point translationInView(const View* view) const;
  // Makes the current translation read as translation.
  void setTranslation(platform::base::Point translation, const View* view);
  // Points per second over the last move.
  platform::base::Point velocityInView(const View* view) const;

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;

 protected:
  void reset() override;

 private:
  int minTouches_ = 1;
  int maxTouches_ = 1000;
  platform::base::Point start_;  // window coordinates
  platform::base::Point last_;
  double lastTime_ = 0;
  platform::base::Point velocity_;  // window points per second
  bool tracking_ = false;
};

}  // namespace platform::ui
