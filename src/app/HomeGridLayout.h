#pragma once
// The home grid's layout: it places the cells as HomeGridGeometry says, with
// the spacings, insets and header size that its delegate (the home screen)
// answers, and keeps the reordering gestures of a grid whose tiles could be
// dragged into a new order: a long press on a tile, then a pan. The home
// screen answers that no tile may move, so no order ever changes; what
// stays is the gesture test: while a side menu is open a long press or a
// pan on the grid closes it and starts nothing, and the grid's own scrolling
// keeps the long press from beginning. Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/collection_view_layout.h"
#include "platform/ui/gesture_recognizer.h"
#include "src/app/HomeGridGeometry.h"

namespace platform::ui {
class CollectionView;
class LongPressGestureRecognizer;
class PanGestureRecognizer;
class SideMenuDeck;
}  // namespace platform::ui

// What the layout asks of the grid's screen. The defaults are a plain grid.
class HomeGridLayoutDelegate {
 public:
  virtual ~HomeGridLayoutDelegate() = default;
  virtual double sectionSpacingForCollectionView(platform::ui::CollectionView&) { return 0; }
  virtual double minimumInteritemSpacingForCollectionView(platform::ui::CollectionView&) { return 0; }
  virtual double minimumLineSpacingForCollectionView(platform::ui::CollectionView&) { return 0; }
  virtual platform::base::EdgeInsets insetsForCollectionView(platform::ui::CollectionView&) { return {}; }
  // A zero size leaves the section the layout's own sizes.
  virtual platform::base::Size sizeForLargeItemsInSection(platform::ui::CollectionView&, int /*section*/) {
    return {};
  }
  // Where a dragged tile would make the grid scroll, and how it would show.
  virtual platform::base::EdgeInsets autoScrollTrigerEdgeInsets(platform::ui::CollectionView&) { return {}; }
  virtual platform::base::EdgeInsets autoScrollTrigerPadding(platform::ui::CollectionView&) { return {}; }
  virtual double reorderingItemAlpha(platform::ui::CollectionView&) { return 1; }
  virtual void didEndDraggingItemAtIndexPath(platform::ui::CollectionView&, const platform::ui::IndexPath&) {}
  virtual void itemAtIndexPathDidMoveToIndexPath(platform::ui::CollectionView&, const platform::ui::IndexPath& /*from*/,
                                                 const platform::ui::IndexPath& /*to*/) {}
  virtual bool itemAtIndexPathCanMoveToIndexPath(platform::ui::CollectionView&, const platform::ui::IndexPath&,
                                                 const platform::ui::IndexPath&) {
    return false;
  }
  virtual bool canMoveItemAtIndexPath(platform::ui::CollectionView&, const platform::ui::IndexPath&) { return false; }
};

class HomeGridLayout : public platform::ui::CollectionViewLayout, public platform::ui::GestureRecognizerDelegate {
 public:
  HomeGridLayout();
  std::string className() const override { return "HomeGridLayout"; }

  std::shared_ptr<HomeGridLayoutDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<HomeGridLayoutDelegate> delegate) { delegate_ = std::move(delegate); }

  void prepareLayout() override;
  platform::base::Size collectionViewContentSize() const override;
  std::vector<platform::ui::CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
      const platform::base::Rect& rect) const override;
  std::optional<platform::ui::CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const platform::ui::IndexPath& indexPath) const override;

  // The gesture test of the long press and the pan.
  bool gestureRecognizerShouldBegin(platform::ui::GestureRecognizer& recognizer) override;
  // The long press and the pan work as one gesture (press, then drag).
  bool gestureRecognizerShouldRecognizeSimultaneously(platform::ui::GestureRecognizer& recognizer,
                                                      platform::ui::GestureRecognizer& other) override;

  std::shared_ptr<platform::ui::LongPressGestureRecognizer> longPressGestureRecognizer() const { return longPress_; }
  std::shared_ptr<platform::ui::PanGestureRecognizer> panGestureRecognizer() const { return pan_; }

 private:
  // Puts the recognisers on the grid the first time the layout serves one.
  void installRecognizers();
  // The deck around the grid: the application delegate's, else the nearest one up the tree.
  std::shared_ptr<platform::ui::SideMenuDeck> deck() const;

  std::weak_ptr<HomeGridLayoutDelegate> delegate_;
  std::optional<HomeGridGeometry> geometry_;
  std::vector<int> counts_;
  std::shared_ptr<platform::ui::LongPressGestureRecognizer> longPress_;
  std::shared_ptr<platform::ui::PanGestureRecognizer> pan_;
};
