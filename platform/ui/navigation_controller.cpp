/*
 * Keeps the stack of child controllers, mirrors it into the bar's items and swaps the top screen's
 * view inside the container view. Each stack operation first settles any running slide, then
 * changes stack_ and adopts new children; once the view is loaded it calls transition, which
 * inserts the new top's view, sends the appearance calls, and runs its done step either at once or
 * when the slide ends. moving_ holds the two sliding views during an animation and, with
 * interactive_, makes isInTransition true. An interactive pop leaves stack_ unchanged until
 * finishInteractivePop pops it.
 */
#include "platform/ui/navigation_controller.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/ui/application.h"
#include "platform/ui/layout_container_view.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/tab_bar_controller.h"

namespace platform::ui {

using platform::base::Rect;

namespace {
// On a 320-wide container a push slides the old top to x = -96 while the new one comes in from x =
// 320.
constexpr double kParallax = 0.3;  // how far the screen below sits off to the left
}

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  if (root) stack_.push_back(root);
}

void NavigationController::adopt(const std::shared_ptr<ViewController>& controller) {
  // Calls addChildViewController only if this controller is not already the parent, so adopting
  // the whole stack again after setViewControllers or loadView adds no duplicates.
  if (controller->parentViewController().get() != this) addChildViewController(controller);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
  if (auto presented = presentedViewController()) return presented;
  return topViewController();
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
  // Calling view() forces loadView, which creates bar_; without it the bar would be null until
  // something else loads the view.
  view();
  return bar_;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const {
  // Only the top screen takes part in appearance forwarding; screens lower on the stack get no
  // calls when this controller appears or disappears.
  if (auto top = topViewController()) return {top};
  return {};
}

void NavigationController::loadView() {
  auto container = std::make_shared<LayoutContainerView>();
  container->setFrame(Application::shared().screenBounds());
  container->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  bar_ = std::make_shared<NavigationBar>();
  // The bar is held by bar_ and holds the back action, so capturing a strong pointer here would
  // keep this controller alive through its own bar.
  std::weak_ptr<ViewController> weak = weakAs<ViewController>();
  bar_->setBackAction([weak] {
    // Goes through the virtual pop, so a subclass's override also runs for back-button taps.
    if (auto self = std::static_pointer_cast<NavigationController>(weak.lock())) self->popViewControllerAnimated(true);
  });
  container->addSubview(bar_);
  setView(container);
  // The constructor only stores the root, so this is where it becomes a child; screens pushed
  // earlier are skipped by adopt.
  for (auto& c : stack_) adopt(c);
  if (auto top = topViewController()) {
    auto v = top->view();
    // Below the bar so the bar stays drawn over the content.
    container->insertSubviewBelow(v, bar_.get());
  }
  updateBar();
}

Rect NavigationController::contentFrame(const ViewController& controller) const {
  // Before the view loads the screen bounds stand in, so a push before load still gets a sensible
  // frame; the cast is needed because view() is not const.
  Rect b = isViewLoaded() ? const_cast<NavigationController*>(this)->view()->bounds()
                          : Application::shared().screenBounds();
  // Full bounds when the bar is hidden or the screen extends under the top edge. Otherwise, with a
  // 20-point status bar, top is 64 and bounds {0,0,320,480} give {0,64,320,416}; the max keeps
  // height at zero for bounds shorter than 64.
  if (barHidden_ || (controller.edgesForExtendedLayout() & RectEdge::Top)) return b;
  double top = Application::shared().statusBarHeight() + NavigationBar::kHeight;
  return {b.x(), b.y() + top, b.width(), std::max(0.0, b.height() - top)};
}

void NavigationController::viewWillLayoutSubviews() {
  Rect b = view()->bounds();
  // The bar sits directly under the status bar, full width, 44 high, whether or not it is hidden.
  bar_->setFrame({0, Application::shared().statusBarHeight(), b.width(), NavigationBar::kHeight});
  bar_->setHidden(barHidden_);
  // During a slide or interactive pop the frames belong to the animation; setting them here would
  // make the views jump mid-move.
  if (!isInTransition())
    if (auto top = topViewController(); top && top->isViewLoaded()) top->view()->setFrame(contentFrame(*top));
}

void NavigationController::updateBar() {
  if (!bar_) return;
  std::vector<std::shared_ptr<NavigationItem>> items;
  // Bottom first, so the bar's last item is the top screen and the one before it supplies the back
  // button.
  for (auto& c : stack_) items.push_back(c->navigationItemPtr());
  bar_->setItems(items);
  bar_->setNeedsLayout();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  if (hidden == barHidden_) return;
  barHidden_ = hidden;
  if (!isViewLoaded()) return;
  bar_->setHidden(hidden);
  // Only showing fades in; hiding takes effect at once.
  if (animated && !hidden) bar_->addTransition({TransitionType::Fade, TransitionSubtype::FromTop, 0.2});
  if (auto top = topViewController(); top && top->isViewLoaded() && !isInTransition())
    top->view()->setFrame(contentFrame(*top));
}

// ---- Stack operations

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
  if (!controller) return;
  // Refuses a controller already on this stack or already reporting a navigation controller.
  if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end() || controller->navigationController()) {
    platform::base::logWarning("NavigationController: {} is already on a stack", controller->className());
    return;
  }
  // Settling first means from is the top as it will stay, not a view still mid-slide.
  finishRunningTransition();
  auto from = topViewController();
  stack_.push_back(controller);
  adopt(controller);
  // Without a view only the stack and parentage change; loadView later shows whatever is on top.
  if (!isViewLoaded()) return;
  transition(from, controller, animated, Direction::Push, {});
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
  finishRunningTransition();
  // The root is never popped: with one screen or none, nothing changes and null is returned.
  if (stack_.size() < 2) return nullptr;
  auto from = stack_.back();
  stack_.pop_back();
  if (!isViewLoaded()) {
    // No transition will run, so the popped child is detached right away instead of in done.
    from->removeFromParentViewController();
    return from;
  }
  // The popped screen goes in leaving so done detaches it after its disappearance calls.
  transition(from, stack_.back(), animated, Direction::Pop, {from});
  return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
  if (stack_.empty()) return {};
  // With only the root on the stack, popToViewController finds the target on top and returns an
  // empty list.
  return popToViewController(stack_.front().get(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* target,
                                                                                       bool animated) {
  finishRunningTransition();
  auto it = std::find_if(stack_.begin(), stack_.end(), [&](auto& c) { return c.get() == target; });
  // A target not on the stack, or already on top, pops nothing. With [A, B, C] and target A:
  // popped is [B, C], from is C, the stack becomes [A] and the slide runs C to A.
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  auto from = stack_.back();
  stack_.erase(it + 1, stack_.end());
  if (!isViewLoaded()) {
    for (auto& c : popped) c->removeFromParentViewController();
    return popped;
  }
  transition(from, stack_.back(), animated, Direction::Pop, popped);
  return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
  finishRunningTransition();
  std::erase(controllers, nullptr);
  auto from = topViewController();
  std::vector<std::shared_ptr<ViewController>> leaving;
  for (auto& c : stack_)
    if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) leaving.push_back(c);
  // Pop direction when the new top was already on the old stack, push otherwise: [A, B, C] to [A,
  // B] slides back to B, [A] to [A, D] slides D in. An empty list gives push with a null
  // destination.
  bool wasOnStack = !controllers.empty() && std::find(stack_.begin(), stack_.end(), controllers.back()) != stack_.end();
  stack_ = std::move(controllers);
  for (auto& c : stack_) adopt(c);
  if (!isViewLoaded()) {
    for (auto& c : leaving) c->removeFromParentViewController();
    return;
  }
  auto to = topViewController();
  // When the top stays the same, transition moves no views and only detaches the leavers.
  transition(from, to, animated, wasOnStack ? Direction::Pop : Direction::Push, leaving);
}

