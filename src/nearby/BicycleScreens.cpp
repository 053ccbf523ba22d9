/*
 * Registers four nearby screens with the shared screen registry, each under its own class name, so
 * other screens can open them by that name.
 */
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/nearby/NearbyRegistration.h"
#include "src/nearby/PublicBicycleViewController.h"
#include "src/nearby/SecretaryViewController.h"
#include "src/nearby/ShareMessgaeViewController.h"
#include "src/nearby/WeatherSecretary.h"

void registerBicycleScreens() {
  auto& registry = ScreenRegistry::shared();
  registry.add<PublicBicycleViewController>(PublicBicycleViewController::kClassName);
  registry.add<SecretaryViewController>(SecretaryViewController::kClassName);
  registry.add<WeatherSecretary>(WeatherSecretary::kClassName);
  registry.add<ShareMessgaeViewController>(ShareMessgaeViewController::kClassName);
}
