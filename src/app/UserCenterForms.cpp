#include "src/app/UserCenterForms.h"

#include <algorithm>

#include "platform/base/color.h"
#include "platform/base/run_loop.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/SharedWidgetClasses.h"
#include "src/app/EditUserInforViewController.h"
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
}

namespace usercenter {

using platform::ui::localized;

void showAlert(const std::string& message, bool lookUp) {
  auto alert = std::make_shared<platform::ui::AlertView>(localized("Alert"), lookUp ? localized(message) : message,
                                                         std::weak_ptr<platform::ui::AlertViewDelegate>{},
                                                         localized("OK"));
  alert->show();
}

void registerFormViewClasses() {
  registerSharedWidgetClasses();
  auto& registry = platform::ui::ClassRegistry::shared();
  if (!registry.contains("TableView")) registry.add<platform::ui::TableView>("TableView");
}

void localizeTree(const std::shared_ptr<platform::ui::View>& root) {
  if (!root) return;
  if (auto button = std::dynamic_pointer_cast<platform::ui::Button>(root)) {
    if (auto title = button->title(platform::ui::ControlState::Normal)) button->setTitle(localized(*title));
    return;  // its title label is its own
  }
  if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(root)) {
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
  if (!over) return;
  auto bounds = over->bounds();
  auto box = platform::ui::makeView<platform::ui::Label>({0, 0, std::min(280.0, bounds.size.width - 20), 40});
  box->setText(text);
  box->setTextColor(platform::base::Color::white());
  box->setTextAlignment(platform::render::TextAlignment::Center);
  box->setBackgroundColor(platform::base::Color::rgba(0, 0, 0, 0.8));
  box->setCornerRadius(8);
  box->setCenter({bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2 - 40});
  over->addSubview(box);
  std::weak_ptr<platform::ui::View> weak = box;
  platform::base::afterDelay(1.0, [weak] {
    if (auto shown = weak.lock()) shown->removeFromSuperview();
  });
}

WaitOverlay::WaitOverlay() = default;
WaitOverlay::~WaitOverlay() { hide(); }

void WaitOverlay::show(const std::shared_ptr<platform::ui::View>& over) {
  if (!over) return;
  if (!hud_) {
    hud_ = platform::ui::makeView<platform::ui::View>({0, 0, 120, 100});
    hud_->setBackgroundColor(platform::base::Color::rgba(0, 0, 0, 0.8));
    hud_->setCornerRadius(10);
    auto ring = platform::ui::makeView<platform::ui::ActivityIndicator>({42, 18, 36, 36},
                                                                        platform::ui::ActivityIndicatorStyle::WhiteLarge);
    ring->startAnimating();
    hud_->addSubview(ring);
    auto label = platform::ui::makeView<platform::ui::Label>({0, 62, 120, 24});
    label->setText(localized("Please wait..."));
    label->setTextColor(platform::base::Color::white());
    label->setTextAlignment(platform::render::TextAlignment::Center);
    hud_->addSubview(label);
  }
  auto bounds = over->bounds();
  hud_->setCenter({bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2});
  over->addSubview(hud_);
}

void WaitOverlay::hide() {
  if (hud_) hud_->removeFromSuperview();
}

bool WaitOverlay::isShowing() const { return hud_ && hud_->superview() != nullptr; }

}  // namespace usercenter
