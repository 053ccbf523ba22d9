/*
 * Builds a search bar from a rounded text field and a Cancel button, and forwards their control
 * events to the bar's delegate. ensureParts adds the parts and wires their actions lazily, because
 * it needs a shared pointer to the bar; the accessors and layoutSubviews call it. Text and
 * placeholder calls go straight to the field. Layout gives the field the width left after the
 * margins and, when shown, the button's fixed strip at the right.
 */
#include "platform/ui/search_bar.h"

#include "platform/ui/button.h"
#include "platform/ui/localization.h"
#include "platform/ui/nib_values.h"
#include "platform/ui/text_field.h"

namespace platform::ui {

using platform::base::Color;

namespace {
constexpr double kCancelWidth = 60;
constexpr double kMargin = 8;
}  // namespace

// Only styles the parts; they are not subviews yet.
SearchBar::SearchBar() : field_(std::make_shared<TextField>()), cancel_(Button::create()) {
  setBackgroundColor(Color::rgba(201, 201, 206));
  field_->setBorderStyle(TextBorderStyle::RoundedRect);
  field_->setBackgroundColor(Color::white());
  field_->setReturnKeyType(ReturnKeyType::Search);
  cancel_->setTitle(localized("Cancel"));
  cancel_->setTitleColor(Color::rgba(4, 64, 245));
}

// The parts hang on the bar once it is owned: a constructor has no shared self.
void SearchBar::ensureParts() const {
  // A field with a superview is taken as already wired, so the wiring runs once.
  if (field_->superview()) return;
  auto self = sharedAs<SearchBar>();
  // An unowned bar stays bare; a later call tries again.
  if (!self) return;
  self->addSubview(field_);
  self->addSubview(cancel_);
  // Actions capture the bar weakly, since the bar owns the field and button that hold them.
  std::weak_ptr<SearchBar> weak = self;
  field_->addAction(
      [weak](Control&, const Event*) {
        auto bar = weak.lock();
        // A bar already gone, or one with no delegate, drops the event.
        if (auto d = bar ? bar->delegate() : nullptr) d->searchBarTextDidChange(*bar, bar->text());
      },
      ControlEvent::EditingChanged);
  field_->addAction(
      [weak](Control&, const Event*) {
        auto bar = weak.lock();
        if (auto d = bar ? bar->delegate() : nullptr) d->searchBarSearchButtonClicked(*bar);
      },
      ControlEvent::EditingDidEndOnExit);
  cancel_->addAction(
      [weak](Control&, const Event*) {
        auto bar = weak.lock();
        if (auto d = bar ? bar->delegate() : nullptr) d->searchBarCancelButtonClicked(*bar);
      },
      ControlEvent::TouchUpInside);
}

const std::string& SearchBar::text() const { return field_->text(); }
void SearchBar::setText(const std::string& text) { field_->setText(text); }
void SearchBar::setPlaceholder(const std::string& placeholder) { field_->setPlaceholder(placeholder); }

void SearchBar::setShowsCancelButton(bool shows) {
  showsCancel_ = shows;
  setNeedsLayout();
}

std::shared_ptr<TextField> SearchBar::textField() const {
  ensureParts();
  return field_;
}

std::shared_ptr<Button> SearchBar::cancelButton() const {
  ensureParts();
  return cancel_;
}

// The bar resigns by asking its field, whatever the bar's own state.
bool SearchBar::resignFirstResponder() { return field_->resignFirstResponder(); }

void SearchBar::layoutSubviews() {
  ensureParts();
  auto b = bounds();
  // Example: 320 by 44 with Cancel shown puts the field at x 8, 244 wide and 32 tall, and the
  // button from 260 to 320.
  const double cancel = showsCancel_ ? kCancelWidth : 0;
  // Floored at zero, so a narrow bar never gets negative frame sizes.
  field_->setFrame({kMargin, 6, std::max(0.0, b.width() - 2 * kMargin - cancel), std::max(0.0, b.height() - 12)});
  cancel_->setHidden(!showsCancel_);
  // A hidden button still gets a zero-width frame at the right edge.
  cancel_->setFrame({b.width() - cancel, 0, cancel, b.height()});
  View::layoutSubviews();
}

PropertyResult SearchBar::applyProperty(const std::string& key, const platform::base::Record& value) {
  if (key == "placeholder") {
    auto t = nibvalue::text(value);
    if (!t) return PropertyResult::Invalid;
    // Placeholder text from an interface file is localized before use.
    setPlaceholder(localized(*t));
    return PropertyResult::Applied;
  }
  // A value that is not a flag gives Invalid and leaves the button's visibility unchanged.
  if (key == "showsCancelButton") {
    auto b = nibvalue::flag(value);
    if (!b) return PropertyResult::Invalid;
    setShowsCancelButton(*b);
    return PropertyResult::Applied;
  }
  // Other keys, such as text, go to View.
  return View::applyProperty(key, value);
}

}  // namespace platform::ui
