/*
 * Keeps what a list view needs about its cells: a pool of spare cells keyed by reuse identifier, a
 * map of the cells in sight keyed by index path, and the index path a finger is pressing. dequeue
 * takes a pooled cell, or builds one from a factory or an interface-file prototype. adopt pulls a
 * data-source cell back out of the pool, and show records it as visible. recycleUnwanted and
 * recycleAll send cells back through recycle, which runs the willRecycle hook and detaches them.
 * The two free functions keep a cell's background and selected background at the back of its
 * subviews.
 */
#include "platform/ui/list_cells.h"

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/nib.h"
#include "platform/ui/table_view_cell.h"

namespace platform::ui {

using platform::base::Point;

namespace {
// A finger that wanders this far while down no longer selects its cell.
constexpr double kTapSlop = 10;
}  // namespace

template <class Cell>
ListCells<Cell>::ListCells(Names names, std::function<void(Cell&)> willRecycle)
    : names_(names), willRecycle_(std::move(willRecycle)) {}

// ---- Reuse

template <class Cell>
void ListCells<Cell>::registerFactory(const std::string& identifier, Factory factory) {
  // Registering an identifier again replaces its factory.
  factories_[identifier] = std::move(factory);
}

template <class Cell>
std::shared_ptr<Cell> ListCells<Cell>::dequeue(const std::string& identifier) {
  auto pooled = pool_.find(identifier);
  if (pooled != pool_.end() && !pooled->second.empty()) {
    // The pool works last in, first out, and the cell is reset with prepareForReuse before it is
    // handed out.
    auto cell = pooled->second.back();
    pooled->second.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  std::shared_ptr<Cell> cell;
  // A factory wins over a prototype with the same identifier; an empty factory falls through to
  // the prototypes.
  if (auto f = factories_.find(identifier); f != factories_.end() && f->second) {
    cell = f->second();
  } else if (auto nib = prototypes_.lock(); nib && nib->hasPrototype(identifier)) {
    auto built = nib->instantiatePrototype(identifier);
    cell = std::dynamic_pointer_cast<Cell>(built.view);
    // A prototype whose root view is not a Cell gives a null cell and a log line.
    if (built.view && !cell) platform::base::logError("{}: prototype \"{}\" is not a cell", names_.owner, identifier);
  } else if (names_.logUnknownIdentifier) {
    platform::base::logError("{}: nothing registered for \"{}\"", names_.owner, identifier);
  }
  // A built cell without an identifier gets the requested one, so recycle can pool it later.
  if (cell && cell->reuseIdentifier().empty()) cell->setReuseIdentifier(identifier);
  return cell;
}

template <class Cell>
void ListCells<Cell>::recycle(const std::shared_ptr<Cell>& cell) {
  // The hook runs while the cell is still on its list view.
  if (willRecycle_) willRecycle_(*cell);
  cell->removeFromSuperview();
  // Cells with an empty identifier are let go instead of pooled.
  if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

// ---- Cells in sight

template <class Cell>
std::shared_ptr<Cell> ListCells<Cell>::find(const IndexPath& ip) const {
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

template <class Cell>
std::vector<std::shared_ptr<Cell>> ListCells<Cell>::cells() const {
  std::vector<std::shared_ptr<Cell>> found;
  // The cells come in index-path order, since visible_ is an ordered map.
  for (auto& [ip, cell] : visible_) found.push_back(cell);
  return found;
}

template <class Cell>
std::vector<IndexPath> ListCells<Cell>::indexPaths() const {
  std::vector<IndexPath> paths;
  for (auto& [ip, cell] : visible_) paths.push_back(ip);
  return paths;
}

template <class Cell>
std::optional<IndexPath> ListCells<Cell>::indexPathOf(const Cell& cell) const {
  for (auto& [ip, c] : visible_)
    if (c.get() == &cell) return ip;
  return std::nullopt;
}

template <class Cell>
std::shared_ptr<Cell> ListCells<Cell>::adopt(std::shared_ptr<Cell> cell, const IndexPath& ip) {
  if (!cell) {
    // A null cell from the data source is replaced by a default-constructed one.
    platform::base::logError("{}: no cell for {} {} of section {}", names_.owner, names_.item, ip.row, ip.section);
    cell = std::make_shared<Cell>();
  }
  // A screen may keep a cell of its own and hand it back each time (a "more" row).
  if (auto pooled = pool_.find(cell->reuseIdentifier()); pooled != pool_.end()) std::erase(pooled->second, cell);
  return cell;
}

template <class Cell>
void ListCells<Cell>::recycleUnwanted(const std::function<bool(const IndexPath&)>& wanted) {
  // erase returns the next position, so removing entries during the walk stays valid. Each cell
  // leaves the map before it is recycled.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (wanted(it->first)) {
      ++it;
    } else {
      auto cell = it->second;
      it = visible_.erase(it);
      recycle(cell);
    }
  }
}

template <class Cell>
void ListCells<Cell>::recycleAll() {
  // The map is emptied before any cell is recycled, so a willRecycle hook that calls find sees no
  // cells in sight.
  auto cells = std::move(visible_);
  visible_.clear();
  for (auto& [ip, cell] : cells) recycle(cell);
}

// ---- The finger's cell

template <class Cell>
void ListCells<Cell>::press(const IndexPath& ip, Point windowPoint) {
  pressed_ = ip;
  pressStart_ = windowPoint;
  // The cell is lit only if it is in sight.
  if (auto cell = find(ip)) cell->setHighlighted(true);
}

template <class Cell>
bool ListCells<Cell>::wandered(Point p) const {
  // This is false when nothing is pressed. For example, a press at (100, 100) with the finger now
  // at (106, 108) is 10 points away and still a tap; at (107, 108) it is about 10.6 and has
  // wandered.
  return pressed_ && std::hypot(p.x - pressStart_.x, p.y - pressStart_.y) > kTapSlop;
}

template <class Cell>
std::optional<IndexPath> ListCells<Cell>::release() {
  auto ip = pressed_;
  // The press is cleared first; a cell that has left sight is not touched.
  pressed_.reset();
  if (ip) {
    if (auto cell = find(*ip)) cell->setHighlighted(false);
  }
  return ip;
}

// These explicit instantiations are the only ones built, since the template's members are defined
// in this file.
template class ListCells<TableViewCell>;
template class ListCells<CollectionViewCell>;

// ---- Cell backgrounds

void replaceCellBackground(View& cell, std::shared_ptr<View>& background, std::shared_ptr<View> view, bool partsAdded) {
  // The old background is detached before it is replaced.
  if (background) background->removeFromSuperview();
  background = std::move(view);
  // Before the parts are added, the view is only stored; index 0 keeps it behind everything else.
  if (background && partsAdded) cell.insertSubview(background, 0);
  cell.setNeedsLayout();
}

void showCellSelectedBackground(View& cell, const std::shared_ptr<View>& selectedBackground,
                                const std::shared_ptr<View>& background, bool on, bool partsAdded) {
  if (!selectedBackground) return;
  if (!on) {
    selectedBackground->removeFromSuperview();
  } else if (partsAdded) {
    // Index 1 when this cell's background is currently on it, placing the selected background just
    // above it; otherwise index 0.
    cell.insertSubview(selectedBackground, background && background->superview().get() == &cell ? 1 : 0);
    selectedBackground->setFrame(cell.bounds());
  }
}

}  // namespace platform::ui
