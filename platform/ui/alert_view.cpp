/*
 * Builds and runs the modal alert. The constructor fixes the button numbering. show() needs the
 * key window; it builds the box, covers the window, reports the message and fades the alert in.
 * build() recreates the box, labels, buttons and separators from the stored titles, so setters
 * rebuild once a box exists. layoutSubviews stacks the labels, places the buttons and centres the
 * box. A tap goes through dismissWithClickedButtonIndex, which notifies the delegate and the
 * handler before the alert is removed.
 */
#include "platform/ui/alert_view.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/overlay_support.h"
#include "platform/ui/shown_messages.h"
#include "platform/ui/window.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Rect;

namespace {
constexpr double kButtonHeight = 44;
constexpr double kPadding = 16;

// The box: its class name tells touch rules it apart from a plain view.
class AlertBox : public View {
 public:
  std::string className() const override { return "AlertBox"; }
};
}  // namespace

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
  // An empty cancel title means no cancel button. Otherwise cancel is index 0 and the others
  // follow, so cancel "No" with others {"Yes"} gives No = 0 and Yes = 1.
  if (!cancelButtonTitle.empty()) {
    cancelIndex_ = 0;
    buttonTitles_.push_back(cancelButtonTitle);
  }
  for (auto& t : otherButtonTitles) buttonTitles_.push_back(t);
  setBackgroundColor(Color::black().withAlpha(0.4));
}

void AlertView::setTitle(const std::string& title) {
  title_ = title;
  // Before the first build, the new text waits for show() to build it.
  if (box_) build();
}

void AlertView::setMessage(const std::string& message) {
  message_ = message;
  if (box_) build();
}

int AlertView::addButtonWithTitle(const std::string& title) {
  buttonTitles_.push_back(title);
  if (box_) build();
  return int(buttonTitles_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
  return index >= 0 && index < numberOfButtons() ? buttonTitles_[size_t(index)] : "";
}

int AlertView::firstOtherButtonIndex() const {
  // With a lone cancel button, first is 1 and there is only one button, so the answer is -1.
  int first = cancelIndex_ == 0 ? 1 : 0;
  return first < numberOfButtons() ? first : -1;
}

std::shared_ptr<Button> AlertView::buttonAtIndex(int index) const {
  return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)] : nullptr;
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return overlay::visible<AlertView>(); }

void AlertView::show() {
  auto window = Application::shared().keyWindow();
  if (!window) {
    platform::base::logWarning("AlertView: no key window to show \"{}\" in", title_);
    return;
  }
  // The alert is built afresh on every show, so buttons added since the last show appear.
  build();
  overlay::coverWindow(*this, *window);
  reportShownMessage({ShownMessage::Kind::Alert, title_, message_});
  // For a fade, the transition runs alpha from 0 to the current alpha over 0.2 seconds; the
  // subtype plays no part.
  addTransition({TransitionType::Fade, TransitionSubtype::FromTop, 0.2});
}

void AlertView::build() {
  // Dropping the old box keeps repeated builds from stacking boxes inside the alert.
  if (box_) box_->removeFromSuperview();
  box_ = std::make_shared<AlertBox>();
  box_->setBackgroundColor(Color::white(0.97));
  box_->setCornerRadius(7);
  box_->setMasksToBounds(true);
  addSubview(box_);
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(platform::render::Font::boldSystem(17));
  messageLabel_ = std::make_shared<Label>();
  messageLabel_->setFont(platform::render::Font::system(13));
  for (auto& l : {titleLabel_, messageLabel_}) {
    l->setTextAlignment(platform::render::TextAlignment::Center);
    l->setNumberOfLines(0);
    l->setLineBreakMode(platform::render::LineBreak::WordWrap);
    box_->addSubview(l);
  }
  titleLabel_->setText(title_);
  messageLabel_->setText(message_);
  buttons_.clear();
  separators_.clear();
  // Buttons hold the alert only weakly, so their actions do not keep it alive. Each action
  // captures its own index i.
  std::weak_ptr<View> weak = weakAs<View>();
  for (int i = 0; i < numberOfButtons(); ++i) {
    auto b = Button::create(ButtonType::System);
    b->setTitle(buttonTitles_[size_t(i)]);
    b->setFont(i == cancelIndex_ ? platform::render::Font::boldSystem(17) : platform::render::Font::system(17));
    b->addAction(
        [weak, i](Control&, const Event*) {
          if (auto self = std::static_pointer_cast<AlertView>(weak.lock())) self->tapped(i);
        },
        ControlEvent::TouchUpInside);
    buttons_.push_back(b);
    box_->addSubview(b);
    auto line = std::make_shared<View>();
    line->setBackgroundColor(Color::white(0.8));
    separators_.push_back(line);
    box_->addSubview(line);
  }
  setNeedsLayout();
}

