#include "platform/ui/collection_view.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/ui/nib.h"
#include "platform/ui/nib_values.h"

namespace platform::ui {

using platform::base::Point;
using platform::base::Rect;

namespace {
// A finger that wanders this far while down no longer selects its item.
constexpr double kTapSlop = 10;
}  // namespace

// ---- Cell

CollectionViewCell::CollectionViewCell() : contentView_(std::make_shared<CollectionViewCellContentView>()) {}

// Parts hang on the cell once it is owned: a constructor has no shared self to hang them on.
void CollectionViewCell::ensureParts() const {
  if (partsAdded_) return;
  auto self = sharedAs<CollectionViewCell>();
  if (!self) return;
  partsAdded_ = true;
  if (backgroundView_) self->insertSubview(backgroundView_, 0);
  self->addSubview(contentView_);
  self->sendSubviewToBack(contentView_.get());
  if (backgroundView_) self->sendSubviewToBack(backgroundView_.get());
}

std::shared_ptr<View> CollectionViewCell::contentView() const {
  ensureParts();
  return contentView_;
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_ && partsAdded_) insertSubview(backgroundView_, 0);
  setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  showSelectedBackground();
}

void CollectionViewCell::showSelectedBackground() {
  if (!selectedBackgroundView_) return;
  if ((selected_ || highlighted_) && partsAdded_) {
    insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
    selectedBackgroundView_->setFrame(bounds());
  } else {
    selectedBackgroundView_->removeFromSuperview();
  }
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
  setSelected(false);
  setHighlighted(false);
}

void CollectionViewCell::applyLayoutAttributes(const CollectionViewLayoutAttributes& a) {
  setTransform(Transform::identity());
  setFrame(a.frame);
  setTransform(a.transform);
  setAlpha(a.alpha);
  setHidden(a.hidden);
}

void CollectionViewCell::layoutSubviews() {
  ensureParts();
  Rect b = bounds();
  contentView_->setFrame(b);
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
  View::layoutSubviews();
}

PropertyResult CollectionViewCell::applyProperty(const std::string& key, const platform::base::Record& value) {
  if (key == "reuseIdentifier") {
    auto t = nibvalue::text(value);
    if (!t) return PropertyResult::Invalid;
    setReuseIdentifier(*t);
    return PropertyResult::Applied;
  }
  return View::applyProperty(key, value);
}

// ---- Set-up

CollectionView::CollectionView(std::shared_ptr<CollectionViewLayout> layout)
    : layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>()) {}

CollectionView::~CollectionView() = default;

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
  if (!layout || layout == layout_) return;
  if (layout_ && layout_->collectionView_.lock().get() == this) layout_->collectionView_.reset();
  layout_ = std::move(layout);
  layout_->collectionView_ = sharedAs<CollectionView>();
  layoutInvalidated();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  loaded_ = false;
  setNeedsLayout();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
  ScrollView::setDelegate(delegate);
  delegate_ = std::move(delegate);
}

void CollectionView::registerCellClass(const std::string& identifier, CellFactory factory) {
  factories_[identifier] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier, const IndexPath&) {
  auto pooled = pool_.find(identifier);
  if (pooled != pool_.end() && !pooled->second.empty()) {
    auto cell = pooled->second.back();
    pooled->second.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  std::shared_ptr<CollectionViewCell> cell;
  if (auto f = factories_.find(identifier); f != factories_.end() && f->second) {
    cell = f->second();
  } else if (auto nib = prototypes_.lock(); nib && nib->hasPrototype(identifier)) {
    auto built = nib->instantiatePrototype(identifier);
    cell = std::dynamic_pointer_cast<CollectionViewCell>(built.view);
    if (built.view && !cell) platform::base::logError("CollectionView: prototype \"{}\" is not a cell", identifier);
  } else {
    platform::base::logError("CollectionView: nothing registered for \"{}\"", identifier);
  }
  if (cell && cell->reuseIdentifier().empty()) cell->setReuseIdentifier(identifier);
  return cell;
}

// ---- Loading and layout

void CollectionView::ensureLoaded() {
  if (!loaded_) reloadData();
}

void CollectionView::reloadData() {
  auto keep = sharedAs<CollectionView>();
  loaded_ = true;
  if (layout_ && !layout_->collectionView_.lock()) layout_->collectionView_ = keep;
  endHighlight();
  selected_.clear();
  recycleAll();
  counts_.clear();
  if (auto source = dataSource()) {
    int sections = std::max(0, source->numberOfSectionsInCollectionView(*this));
    for (int s = 0; s < sections; ++s) counts_.push_back(std::max(0, source->numberOfItemsInSection(*this, s)));
  }
  layoutValid_ = false;
  tile();
}

void CollectionView::layoutInvalidated() {
  layoutValid_ = false;
  setNeedsLayout();
}

void CollectionView::prepareIfNeeded() {
  if (layoutValid_ || !layout_) return;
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
  return section >= 0 && section < int(counts_.size()) ? counts_[size_t(section)] : 0;
}

void CollectionView::setBounds(const Rect& b) {
  if (layout_ && loaded_ && b.size != bounds().size && layout_->shouldInvalidateLayoutForBoundsChange(b))
    layoutValid_ = false;
  ScrollView::setBounds(b);
}

void CollectionView::layoutSubviews() {
  if (!loaded_) reloadData();
  else tile();
  ScrollView::layoutSubviews();
}

void CollectionView::contentOffsetDidChange() { tile(); }

// Cells for the items whose frames meet the visible part, in the layout's stacking order.
void CollectionView::tile() {
  if (tiling_ || !loaded_ || !layout_) return;
  tiling_ = true;
  auto keep = sharedAs<CollectionView>();
  prepareIfNeeded();
  auto found = layout_->layoutAttributesForElementsInRect(bounds());
  std::map<IndexPath, CollectionViewLayoutAttributes> wanted;
  for (auto& a : found) {
    const IndexPath& ip = a.indexPath;
    if (ip.section >= 0 && ip.section < int(counts_.size()) && ip.row >= 0 && ip.row < counts_[size_t(ip.section)])
      wanted.emplace(ip, a);
  }
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (wanted.count(it->first)) {
      ++it;
    } else {
      auto cell = it->second;
      it = visible_.erase(it);
      recycle(cell);
    }
  }
  auto source = dataSource();
  for (auto& [ip, a] : wanted) {
    auto& cell = visible_[ip];
    if (!cell) {
      cell = source ? source->cellForItemAtIndexPath(*this, ip) : nullptr;
      if (!cell) {
        platform::base::logError("CollectionView: no cell for item {} of section {}", ip.row, ip.section);
        cell = std::make_shared<CollectionViewCell>();
      }
      if (auto pooled = pool_.find(cell->reuseIdentifier()); pooled != pool_.end()) std::erase(pooled->second, cell);
      cell->setSelected(isSelected(ip));
      insertSubview(cell, 0);
    }
    cell->applyLayoutAttributes(a);
    cell->layoutIfNeeded();
  }
  // Stacking: by zIndex, then later items over earlier ones; other subviews stay above.
  std::vector<std::pair<int, IndexPath>> order;
  for (auto& [ip, a] : wanted) order.push_back({a.zIndex, ip});
  std::stable_sort(order.begin(), order.end(), [](auto& x, auto& y) { return x.first < y.first; });
  for (size_t i = 0; i < order.size(); ++i) insertSubview(visible_[order[i].second], i);
  tiling_ = false;
}

