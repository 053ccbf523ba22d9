/*
 * A single-line editable text control. Setters store a value and request a redraw. The geometry
 * methods work out the left view, clear button and text rects from the bounds. editing_ is set by
 * the responder hooks, and it controls the caret, view-mode visibility and truncation. Every text
 * change goes through replaceCharacters, which clamps the range, lets the delegate veto, and then
 * reports the change through control actions and the notification center.
 */
#include "platform/ui/text_field.h"

#include <algorithm>
#include <cmath>

#include "platform/base/notification_center.h"
#include "platform/render/canvas.h"
#include "platform/ui/localization.h"
#include "platform/ui/nib_values.h"
#include "platform/ui/text_support.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Rect;
using platform::base::Size;

namespace {
constexpr double kClearButtonSize = 19;
}

TextField::TextField() { setContentVerticalAlignment(ContentVerticalAlignment::Center); }

void TextField::setText(const std::string& text) {
  text_ = text;
  setNeedsDisplay();
}

void TextField::setPlaceholder(const std::string& placeholder) {
  placeholder_ = placeholder;
  setNeedsDisplay();
}

void TextField::setFont(const platform::render::Font& font) {
  font_ = font;
  setNeedsDisplay();
}

void TextField::setTextColor(const Color& color) {
  textColor_ = color;
  setNeedsDisplay();
}

void TextField::setTextAlignment(platform::render::TextAlignment alignment) {
  alignment_ = alignment;
  setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure) {
  secure_ = secure;
  setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style) {
  borderStyle_ = style;
  setNeedsDisplay();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
  clearButtonMode_ = mode;
  setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> view) {
  // The old left view is detached only while it is still this field's subview, so a view already
  // moved elsewhere is not pulled out.
  if (leftView_ && leftView_->superview().get() == this) leftView_->removeFromSuperview();
  leftView_ = std::move(view);
  if (leftView_) addSubview(leftView_);
  setNeedsLayout();
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
  leftViewMode_ = mode;
  setNeedsLayout();
}

// Modes are judged against editing_. For example, WhileEditing shows a view only while the field
// is first responder.
bool TextField::showsFor(TextFieldViewMode mode) const {
  switch (mode) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::WhileEditing: return editing_;
    case TextFieldViewMode::UnlessEditing: return !editing_;
    case TextFieldViewMode::Always: return true;
  }
  return false;
}

// The clear button needs some text to show, even in Always mode.
bool TextField::isClearButtonShowing() const { return !text_.empty() && showsFor(clearButtonMode_); }

bool TextField::isLeftViewShowing() const { return leftView_ && showsFor(leftViewMode_); }

// ---- Geometry

Rect TextField::leftViewRectForBounds(const Rect& b) const {
  if (!leftView_) return {};
  Size s = leftView_->bounds().size;
  // The left view sits at the left edge at its own bounds size, centred vertically.
  return {b.x(), b.y() + (b.height() - s.height) / 2, s.width, s.height};
}

Rect TextField::clearButtonRectForBounds(const Rect& b) const {
  // A 19-point square, 5 points in from the right edge and centred vertically.
  return {b.maxX() - kClearButtonSize - 5, b.y() + (b.height() - kClearButtonSize) / 2, kClearButtonSize,
          kClearButtonSize};
}

Rect TextField::textRectForBounds(const Rect& b) const {
  // Bordered styles inset the text by 7 points; sizeThatFits adds the matching 14.
  double inset = borderStyle_ == TextBorderStyle::None ? 0 : 7;
  Rect r = b.inset({0, inset, 0, inset});
  if (isLeftViewShowing()) {
    double lw = leftViewRectForBounds(b).width();
    // With a left view showing, the text starts right after it. With bounds starting at x = 0 and
    // a 24-point left view, the text starts at x = 24.
    r = {b.x() + lw, r.y(), std::max(0.0, r.maxX() - b.x() - lw), r.height()};
  }
  // The text stops at the clear button's left edge. With 200-point bounds the button starts at
  // 176, so the width becomes 176 − r.x.
  if (isClearButtonShowing()) r.size.width = std::max(0.0, clearButtonRectForBounds(b).x() - r.x());
  return r;
}

Rect TextField::editingRectForBounds(const Rect& b) const { return textRectForBounds(b); }

