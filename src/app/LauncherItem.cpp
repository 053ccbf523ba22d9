/*
 * Implements a launcher tile. The constructor fixes the image names shown from the tile's state,
 * and layoutItem rebuilds every subview from the fields: the image centred, the badge at its top
 * right, the close button at its top left on deletable tiles, and the title below. The badge and
 * title-position setters call layoutItem again, so the view follows the fields. The close action
 * animates the tile away and tells the delegate. A file-wide flag picks tablet or phone images for
 * every tile.
 */
#include "src/app/LauncherItem.h"

#include "platform/render/image.h"
#include "platform/ui/badge_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace ui = platform::ui;
using platform::base::Color;
using platform::base::Rect;

namespace {
// This flag is shared by all tiles. layoutItem reads it, so a change shows only on a tile's next
// layoutItem.
bool gTablet = false;
}

void LauncherItem::setTabletIdiom(bool tablet) { gTablet = tablet; }
bool LauncherItem::tabletIdiom() { return gTablet; }

LauncherItem::LauncherItem(Spec spec)
    : title_(std::move(spec.title)),
      baseImage_(std::move(spec.image)),
      baseIPadImage_(std::move(spec.iPadImage)),
      controllerStr_(std::move(spec.controller)),
      controllerTitle_(std::move(spec.controllerTitle)),
      controllertag_(std::move(spec.controllerTag)),
      controllerstate_(std::move(spec.controllerState)),
      deletable_(spec.deletable) {
  // A tile out of service shows the grey variant of its pictures.
  bool inService = controllerstate_ == "A";
  // For example, image "bus" with state "B" shows "bus1", while baseImage_ stays "bus".
  image_ = inService ? baseImage_ : baseImage_ + "1";
  iPadImage_ = inService ? baseIPadImage_ : baseIPadImage_ + "1";
  // The close button is created once and stays hidden here; layoutItem only gives it a frame, an
  // action and a place in the view.
  closeButton_ = ui::Button::create(ui::ButtonType::Custom);
  closeButton_->setHidden(true);
}

std::shared_ptr<LauncherItem> LauncherItem::create(Spec spec) { return std::make_shared<LauncherItem>(std::move(spec)); }

std::shared_ptr<LauncherItem> LauncherItem::create(const std::string& title, const std::string& image,
                                                   const std::string& controller, const std::string& tag,
                                                   const std::string& state, bool deletable) {
  // The short form uses one image name for both the phone and the tablet, and the title as the
  // screen title.
  return create(Spec{title, image, image, controller, title, tag, state, deletable});
}

void LauncherItem::layoutItem() {
  // With no image name, the existing subviews are left untouched.
  if (image_.empty()) return;
  while (!subviews().empty()) subviews().back()->removeFromSuperview();

  // A tablet uses the iPad name when it is set and falls back to the phone name otherwise.
  std::string name = gTablet && !iPadImage_.empty() ? iPadImage_ : image_;
  auto picture = platform::render::imageNamed(name);
  // A picture that fails to load gives a zero size, so the image view collapses to a point at the
  // centre.
  platform::base::Size size = picture ? picture->size() : platform::base::Size{0, 0};
  Rect box = bounds();
  // For example, an 80 x 90 box with a 50 x 50 picture gives imageX 15 and imageY 20.
  double imageX = (box.size.width - size.width) / 2;
  double imageY = (box.size.height - size.height) / 2;
  imageView_ = std::make_shared<ui::ImageView>(picture);
  imageView_->setFrame({{imageX, imageY}, size});
  addSubview(imageView_);

  if (badge_) {
    auto badgeSize = badge_->frame().size;
    // A badge that has no width yet is sized to its own content.
    if (badgeSize.width <= 0) badgeSize = badge_->sizeThatFits({0, 0});
    addSubview(badge_);
    // After adding: a badge places itself on joining a view.
    badge_->setFrame({{imageX + size.width - (badgeSize.width - 6), imageY - 6}, badgeSize});
  }

  if (deletable_) {
    // The 30 x 30 button overhangs the image's top-left corner by 10 points each way.
    closeButton_->setFrame({{imageX - 10, imageY - 10}, {30, 30}});
    closeButton_->setImage(platform::render::imageNamed("close"));
    closeButton_->setBackgroundColor(Color::clear());
    // layoutItem can run many times, so the old targets are cleared first; otherwise one tap would
    // call closeItem once per layout.
    closeButton_->removeAllTargets();
    std::weak_ptr<LauncherItem> weak = sharedAs<LauncherItem>();
    closeButton_->addTarget(
        weak,
        [weak](ui::Control&, const ui::Event*) {
          if (auto self = weak.lock()) self->closeItem();
        },
        ui::ControlEvent::TouchUpInside);
    addSubview(closeButton_);
  }

  titleLabel_ = std::make_shared<ui::Label>();
  double imageBottom = imageY + size.height;
  if (titleBoundToBottom_) {
    // A bottom-bound title starts 28 points above the bottom and is 40 high, so it runs 12 points
    // past the bounds.
    titleLabel_->setFrame({{0, box.size.height - 28}, {box.size.width, 40}});
  } else {
    // For example, a box height of 90 with an image bottom of 70 gives a label 26 high, starting
    // right under the image.
    titleLabel_->setFrame({{0, imageBottom}, {box.size.width, box.size.height - imageBottom + 6}});
  }
  titleLabel_->setBackgroundColor(Color::clear());
  titleLabel_->setFont(platform::render::Font::boldSystem(14));
  titleLabel_->setTextColor(Color::rgba(46, 46, 46));
  titleLabel_->setTextAlignment(platform::render::TextAlignment::Center);
  // Truncating the head keeps the end of a long title visible on its second line.
  titleLabel_->setLineBreakMode(platform::render::LineBreak::TruncateHead);
  titleLabel_->setNumberOfLines(2);
  titleLabel_->setText(title_);
  addSubview(titleLabel_);
}

