/*
 * Gives layout attributes helpers for moving by centre and resizing about the centre. A base
 * layout reports no items and asks to invalidate only when the width changes. A flow layout places
 * items line by line in prepareLayout, caching every item's attributes and the content size, and
 * answers queries by scanning that cache. Each flow setter invalidates the attached collection
 * view, which prepares again on its next tile.
 */
#include "platform/ui/collection_view_layout.h"

#include <algorithm>

#include "platform/ui/collection_view.h"

namespace platform::ui {

using platform::base::Point;
using platform::base::Rect;
using platform::base::Size;

void CollectionViewLayoutAttributes::setCenter(Point c) {
  // Keeps the size and moves the origin: centre (50,50) with size 20×10 gives origin (40,45).
  frame.origin = {c.x - frame.width() / 2, c.y - frame.height() / 2};
}

void CollectionViewLayoutAttributes::setSize(Size s) {
  Point c = center();
  // Keeps the centre and replaces the size.
  frame = {{c.x - s.width / 2, c.y - s.height / 2}, s};
}

std::vector<CollectionViewLayoutAttributes> CollectionViewLayout::layoutAttributesForElementsInRect(const Rect&) const {
  return {};
}

std::optional<CollectionViewLayoutAttributes> CollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath&) const {
  return std::nullopt;
}

bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const {
  auto cv = collectionView();
  // False when no collection view is attached; otherwise true only for a width change.
  return cv && cv->bounds().width() != newBounds.width();
}

void CollectionViewLayout::invalidateLayout() {
  // Does nothing while the layout has no collection view.
  if (auto cv = collectionView()) cv->layoutInvalidated();
}

// ---- Flow

void CollectionViewFlowLayout::setItemSize(Size size) {
  itemSize_ = size;
  invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing) {
  lineSpacing_ = spacing;
  invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing) {
  interitemSpacing_ = spacing;
  invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const platform::base::EdgeInsets& inset) {
  sectionInset_ = inset;
  invalidateLayout();
}

void CollectionViewFlowLayout::prepareLayout() {
  items_.clear();
  contentSize_ = {};
  auto cv = collectionView();
  if (!cv) return;
  double width = cv->bounds().width();
  double y = 0;
  for (int s = 0; s < cv->numberOfSections(); ++s) {
    int count = cv->numberOfItemsInSection(s);
    // An empty section takes no space, not even its insets.
    if (count == 0) continue;
    y += sectionInset_.top;
    double left = sectionInset_.left, right = width - sectionInset_.right;
    double x = left, lineHeight = 0;
    for (int i = 0; i < count; ++i) {
      Size size = sizeForItemAtIndexPath({s, i});
      // Wraps only when an item would pass the right edge and is not first on its line, so an
      // over-wide item sits alone. At width 320 with 100-point items and spacing 10, x runs 0,
      // 110, 220; the fourth would end at 430, so it wraps.
      if (x > left && x + size.width > right) {
        y += lineHeight + lineSpacing_;
        x = left;
        lineHeight = 0;
      }
      CollectionViewLayoutAttributes a;
      a.indexPath = {s, i};
      a.frame = {x, y, size.width, size.height};
      items_.push_back(a);
      x += size.width + interitemSpacing_;
      lineHeight = std::max(lineHeight, size.height);
    }
    // A section ends below its last line's tallest item plus the bottom inset.
    y += lineHeight + sectionInset_.bottom;
  }
  contentSize_ = {width, y};
}

std::vector<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const Rect& rect) const {
  std::vector<CollectionViewLayoutAttributes> found;
  // A linear scan of every cached item.
  for (auto& a : items_)
    if (a.frame.intersects(rect)) found.push_back(a);
  return found;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& ip) const {
  auto it = std::find_if(items_.begin(), items_.end(), [&](auto& a) { return a.indexPath == ip; });
  if (it == items_.end()) return std::nullopt;
  return *it;
}

}  // namespace platform::ui
