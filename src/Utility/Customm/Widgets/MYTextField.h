#pragma once
// A text field whose text keeps 5 pt from its left and right edges, shown and
// while editing: the search and station fields of the map and search screens,
// which come from interface files. Main thread only.
#include "platform/ui/text_field.h"

class MYTextField : public platform::ui::TextField {
 public:
  std::string className() const override { return "MYTextField"; }
  // The bounds less 5 pt on the left and on the right.
  platform::base::Rect textRectForBounds(const platform::base::Rect& bounds) const override;
  platform::base::Rect editingRectForBounds(const platform::base::Rect& bounds) const override;
};
