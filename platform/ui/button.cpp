/*
 * Implements a button that keeps its title, title colour, image and background image per control
 * state, in maps keyed by the state's bits; lookup picks the value for the current state. Every
 * content setter and state change calls refresh. refresh pushes the current title, colour and
 * image into the child label and image view and marks layout. layoutSubviews adds those children
 * on first use and places them inside the insets. sizeThatFits measures the same content, draw
 * paints only the background image, and applyProperty maps interface-file keys onto the setters.
 */
#include "platform/ui/button.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/nib_values.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Rect;
using platform::base::Size;

// The label truncates in the middle and the image view centres its image; both become subviews
// only on the first layout.
Button::Button(ButtonType type)
    : type_(type), titleLabel_(std::make_shared<ButtonLabel>()), imageView_(std::make_shared<ButtonImageView>()) {
  titleLabel_->setFont(platform::render::Font::system(15));
  titleLabel_->setTextAlignment(platform::render::TextAlignment::Left);
  titleLabel_->setLineBreakMode(platform::render::LineBreak::TruncateMiddle);
  imageView_->setContentMode(ContentMode::Center);
}

std::shared_ptr<Button> Button::create(ButtonType type) { return std::make_shared<Button>(type); }

// A state with nothing of its own falls back: selected, then highlighted, then normal.
template <class T>
const T* Button::lookup(const std::map<uint32_t, T>& values, ControlState state) {
  auto find = [&](ControlState s) -> const T* {
    auto it = values.find(uint32_t(s));
    return it == values.end() ? nullptr : &it->second;
  };
  // Order: the exact state key, then Disabled, Selected and Highlighted where that bit is set in
  // state, then Normal. For Selected|Highlighted with only Normal and Selected titles set, the
  // exact key misses and Selected is used.
  if (auto* v = find(state)) return v;
  if (hasAny(state, ControlState::Disabled))
    if (auto* v = find(ControlState::Disabled)) return v;
  if (hasAny(state, ControlState::Selected))
    if (auto* v = find(ControlState::Selected)) return v;
  if (hasAny(state, ControlState::Highlighted))
    if (auto* v = find(ControlState::Highlighted)) return v;
  return find(ControlState::Normal);
}

void Button::setTitle(const std::string& title, ControlState state) {
  titles_[uint32_t(state)] = title;
  refresh();
}

// Only the value set for exactly this state, with no fallback; nullopt tells a title never set
// apart from an empty one.
std::optional<std::string> Button::title(ControlState state) const {
  auto it = titles_.find(uint32_t(state));
  if (it == titles_.end()) return std::nullopt;
  return it->second;
}

std::string Button::currentTitle() const {
  auto* t = lookup(titles_, state());
  return t ? *t : std::string();
}

void Button::setTitleColor(const Color& color, ControlState state) {
  titleColors_[uint32_t(state)] = color;
  refresh();
}

std::optional<Color> Button::titleColor(ControlState state) const {
  auto it = titleColors_.find(uint32_t(state));
  if (it == titleColors_.end()) return std::nullopt;
  return it->second;
}

Color Button::currentTitleColor() const {
  if (auto* c = lookup(titleColors_, state())) {
    // System buttons dim their colour while pressed unless told otherwise.
    if (type_ == ButtonType::System && isHighlighted() && !titleColor(state())) return c->withAlpha(c->a * 0.2);
    return *c;
  }
  // With no colour set for any state, custom buttons use white; other buttons use grey when
  // disabled, else the tint, which becomes 20% opaque while highlighted.
  if (type_ == ButtonType::Custom) return Color::white();
  if (!isEnabled()) return Color::rgba(170, 170, 170);
  Color tint = tintColor();
  return isHighlighted() ? tint.withAlpha(0.2) : tint;
}

void Button::setImage(std::shared_ptr<platform::render::Image> image, ControlState state) {
  images_[uint32_t(state)] = std::move(image);
  refresh();
}

std::shared_ptr<platform::render::Image> Button::image(ControlState state) const {
  auto it = images_.find(uint32_t(state));
  return it == images_.end() ? nullptr : it->second;
}

std::shared_ptr<platform::render::Image> Button::currentImage() const {
  auto* i = lookup(images_, state());
  return i ? *i : nullptr;
}