void AlertView::layoutSubviews() {
  if (!box_) return;
  double w = kBoxWidth, inner = w - 2 * kPadding;
  double y = kPadding + 4;
  for (auto& l : {titleLabel_, messageLabel_}) {
    // An empty label gets zero height and adds no spacing.
    if (l->text().empty()) {
      l->setFrame({kPadding, y, inner, 0});
      continue;
    }
    auto s = l->sizeThatFits({inner, 0});
    l->setFrame({kPadding, y, inner, s.height});
    y += s.height + 4;
  }
  // With a 20-point title and no message, y goes 20, then 44, then 56 before the buttons.
  y += kPadding - 4;
  // Display order: two buttons side by side with cancel left; else a column with cancel last.
  std::vector<int> order;
  for (int i = 0; i < numberOfButtons(); ++i)
    if (i != cancelIndex_) order.push_back(i);
  // Cancel at 0 with others 1 and 2 gives the order 1, 2, 0. Cancel at 0 with one other gives 0,
  // 1.
  if (cancelIndex_ >= 0) {
    if (numberOfButtons() == 2)
      order.insert(order.begin(), cancelIndex_);
    else
      order.push_back(cancelIndex_);
  }
  // Any two buttons sit side by side, with or without a cancel. The first separator is a hairline
  // across the top, the second a vertical hairline between the halves.
  if (order.size() == 2) {
    for (size_t k = 0; k < 2; ++k) {
      buttons_[size_t(order[k])]->setFrame({w / 2 * double(k), y, w / 2, kButtonHeight});
      separators_[size_t(order[k])]->setFrame(k == 0 ? Rect{0, y, w, 0.5} : Rect{w / 2, y, 0.5, kButtonHeight});
    }
    y += kButtonHeight;
  } else {
    for (int i : order) {
      separators_[size_t(i)]->setFrame({0, y, w, 0.5});
      buttons_[size_t(i)]->setFrame({0, y, w, kButtonHeight});
      y += kButtonHeight;
    }
  }
  Rect b = bounds();
  // y is now the full box height, so the box is centred in the alert's bounds.
  box_->setFrame({b.midX() - w / 2, b.midY() - y / 2, w, y});
  View::layoutSubviews();
}

void AlertView::tapped(int index) { dismissWithClickedButtonIndex(index, true); }

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
  // This keeps the alert alive through removeFromSuperview and the callbacks after it, even when
  // the window held the last reference.
  auto keep = sharedAs<AlertView>();
  if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
  if (handler_) {
    // The handler is called through a copy, so a handler that replaces itself does not destroy the
    // function that is running.
    auto handler = handler_;
    handler(*this, index);
  }
  // The weak delegate is locked afresh for each call, because an earlier callback may have let it
  // go.
  if (auto d = delegate()) d->alertViewWillDismiss(*this, index);
  removeFromSuperview();
  if (auto d = delegate()) d->alertViewDidDismiss(*this, index);
}

}  // namespace platform::ui
