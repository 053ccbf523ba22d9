#include "src/Utility/Customm/Widgets/VerticallyAlignedLabel.h"

#include <nlohmann/json.hpp>

using platform::base::Rect;

void VerticallyAlignedLabel::setVerticalAlignment(int32_t alignment) {
  verticalAlignment_ = alignment;
  setNeedsDisplay();
}

Rect VerticallyAlignedLabel::textRectForBounds(const Rect& bounds, int numberOfLines) const {
  Rect rect = Label::textRectForBounds(bounds, numberOfLines);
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
