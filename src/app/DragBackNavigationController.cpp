/*
 * A navigation controller that lets the user drag the front screen to the right to pop it, with a
 * picture of the screen below showing behind it. Each push stores a snapshot of the sliding view
 * in screenShots_, one picture per stack level, and pops trim it; the bottom slot is left null and
 * filled only when a drag needs it. This controller is its pan's delegate as well as its target:
 * the delegate check filters touches, and paningGestureReceive drives beginMove, moveViewWithX and
 * endDrag, which slide the view, scale the picture and fade a black mask, then pop without
 * animation. Every pop cancels outstanding network requests unless the shared object asked to keep
 * them once.
 */
#include "src/app/DragBackNavigationController.h"

#include <algorithm>

#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/pan_gesture_recognizer.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/window.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/app/DragBackGuard.h"

using platform::base::Color;
using platform::base::Point;
using platform::base::Rect;
using platform::ui::GestureState;
using platform::ui::ImageView;
using platform::ui::PanGestureRecognizer;
using platform::ui::View;
using platform::ui::ViewController;

namespace {

// The keep-requests value that spares the outstanding requests one pop.
constexpr int kKeepRequests = 2;

// Every bar in the app: white Helvetica 18 with a soft white glow.
void setTitleStyle() {
  platform::ui::TitleTextAttributes attributes;
  attributes.font = platform::render::Font::named("Helvetica", 18);
  attributes.color = Color::white();
  attributes.shadowColor = Color::white(1.0, 0.8);
  attributes.shadowOffset = {0, 0};
  platform::ui::NavigationBar::setDefaultTitleTextAttributes(attributes);
}

// Starts at the superview, so a table cell itself does not count, only views inside one.
bool isInsideTableCell(const std::shared_ptr<View>& view) {
  for (auto v = view ? view->superview() : nullptr; v; v = v->superview())
    if (v->isKindOf<platform::ui::TableViewCell>()) return true;
  return false;
}

}  // namespace

DragBackNavigationController::DragBackNavigationController(std::shared_ptr<ViewController> root)
    : NavigationController(std::move(root)) {
  setTitleStyle();
  screenShots_.reserve(2);
}

// ---- loading and appearing

void DragBackNavigationController::viewDidLoad() {
  NavigationController::viewDidLoad();
  attachShadow();
  pan_ = std::make_shared<PanGestureRecognizer>();
  // The target holds the controller weakly, so a gesture that arrives after the controller is gone
  // does nothing.
  std::weak_ptr<DragBackNavigationController> weak = sharedAs<DragBackNavigationController>();
  pan_->addTarget(weak, [weak](platform::ui::GestureRecognizer& recognizer) {
    if (auto self = weak.lock()) self->paningGestureReceive(static_cast<PanGestureRecognizer&>(recognizer));
  });
  // Being the delegate routes every touch through gestureRecognizerShouldReceiveTouch below before
  // the pan may begin.
  pan_->setDelegate(std::static_pointer_cast<platform::ui::GestureRecognizerDelegate>(weak.lock()));
  view()->addGestureRecognizer(pan_);
}

void DragBackNavigationController::viewDidAppear(bool animated) {
  NavigationController::viewDidAppear(animated);
  // A place for the picture below the first screen; it is taken only if a
  // drag ever needs it (a full-frame picture at every start costs more than
  // the drags that use it).
  if (screenShots_.empty()) screenShots_.push_back(nullptr);
}

// What slides is the key window's root view, so everything under the root moves; this controller's
// own view is used only when there is no key window or root.
std::shared_ptr<View> DragBackNavigationController::slidingView() {
  if (auto window = platform::ui::Application::shared().keyWindow())
    if (auto root = window->rootViewController()) return root->view();
  return view();
}

