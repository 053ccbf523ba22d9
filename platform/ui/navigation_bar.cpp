/*
 * Shows the top navigation item's title, its left and right bar button items, and a back button
 * made from the item below it. setItems and changes to the top item mark the bar dirty;
 * layoutSubviews then rebuilds the subviews from the items before placing them. Left views sit at
 * the margin and right views against the right margin. The title is centred on the bar, but kept
 * between them. Title attributes come from the bar or from the defaults shared by every bar, and
 * draw fills the background, reaching under a status bar.
 */
#include "platform/ui/navigation_bar.h"

#include <algorithm>

#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_item.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Rect;

namespace {
constexpr double kMargin = 5;

TitleTextAttributes& defaults() {
  // Created once and never destroyed. It is shared by every bar that has no attributes of its own.
  static TitleTextAttributes* a = new TitleTextAttributes();
  return *a;
}
}  // namespace

NavigationBar::NavigationBar() : titleLabel_(std::make_shared<Label>()) {
  titleLabel_->setTextAlignment(platform::render::TextAlignment::Center);
  setAutoresizingMask(Autoresizing::FlexibleWidth);
}

const TitleTextAttributes& NavigationBar::defaultTitleTextAttributes() { return defaults(); }

void NavigationBar::setDefaultTitleTextAttributes(const TitleTextAttributes& attributes) { defaults() = attributes; }

void NavigationBar::setTitleTextAttributes(std::optional<TitleTextAttributes> attributes) {
  titleAttributes_ = std::move(attributes);
  setNeedsLayout();
}

TitleTextAttributes NavigationBar::effectiveTitleTextAttributes() const {
  return titleAttributes_ ? *titleAttributes_ : defaults();
}

void NavigationBar::setBackgroundImage(std::shared_ptr<platform::render::Image> image) {
  backgroundImage_ = std::move(image);
  setNeedsDisplay();
}

void NavigationBar::setBarTintColor(std::optional<Color> color) {
  barTint_ = color;
  setNeedsDisplay();
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) {
  // Old items lose their handlers, so changes to them no longer dirty this bar.
  for (auto& old : items_) old->setChangeHandler(nullptr);
  items_ = std::move(items);
  std::weak_ptr<View> weak = weakAs<View>();
  if (auto top = topItem()) {
    // Only the top item is watched; the weak pointer keeps the item from holding the bar alive.
    top->setChangeHandler([weak] {
      if (auto bar = std::static_pointer_cast<NavigationBar>(weak.lock())) {
        bar->dirty_ = true;
        bar->setNeedsLayout();
      }
    });
  }
  dirty_ = true;
  setNeedsLayout();
  // The rebuild and layout happen at once rather than at the next layout pass.
  layoutIfNeeded();
}

std::shared_ptr<NavigationItem> NavigationBar::topItem() const { return items_.empty() ? nullptr : items_.back(); }

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
  return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

std::shared_ptr<View> NavigationBar::viewForItem(const std::shared_ptr<BarButtonItem>& item) {
  if (!item) return nullptr;
  if (auto custom = item->customView()) return custom;
  // Buttons are cached by item address; operator[] creates an empty entry, which refreshItemButton
  // then fills or updates.
  auto& button = itemButtons_[item.get()];
  refreshItemButton(item, button);
  return button;
}

