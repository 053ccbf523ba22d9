#pragma once
// A label with its text at the top, middle or bottom, kept off the left edge:
// at the top and in the middle the text starts 5 pt in (and 5 pt down at the
// top), with a narrower line. It takes its alignment (setter and interface
// file property) from VerticallyAlignedLabel and places the text its own way.
// Main thread only.
#include "src/Utility/Customm/Widgets/VerticallyAlignedLabel.h"

class myUILabel : public VerticallyAlignedLabel {
 public:
  std::string className() const override { return "myUILabel"; }

  // 0 top, 1 middle (at creation), 2 bottom; any other value keeps the label's
  // own x and width with the text in the middle.
  platform::base::Rect textRectForBounds(const platform::base::Rect& bounds, int numberOfLines) const override;
};
