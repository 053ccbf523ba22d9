/*
 * Implements a scrolling table. buildGeometry computes every row, header and footer position up
 * front, and tile keeps views only for what meets the visible bounds. Cells come from the data
 * source and are held in cells_ by index path; headers and footers live in per-section maps.
 * Loading happens on demand: layout and every query call ensureLoaded. Every row-change call
 * recycles all views and rebuilds geometry, and calls between beginUpdates and endUpdates are
 * batched into one rebuild. Deletion goes through a left swipe or the editing control, then a
 * confirmation button whose tap asks the data source to commit.
 */
#include "platform/ui/table_view.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/render/font.h"
#include "platform/ui/label.h"
#include "platform/ui/nib_values.h"
#include "platform/ui/swipe_gesture_recognizer.h"
#include "platform/ui/table_section_index.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Point;
using platform::base::Rect;
using platform::base::Size;

namespace {
constexpr double kGroupedSpacing = 10;
}  // namespace

// ---- Section title view

TableViewHeaderFooterView::TableViewHeaderFooterView() : label_(std::make_shared<Label>()) {
  // The label is styled here but attached later, by textLabel().
  label_->setFont(platform::render::Font::boldSystem(14));
  label_->setTextColor(Color::rgba(80, 80, 80));
}

// The label hangs on the view once it is owned: a constructor has no shared self.
std::shared_ptr<Label> TableViewHeaderFooterView::textLabel() const {
  // If the view is not yet owned by a shared_ptr, the label is returned unattached, and a later
  // call attaches it.
  if (!label_->superview()) {
    if (auto self = sharedAs<TableViewHeaderFooterView>()) self->addSubview(label_);
  }
  return label_;
}

void TableViewHeaderFooterView::layoutSubviews() {
  textLabel();
  Rect b = bounds();
  // The label is inset 15 points on each side, and its width never goes below 0.
  label_->setFrame({15, 0, std::max(0.0, b.width() - 30), b.height()});
  View::layoutSubviews();
}

// ---- Set-up

TableView::TableView(TableViewStyle style)
    : style_(style),
      sectionHeaderHeight_(style == TableViewStyle::Plain ? 22 : 28),
      sectionFooterHeight_(style == TableViewStyle::Plain ? 22 : 28),
      // A dequeue that finds nothing is how a screen learns to build the cell itself: not logged.
      cells_({.owner = "TableView", .item = "row", .logUnknownIdentifier = false},
             [this](TableViewCell& cell) {
               // Runs on a cell being reused. It removes a delete button showing on that cell and
               // clears its highlight, so the cell starts clean for its next row.
               if (confirming_.lock().get() == &cell) hideDeleteConfirmation();
               cell.setHighlighted(false);
             }),
      swipe_(std::make_shared<SwipeGestureRecognizer>()) {
  setAlwaysBounceVertical(true);
  setBackgroundColor(style == TableViewStyle::Plain ? Color::white() : Color::rgba(239, 239, 244));
  // Only leftward swipes are accepted; they reveal a delete button.
  swipe_->setDirection(SwipeDirection::Left);
}

TableView::~TableView() = default;

void TableView::didMoveToSuperview() {
  ScrollView::didMoveToSuperview();
  // The swipe action needs a shared pointer to the table, which a constructor cannot have, so it
  // is attached when the table enters a superview.
  ensureSwipe();
}

void TableView::ensureSwipe() {
  // Once attached, later calls add no second action.
  if (swipe_->view()) return;
  auto self = sharedAs<TableView>();
  if (!self) return;
  std::weak_ptr<TableView> weak = self;
  swipe_->addAction([weak](GestureRecognizer& r) {
    auto table = weak.lock();
    if (!table || r.state() != GestureState::Recognized) return;
    // The row under the swipe point is offered for deletion, and showDeleteConfirmation rechecks
    // that the row can be deleted.
    if (auto ip = table->indexPathForRowAtPoint(r.locationInView(table.get()))) table->showDeleteConfirmation(*ip);
  });
  addGestureRecognizer(swipe_);
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  // Nothing reloads now. The next layout or query rebuilds from the new source.
  loaded_ = false;
  setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
  ScrollView::setDelegate(delegate);
  delegate_ = std::move(delegate);
  // The delegate supplies heights and section views, so a loaded table rebuilds.
  if (loaded_) reloadData();
}

