/*
 * Builds the flight home as a tab controller. viewDidLoad creates the three tab screens, gives
 * each a weak delegate reference back to this controller, and wraps each in a navigation
 * controller of its own with the bar image and the tab's images and title. It then installs the
 * three as the tabs. viewWillAppear and viewWillDisappear hide and restore the main navigation bar
 * and open and close the usage page log around each showing. backToHome pops the whole flight
 * home.
 */
#include "src/intercity/AirQueryRootViewController.h"

#include "platform/device/usage_report.h"
#include "platform/render/image.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/tab_bar_item.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/MainNavigationController.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/intercity/AirQueryViewController.h"
#include "src/intercity/AirportBusViewController.h"
#include "src/intercity/FlightDynamicsViewController.h"

void AirQueryRootViewController::viewDidLoad() {
  TabBarController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  navigationItem().setTitle(platform::ui::localized("Flights Schedule"));
  // Held weakly by the back button and by each tab screen, so none of them keeps this controller
  // alive through the tabs it owns.
  std::weak_ptr<AirQueryRootViewController> weak = sharedAs<AirQueryRootViewController>();
  navigationItem().setLeftBarButtonItem(CustomView::backBarButtonWithTarget(weak, [weak] {
    if (auto self = weak.lock()) self->backToHome();
  }));

  auto flights = std::make_shared<FlightDynamicsViewController>();
  flights->delegate = weak;
  auto board = std::make_shared<AirQueryViewController>();
  board->delegate = weak;
  auto coaches = std::make_shared<AirportBusViewController>();
  coaches->delegate = weak;
  struct Tab {
    std::shared_ptr<platform::ui::ViewController> screen;
    const char* title;
    const char* selected;
    const char* unselected;
  };
  const Tab tabs[] = {
      {flights, "Flights Schedule", "airQuery_tab11", "airQuery_tab10"},
      {board, "Flights Realtime News", "airQuery_tab21", "airQuery_tab20"},
      {coaches, "Airport Coach", "airQuery_tab31", "airQuery_tab30"},
  };
  std::vector<std::shared_ptr<platform::ui::ViewController>> controllers;
  for (const auto& tab : tabs) {
    // Each tab screen gets a navigation controller whose bar carries the screen's title and back
    // button, since the main bar is hidden while the flight home shows.
    auto nav = makeMainNavigationController(tab.screen);
    UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
    // The bar draws the items of its own controllers, the navigation controllers.
    auto& item = nav->tabBarItem();
    item.setSelectedImage(platform::render::imageNamed(tab.selected));
    item.setImage(platform::render::imageNamed(tab.unselected));
    item.setTitle(platform::ui::localized(tab.title));
    // Only the selected title gets a colour; unselected titles keep the bar's default.
    item.setSelectedTitleColor(platform::base::Color::rgba(22, 75, 218));
    controllers.push_back(nav);
  }
  setViewControllers(std::move(controllers));
}

void AirQueryRootViewController::viewWillAppear(bool animated) {
  TabBarController::viewWillAppear(animated);
  platform::device::UsageReport::beginLogPageView(kPageName);
  // Hidden on every appearance, so the main bar stays hidden when the user returns from a page
  // pushed on the main controller.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

// Going, whether popped or covered by a page a tab pushes on the main controller.
void AirQueryRootViewController::viewWillDisappear(bool animated) {
  TabBarController::viewWillDisappear(animated);
  platform::device::UsageReport::endLogPageView(kPageName);
  // Restored so that the home grid, or a page pushed over the flight home, shows the main bar
  // again.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

void AirQueryRootViewController::backToHome() {
  // A strong hold for the rest of the call, so popping from its own back button does not release
  // the controller mid-method.
  auto keep = sharedAs<AirQueryRootViewController>();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
