#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/trip/DailyItineraryViewController.h"
#include "src/trip/DateSettingViewController.h"
#include "src/trip/LocationSetViewController.h"
#include "src/trip/TripRegistration.h"

// The daily commute: the left menu opens the schedule by class name; the
// schedule opens the set-up, which opens the weekday chooser.
void registerCommuteScreens() {
  auto& registry = ScreenRegistry::shared();
  registry.add<DailyItineraryViewController>(DailyItineraryViewController::kClassName);
  registry.add<LocationSetViewController>(LocationSetViewController::kClassName);
  registry.add<DateSettingViewController>(DateSettingViewController::kClassName);
  DailyItineraryViewController::forgetPlacesOnLogout();
}
