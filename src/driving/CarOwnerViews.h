#pragma once
// Small view makers the car owner's screens share. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/color.h"
#include "platform/base/geometry.h"

namespace platform::ui {
class Button;
class Label;
class View;
}  // namespace platform::ui

namespace carowner {

// The background of every car owner's screen ("E3E6E6").
platform::base::Color pageColor();
// Touch-up-inside runs action while owner lives.
void onTap(const std::shared_ptr<platform::ui::Button>& button, std::weak_ptr<const void> owner,
           std::function<void()> action);
// The white OK button on the screens' blue, with rounded corners.
std::shared_ptr<platform::ui::Button> makeBlueButton(const platform::base::Rect& frame, const std::string& title,
                                                     double cornerRadius);

}  // namespace carowner
