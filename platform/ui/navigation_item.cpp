/*
 * Each setter stores the new value before calling changed(), so a change handler that reads the
 * item sees the update; every setter fires the handler, even when the value is the same as before.
 */
#include "platform/ui/navigation_item.h"

#include "platform/ui/view.h"

namespace platform::ui {

void NavigationItem::setTitle(const std::string& title) {
  title_ = title;
  changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view) {
  titleView_ = std::move(view);
  changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
  left_ = std::move(item);
  changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
  right_ = std::move(item);
  changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
  back_ = std::move(item);
  changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool) {
  hidesBackButton_ = hides;
  changed();
}

}  // namespace platform::ui
