#pragma once
// Several lines of text, editable unless told otherwise. A tap on an editable
// text view makes it the first responder (when its delegate agrees); typed
// keys (return inserts a line break) go through shouldChangeText, and each
// accepted change tells didChange and posts kTextViewTextDidChange. Setting
// the text in code asks and tells nobody. The delegate is weak.
#include <memory>
#include <string>

#include "platform/render/font.h"
#include "platform/render/text_layout.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view.h"

namespace platform::ui {

class TextView;

// Posted on the default notification centre; the object is the view as std::shared_ptr<Object>.
inline constexpr const char* kTextViewTextDidBeginEditing = "TextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChange = "TextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditing = "TextViewTextDidEndEditingNotification";

class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(TextView&) { return true; }
  virtual void textViewDidBeginEditing(TextView&) {}
  virtual bool textViewShouldEndEditing(TextView&) { return true; }
  virtual void textViewDidEndEditing(TextView&) {}
  virtual bool textViewShouldChangeText(TextView&, TextRange /*range*/, const std::string& /*replacement*/) {
    return true;
  }
  virtual void textViewDidChange(TextView&) {}
};

class TextView : public View, public KeyInput {
 public:
  TextView();
  std::string className() const override { return "TextView"; }

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  const platform::render::Font& font() const { return font_; }
  void setFont(const platform::render::Font& font);
  const platform::base::Color& textColor() const { return textColor_; }
  void setTextColor(const platform::base::Color& color);
  platform::render::TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(platform::render::TextAlignment alignment);
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  platform::base::EdgeInsets textContainerInset() const { return inset_; }
  void setTextContainerInset(const platform::base::EdgeInsets& inset);
  std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { delegate_ = std::move(delegate); }
  bool isEditing() const { return editing_; }
  // Where the next typed character goes while editing, in the view's bounds
  // (drawn as the caret); empty when not editing.
  platform::base::Rect caretRect() const;

  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void returnKey() override;
  bool replaceCharacters(TextRange range, const std::string& replacement);

  bool canBecomeFirstResponder() const override;
  bool canResignFirstResponder() const override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  platform::base::Size sizeThatFits(platform::base::Size size) const override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  void post(const char* name);
  platform::render::TextLayout textLayout() const;
  std::string text_;
  platform::render::Font font_ = platform::render::Font::system(12);
  platform::base::Color textColor_ = platform::base::Color::black();
  platform::render::TextAlignment alignment_ = platform::render::TextAlignment::Left;
  bool editable_ = true;
  platform::base::EdgeInsets inset_{8, 5, 8, 5};
  std::weak_ptr<TextViewDelegate> delegate_;
  bool editing_ = false;
};

}  // namespace platform::ui
