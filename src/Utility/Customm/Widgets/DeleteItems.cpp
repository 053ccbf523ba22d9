/*
 * Builds a tile that holds an image view and a close button, and passes the button's taps to the
 * tile's delegate. The constructor only makes the parts. attachParts adds them as subviews once,
 * from create or from the first layout pass. getImg sets the image shown.
 */
#include "src/Utility/Customm/Widgets/DeleteItems.h"

#include "platform/render/image.h"

using platform::base::Color;
using platform::base::Rect;

DeleteItems::DeleteItems(const Rect& frame) : View(frame) {
  n_pRoadImg_ = std::make_shared<platform::ui::ImageView>();
  n_pRoadImg_->setFrame({12, 10, frame.width(), frame.height()});
  n_pRoadImg_->setBackgroundColor(Color::red());

  closeButton_ = platform::ui::Button::create();
  closeButton_->setFrame({0, 0, 30, 30});
  closeButton_->setBackgroundImage(platform::render::imageNamed("close"));
  // The tile is found through the button, so the action keeps no reference to it.
  closeButton_->addAction(
      [](platform::ui::Control& sender, const platform::ui::Event*) {
        // The button reaches its tile as its superview. A button not inside a DeleteItems, or a
        // tile without a live delegate, makes the tap do nothing.
        auto self = sender.superview();
        auto* item = dynamic_cast<DeleteItems*>(self.get());
        if (!item) return;
        if (auto delegate = item->delegate()) delegate->didDeleteItem(*item);
      },
      platform::ui::ControlEvent::TouchUpInside);
}

std::shared_ptr<DeleteItems> DeleteItems::create(const Rect& frame) {
  auto item = std::make_shared<DeleteItems>(frame);
  item->attachParts();
  return item;
}

void DeleteItems::attachParts() {
  if (partsAttached_) return;
  partsAttached_ = true;
  // The image is added first, so the close button lies above it.
  addSubview(n_pRoadImg_);
  addSubview(closeButton_);
}

void DeleteItems::layoutSubviews() {
  attachParts();
  View::layoutSubviews();
}

void DeleteItems::getImg(std::shared_ptr<platform::render::Image> image) { n_pRoadImg_->setImage(std::move(image)); }
