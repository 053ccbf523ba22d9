#include "src/Utility/Customm/Widgets/UICustomButton.h"

#include "platform/render/image.h"

using platform::base::Color;
using platform::base::Rect;

UICustomButton::UICustomButton(const Rect& frame, uint64_t buttonType, int32_t mark)
    : Button(platform::ui::ButtonType::Custom) {
  setFrame(frame);
  if (buttonType == 1) {
    // The label's place follows the tile's height; the factor is kept in single
    // precision so tiles line up with the pictures made for them.
    const float k = 29.0f / 41.0f;
    const float h = static_cast<float>(frame.height());
    nameLabel_ = std::make_shared<VerticallyAlignedLabel>();
    nameLabel_->setFrame({0, k * h + 15, frame.width(), k * h / 4 + 10});
    nameLabel_->setTextColor(Color::black());
    nameLabel_->setTextAlignment(platform::render::TextAlignment::Center);
    nameLabel_->setBackgroundColor(Color::clear());
  }
  if (mark == 0) {
    badge_ = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed("Guiding_add"));
    badge_->setFrame({55, 5, 24, 24});
  }
}

std::shared_ptr<UICustomButton> UICustomButton::create(const Rect& frame, uint64_t buttonType, int32_t mark) {
  auto button = std::make_shared<UICustomButton>(frame, buttonType, mark);
  button->attachParts();
  return button;
}

void UICustomButton::setButtonBackgroundImage(std::shared_ptr<platform::render::Image> image) {
  setImage(std::move(image), platform::ui::ControlState::Normal);
}

void UICustomButton::setMovieName(const std::string& name) {
  if (nameLabel_) nameLabel_->setText(name);
}

void UICustomButton::setMovieNameFontSize(double size) {
  if (nameLabel_) nameLabel_->setFont(platform::render::Font::system(size));
}

void UICustomButton::setMovieNameColor() {
  if (nameLabel_) nameLabel_->setTextColor(Color::white());
}

// The button adds its own image view and title on its first layout; the name
// and the badge join once the button is owned and stay above them.
void UICustomButton::layoutSubviews() {
  Button::layoutSubviews();
  attachParts();
}

void UICustomButton::attachParts() {
  for (const auto& part : {std::static_pointer_cast<platform::ui::View>(nameLabel_),
                           std::static_pointer_cast<platform::ui::View>(badge_)}) {
    if (!part) continue;
    if (part->superview().get() != this) addSubview(part);
    else bringSubviewToFront(part.get());
  }
}
