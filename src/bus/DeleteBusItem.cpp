#include "src/bus/DeleteBusItem.h"

#include "platform/render/image.h"

using platform::base::Rect;

DeleteBusItem::DeleteBusItem(const Rect& frame) : View(frame) {
  const double w = frame.width(), h = frame.height();
  closeButton_ = platform::ui::Button::create();
  closeButton_->setFrame({0, 0, w, h});
  closeButton_->setImage(platform::render::imageNamed("Comm_close"));
  // A 35-point image, nudged 5 up and 10 left of the middle.
  closeButton_->setImageEdgeInsets({(h - 35) / 2 - 5, (w - 35) / 2 - 10, (h - 35) / 2 + 5, (w - 35) / 2 + 10});
  // The mark is found through the button, so the action holds no reference to it.
  closeButton_->addAction(
      [](platform::ui::Control& sender, const platform::ui::Event*) {
        auto mark = std::dynamic_pointer_cast<DeleteBusItem>(sender.superview());
        if (mark) mark->closeItem();
      },
      platform::ui::ControlEvent::TouchUpInside);
}

std::shared_ptr<DeleteBusItem> DeleteBusItem::create(const Rect& frame) {
  auto mark = std::make_shared<DeleteBusItem>(frame);
  mark->addSubview(mark->closeButton_);
  return mark;
}

void DeleteBusItem::closeItem() {
  // The delegate may drop the item, and this mark with it, while it answers.
  auto keep = sharedAs<DeleteBusItem>();
  if (auto delegate = delegate_.lock()) delegate->didDeleteItem(*this);
}

void DeleteBusItem::touchesEnded(const platform::ui::TouchSet& touches, const platform::ui::Event& event) {
  View::touchesEnded(touches, event);
  auto keep = sharedAs<DeleteBusItem>();
  if (auto delegate = delegate_.lock()) delegate->deleteItemTouched(*this);
}
