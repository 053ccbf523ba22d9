#pragma once
// Laid-out text over pango. Measuring and drawing use the same layout, so the
// size a label asks for is exactly what it draws. A layout is built lazily on
// first use and rebuilt after a setter; use it on one thread at a time.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/color.h"
#include "platform/base/geometry.h"
#include "platform/render/font.h"

namespace platform::render {

class Canvas;

enum class TextAlignment { Left, Center, Right, Justified };

// How text that does not fit is broken: wrapping at words or characters, or
// clipping / truncating with an ellipsis at the head, tail or middle. With
// maxLines other than 1 the truncating modes wrap at words and truncate the
// last line shown. Text with Chinese characters is laid out as Chinese and
// wraps by Chinese rules in every mode: between any two characters, but
// never with a closing mark such as "，" or "。" at the start of a line.
enum class LineBreak { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// Attributes for a byte range of the UTF-8 text.
struct TextSpan {
  size_t start = 0;
  size_t length = 0;
  std::optional<platform::base::Color> color;
  std::optional<Font> font;
  bool underline = false;
};

class TextLayout {
 public:
  TextLayout(std::string utf8, Font font, platform::base::Color color, double maxWidth = 0, int maxLines = 0,
             TextAlignment alignment = TextAlignment::Left, LineBreak lineBreak = LineBreak::WordWrap);
  ~TextLayout();
  TextLayout(const TextLayout& other);
  TextLayout& operator=(const TextLayout& other);
  TextLayout(TextLayout&&) noexcept;
  TextLayout& operator=(TextLayout&&) noexcept;

  void setSpans(std::vector<TextSpan> spans);
  // Extra space between lines, in points.
  void setLineSpacing(double spacing);

  // The size the text covers, in points, rounded up to whole points.
  // maxWidth bounds the width; lines past maxLines are not counted.
  platform::base::Size size() const;
  // Lines shown (after maxLines).
  int lineCount() const;
  // The byte offset in the text at which each shown line starts.
  std::vector<size_t> lineStarts() const;
  // Draws with the top-left of the layout box at origin; aligned lines are
  // placed within maxWidth when it is set.
  void draw(Canvas& canvas, platform::base::Point origin) const;

  const std::string& text() const;

  // Where the insertion point stands before the character at byteIndex (the
  // end when past it), relative to the layout's top-left: a rectangle of no
  // width as high as its line.
  platform::base::Rect caretRect(size_t byteIndex) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The vertical measures of a font, in points, as the layout places its lines:
// a line is ascent + descent high with its baseline ascent below its top.
struct FontMetrics {
  double ascent = 0;
  double descent = 0;
  double height = 0;   // ascent + descent
  double xHeight = 0;  // the height of a lower-case x
};
FontMetrics fontMetrics(const Font& font);

// The size of text laid out with default colour and alignment.
platform::base::Size measureText(const std::string& utf8, const Font& font, double maxWidth = 0, int maxLines = 0);

}  // namespace platform::render
