#pragma once
// Multi-line text that the widget draws itself from an attributed text built
// in steps: the whole text in one font and colour (setText), then chosen
// keywords in another colour and font, then underlines. The plan details, the
// transfer form's history rows, the favourites strip and the bicycle station
// card show their texts this way. Main thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/render/text_layout.h"
#include "platform/ui/label.h"

// The attributed text of the detail widgets: one text, its base font and
// colour, and spans over byte ranges of it.
class DetailAttributedText {
 public:
  // Replaces everything: the text in one font and colour.
  void reset(const std::string& text, const platform::render::Font& font, const platform::base::Color& color);
  const std::string& text() const { return text_; }
  const platform::render::Font& font() const { return font_; }
  const platform::base::Color& color() const { return color_; }
  const std::vector<platform::render::TextSpan>& spans() const { return spans_; }

  // The byte range of the first occurrence of each keyword that occurs, in
  // list order (literal, case-sensitive search; empty keywords never occur).
  struct Found {
    size_t keyword;  // the keyword's place in the list
    size_t start;
    size_t length;
  };
  std::vector<Found> findKeywords(const std::vector<std::string>& keywords) const;
  void addSpan(platform::render::TextSpan span) { spans_.push_back(std::move(span)); }
  // Colours a found keyword and, when given, sets its font.
  void colorFound(const Found& found, const platform::base::Color& color,
                  std::optional<platform::render::Font> font = std::nullopt);
  // colorFound for the first occurrence of each keyword.
  void colorKeywords(const std::vector<std::string>& keywords, const platform::base::Color& color,
                     std::optional<platform::render::Font> font = std::nullopt);
  // Adds an underline over characters [index, index + length): false (and
  // nothing added) when the range does not lie within the text.
  bool underline(int32_t style, int64_t index, int64_t length);
  // The character index of a byte offset.
  size_t characterIndex(size_t byteOffset) const;
  // A found keyword as characters: {index, length}, what underline() takes.
  std::pair<int64_t, int64_t> characterRange(const Found& found) const;

  // Lays the text out in a box width wide (no line limit, word wrap).
  platform::render::TextLayout layout(double width) const;
  // Draws into a box of size at (10, 12) for vertical alignment 1 and at the
  // top-left corner for any other value; lines run the box's full width.
  void draw(platform::render::Canvas& canvas, platform::base::Size box, int32_t verticalAlignment) const;

 private:
  std::string text_;
  platform::render::Font font_ = platform::render::Font::system(17);
  platform::base::Color color_ = platform::base::Color::black();
  std::vector<platform::render::TextSpan> spans_;
};

// What the label and the button that draw a DetailAttributedText share: the
// text's keyword fonts, its underlines, where it sits and the drawing. Base is
// the widget (a label, a button); each keeps its own setText and keyword rule.
template <class Base>
class DetailTextDrawn : public Base {
 public:
  using Base::Base;

  // Colours the first occurrence of each keyword and sets its font.
  void setTextFont(const std::vector<std::string>& keywords, const platform::render::Font& font,
                   const platform::base::Color& color) {
    attributed_.colorKeywords(keywords, color, font);
    this->setNeedsDisplay();
  }
  // Underlines characters [index, index + length) with a style (1: single);
  // a range that does not lie within the text changes nothing.
  void setStyle(int32_t style, int64_t index, int64_t length) {
    if (!attributed_.underline(style, index, length)) return;
    markLine_ = false;
    this->setNeedsDisplay();
  }
  // 0 top, 1 middle (at creation: the text starts 10 pt in and 12 pt down), 2 bottom.
  int32_t verticalAlignment() const { return verticalAlignment_; }
  void setVerticalAlignment(int32_t alignment) {
    verticalAlignment_ = alignment;
    this->setNeedsDisplay();
  }

  // False once an underline has been added.
  bool markLine() const { return markLine_; }
  const DetailAttributedText& resultAttributedString() const { return attributed_; }

 protected:
  // Draws the text over whatever the widget drew beneath it.
  void drawText(platform::render::Canvas& canvas) const {
    attributed_.draw(canvas, this->bounds().size, verticalAlignment_);
  }

  DetailAttributedText attributed_;

 private:
  bool markLine_ = true;
  int32_t verticalAlignment_ = 1;
};

class DetailTextView : public DetailTextDrawn<platform::ui::Label> {
 public:
  DetailTextView();
  std::string className() const override { return "DetailTextView"; }

  // The text (also the label's own), in font and colour over its whole
  // length; owners call this first, the keyword operations refer to it.
  void setText(const std::string& text, const platform::render::Font& font, const platform::base::Color& color);
  using Label::setText;
  // Colours the first occurrence of each keyword; with three or more
  // keywords the third one's first occurrence is also underlined. The
  // keywords keep the text's font.
  void setKeyWordTextArray(const std::vector<std::string>& keywords, const platform::render::Font& font,
                           const platform::base::Color& color);
  // Wraps at words and grows or shrinks the view to the text's measured
  // height at its width plus 35 pt; then the label's font becomes the system font of 14 pt.
  void setTextNumber();

  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
};
