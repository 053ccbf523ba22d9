/*
 * Builds the keyboard toolbar and routes taps on its items to the delegate. The toolbar becomes a
 * subview only through attachParts, which create or the first layout pass calls; until then, taps
 * have no owner to reach.
 */
#include "src/Utility/Customm/Widgets/UIKeyboardView.h"

#include "platform/ui/localization.h"

using platform::ui::BarButtonItem;
using platform::ui::BarButtonStyle;

UIKeyboardView::UIKeyboardView(const platform::base::Rect& frame) : View(frame) {
  keyboardToolbar_ = std::make_shared<platform::ui::Toolbar>();
  keyboardToolbar_->setFrame({0, 0, frame.width(), frame.height()});
  keyboardToolbar_->setBarStyle(platform::ui::BarStyle::BlackTranslucent);

  // The items find this view through the toolbar, so they hold no reference to it.
  auto tapped = [toolbar = std::weak_ptr<platform::ui::Toolbar>(keyboardToolbar_)](BarButtonItem& item) {
    // The owner is found as the toolbar's superview, so before the toolbar is attached, a tap
    // reaches no one.
    auto bar = toolbar.lock();
    auto owner = bar ? bar->superview() : nullptr;
    if (auto* view = dynamic_cast<UIKeyboardView*>(owner.get())) view->toolbarButtonTap(item);
  };
  auto make = [&](const char* key, BarButtonStyle style, int tag) {
    // Each title goes through localization, and the tag is what lets the delegate tell the items
    // apart.
    auto item = BarButtonItem::withTitle(platform::ui::localized(key), {}, {}, style);
    item->setAction(tapped);
    item->setTag(tag);
    return item;
  };
  // The items sit in this order, so itemForIndex gives previous for 0, next for 1, the flexible
  // space for 2 and Done for 3.
  keyboardToolbar_->setItems({make("前一项", BarButtonStyle::Bordered, 1), make("后一项", BarButtonStyle::Bordered, 2),
                              platform::ui::FlexibleSpaceItem::create(), make("Done", BarButtonStyle::Done, 3)});
}

std::shared_ptr<UIKeyboardView> UIKeyboardView::create(const platform::base::Rect& frame) {
  auto view = std::make_shared<UIKeyboardView>(frame);
  view->attachParts();
  return view;
}

void UIKeyboardView::attachParts() {
  // The flag stops a second call from adding the toolbar again.
  if (partsAttached_) return;
  partsAttached_ = true;
  addSubview(keyboardToolbar_);
}

void UIKeyboardView::layoutSubviews() {
  // Attaching the toolbar before the base pass lets it be laid out in the same pass.
  attachParts();
  View::layoutSubviews();
}

void UIKeyboardView::toolbarButtonTap(BarButtonItem& button) {
  if (auto d = delegate()) d->toolbarButtonTap(button);
}

std::shared_ptr<BarButtonItem> UIKeyboardView::itemForIndex(size_t index) const {
  const auto& items = keyboardToolbar_->items();
  return index < items.size() ? items[index] : nullptr;
}
