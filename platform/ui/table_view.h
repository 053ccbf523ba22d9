#pragma once
// A scrolling list of rows in sections, plain or grouped. The data source
// says how many rows there are and builds each row's cell; the delegate
// gives heights, header and footer views, and hears selection and the
// scroll events. Both are held weakly. Row heights are asked for every row
// on a reload, but cells are built only for the rows in sight and are reused
// by identifier as rows scroll out, so a list of thousands costs no more
// than a screenful.
//
// A tap on a row highlights it while the finger is down and then selects
// it (didSelectRowAtIndexPath); a drag scrolls instead. Touches on cells
// reach the table through the responder chain, so a subclass that overrides
// touchesBegan/Moved/Ended/Cancelled (calling the table's own first) sees
// every touch on its rows. Rows the data source calls editable can be
// deleted: a left swipe on the row (or the delete control in editing mode)
// shows a delete button on the row; tapping it calls commitEditingStyle,
// and any other touch on the table hides it. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/index_path.h"
#include "platform/ui/list_cells.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view_cell.h"

namespace platform::ui {

class TableView;
class Nib;
class SwipeGestureRecognizer;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
// Row changes are applied at once; the animation names are kept for callers.
enum class TableViewRowAnimation { None, Fade, Right, Left, Top, Bottom, Middle, Automatic };

// A delegate height that leaves the choice to the table: rows take the
// table's rowHeight; a header or footer is sectionHeaderHeight (or
// sectionFooterHeight) when it has a title, else 0 in a plain table and 10 in
// a grouped one. A section with a header view of its own needs its height.
inline constexpr double kTableViewAutomaticDimension = -1;

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSectionsInTableView(TableView&) { return 1; }
  virtual int numberOfRowsInSection(TableView&, int /*section*/) { return 0; }
  virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) { return nullptr; }
  virtual std::string titleForHeaderInSection(TableView&, int /*section*/) { return ""; }
  virtual std::string titleForFooterInSection(TableView&, int /*section*/) { return ""; }
  // The section index along the right edge ("A" … "Z"); none when empty.
  virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView&) { return {}; }
  // The section a touch on an index title scrolls to; a negative answer scrolls nowhere.
  virtual int sectionForSectionIndexTitle(TableView&, const std::string& /*title*/, int index) { return index; }
  // Rows can be deleted only where this says so.
  virtual bool canEditRowAtIndexPath(TableView&, const IndexPath&) { return false; }
  virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath&) {}
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  virtual double heightForRowAtIndexPath(TableView&, const IndexPath&) { return kTableViewAutomaticDimension; }
  virtual double heightForHeaderInSection(TableView&, int /*section*/) { return kTableViewAutomaticDimension; }
  virtual double heightForFooterInSection(TableView&, int /*section*/) { return kTableViewAutomaticDimension; }
  virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, int /*section*/) { return nullptr; }
  virtual std::shared_ptr<View> viewForFooterInSection(TableView&, int /*section*/) { return nullptr; }
  virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
  virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) {}
  virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
  virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, const IndexPath&) {
    return TableViewCellEditingStyle::Delete;
  }
  virtual std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) {
    return "Delete";
  }
};

// The view a section title is shown in.
class TableViewHeaderFooterView : public View {
 public:
  TableViewHeaderFooterView();
  std::string className() const override { return "TableViewHeaderFooterView"; }
  std::shared_ptr<Label> textLabel() const;
  void layoutSubviews() override;

 private:
  std::shared_ptr<Label> label_;
};

class TableSectionIndex;

class TableView : public ScrollView {
 public:
  explicit TableView(TableViewStyle style = TableViewStyle::Plain);
  ~TableView() override;
  std::string className() const override { return "TableView"; }

