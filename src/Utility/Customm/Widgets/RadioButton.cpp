/*
 * Keeps radio-button groups in two process-wide tables keyed by group id: the buttons of each
 * group, held weakly in registration order, and one weakly held observer per group. Selecting a
 * button walks its group's live buttons to deselect the rest; a tap on the inner button selects,
 * then notifies the observer with the button's index. The tables live in optionals so that
 * removeAllObserver can drop them whole; the next registration or observer recreates them.
 */
#include "src/Utility/Customm/Widgets/RadioButton.h"

#include <map>
#include <optional>
#include <vector>

#include "platform/render/image.h"
#include "platform/ui/button.h"

using platform::ui::Button;
using platform::ui::ControlEvent;
using platform::ui::ControlState;

namespace {

// Created on first use, dropped by removeAllObserver.
std::optional<std::map<std::string, std::vector<std::weak_ptr<RadioButton>>>>& instances() {
  static std::optional<std::map<std::string, std::vector<std::weak_ptr<RadioButton>>>> table;
  return table;
}
std::optional<std::map<std::string, std::weak_ptr<RadioButtonDelegate>>>& observers() {
  static std::optional<std::map<std::string, std::weak_ptr<RadioButtonDelegate>>> table;
  return table;
}

// The group's live buttons, dropping those that have gone.
std::vector<std::shared_ptr<RadioButton>> liveButtons(const std::string& groupId) {
  std::vector<std::shared_ptr<RadioButton>> live;
  if (!instances()) return live;
  auto it = instances()->find(groupId);
  if (it == instances()->end()) return live;
  auto& list = it->second;
  std::erase_if(list, [](const std::weak_ptr<RadioButton>& weak) { return weak.expired(); });
  for (auto& weak : list)
    if (auto button = weak.lock()) live.push_back(std::move(button));
  return live;
}

}  // namespace

RadioButton::RadioButton() : View(platform::base::Rect{0, 0, kSize, kSize}) {}

std::shared_ptr<RadioButton> RadioButton::create() {
  auto button = std::make_shared<RadioButton>();
  // build runs only after make_shared, since it takes a weak reference to the button through
  // sharedAs.
  button->build();
  return button;
}

std::shared_ptr<RadioButton> RadioButton::initWithGroupId(const std::string& groupId, unsigned index) {
  auto button = create();
  button->groupId_ = groupId;
  button->index_ = index;
  registerInstance(button, groupId);
  return button;
}

void RadioButton::build() {
  radioButton_ = Button::create(platform::ui::ButtonType::Custom);
  radioButton_->setFrame({0, 0, kSize, kSize});
  radioButton_->setAdjustsImageWhenHighlighted(false);
  radioButton_->setImage(platform::render::imageNamed("Login_automatic"), ControlState::Normal);
  radioButton_->setImage(platform::render::imageNamed("Login_automatic_click"), ControlState::Selected);
  std::weak_ptr<RadioButton> weak = sharedAs<RadioButton>();
  radioButton_->addTarget(
      weak,
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->radioButtonClicked();
      },
      ControlEvent::TouchUpInside);
  addSubview(radioButton_);
}

bool RadioButton::isSelected() const { return radioButton_ && radioButton_->isSelected(); }

void RadioButton::setSelected(bool selected) {
  if (selected) {
    // Each other button gets false, so this does not recurse through the group; false alone leaves
    // the others as they are.
    for (auto& other : liveButtons(groupId_))
      if (other.get() != this) other->setSelected(false);
  }
  radioButton_->setSelected(selected);
}

void RadioButton::radioButtonClicked() {
  // The observer hears of every tap, even on a button already selected.
  setSelected(true);
  if (!observers()) return;
  auto it = observers()->find(groupId_);
  if (it == observers()->end()) return;
  if (auto observer = it->second.lock()) observer->radioButtonSelectedAtIndex(index_, groupId_);
}

void RadioButton::registerInstance(const std::shared_ptr<RadioButton>& button, const std::string& groupId) {
  if (!instances()) instances().emplace();
  auto& list = (*instances())[groupId];
  // Expired entries go before the new one is appended.
  std::erase_if(list, [](const std::weak_ptr<RadioButton>& weak) { return weak.expired(); });
  list.push_back(button);
}

void RadioButton::addObserver(const std::shared_ptr<RadioButtonDelegate>& observer, const std::string& groupId) {
  // The table is created even when the observer is then refused.
  if (!observers()) observers().emplace();
  if (!observer || groupId.empty()) return;
  (*observers())[groupId] = observer;
}

void RadioButton::removeObserverForGroupId(const std::string& groupId) {
  if (!instances()) return;
  auto it = instances()->find(groupId);
  // The group's entry stays, empty; observers are left alone.
  if (it != instances()->end()) it->second.clear();
}

void RadioButton::removeAllObserver() {
  instances().reset();
  observers().reset();
}
