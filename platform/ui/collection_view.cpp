/*
 * Implements collection cells and the collection view that places them. A cell hangs its content
 * and background views on itself once it is owned. The view asks the data source for counts, has
 * the layout prepare frames, and tile() builds cells only for items whose frames meet the bounds,
 * reusing them through cells_. Most queries go through ensureLoaded, so the first query after a
 * data source change reloads. A touch records a press in cells_ and highlights the item; if it
 * ends still pressed, the item is selected with the delegate's consent.
 */
#include "platform/ui/collection_view.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/ui/nib_values.h"

namespace platform::ui {

using platform::base::Point;
using platform::base::Rect;

// ---- Cell

CollectionViewCell::CollectionViewCell() : contentView_(std::make_shared<CollectionViewCellContentView>()) {}

// Parts hang on the cell once it is owned: a constructor has no shared self to hang them on.
void CollectionViewCell::ensureParts() const {
  if (partsAdded_) return;
  // sharedAs gives null until a shared_ptr owns the cell, so the parts wait; partsAdded_ is set
  // only after this check, so a later call tries again.
  auto self = sharedAs<CollectionViewCell>();
  if (!self) return;
  partsAdded_ = true;
  if (backgroundView_) self->insertSubview(backgroundView_, 0);
  self->addSubview(contentView_);
  // Content goes to the back, then the background below it, so any subviews added earlier stay
  // above both.
  self->sendSubviewToBack(contentView_.get());
  if (backgroundView_) self->sendSubviewToBack(backgroundView_.get());
}

std::shared_ptr<View> CollectionViewCell::contentView() const {
  ensureParts();
  return contentView_;
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
  replaceCellBackground(*this, backgroundView_, std::move(view), partsAdded_);
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  showSelectedBackground();
}

void CollectionViewCell::showSelectedBackground() {
  // The selected background shows for either state, so a highlight during a touch looks like
  // selection.
  showCellSelectedBackground(*this, selectedBackgroundView_, backgroundView_, selected_ || highlighted_, partsAdded_);
}

void CollectionViewCell::setSelected(bool selected) {
  selected_ = selected;
  showSelectedBackground();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  showSelectedBackground();
}

void CollectionViewCell::prepareForReuse() {
  // Both flags are cleared so a reused cell never shows the selected background of its last item.
  setSelected(false);
  setHighlighted(false);
}

void CollectionViewCell::applyLayoutAttributes(const CollectionViewLayoutAttributes& a) {
  // The old transform is cleared first so the frame is set on the untransformed view; then the
  // layout's transform is applied over it.
  setTransform(Transform::identity());
  setFrame(a.frame);
  setTransform(a.transform);
  setAlpha(a.alpha);
  setHidden(a.hidden);
}

void CollectionViewCell::layoutSubviews() {
  ensureParts();
  Rect b = bounds();
  // Content, background and selected background all fill the cell's bounds.
  contentView_->setFrame(b);
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
  View::layoutSubviews();
}

PropertyResult CollectionViewCell::applyProperty(const std::string& key, const platform::base::Record& value) {
  if (key == "reuseIdentifier") {
    auto t = nibvalue::text(value);
    // A reuseIdentifier that is not text is refused; other keys go to View.
    if (!t) return PropertyResult::Invalid;
    setReuseIdentifier(*t);
    return PropertyResult::Applied;
  }
  return View::applyProperty(key, value);
}

// ---- Set-up

CollectionView::CollectionView(std::shared_ptr<CollectionViewLayout> layout)
    : layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>()),
      cells_({.owner = "CollectionView", .item = "item", .logUnknownIdentifier = true}) {}

CollectionView::~CollectionView() = default;

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
  // A null layout or the current one changes nothing.
  if (!layout || layout == layout_) return;
  // The old layout's back reference is cleared only while it still points here.
  if (layout_ && layout_->collectionView_.lock().get() == this) layout_->collectionView_.reset();
  layout_ = std::move(layout);
  layout_->collectionView_ = sharedAs<CollectionView>();
  layoutInvalidated();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  // Marks the view unloaded so the next layout or query counts again.
  loaded_ = false;
  setNeedsLayout();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
  // The delegate is kept both as the scroll view's delegate and as the collection delegate.
  ScrollView::setDelegate(delegate);
  delegate_ = std::move(delegate);
}

void CollectionView::registerCellClass(const std::string& identifier, CellFactory factory) {
  cells_.registerFactory(identifier, std::move(factory));
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier, const IndexPath&) {
  // The index path is not used; the pool looks only at the identifier.
  return cells_.dequeue(identifier);
}

// ---- Loading and layout

void CollectionView::ensureLoaded() {
  if (!loaded_) reloadData();
}

