#pragma once
// Screens side by side behind a tab bar. It owns its screens; the selected
// one's view fills the area above the bar. A tapped tab asks the delegate
// shouldSelect, then selects and tells didSelect (a tap on the selected tab
// of a navigation controller pops it to its root). Selecting in code asks
// nobody. Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/view_controller.h"

namespace platform::ui {

class TabBar;
class TabBarController;

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
  virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

class TabBarController : public ViewController {
 public:
  TabBarController() = default;
  std::string className() const override { return "TabBarController"; }

  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
  int selectedIndex() const { return selected_; }
  void setSelectedIndex(int index);
  std::shared_ptr<ViewController> selectedViewController() const;
  void setSelectedViewController(const ViewController* controller);
  std::shared_ptr<TabBar> tabBar();
  std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;
  void loadView() override;
  void viewWillLayoutSubviews() override;
  // The bar hides while the selected tab's navigation stack holds a screen
  // pushed with hidesBottomBarWhenPushed; its content then takes the bar's
  // room. Navigation controllers call this when their stack changes.
  bool barHiddenByPushedScreen() const;
  void updateBarForStack();

 private:
  void tapped(int index);
  void show(int index);
  platform::base::Rect contentFrame() const;

  std::vector<std::shared_ptr<ViewController>> tabs_;
  int selected_ = -1;
  std::shared_ptr<TabBar> bar_;
  std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace platform::ui
