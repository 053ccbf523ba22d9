/*
 * Registers every subsystem's screens under their class names and links the bus screens to the app
 * frame. DelegateBusFrame keeps no delegate of its own: each call fetches the main delegate at
 * that moment and forwards to it. With no delegate, a call does nothing and the two getters return
 * null. registerAllScreens installs that frame, then runs the app frame's registration and each
 * subsystem's in a fixed order.
 */
#include "src/startup/AllScreens.h"

#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/app/AppDelegate.h"
#include "src/app/AppScreens.h"
#include "src/bus/BusFrame.h"
#include "src/bus/BusScreens.h"
#include "src/driving/DrivingScreens.h"
#include "src/intercity/IntercityScreens.h"
#include "src/map/MapScreens.h"
#include "src/nearby/NearbyScreens.h"
#include "src/trip/TripScreens.h"

namespace {

// The bus screens reach the app frame through the delegate of the moment.
class DelegateBusFrame : public BusFrame {
 public:
  void startCLLocationUpdating() override {
    if (auto app = ExamplesOfobjects::getMainDelegate()) app->startCLLocationUpdating();
  }
  void stopCLLocationUpdating() override {
    if (auto app = ExamplesOfobjects::getMainDelegate()) app->stopCLLocationUpdating();
  }
  std::shared_ptr<platform::ui::NavigationController> getMianNav() override {
    auto app = ExamplesOfobjects::getMainDelegate();
    return app ? app->getMianNav() : nullptr;
  }
  void addHomePage(const std::shared_ptr<platform::ui::View>& view, const platform::base::Rect& frame) override {
    if (auto app = ExamplesOfobjects::getMainDelegate()) app->addHomePage(view, frame);
  }
  void refreshMainPage() override {
    if (auto app = ExamplesOfobjects::getMainDelegate()) app->refreshMainPage();
  }
  std::shared_ptr<platform::ui::View> getBusOptionPage() override {
    auto app = ExamplesOfobjects::getMainDelegate();
    return app ? app->getBusOptionPage() : nullptr;
  }
};

}  // namespace

void registerAllScreens() {
  // The frame goes in before any registration, so it is already set when any registered screen is
  // first made.
  setBusFrame(std::make_shared<DelegateBusFrame>());
  registerAppScreens();
  registerMapScreens();
  registerBusScreens();
  registerIntercityScreens();
  registerTripScreens();
  registerDrivingScreens();
  registerNearbyScreens();
}
