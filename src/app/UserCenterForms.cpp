/*
 * Registers the user-centre form screens by class name, localizes the texts in a view tree, and
 * builds the device fields sent with a login.
 */
#include "src/app/UserCenterForms.h"

#include <nlohmann/json.hpp>

#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/SharedWidgetClasses.h"
#include "src/app/EditUserInforViewController.h"
#include "src/app/FeedbackViewController.h"
#include "src/app/LostPasswordViewController.h"
#include "src/app/RegisterViewController.h"
#include "src/roles/StoredKeys.h"

namespace {

// Each form loads the interface file named after its class, whatever name the caller passed.
template <class Screen>
void addForm(const char* className) {
  ScreenRegistry::shared().add(className, [](const std::string&) { return std::make_shared<Screen>(); });
}

}  // namespace

// Each class name maps to the class of the same name.
void registerUserCenterFormScreens() {
  addForm<RegisterViewController>("RegisterViewController");
  addForm<LostPasswordViewController>("LostPasswordViewController");
  addForm<EditUserInforViewController>("EditUserInforViewController");
  addForm<FeedbackViewController>("FeedbackViewController");
}

namespace usercenter {

using platform::ui::localized;

void registerFormViewClasses() { registerSharedWidgetClasses(); }

void localizeTree(const std::shared_ptr<platform::ui::View>& root) {
  if (!root) return;
  // A button's Normal title is localized here; its title label, met later as a ButtonLabel, is
  // skipped along with its children.
  if (auto button = std::dynamic_pointer_cast<platform::ui::Button>(root)) {
    if (auto title = button->title(platform::ui::ControlState::Normal)) button->setTitle(localized(*title));
  } else if (std::dynamic_pointer_cast<platform::ui::ButtonLabel>(root)) {
    return;  // a button's own title, done with the button
  } else if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(root)) {
    // Empty texts are left as they are; only non-empty ones are looked up.
    if (!label->text().empty()) label->setText(localized(label->text()));
  } else if (auto field = std::dynamic_pointer_cast<platform::ui::TextField>(root)) {
    if (!field->placeholder().empty()) field->setPlaceholder(localized(field->placeholder()));
  }
  // Depth-first recursion into every subview; a ButtonLabel returns before this, so its children
  // are not visited.
  for (const auto& child : root->subviews()) localizeTree(child);
}

platform::base::Record loginDeviceParameters() {
  // Reads a stored key; an absent value or missing text becomes an empty string, so every field is
  // present.
  auto keyValue = [](const char* key) {
    auto value = appKeyValues().get(key);
    return value && !platform::base::isMissingText(*value) ? *value : std::string();
  };
  // version follows the same rule: absent or missing text gives an empty string.
  const auto version = LocalCfg::getVersions();
  // platType is always the fixed value "I".
  return {
      {"clientUserId", keyValue("CLIENT_USER_ID")},
      {"channelId", keyValue(kDeviceTokenKey)},
      {"deviceId", LocalCfg::getUUID_MD5()},
      {"platType", "I"},
      {"version", version && !platform::base::isMissingText(*version) ? *version : std::string()},
  };
}

}  // namespace usercenter