void NavigationController::transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                      bool animated, Direction direction,
                                      std::vector<std::shared_ptr<ViewController>> leaving) {
  auto container = view();
  // Bar items and the tab bar update before any view work, so they show the new stack from the
  // first frame of an animated change.
  updateBar();
  if (auto tabs = tabBarController()) tabs->updateBarForStack();
  // False when the top is unchanged, e.g. setViewControllers that keeps the same last screen: no
  // view is inserted and no appearance calls are sent.
  bool changes = from != to;
  AppearanceState mine = appearanceState();
  bool visible = mine == AppearanceState::Appeared;
  // While this controller is itself appearing, its own end call finishes the new top.
  bool appearing = mine == AppearanceState::Appearing;
  if (changes && to) {
    auto v = to->view();
    v->setFrame(contentFrame(*to));
    // On a pop the new top goes under the leaving view so that view slides off over it; otherwise
    // it goes just under the bar, above the old top.
    if (from && from->isViewLoaded() && from->view()->superview() == container && direction == Direction::Pop)
      container->insertSubviewBelow(v, from->view().get());
    else
      container->insertSubviewBelow(v, bar_.get());
  }
  // Appearance calls go out only while this controller is on screen or coming onto it.
  if (changes && (visible || appearing)) {
    if (from) from->beginAppearanceTransition(false, animated);
    if (to) to->beginAppearanceTransition(true, animated);
    // done sends end calls only when visible, so while appearing the outgoing screen gets its
    // matching end call here.
    if (appearing && from) from->endAppearanceTransition();
  }
  std::weak_ptr<ViewController> weak = weakAs<ViewController>();
  // from, to and leaving are held strongly so they outlive the slide; the controller is held
  // weakly so a slide does not keep it alive.
  auto done = [weak, from, to, changes, visible, leaving](bool) {
    auto self = std::static_pointer_cast<NavigationController>(weak.lock());
    // Clearing moving_ first ends the transition, so isInTransition is already false while the
    // callbacks below run.
    if (self) self->moving_.clear();
    if (changes && from && from->isViewLoaded() && from != to) {
      bool stillShown = self && std::find(self->stack_.begin(), self->stack_.end(), from) != self->stack_.end() &&
                        self->topViewController() == from;
      // The old top keeps its view only if, by the time done runs, it is again the top of the
      // stack.
      if (!stillShown) from->view()->removeFromSuperview();
      from->view()->setTransform(Transform::identity());
    }
    if (changes && visible) {
      if (from) from->endAppearanceTransition();
      if (to) to->endAppearanceTransition();
    }
    // A leaving screen is detached only if it has not been put back on the stack since, or if the
    // controller is gone.
    for (auto& c : leaving)
      if (!self || std::find(self->stack_.begin(), self->stack_.end(), c) == self->stack_.end())
        c->removeFromParentViewController();
    // A final frame fixes whatever the slide or a skipped layout left behind.
    if (self && to && to->isViewLoaded()) to->view()->setFrame(self->contentFrame(*to));
  };
  // Unanimated, off screen, unchanged, or missing either end: done runs synchronously and nothing
  // slides.
  if (!(animated && visible && changes && from && to)) {
    done(true);
    return;
  }
  double w = container->bounds().width();
  auto fromView = from->view(), toView = to->view();
  Rect fromFrame = fromView->frame(), toFrame = toView->frame();
  // With width 320 a push starts the new view at +320 and a pop at -96.
  if (direction == Direction::Push) toView->setFrame(toFrame.offsetBy(w, 0));
  else toView->setFrame(toFrame.offsetBy(-w * kParallax, 0));
  // Recorded so finishRunningTransition can stop these two views' animations.
  moving_ = {fromView, toView};
  View::animate(
      kTransitionDuration, 0, AnimationOptions{AnimationCurve::EaseOut},
      [&] {
        toView->setFrame(toFrame);
        // The old top ends at -0.3 of the width on a push, or a full width to the right on a pop.
        fromView->setFrame(fromFrame.offsetBy(direction == Direction::Push ? -w * kParallax : w, 0));
      },
      done);
}

