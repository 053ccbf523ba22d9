#pragma once
// A stack of screens with a navigation bar. It owns the screens on its stack
// (they are its children); the top one's view fills the area below the bar
// (or the whole view when the screen extends under the top bar).
//
// Animated pushes and pops slide the views over 0.35 s on the main loop's
// clock and send the appearance calls around the slide; unanimated ones
// happen at once. A new operation during a slide finishes the slide first.
// popViewControllerAnimated is virtual so that a subclass can do its own
// work on every pop (the back button goes through it too). Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/view_controller.h"

namespace platform::ui {

class NavigationBar;

class NavigationController : public ViewController {
 public:
  static constexpr double kTransitionDuration = 0.35;

  explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);
  std::string className() const override { return "NavigationController"; }

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  std::shared_ptr<ViewController> topViewController() const;
  // The top screen, or what it (or this controller) presents.
  std::shared_ptr<ViewController> visibleViewController() const;

  // A screen already on a stack is refused (logged).
  virtual void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
  // The popped screen; null when only the root is left.
  virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
  virtual std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
  virtual std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller,
                                                                           bool animated);
  virtual void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);

  std::shared_ptr<NavigationBar> navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  bool isInTransition() const { return !moving_.empty() || interactive_; }

  // A pop driven by a finger: begin (the screen below is put in place and
  // both get their "will" calls), update with the fraction of the width the
  // top screen has moved, then finish (the pop happens) or cancel (it does not).
  bool beginInteractivePop();
  void updateInteractivePop(double fraction);
  void finishInteractivePop(bool animated = true);
  void cancelInteractivePop(bool animated = true);
  bool isInteractivePopRunning() const { return interactive_; }

  std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;
  void loadView() override;
  void viewWillLayoutSubviews() override;

 private:
  enum class Direction { Push, Pop };
  // Replaces the shown screen from → to, updating the stack model before.
  void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool animated,
                  Direction direction, std::vector<std::shared_ptr<ViewController>> leaving);
  void finishRunningTransition();
  platform::base::Rect contentFrame(const ViewController& controller) const;
  void updateBar();
  void adopt(const std::shared_ptr<ViewController>& controller);

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  bool barHidden_ = false;
  std::vector<std::shared_ptr<View>> moving_;
  bool interactive_ = false;
  std::shared_ptr<ViewController> interactiveFrom_, interactiveTo_;
};

}  // namespace platform::ui