void LauncherItem::setDragging(bool dragging) {
  // Setting the same value again starts no animation.
  if (dragging_ == dragging) return;
  dragging_ = dragging;
  std::weak_ptr<LauncherItem> weak = sharedAs<LauncherItem>();
  // The animation holds the tile weakly, so a tile released before it runs is left alone.
  ui::View::animate(0.1, 0, {ui::AnimationCurve::EaseIn}, [weak, dragging] {
    auto self = weak.lock();
    if (!self) return;
    self->setTransform(dragging ? ui::Transform::scale(1.4, 1.4) : ui::Transform::identity());
    self->setAlpha(dragging ? 0.7 : 1.0);
  });
}

void LauncherItem::setTitleBoundToBottom(bool bound) {
  titleBoundToBottom_ = bound;
  // The title's frame is chosen only in layoutItem, so the whole tile is rebuilt.
  layoutItem();
}

void LauncherItem::setBadgeText(const std::string& text) {
  // layoutItem only adds subviews, so the old badge must leave the view here or it would stay on
  // screen.
  if (badge_) badge_->removeFromSuperview();
  if (text.empty()) {
    badge_.reset();
  } else {
    badge_ = std::make_shared<ui::BadgeView>();
    badge_->setBadgeText(text);
    // The new badge is sized to fit its text; layoutItem then moves it into place.
    badge_->setFrame({{0, 0}, badge_->sizeThatFits({0, 0})});
  }
  layoutItem();
}

void LauncherItem::setBadgeView(std::shared_ptr<ui::BadgeView> badge) {
  if (badge_) badge_->removeFromSuperview();
  badge_ = std::move(badge);
  layoutItem();
}

// With no badge the result is an empty string.
std::string LauncherItem::badgeText() const { return badge_ ? badge_->badgeText() : std::string(); }

void LauncherItem::closeItem() {
  auto self = sharedAs<LauncherItem>();
  std::weak_ptr<LauncherItem> weak = self;
  ui::View::animate(0.1, 0, {ui::AnimationCurve::EaseIn}, [weak] {
    auto item = weak.lock();
    if (!item) return;
    item->setAlpha(0);
    item->setTransform(ui::Transform::scale(0.00001, 0.00001));
  });
  // The grid removes the tile while it is still shrinking.
  if (auto d = delegate()) d->didDeleteItem(*this);
}

// The grid follows the finger: each touch also goes up the responder chain.
void LauncherItem::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
  // The control handles the touch first, and then the same touch goes to the next responder.
  ui::Control::touchesBegan(touches, event);
  if (auto next = nextResponder()) next->touchesBegan(touches, event);
}

void LauncherItem::touchesMoved(const ui::TouchSet& touches, const ui::Event& event) {
  ui::Control::touchesMoved(touches, event);
  if (auto next = nextResponder()) next->touchesMoved(touches, event);
}

void LauncherItem::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
  ui::Control::touchesEnded(touches, event);
  if (auto next = nextResponder()) next->touchesEnded(touches, event);
}
