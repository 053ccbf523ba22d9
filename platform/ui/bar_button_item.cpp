#include "platform/ui/bar_button_item.h"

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
  auto keep = sharedAs<BarButtonItem>();
  auto action = action_;
  action(*this);
}

}  // namespace platform::ui