void CollectionView::reloadData() {
  // keep holds this view alive while data source and delegate callbacks run.
  auto keep = sharedAs<CollectionView>();
  loaded_ = true;
  // Attaches a layout that has no view yet. The constructor cannot do this, having no shared self.
  if (layout_ && !layout_->collectionView_.lock()) layout_->collectionView_ = keep;
  // Any pressed item is released, and the delegate told, before selection and cells are cleared.
  endHighlight();
  selected_.clear();
  cells_.recycleAll();
  counts_.clear();
  if (auto source = dataSource()) {
    // Negative counts become zero, e.g. -3 sections gives none.
    int sections = std::max(0, source->numberOfSectionsInCollectionView(*this));
    for (int s = 0; s < sections; ++s) counts_.push_back(std::max(0, source->numberOfItemsInSection(*this, s)));
  }
  // Forces tile() to prepare the layout again for the new counts.
  layoutValid_ = false;
  tile();
}

void CollectionView::layoutInvalidated() {
  layoutValid_ = false;
  setNeedsLayout();
}

void CollectionView::prepareIfNeeded() {
  if (layoutValid_ || !layout_) return;
  // Set before prepareLayout so a call back into the view during preparation does not prepare
  // again.
  layoutValid_ = true;
  layout_->prepareLayout();
  setContentSize(layout_->collectionViewContentSize());
}

int CollectionView::numberOfSections() {
  ensureLoaded();
  return int(counts_.size());
}

int CollectionView::numberOfItemsInSection(int section) {
  ensureLoaded();
  // A section outside the counts has no items.
  return section >= 0 && section < int(counts_.size()) ? counts_[size_t(section)] : 0;
}

void CollectionView::setBounds(const Rect& b) {
  // Only a size change after loading, and only if the layout agrees; the base layout looks at
  // width only, so a height change from 400 to 500 keeps the frames.
  if (layout_ && loaded_ && b.size != bounds().size && layout_->shouldInvalidateLayoutForBoundsChange(b))
    layoutValid_ = false;
  ScrollView::setBounds(b);
}

void CollectionView::layoutSubviews() {
  // The first pass loads, which tiles; later passes only tile.
  if (!loaded_)
    reloadData();
  else
    tile();
  ScrollView::layoutSubviews();
}

// Scrolling moves the bounds, so the set of cells is worked out again.
void CollectionView::contentOffsetDidChange() { tile(); }

// Cells for the items whose frames meet the visible part, in the layout's stacking order.
void CollectionView::tile() {
  // tiling_ stops a pass from starting inside another one.
  if (tiling_ || !loaded_ || !layout_) return;
  tiling_ = true;
  auto keep = sharedAs<CollectionView>();
  prepareIfNeeded();
  auto found = layout_->layoutAttributesForElementsInRect(bounds());
  std::map<IndexPath, CollectionViewLayoutAttributes> wanted;
  for (auto& a : found) {
    const IndexPath& ip = a.indexPath;
    // Drops attributes for items beyond the current counts, e.g. row 5 of a section counted as 3.
    if (ip.section >= 0 && ip.section < int(counts_.size()) && ip.row >= 0 && ip.row < counts_[size_t(ip.section)])
      wanted.emplace(ip, a);
  }
  // Cells whose items left the visible part go back to the pool.
  cells_.recycleUnwanted([&](const IndexPath& ip) { return wanted.count(ip) > 0; });
  auto source = dataSource();
  for (auto& [ip, a] : wanted) {
    auto cell = cells_.find(ip);
    if (!cell) {
      cell = cells_.adopt(source ? source->cellForItemAtIndexPath(*this, ip) : nullptr, ip);
      // A new cell takes its item's selection and goes at the back until the reordering below.
      cell->setSelected(isSelected(ip));
      insertSubview(cell, 0);
      cells_.show(ip, cell);
    }
    cell->applyLayoutAttributes(a);
    cell->layoutIfNeeded();
  }
  // Stacking: by zIndex, then later items over earlier ones; other subviews stay above.
  std::vector<std::pair<int, IndexPath>> order;
  for (auto& [ip, a] : wanted) order.push_back({a.zIndex, ip});
  // The stable sort keeps index path order among equal zIndex values, so later items end up on
  // top. Inserting at i puts the cells at indices 0 to n-1, below other subviews. With zIndex 1
  // for (0,0) and 0 for (0,1), (0,0) is drawn over (0,1).
  std::stable_sort(order.begin(), order.end(), [](auto& x, auto& y) { return x.first < y.first; });
  for (size_t i = 0; i < order.size(); ++i) insertSubview(cells_.find(order[i].second), i);
  tiling_ = false;
}

