#pragma once
// What a table and a collection share about their cells (internal to the
// toolkit): the reuse pool with its factories and interface-file prototypes,
// the cells in sight by index path, and the cell a finger is down on. The list
// view owns one and keeps its own geometry, selection and delegate calls.
// Built for TableViewCell and CollectionViewCell (list_cells.cpp). Below it,
// the two cells' shared handling of their background views. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/ui/index_path.h"

namespace platform::ui {

class Nib;
class View;

template <class Cell>
class ListCells {
 public:
  using Factory = std::function<std::shared_ptr<Cell>()>;

  struct Names {
    const char* owner;  // "TableView": leads the log lines
    const char* item;   // "row": what the log calls one place
    // A screen that builds its own cell when the pool has none asks for
    // identifiers nobody registered; only where that is a fault is it logged.
    bool logUnknownIdentifier;
  };

  // willRecycle runs on each cell just before it leaves sight for the pool.
  explicit ListCells(Names names, std::function<void(Cell&)> willRecycle = {});

  // ---- Reuse: the pool first, then the factory registered for the
  // identifier, then a prototype of the interface file; null when none knows it.
  void registerFactory(const std::string& identifier, Factory factory);
  // Held weakly: the screen that loaded the file keeps it.
  void setPrototypes(const std::shared_ptr<const Nib>& nib) { prototypes_ = nib; }
  std::shared_ptr<Cell> dequeue(const std::string& identifier);

  // ---- Cells in sight
  std::shared_ptr<Cell> find(const IndexPath& indexPath) const;
  std::vector<std::shared_ptr<Cell>> cells() const;
  std::vector<IndexPath> indexPaths() const;
  std::optional<IndexPath> indexPathOf(const Cell& cell) const;
  const std::map<IndexPath, std::shared_ptr<Cell>>& visible() const { return visible_; }
  // The data source's cell for a place coming into sight (a blank one, logged,
  // when it gave none), out of the pool even when the screen kept a pooled
  // cell and handed it back itself. The caller places it, then show()s it.
  std::shared_ptr<Cell> adopt(std::shared_ptr<Cell> fromSource, const IndexPath& indexPath);
  void show(const IndexPath& indexPath, std::shared_ptr<Cell> cell) { visible_[indexPath] = std::move(cell); }
  // The cells whose places are no longer wanted go back to the pool.
  void recycleUnwanted(const std::function<bool(const IndexPath&)>& wanted);
  void recycleAll();

  // ---- The finger's cell: lit while the finger is down on it, until the
  // finger wanders past the tap slop, lifts, or a drag begins.
  void press(const IndexPath& indexPath, platform::base::Point windowPoint);
  const std::optional<IndexPath>& pressed() const { return pressed_; }
  bool wandered(platform::base::Point windowPoint) const;
  // Puts the pressed cell's light out; where it was, if anywhere.
  std::optional<IndexPath> release();
  // Forgets the press without touching the cell (its cell is being recycled).
  void forgetPress() { pressed_.reset(); }

 private:
  void recycle(const std::shared_ptr<Cell>& cell);

  Names names_;
  std::function<void(Cell&)> willRecycle_;
  std::map<IndexPath, std::shared_ptr<Cell>> visible_;
  std::map<std::string, std::vector<std::shared_ptr<Cell>>> pool_;
  std::map<std::string, Factory> factories_;
  std::weak_ptr<const Nib> prototypes_;
  std::optional<IndexPath> pressed_;
  platform::base::Point pressStart_;
};

// A cell's background sits at the back; its selected background just above
// it while the cell shows its selection. Neither goes on the cell before the
// cell has hung its parts (partsAdded: it has a shared self to hang them on).
void replaceCellBackground(View& cell, std::shared_ptr<View>& background, std::shared_ptr<View> view, bool partsAdded);
void showCellSelectedBackground(View& cell, const std::shared_ptr<View>& selectedBackground,
                                const std::shared_ptr<View>& background, bool on, bool partsAdded);

}  // namespace platform::ui
