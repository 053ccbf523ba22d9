/*
 * Lays out a toolbar's items from left to right. Each item maps to a view: its custom view, or a
 * Button cached per item in buttons_. Flexible spaces get no view at all. layoutSubviews sums the
 * fixed widths, shares the room left over among the flexible spaces, then places and attaches the
 * views and detaches those no longer used. setItems prunes the cached buttons and asks for layout,
 * and draw paints the background for the bar style.
 */
#include "platform/ui/toolbar.h"

#include <algorithm>

#include "platform/render/canvas.h"
#include "platform/ui/button.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Rect;

namespace {
// kEdge is the margin at each end of the bar and kItemSpacing the gap after each item.
// kBorderedPadding is extra width added on each side of a non-plain button.
constexpr double kEdge = 12;
constexpr double kItemSpacing = 10;
constexpr double kBorderedPadding = 8;
}  // namespace

Toolbar::Toolbar() { setBackgroundColor(Color::clear()); }

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
  items_ = std::move(items);
  // Buttons of items that left the bar go with them.
  std::erase_if(buttons_, [&](const auto& entry) {
    return std::none_of(items_.begin(), items_.end(), [&](const auto& i) { return i.get() == entry.first; });
  });
  setNeedsLayout();
}

void Toolbar::setBarStyle(BarStyle style) {
  barStyle_ = style;
  setNeedsLayout();
  setNeedsDisplay();
}

std::shared_ptr<Button> Toolbar::buttonForItem(const BarButtonItem& item) const {
  auto it = buttons_.find(&item);
  return it == buttons_.end() ? nullptr : it->second;
}

std::shared_ptr<View> Toolbar::viewForItem(const std::shared_ptr<BarButtonItem>& item) {
  if (!item || item->isKindOf<FlexibleSpaceItem>()) return nullptr;
  if (auto custom = item->customView()) return custom;
  // operator[] makes an empty slot the first time an item is seen. refreshItemButton receives that
  // slot by reference.
  auto& button = buttons_[item.get()];
  refreshItemButton(item, button);
  button->setTag(item->tag());
  // Every style except Default gets white titles.
  if (barStyle_ != BarStyle::Default) button->setTitleColor(Color::white());
  if (item->style() != BarButtonStyle::Plain) {
    Rect f = button->frame();
    button->setFrame({f.x(), f.y(), f.width() + 2 * kBorderedPadding, f.height()});
  }
  return button;
}

void Toolbar::layoutSubviews() {
  // Fixed widths first, then the room left over goes to the flexible spaces.
  std::vector<std::shared_ptr<View>> views;
  double fixed = 0;
  int flexible = 0;
  for (const auto& item : items_) {
    auto view = viewForItem(item);
    views.push_back(view);
    if (view) fixed += view->frame().width();
    else if (item && item->isKindOf<FlexibleSpaceItem>()) ++flexible;
  }
  // There is one gap between each pair of items. The max keeps an empty bar from underflowing
  // size_t. For example, 4 items give 30.
  const double gaps = kItemSpacing * static_cast<double>(std::max<size_t>(1, items_.size()) - 1);
  // With a width of 320, fixed widths of 100 and 4 items, room is 320 - 24 - 100 - 30 = 166. Two
  // flexible spaces then get 83 each. Room never goes below zero.
  const double room = std::max(0.0, bounds().width() - 2 * kEdge - fixed - gaps);
  const double stretch = flexible > 0 ? room / flexible : 0;

  // Views of items that left the bar go; new ones join. Views already on the
  // bar stay put, so a layout pass does not ask for another.
  for (auto& view : shown_)
    if (std::find(views.begin(), views.end(), view) == views.end() && view->superview().get() == this)
      view->removeFromSuperview();
  shown_.clear();
  double x = kEdge;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (auto& view = views[i]) {
      Rect f = view->frame();
      // Each view is centred vertically, and x moves on by its width.
      view->setFrame({x, (bounds().height() - f.height()) / 2, f.width(), f.height()});
      if (view->superview().get() != this) addSubview(view);
      shown_.push_back(view);
      x += f.width();
    } else if (items_[i] && items_[i]->isKindOf<FlexibleSpaceItem>()) {
      x += stretch;
    }
    // The spacing is added after every item, flexible spaces and null items included.
    x += kItemSpacing;
  }
  // The base class lets an owning view controller hear about the layout.
  View::layoutSubviews();
}

void Toolbar::draw(platform::render::Canvas& canvas, const Rect&) {
  const Rect b = bounds();
  switch (barStyle_) {
    case BarStyle::Default:
      // Default style is a near-white fill with a half-point line along the top edge.
      canvas.fillRect(b, Color::white(0.97));
      canvas.fillRect({b.x(), b.y(), b.width(), 0.5}, Color::white(0.7));
      break;
    case BarStyle::Black:
      canvas.fillRect(b, Color::black());
      break;
    case BarStyle::BlackTranslucent:
      canvas.fillRect(b, Color::black().withAlpha(0.7));
      break;
  }
}

}  // namespace platform::ui
