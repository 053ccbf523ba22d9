#pragma once
// Where the home grid's cells go. The grid's sections are bands of lines of
// five items: one large item on the left and a two-by-two block of small
// ones right of it, then the next line's four small ones in two rows, and so
// on, with the right half of the second band pulled up into the first. The
// sizes follow from the grid's width; a section may be given its large size
// (the header). Everything here is plain arithmetic on the metrics the grid's
// screen answers, so the layout and its tests share it.
#include <optional>
#include <vector>

#include "platform/base/geometry.h"

struct HomeGridMetrics {
  platform::base::EdgeInsets insets;
  double itemSpacing = 0;
  double lineSpacing = 0;
  double sectionSpacing = 0;
};

class HomeGridGeometry {
 public:
  struct SectionSizes {
    platform::base::Size large;
    platform::base::Size small;
  };

  // Items beyond this many in a section get no frame.
  static constexpr int kItemsWithFrames = 13;

  // width: the grid's; itemCounts: per section; givenLarge: per section, the
  // large size its screen gives (nothing or a zero size: the grid's own).
  HomeGridGeometry(double width, std::vector<int> itemCounts,
                   const std::vector<std::optional<platform::base::Size>>& givenLarge, const HomeGridMetrics& metrics);

  const SectionSizes& sizes(int section) const { return sizes_.at(size_t(section)); }
  // Vertical start of a section below the top inset.
  double sectionStart(int section) const;
  // The item's frame, or nothing for an item the grid does not place.
  std::optional<platform::base::Rect> frameOf(int section, int item) const;
  platform::base::Size contentSize() const;

 private:
  double width_;
  std::vector<int> counts_;
  HomeGridMetrics metrics_;
  std::vector<SectionSizes> sizes_;
};
