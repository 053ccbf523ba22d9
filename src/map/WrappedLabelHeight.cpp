#include "src/map/WrappedLabelHeight.h"

#include <algorithm>
#include <cmath>

#include "platform/render/text_layout.h"

namespace mapui {

double wrappedLabelHeight(const std::string& text, const platform::render::Font& font, double width, double maxHeight) {
  const double single = platform::render::measureText(text.empty() ? " " : text, font).height;
  if (single <= 0) return 0;
  platform::render::TextLayout wrapped(text, font, platform::base::Color::black(), width, 0,
                                       platform::render::TextAlignment::Left, platform::render::LineBreak::CharWrap);
  const double height = std::min(wrapped.size().height, maxHeight);
  // A hair below a whole line still counts as that line, not the next.
  const int lines = int(std::ceil(height / single - 1e-9));
  return lines > 1 ? single * lines : single;
}

}  // namespace mapui
