#pragma once
// Read-only text: one line by default, or wrapped over numberOfLines (0: as
// many as needed). Measuring and drawing go through the same render
// TextLayout, so sizeToFit() gives exactly the box the text is drawn in. The
// text sits centred vertically in the bounds. Labels take no touches unless
// userInteractionEnabled is set.
#include <optional>
#include <string>
#include <vector>

#include "platform/render/font.h"
#include "platform/render/text_layout.h"
#include "platform/ui/view.h"

namespace platform::ui {

class Label : public View {
 public:
  Label();
  std::string className() const override { return "Label"; }

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  const platform::render::Font& font() const { return font_; }
  void setFont(const platform::render::Font& font);
  const platform::base::Color& textColor() const { return textColor_; }
  void setTextColor(const platform::base::Color& color);
  std::optional<platform::base::Color> highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(std::optional<platform::base::Color> color) { highlightedTextColor_ = color; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
  platform::render::TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(platform::render::TextAlignment alignment);
  // 0: no limit.
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines);
  platform::render::LineBreak lineBreakMode() const { return lineBreak_; }
  void setLineBreakMode(platform::render::LineBreak mode);
  // One-line labels shrink their font (down to minimumScaleFactor of it) to fit the width.
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool adjusts);
  double minimumScaleFactor() const { return minimumScaleFactor_; }
  void setMinimumScaleFactor(double factor);
  // Colours, fonts and underlines for byte ranges of the text (attributed text).
  const std::vector<platform::render::TextSpan>& textSpans() const { return spans_; }
  void setTextSpans(std::vector<platform::render::TextSpan> spans);

  // The font drawn with at a width, after shrinking to fit.
  platform::render::Font effectiveFont(double width) const;
  // The layout this label draws with at a width.
  platform::render::TextLayout makeLayout(double width) const;

  platform::base::Size sizeThatFits(platform::base::Size size) const override;
  // Where the text is drawn within bounds.
  virtual platform::base::Rect textRectForBounds(const platform::base::Rect& bounds, int numberOfLines) const;
  virtual void drawTextInRect(platform::render::Canvas& canvas, const platform::base::Rect& rect);
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;

  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 private:
  std::string text_;
  platform::render::Font font_ = platform::render::Font::system(17);
  platform::base::Color textColor_ = platform::base::Color::black();
  std::optional<platform::base::Color> highlightedTextColor_;
  bool highlighted_ = false;
  platform::render::TextAlignment alignment_ = platform::render::TextAlignment::Left;
  int numberOfLines_ = 1;
  platform::render::LineBreak lineBreak_ = platform::render::LineBreak::TruncateTail;
  bool adjustsFontSize_ = false;
  double minimumScaleFactor_ = 0;
  std::vector<platform::render::TextSpan> spans_;
};

}  // namespace platform::ui
