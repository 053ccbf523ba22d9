/*
 * Holds a text, its base font and colour, and a list of spans over byte ranges, and draws it for
 * the detail widgets. Keyword search works in bytes, while underline ranges are counted in
 * characters, meaning UTF-8 code-point starts; characterRange turns a found keyword into that
 * form. Spans are only appended, and reset clears them. A setText after keyword or underline calls
 * therefore drops those calls' effect.
 */
#include "src/Utility/Customm/Widgets/DetailTextView.h"

#include "platform/render/canvas.h"

using platform::base::Color;
using platform::base::Rect;
using platform::base::Size;
using platform::render::Font;
using platform::render::TextLayout;
using platform::render::TextSpan;

// --- The attributed text ---

void DetailAttributedText::reset(const std::string& text, const Font& font, const Color& color) {
  text_ = text;
  font_ = font;
  color_ = color;
  // Clears the spans so colours and underlines from an earlier text do not carry over.
  spans_.clear();
}

std::vector<DetailAttributedText::Found> DetailAttributedText::findKeywords(
    const std::vector<std::string>& keywords) const {
  std::vector<Found> found;
  // Only the first occurrence of each keyword counts. Found.keyword keeps the list position, so
  // for {"", "12"} a match reports keyword 1.
  for (size_t i = 0; i < keywords.size(); ++i) {
    if (keywords[i].empty()) continue;
    size_t at = text_.find(keywords[i]);
    if (at != std::string::npos) found.push_back({i, at, keywords[i].size()});
  }
  return found;
}

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a character.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offsets of each character start, plus the text's end.
std::vector<size_t> characterStarts(const std::string& text) {
  // "a中b" has character starts at bytes 0, 1 and 4, then the end marker 5, so it counts 3
  // characters.
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if (!isContinuation(static_cast<unsigned char>(text[i]))) starts.push_back(i);
  starts.push_back(text.size());
  return starts;
}

}  // namespace

size_t DetailAttributedText::characterIndex(size_t byteOffset) const {
  size_t index = 0;
  // Counts the character starts before the byte offset, and stops at the text's end. In "a中b",
  // offset 4 gives 2.
  for (size_t i = 0; i < byteOffset && i < text_.size(); ++i)
    if (!isContinuation(static_cast<unsigned char>(text_[i]))) ++index;
  return index;
}

std::pair<int64_t, int64_t> DetailAttributedText::characterRange(const Found& found) const {
  const auto index = static_cast<int64_t>(characterIndex(found.start));
  // In "a中b", "中" is found at byte 1 with length 3. That gives index 1 and an end index of 2, so
  // the result is {1, 1}.
  const auto end = static_cast<int64_t>(characterIndex(found.start + found.length));
  return {index, end - index};
}

void DetailAttributedText::colorFound(const Found& found, const Color& color, std::optional<Font> font) {
  TextSpan span;
  // The span stays in bytes, as TextSpan takes. With no font given, the base font is kept.
  span.start = found.start;
  span.length = found.length;
  span.color = color;
  span.font = std::move(font);
  spans_.push_back(span);
}

void DetailAttributedText::colorKeywords(const std::vector<std::string>& keywords, const Color& color,
                                         std::optional<Font> font) {
  for (const auto& found : findKeywords(keywords)) colorFound(found, color, font);
}

bool DetailAttributedText::underline(int32_t style, int64_t index, int64_t length) {
  auto starts = characterStarts(text_);
  const auto count = static_cast<int64_t>(starts.size() - 1);
  // The check is in characters, and an index equal to the count is rejected even for length 0. For
  // "a中b" (count 3), (2, 1) passes and (2, 2) fails.
  if (index < 0 || length < 0 || index >= count || index + length > count) return false;
  TextSpan span;
  // Converts the character range to bytes through the starts table. The span carries only the
  // underline flag, which is set for any nonzero style.
  span.start = starts[static_cast<size_t>(index)];
  span.length = starts[static_cast<size_t>(index + length)] - span.start;
  span.underline = style != 0;
  spans_.push_back(span);
  return true;
}

TextLayout DetailAttributedText::layout(double width) const {
  TextLayout layout(text_, font_, color_, width, 0, platform::render::TextAlignment::Left,
                    platform::render::LineBreak::WordWrap);
  layout.setSpans(spans_);
  return layout;
}

void DetailAttributedText::draw(platform::render::Canvas& canvas, Size box, int32_t verticalAlignment) const {
  // Nothing is drawn for an empty text or for a box without area.
  if (text_.empty() || box.width <= 0 || box.height <= 0) return;
  const Rect frame = verticalAlignment == 1 ? Rect(10, 12, box.width, box.height) : Rect(0, 0, box.width, box.height);
  // save and restore keep the clip from staying on the canvas for whatever is drawn afterwards.
  canvas.save();
  // Lines that fall outside the text box are not shown.
  canvas.clipRect(frame);
  layout(box.width).draw(canvas, frame.origin);
  canvas.restore();
}

// --- DetailTextView ---

DetailTextView::DetailTextView() = default;

void DetailTextView::setText(const std::string& text, const Font& font, const Color& color) {
  // The label's own text is set as well, so it keeps the plain text beside the attributed copy.
  Label::setText(text);
  attributed_.reset(text, font, color);
  setNeedsDisplay();
}

void DetailTextView::setKeyWordTextArray(const std::vector<std::string>& keywords, const Font&, const Color& color) {
  // All keywords are coloured first; only then is the third one searched again and underlined.
  attributed_.colorKeywords(keywords, color);
  // The third keyword stands out further: the bus line of a plan step.
  if (keywords.size() >= 3) {
    auto third = attributed_.findKeywords({keywords[2]});
    if (!third.empty()) {
      const auto [index, length] = attributed_.characterRange(third[0]);
      setStyle(1, index, length);
    }
  }
  setNeedsDisplay();
}

void DetailTextView::setTextNumber() {
  // The height is measured before the font changes to 14 pt, so it uses the label's earlier font.
  setNumberOfLines(0);
  setLineBreakMode(platform::render::LineBreak::WordWrap);
  Rect f = frame();
  const double measured = sizeThatFits({f.width(), 0}).height;
  // A measured height of 40 gives a frame 75 pt tall, with the same origin and width.
  setFrame({f.x(), f.y(), f.width(), measured + 35});
  setFont(Font::system(14));
}

// Label::draw is not called, so only the attributed text appears and the label's own text is not
// drawn.
void DetailTextView::draw(platform::render::Canvas& canvas, const Rect&) { drawText(canvas); }