void TableView::setRowHeight(double height) {
  rowHeight_ = height;
  if (loaded_) reloadData();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
  separatorStyle_ = style;
  // Only visible cells are reconfigured here. Cells shown later are configured in tile().
  for (auto& [ip, cell] : cells_.visible()) configureCell(*cell, ip);
}

void TableView::setSeparatorColor(const Color& color) {
  separatorColor_ = color;
  for (auto& [ip, cell] : cells_.visible()) configureCell(*cell, ip);
}

void TableView::setSeparatorInset(double left) {
  separatorInset_ = left;
  for (auto& [ip, cell] : cells_.visible()) configureCell(*cell, ip);
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
  if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
  tableHeaderView_ = std::move(view);
  if (tableHeaderView_) addSubview(tableHeaderView_);
  // The header's height shifts every section, so geometry is rebuilt.
  if (loaded_) refreshAfterRowChange();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
  if (tableFooterView_) tableFooterView_->removeFromSuperview();
  tableFooterView_ = std::move(view);
  if (tableFooterView_) addSubview(tableFooterView_);
  if (loaded_) refreshAfterRowChange();
}

// ---- Loading

void TableView::ensureLoaded() {
  if (!loaded_) reloadData();
}

void TableView::reloadData() {
  loaded_ = true;
  // A reload also drops the pending press, the delete button and the selection before recycling
  // every view.
  hideDeleteConfirmation();
  cells_.forgetPress();
  selected_.reset();
  recycleAll();
  buildGeometry();
  reloadSectionIndex();
  tile();
}

void TableView::reloadSectionIndex() {
  auto source = dataSource();
  auto titles = source ? source->sectionIndexTitlesForTableView(*this) : std::vector<std::string>{};
  // With no titles, any existing index is removed.
  if (titles.empty()) {
    if (sectionIndex_) sectionIndex_->removeFromSuperview();
    sectionIndex_.reset();
    return;
  }
  if (!sectionIndex_) {
    sectionIndex_ = std::make_shared<TableSectionIndex>();
    std::weak_ptr<TableView> weakTable = sharedAs<TableView>();
    sectionIndex_->onTouchTitle = [weakTable](int index) {
      auto table = weakTable.lock();
      auto source = table ? table->dataSource() : nullptr;
      // An index number past the current titles is ignored.
      if (!source || !table->sectionIndex_ || index >= int(table->sectionIndex_->titles().size())) return;
      int section = source->sectionForSectionIndexTitle(*table, table->sectionIndex_->titles()[size_t(index)], index);
      if (section < 0 || section >= table->numberOfSections()) return;
      double bottom = std::max(0.0, table->contentSize().height - table->bounds().height());
      // The section's top is scrolled to the top edge, but never past the last full screen. With
      // 1000 points of content in a 400-point view, a section at 800 scrolls to 600.
      table->setContentOffset({table->contentOffset().x, std::min(table->rectForSection(section).minY(), bottom)});
    };
    addSubview(sectionIndex_);
  }
  sectionIndex_->setTitles(std::move(titles));
}

// The index stays at the right edge of what is in sight, above the rows.
void TableView::placeSectionIndex() {
  if (!sectionIndex_) return;
  Rect seen = bounds();
  // Bounds move with the scroll offset, so the strip follows the visible area. tile() calls this
  // on every scroll.
  sectionIndex_->setFrame(
      {seen.maxX() - TableSectionIndex::kWidth, seen.minY(), TableSectionIndex::kWidth, seen.height()});
  bringSubviewToFront(sectionIndex_.get());
}

