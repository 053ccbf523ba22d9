#pragma once
// What a screen shows in the navigation bar while it is on top: a title (or a
// title view), left and right items, and how the screen above it names the
// way back. The bar showing the item redraws when it changes.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/object.h"

namespace platform::ui {

class View;

class NavigationItem : public Object {
 public:
  std::string className() const override { return "NavigationItem"; }

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  std::shared_ptr<View> titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> view);
  std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_; }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
  std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_; }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
  // The item the next screen's back button shows (its title, usually); none: this item's title.
  std::shared_ptr<BarButtonItem> backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
  bool hidesBackButton() const { return hidesBackButton_; }
  void setHidesBackButton(bool hides, bool animated = false);

  // The bar's hook: called after every change.
  void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

 private:
  void changed() {
    if (onChange_) onChange_();
  }
  std::string title_;
  std::shared_ptr<View> titleView_;
  std::shared_ptr<BarButtonItem> left_, right_, back_;
  bool hidesBackButton_ = false;
  std::function<void()> onChange_;
};

}  // namespace platform::ui
