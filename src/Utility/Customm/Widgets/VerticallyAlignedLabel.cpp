#include "src/Utility/Customm/Widgets/VerticallyAlignedLabel.h"

#include <algorithm>
#include <nlohmann/json.hpp>

using platform::base::Rect;

void VerticallyAlignedLabel::setVerticalAlignment(int32_t alignment) {
  verticalAlignment_ = alignment;
  setNeedsDisplay();
}

Rect VerticallyAlignedLabel::textRectForBounds(const Rect& bounds, int numberOfLines) const {
  Rect rect = Label::textRectForBounds(bounds, numberOfLines);
  // A line taller than the label stands out of it as the alignment says: in
  // the middle, as much above as below. A line's box is taller than its
  // letters, so a name in a tile's low label (a descender, as of
  // "Bicycle") still shows whole there.
  if (!text().empty()) rect.size.height = std::max(rect.height(), makeLayout(bounds.width()).size().height);
  switch (verticalAlignment_) {
    case VerticalAlignmentTop:
      rect.origin.y = bounds.y();
      break;
    case VerticalAlignmentBottom:
      rect.origin.y = bounds.y() + bounds.height() - rect.height();
      break;
    default:
      rect.origin.y = bounds.y() + (bounds.height() - rect.height()) / 2;
  }
  return rect;
}

platform::ui::PropertyResult VerticallyAlignedLabel::applyProperty(const std::string& key,
                                                                   const platform::base::Record& value) {
  if (key != "verticalAlignment") return Label::applyProperty(key, value);
  if (!value.is_number()) return platform::ui::PropertyResult::Invalid;
  setVerticalAlignment(value.get<int32_t>());
  return platform::ui::PropertyResult::Applied;
}