void NavigationBar::rebuild() {
  dirty_ = false;
  // Only views still attached to this bar are removed; one now shown elsewhere is left there.
  for (View* v : {leftView_.get(), rightView_.get(), titleView_.get(), static_cast<View*>(backButton_.get())})
    if (v && v->superview().get() == this) v->removeFromSuperview();
  leftView_.reset();
  rightView_.reset();
  titleView_.reset();
  backButton_.reset();
  // The title label is put back if something removed it.
  if (titleLabel_->superview().get() != this) addSubview(titleLabel_);
  auto top = topItem();
  if (!top) {
    titleLabel_->setText("");
    return;
  }
  leftView_ = viewForItem(top->leftBarButtonItem());
  rightView_ = viewForItem(top->rightBarButtonItem());
  // A back button appears only when there is no left item, the top item does not hide it, and
  // there is an item below.
  if (!leftView_ && !top->hidesBackButton()) {
    if (auto below = backItem()) {
      auto back = below->backBarButtonItem();
      // The button's title is the back item's title, else the title of the item below, else the
      // localised "Back".
      std::string title = back ? back->title() : below->title();
      if (title.empty()) title = localized("Back");
      backButton_ = Button::create(ButtonType::System);
      backButton_->setTitle("‹ " + title);
      backButton_->setFont(platform::render::Font::system(17));
      std::weak_ptr<View> weak = weakAs<View>();
      backButton_->addAction(
          [weak](Control&, const Event*) {
            auto bar = std::static_pointer_cast<NavigationBar>(weak.lock());
            if (bar && bar->backAction_) {
              // The action is copied before it is called, so it stays alive even if it replaces
              // backAction_.
              auto action = bar->backAction_;
              action();
            }
          },
          ControlEvent::TouchUpInside);
      backButton_->sizeToFit();
    }
  }
  for (auto& v : {leftView_, rightView_, std::shared_ptr<View>(backButton_)})
    if (v) addSubview(v);
  titleView_ = top->titleView();
  if (titleView_) addSubview(titleView_);
  auto attrs = effectiveTitleTextAttributes();
  // A title view replaces the label's text.
  titleLabel_->setText(titleView_ ? "" : top->title());
  titleLabel_->setFont(attrs.font);
  titleLabel_->setTextColor(attrs.color);
  // Drop buttons of items that are gone.
  std::erase_if(itemButtons_, [&](auto& entry) {
    return entry.first != top->leftBarButtonItem().get() && entry.first != top->rightBarButtonItem().get();
  });
}

void NavigationBar::layoutSubviews() {
  if (dirty_) rebuild();
  Rect b = bounds();
  double leftEdge = kMargin, rightEdge = b.width() - kMargin;
  auto place = [&](const std::shared_ptr<View>& v, bool left) {
    if (!v) return;
    Rect f = v->frame();
    // For example, on a bar 320 wide, a 60-wide left view goes at x 5 and leftEdge becomes 70. A
    // 44-wide right view goes at x 271 and rightEdge becomes 266.
    double x = left ? kMargin : b.width() - kMargin - f.width();
    v->setFrame({x, (b.height() - f.height()) / 2, f.width(), f.height()});
    if (left) leftEdge = x + f.width() + kMargin;
    else rightEdge = x - kMargin;
  };
  place(leftView_ ? leftView_ : std::shared_ptr<View>(backButton_), true);
  place(rightView_, false);
  // The title is centred on the bar when it fits between the items, else between them.
  double room = std::max(0.0, rightEdge - leftEdge);
  if (titleView_) {
    Rect f = titleView_->frame();
    // The upper bound uses std::max so it never falls below leftEdge, which keeps clamp valid when
    // the view is wider than the room.
    double x = std::clamp((b.width() - f.width()) / 2, leftEdge, std::max(leftEdge, rightEdge - f.width()));
    titleView_->setFrame({x, (b.height() - f.height()) / 2, f.width(), f.height()});
  }
  // The label is measured at its natural one-line width, then narrowed to the room. For example,
  // with leftEdge 130 and rightEdge 266 on a 320 bar, a 100-wide title would centre at 110 but is
  // clamped to 130.
  auto ts = titleLabel_->sizeThatFits({0, 0});
  double w = std::min(ts.width, room);
  double x = std::clamp((b.width() - w) / 2, leftEdge, std::max(leftEdge, rightEdge - w));
  titleLabel_->setFrame({x, (b.height() - ts.height) / 2, w, ts.height});
  View::layoutSubviews();
}

void NavigationBar::draw(platform::render::Canvas& canvas, const Rect&) {
  Rect b = bounds();
  // Under the status bar the bar's background reaches up to the top of the screen.
  double above = frame().y() > 0 && frame().y() <= 20 ? frame().y() : 0;
  Rect area{b.x(), b.y() - above, b.width(), b.height() + above};
  if (backgroundImage_) {
    canvas.drawImage(*backgroundImage_, area);
  } else {
    canvas.fillRect(area, barTint_ ? *barTint_ : Color::white(0.97));
    // Without an image, a half-point line is drawn along the bottom edge.
    canvas.fillRect({b.x(), b.maxY() - 0.5, b.width(), 0.5}, Color::white(0.7));
  }
}

}  // namespace platform::ui