void NavigationController::finishRunningTransition() {
  // An interactive pop in progress is cancelled without animation, leaving the stack as it was.
  if (interactive_) cancelInteractivePop(false);
  // Loops over a copy so the loop is not disturbed if moving_ changes while the animations are
  // stopped.
  auto moving = moving_;
  for (auto& v : moving) v->removeAllAnimations();
  moving_.clear();
}

// ---- Interactive pop

bool NavigationController::beginInteractivePop() {
  // Refused when there is nothing below to pop to, a slide runs, another interactive pop runs, or
  // the view is not loaded.
  if (stack_.size() < 2 || !moving_.empty() || interactive_ || !isViewLoaded()) return false;
  interactive_ = true;
  interactiveFrom_ = stack_.back();
  interactiveTo_ = stack_[stack_.size() - 2];
  auto toView = interactiveTo_->view();
  // The screen below starts at its parallax offset, the same place an animated pop starts it.
  toView->setFrame(contentFrame(*interactiveTo_).offsetBy(-view()->bounds().width() * kParallax, 0));
  view()->insertSubviewBelow(toView, interactiveFrom_->view().get());
  // The matching end calls in finish and cancel are again gated on the appearance state read at
  // that time.
  if (appearanceState() == AppearanceState::Appeared) {
    interactiveFrom_->beginAppearanceTransition(false, true);
    interactiveTo_->beginAppearanceTransition(true, true);
  }
  return true;
}

