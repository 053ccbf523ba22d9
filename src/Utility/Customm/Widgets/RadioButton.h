#pragma once
// A 30-point check button that belongs to a named group: selecting one
// deselects the others of its group, and a tap tells the group's one
// observer the button's index. The class keeps, per group id, the buttons in
// order of registration and the observer. Both are held weakly: a page that
// closes takes its buttons and itself along, and a group skips buttons and an
// observer that have gone. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace platform::ui {
class Button;
}

class RadioButtonDelegate {
 public:
  virtual ~RadioButtonDelegate() = default;
  virtual void radioButtonSelectedAtIndex(unsigned /*index*/, const std::string& /*groupId*/) {}
};

class RadioButton : public platform::ui::View {
 public:
  static constexpr double kSize = 30;

  // A button of the group at index, registered with its group.
  static std::shared_ptr<RadioButton> initWithGroupId(const std::string& groupId, unsigned index);
  // A button of no group (the inner button, wired): 0, 0, 30, 30.
  static std::shared_ptr<RadioButton> create();
  std::string className() const override { return "RadioButton"; }

  std::shared_ptr<platform::ui::Button> radioButton() const { return radioButton_; }
  const std::string& groupId() const { return groupId_; }
  unsigned index() const { return index_; }
  bool isSelected() const;

  // true deselects every other live button of the group first; no observer is told.
  void setSelected(bool selected);
  // The inner button's touch up inside: select, then tell the group's observer.
  void radioButtonClicked();

  static void registerInstance(const std::shared_ptr<RadioButton>& button, const std::string& groupId);
  // An observer and a non-empty group id replace the group's observer; otherwise nothing changes.
  static void addObserver(const std::shared_ptr<RadioButtonDelegate>& observer, const std::string& groupId);
  // Forgets the group's buttons; its observer stays.
  static void removeObserverForGroupId(const std::string& groupId);
  // Forgets every group's buttons and observers.
  static void removeAllObserver();

  // Public for make_shared; use create or initWithGroupId.
  RadioButton();

 private:
  void build();
  std::shared_ptr<platform::ui::Button> radioButton_;
  std::string groupId_;
  unsigned index_ = 0;
};
