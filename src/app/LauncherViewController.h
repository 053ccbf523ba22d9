#pragma once
// The screen around the launcher grid. It restores the grid's pages from the
// user defaults, answers a tapped tile (a maintenance alert for a tile in
// state "B"; otherwise the click report to the server and the tile's screen,
// made by class name and pushed), and switches the right bar item between
// the side menu's "more" button and a Done button while the grid is in edit
// mode. Nothing in the app opens this screen by itself; it is registered by
// class name. Main thread only.
#include <memory>
#include <optional>

#include "platform/base/record.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/app/LauncherView.h"

namespace platform::render {
class Image;
}
namespace platform::ui {
class NavigationController;
}

class LauncherViewController : public BasicViewController, public LauncherViewDelegate {
 public:
  static constexpr const char* kMaintenanceMessage = "功能正在维护中暂时不能使用，给您带来不便敬请谅解 ！";

  LauncherViewController();
  std::string className() const override { return "LauncherViewController"; }

  void loadView() override;
  void viewDidAppear(bool animated) override;
  void viewWillLayoutSubviews() override;
  bool shouldAutorotateToInterfaceOrientation(int) const override { return true; }
  void willRotateToInterfaceOrientation(int orientation);
  void didRotateFromInterfaceOrientation(int fromOrientation);

  std::shared_ptr<LauncherView> launcherView() const { return launcherView_; }

  // Grid delegate.
  void launcherViewItemSelected(LauncherItem& item) override;
  void launcherViewDidBeginEditing(LauncherView& view) override;
  void launcherViewDidEndEditing(LauncherView& view) override;

  // The click report: appId (the tile's server id) and the device id; the reply is ignored.
  static void reportTagClass(const std::string& tag);

  // ---- the stored record ----
  // The stored pages as tiles; nothing when no pages are stored.
  static std::optional<LauncherView::Pages> savedLauncherItems();
  static bool hasSavedLauncherItems();
  static void clearSavedLauncherItems();
  static std::optional<platform::base::Record> retrieveFromUserDefaults(const std::string& key);
  // Writes and synchronises at once; a null value removes the key.
  static void saveToUserDefaults(const platform::base::Record& value, const std::string& key);

  // ---- the inner navigation container (shown over the grid when set) ----
  void setLauncherNavigationController(std::shared_ptr<platform::ui::NavigationController> nav,
                                       std::shared_ptr<platform::ui::View> overlay);
  std::shared_ptr<platform::ui::NavigationController> launcherNavigationController() const { return innerNav_; }
  void closeView();

  // Three black bars of 20 x 1 points over three white ones of 20 x 2.
  static std::shared_ptr<platform::render::Image> defaultImage();

 private:
  std::shared_ptr<LauncherView> launcherView_;
  bool registryReady_ = false;
  std::shared_ptr<platform::ui::NavigationController> innerNav_;
  std::shared_ptr<platform::ui::View> overlayView_;
  std::shared_ptr<platform::ui::ViewController> currentViewController_;
  platform::base::Rect statusBarFrame_;
};

// Registers the launcher screen and the advert banner by class name.
void registerLauncherScreens();