Rect TextField::placeholderRectForBounds(const Rect& b) const { return textRectForBounds(b); }

Size TextField::sizeThatFits(Size) const {
  auto s = platform::render::measureText(text_.empty() ? placeholder_ : text_, font_);
  double inset = borderStyle_ == TextBorderStyle::None ? 0 : 14;
  // Example: text measuring 100×20 in a RoundedRect field gives 114×30, because that style needs
  // at least 30 points of height.
  return {s.width + inset, std::max(s.height + 4, borderStyle_ == TextBorderStyle::RoundedRect ? 30.0 : 0.0)};
}

void TextField::layoutSubviews() {
  if (leftView_) {
    // Visibility is worked out again on each layout. The responder hooks request layout, so
    // WhileEditing and UnlessEditing update.
    leftView_->setHidden(!isLeftViewShowing());
    leftView_->setFrame(leftViewRectForBounds(bounds()));
  }
  Control::layoutSubviews();
}

// ---- Editing

bool TextField::canBecomeFirstResponder() const {
  // Keys go only to a field on screen.
  if (!isEnabled() || !window()) return false;
  auto d = delegate();
  auto self = const_cast<TextField*>(this);
  // The delegate can refuse to let editing begin. The const_cast is needed because delegate calls
  // take a non-const field.
  return !d || d->textFieldShouldBeginEditing(*self);
}

bool TextField::canResignFirstResponder() const {
  auto d = delegate();
  return !d || d->textFieldShouldEndEditing(*const_cast<TextField*>(this));
}

void TextField::post(const char* name) {
  platform::base::NotificationCenter::defaultCenter().post(name, sharedAs<Object>());
}

void TextField::didBecomeFirstResponder() {
  // keep holds the field alive through delegate calls and actions that might release its last
  // owner.
  auto keep = sharedAs<TextField>();
  editing_ = true;
  // Clearing on begin changes text_ directly, with no delegate check and no change notification.
  if (clearsOnBegin_) text_.clear();
  setNeedsLayout();
  setNeedsDisplay();
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
  sendActions(ControlEvent::EditingDidBegin);
  post(kTextFieldTextDidBeginEditing);
}

void TextField::didResignFirstResponder() {
  auto keep = sharedAs<TextField>();
  editing_ = false;
  setNeedsLayout();
  setNeedsDisplay();
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
  sendActions(ControlEvent::EditingDidEnd);
  post(kTextFieldTextDidEndEditing);
}

bool TextField::replaceCharacters(TextRange range, const std::string& replacement) {
  auto keep = sharedAs<TextField>();
  size_t count = characterCount(text_);
  // The range is clamped to the text's length in characters. For a 5-character text, {7,3} becomes
  // {5,0} and {3,10} becomes {3,2}. The delegate sees the clamped range.
  range.location = std::min(range.location, count);
  range.length = std::min(range.length, count - range.location);
  if (auto d = delegate(); d && !d->textFieldShouldChangeCharacters(*this, range, replacement)) return false;
  text_ = platform::ui::replaceCharacters(text_, range, replacement);
  setNeedsLayout();
  setNeedsDisplay();
  sendActions(ControlEvent::EditingChanged);
  post(kTextFieldTextDidChange);
  return true;
}

void TextField::insertText(const std::string& text) {
  if (!editing_) return;
  // Text is always appended at the end; the field keeps no caret position.
  replaceCharacters({characterCount(text_), 0}, text);
}

void TextField::deleteBackward() {
  size_t count = characterCount(text_);
  if (!editing_ || count == 0) return;
  // Deletes the last character; an empty field or a field not being edited is left alone.
  replaceCharacters({count - 1, 1}, "");
}

