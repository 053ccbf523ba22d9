#include "src/app/UserCenterForms.h"

#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/SharedWidgetClasses.h"
#include "src/app/EditUserInforViewController.h"
#include "src/app/FeedbackViewController.h"
#include "src/app/LostPasswordViewController.h"
#include "src/app/RegisterViewController.h"

namespace {

// Each form loads the interface file named after its class, whatever name the caller passed.
template <class Screen>
void addForm(const char* className) {
  ScreenRegistry::shared().add(className, [](const std::string&) { return std::make_shared<Screen>(); });
}

}  // namespace

void registerUserCenterFormScreens() {
  addForm<RegisterViewController>("RegisterViewController");
  addForm<LostPasswordViewController>("LostPasswordViewController");
  addForm<EditUserInforViewController>("EditUserInforViewController");
  addForm<FeedbackViewController>("FeedbackViewController");
}

namespace usercenter {

using platform::ui::localized;

void showAlert(const std::string& message, bool lookUp) {
  auto alert = std::make_shared<platform::ui::AlertView>(localized("Alert"), lookUp ? localized(message) : message,
                                                         std::weak_ptr<platform::ui::AlertViewDelegate>{},
                                                         localized("OK"));
  alert->show();
}

void registerFormViewClasses() { registerSharedWidgetClasses(); }

void localizeTree(const std::shared_ptr<platform::ui::View>& root) {
  if (!root) return;
  if (auto button = std::dynamic_pointer_cast<platform::ui::Button>(root)) {
    if (auto title = button->title(platform::ui::ControlState::Normal)) button->setTitle(localized(*title));
  } else if (std::dynamic_pointer_cast<platform::ui::ButtonLabel>(root)) {
    return;  // a button's own title, done with the button
  } else if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(root)) {
    if (!label->text().empty()) label->setText(localized(label->text()));
  } else if (auto field = std::dynamic_pointer_cast<platform::ui::TextField>(root)) {
    if (!field->placeholder().empty()) field->setPlaceholder(localized(field->placeholder()));
  }
  for (const auto& child : root->subviews()) localizeTree(child);
}

std::optional<std::string> methodPath(std::optional<std::string> (LocalCfg::*getter)() const) {
  auto factory = ClassFactory::getInstance();
  if (!factory || !factory->getLocalCfg()) return std::nullopt;
  return ((*factory->getLocalCfg()).*getter)();
}

std::optional<std::string> keyValue(const std::string& key) {
  auto factory = ClassFactory::getInstance();
  if (!factory || !factory->getReadSqliteData() || !factory->getLocalCfg()) return std::nullopt;
  auto table = factory->getLocalCfg()->getVersionMsgFile();
  if (!table) return std::nullopt;
  return factory->getReadSqliteData()->getFileData(*table, key, 0);
}

void showShortMessage(const std::shared_ptr<platform::ui::View>& over, const std::string& text) {
  if (over) platform::ui::ProgressHUD::showText(over, text, 1.0);
}

WaitOverlay::WaitOverlay() = default;
WaitOverlay::~WaitOverlay() {
  if (hud_) hud_->removeFromSuperview();
}

void WaitOverlay::show(const std::shared_ptr<platform::ui::View>& over) {
  if (!over) return;
  if (!hud_ || hud_->superview() != over) {
    if (hud_) hud_->removeFromSuperview();
    hud_ = platform::ui::ProgressHUD::create(over);
    hud_->setMode(platform::ui::ProgressHUDMode::Indeterminate);
    hud_->setLabelText(localized("Please wait..."));
  }
  over->bringSubviewToFront(hud_.get());
  hud_->show(true);
}

void WaitOverlay::hide() {
  if (hud_) hud_->hide(true);
}

bool WaitOverlay::isShowing() const { return hud_ && hud_->isShowing(); }

}  // namespace usercenter