void CollectionView::recycle(const std::shared_ptr<CollectionViewCell>& cell) {
  cell->removeFromSuperview();
  if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

void CollectionView::recycleAll() {
  auto cells = std::move(visible_);
  visible_.clear();
  for (auto& [ip, cell] : cells) recycle(cell);
}

// ---- Queries

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& ip) {
  ensureLoaded();
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
  ensureLoaded();
  std::vector<std::shared_ptr<CollectionViewCell>> cells;
  for (auto& [ip, cell] : visible_) cells.push_back(cell);
  return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
  ensureLoaded();
  std::vector<IndexPath> paths;
  for (auto& [ip, cell] : visible_) paths.push_back(ip);
  return paths;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
  for (auto& [ip, c] : visible_)
    if (c.get() == &cell) return ip;
  return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) {
  ensureLoaded();
  if (!layout_) return std::nullopt;
  prepareIfNeeded();
  std::optional<CollectionViewLayoutAttributes> best;
  for (auto& a : layout_->layoutAttributesForElementsInRect({p.x - 0.5, p.y - 0.5, 1, 1})) {
    if (a.hidden || a.alpha < 0.01 || !a.frame.contains(p)) continue;
    if (a.indexPath.section < 0 || a.indexPath.section >= int(counts_.size()) ||
        a.indexPath.row >= counts_[size_t(a.indexPath.section)])
      continue;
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
  if (!allowsMultipleSelection_) {
    for (auto& old : std::vector<IndexPath>(selected_))
      if (old != ip) deselectItemAtIndexPath(old, false);
  }
  if (!isSelected(ip)) selected_.push_back(ip);
  if (auto cell = cellForItemAtIndexPath(ip)) cell->setSelected(true);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& ip, bool) {
  std::erase(selected_, ip);
  if (auto cell = cellForItemAtIndexPath(ip)) cell->setSelected(false);
}

void CollectionView::dragDidBegin() { endHighlight(); }

void CollectionView::endHighlight() {
  if (!touched_) return;
  IndexPath ip = *touched_;
  touched_.reset();
  auto keep = sharedAs<CollectionView>();
  if (auto cell = cellForItemAtIndexPath(ip)) cell->setHighlighted(false);
  if (auto d = delegate()) d->didUnhighlightItemAtIndexPath(*this, ip);
}

void CollectionView::touchesBegan(const TouchSet& touches, const Event&) {
  if (touches.empty() || !allowsSelection_) return;
  auto ip = indexPathForItemAtPoint(touches.front()->locationInView(this));
  if (!ip) return;
  auto keep = sharedAs<CollectionView>();
  auto d = delegate();
  if (d && !d->shouldHighlightItemAtIndexPath(*this, *ip)) return;
  touched_ = ip;
  touchStart_ = touches.front()->locationInWindow();
  if (auto cell = cellForItemAtIndexPath(*ip)) cell->setHighlighted(true);
  if (d) d->didHighlightItemAtIndexPath(*this, *ip);
}

void CollectionView::touchesMoved(const TouchSet& touches, const Event&) {
  if (!touched_ || touches.empty()) return;
  Point p = touches.front()->locationInWindow();
  if (std::hypot(p.x - touchStart_.x, p.y - touchStart_.y) > kTapSlop) endHighlight();
}

void CollectionView::touchesEnded(const TouchSet&, const Event&) {
  if (!touched_) return;
  IndexPath ip = *touched_;
  endHighlight();
  selectByTouch(ip);
}

void CollectionView::touchesCancelled(const TouchSet&, const Event&) { endHighlight(); }

void CollectionView::selectByTouch(const IndexPath& ip) {
  auto keep = sharedAs<CollectionView>();
  auto d = delegate();
  if (d && !d->shouldSelectItemAtIndexPath(*this, ip)) return;
  if (allowsMultipleSelection_ && isSelected(ip)) {
    deselectItemAtIndexPath(ip, false);
    if (d) d->didDeselectItemAtIndexPath(*this, ip);
    return;
  }
  if (!allowsMultipleSelection_) {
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