void TextField::returnKey() {
  if (!editing_) return;
  auto keep = sharedAs<TextField>();
  if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return;
  // Listeners are checked before sending, so the field resigns only if something handles
  // EditingDidEndOnExit.
  bool listened = hasActions(ControlEvent::EditingDidEndOnExit);
  sendActions(ControlEvent::EditingDidEndOnExit);
  if (listened) resignFirstResponder();
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event) {
  auto keep = sharedAs<TextField>();
  // Whether the touch lifted inside the field is measured before the touches go to the base
  // Control.
  bool inside = !touches.empty() && bounds().contains(touches.front()->locationInView(this));
  Control::touchesEnded(touches, event);
  if (!inside || !isEnabled()) return;
  auto p = touches.front()->locationInView(this);
  // While editing, the clear button's hit area reaches 5 points past its drawn square.
  if (editing_ && isClearButtonShowing() && clearButtonRectForBounds(bounds()).insetBy(-5, -5).contains(p)) {
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return;
    // Clearing goes through replaceCharacters, so the delegate and the change notifications see
    // it.
    replaceCharacters({0, characterCount(text_)}, "");
    return;
  }
  becomeFirstResponder();
}

// ---- Drawing

std::string TextField::shownText() const {
  // Secure entry shows one dot per character, not one per byte.
  if (!secure_) return text_;
  std::string dots;
  for (size_t i = 0, n = characterCount(text_); i < n; ++i) dots += "•";
  return dots;
}

std::optional<DrawnText> TextField::drawnText() const {
  const Rect b = bounds();
  const bool placeholder = text_.empty();
  // The placeholder is shown whenever the text is empty, even while editing.
  const Rect r = placeholder ? placeholderRectForBounds(b) : (editing_ ? editingRectForBounds(b) : textRectForBounds(b));
  const std::string shown = placeholder ? placeholder_ : shownText();
  // When both the text and the placeholder are empty, nothing is drawn.
  if (shown.empty()) return std::nullopt;
  auto layout = textLayout(r);
  const double h = layout.size().height;
  // The layout is centred vertically in r, and r is also passed as the clipping room.
  return DrawnText{shown, font_, std::move(layout), alignment_, {r.x(), r.y() + (r.height() - h) / 2}, r};
}

// One line; while editing, the end of a long text stays in sight, next to the caret.
platform::render::TextLayout TextField::textLayout(const Rect& r) const {
  using platform::render::LineBreak;
  // The placeholder uses a fixed colour. Head truncation while editing keeps the end of the text,
  // where typing happens, in view.
  bool placeholder = text_.empty();
  return {placeholder ? placeholder_ : shownText(),
          font_,
          placeholder ? Color::white(0.7) : textColor_,
          r.width(),
          1,
          alignment_,
          editing_ && !placeholder ? LineBreak::TruncateHead : LineBreak::TruncateTail};
}

Rect TextField::caretRect() const {
  if (!editing_) return {};
  Rect r = editingRectForBounds(bounds());
  // Typing appends: the caret stands after the text, or where an empty one would start.
  std::string shown = shownText();
  platform::render::TextLayout layout(shown, font_, textColor_, r.width(), 1, alignment_,
                                      platform::render::LineBreak::TruncateHead);
  // The caret stands at the end of the shown text, measured with the same head truncation used
  // while editing.
  Rect c = layout.caretRect(shown.size());
  // The small tolerance keeps a height like 17.00001 from rounding up to 18.
  double h = std::ceil(c.height() - 1e-4);
  // The caret is kept inside the rect; a long text or right alignment stops it one caret width
  // before maxX.
  double x = std::clamp(r.x() + c.x(), r.x(), std::max(r.x(), r.maxX() - textsupport::kCaretWidth));
  return {x, r.y() + (r.height() - h) / 2, textsupport::kCaretWidth, h};
}

void TextField::draw(platform::render::Canvas& canvas, const Rect&) {
  Rect b = bounds();
  switch (borderStyle_) {
    case TextBorderStyle::None: break;
    case TextBorderStyle::Line: canvas.strokeRect(b, Color::black(), 1); break;
    case TextBorderStyle::Bezel: canvas.strokeRect(b, Color::gray(), 1); break;
    case TextBorderStyle::RoundedRect:
      canvas.fillRoundedRect(b, 5, Color::white());
      canvas.strokeRoundedRect(b, 5, Color::white(0.8), 0.5);
      break;
  }
  // Text is drawn with clipping to the rect that drawnText chose.
  if (auto shown = drawnText()) textsupport::drawClipped(canvas, shown->layout, shown->room, shown->origin);
  if (editing_) canvas.fillRect(caretRect(), textsupport::caretColor());
  if (editing_ && isClearButtonShowing()) {
    Rect c = clearButtonRectForBounds(b);
    canvas.fillEllipse(c, Color::white(0.7));
    // The clear button's cross is drawn 6 points inside its circle.
    Rect x = c.insetBy(6, 6);
    canvas.strokeLine(x.origin, {x.maxX(), x.maxY()}, Color::white(), 1.5);
    canvas.strokeLine({x.maxX(), x.y()}, {x.x(), x.maxY()}, Color::white(), 1.5);
  }
}