  TableViewStyle style() const { return style_; }
  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
  // Also the scroll view's delegate.
  std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height);
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double height) { sectionHeaderHeight_ = height; }
  double sectionFooterHeight() const { return sectionFooterHeight_; }
  void setSectionFooterHeight(double height) { sectionFooterHeight_ = height; }
  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle style);
  const platform::base::Color& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const platform::base::Color& color);
  // Where separators start from the left edge.
  double separatorInset() const { return separatorInset_; }
  void setSeparatorInset(double left);
  // Above the first section and below the last; their heights are their frames'.
  std::shared_ptr<View> tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(std::shared_ptr<View> view);
  std::shared_ptr<View> tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(std::shared_ptr<View> view);
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
  bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
  void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }

  bool isEditing() const { return editing_; }
  void setEditing(bool editing, bool animated = false);

  // Asks the data source again for everything; visible cells go back to the
  // reuse pool and the selection is cleared.
  void reloadData();
  // The data source has already changed: these bring the table in line.
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
  void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
  void beginUpdates();
  void endUpdates();

  // Reuse: the pool first, then a registered factory, then a cell prototype
  // of an interface file; null when none knows the identifier.
  using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;
  void registerCellFactory(const std::string& identifier, CellFactory factory);
  // The file is held weakly: the screen that loaded it keeps it (the file's
  // tree holds this view, so holding the file here would hold itself).
  void setCellPrototypes(const std::shared_ptr<const Nib>& nib) { cells_.setPrototypes(nib); }
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

  int numberOfSections();
  int numberOfRowsInSection(int section);
  // In the table's content coordinates; an empty rectangle for a row that does not exist.
  platform::base::Rect rectForRowAtIndexPath(const IndexPath& indexPath);
  platform::base::Rect rectForSection(int section);
  platform::base::Rect rectForHeaderInSection(int section);
  platform::base::Rect rectForFooterInSection(int section);
  std::optional<IndexPath> indexPathForRowAtPoint(platform::base::Point point);
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
  // Only rows in sight have cells; null for others.
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
  std::vector<std::shared_ptr<TableViewCell>> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleRows();
  std::shared_ptr<View> headerViewForSection(int section);
  std::shared_ptr<View> footerViewForSection(int section);

  // By code: the delegate hears nothing.
  void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position);
  void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

  std::shared_ptr<SwipeGestureRecognizer> swipeToDeleteRecognizer() const { return swipe_; }
  // The section index, asked of the data source at every reload; null while it has no titles.
  std::shared_ptr<TableSectionIndex> sectionIndexView() const { return sectionIndex_; }

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;
  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
  void layoutSubviews() override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 protected:
  void contentOffsetDidChange() override;
  void dragDidBegin() override;
  void didMoveToSuperview() override;

 private:
  struct Section {
    double top = 0;
    double headerHeight = 0;
    double footerHeight = 0;
    std::vector<double> rowTops;
    std::vector<double> rowHeights;
    double rowsTop() const { return top + headerHeight; }
    double rowsBottom() const { return rowTops.empty() ? rowsTop() : rowTops.back() + rowHeights.back(); }
    double bottom() const { return rowsBottom() + footerHeight; }
  };

  void ensureLoaded();
  void ensureSwipe();
  void buildGeometry();
  void tile();
  void configureCell(TableViewCell& cell, const IndexPath& indexPath);
  void recycleAll();
  void placeTableHeaderAndFooter();
  double automaticHeaderHeight(int section, bool header);
  bool isEditable(const IndexPath& indexPath);
  bool isDeletable(const IndexPath& indexPath);
  void showDeleteConfirmation(const IndexPath& indexPath);
  void hideDeleteConfirmation();
  void commitDelete(const TableViewCell* cell);
  void selectByTouch(const IndexPath& indexPath);
  void refreshAfterRowChange();
  bool valid(const IndexPath& indexPath);
  void reloadSectionIndex();
  void placeSectionIndex();

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> delegate_;
  double rowHeight_ = 44;
  double sectionHeaderHeight_;
  double sectionFooterHeight_;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
  platform::base::Color separatorColor_ = platform::base::Color::rgba(200, 199, 204);
  double separatorInset_ = 15;
  std::shared_ptr<View> tableHeaderView_;
  std::shared_ptr<View> tableFooterView_;
  bool allowsSelection_ = true;
  bool allowsSelectionDuringEditing_ = false;
  bool editing_ = false;

  bool loaded_ = false;
  bool tiling_ = false;
  int updateDepth_ = 0;
  double laidOutWidth_ = -1;
  std::vector<Section> sections_;
  ListCells<TableViewCell> cells_;
  std::map<int, std::shared_ptr<View>> headers_;
  std::map<int, std::shared_ptr<View>> footers_;
  std::optional<IndexPath> selected_;
  std::weak_ptr<TableViewCell> confirming_;
  std::shared_ptr<SwipeGestureRecognizer> swipe_;
  std::shared_ptr<TableSectionIndex> sectionIndex_;
};

}  // namespace platform::ui