// Heights for every row, and where each section starts.
void TableView::buildGeometry() {
  // keep holds the table alive while data-source and delegate callbacks run.
  auto keep = sharedAs<TableView>();
  auto source = dataSource();
  auto d = delegate();
  sections_.clear();
  // Negative counts count as 0, and without a data source there are no sections, so the source is
  // non-null inside the loop.
  int count = source ? std::max(0, source->numberOfSectionsInTableView(*this)) : 0;
  // Sections start below the header view, using that view's current frame height.
  double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
  for (int s = 0; s < count; ++s) {
    Section sec;
    sec.top = y;
    double h = d ? d->heightForHeaderInSection(*this, s) : kTableViewAutomaticDimension;
    // A negative height means automatic. For example, a Plain table's header with a title gets 22
    // points by default, a Grouped header without a title gets 10, and a Plain one without a title
    // gets 0.
    sec.headerHeight = h < 0 ? automaticHeaderHeight(s, true) : h;
    int rows = std::max(0, source->numberOfRowsInSection(*this, s));
    double ry = sec.rowsTop();
    sec.rowTops.reserve(size_t(rows));
    sec.rowHeights.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
      double rh = d ? d->heightForRowAtIndexPath(*this, {s, r}) : kTableViewAutomaticDimension;
      // A negative row height falls back to rowHeight_.
      if (rh < 0) rh = rowHeight_;
      sec.rowTops.push_back(ry);
      sec.rowHeights.push_back(rh);
      ry += rh;
    }
    h = d ? d->heightForFooterInSection(*this, s) : kTableViewAutomaticDimension;
    sec.footerHeight = h < 0 ? automaticHeaderHeight(s, false) : h;
    y = sec.bottom();
    sections_.push_back(std::move(sec));
  }
  double footer = tableFooterView_ ? tableFooterView_->frame().height() : 0;
  // Content is as wide as the bounds, and as tall as all sections plus the footer view.
  setContentSize({bounds().width(), y + footer});
  placeTableHeaderAndFooter();
}

double TableView::automaticHeaderHeight(int section, bool header) {
  auto source = dataSource();
  std::string title;
  if (source)
    title = header ? source->titleForHeaderInSection(*this, section) : source->titleForFooterInSection(*this, section);
  if (!title.empty()) return header ? sectionHeaderHeight_ : sectionFooterHeight_;
  return style_ == TableViewStyle::Grouped ? kGroupedSpacing : 0;
}

void TableView::placeTableHeaderAndFooter() {
  double w = bounds().width();
  if (tableHeaderView_) tableHeaderView_->setFrame({0, 0, w, tableHeaderView_->frame().height()});
  if (tableFooterView_) {
    double y =
        sections_.empty() ? (tableHeaderView_ ? tableHeaderView_->frame().height() : 0) : sections_.back().bottom();
    tableFooterView_->setFrame({0, y, w, tableFooterView_->frame().height()});
  }
}

// ---- Cells in sight

