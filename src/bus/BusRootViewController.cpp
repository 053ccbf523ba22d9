/*
 * Builds the bus home's tab bar when the view loads, and pairs each appearance with a
 * disappearance that undoes it. viewDidLoad makes each tab screen by class name through the screen
 * registry and hands tab screens this home as their delegate. It wraps each screen in a navigation
 * controller of its own and gives the list to a tab bar controller that fills the view.
 * viewWillAppear and viewWillDisappear mirror each other: page log begin and end, push page 101
 * and 0, outer bar hidden and shown.
 */
#include "src/bus/BusRootViewController.h"

#include "platform/device/usage_report.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/tab_bar_item.h"
#include "platform/ui/view.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/MainNavigationController.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Color;
using platform::render::imageNamed;

namespace {

constexpr const char* kPageName = "实时公交";

// One tab: the registry class name, the interface file passed to the registry (empty for the first
// two), the title key that is localized, and the image names for the selected and normal states.
struct Tab {
  const char* className;
  const char* interfaceFile;
  const char* title;
  const char* selectedImage;
  const char* image;
};

// Row order is tab order; a row whose class the registry cannot make is skipped, so the bar can
// hold fewer tabs than rows.
constexpr Tab kTabs[] = {
    {"BLineViewController", "", "Bus Routes", "bus_11", "bus_1"},
    {"BStationViewController", "", "Bus Stops", "bus_22", "bus_2"},
    {"BTransferViewController", "BTransferViewController", "Bus Planning", "bus_33", "bus_3"},
};

}  // namespace

BusRootViewController::BusRootViewController() : BasicViewController("") {}

void BusRootViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setFrame(platform::ui::Application::shared().screenBounds());
  view()->setBackgroundColor(kPageGrey);
  // Picks the navigation bar image for every tab: "TabBar_main_ios7" on system 7.0 or later,
  // "TabBar_main" before it.
  const bool modern = platform::ui::Application::shared().systemVersionAtLeast("7.0");
  std::vector<std::shared_ptr<platform::ui::ViewController>> tabs;
  for (const Tab& tab : kTabs) {
    auto screen = ScreenRegistry::shared().create(tab.className, tab.interfaceFile);
    // The registry made nothing for this name, so the tab is left out rather than shown empty.
    if (!screen) continue;
    // Only screens deriving from BusTabScreen get the home; they hold it weakly, so the tabs do
    // not keep the home alive.
    if (auto tabScreen = std::dynamic_pointer_cast<BusTabScreen>(screen))
      tabScreen->setDelegate(std::static_pointer_cast<BusHomeRole>(sharedAs<BusRootViewController>()));
    auto nav = makeMainNavigationController(screen);
    UICustomNavImage::changeNavigationImg(nav, imageNamed(modern ? "TabBar_main_ios7" : "TabBar_main"), true);
    auto& item = nav->tabBarItem();
    item.setTitle(platform::ui::localized(tab.title));
    item.setImage(imageNamed(tab.image));
    item.setSelectedImage(imageNamed(tab.selectedImage));
    item.setSelectedTitleColor(kAppBlue);
    tabs.push_back(nav);
  }
  // Made after the loop so it receives all tabs at once; as a child controller its view covers the
  // home's whole bounds.
  tabBar_ = std::make_shared<platform::ui::TabBarController>();
  tabBar_->setViewControllers(tabs);
  addChildViewController(tabBar_);
  tabBar_->view()->setFrame(view()->bounds());
  view()->addSubview(tabBar_->view());
}

void BusRootViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  platform::device::UsageReport::beginLogPageView(kPageName);
  // A push with jump 101 does not open the home a second time.
  ExamplesOfobjects::isCanCommit()->setM_iPushPage(101);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

void BusRootViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  platform::device::UsageReport::endLogPageView(kPageName);
  // Clears the push page set on appearance, so the value only holds while the home is shown.
  ExamplesOfobjects::isCanCommit()->setM_iPushPage(0);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

// Reached through a tab screen's backHome; with no navigation controller it does nothing.
void BusRootViewController::backToHome() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
