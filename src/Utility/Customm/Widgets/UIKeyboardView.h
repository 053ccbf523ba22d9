#pragma once
// A toolbar over the keyboard for stepping through input fields: "前一项"
// (previous, tag 1), "后一项" (next, tag 2), a flexible space and "Done"
// (tag 3). A tap hands the tapped item to the delegate, which tells the
// buttons apart by their tags. The delegate is not owned. Main thread only.
#include <memory>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/view.h"

class UIKeyboardViewDelegate {
 public:
  virtual ~UIKeyboardViewDelegate() = default;
  virtual void toolbarButtonTap(platform::ui::BarButtonItem& button) { (void)button; }
};

class UIKeyboardView : public platform::ui::View {
 public:
  // A black translucent toolbar filling the view, holding the four items.
  explicit UIKeyboardView(const platform::base::Rect& frame);
  static std::shared_ptr<UIKeyboardView> create(const platform::base::Rect& frame);
  std::string className() const override { return "UIKeyboardView"; }

  std::shared_ptr<UIKeyboardViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<UIKeyboardViewDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<platform::ui::Toolbar> keyboardToolbar() const { return keyboardToolbar_; }

  // Hands the tapped item to the delegate.
  void toolbarButtonTap(platform::ui::BarButtonItem& button);
  // The toolbar item at index, or null when index is not below the item count.
  std::shared_ptr<platform::ui::BarButtonItem> itemForIndex(size_t index) const;

  void layoutSubviews() override;

 private:
  // The toolbar joins once the view is owned (create, or the first layout pass).
  void attachParts();
  bool partsAttached_ = false;
  std::shared_ptr<platform::ui::Toolbar> keyboardToolbar_;
  std::weak_ptr<UIKeyboardViewDelegate> delegate_;
};