void TableView::tile() {
  // A call that arrives while a pass runs returns at once, and an unloaded table tiles nothing.
  if (tiling_ || !loaded_) return;
  tiling_ = true;
  auto keep = sharedAs<TableView>();
  Rect seen = bounds();
  double top = seen.minY(), bottom = seen.maxY();
  std::vector<IndexPath> wanted;
  std::vector<int> wantedHeaders, wantedFooters;
  for (int s = 0; s < int(sections_.size()); ++s) {
    const Section& sec = sections_[size_t(s)];
    // Sections wholly outside the visible band are skipped.
    if (sec.bottom() <= top || sec.top >= bottom) continue;
    // A header is wanted while any part of its band, from sec.top to rowsTop, lies in sight;
    // footers are tested the same way against their own band.
    if (sec.headerHeight > 0 && sec.rowsTop() > top && sec.top < bottom) wantedHeaders.push_back(s);
    if (sec.footerHeight > 0 && sec.bottom() > top && sec.rowsBottom() < bottom) wantedFooters.push_back(s);
    // First row whose bottom lies below the top edge, then on while rows start above the bottom edge.
    auto first = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), top) - sec.rowTops.begin();
    // upper_bound finds the first row starting below the top edge, and stepping back one catches a
    // row straddling it. With rowTops 0, 44, 88 and top 50, r becomes 1, the row spanning 44 to
    // 88.
    size_t r = first > 0 ? size_t(first - 1) : 0;
    for (; r < sec.rowTops.size() && sec.rowTops[r] < bottom; ++r)
      if (sec.rowTops[r] + sec.rowHeights[r] > top) wanted.push_back({s, int(r)});
  }

  // binary_search needs wanted sorted by IndexPath's <. The list is built section by section and
  // row by row.
  cells_.recycleUnwanted([&](const IndexPath& ip) { return std::binary_search(wanted.begin(), wanted.end(), ip); });
  auto source = dataSource();
  for (auto& ip : wanted) {
    if (auto shown = cells_.find(ip)) {
      // Cells already shown are only re-framed.
      shown->setFrame(rectForRowAtIndexPath(ip));
      continue;
    }
    auto cell = cells_.adopt(source ? source->cellForRowAtIndexPath(*this, ip) : nullptr, ip);
    cell->setFrame(rectForRowAtIndexPath(ip));
    configureCell(*cell, ip);
    // A newly shown cell picks up the table's selection.
    cell->setSelected(selected_ == ip);
    // Index 0 puts cells beneath the headers, footers and section index, which are added later.
    insertSubview(cell, 0);
    cell->layoutIfNeeded();
    cells_.show(ip, cell);
    // willDisplayCell runs after the cell is framed, configured and laid out.
    if (auto d = delegate()) d->willDisplayCell(*this, *cell, ip);
  }

  auto place = [&](std::map<int, std::shared_ptr<View>>& views, const std::vector<int>& want, bool header) {
    for (auto it = views.begin(); it != views.end();) {
      // Views for sections that are no longer wanted leave the table.
      if (std::find(want.begin(), want.end(), it->first) == want.end()) {
        it->second->removeFromSuperview();
        it = views.erase(it);
      } else {
        ++it;
      }
    }
    auto d = delegate();
    for (int s : want) {
      Rect r = header ? rectForHeaderInSection(s) : rectForFooterInSection(s);
      auto& view = views[s];
      if (!view) {
        // The delegate's view is used first. Otherwise a titled default view is made, whose title
        // may be empty, and in Plain style it gets a grey background.
        view = d ? (header ? d->viewForHeaderInSection(*this, s) : d->viewForFooterInSection(*this, s)) : nullptr;
        if (!view) {
          std::string title =
              source ? (header ? source->titleForHeaderInSection(*this, s) : source->titleForFooterInSection(*this, s))
                     : "";
          auto titled = std::make_shared<TableViewHeaderFooterView>();
          titled->textLabel()->setText(title);
          if (style_ == TableViewStyle::Plain) titled->setBackgroundColor(Color::rgba(247, 247, 247));
          view = titled;
        }
        addSubview(view);
      }
      view->setFrame(r);
    }
  };
  place(headers_, wantedHeaders, true);
  place(footers_, wantedFooters, false);
  // The index is placed last and brought to the front, so it stays above headers and footers.
  placeSectionIndex();
  tiling_ = false;
}

void TableView::configureCell(TableViewCell& cell, const IndexPath& ip) {
  cell.setSeparator(separatorStyle_, separatorColor_, separatorInset_);
  cell.setEditing(editing_);
  // Only deletable rows show the editing control while editing.
  bool control = editing_ && isDeletable(ip);
  cell.setEditingControlShown(control);
  if (control) {
    std::weak_ptr<TableView> weakTable = sharedAs<TableView>();
    std::weak_ptr<TableViewCell> weakCell = cell.sharedAs<TableViewCell>();
    // The callback holds the table and cell weakly and looks up the cell's row when tapped, since
    // the cell may since have moved to another row.
    cell.onEditingControl_ = [weakTable, weakCell] {
      auto table = weakTable.lock();
      auto c = weakCell.lock();
      if (!table || !c) return;
      if (auto at = table->indexPathForCell(*c)) table->showDeleteConfirmation(*at);
    };
  }
}

void TableView::recycleAll() {
  cells_.recycleAll();
  // Header and footer views are dropped, not reused. tile() asks for them again.
  for (auto& [s, view] : headers_) view->removeFromSuperview();
  for (auto& [s, view] : footers_) view->removeFromSuperview();
  headers_.clear();
  footers_.clear();
}

// Every scroll re-tiles.
void TableView::contentOffsetDidChange() { tile(); }

void TableView::layoutSubviews() {
  if (!loaded_) {
    reloadData();
  } else if (bounds().width() != laidOutWidth_) {
    setContentSize({bounds().width(), contentSize().height});
    placeTableHeaderAndFooter();
    for (auto& [ip, cell] : cells_.visible()) cell->setFrame(rectForRowAtIndexPath(ip));
    tile();
  } else {
    tile();
  }
  laidOutWidth_ = bounds().width();
  ScrollView::layoutSubviews();
}

// ---- Reuse

void TableView::registerCellFactory(const std::string& identifier, CellFactory factory) {
  cells_.registerFactory(identifier, std::move(factory));
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  return cells_.dequeue(identifier);
}

