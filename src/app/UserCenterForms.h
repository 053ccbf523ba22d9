#pragma once
// What the user-center forms (registration, password recovery, profile,
// feedback) share: their texts' translation, their widget classes and their
// registration with the screen registry. Their alerts, overlays and toasts
// are the ones every screen uses (ExamplesOfobjects::showMessageAlert,
// ScreenOverlays.h). Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/record.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"

namespace platform::ui {
class View;
}  // namespace platform::ui

// Registers the forms by class name; each loads the interface file named
// after its class. Called once at start-up.
void registerUserCenterFormScreens();

namespace usercenter {

// Makes sure the widget classes the forms' interface files name (the
// side-margin text field) are known to the class registry; safe to call often.
void registerFormViewClasses();

// Interface files write their texts as localisation keys: this translates
// the labels, button titles (normal state) and field placeholders of a tree.
void localizeTree(const std::shared_ptr<platform::ui::View>& root);

// What every login request says of this device (its push channel, id,
// platform and version), for the login page and the login after registering.
platform::base::Record loginDeviceParameters();

// The forms' "Please wait..." overlay is the one every screen uses.
using WaitOverlay = ::WaitOverlay;

}  // namespace usercenter
