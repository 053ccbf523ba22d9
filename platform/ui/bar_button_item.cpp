/*
 * Builds bar items from a title, an image or a custom view, runs an item's action on request, and
 * makes or updates the button a bar uses to show an item. The button reaches the item only through
 * a weak reference, so whoever owns the item decides how long taps can fire its action.
 */
#include "platform/ui/bar_button_item.h"

#include "platform/render/font.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"

namespace platform::ui {

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(const std::string& title, std::weak_ptr<const void> target,
                                                        Action action, BarButtonStyle style) {
  auto item = std::make_shared<BarButtonItem>();
  item->title_ = title;
  item->style_ = style;
  item->setAction(std::move(target), std::move(action));
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<platform::render::Image> image,
                                                        std::weak_ptr<const void> target, Action action) {
  auto item = std::make_shared<BarButtonItem>();
  item->image_ = std::move(image);
  item->setAction(std::move(target), std::move(action));
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
  auto item = std::make_shared<BarButtonItem>();
  item->customView_ = std::move(view);
  return item;
}

void BarButtonItem::setAction(std::weak_ptr<const void> target, Action action) {
  target_ = std::move(target);
  // hasTarget_ records that a target was given, so after that target expires perform does nothing
  // rather than running as if no target had been set.
  hasTarget_ = true;
  action_ = std::move(action);
}

void BarButtonItem::setAction(Action action) {
  target_.reset();
  hasTarget_ = false;
  action_ = std::move(action);
}

void BarButtonItem::perform() {
  if (!enabled_ || !action_) return;
  auto alive = target_.lock();
  if (hasTarget_ && !alive) return;
  // keep holds a shared reference to the item for the length of the call.
  auto keep = sharedAs<BarButtonItem>();
  // The action is copied, so it stays alive even if it replaces or clears this item's action while
  // running.
  auto action = action_;
  action(*this);
}

void refreshItemButton(const std::shared_ptr<BarButtonItem>& item, std::shared_ptr<Button>& slot) {
  if (!slot) {
    slot = Button::create(ButtonType::System);
    // The button captures the item weakly, so it does not keep the item alive; a tap after the
    // item is gone does nothing.
    std::weak_ptr<BarButtonItem> weakItem = item;
    slot->addAction(
        [weakItem](Control&, const Event*) {
          if (auto i = weakItem.lock()) i->perform();
        },
        ControlEvent::TouchUpInside);
  }
  slot->setTitle(item->title());
  slot->setImage(item->image());
  slot->setFont(item->style() == BarButtonStyle::Done ? platform::render::Font::boldSystem(17)
                                                      : platform::render::Font::system(17));
  slot->setEnabled(item->isEnabled());
  // Sized last, once the title, image and font it measures are in place.
  slot->sizeToFit();
}

}  // namespace platform::ui
