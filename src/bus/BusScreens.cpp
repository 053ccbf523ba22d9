/*
 * Registers the bus screens with the screen registry under their kClassName, so the bus home's
 * tabs and other subsystems can create them by name. registerBusScreens has to run before any of
 * these names is looked up, because a name the registry does not know makes nothing and the caller
 * then opens nothing.
 */
#include "src/bus/BusScreens.h"

#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/SharedWidgetClasses.h"
#include "src/bus/BLineCell.h"
#include "src/bus/BLineViewController.h"
#include "src/bus/BSDetailViewController.h"
#include "src/bus/BStationViewController.h"
#include "src/bus/BTransferViewController.h"
#include "src/bus/BusCollectionViewController.h"
#include "src/bus/BusRemindInstallViewController.h"
#include "src/bus/BusRootViewController.h"
#include "src/bus/BusServiceViewController.h"
#include "src/bus/PopInstallRemindListViewController.h"
#include "src/bus/RealBusTimeViewController.h"

void registerBusScreens() {
  // The search and station fields of the bus screens' files are the shared text fields.
  registerSharedWidgetClasses();
  BLineCell::registerClass();
  auto& registry = ScreenRegistry::shared();
  registry.add<RealBusTimeViewController>(RealBusTimeViewController::kClassName);
  registry.add<BusServiceViewController>(BusServiceViewController::kClassName);
  registry.add<BusRootViewController>(BusRootViewController::kClassName);
  registry.add<BLineViewController>(BLineViewController::kClassName);
  registry.add<BStationViewController>(BStationViewController::kClassName);
  registry.add<BSDetailViewController>(BSDetailViewController::kClassName);
  registry.add<BTransferViewController>(BTransferViewController::kClassName);
  registry.add<BusRemindInstallViewController>(BusRemindInstallViewController::kClassName);
  registry.add<PopInstallRemindListViewController>(PopInstallRemindListViewController::kClassName);
  registry.add<BusCollectionViewController>(BusCollectionViewController::kClassName);
}