void Button::setBackgroundImage(std::shared_ptr<platform::render::Image> image, ControlState state) {
  backgrounds_[uint32_t(state)] = std::move(image);
  refresh();
}

std::shared_ptr<platform::render::Image> Button::backgroundImage(ControlState state) const {
  auto it = backgrounds_.find(uint32_t(state));
  return it == backgrounds_.end() ? nullptr : it->second;
}

std::shared_ptr<platform::render::Image> Button::currentBackgroundImage() const {
  auto* i = lookup(backgrounds_, state());
  return i ? *i : nullptr;
}

void Button::setContentEdgeInsets(const platform::base::EdgeInsets& insets) {
  contentInsets_ = insets;
  setNeedsLayout();
}

void Button::setTitleEdgeInsets(const platform::base::EdgeInsets& insets) {
  titleInsets_ = insets;
  setNeedsLayout();
}

void Button::setImageEdgeInsets(const platform::base::EdgeInsets& insets) {
  imageInsets_ = insets;
  setNeedsLayout();
}

void Button::setFont(const platform::render::Font& font) {
  titleLabel_->setFont(font);
  setNeedsLayout();
}

void Button::setEnabled(bool enabled) {
  Control::setEnabled(enabled);
  refresh();
}

void Button::setSelected(bool selected) {
  Control::setSelected(selected);
  refresh();
}

void Button::setHighlighted(bool highlighted) {
  Control::setHighlighted(highlighted);
  refresh();
}

// The label and image view show the current state's content at once; their
// places follow in the next layout pass.
void Button::refresh() {
  updateContent();
  setNeedsLayout();
}

void Button::updateContent() {
  titleLabel_->setText(currentTitle());
  titleLabel_->setTextColor(currentTitleColor());
  imageView_->setImage(currentImage());
  // Image alpha is 0.2 for a pressed system button, 0.7 for a pressed custom button that adjusts
  // its image, and 1 otherwise.
  imageView_->setAlpha(type_ == ButtonType::System && isHighlighted() ? 0.2 : pressedDim());
  setNeedsDisplay();
}

Size Button::titleSize() const { return titleLabel_->sizeThatFits({0, 0}); }

Size Button::sizeThatFits(Size) const {
  auto img = currentImage();
  Size is = img ? img->size() : Size{};
  Size ts = titleSize();
  // Image and title sit side by side, plus the content insets: a 20 by 20 image and a 40 by 18
  // title give 60 by 20, which a system button raises to 30 high.
  Size s{is.width + ts.width + contentInsets_.left + contentInsets_.right,
         std::max(is.height, ts.height) + contentInsets_.top + contentInsets_.bottom};
  // A background image makes the button at least as large as itself.
  if (auto bg = currentBackgroundImage()) {
    s.width = std::max(s.width, bg->size().width);
    s.height = std::max(s.height, bg->size().height);
  }
  if (type_ == ButtonType::System) s.height = std::max(s.height, 30.0);
  return s;
}

void Button::layoutSubviews() {
  // subviewsAdded_ stops the children from being added again on later passes.
  if (!subviewsAdded_) {
    subviewsAdded_ = true;
    addSubview(imageView_);
    addSubview(titleLabel_);
  }
  // Content is updated first, so the sizes measured below match the current state.
  updateContent();
  Rect content = bounds().inset(contentInsets_);
  auto img = currentImage();
  Size is = img ? img->size() : Size{};
  Size ts = currentTitle().empty() ? Size{} : titleSize();
  Rect imageRegion = content.inset(imageInsets_), titleRegion = content.inset(titleInsets_);
  // The title gets the title region's width minus the image's, never below zero, and its height is
  // capped by that region.
  ts.width = std::max(0.0, std::min(ts.width, titleRegion.width() - is.width));
  ts.height = std::min(ts.height, std::max(0.0, titleRegion.height()));
  double total = is.width + ts.width;
  double ix, tx;
  switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left:
    // Fill places content the same way as Left.
    case ContentHorizontalAlignment::Fill:
      ix = imageRegion.x();
      tx = titleRegion.x() + is.width;
      break;
    case ContentHorizontalAlignment::Right:
      ix = imageRegion.maxX() - total;
      tx = titleRegion.maxX() - ts.width;
      break;
    // Image and title are centred as one run: in a 100-wide region with a 20-wide image and a
    // 40-wide title, the image starts at 20 and the title at 40.
    default:
      ix = imageRegion.x() + (imageRegion.width() - total) / 2;
      tx = titleRegion.x() + (titleRegion.width() - total) / 2 + is.width;
  }
  // Each child is aligned vertically within its own inset region.
  auto vertical = [&](const Rect& region, double h) {
    switch (contentVerticalAlignment()) {
      case ContentVerticalAlignment::Top: return region.y();
      case ContentVerticalAlignment::Bottom: return region.maxY() - h;
      default: return region.y() + (region.height() - h) / 2;
    }
  };
  imageView_->setFrame({ix, vertical(imageRegion, is.height), is.width, is.height});
  titleLabel_->setFrame({tx, vertical(titleRegion, ts.height), ts.width, ts.height});
  Control::layoutSubviews();
}

