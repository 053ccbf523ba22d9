#pragma once
// One line of editable text. A tap makes it the first responder (when its
// delegate agrees); typed keys then go through the delegate's
// shouldChangeCharacters, and each accepted change sends EditingChanged and
// posts kTextFieldTextDidChange. The return key asks shouldReturn, then sends
// EditingDidEndOnExit (and the field resigns when someone listens for it).
// Setting the text in code asks and tells nobody. The delegate is weak.
#include <memory>
#include <optional>
#include <string>

#include "platform/render/font.h"
#include "platform/render/text_layout.h"
#include "platform/ui/control.h"
#include "platform/ui/drawn_text.h"
#include "platform/ui/text_input.h"

namespace platform::ui {

class TextField;

// Posted on the default notification centre; the object is the field as std::shared_ptr<Object>.
inline constexpr const char* kTextFieldTextDidBeginEditing = "TextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChange = "TextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditing = "TextFieldTextDidEndEditingNotification";

enum class KeyboardType {
  Default,
  ASCIICapable,
  NumbersAndPunctuation,
  URL,
  NumberPad,
  PhonePad,
  NamePhonePad,
  EmailAddress,
  DecimalPad
};
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual bool textFieldShouldEndEditing(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
  // range: the characters replaced (the end of the text when typing).
  virtual bool textFieldShouldChangeCharacters(TextField&, TextRange /*range*/, const std::string& /*replacement*/) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField&) { return true; }
  virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control, public KeyInput {
 public:
  TextField();
  std::string className() const override { return "TextField"; }

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& placeholder);
  const platform::render::Font& font() const { return font_; }
  void setFont(const platform::render::Font& font);
  const platform::base::Color& textColor() const { return textColor_; }
  void setTextColor(const platform::base::Color& color);
  platform::render::TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(platform::render::TextAlignment alignment);
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool secure);
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle style);
  TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(TextFieldViewMode mode);
  bool clearsOnBeginEditing() const { return clearsOnBegin_; }
  void setClearsOnBeginEditing(bool clears) { clearsOnBegin_ = clears; }
  std::shared_ptr<View> leftView() const { return leftView_; }
  void setLeftView(std::shared_ptr<View> view);
  TextFieldViewMode leftViewMode() const { return leftViewMode_; }
  void setLeftViewMode(TextFieldViewMode mode);
  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
  bool isEditing() const { return editing_; }
  // Where the next typed character goes while editing, in the field's
  // bounds (drawn as the caret); empty when not editing.
  platform::base::Rect caretRect() const;

  // Geometry a subclass may change: where text, placeholder, clear button and left view go.
  virtual platform::base::Rect textRectForBounds(const platform::base::Rect& bounds) const;
  virtual platform::base::Rect editingRectForBounds(const platform::base::Rect& bounds) const;
  virtual platform::base::Rect placeholderRectForBounds(const platform::base::Rect& bounds) const;
  virtual platform::base::Rect clearButtonRectForBounds(const platform::base::Rect& bounds) const;
  virtual platform::base::Rect leftViewRectForBounds(const platform::base::Rect& bounds) const;
  bool isClearButtonShowing() const;
  bool isLeftViewShowing() const;
  // The text as drawn now (the placeholder while there is none, dots for a
  // secure one), vertically in the middle of its rectangle and clipped to it;
  // none when there is nothing to draw.
  std::optional<DrawnText> drawnText() const;

  // Keys (KeyInput).
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void returnKey() override;
  // Replaces characters as typing does: through the delegate, with the events and notification.
  bool replaceCharacters(TextRange range, const std::string& replacement);

  bool canBecomeFirstResponder() const override;
  bool canResignFirstResponder() const override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void layoutSubviews() override;
  platform::base::Size sizeThatFits(platform::base::Size size) const override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  bool showsFor(TextFieldViewMode mode) const;
  void post(const char* name);
  std::string shownText() const;
  platform::render::TextLayout textLayout(const platform::base::Rect& rect) const;

  std::string text_;
  std::string placeholder_;
  platform::render::Font font_ = platform::render::Font::system(17);
  platform::base::Color textColor_ = platform::base::Color::black();
  platform::render::TextAlignment alignment_ = platform::render::TextAlignment::Left;
  bool secure_ = false;
  KeyboardType keyboardType_ = KeyboardType::Default;
  ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
  TextBorderStyle borderStyle_ = TextBorderStyle::None;
  TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
  bool clearsOnBegin_ = false;
  std::shared_ptr<View> leftView_;
  TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
  std::weak_ptr<TextFieldDelegate> delegate_;
  bool editing_ = false;
};

}  // namespace platform::ui
