/*
 * Makes the navigation bar items from custom-type buttons. All share one 17 pt font and one wiring
 * helper, so touch up inside calls the action. Side items get a frame from their icon's size or a
 * fixed 70 by 32. The back item is sized from its picture and then widened to fit its localised
 * title.
 */
#include "src/Utility/Customm/Widgets/CustomView.h"

#include <algorithm>
#include <cmath>

#include "platform/base/record.h"
#include "platform/render/image.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/localization.h"

using platform::base::Rect;
using platform::render::Font;
using platform::ui::BarButtonItem;
using platform::ui::Button;
using platform::ui::ControlEvent;

namespace {

const Font kItemFont = Font::named("Helvetica", 17);
// The back title starts this far right of the back picture's left edge, past its arrow.
constexpr double kBackTitleInset = 21;
// Room the back title leaves before the button's right edge when it sets the width.
constexpr double kBackTitleEndRoom = 2;

// The target goes to addTarget as the event's owner; the closure takes the action by move.
void wire(Button& button, std::weak_ptr<const void> target, CustomView::Action action) {
  button.addTarget(
      std::move(target),
      [action = std::move(action)](platform::ui::Control&, const platform::ui::Event*) {
        // An empty action is allowed and does nothing on a tap.
        if (action) action();
      },
      ControlEvent::TouchUpInside);
}

std::shared_ptr<Button> sideButton(double x, const std::optional<std::string>& title,
                                   std::shared_ptr<platform::render::Image> icon) {
  auto button = Button::create(platform::ui::ButtonType::Custom);
  if (icon) {
    auto size = icon->size();
    // The icon is shown at half its reported size, e.g. 44 by 40 gives a 22 by 20 button at y 10.
    button->setFrame(Rect{x, 10, size.width / 2, size.height / 2});
    button->setBackgroundImage(std::move(icon));
  } else {
    button->setFrame(Rect{x, 10, 70, 32});
  }
  // The title is set after the frame, so a title never changes the button's size.
  if (title && !platform::base::isMissingText(*title)) button->setTitle(*title);
  return button;
}

}  // namespace

std::shared_ptr<BarButtonItem> CustomView::backBarButtonWithTarget(std::weak_ptr<const void> target, Action action) {
  // A null image is handled below rather than rejected.
  auto image = platform::render::imageNamed("customm_mainback");
  // A missing picture counts as 0 by 0: the button is then 28 by 10.
  platform::base::Size size = image ? image->size() : platform::base::Size{};
  auto button = Button::create(platform::ui::ButtonType::Custom);
  // The title and font are set before measuring, since the width below depends on them.
  button->setTitle(platform::ui::localized("Back"));
  button->setTitleEdgeInsets({0, kBackTitleInset, 0, 0});
  if (image) button->setBackgroundImage(image);
  wire(*button, std::move(target), std::move(action));
  button->setFont(kItemFont);
  // The picture's size makes room for "返回"; a longer title ("Back") widens
  // the button until it shows whole, instead of being shortened.
  const double titleWidth = std::ceil(button->titleLabel()->sizeThatFits({0, 0}).width);
  // For a 56 by 40 picture and a 40 pt title: picture rule 28 + 28 = 56, title rule 21 + 40 + 2 =
  // 63, so the width is 63.
  const double width = std::max(size.width / 2 + 6 + 22, kBackTitleInset + titleWidth + kBackTitleEndRoom);
  // The height takes only the picture: 40 high gives 30.
  button->setFrame(Rect{0, 0, width, size.height / 2 + 10});
  return BarButtonItem::withCustomView(button);
}

std::shared_ptr<BarButtonItem> CustomView::leftBarButton(std::weak_ptr<const void> target,
                                                         const std::optional<std::string>& title,
                                                         std::shared_ptr<platform::render::Image> icon, Action action) {
  // Left items sit at x 0 and use the normal-state title colour of the button type.
  auto button = sideButton(0, title, std::move(icon));
  wire(*button, std::move(target), std::move(action));
  button->setFont(kItemFont);
  return BarButtonItem::withCustomView(button);
}

std::shared_ptr<BarButtonItem> CustomView::rightBarButton(std::weak_ptr<const void> target,
                                                          const std::optional<std::string>& title,
                                                          const platform::base::Color& titleColor,
                                                          std::shared_ptr<platform::render::Image> icon,
                                                          Action action) {
  // Right items are the same as left ones but start at x 200, not aligned to the bar's right edge.
  auto button = sideButton(200, title, std::move(icon));
  wire(*button, std::move(target), std::move(action));
  button->setFont(kItemFont);
  // Colour is set last; it applies to the normal state only.
  button->setTitleColor(titleColor);
  return BarButtonItem::withCustomView(button);
}
