#pragma once
// The navigation bar items every screen uses: the custom back item (the
// "customm_mainback" picture behind the localised "Back") and the left and
// right items of a title and/or an icon. Each returns a new bar item whose
// custom view is a new custom-type button; touch up inside sends action while
// target lives. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/color.h"

namespace platform::render {
class Image;
}
namespace platform::ui {
class BarButtonItem;
}

class CustomView {
 public:
  using Action = std::function<void()>;

  // Frame 0, 0, w / 2 + 28, h / 2 + 10 for a back picture of w by h points,
  // wider when the localised title needs it to show whole; the title is
  // inset 21 points from the left; "Helvetica" 17.
  static std::shared_ptr<platform::ui::BarButtonItem> backBarButtonWithTarget(std::weak_ptr<const void> target,
                                                                              Action action);
  // With an icon: 0, 10 and half the icon's size, the icon as background.
  // Without: 0, 10, 70 by 32. A missing title (none, "", "(null)", "<null>" …) shows none.
  static std::shared_ptr<platform::ui::BarButtonItem> leftBarButton(std::weak_ptr<const void> target,
                                                                    const std::optional<std::string>& title,
                                                                    std::shared_ptr<platform::render::Image> icon,
                                                                    Action action);
  // As leftBarButton at x 200, with the title colour for the normal state.
  static std::shared_ptr<platform::ui::BarButtonItem> rightBarButton(std::weak_ptr<const void> target,
                                                                     const std::optional<std::string>& title,
                                                                     const platform::base::Color& titleColor,
                                                                     std::shared_ptr<platform::render::Image> icon,
                                                                     Action action);
};
