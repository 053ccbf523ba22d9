#pragma once
// A screen: it owns its root view, loaded lazily on first use of view() —
// loadView() builds it from the interface file named at creation (or makes a
// plain view the size of the screen), then viewDidLoad() runs.
//
// Containers (window, navigation and tab controllers, presentation) call the
// appearance operations in the platform's order:
//   push B over A:     A willDisappear, B willAppear, A didDisappear, B didAppear
//   pop B back to A:   B willDisappear, A willAppear, B didDisappear, A didAppear
//   present B over A:  A willDisappear, B willAppear, B didAppear, A didDisappear
//   dismiss B from A:  B willDisappear, A willAppear, A didAppear, B didDisappear
// A screen that contains others passes its appearance on to the children
// that show (childrenForAppearance).
//
// A navigation controller owns the screens on its stack and a presenter owns
// what it presents; parentViewController(), navigationController() and
// presentingViewController() are weak. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/nib.h"
#include "platform/ui/responder.h"

namespace platform::ui {

class View;
class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;

enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

// Edges under which a screen's view may extend (behind bars).
struct RectEdge {
  static constexpr uint32_t None = 0;
  static constexpr uint32_t Top = 1 << 0;
  static constexpr uint32_t Left = 1 << 1;
  static constexpr uint32_t Bottom = 1 << 2;
  static constexpr uint32_t Right = 1 << 3;
  static constexpr uint32_t All = Top | Left | Bottom | Right;
};

// Orientation masks, as bits.
struct InterfaceOrientationMask {
  static constexpr uint32_t Portrait = 1 << 1;
  static constexpr uint32_t PortraitUpsideDown = 1 << 2;
  static constexpr uint32_t LandscapeRight = 1 << 3;
  static constexpr uint32_t LandscapeLeft = 1 << 4;
  static constexpr uint32_t AllButUpsideDown = Portrait | LandscapeLeft | LandscapeRight;
};

class ViewController : public Responder, public NibOwner {
 public:
  // interfaceFile: the name of the interface file the view loads from ("" for a plain view).
  explicit ViewController(std::string interfaceFile = "");
  ~ViewController() override;
  std::string className() const override { return "ViewController"; }

  // The root view, loaded on first use.
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);
  const std::string& interfaceFile() const { return interfaceFile_; }
  // The interface file's load error ("" when it loaded or there is none).
  const std::string& loadError() const { return loadError_; }
  // The interface file after loading (for its cell prototypes), or null.
  std::shared_ptr<Nib> nib() const { return nib_; }

  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}

  // Containers call these around showing or hiding the screen.
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();
  AppearanceState appearanceState() const { return appearance_; }
  // The children that appear and disappear with this screen: by default
  // those whose views lie in this screen's view.
  virtual std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const;

  const std::string& title() const { return title_; }
  // Also the title of the navigation item and the tab bar item.
  void setTitle(const std::string& title);
  NavigationItem& navigationItem();
  std::shared_ptr<NavigationItem> navigationItemPtr();
  TabBarItem& tabBarItem();
  std::shared_ptr<TabBarItem> tabBarItemPtr();

  // Child screens (containers and screens that embed others).
  void addChildViewController(std::shared_ptr<ViewController> child);
  void removeFromParentViewController();
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
  std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
  virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
  virtual void didMoveToParentViewController(ViewController* /*parent*/) {}
  // The nearest navigation / tab controller among the ancestors.
  std::shared_ptr<NavigationController> navigationController() const;
  std::shared_ptr<TabBarController> tabBarController() const;

  // Modal screens: the presented screen covers the window, sliding up when
  // animated (0.35 s on the clock); completion runs once it is in place.
  // A screen that already presents one refuses another (logged).
  void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                             std::function<void()> completion = {});
  // Dismisses what this screen (or its container) presents, or, when it is
  // itself presented, itself.
  void dismissViewController(bool animated, std::function<void()> completion = {});
  std::shared_ptr<ViewController> presentedViewController() const;
  std::shared_ptr<ViewController> presentingViewController() const;

  // How the screen sits among bars and turns.
  uint32_t edgesForExtendedLayout() const { return extendedEdges_; }
  void setEdgesForExtendedLayout(uint32_t edges) { extendedEdges_ = edges; }
  bool automaticallyAdjustsScrollViewInsets() const { return adjustsInsets_; }
  void setAutomaticallyAdjustsScrollViewInsets(bool adjusts) { adjustsInsets_ = adjusts; }
  bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
  void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBar_ = hides; }
  virtual bool shouldAutorotate() const { return true; }
  virtual uint32_t supportedInterfaceOrientations() const { return InterfaceOrientationMask::AllButUpsideDown; }

  std::shared_ptr<Responder> nextResponder() const override;
  std::weak_ptr<const void> actionGuard() const override { return weak_from_this(); }

 protected:
  // The screen on top of this one's ancestry: the one a presentation starts from.
  std::shared_ptr<ViewController> rootAncestor() const;

 private:
  friend class NavigationController;
  friend class TabBarController;
  void setParent(const std::shared_ptr<ViewController>& parent) { parent_ = parent; }
  void finishPresentation(const std::shared_ptr<ViewController>& presented, std::function<void()> completion);
  void finishDismissal(const std::shared_ptr<ViewController>& presented, std::function<void()> completion);

  std::string interfaceFile_;
  std::string loadError_;
  std::shared_ptr<Nib> nib_;
  std::shared_ptr<View> view_;
  std::string title_;
  std::shared_ptr<NavigationItem> navigationItem_;
  std::shared_ptr<TabBarItem> tabBarItem_;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::weak_ptr<ViewController> parent_;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  AppearanceState appearance_ = AppearanceState::Disappeared;
  bool appearanceAnimated_ = false;
  uint32_t extendedEdges_ = RectEdge::All;
  bool adjustsInsets_ = true;
  bool hidesBottomBar_ = false;
};

}  // namespace platform::ui
