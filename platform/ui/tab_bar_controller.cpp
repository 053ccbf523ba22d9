/*
 * Keeps the child screens and the selected index, and builds its view on demand: a container
 * holding the tab bar, with the selected child's view inserted below it. show() is the one path
 * that swaps child views. It sends appearance callbacks only while this controller has appeared.
 * tapped() wraps show() in the delegate calls, and setSelectedIndex calls it directly. Before the
 * view loads, only selected_ changes, and loadView picks it up. The bar's visibility and the
 * content frame follow barHiddenByPushedScreen, which is rechecked on layout, on each switch and
 * in updateBarForStack.
 */
#include "platform/ui/tab_bar_controller.h"

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/layout_container_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/tab_bar_item.h"

namespace platform::ui {

using platform::base::Rect;

std::shared_ptr<TabBar> TabBarController::tabBar() {
  // view() loads the view when needed, so bar_ exists before it is returned.
  view();
  return bar_;
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
  return selected_ >= 0 && selected_ < int(tabs_.size()) ? tabs_[size_t(selected_)] : nullptr;
}

std::vector<std::shared_ptr<ViewController>> TabBarController::childrenForAppearance() const {
  if (auto s = selectedViewController()) return {s};
  return {};
}

void TabBarController::loadView() {
  auto container = std::make_shared<LayoutContainerView>();
  container->setFrame(Application::shared().screenBounds());
  container->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  bar_ = std::make_shared<TabBar>();
  std::weak_ptr<ViewController> weak = weakAs<ViewController>();
  bar_->setTapHandler([weak](int index) {
    if (auto self = std::static_pointer_cast<TabBarController>(weak.lock())) self->tapped(index);
  });
  container->addSubview(bar_);
  setView(container);
  std::vector<std::shared_ptr<TabBarItem>> items;
  for (auto& t : tabs_) items.push_back(t->tabBarItemPtr());
  bar_->setItems(items);
  bar_->setSelectedIndex(selected_);
  // The child view goes below the bar so the bar stays on top.
  if (auto s = selectedViewController()) container->insertSubviewBelow(s->view(), bar_.get());
}

Rect TabBarController::contentFrame() const {
  Rect b =
      isViewLoaded() ? const_cast<TabBarController*>(this)->view()->bounds() : Application::shared().screenBounds();
  if (barHiddenByPushedScreen()) return b;
  // A 568-point-high container gives content 519 points high, never less than 0.
  return {b.x(), b.y(), b.width(), std::max(0.0, b.height() - TabBar::kHeight)};
}

bool TabBarController::barHiddenByPushedScreen() const {
  auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController());
  if (!nav) return false;
  const auto& stack = nav->viewControllers();
  // The root screen is skipped, so only screens pushed above it can hide the bar. min() keeps
  // begin()+1 inside an empty stack.
  return std::any_of(stack.begin() + std::min<std::ptrdiff_t>(1, std::ssize(stack)), stack.end(),
                     [](const auto& c) { return c->hidesBottomBarWhenPushed(); });
}

void TabBarController::updateBarForStack() {
  if (!isViewLoaded()) return;
  bar_->setHidden(barHiddenByPushedScreen());
  if (auto s = selectedViewController(); s && s->isViewLoaded()) s->view()->setFrame(contentFrame());
}

void TabBarController::viewWillLayoutSubviews() {
  Rect b = view()->bounds();
  bar_->setFrame({0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight});
  bar_->setHidden(barHiddenByPushedScreen());
  if (auto s = selectedViewController(); s && s->isViewLoaded()) s->view()->setFrame(contentFrame());
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
  // Null controllers are dropped from the list.
  std::erase(controllers, nullptr);
  auto old = selectedViewController();
  bool visible = appearanceState() == AppearanceState::Appeared;
  // Children missing from the new list are detached. If one of them is the current selection, its
  // view leaves with disappearance callbacks, and old is cleared so nothing tries to keep it
  // selected.
  for (auto& t : tabs_)
    if (std::find(controllers.begin(), controllers.end(), t) == controllers.end()) {
      if (t == old) {
        if (visible) t->beginAppearanceTransition(false, false);
        if (t->isViewLoaded()) t->view()->removeFromSuperview();
        if (visible) t->endAppearanceTransition();
        old.reset();
      }
      t->removeFromParentViewController();
    }
  tabs_ = std::move(controllers);
  for (auto& t : tabs_)
    if (t->parentViewController().get() != this) addChildViewController(t);
  int keep = -1;
  // Where the old selection sits in the new list. It is always found there, since old was cleared
  // above if it was removed.
  if (old) keep = int(std::find(tabs_.begin(), tabs_.end(), old) - tabs_.begin());
  // Cleared so that show(0) below starts with no "from" screen, because a removed selection's view
  // has already been taken out above.
  selected_ = -1;
  if (isViewLoaded()) {
    std::vector<std::shared_ptr<TabBarItem>> items;
    for (auto& t : tabs_) items.push_back(t->tabBarItemPtr());
    bar_->setItems(items);
  }
  if (keep >= 0) selected_ = keep;
  if (isViewLoaded() && keep >= 0) bar_->setSelectedIndex(keep);
  // When no selection survives, the first tab is shown. An empty list leaves the selection at -1.
  if (keep < 0 && !tabs_.empty()) show(0);
}

void TabBarController::setSelectedIndex(int index) {
  // Out-of-range or already-selected indices do nothing, and no delegate is asked.
  if (index < 0 || index >= int(tabs_.size()) || index == selected_) return;
  show(index);
}

void TabBarController::setSelectedViewController(const ViewController* controller) {
  auto it = std::find_if(tabs_.begin(), tabs_.end(), [&](auto& t) { return t.get() == controller; });
  if (it != tabs_.end()) setSelectedIndex(int(it - tabs_.begin()));
}

void TabBarController::show(int index) {
  auto from = selectedViewController();
  selected_ = index;
  auto to = selectedViewController();
  // Before the view loads, only the index is recorded.
  if (!isViewLoaded()) return;
  bar_->setSelectedIndex(index);
  bool visible = appearanceState() == AppearanceState::Appeared;
  // The order is: begin both transitions, swap the views, then end both transitions.
  if (visible && from) from->beginAppearanceTransition(false, false);
  if (visible && to) to->beginAppearanceTransition(true, false);
  if (from && from->isViewLoaded()) from->view()->removeFromSuperview();
  bar_->setHidden(barHiddenByPushedScreen());
  if (to) {
    // to->view() loads the child's view if needed before it is framed and inserted.
    to->view()->setFrame(contentFrame());
    view()->insertSubviewBelow(to->view(), bar_.get());
  }
  if (visible && from) from->endAppearanceTransition();
  if (visible && to) to->endAppearanceTransition();
}

void TabBarController::tapped(int index) {
  if (index < 0 || index >= int(tabs_.size())) return;
  auto target = tabs_[size_t(index)];
  auto d = delegate();
  // A delegate that refuses the selection stops the tap completely, including the pop-to-root and
  // didSelect.
  if (d && !d->shouldSelectViewController(*this, *target)) return;
  if (index == selected_) {
    // Tapping the selected tab pops a navigation controller to its root. didSelect is still sent
    // below.
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(target)) nav->popToRootViewControllerAnimated(true);
  } else {
    show(index);
  }
  if (d) d->didSelectViewController(*this, *target);
}

}  // namespace platform::ui
