#pragma once
// A column of choices that rises from the bottom of the window: an optional
// title, the destructive button (red), the other buttons, and the cancel
// button set apart at the bottom. Buttons are numbered destructive first,
// then the others in order, cancel last. A tap on a button tells the
// delegate (weak) and the handler, then the sheet goes. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

class ActionSheet;
class Button;
class Label;

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int /*index*/) {}
  virtual void actionSheetWillDismiss(ActionSheet&, int /*index*/) {}
  virtual void actionSheetDidDismiss(ActionSheet&, int /*index*/) {}
};

class ActionSheet : public View {
 public:
  ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate = {}, std::string cancelButtonTitle = "",
              std::string destructiveButtonTitle = "", std::vector<std::string> otherButtonTitles = {});
  std::string className() const override { return "ActionSheet"; }

  const std::string& title() const { return title_; }
  // Adds a button before the cancel button; answers its index.
  int addButtonWithTitle(const std::string& title);
  int numberOfButtons() const { return int(buttonTitles_.size()); }
  std::string buttonTitleAtIndex(int index) const;
  int cancelButtonIndex() const { return cancelIndex_; }
  int destructiveButtonIndex() const { return destructiveIndex_; }
  std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
  void setHandler(std::function<void(ActionSheet&, int)> handler) { handler_ = std::move(handler); }

  // Lays the sheet over view's window (the key window when view has none).
  void showInView(const View* view);
  void dismissWithClickedButtonIndex(int index, bool animated = true);
  bool isVisible() const { return superview() != nullptr; }
  std::shared_ptr<Button> buttonAtIndex(int index) const;
  std::shared_ptr<View> panel() const { return panel_; }

  static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();

  void layoutSubviews() override;

 private:
  void build();

  std::string title_;
  std::vector<std::string> buttonTitles_;
  int cancelIndex_ = -1;
  int destructiveIndex_ = -1;
  std::weak_ptr<ActionSheetDelegate> delegate_;
  std::function<void(ActionSheet&, int)> handler_;
  std::shared_ptr<View> panel_;
  std::shared_ptr<Label> titleLabel_;
  std::vector<std::shared_ptr<Button>> buttons_;
};

}  // namespace platform::ui
