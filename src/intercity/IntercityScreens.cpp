/*
 * Registers the intercity module with two shared registries: the cell classes that interface files
 * name, and the screens other code opens by class name. registerIntercityScreens calls
 * registerIntercityViewClasses first, so the cell classes are in place before any screen is added.
 * Each screen is registered under its own kClassName constant.
 */
#include "src/intercity/IntercityScreens.h"

#include "platform/ui/class_registry.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/SharedWidgetClasses.h"
#include "src/intercity/AirQueryRootViewController.h"
#include "src/intercity/AirQueryViewController.h"
#include "src/intercity/AirSearcListViewController.h"
#include "src/intercity/AirportBusViewController.h"
#include "src/intercity/CityListViewController.h"
#include "src/intercity/FlightDynamicsViewController.h"
#include "src/intercity/TrainDetailViewController.h"
#include "src/intercity/TrainEnquiryViewController.h"
#include "src/intercity/TrainSearhResultViewController.h"
#include "src/intercity/TravelResultViewController.h"

void registerIntercityViewClasses() {
  // The shared widget classes go in before this module's own cells.
  registerSharedWidgetClasses();  // the intercity results' tab buttons
  auto& views = platform::ui::ClassRegistry::shared();
  // Each cell class is registered under a name equal to its class name, and that name is the text
  // an interface file uses to find it.
  views.addIfMissing<TrainSearhResultCell>("TrainSearhResultCell");
  views.addIfMissing<AirSearcSectonCell>("AirSearcSectonCell");
  views.addIfMissing<AirQueryFirstCell>("AirQueryFirstCell");
  views.addIfMissing<AirQuerySectionCell>("AirQuerySectionCell");
  views.addIfMissing<TrainRusultCell>("TrainRusultCell");
  views.addIfMissing<PlaneRusultCell>("PlaneRusultCell");
  views.addIfMissing<BusRusultCell>("BusRusultCell");
}

void registerIntercityScreens() {
  // The view classes must be registered before a screen's interface file is loaded, so this runs
  // ahead of the screen entries.
  registerIntercityViewClasses();
  auto& screens = ScreenRegistry::shared();
  // The key is the controller's own kClassName constant, so a caller that opens a screen by that
  // constant gets this class.
  screens.add<CityListViewController>(CityListViewController::kClassName);
  // The home tiles open these two by name.
  screens.add<TrainEnquiryViewController>(TrainEnquiryViewController::kClassName);
  screens.add<AirQueryRootViewController>(AirQueryRootViewController::kClassName);
  // The trip planner opens the intercity results by name (TravelResultTarget).
  screens.add<TravelResultViewController>(TravelResultViewController::kClassName);
  // Pages the screens above open themselves.
  screens.add<TrainSearhResultViewController>(TrainSearhResultViewController::kClassName);
  screens.add<TrainDetailViewController>(TrainDetailViewController::kClassName);
  screens.add<FlightDynamicsViewController>(FlightDynamicsViewController::kClassName);
  screens.add<AirSearcListViewController>(AirSearcListViewController::kClassName);
  screens.add<AirQueryViewController>(AirQueryViewController::kClassName);
  screens.add<AirportBusViewController>(AirportBusViewController::kClassName);
  screens.add<BusDetailsViewController>(BusDetailsViewController::kClassName);
}
