/*
 * Builds pieces that the car owner's screens share: the page background colour, a tap hook that
 * holds its owner weakly, and the blue OK button. Each call makes new objects and keeps no state.
 */
#include "src/driving/CarOwnerViews.h"

#include "platform/render/font.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

namespace carowner {

platform::base::Color pageColor() { return platform::base::Color::rgba(0xE3, 0xE6, 0xE6); }

void onTap(const std::shared_ptr<platform::ui::Button>& button, std::weak_ptr<const void> owner,
           std::function<void()> action) {
  // The owner is passed as the target, and the lambda also locks it on every tap. Once the owner
  // is gone, a tap runs nothing.
  button->addTarget(
      owner,
      [owner, action = std::move(action)](platform::ui::Control&, const platform::ui::Event*) {
        if (owner.lock()) action();
      },
      platform::ui::ControlEvent::TouchUpInside);
}

std::shared_ptr<platform::ui::Button> makeBlueButton(const platform::base::Rect& frame, const std::string& title,
                                                     double cornerRadius) {
  auto button = platform::ui::Button::create();
  button->setFrame(frame);
  button->setBackgroundColor(kAppBlue);
  button->setCornerRadius(cornerRadius);
  // The title is drawn in the 17-point system font, and the corner radius is left to the caller.
  button->setFont(platform::render::Font::system(17));
  button->setTitle(title);
  button->setTitleColor(platform::base::Color::white());
  return button;
}

}  // namespace carowner
