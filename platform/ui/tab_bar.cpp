/*
 * Draws each tab button from its item and lays the bar's buttons out in equal columns. setItems
 * rebuilds one button per item. It wires each button's TouchUpInside to the bar's tap handler with
 * the button's index, and each item's change handler to redraw that button, then reapplies the
 * selection. A tap only reports an index, and selection changes only through setSelectedIndex.
 * Each new bar starts with the process-wide default background image as it stands at construction.
 */
#include "platform/ui/tab_bar.h"

#include <algorithm>

#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/tab_bar_item.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Rect;

namespace {
// A tab's title runs along the bottom of the tab, this high.
constexpr double kTitleBand = 14;
}  // namespace

std::shared_ptr<platform::render::Image> TabBarButton::shownImage() const {
  // The selected image is used only while the button is selected and the item has one. Otherwise
  // the plain image is used, which may be null.
  return isSelected() && item_->selectedImage() ? item_->selectedImage() : item_->image();
}

std::optional<DrawnText> TabBarButton::drawnTitle() const {
  if (!item_ || item_->title().empty()) return std::nullopt;
  const Rect b = bounds();
  // Unselected titles are grey. Selected titles take the item's colour, or else the tint colour.
  const Color color = !isSelected() ? Color::rgba(146, 146, 146) : item_->selectedTitleColor().value_or(tintColor());
  const auto font = platform::render::Font::system(10);
  platform::render::TextLayout t(item_->title(), font, color, b.width(), 1, platform::render::TextAlignment::Center,
                                 platform::render::LineBreak::TruncateTail);
  // With an image, the title sits in the bottom 14-point band; in a 49-point bar it starts at y
  // 35. Without an image, it is centred vertically.
  const double top = shownImage() ? b.maxY() - kTitleBand : b.midY() - t.size().height / 2;
  return DrawnText{item_->title(), font, std::move(t), platform::render::TextAlignment::Center, {b.x(), top}, b};
}

void TabBarButton::draw(platform::render::Canvas& canvas, const Rect&) {
  if (!item_) return;
  Rect b = bounds();
  auto img = shownImage();
  double textTop = b.maxY() - kTitleBand;
  if (img) {
    auto s = img->size();
    // The image fits between a 3-point top margin and the title band, and is never scaled up. With
    // the title band starting at y 35 there are 32 points, so a 30-by-30 image is drawn at full
    // size at y 4.
    double h = std::min(s.height, textTop - 3);
    // Width keeps the image's aspect ratio, and a zero-height image gets zero width instead of a
    // division by zero.
    double w = s.height > 0 ? s.width * h / s.height : 0;
    canvas.drawImage(*img, {b.midX() - w / 2, 3 + (textTop - 3 - h) / 2, w, h});
  }
  if (auto title = drawnTitle()) title->layout.draw(canvas, title->origin);
  if (!item_->badgeValue().empty()) {
    platform::render::TextLayout t(item_->badgeValue(), platform::render::Font::system(13), Color::white());
    auto ts = t.size();
    // The badge is a red pill 18 points high, at least 18 points wide, starting 6 points right of
    // the button's centre.
    double w = std::max(18.0, ts.width + 10);
    Rect badge{b.midX() + 6, 2, w, 18};
    canvas.fillRoundedRect(badge, 9, Color::rgba(255, 59, 48));
    t.draw(canvas, {badge.midX() - ts.width / 2, badge.midY() - ts.height / 2});
  }
}

namespace {
std::shared_ptr<platform::render::Image>& defaultBackground() {
  // The shared_ptr is allocated once and never destroyed, so it stays usable while the program
  // exits.
  static auto* image = new std::shared_ptr<platform::render::Image>();
  return *image;
}
}  // namespace

std::shared_ptr<platform::render::Image> TabBar::defaultBackgroundImage() { return defaultBackground(); }

void TabBar::setDefaultBackgroundImage(std::shared_ptr<platform::render::Image> image) {
  defaultBackground() = std::move(image);
}

// The default is copied here, so later changes to the default leave existing bars unchanged.
TabBar::TabBar() : backgroundImage_(defaultBackground()) {
  setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items) {
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  items_ = std::move(items);
  // Actions hold the bar weakly because the bar owns the buttons that hold the actions.
  std::weak_ptr<View> weak = weakAs<View>();
  for (size_t i = 0; i < items_.size(); ++i) {
    auto button = std::make_shared<TabBarButton>(items_[i]);
    int index = int(i);
    button->addAction(
        [weak, index](Control&, const Event*) {
          auto bar = std::static_pointer_cast<TabBar>(weak.lock());
          if (bar && bar->onTap_) {
            // The handler is copied before the call, so it can replace onTap_ while it runs
            // without destroying itself.
            auto handler = bar->onTap_;
            handler(index);
          }
        },
        ControlEvent::TouchUpInside);
    std::weak_ptr<View> weakButton = button;
    // An item keeps one change handler, so this replaces any earlier one. If the item is also in
    // another bar, only this bar's button will redraw when it changes.
    items_[i]->setChangeHandler([weakButton] {
      if (auto b = weakButton.lock()) b->setNeedsDisplay();
    });
    buttons_.push_back(button);
    addSubview(button);
  }
  // An old selection past the end of the new items becomes none before it is reapplied to the new
  // buttons.
  if (selected_ >= int(items_.size())) selected_ = -1;
  setSelectedIndex(selected_);
  setNeedsLayout();
}

void TabBar::setSelectedIndex(int index) {
  selected_ = index >= 0 && index < int(buttons_.size()) ? index : -1;
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setSelected(int(i) == selected_);
}

void TabBar::setBackgroundImage(std::shared_ptr<platform::render::Image> image) {
  backgroundImage_ = std::move(image);
  setNeedsDisplay();
}

void TabBar::setBarTintColor(std::optional<Color> color) {
  barTint_ = color;
  setNeedsDisplay();
}

void TabBar::layoutSubviews() {
  Rect b = bounds();
  if (!buttons_.empty()) {
    // For example, 320 points with 4 buttons gives 80 points each.
    double w = b.width() / double(buttons_.size());
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setFrame({w * double(i), 0, w, b.height()});
  }
  View::layoutSubviews();
}

void TabBar::draw(platform::render::Canvas& canvas, const Rect&) {
  Rect b = bounds();
  if (backgroundImage_) {
    canvas.drawImage(*backgroundImage_, b);
  } else {
    // Without an image, the bar is filled with the bar tint or light grey, with a 0.5-point line
    // along its top.
    canvas.fillRect(b, barTint_ ? *barTint_ : Color::white(0.97));
    canvas.fillRect({b.x(), b.y(), b.width(), 0.5}, Color::white(0.7));
  }
}

}  // namespace platform::ui
