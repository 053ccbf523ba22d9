#pragma once
// Splits a list into rows of equal size: the tile grids of the side menu and
// the option strips of the point maps lay out their items with it.
#include <cstddef>
#include <vector>

#include "platform/base/record.h"

class ArrayOperate {
 public:
  // Consecutive chunks of n items, then one chunk with whatever remains.
  // Only non-empty chunks are returned; n = 0 gives one chunk with every item.
  // Each call builds a new list, so callers may keep what they got.
  template <typename T>
  static std::vector<std::vector<T>> spliteArray(const std::vector<T>& items, std::size_t n) {
    std::vector<std::vector<T>> chunks;
    if (items.empty()) return chunks;
    const std::size_t size = n == 0 ? items.size() : n;
    for (std::size_t start = 0; start < items.size(); start += size) {
      const std::size_t end = start + size < items.size() ? start + size : items.size();
      chunks.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(start),
                          items.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return chunks;
  }

  // The same for a record list: an array of arrays. Anything but an array gives an empty array.
  static platform::base::Record spliteArray(const platform::base::Record& items, std::size_t n);
};
