#pragma once
// A label with its text at the top, middle or bottom, kept off the left edge:
// at the top and in the middle the text starts 5 pt in (and 5 pt down at the
// top), with a narrower line. Main thread only.
#include <cstdint>

#include "platform/ui/label.h"

class myUILabel : public platform::ui::Label {
 public:
  std::string className() const override { return "myUILabel"; }

  // 0 top, 1 middle (at creation), 2 bottom; any other value keeps the label's
  // own x and width with the text in the middle.
  int32_t verticalAlignment() const { return verticalAlignment_; }
  void setVerticalAlignment(int32_t alignment);

  platform::base::Rect textRectForBounds(const platform::base::Rect& bounds, int numberOfLines) const override;
  platform::ui::PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 private:
  int32_t verticalAlignment_ = 1;
};
