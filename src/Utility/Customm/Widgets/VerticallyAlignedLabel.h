#pragma once
// A label whose text block sits at the top, middle or bottom of its bounds
// rather than always in the middle. It is the name label under the tiles of
// UICustomButton. Main thread only.
#include <cstdint>

#include "platform/ui/label.h"

// Where the text block of a vertically aligned label sits.
enum VerticalAlignment : int32_t { VerticalAlignmentTop = 0, VerticalAlignmentMiddle = 1, VerticalAlignmentBottom = 2 };

class VerticallyAlignedLabel : public platform::ui::Label {
 public:
  std::string className() const override { return "VerticallyAlignedLabel"; }

  // 0 top, 1 middle (at creation), 2 bottom; any other value acts as middle.
  int32_t verticalAlignment() const { return verticalAlignment_; }
  void setVerticalAlignment(int32_t alignment);

  // The label's own text rectangle, moved up or down; x, width and height stay.
  platform::base::Rect textRectForBounds(const platform::base::Rect& bounds, int numberOfLines) const override;
  platform::ui::PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 private:
  int32_t verticalAlignment_ = VerticalAlignmentMiddle;
};