// ---- Geometry queries

bool TableView::valid(const IndexPath& ip) {
  ensureLoaded();
  // Any query on an unloaded table first triggers reloadData.
  return ip.section >= 0 && ip.section < int(sections_.size()) && ip.row >= 0 &&
         ip.row < int(sections_[size_t(ip.section)].rowTops.size());
}

int TableView::numberOfSections() {
  ensureLoaded();
  return int(sections_.size());
}

int TableView::numberOfRowsInSection(int section) {
  ensureLoaded();
  if (section < 0 || section >= int(sections_.size())) return 0;
  return int(sections_[size_t(section)].rowTops.size());
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) {
  if (!valid(ip)) return {};
  const Section& sec = sections_[size_t(ip.section)];
  // A row spans the full width of the bounds.
  return {0, sec.rowTops[size_t(ip.row)], bounds().width(), sec.rowHeights[size_t(ip.row)]};
}

Rect TableView::rectForSection(int section) {
  ensureLoaded();
  if (section < 0 || section >= int(sections_.size())) return {};
  const Section& sec = sections_[size_t(section)];
  return {0, sec.top, bounds().width(), sec.bottom() - sec.top};
}

Rect TableView::rectForHeaderInSection(int section) {
  ensureLoaded();
  if (section < 0 || section >= int(sections_.size())) return {};
  const Section& sec = sections_[size_t(section)];
  return {0, sec.top, bounds().width(), sec.headerHeight};
}

Rect TableView::rectForFooterInSection(int section) {
  ensureLoaded();
  if (section < 0 || section >= int(sections_.size())) return {};
  const Section& sec = sections_[size_t(section)];
  return {0, sec.rowsBottom(), bounds().width(), sec.footerHeight};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
  ensureLoaded();
  // Points beside the table, or in header and footer bands, match no row.
  if (p.x < 0 || p.x >= bounds().width()) return std::nullopt;
  for (int s = 0; s < int(sections_.size()); ++s) {
    const Section& sec = sections_[size_t(s)];
    if (p.y < sec.rowsTop() || p.y >= sec.rowsBottom()) continue;
    auto it = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), p.y);
    // With rowTops 0, 44, 88 and y 60, upper_bound lands on index 2, so the row is 1.
    return IndexPath{s, int(it - sec.rowTops.begin()) - 1};
  }
  return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
  return cells_.indexPathOf(cell);
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) {
  ensureLoaded();
  return cells_.find(ip);
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
  ensureLoaded();
  return cells_.cells();
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
  ensureLoaded();
  return cells_.indexPaths();
}