// ---- Interface files

PropertyResult TextField::applyProperty(const std::string& key, const platform::base::Record& value) {
  // Properties shared with other text views are handled first.
  if (auto common = textsupport::applyCommonProperty(*this, key, value)) return *common;
  if (key == "placeholder") {
    auto t = nibvalue::text(value);
    if (!t) return PropertyResult::Invalid;
    // An interface file names its texts by key, as the search bar's does.
    setPlaceholder(localized(*t));
  } else if (key == "secure" || key == "secureTextEntry" || key == "clearsOnBeginEditing") {
    auto b = nibvalue::flag(value);
    if (!b) return PropertyResult::Invalid;
    if (key == "clearsOnBeginEditing") setClearsOnBeginEditing(*b);
    else setSecureTextEntry(*b);
  } else if (key == "keyboardType") {
    static const std::pair<const char*, KeyboardType> names[] = {
        {"default", KeyboardType::Default},         {"asciiCapable", KeyboardType::ASCIICapable},
        {"numbersAndPunctuation", KeyboardType::NumbersAndPunctuation},
        {"url", KeyboardType::URL},                 {"numberPad", KeyboardType::NumberPad},
        {"phonePad", KeyboardType::PhonePad},       {"namePhonePad", KeyboardType::NamePhonePad},
        {"emailAddress", KeyboardType::EmailAddress}, {"decimalPad", KeyboardType::DecimalPad}};
    auto t = nibvalue::text(value);
    // A missing or unknown name matches no entry and gives Invalid.
    auto it = std::find_if(std::begin(names), std::end(names), [&](auto& n) { return t && *t == n.first; });
    if (it == std::end(names)) return PropertyResult::Invalid;
    setKeyboardType(it->second);
  } else if (key == "returnKeyType") {
    static const std::pair<const char*, ReturnKeyType> names[] = {
        {"default", ReturnKeyType::Default}, {"go", ReturnKeyType::Go},         {"google", ReturnKeyType::Google},
        {"join", ReturnKeyType::Join},       {"next", ReturnKeyType::Next},     {"route", ReturnKeyType::Route},
        {"search", ReturnKeyType::Search},   {"send", ReturnKeyType::Send},     {"yahoo", ReturnKeyType::Yahoo},
        {"done", ReturnKeyType::Done},       {"emergencyCall", ReturnKeyType::EmergencyCall}};
    auto t = nibvalue::text(value);
    auto it = std::find_if(std::begin(names), std::end(names), [&](auto& n) { return t && *t == n.first; });
    if (it == std::end(names)) return PropertyResult::Invalid;
    setReturnKeyType(it->second);
  } else if (key == "borderStyle") {
    auto t = nibvalue::text(value);
    // A missing text value compares unequal to every name, so it falls through to Invalid.
    if (t == "none") setBorderStyle(TextBorderStyle::None);
    else if (t == "line") setBorderStyle(TextBorderStyle::Line);
    else if (t == "bezel") setBorderStyle(TextBorderStyle::Bezel);
    else if (t == "roundedRect") setBorderStyle(TextBorderStyle::RoundedRect);
    else return PropertyResult::Invalid;
  } else if (key == "clearButtonMode") {
    auto t = nibvalue::text(value);
    if (t == "never") setClearButtonMode(TextFieldViewMode::Never);
    else if (t == "whileEditing") setClearButtonMode(TextFieldViewMode::WhileEditing);
    else if (t == "unlessEditing") setClearButtonMode(TextFieldViewMode::UnlessEditing);
    else if (t == "always") setClearButtonMode(TextFieldViewMode::Always);
    else return PropertyResult::Invalid;
  } else {
    // All other keys are passed on to Control.
    return Control::applyProperty(key, value);
  }
  return PropertyResult::Applied;
}

}  // namespace platform::ui
