/*
 * Lays out a tab row from item records and keeps one tab selected. Layout passes make the
 * background, the highlight and one button per item, and they skip places that already have a
 * button. Each button is tagged with its item number + 100. A touch-down or setindex goes through
 * select, which swaps the pictures, tells the delegate and slides the highlight.
 */
#include "src/Utility/Customm/Widgets/UICustomTabBar.h"

#include <fmt/format.h>

#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Color;
using platform::base::EdgeInsets;
using platform::base::Rect;
using platform::ui::Button;
using platform::ui::ControlState;

namespace {
// The unselected title colour; select restores it on the tab it leaves.
const Color kTitleGrey = Color::rgba(174, 174, 174);
}  // namespace

std::shared_ptr<UICustomTabBarItem> UICustomTabBarItem::initWithTitle(
    const std::string& title, std::shared_ptr<platform::render::Image> image,
    std::shared_ptr<platform::render::Image> highlightImage, int64_t tag) {
  auto item = std::make_shared<UICustomTabBarItem>();
  item->strTitle = title;
  item->itemImage = std::move(image);
  item->itemImageHighlight = std::move(highlightImage);
  item->intTag = tag;
  return item;
}

UICustomTabBar::UICustomTabBar(const Rect& frame) : View(frame) { setBackgroundColor(Color::clear()); }

std::shared_ptr<UICustomTabBar> UICustomTabBar::create(const Rect& frame) {
  return std::make_shared<UICustomTabBar>(frame);
}

void UICustomTabBar::setMark(int32_t variant) {
  m_iMarkPage_ = variant;
  setNeedsLayout();
}

void UICustomTabBar::setButtonItems(std::vector<std::shared_ptr<platform::ui::Object>> items) {
  buttonItems_ = std::move(items);
  setNeedsLayout();
}

void UICustomTabBar::setBackgroundImage(std::shared_ptr<platform::render::Image> image) {
  backgroundImage_ = std::move(image);
  if (backgroundImageView_) backgroundImageView_->setImage(backgroundImage_);
  setNeedsLayout();
}

void UICustomTabBar::setSelectItemIndex(int64_t item) {
  // Stored as a tag, not a place: item 2 becomes 102, which layoutSubviews matches against the
  // button tags.
  selectItemIndex_ = item + 100;
  setNeedsLayout();
}

void UICustomTabBar::layoutSubviews() {
  View::layoutSubviews();
  const double width = platform::ui::Application::shared().screenSize().width;
  // The background and the highlight are made once, so later passes keep their first frames. The
  // highlight stays the screen width divided by the item count seen on that first pass.
  if (!backgroundImageView_) {
    backgroundImageView_ = std::make_shared<platform::ui::ImageView>(backgroundImage_);
    backgroundImageView_->setFrame({0, 0, width, 49});
    addSubview(backgroundImageView_);
  }
  if (buttonItems_.empty()) return;
  const size_t count = buttonItems_.size();
  if (!tabbarBgImageView_) {
    tabbarBgImageView_ = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed("TabBarPress"));
    tabbarBgImageView_->setFrame({0, 0, width / static_cast<double>(count), 49});
    addSubview(tabbarBgImageView_);
  }
  for (size_t i = 0; i < count; ++i) {
    auto item = std::dynamic_pointer_cast<UICustomTabBarItem>(buttonItems_[i]);
    // A view already tagged i + 100 means this place got its button on an earlier pass, so
    // repeated layout adds no duplicates. Entries that are not tab items are skipped.
    if (!item || viewWithTag(static_cast<int>(i) + 100)) continue;
    makeButton(*item, i, width, count);
  }
  // Marks the button whose tag equals selectItemIndex_ without calling select, so the delegate is
  // not called, the pictures are not swapped and the highlight does not slide. The initial 0
  // matches no button made from items numbered from 0.
  for (const auto& button : buttonMutArr_) {
    if (button->tag() != selectItemIndex_) continue;
    button->setSelected(true);
    lastBtn_ = button;
    button->setUserInteractionEnabled(false);
  }
}

