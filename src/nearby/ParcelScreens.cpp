/*
 * Adds ExpressWebViewController to the shared screen registry under its class name, so it can be
 * opened by that name.
 */
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/nearby/ExpressWebViewController.h"
#include "src/nearby/NearbyRegistration.h"

void registerParcelScreens() {
  ScreenRegistry::shared().add<ExpressWebViewController>(ExpressWebViewController::kClassName);
}
