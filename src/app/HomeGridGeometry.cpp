/*
 * The constructor works out each section's large and small sizes once from the width and metrics.
 * sectionStart adds up the heights of the sections above a given one, frameOf places an item
 * inside its section's lines, and contentSize totals the scroll height. Nothing here touches
 * views.
 */
#include "src/app/HomeGridGeometry.h"

#include <cmath>

using platform::base::Rect;
using platform::base::Size;

HomeGridGeometry::HomeGridGeometry(double width, std::vector<int> itemCounts,
                                   const std::vector<std::optional<Size>>& givenLarge, const HomeGridMetrics& metrics)
    : width_(width), counts_(std::move(itemCounts)), metrics_(metrics) {
  const auto& in = metrics_.insets;
  const double spacing = metrics_.itemSpacing;
  // The grid's own sizes: two large widths and a spacing fill the line.
  const double d = ((width_ - in.left - in.right) * 2 - spacing) * 0.25;
  const double s = (d - spacing) * 0.5;
  const SectionSizes own{{d - 1, d * 1.091}, {s, s * 1.095}};
  for (size_t section = 0; section < counts_.size(); ++section) {
    std::optional<Size> given = section < givenLarge.size() ? givenLarge[section] : std::nullopt;
    if (!given || (given->width == 0 && given->height == 0)) {
      sizes_.push_back(own);
      continue;
    }
    // Two small rows and a spacing equal the given height. For given {200, 180}, width 375, insets
    // 10, spacing 5: small is {150, 87.5}, and 2 × 87.5 + 5 = 180.
    sizes_.push_back({*given,
                      {width_ - given->width - spacing - in.left - in.right, given->height * 0.5 - spacing * 0.5}});
  }
}

double HomeGridGeometry::sectionStart(int section) const {
  double start = 0;
  for (int before = 0; before < section && before < int(counts_.size()); ++before) {
    const int items = counts_[size_t(before)];
    const auto& size = sizes_[size_t(before)];
    // Six items give ceil(1.2) = 2 lines, and the check below takes one small row off.
    start += std::ceil(items / 5.0) * (size.large.height + metrics_.lineSpacing) + metrics_.sectionSpacing;
    // A last line that holds only its large item shares its band with the
    // pulled-up half line, so one small row less.
    if ((items - 1) % 5 == 0 && (items - 1) % 10 != 0) start -= size.small.height + metrics_.itemSpacing;
  }
  // Only one line spacing is taken off the total, however many sections come before.
  if (start > 0) start -= metrics_.lineSpacing;
  return start;
}

std::optional<Rect> HomeGridGeometry::frameOf(int section, int item) const {
  if (section < 0 || section >= int(counts_.size()) || item < 0 || item >= kItemsWithFrames) return std::nullopt;
  const auto& in = metrics_.insets;
  const auto& size = sizes_[size_t(section)];
  const Size large = size.large, small = size.small;
  // Items 10 to 12 use line two's y minus whole steps, which lifts them into the band above.
  const double step = small.height + metrics_.itemSpacing;  // from one small row to the next
  const double y = in.top + sectionStart(section) + (item / 5) * (metrics_.lineSpacing + large.height);
  const double x0 = width_ - large.width - in.right;
  const double x1 = width_ - in.right - small.width;
  const double left2 = small.width + in.right + in.left;
  switch (item) {
    case 0: return Rect{{in.left, y}, large};
    case 1:
    case 9: return Rect{{x0, y}, small};
    case 2: return Rect{{x1, y}, small};
    case 3: return Rect{{x0, y + step}, small};
    case 4: return Rect{{x1, y + step}, small};
    case 5: return Rect{{in.left, y}, small};
    case 6: return Rect{{left2, y}, small};
    case 7: return Rect{{in.left, y + step}, small};
    case 8: return Rect{{left2, y + step}, small};
    case 10: return Rect{{x1, y - 2 * step}, small};
    case 11: return Rect{{x0, y - step}, small};
    case 12: return Rect{{x1, y - step}, small};
    default: return std::nullopt;
  }
}

Size HomeGridGeometry::contentSize() const {
  const auto& in = metrics_.insets;
  double height = 0;
  for (size_t section = 0; section < counts_.size(); ++section) {
    const double rowHeight = section == 0 ? sizes_[section].large.height : sizes_[section].small.height;
    // Here rows are counted in fours, and only section 0 uses the large height; later sections use
    // the small one.
    height += std::ceil(counts_[section] * 0.25) * (rowHeight + metrics_.lineSpacing) - metrics_.lineSpacing;
  }
  const double sections = double(counts_.size());
  height += in.top + in.bottom + metrics_.sectionSpacing * (sections > 0 ? sections - 1 : 0) + 90;
  if (!counts_.empty()) {
    const int last = counts_.back();
    // The pulled-up half band of the last section saves one small row.
    if ((last - 1) % 4 == 0 && (last - 1) % 8 != 0)
      height -= sizes_.back().small.height + metrics_.itemSpacing;
  }
  return {width_, height};
}
