#pragma once
// Where a collection view's items go. A layout is asked, in this order, to
// prepare (after a reload or an invalidation), for the size of the whole
// content, and for the attributes of the items that meet a rectangle (the
// part in sight). Subclasses place items however they like; the flow layout
// here fills rows from left to right and rows from top to bottom.
// Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/ui/index_path.h"
#include "platform/ui/object.h"
#include "platform/ui/transform.h"

namespace platform::ui {

class CollectionView;

// How one item shows: its frame (its centre and size follow from it), a
// scale / translation transform about the centre, alpha, stacking order and hiding.
struct CollectionViewLayoutAttributes {
  IndexPath indexPath;
  platform::base::Rect frame;
  Transform transform;
  double alpha = 1;
  int zIndex = 0;
  bool hidden = false;

  platform::base::Point center() const { return frame.center(); }
  platform::base::Size size() const { return frame.size; }
  // Moves the frame so its centre lies at center.
  void setCenter(platform::base::Point center);
  // Resizes the frame about its centre.
  void setSize(platform::base::Size size);
};

class CollectionViewLayout : public Object {
 public:
  std::string className() const override { return "CollectionViewLayout"; }

  // The collection view this layout serves (null before it is given to one).
  std::shared_ptr<CollectionView> collectionView() const { return collectionView_.lock(); }

  virtual void prepareLayout() {}
  virtual platform::base::Size collectionViewContentSize() const { return {}; }
  virtual std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
      const platform::base::Rect& rect) const;
  virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const IndexPath& indexPath) const;
  // Whether a change of the visible bounds needs a new layout (by default: a new width).
  virtual bool shouldInvalidateLayoutForBoundsChange(const platform::base::Rect& newBounds) const;
  // The collection prepares the layout again before it next places items.
  void invalidateLayout();

 private:
  friend class CollectionView;
  std::weak_ptr<CollectionView> collectionView_;
};

// Items of itemSize (or sizeForItemAtIndexPath) in rows: each row as many as
// fit between the section's left and right insets, minimumInteritemSpacing
// apart, rows minimumLineSpacing apart, each section inside sectionInset.
class CollectionViewFlowLayout : public CollectionViewLayout {
 public:
  std::string className() const override { return "CollectionViewFlowLayout"; }

  platform::base::Size itemSize() const { return itemSize_; }
  void setItemSize(platform::base::Size size);
  double minimumLineSpacing() const { return lineSpacing_; }
  void setMinimumLineSpacing(double spacing);
  double minimumInteritemSpacing() const { return interitemSpacing_; }
  void setMinimumInteritemSpacing(double spacing);
  platform::base::EdgeInsets sectionInset() const { return sectionInset_; }
  void setSectionInset(const platform::base::EdgeInsets& inset);
  virtual platform::base::Size sizeForItemAtIndexPath(const IndexPath&) const { return itemSize_; }

  void prepareLayout() override;
  platform::base::Size collectionViewContentSize() const override { return contentSize_; }
  std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
      const platform::base::Rect& rect) const override;
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const IndexPath& indexPath) const override;

 private:
  platform::base::Size itemSize_{50, 50};
  double lineSpacing_ = 10;
  double interitemSpacing_ = 10;
  platform::base::EdgeInsets sectionInset_;
  std::vector<CollectionViewLayoutAttributes> items_;
  platform::base::Size contentSize_;
};

}  // namespace platform::ui
