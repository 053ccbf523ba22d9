#include "src/Utility/Customm/Widgets/myUILabel.h"

#include <nlohmann/json.hpp>

using platform::base::Rect;

void myUILabel::setVerticalAlignment(int32_t alignment) {
  verticalAlignment_ = alignment;
  setNeedsDisplay();
}

Rect myUILabel::textRectForBounds(const Rect& bounds, int numberOfLines) const {
  Rect rect = Label::textRectForBounds(bounds, numberOfLines);
  const double middle = bounds.y() + (bounds.height() - rect.height()) / 2;
  switch (verticalAlignment_) {
    case 0:
      return {bounds.x() + 5, bounds.y() + 5, bounds.width() - 14, rect.height()};
    case 1:
      return {bounds.x() + 5, middle, bounds.width() - 5, rect.height()};
    case 2:
      return {rect.x(), bounds.y() + bounds.height() - rect.height(), rect.width(), rect.height()};
    default:
      return {rect.x(), middle, rect.width(), rect.height()};
  }
}

platform::ui::PropertyResult myUILabel::applyProperty(const std::string& key, const platform::base::Record& value) {
  if (key != "verticalAlignment") return Label::applyProperty(key, value);
  if (!value.is_number()) return platform::ui::PropertyResult::Invalid;
  setVerticalAlignment(value.get<int32_t>());
  return platform::ui::PropertyResult::Applied;
}