void Button::draw(platform::render::Canvas& canvas, const Rect&) {
  // Title and image draw themselves as subviews. The background dims the same way a pressed custom
  // button's image does.
  if (auto bg = currentBackgroundImage()) canvas.drawImage(*bg, bounds(), pressedDim());
}

// Custom buttons with images dim while pressed, as a finger expects.
double Button::pressedDim() const {
  return type_ == ButtonType::Custom && isHighlighted() && adjustsImageWhenHighlighted_ ? 0.7 : 1.0;
}

void Button::setButtonType(ButtonType type) {
  type_ = type;
  // Colours and dimming depend on the type, so the content is recomputed.
  refresh();
}

PropertyResult Button::applyProperty(const std::string& key, const platform::base::Record& value) {
  // Per-state values: "title", "titleHighlighted", "titleSelected", "titleDisabled" (same for the others).
  static const std::pair<const char*, ControlState> suffixes[] = {{"Highlighted", ControlState::Highlighted},
                                                                  {"Selected", ControlState::Selected},
                                                                  {"Disabled", ControlState::Disabled},
                                                                  {"", ControlState::Normal}};
  for (auto* base : {"title", "titleColor", "image", "backgroundImage"}) {
    for (auto& [suffix, state] : suffixes) {
      // Keys are a base name plus a state suffix: "titleSelected" sets the Selected title, and
      // plain "title" sets the Normal one.
      if (key != std::string(base) + suffix) continue;
      std::string b = base;
      if (b == "title") {
        auto t = nibvalue::text(value);
        // An unreadable value returns Invalid and leaves the button unchanged.
        if (!t) return PropertyResult::Invalid;
        // An interface file names its titles by key.
        setTitle(localized(*t), state);
      } else if (b == "titleColor") {
        auto c = nibvalue::color(value);
        if (!c) return PropertyResult::Invalid;
        setTitleColor(*c, state);
      } else {
        auto img = nibvalue::image(value);
        if (!img) return PropertyResult::Invalid;
        if (b == "image") setImage(*img, state);
        else setBackgroundImage(*img, state);
      }
      return PropertyResult::Applied;
    }
  }
  if (key == "font") {
    auto f = nibvalue::font(value);
    if (!f) return PropertyResult::Invalid;
    setFont(*f);
    return PropertyResult::Applied;
  }
  if (key == "contentEdgeInsets" || key == "titleEdgeInsets" || key == "imageEdgeInsets") {
    auto i = nibvalue::insets(value);
    if (!i) return PropertyResult::Invalid;
    if (key == "contentEdgeInsets") setContentEdgeInsets(*i);
    else if (key == "titleEdgeInsets") setTitleEdgeInsets(*i);
    else setImageEdgeInsets(*i);
    return PropertyResult::Applied;
  }
  if (key == "buttonType") {
    auto t = nibvalue::text(value);
    // A missing or unknown type name is Invalid.
    if (t == "system") setButtonType(ButtonType::System);
    else if (t == "custom") setButtonType(ButtonType::Custom);
    else return PropertyResult::Invalid;
    return PropertyResult::Applied;
  }
  // Keys not handled here go on to Control.
  return Control::applyProperty(key, value);
}

}  // namespace platform::ui