void DragBackNavigationController::attachShadow() {
  auto sliding = slidingView();
  if (!shadow_) {
    shadow_ = std::make_shared<ImageView>(platform::render::imageNamed("leftside_shadow_bg"));
    shadow_->setAutoresizingMask(platform::ui::Autoresizing::FlexibleHeight);
  }
  // Repeated calls do not add the shadow twice; it sits 10 points left of the sliding view and
  // shows only as the view moves right.
  if (shadow_->superview() == sliding) return;
  shadow_->setFrame({-10, 0, 10, sliding->frame().height()});
  sliding->addSubview(shadow_);
}

// ---- the stack and its pictures

void DragBackNavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
  // The picture is taken before the push, so it shows the screen about to be covered; a capture
  // that gives nothing is not stored.
  if (auto picture = capture()) screenShots_.push_back(picture);
  NavigationController::pushViewController(std::move(controller), animated);
}

std::shared_ptr<ViewController> DragBackNavigationController::popViewControllerAnimated(bool animated) {
  // A reply must never reach a screen that has gone; a screen that closes on
  // purpose with work still running (the offline maps) asks to be spared once.
  auto shared = ExamplesOfobjects::isCanCommit();
  // Only the value 2 spares the requests, and the reset to 0 after every pop means the next pop
  // cancels again.
  if (shared->isCancelNetwork() != kKeepRequests) Account::cancelNetWork();
  shared->setIsCancelNetwork(0);
  // The last picture is of the screen that becomes the front one, so it is no longer needed.
  if (!screenShots_.empty()) screenShots_.pop_back();
  return NavigationController::popViewControllerAnimated(animated);
}

std::vector<std::shared_ptr<ViewController>> DragBackNavigationController::popToViewController(
    const ViewController* controller, bool animated) {
  auto popped = NavigationController::popToViewController(controller, animated);
  // The pictures of the screens that went go with them.
  if (screenShots_.size() > viewControllers().size()) screenShots_.resize(viewControllers().size());
  return popped;
}

std::shared_ptr<platform::render::Image> DragBackNavigationController::capture() {
  auto sliding = slidingView();
  // A sliding view with no width or height gives no picture.
  if (!sliding || sliding->bounds().width() <= 0 || sliding->bounds().height() <= 0) return nullptr;
  return platform::ui::snapshot(*sliding);
}

// ---- the drag

bool DragBackNavigationController::gestureRecognizerShouldReceiveTouch(platform::ui::GestureRecognizer&,
                                                                       const platform::ui::Touch& touch) {
  auto touched = touch.view();
  if (touched && touched->className() == "TapDetectingView") return false;
  if (touched && touched->isKindOf<platform::ui::ProgressHUD>()) return false;
  // The bus line search lives in its table: a swipe along a row is not a drag back.
  auto front = ExamplesOfobjects::isCanCommit()->m_pPushpage();
  if (front && front->className() == "BLineViewController" && isInsideTableCell(touched)) return false;
  // Drags start only on stacks deeper than one screen, and only while canDragBack_ is set.
  if (viewControllers().size() > 1) return canDragBack_;
  return false;
}

void DragBackNavigationController::paningGestureReceive(PanGestureRecognizer& recognizer) {
  // The depth and canDragBack_ are checked again, since they can change after the touch was
  // accepted.
  if (viewControllers().size() <= 1 || !canDragBack_) return;
  auto window = platform::ui::Application::shared().keyWindow();
  // Window coordinates do not shift as the sliding view moves under the finger.
  Point touchPoint = recognizer.locationInView(window.get());
  switch (recognizer.state()) {
    case GestureState::Began: {
      auto front = ExamplesOfobjects::isCanCommit()->m_pPushpage();
      // When the front screen holds unsaved changes it asks the user instead, and isMoving_ stays
      // false, so this gesture's later events do nothing.
      if (auto guard = std::dynamic_pointer_cast<DragBackGuard>(front); guard && guard->isChangeMessage()) {
        guard->isCharge();
        return;
      }
      beginMove(touchPoint);
      moveViewWithX(0);
      break;
    }
    case GestureState::Ended:
      // Pops only when the finger ended more than kPopDistance to the right of where it began;
      // otherwise the view slides back.
      if (isMoving_) endDrag(touchPoint.x - startTouch_.x > kPopDistance);
      break;
    case GestureState::Cancelled:
      if (isMoving_) endDrag(false);
      break;
    default:
      // Covers every other state, such as a change in position; a leftward offset is clamped to 0
      // in moveViewWithX.
      if (isMoving_) moveViewWithX(float(touchPoint.x - startTouch_.x));
      break;
  }
}

