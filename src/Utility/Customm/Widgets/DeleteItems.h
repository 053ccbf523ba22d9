#pragma once
// A tile with an image and a close button at its top-left corner; the close
// button asks the delegate to delete the tile. The delegate is not owned.
// Main thread only.
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

class DeleteItems;

class DeleteBusItemsDelegate {
 public:
  virtual ~DeleteBusItemsDelegate() = default;
  // The close button of item was tapped.
  virtual void didDeleteItem(DeleteItems& item) { (void)item; }
  virtual void deleteItemTouched(DeleteItems& item) { (void)item; }
};

class DeleteItems : public platform::ui::View {
 public:
  // The image view at (12, 10) with the tile's size on red, and a 30 x 30 pt
  // close button ("close") at the top-left corner.
  explicit DeleteItems(const platform::base::Rect& frame);
  static std::shared_ptr<DeleteItems> create(const platform::base::Rect& frame);
  std::string className() const override { return "DeleteItems"; }

  void getImg(std::shared_ptr<platform::render::Image> image);
  std::shared_ptr<platform::ui::ImageView> roadImage() const { return n_pRoadImg_; }
  std::shared_ptr<platform::ui::Button> closeButton() const { return closeButton_; }

  std::shared_ptr<DeleteBusItemsDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<DeleteBusItemsDelegate> delegate) { delegate_ = std::move(delegate); }

  void layoutSubviews() override;

 private:
  // Subviews join once the tile is owned (create, or the first layout pass).
  void attachParts();
  bool partsAttached_ = false;
  std::shared_ptr<platform::ui::ImageView> n_pRoadImg_;
  std::shared_ptr<platform::ui::Button> closeButton_;
  std::weak_ptr<DeleteBusItemsDelegate> delegate_;
};
