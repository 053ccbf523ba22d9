#pragma once
// The navigation controller of the whole app: the main frame, the modal page
// wrapper and each tab of a tab container sit in one. To the toolkit's
// controller it adds
//   - drag back: one finger drags the screen in front to the right; the
//     screen below shows behind it as a still picture, slightly reduced and
//     shaded, growing and brightening as the finger moves; released more
//     than 50 points right of where the drag began, the screen slides out
//     and is popped, otherwise it slides back;
//   - request cancelling: every single-screen pop cancels the user server's
//     outstanding requests, unless the keep-requests value of the shared
//     state is 2; every such pop resets that value to 0. Popping to the root
//     cancels nothing;
//   - the title style of every navigation bar.
//
// What slides during a drag is not this controller's view but the view of
// the key window's root screen (the side-menu deck in the running app), so
// the whole frame moves and the picture lies in the window behind it.
//
// Main thread only: the recogniser, the animations and the pops run there.
#include <memory>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/navigation_controller.h"

namespace platform::render {
class Image;
}
namespace platform::ui {
class ImageView;
class PanGestureRecognizer;
class View;
}  // namespace platform::ui

class DragBackNavigationController : public platform::ui::NavigationController,
                                     public platform::ui::GestureRecognizerDelegate {
 public:
  // A release further right than this from where the drag began pops.
  static constexpr double kPopDistance = 50;
  // How far the frame slides: a fixed width, whatever the screen's.
  static constexpr double kSlideWidth = 320;
  static constexpr double kSlideDuration = 0.3;

  explicit DragBackNavigationController(std::shared_ptr<platform::ui::ViewController> root = nullptr);
  std::string className() const override { return "DragBackNavigationController"; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  // Takes a picture of the frame before the new screen covers it.
  void pushViewController(std::shared_ptr<platform::ui::ViewController> controller, bool animated) override;
  // Cancels the user server's requests (unless kept), resets the keep value,
  // drops the newest picture, then pops.
  std::shared_ptr<platform::ui::ViewController> popViewControllerAnimated(bool animated) override;
  // Pops as the toolkit does (nothing is cancelled) and drops the pictures of
  // the screens that went. popToRootViewControllerAnimated comes here too.
  std::vector<std::shared_ptr<platform::ui::ViewController>> popToViewController(
      const platform::ui::ViewController* controller, bool animated) override;

  // The frame (the key window's root view) as an image; null when there is nothing to draw.
  std::shared_ptr<platform::render::Image> capture();
  // Places the sliding frame at x (kept within 0 and 320) and scales and
  // shades the picture below to match.
  void moveViewWithX(float x);
  void beginMove(platform::base::Point touchPoint);
  void paningGestureReceive(platform::ui::PanGestureRecognizer& recognizer);

  // Which touches the drag may take.
  bool gestureRecognizerShouldReceiveTouch(platform::ui::GestureRecognizer& recognizer,
                                           const platform::ui::Touch& touch) override;

  bool canDragBack() const { return canDragBack_; }
  void setCanDragBack(bool can) { canDragBack_ = can; }
  bool isMoving() const { return isMoving_; }
  void setIsMoving(bool moving) { isMoving_ = moving; }
  std::shared_ptr<platform::ui::View> backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<platform::ui::View> view) { backgroundView_ = std::move(view); }
  // Pictures of the screens below the top one, oldest first; the last is the
  // one directly below the top. The first place, made when the controller
  // first appears, stays empty (null) until a drag needs its picture.
  const std::vector<std::shared_ptr<platform::render::Image>>& screenShotsList() const { return screenShots_; }
  void setScreenShotsList(std::vector<std::shared_ptr<platform::render::Image>> list) {
    screenShots_ = std::move(list);
  }

  // What the finger shows: the picture of the screen below, its shade, and the recogniser.
  std::shared_ptr<platform::ui::ImageView> lastScreenShotView() const { return lastScreenShotView_; }
  std::shared_ptr<platform::ui::View> blackMask() const { return blackMask_; }
  std::shared_ptr<platform::ui::PanGestureRecognizer> dragRecognizer() const { return pan_; }

 private:
  // The view that slides: the key window's root screen's view, else this controller's own.
  std::shared_ptr<platform::ui::View> slidingView();
  // The shadow left of the sliding view's edge rides on it; it follows the
  // frame when the window's root changes (the start page gives way to the deck).
  void attachShadow();
  void endDrag(bool pop);

  platform::base::Point startTouch_;
  std::shared_ptr<platform::ui::ImageView> lastScreenShotView_;
  std::shared_ptr<platform::ui::View> blackMask_;
  bool canDragBack_ = true;
  bool isMoving_ = false;
  std::shared_ptr<platform::ui::View> backgroundView_;
  std::vector<std::shared_ptr<platform::render::Image>> screenShots_;
  std::shared_ptr<platform::ui::ImageView> shadow_;
  std::shared_ptr<platform::ui::PanGestureRecognizer> pan_;
};
