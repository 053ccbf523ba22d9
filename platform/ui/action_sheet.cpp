/*
 * ActionSheet is a dimmed overlay that covers a window and shows a panel with a title and buttons
 * along the bottom. Button indices put the destructive title first (when given), then the other
 * titles, with cancel last. build() recreates the panel, title label and one Button per title, and
 * each button dismisses with its own index. layoutSubviews stacks them upward from the bottom
 * edge. showInView must find a window before anything is built. Dismissal calls the delegate, then
 * the handler, then the delegate again around removal.
 */
#include "platform/ui/action_sheet.h"

#include "platform/base/log.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/overlay_support.h"
#include "platform/ui/window.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Rect;

namespace {
constexpr double kSheetButtonHeight = 44;
constexpr double kMargin = 8;

class ActionSheetPanel : public View {
 public:
  std::string className() const override { return "ActionSheetPanel"; }
};
}  // namespace

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, std::string cancelButtonTitle,
                         std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), delegate_(std::move(delegate)) {
  if (!destructiveButtonTitle.empty()) {
    destructiveIndex_ = 0;
    buttonTitles_.push_back(destructiveButtonTitle);
  }
  for (auto& t : otherButtonTitles) buttonTitles_.push_back(t);
  if (!cancelButtonTitle.empty()) {
    // Cancel is appended last, so its index equals the count of titles before it.
    cancelIndex_ = int(buttonTitles_.size());
    buttonTitles_.push_back(cancelButtonTitle);
  }
  setBackgroundColor(Color::black().withAlpha(0.4));
}

int ActionSheet::addButtonWithTitle(const std::string& title) {
  // New titles go just before cancel. For example, with titles [Delete, Share, Cancel], the new
  // one lands at 2 and cancel moves to 3.
  int index = cancelIndex_ >= 0 ? cancelIndex_ : int(buttonTitles_.size());
  buttonTitles_.insert(buttonTitles_.begin() + index, title);
  if (cancelIndex_ >= 0) ++cancelIndex_;
  // Only a sheet already built is rebuilt, so its buttons match the titles.
  if (panel_) build();
  return index;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
  return index >= 0 && index < numberOfButtons() ? buttonTitles_[size_t(index)] : "";
}

std::shared_ptr<Button> ActionSheet::buttonAtIndex(int index) const {
  return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)] : nullptr;
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() {
  return overlay::visible<ActionSheet>();
}

void ActionSheet::showInView(const View* view) {
  auto window = view ? view->window() : nullptr;
  // With no view or a view outside any window, the application's key window is used.
  if (!window) window = Application::shared().keyWindow();
  if (!window) {
    platform::base::logWarning("ActionSheet: no window to show \"{}\" in", title_);
    return;
  }
  build();
  overlay::coverWindow(*this, *window);
  panel_->addTransition({TransitionType::Push, TransitionSubtype::FromBottom, 0.3});
}

void ActionSheet::build() {
  // Rebuilding drops the old panel and its buttons entirely.
  if (panel_) panel_->removeFromSuperview();
  panel_ = std::make_shared<ActionSheetPanel>();
  addSubview(panel_);
  buttons_.clear();
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(platform::render::Font::system(13));
  titleLabel_->setTextColor(Color::gray());
  titleLabel_->setTextAlignment(platform::render::TextAlignment::Center);
  titleLabel_->setNumberOfLines(0);
  titleLabel_->setLineBreakMode(platform::render::LineBreak::WordWrap);
  titleLabel_->setText(title_);
  titleLabel_->setBackgroundColor(Color::white(0.97));
  panel_->addSubview(titleLabel_);
  // The button actions hold only a weak pointer, so the buttons the sheet owns never keep the
  // sheet alive.
  std::weak_ptr<View> weak = weakAs<View>();
  for (int i = 0; i < numberOfButtons(); ++i) {
    auto b = Button::create(ButtonType::System);
    b->setTitle(buttonTitles_[size_t(i)]);
    b->setBackgroundColor(Color::white(0.97));
    b->setFont(i == cancelIndex_ ? platform::render::Font::boldSystem(20) : platform::render::Font::system(20));
    if (i == destructiveIndex_) b->setTitleColor(Color::rgba(255, 59, 48));
    b->addAction(
        [weak, i](Control&, const Event*) {
          // The cast is needed because the weak pointer was taken as a View.
          if (auto self = std::static_pointer_cast<ActionSheet>(weak.lock())) self->dismissWithClickedButtonIndex(i);
        },
        ControlEvent::TouchUpInside);
    buttons_.push_back(b);
    panel_->addSubview(b);
  }
  setNeedsLayout();
}

void ActionSheet::layoutSubviews() {
  if (!panel_) return;
  Rect b = bounds();
  double w = b.width() - 2 * kMargin;
  double y = 0;
  if (!title_.empty()) {
    auto s = titleLabel_->sizeThatFits({w - 20, 0});
    titleLabel_->setFrame({0, 0, w, s.height + 24});
    // The label gets 24 points of padding. The extra 0.5 leaves a hairline gap above the first
    // button, as between buttons. A 16-point title puts the first button at y 40.5.
    y = s.height + 24.5;
  } else {
    titleLabel_->setFrame({0, 0, w, 0});
  }
  for (int i = 0; i < numberOfButtons(); ++i) {
    // Cancel is skipped here and placed after a kMargin gap below the others.
    if (i == cancelIndex_) continue;
    buttons_[size_t(i)]->setFrame({0, y, w, kSheetButtonHeight});
    y += kSheetButtonHeight + 0.5;
  }
  if (cancelIndex_ >= 0) {
    y += kMargin;
    buttons_[size_t(cancelIndex_)]->setFrame({0, y, w, kSheetButtonHeight});
    buttons_[size_t(cancelIndex_)]->setCornerRadius(4);
    y += kSheetButtonHeight;
  }
  // The panel's height is y, and it sits kMargin above the bottom. For example, a title of 40.5,
  // two buttons and cancel give y = 181.5, so in 600-point bounds the panel's top is 410.5.
  panel_->setFrame({kMargin, b.maxY() - y - kMargin, w, y});
  View::layoutSubviews();
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool) {
  // The sheet is kept alive for the rest of this method, even if removeFromSuperview drops the
  // last other reference.
  auto keep = sharedAs<ActionSheet>();
  if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, index);
  if (handler_) {
    // A copy lets the handler replace handler_ without destroying the function that is running.
    auto handler = handler_;
    handler(*this, index);
  }
  if (auto d = delegate()) d->actionSheetWillDismiss(*this, index);
  // The delegate hears willDismiss before removal and didDismiss after it.
  removeFromSuperview();
  if (auto d = delegate()) d->actionSheetDidDismiss(*this, index);
}

}  // namespace platform::ui
