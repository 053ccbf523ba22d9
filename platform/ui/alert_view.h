#pragma once
// A modal question: a centred box with a title, a message and buttons, laid
// over the key window behind a dimming shade. Buttons are numbered in the
// order given, the cancel button first when there is one; with two buttons
// they sit side by side (cancel on the left), otherwise one under another
// (cancel last). A tap on a button tells the delegate (weak) and the handler
// clickedButtonAtIndex, then the alert goes (willDismiss, didDismiss).
// While shown, the window holds the alert. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

class AlertView;
class Button;
class Label;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(AlertView&, int /*index*/) {}
  virtual void alertViewWillDismiss(AlertView&, int /*index*/) {}
  virtual void alertViewDidDismiss(AlertView&, int /*index*/) {}
};

class AlertView : public View {
 public:
  static constexpr double kBoxWidth = 270;

  AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate = {},
            std::string cancelButtonTitle = "", std::vector<std::string> otherButtonTitles = {});
  std::string className() const override { return "AlertView"; }

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  const std::string& message() const { return message_; }
  void setMessage(const std::string& message);
  // Adds a button; answers its index.
  int addButtonWithTitle(const std::string& title);
  int numberOfButtons() const { return int(buttonTitles_.size()); }
  std::string buttonTitleAtIndex(int index) const;
  // -1: none.
  int cancelButtonIndex() const { return cancelIndex_; }
  int firstOtherButtonIndex() const;
  std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
  // Runs after the delegate's clickedButtonAtIndex.
  void setHandler(std::function<void(AlertView&, int)> handler) { handler_ = std::move(handler); }

  // Lays the alert over the key window (logged and ignored when there is none).
  void show();
  void dismissWithClickedButtonIndex(int index, bool animated = true);
  bool isVisible() const { return superview() != nullptr; }
  // The buttons by index, the box and its labels (made by show()).
  std::shared_ptr<Button> buttonAtIndex(int index) const;
  std::shared_ptr<View> box() const { return box_; }
  std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
  std::shared_ptr<Label> messageLabel() const { return messageLabel_; }

  // Alerts on screen now, oldest first.
  static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

  void layoutSubviews() override;

 private:
  void build();
  void tapped(int index);

  std::string title_, message_;
  std::vector<std::string> buttonTitles_;
  int cancelIndex_ = -1;
  std::weak_ptr<AlertViewDelegate> delegate_;
  std::function<void(AlertView&, int)> handler_;
  std::shared_ptr<View> box_;
  std::shared_ptr<Label> titleLabel_, messageLabel_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::vector<std::shared_ptr<View>> separators_;
};

}  // namespace platform::ui
