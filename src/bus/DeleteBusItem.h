#pragma once
// The close mark of a favourites-strip item in delete mode: one button over
// the whole mark, its "Comm_close" image held up and to the left of the
// centre by the image insets. Tapping it asks the delegate to delete the
// item; the strip reads which one from the mark's tag. The delegate is held
// weakly. Main thread only.
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/view.h"

class DeleteBusItem;

namespace bus {

// The widgets' tile protocol of the same name takes its own tile; this one
// takes the strip's close mark. Both operations are optional.
class DeleteBusItemsDelegate {
 public:
  virtual ~DeleteBusItemsDelegate() = default;
  virtual void deleteItemTouched(DeleteBusItem& item) { (void)item; }
  virtual void didDeleteItem(DeleteBusItem& item) { (void)item; }
};

}  // namespace bus

class DeleteBusItem : public platform::ui::View {
 public:
  explicit DeleteBusItem(const platform::base::Rect& frame);
  static std::shared_ptr<DeleteBusItem> create(const platform::base::Rect& frame);
  std::string className() const override { return "DeleteBusItem"; }

  std::shared_ptr<bus::DeleteBusItemsDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<bus::DeleteBusItemsDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<platform::ui::Button> closeButton() const { return closeButton_; }

  // The button's action: didDeleteItem with this mark.
  void closeItem();
  // A touch that ends on the mark itself (not on its button): deleteItemTouched.
  void touchesEnded(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

 private:
  std::shared_ptr<platform::ui::Button> closeButton_;
  std::weak_ptr<bus::DeleteBusItemsDelegate> delegate_;
};