void DragBackNavigationController::beginMove(Point touchPoint) {
  isMoving_ = true;
  startTouch_ = touchPoint;
  auto sliding = slidingView();
  attachShadow();
  // The background and mask are built once, sized to the sliding view's frame at the first drag.
  if (!backgroundView_) {
    Rect frame{0, 0, sliding->frame().width(), sliding->frame().height()};
    backgroundView_ = std::make_shared<View>(frame);
    blackMask_ = std::make_shared<View>(frame);
    blackMask_->setBackgroundColor(Color::black());
    backgroundView_->addSubview(blackMask_);
  }
  // The background goes just below the sliding view in its superview, so moving the view uncovers
  // it.
  if (backgroundView_->superview() != sliding->superview() && sliding->superview())
    sliding->superview()->insertSubviewBelow(backgroundView_, sliding.get());
  backgroundView_->setHidden(false);
  if (lastScreenShotView_) lastScreenShotView_->removeFromSuperview();
  if (screenShots_.empty()) screenShots_.push_back(nullptr);
  // A missing picture is taken now from the sliding view.
  if (!screenShots_.back()) screenShots_.back() = capture();
  lastScreenShotView_ = std::make_shared<ImageView>(screenShots_.back());
  lastScreenShotView_->setFrame(backgroundView_->bounds());
  backgroundView_->insertSubviewBelow(lastScreenShotView_, blackMask_.get());
}

void DragBackNavigationController::moveViewWithX(float x) {
  // The offset is held to between 0 and kSlideWidth.
  x = std::clamp(x, 0.0f, float(kSlideWidth));
  auto sliding = slidingView();
  Rect frame = sliding->frame();
  frame.origin.x = x;
  sliding->setFrame(frame);
  // At x 0 the picture is scaled to 0.95 under a mask at alpha 0.4; at x 320 it is full size (0.95
  // + 320/6400) and the mask is clear (0.4 - 320/800).
  float scale = x / 6400.0f + 0.95f;
  float alpha = 0.4f - x / 800.0f;
  if (lastScreenShotView_) lastScreenShotView_->setTransform(platform::ui::Transform::scale(scale, scale));
  if (blackMask_) blackMask_->setAlpha(alpha);
}

void DragBackNavigationController::endDrag(bool pop) {
  std::weak_ptr<DragBackNavigationController> weak = sharedAs<DragBackNavigationController>();
  // Slides fully out for a pop, or back to 0, over kSlideDuration, then finishes in the completion
  // block.
  View::animate(
      kSlideDuration,
      [weak, pop] {
        if (auto self = weak.lock()) self->moveViewWithX(pop ? float(kSlideWidth) : 0.0f);
      },
      [weak, pop](bool) {
        auto self = weak.lock();
        if (!self) return;
        if (pop) {
          // The pop runs without animation, since the slide has already shown it, and like every
          // pop it drops a picture and may cancel requests.
          self->popViewControllerAnimated(false);
          auto sliding = self->slidingView();
          Rect frame = sliding->frame();
          // The sliding view goes back to x 0 so the new front screen sits in place.
          frame.origin.x = 0;
          sliding->setFrame(frame);
        }
        // isMoving_ clears only once the slide has finished, so pan events during the animation do
        // not move the view.
        self->isMoving_ = false;
        if (self->backgroundView_) self->backgroundView_->setHidden(true);
      });
}