// ---- Queries

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& ip) {
  ensureLoaded();
  return cells_.find(ip);
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
  ensureLoaded();
  return cells_.cells();
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
  ensureLoaded();
  return cells_.indexPaths();
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
  // Does not load; it looks only among cells now shown.
  return cells_.indexPathOf(cell);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) {
  ensureLoaded();
  if (!layout_) return std::nullopt;
  prepareIfNeeded();
  std::optional<CollectionViewLayoutAttributes> best;
  // Asks the layout for a 1×1 rect centred on the point, then keeps only frames that contain it.
  for (auto& a : layout_->layoutAttributesForElementsInRect({p.x - 0.5, p.y - 0.5, 1, 1})) {
    // Hidden or nearly transparent items (alpha below 0.01) cannot be hit.
    if (a.hidden || a.alpha < 0.01 || !a.frame.contains(p)) continue;
    if (a.indexPath.section < 0 || a.indexPath.section >= int(counts_.size()) ||
        a.indexPath.row >= counts_[size_t(a.indexPath.section)])
      continue;
    // >= lets a later item with equal zIndex win, matching tile()'s stacking.
    if (!best || a.zIndex >= best->zIndex) best = a;
  }
  if (!best) return std::nullopt;
  return best->indexPath;
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(const IndexPath& ip) {
  ensureLoaded();
  if (!layout_) return std::nullopt;
  prepareIfNeeded();
  return layout_->layoutAttributesForItemAtIndexPath(ip);
}

// ---- Selection

bool CollectionView::isSelected(const IndexPath& ip) const {
  return std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
}

void CollectionView::selectItemAtIndexPath(const IndexPath& ip, bool) {
  // The animated flag is ignored. With single selection, the others are dropped first, looping
  // over a copy because deselecting edits selected_.
  if (!allowsMultipleSelection_) {
    for (auto& old : std::vector<IndexPath>(selected_))
      if (old != ip) deselectItemAtIndexPath(old, false);
  }
  if (!isSelected(ip)) selected_.push_back(ip);
  if (auto cell = cellForItemAtIndexPath(ip)) cell->setSelected(true);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& ip, bool) {
  // Removes every copy of the path; a path not selected changes nothing.
  std::erase(selected_, ip);
  if (auto cell = cellForItemAtIndexPath(ip)) cell->setSelected(false);
}

void CollectionView::dragDidBegin() { endHighlight(); }

void CollectionView::endHighlight() {
  if (!cells_.pressed()) return;
  auto keep = sharedAs<CollectionView>();
  // cells_ forgets the press before the delegate hears of it.
  IndexPath ip = *cells_.release();
  if (auto d = delegate()) d->didUnhighlightItemAtIndexPath(*this, ip);
}

void CollectionView::touchesBegan(const TouchSet& touches, const Event&) {
  // Only the first touch counts; nothing happens when selection is off or no item is under it.
  if (touches.empty() || !allowsSelection_) return;
  auto ip = indexPathForItemAtPoint(touches.front()->locationInView(this));
  if (!ip) return;
  auto keep = sharedAs<CollectionView>();
  auto d = delegate();
  // A refusal records no press, so touchesEnded will select nothing.
  if (d && !d->shouldHighlightItemAtIndexPath(*this, *ip)) return;
  cells_.press(*ip, touches.front()->locationInWindow());
  if (d) d->didHighlightItemAtIndexPath(*this, *ip);
}

void CollectionView::touchesMoved(const TouchSet& touches, const Event&) {
  // Once the finger has wandered in window coordinates, the highlight ends and the release will
  // not select.
  if (!touches.empty() && cells_.wandered(touches.front()->locationInWindow())) endHighlight();
}

void CollectionView::touchesEnded(const TouchSet&, const Event&) {
  if (!cells_.pressed()) return;
  // Copied before endHighlight clears the press.
  IndexPath ip = *cells_.pressed();
  endHighlight();
  selectByTouch(ip);
}

void CollectionView::touchesCancelled(const TouchSet&, const Event&) { endHighlight(); }

void CollectionView::selectByTouch(const IndexPath& ip) {
  auto keep = sharedAs<CollectionView>();
  auto d = delegate();
  if (d && !d->shouldSelectItemAtIndexPath(*this, ip)) return;
  // With multiple selection, tapping a selected item deselects it and tells the delegate.
  if (allowsMultipleSelection_ && isSelected(ip)) {
    deselectItemAtIndexPath(ip, false);
    if (d) d->didDeselectItemAtIndexPath(*this, ip);
    return;
  }
  if (!allowsMultipleSelection_) {
    // Loops over a copy because deselecting edits selected_; the delegate hears each deselection
    // before the selection.
    for (auto& old : std::vector<IndexPath>(selected_)) {
      if (old == ip) continue;
      deselectItemAtIndexPath(old, false);
      if (d) d->didDeselectItemAtIndexPath(*this, old);
    }
  }
  if (!isSelected(ip)) selected_.push_back(ip);
  if (auto cell = cellForItemAtIndexPath(ip)) cell->setSelected(true);
  if (d) d->didSelectItemAtIndexPath(*this, ip);
}

}  // namespace platform::ui