std::shared_ptr<View> TableView::headerViewForSection(int section) {
  ensureLoaded();
  auto it = headers_.find(section);
  return it == headers_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(int section) {
  ensureLoaded();
  auto it = footers_.find(section);
  return it == footers_.end() ? nullptr : it->second;
}

// ---- Selection and scrolling by code

void TableView::selectRowAtIndexPath(std::optional<IndexPath> ip, bool animated, TableViewScrollPosition position) {
  if (ip && !valid(*ip)) return;
  // The old selected cell is unmarked if it is visible.
  if (selected_) {
    if (auto old = cellForRowAtIndexPath(*selected_)) old->setSelected(false, animated);
  }
  selected_ = ip;
  // nullopt just clears the selection.
  if (!ip) return;
  if (auto cell = cellForRowAtIndexPath(*ip)) cell->setSelected(true, animated);
  if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
  if (selected_ != ip) return;
  selected_.reset();
  if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(false, animated);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated) {
  if (!valid(ip)) return;
  Rect row = rectForRowAtIndexPath(ip);
  Rect seen = bounds();
  double y = seen.y();
  switch (position) {
    case TableViewScrollPosition::Top:
      // Top keeps the row clear of the top inset, and Bottom likewise clears the bottom inset.
      y = row.y() - contentInset().top;
      break;
    case TableViewScrollPosition::Middle:
      y = row.midY() - seen.height() / 2;
      break;
    case TableViewScrollPosition::Bottom:
      y = row.maxY() - seen.height() + contentInset().bottom;
      break;
    case TableViewScrollPosition::None:
      // None scrolls only as far as needed. In view 0 to 400, a row at 380 to 424 scrolls to 24,
      // and a fully visible row stays put.
      if (row.y() < seen.y())
        y = row.y();
      else if (row.maxY() > seen.maxY())
        y = row.maxY() - seen.height();
      break;
  }
  // The offset is kept within the scroll limits.
  y = std::clamp(y, minContentOffset().y, maxContentOffset().y);
  setContentOffset({seen.x(), y}, animated);
}

// ---- Editing

void TableView::setEditing(bool editing, bool) {
  // Setting the same value returns early, so a showing delete button stays.
  if (editing == editing_) return;
  editing_ = editing;
  hideDeleteConfirmation();
  for (auto& [ip, cell] : cells_.visible()) {
    configureCell(*cell, ip);
    cell->layoutIfNeeded();
  }
}

bool TableView::isEditable(const IndexPath& ip) {
  auto source = dataSource();
  return source && valid(ip) && source->canEditRowAtIndexPath(*this, ip);
}

bool TableView::isDeletable(const IndexPath& ip) {
  if (!isEditable(ip)) return false;
  auto d = delegate();
  // Without a delegate, every editable row counts as deletable.
  return !d || d->editingStyleForRowAtIndexPath(*this, ip) == TableViewCellEditingStyle::Delete;
}

void TableView::showDeleteConfirmation(const IndexPath& ip) {
  if (!isDeletable(ip)) return;
  auto cell = cellForRowAtIndexPath(ip);
  if (!cell) return;
  // Only one delete button shows at a time.
  hideDeleteConfirmation();
  auto d = delegate();
  std::string title = d ? d->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, ip) : "Delete";
  std::weak_ptr<TableView> weakTable = sharedAs<TableView>();
  const TableViewCell* raw = cell.get();
  cell->showDeleteConfirmation(title, [weakTable, raw] {
    if (auto table = weakTable.lock()) table->commitDelete(raw);
  });
  confirming_ = cell;
}

void TableView::hideDeleteConfirmation() {
  if (auto cell = confirming_.lock()) cell->hideDeleteConfirmation();
  confirming_.reset();
}

// The row is found again at the tap: rows may have moved since the button showed.
void TableView::commitDelete(const TableViewCell* cell) {
  // keep holds the table alive through the data source call.
  auto keep = sharedAs<TableView>();
  std::optional<IndexPath> ip = cell ? indexPathForCell(*cell) : std::nullopt;
  hideDeleteConfirmation();
  auto source = dataSource();
  if (ip && source) source->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, *ip);
}

// ---- Row changes

void TableView::refreshAfterRowChange() {
  // Inside beginUpdates and endUpdates the rebuild waits for the outermost endUpdates.
  if (updateDepth_ > 0) return;
  hideDeleteConfirmation();
  cells_.forgetPress();
  recycleAll();
  buildGeometry();
  Point at = contentOffset(), max = maxContentOffset();
  // If the content shrank, the offset is pulled back to the new maximum, unless the user is
  // dragging.
  if (!isDragging() && at.y > max.y) setContentOffset({at.x, max.y});
  tile();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>&, TableViewRowAnimation) {
  // Which rows are reloaded and the animation are ignored: everything is rebuilt.
  refreshAfterRowChange();
}

void TableView::reloadSections(const std::vector<int>&, TableViewRowAnimation) { refreshAfterRowChange(); }

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
  if (selected_) {
    auto sorted = paths;
    // The sort matters. With the selection at (0,5), inserting (0,6) then (0,2) unsorted leaves it
    // at 6, while sorted, (0,2) moves it to 6 and (0,6) then moves it to 7.
    std::sort(sorted.begin(), sorted.end());
    for (auto& ip : sorted)
      if (ip.section == selected_->section && ip.row <= selected_->row) ++selected_->row;
  }
  refreshAfterRowChange();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
  if (selected_) {
    // A deleted selection is cleared. Otherwise it moves up by the deleted rows above it: with the
    // selection at (1,4) and deletes of (1,0), (1,2) and (0,1), it becomes (1,2).
    if (std::find(paths.begin(), paths.end(), *selected_) != paths.end()) {
      selected_.reset();
    } else {
      int below = int(std::count_if(paths.begin(), paths.end(), [&](const IndexPath& ip) {
        return ip.section == selected_->section && ip.row < selected_->row;
      }));
      selected_->row -= below;
    }
  }
  refreshAfterRowChange();
}

