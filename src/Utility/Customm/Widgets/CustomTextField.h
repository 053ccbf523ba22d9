#pragma once
// A text field whose text keeps 5 pt from its left and right edges, shown and
// while editing: the fields of registration, feedback and the violation
// detail query. Main thread only.
#include "platform/ui/text_field.h"

class CustomTextField : public platform::ui::TextField {
 public:
  std::string className() const override { return "CustomTextField"; }
  // The bounds less 5 pt on the left and on the right.
  platform::base::Rect textRectForBounds(const platform::base::Rect& bounds) const override;
  platform::base::Rect editingRectForBounds(const platform::base::Rect& bounds) const override;
};
