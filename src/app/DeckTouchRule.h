#pragma once
// Which touches may start the side-menu deck's own pan (the drag that slides
// the centre aside to show a menu). Rows of tables, the home grid and its
// tiles slide the deck; bars, maps, sliders, the progress overlay, deletable
// rows and anything inside a scroll view nested in a scroll view keep the
// touch for themselves. The first matching rule decides. Main thread only.
#include <memory>

#include "platform/ui/gesture_recognizer.h"

namespace platform::ui {
class View;
}

class DeckTouchRule : public platform::ui::GestureRecognizerDelegate {
 public:
  // Whether a touch that lands on this view may start the deck's pan.
  static bool accepts(const std::shared_ptr<platform::ui::View>& touched);

  bool gestureRecognizerShouldReceiveTouch(platform::ui::GestureRecognizer& recognizer,
                                           const platform::ui::Touch& touch) override;
};
