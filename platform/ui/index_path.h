#pragma once
// A place in a sectioned list: a table's row or a collection's item.
// Ordered by section, then row.
#include <compare>

namespace platform::ui {

struct IndexPath {
  int section = 0;
  int row = 0;

  static IndexPath forRow(int row, int section) { return {section, row}; }
  static IndexPath forItem(int item, int section) { return {section, item}; }
  int item() const { return row; }
  auto operator<=>(const IndexPath&) const = default;
};

}  // namespace platform::ui