void UICustomTabBar::makeButton(const UICustomTabBarItem& item, size_t position, double screenWidth, size_t count) {
  const double i = static_cast<double>(position);
  const double n = static_cast<double>(count);
  Rect frame;
  switch (m_iMarkPage_) {
    case 1:
      frame = {135 * i + 25, 4, 125, 41};
      break;
    case 2:
      // Variant 2 spreads the buttons over equal columns: a 320-pt screen with 4 items gives x =
      // 80 * i + 24, so the second button starts at 104.
      frame = {(screenWidth / n) * i + 24, 4, 75, 41};
      break;
    case 3:
      // On a 320-pt screen, variant 3 gives 130-pt buttons at x = 140 * i + 25.
      frame = {(screenWidth / 2 - 20) * i + 25, 2, screenWidth / 2 - 30, 44};
      break;
    // Any other variant, including the initial 999, makes no button.
    default:
      return;
  }
  auto button = Button::create();
  button->setFrame(frame);
  button->setTag(static_cast<int>(item.intTag + 100));
  button->setImage(item.itemImage, ControlState::Normal);
  button->setImage(item.itemImageHighlight, ControlState::Highlighted);
  button->setImage(item.itemImageHighlight, ControlState::Selected);
  button->setTitle(item.strTitle);
  button->setFont(platform::render::Font::system(11));
  button->setTitleColor(kTitleGrey, ControlState::Normal);
  button->setTitleColor(kAppBlue, ControlState::Selected);
  // The side insets narrow the image: a 320-pt screen gives (160 - 60) / 2 = 50 pt on each side.
  const double side = (screenWidth / 2 - 60) / 2;
  button->setImageEdgeInsets(EdgeInsets{0, side, 11, side});
  button->setTitleEdgeInsets(EdgeInsets{32, 0, 0, 28});
  button->addTarget(
      weakAs<UICustomTabBar>(),
      [this](platform::ui::Control& sender, const platform::ui::Event*) {
        select(sender.sharedAs<Button>());
      },
      platform::ui::ControlEvent::TouchDown);
  buttonMutArr_.push_back(button);
  addSubview(button);
}

void UICustomTabBar::setindex(int64_t position) {
  // The position indexes buttonMutArr_ in creation order; values out of range are ignored.
  if (position < 0 || static_cast<size_t>(position) >= buttonMutArr_.size()) return;
  select(buttonMutArr_[static_cast<size_t>(position)]);
}

std::string UICustomTabBar::tabImageName(int64_t number, bool on) const {
  const int state = on ? 1 : 0;
  switch (m_iMarkPage_) {
    case 1:
      // For example, variant 1, number 2, on gives "passenger_21.png".
      return fmt::format("passenger_{}{}.png", number, state);
    case 2:
      return fmt::format("airQuery_tab{}{}.png", number, state);
    case 3:
      return fmt::format("travel_tabbar{}{}", number, state);
    default:
      return {};
  }
}

void UICustomTabBar::select(const std::shared_ptr<Button>& button) {
  if (!button) return;
  // The previous tab is reset: selectable again, with a grey title and its off picture.
  if (auto last = lastBtn_.lock()) {
    last->setSelected(false);
    last->setUserInteractionEnabled(true);
    last->setTitleColor(kTitleGrey, ControlState::Normal);
    last->setTitleColor(Color::black(), ControlState::Selected);
    const auto name = tabImageName(last->tag() - 99, false);
    if (!name.empty()) last->setImage(platform::render::imageNamed(name), ControlState::Normal);
  }
  // With the chosen button disabled, a second tap on it does nothing until another tab is chosen.
  button->setUserInteractionEnabled(false);
  selectItemIndex_ = button->tag();
  const auto name = tabImageName(button->tag() - 99, true);
  if (!name.empty()) button->setImage(platform::render::imageNamed(name), ControlState::Normal);
  button->setTitleColor(kAppBlue, ControlState::Normal);
  // The delegate gets the item number: tag 101 reports 1.
  if (auto delegate = tabDelegate()) delegate->custTabBarDidSelectItemIndex(button->tag() - 100);
  lastBtn_ = button;
  if (tabbarBgImageView_) {
    auto highlight = tabbarBgImageView_;
    const auto center = button->center();
    // The closure holds its own reference to the highlight and slides its centre to the button's
    // centre over 0.2 s.
    View::animate(0.2, [highlight, center] { highlight->setCenter(center); });
  }
}