void NavigationController::updateInteractivePop(double fraction) {
  if (!interactive_) return;
  // With width 320 and fraction 0.5, the top screen sits at +160 and the screen below at -48.
  fraction = std::clamp(fraction, 0.0, 1.0);
  double w = view()->bounds().width();
  interactiveFrom_->view()->setFrame(contentFrame(*interactiveFrom_).offsetBy(w * fraction, 0));
  interactiveTo_->view()->setFrame(contentFrame(*interactiveTo_).offsetBy(-w * kParallax * (1 - fraction), 0));
}

void NavigationController::finishInteractivePop(bool animated) {
  if (!interactive_) return;
  interactive_ = false;
  auto from = std::move(interactiveFrom_), to = std::move(interactiveTo_);
  // The stack changes only now; a push during the gesture would have cancelled it first, so the
  // last entry is still interactiveFrom_.
  stack_.pop_back();
  updateBar();
  bool visible = appearanceState() == AppearanceState::Appeared;
  std::weak_ptr<ViewController> weak = weakAs<ViewController>();
  auto done = [weak, from, to, visible](bool) {
    auto self = std::static_pointer_cast<NavigationController>(weak.lock());
    if (self) self->moving_.clear();
    from->view()->removeFromSuperview();
    if (visible) {
      from->endAppearanceTransition();
      to->endAppearanceTransition();
    }
    // Detached only after its end call, so its disappearance finishes while it is still a child.
    from->removeFromParentViewController();
    if (self) to->view()->setFrame(self->contentFrame(*to));
  };
  if (!animated) {
    done(true);
    return;
  }
  double w = view()->bounds().width();
  auto fromView = from->view(), toView = to->view();
  Rect target = contentFrame(*to), away = contentFrame(*from).offsetBy(w, 0);
  moving_ = {fromView, toView};
  // 0.6 × 0.35 gives 0.21 s to finish the remaining slide.
  View::animate(kTransitionDuration * 0.6, [&] {
    toView->setFrame(target);
    fromView->setFrame(away);
  }, done);
}

void NavigationController::cancelInteractivePop(bool animated) {
  if (!interactive_) return;
  interactive_ = false;
  auto from = std::move(interactiveFrom_), to = std::move(interactiveTo_);
  bool visible = appearanceState() == AppearanceState::Appeared;
  if (visible) {
    // Reverses the calls from begin: the screen below now will disappear and the top one will
    // appear again.
    to->beginAppearanceTransition(false, animated);
    from->beginAppearanceTransition(true, animated);
  }
  std::weak_ptr<ViewController> weak = weakAs<ViewController>();
  auto done = [weak, from, to, visible](bool) {
    auto self = std::static_pointer_cast<NavigationController>(weak.lock());
    if (self) self->moving_.clear();
    // Only the view below is taken out; the stack was never changed.
    to->view()->removeFromSuperview();
    if (visible) {
      to->endAppearanceTransition();
      from->endAppearanceTransition();
    }
    if (self) from->view()->setFrame(self->contentFrame(*from));
  };
  if (!animated) {
    done(true);
    return;
  }
  double w = view()->bounds().width();
  auto fromView = from->view(), toView = to->view();
  Rect home = contentFrame(*from), aside = contentFrame(*to).offsetBy(-w * kParallax, 0);
  moving_ = {fromView, toView};
  View::animate(kTransitionDuration * 0.6, [&] {
    fromView->setFrame(home);
    toView->setFrame(aside);
  }, done);
}

}  // namespace platform::ui