void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
  // Nested calls are counted, and an endUpdates without a matching beginUpdates is ignored.
  if (updateDepth_ > 0 && --updateDepth_ == 0) refreshAfterRowChange();
}

// ---- Touches

bool TableView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  if (&recognizer == swipe_.get()) {
    // While editing, deletion uses the editing control, so the swipe never begins. Otherwise it
    // begins only over a deletable row.
    if (editing_) return false;
    auto ip = indexPathForRowAtPoint(recognizer.locationInView(this));
    return ip && isDeletable(*ip);
  }
  return ScrollView::gestureRecognizerShouldBegin(recognizer);
}

void TableView::dragDidBegin() {
  hideDeleteConfirmation();
  // Starting a drag drops both the delete button and any pending press.
  cells_.release();
}

void TableView::touchesBegan(const TouchSet& touches, const Event&) {
  if (touches.empty()) return;
  // A touch anywhere on the table while a delete button shows only puts the row back.
  if (confirming_.lock()) {
    hideDeleteConfirmation();
    return;
  }
  if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) return;
  auto ip = indexPathForRowAtPoint(touches.front()->locationInView(this));
  if (!ip) return;
  // A touch only marks a press; the row is selected in touchesEnded.
  cells_.press(*ip, touches.front()->locationInWindow());
}

void TableView::touchesMoved(const TouchSet& touches, const Event&) {
  // A press is dropped once cells_.wandered reports the touch has left its press point.
  if (!touches.empty() && cells_.wandered(touches.front()->locationInWindow())) cells_.release();
}

void TableView::touchesEnded(const TouchSet&, const Event&) {
  // The released path is checked again because rows may have changed during the touch.
  if (auto ip = cells_.release(); ip && valid(*ip)) selectByTouch(*ip);
}

void TableView::touchesCancelled(const TouchSet&, const Event&) { cells_.release(); }

void TableView::selectByTouch(const IndexPath& ip) {
  auto keep = sharedAs<TableView>();
  auto d = delegate();
  // Re-tapping the selected row sends no deselect but still sends didSelect.
  if (selected_ && *selected_ != ip) {
    IndexPath old = *selected_;
    deselectRowAtIndexPath(old, false);
    if (d) d->didDeselectRowAtIndexPath(*this, old);
  }
  selected_ = ip;
  if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(true);
  if (d) d->didSelectRowAtIndexPath(*this, ip);
}

// ---- Interface files

PropertyResult TableView::applyProperty(const std::string& key, const platform::base::Record& value) {
  if (key == "rowHeight" || key == "sectionHeaderHeight" || key == "sectionFooterHeight") {
    auto n = nibvalue::number(value);
    if (!n) return PropertyResult::Invalid;
    if (key == "rowHeight")
      setRowHeight(*n);
    else if (key == "sectionHeaderHeight")
      setSectionHeaderHeight(*n);
    else
      setSectionFooterHeight(*n);
  } else if (key == "separatorStyle") {
    auto t = nibvalue::text(value);
    if (!t || (*t != "none" && *t != "singleLine")) return PropertyResult::Invalid;
    setSeparatorStyle(*t == "none" ? TableViewCellSeparatorStyle::None : TableViewCellSeparatorStyle::SingleLine);
  } else if (key == "separatorColor") {
    auto c = nibvalue::color(value);
    if (!c) return PropertyResult::Invalid;
    setSeparatorColor(*c);
  } else if (key == "style") {
    auto t = nibvalue::text(value);
    if (!t || (*t != "plain" && *t != "grouped")) return PropertyResult::Invalid;
    // Only the style and background change. The default header and footer heights chosen in the
    // constructor stay as they were.
    style_ = *t == "plain" ? TableViewStyle::Plain : TableViewStyle::Grouped;
    setBackgroundColor(style_ == TableViewStyle::Plain ? Color::white() : Color::rgba(239, 239, 244));
  } else if (key == "allowsSelection") {
    auto b = nibvalue::flag(value);
    if (!b) return PropertyResult::Invalid;
    setAllowsSelection(*b);
  } else {
    // Keys not handled here go to ScrollView.
    return ScrollView::applyProperty(key, value);
  }
  return PropertyResult::Applied;
}

}  // namespace platform::ui
