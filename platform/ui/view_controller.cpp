/*
 * Lazily builds the controller's view, from an interface file or as a plain full-screen view, and
 * links the view back to its controller. Appearance begin and end calls pass down to child
 * controllers whose views lie inside this view. Presentation state lives only on a root ancestor:
 * the presenter's presented_ and the presented screen's presenting_. Presenting or dismissing
 * begins the appearance transitions on both screens and moves the view, and finishPresentation or
 * finishDismissal ends those transitions and runs the completion, at once or after a slide.
 * endAppearanceTransition does nothing unless a begin left the state Appearing or Disappearing.
 */
#include "platform/ui/view_controller.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/tab_bar_item.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace platform::ui {

using platform::base::Rect;

namespace {
// Seconds taken by the slide up on present and the slide down on dismiss.
constexpr double kPresentDuration = 0.35;
}

ViewController::ViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {}

ViewController::~ViewController() = default;

// ---- Loading

std::shared_ptr<View> ViewController::view() {
  // If an overriding loadView leaves view_ null, the base loadView fills it, so view_ is non-null
  // below; viewDidLoad runs once, after the view knows its controller.
  if (!view_) {
    loadView();
    if (!view_) ViewController::loadView();
    view_->setViewController(sharedAs<ViewController>());
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  // Only a different view loses its back link; setting the same view again keeps it, and the next
  // line sets it anyway.
  if (view_ && view_ != view) view_->setViewController(nullptr);
  view_ = std::move(view);
  if (view_) view_->setViewController(sharedAs<ViewController>());
}

void ViewController::loadView() {
  // An empty file name skips loading; a failed load keeps its error in loadError_ and falls
  // through to the plain view.
  if (!interfaceFile_.empty()) {
    auto result = Nib::load(interfaceFile_, *this);
    if (result.ok()) {
      nib_ = result.nib;
      setView(nib_->root());
      return;
    }
    loadError_ = result.error;
  }
  auto v = std::make_shared<View>();
  // The fallback covers the screen and follows its superview's width and height.
  v->setFrame(Application::shared().screenBounds());
  v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  setView(v);
}

// ---- Appearance

std::vector<std::shared_ptr<ViewController>> ViewController::childrenForAppearance() const {
  std::vector<std::shared_ptr<ViewController>> out;
  // Forwarding reaches only children whose views are loaded and inside this view's tree; with no
  // own view, no child is reached.
  if (!view_) return out;
  for (auto& c : children_)
    if (c->isViewLoaded() && c->view_->isDescendantOf(view_.get())) out.push_back(c);
  return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  // The strong reference keeps this controller alive through callbacks that may drop its last
  // owner.
  auto keep = sharedAs<ViewController>();
  if (appearing) {
    // A repeated begin in the same direction is ignored, children included, so viewWillAppear
    // fires once per transition; view() loads the view before it.
    if (appearance_ == AppearanceState::Appeared || appearance_ == AppearanceState::Appearing) return;
    view();
    appearance_ = AppearanceState::Appearing;
    appearanceAnimated_ = animated;
    viewWillAppear(animated);
  } else {
    if (appearance_ == AppearanceState::Disappeared || appearance_ == AppearanceState::Disappearing) return;
    appearance_ = AppearanceState::Disappearing;
    appearanceAnimated_ = animated;
    viewWillDisappear(animated);
  }
  for (auto& c : childrenForAppearance()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
  auto keep = sharedAs<ViewController>();
  // Children are gathered before the did-callbacks run, so changes those callbacks make do not
  // alter which children are ended here.
  auto kids = childrenForAppearance();
  if (appearance_ == AppearanceState::Appearing) {
    appearance_ = AppearanceState::Appeared;
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == AppearanceState::Disappearing) {
    appearance_ = AppearanceState::Disappeared;
    viewDidDisappear(appearanceAnimated_);
  } else {
    // No transition in progress: neither this controller nor its children change.
    return;
  }
  for (auto& c : kids) c->endAppearanceTransition();
}

// ---- Titles and items

void ViewController::setTitle(const std::string& title) {
  title_ = title;
  // Both item getters create their item on first use, so a title set here makes both items exist.
  navigationItem().setTitle(title);
  tabBarItem().setTitle(title);
}

NavigationItem& ViewController::navigationItem() { return *navigationItemPtr(); }

std::shared_ptr<NavigationItem> ViewController::navigationItemPtr() {
  if (!navigationItem_) {
    navigationItem_ = std::make_shared<NavigationItem>();
    // A lazily made item starts with the current title, so a title set earlier still shows.
    navigationItem_->setTitle(title_);
  }
  return navigationItem_;
}

TabBarItem& ViewController::tabBarItem() { return *tabBarItemPtr(); }

std::shared_ptr<TabBarItem> ViewController::tabBarItemPtr() {
  if (!tabBarItem_) {
    tabBarItem_ = std::make_shared<TabBarItem>();
    tabBarItem_->setTitle(title_);
  }
  return tabBarItem_;
}

// ---- Children

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
  // A null child, this controller itself, or a child already here is ignored; any other child
  // first leaves its old parent, which tells it didMoveToParentViewController(nullptr).
  if (!child || child.get() == this) return;
  if (auto old = child->parentViewController(); old.get() == this) return;
  child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  children_.push_back(child);
  // The parent owns its children through children_; the back link is weak.
  child->parent_ = sharedAs<ViewController>();
}

void ViewController::removeFromParentViewController() {
  auto parent = parent_.lock();
  if (!parent) return;
  // Erasing from the parent's list may drop the last strong reference to this controller.
  auto keep = sharedAs<ViewController>();
  std::erase_if(parent->children_, [&](auto& c) { return c.get() == this; });
  parent_.reset();
  didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  // The nearest ancestor of that type is returned, starting from the parent, or null.
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
  return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    if (auto tabs = std::dynamic_pointer_cast<TabBarController>(p)) return tabs;
  return nullptr;
}

std::shared_ptr<Responder> ViewController::nextResponder() const {
  // The superview of this view comes next in the chain when there is one, otherwise the parent
  // controller.
  if (view_)
    if (auto s = view_->superview()) return s;
  return parent_.lock();
}

// ---- Presentation

std::shared_ptr<ViewController> ViewController::rootAncestor() const {
  auto top = sharedAs<ViewController>();
  if (!top) return nullptr;
  while (auto p = top->parent_.lock()) top = p;
  return top;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
  auto top = rootAncestor();
  return top ? top->presented_ : nullptr;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
  auto top = rootAncestor();
  return top ? top->presenting_.lock() : nullptr;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
  // One presented screen per root; a screen already presented, or with a parent, is refused with a
  // warning.
  auto presenter = rootAncestor();
  if (!controller || !presenter) return;
  if (presenter->presented_) {
    platform::base::logWarning("{}: already presents a screen; {} not presented", presenter->className(),
                               controller->className());
    return;
  }
  if (controller->presenting_.lock() || controller->parentViewController()) {
    platform::base::logWarning("{}: is shown elsewhere; not presented", controller->className());
    return;
  }
  // The presenter's own window is used when its view is loaded and in one, else the key window.
  auto window = presenter->isViewLoaded() ? presenter->view_->window() : nullptr;
  if (!window) window = Application::shared().keyWindow();
  if (!window) {
    platform::base::logWarning("{}: no window to present {} in", presenter->className(), controller->className());
    return;
  }
  // Links are set before the view loads, so presentedViewController answers inside viewDidLoad and
  // viewWillAppear.
  presenter->presented_ = controller;
  controller->presenting_ = presenter;
  auto v = controller->view();
  Rect full = window->bounds();
  v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  // The presenter begins disappearing before the presented screen begins appearing; both end in
  // finishPresentation.
  presenter->beginAppearanceTransition(false, animated);
  controller->beginAppearanceTransition(true, animated);
  window->addSubview(v);
  if (!animated) {
    v->setFrame(full);
    presenter->finishPresentation(controller, std::move(completion));
    return;
  }
  // Starts one window height below: bounds 0,0,320,568 put the view at y 568, then it slides to y
  // 0.
  v->setFrame(full.offsetBy(0, full.height()));
  // If the presenter is gone when the animation ends, finishPresentation is skipped and both
  // transitions stay open.
  std::weak_ptr<ViewController> weakPresenter = presenter;
  View::animate(
      kPresentDuration, [v, full] { v->setFrame(full); },
      [weakPresenter, controller, completion](bool) {
        if (auto p = weakPresenter.lock()) p->finishPresentation(controller, completion);
      });
}

void ViewController::finishPresentation(const std::shared_ptr<ViewController>& presented,
                                        std::function<void()> completion) {
  // The presented screen gets viewDidAppear before the presenter gets viewDidDisappear; the
  // completion runs last.
  presented->endAppearanceTransition();
  endAppearanceTransition();
  if (completion) completion();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  // From either side: on the presenter it dismisses what it presents, on the presented screen it
  // dismisses itself; with neither, nothing happens.
  auto top = rootAncestor();
  if (!top) return;
  std::shared_ptr<ViewController> presenter, presented;
  if (top->presented_) {
    presenter = top;
    presented = top->presented_;
  } else if (auto p = top->presenting_.lock()) {
    presenter = p;
    presented = top;
  } else {
    return;
  }
  // Whatever the dismissed screen presents goes with it, at once.
  if (presented->presented_) presented->dismissViewController(false);
  presented->beginAppearanceTransition(false, animated);
  presenter->beginAppearanceTransition(true, animated);
  auto v = presented->view();
  if (!animated) {
    presenter->finishDismissal(presented, std::move(completion));
    return;
  }
  // Slides down by its own height: a frame at y 0 with height 568 ends at y 568.
  Rect f = v->frame();
  double h = f.height();
  std::weak_ptr<ViewController> weakPresenter = presenter;
  View::animate(
      kPresentDuration, [v, f, h] { v->setFrame(f.offsetBy(0, h)); },
      [weakPresenter, presented, completion](bool) {
        if (auto p = weakPresenter.lock()) p->finishDismissal(presented, completion);
      });
}

void ViewController::finishDismissal(const std::shared_ptr<ViewController>& presented,
                                     std::function<void()> completion) {
  // The link is cleared only if it still points to this screen; the presenter ends appearing
  // before the presented screen ends disappearing.
  if (presented->isViewLoaded()) presented->view_->removeFromSuperview();
  if (presented_ == presented) presented_.reset();
  presented->presenting_.reset();
  endAppearanceTransition();
  presented->endAppearanceTransition();
  if (completion) completion();
}

}  // namespace platform::ui
