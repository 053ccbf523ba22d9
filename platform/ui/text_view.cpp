/*
 * Implements the multi-line text view. Each setter stores its value and asks for a redraw. Gaining
 * or losing first responder flips editing_, tells the delegate, then posts a notification. Key
 * input only acts while editing and always funnels into replaceCharacters, which clamps the range,
 * asks the delegate, replaces the text and then tells the delegate and observers. Drawing lays the
 * text out inside the inset and adds a caret bar while editing.
 */
#include "platform/ui/text_view.h"

#include <algorithm>

#include "platform/base/notification_center.h"
#include "platform/render/canvas.h"
#include "platform/ui/nib_values.h"
#include "platform/ui/text_support.h"

namespace platform::ui {

using platform::base::Rect;
using platform::base::Size;

TextView::TextView() { setBackgroundColor(platform::base::Color::white()); }

void TextView::setText(const std::string& text) {
  text_ = text;
  setNeedsDisplay();
}

void TextView::setFont(const platform::render::Font& font) {
  font_ = font;
  setNeedsDisplay();
}

void TextView::setTextColor(const platform::base::Color& color) {
  textColor_ = color;
  setNeedsDisplay();
}

void TextView::setTextAlignment(platform::render::TextAlignment alignment) {
  alignment_ = alignment;
  setNeedsDisplay();
}

void TextView::setEditable(bool editable) {
  editable_ = editable;
  // Turning editing off while this view holds the keys asks it to give them up.
  if (!editable && isFirstResponder()) resignFirstResponder();
}

void TextView::setTextContainerInset(const platform::base::EdgeInsets& inset) {
  inset_ = inset;
  setNeedsDisplay();
}

bool TextView::canBecomeFirstResponder() const {
  // Editing needs the editable flag and a window. The delegate may still refuse, and a delegate
  // that has expired counts as consent. The const_cast exists because the delegate takes a
  // non-const reference.
  if (!editable_ || !window()) return false;
  auto d = delegate();
  return !d || d->textViewShouldBeginEditing(*const_cast<TextView*>(this));
}

bool TextView::canResignFirstResponder() const {
  auto d = delegate();
  return !d || d->textViewShouldEndEditing(*const_cast<TextView*>(this));
}

void TextView::post(const char* name) {
  platform::base::NotificationCenter::defaultCenter().post(name, sharedAs<Object>());
}

void TextView::didBecomeFirstResponder() {
  // The strong reference keeps the view alive while the delegate and observers run, even if they
  // drop every other reference to it.
  auto keep = sharedAs<TextView>();
  // editing_ is set before the delegate is told, so the delegate already sees isEditing() as true.
  editing_ = true;
  setNeedsDisplay();
  if (auto d = delegate()) d->textViewDidBeginEditing(*this);
  post(kTextViewTextDidBeginEditing);
}

void TextView::didResignFirstResponder() {
  auto keep = sharedAs<TextView>();
  editing_ = false;
  setNeedsDisplay();
  if (auto d = delegate()) d->textViewDidEndEditing(*this);
  post(kTextViewTextDidEndEditing);
}

bool TextView::replaceCharacters(TextRange range, const std::string& replacement) {
  auto keep = sharedAs<TextView>();
  // The range is counted in characters, not bytes, and is clamped to the text. For 5 characters,
  // {7, 3} becomes {5, 0} (an insert at the end) and {3, 10} becomes {3, 2}. Because location is
  // clamped first, count - location cannot underflow.
  size_t count = characterCount(text_);
  range.location = std::min(range.location, count);
  range.length = std::min(range.length, count - range.location);
  // When the delegate refuses, the text stays as it is, nothing is posted, and the caller gets
  // false.
  if (auto d = delegate(); d && !d->textViewShouldChangeText(*this, range, replacement)) return false;
  // The qualified name calls the free replaceCharacters function, not this member.
  text_ = platform::ui::replaceCharacters(text_, range, replacement);
  setNeedsDisplay();
  if (auto d = delegate()) d->textViewDidChange(*this);
  post(kTextViewTextDidChange);
  return true;
}

void TextView::insertText(const std::string& text) {
  // There is no caret position, so typing always inserts after the last character. Keys that
  // arrive while not editing are dropped.
  if (editing_) replaceCharacters({characterCount(text_), 0}, text);
}

void TextView::deleteBackward() {
  size_t count = characterCount(text_);
  // Removes the last character, so "abc" becomes "ab" through the range {2, 1}. Nothing happens on
  // empty text.
  if (editing_ && count > 0) replaceCharacters({count - 1, 1}, "");
}

// The line break goes through insertText, so it also needs editing and the delegate's consent.
void TextView::returnKey() { insertText("\n"); }

void TextView::touchesEnded(const TouchSet& touches, const Event& event) {
  // Only the first touch is checked, in this view's own coordinates.
  bool inside = !touches.empty() && bounds().contains(touches.front()->locationInView(this));
  if (inside && editable_) {
    // A tap on an editable view is consumed here and not passed along the responder chain.
    becomeFirstResponder();
    return;
  }
  View::touchesEnded(touches, event);
}

Size TextView::sizeThatFits(Size size) const {
  // The width inside the left and right insets is used for wrapping, never below zero. With an
  // offered width of 100 and side insets totalling 10, the text is measured at 90. The offered
  // width is returned unchanged, and the height is the text's height plus the top and bottom
  // insets.
  double w = std::max(0.0, size.width - inset_.left - inset_.right);
  auto s = platform::render::measureText(text_, font_, w);
  return {size.width, s.height + inset_.top + inset_.bottom};
}

platform::render::TextLayout TextView::textLayout() const {
  // The layout wraps words within the width of the bounds after the insets are taken off.
  return {
      text_, font_, textColor_, bounds().inset(inset_).width(), 0, alignment_, platform::render::LineBreak::WordWrap};
}

Rect TextView::caretRect() const {
  if (!editing_) return {};
  Rect r = bounds().inset(inset_);
  // Typing appends: the caret stands after the last character (on a new line after a line end).
  Rect c = textLayout().caretRect(text_.size());
  // The caret is clamped so its whole width stays inside the inset rectangle. With the rectangle
  // spanning 5 to 95 and the layout putting the caret at 100, x becomes 93. The std::max keeps the
  // upper bound at or above the lower one, so clamp stays valid when the rectangle is narrower
  // than the caret.
  double x = std::clamp(r.x() + c.x(), r.x(), std::max(r.x(), r.maxX() - textsupport::kCaretWidth));
  return {x, r.y() + c.y(), textsupport::kCaretWidth, c.height()};
}

void TextView::draw(platform::render::Canvas& canvas, const Rect&) {
  // The text starts at the inset origin but is clipped to the full bounds.
  if (!text_.empty()) textsupport::drawClipped(canvas, textLayout(), bounds(), bounds().inset(inset_).origin);
  if (editing_) {
    // The caret gets its own save/restore, so its clip does not leak into later drawing.
    canvas.save();
    canvas.clipRect(bounds());
    canvas.fillRect(caretRect(), textsupport::caretColor());
    canvas.restore();
  }
}

PropertyResult TextView::applyProperty(const std::string& key, const platform::base::Record& value) {
  // The shared text keys are handled first, and their result is returned as is, including Invalid.
  // Keys not handled here fall through to View, which may answer Unknown.
  if (auto common = textsupport::applyCommonProperty(*this, key, value)) return *common;
  if (key == "editable") {
    auto b = nibvalue::flag(value);
    if (!b) return PropertyResult::Invalid;
    setEditable(*b);
  } else {
    return View::applyProperty(key, value);
  }
  return PropertyResult::Applied;
}

}  // namespace platform::ui
