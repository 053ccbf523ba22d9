/*
 * Places a label's text by its vertical alignment. The base class's text rect gives the text
 * height, and for top and middle the bounds give the position and a narrowed width.
 */
#include "src/Utility/Customm/Widgets/myUILabel.h"

using platform::base::Rect;

Rect myUILabel::textRectForBounds(const Rect& bounds, int numberOfLines) const {
  Rect rect = Label::textRectForBounds(bounds, numberOfLines);
  // The y that centres the text in the bounds: bounds y 0 and height 40 with text 20 high gives
  // 10.
  const double middle = bounds.y() + (bounds.height() - rect.height()) / 2;
  switch (verticalAlignment()) {
    case 0:
      return {bounds.x() + 5, bounds.y() + 5, bounds.width() - 14, rect.height()};
    case 1:
      return {bounds.x() + 5, middle, bounds.width() - 5, rect.height()};
    case 2:
      // Bottom keeps the base rect's x and width and sets y so the text ends at the bounds' bottom
      // edge.
      return {rect.x(), bounds.y() + bounds.height() - rect.height(), rect.width(), rect.height()};
    default:
      return {rect.x(), middle, rect.width(), rect.height()};
  }
}
