#pragma once
// A list of map points that a point map lays over the whole window. A tap on
// a row tells the map the row's number (from 0, in the order the map handed
// the rows over) and closes the list; a touch beside the list closes it
// without a choice. The map makes the list once and keeps it, and shows it
// through open: the rows are handed over before each showing and the list's
// view is put over the window. Closing takes the view out of the window.
//
// A row is a record: "_name" (the title), "_address" (the second line, left
// out when missing) and, for the second look (mark 1, which no map picks),
// "name". The delegate is held weakly. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"

class PopListDelegate {
 public:
  virtual ~PopListDelegate() = default;
  virtual void returnBackSelectAdd(long row) = 0;
};

class PopListViewController : public BasicViewController,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 59;

  explicit PopListViewController(std::string interfaceFile = "");
  std::string className() const override { return "PopListViewController"; }

  std::shared_ptr<PopListDelegate> popDelegate() const { return popDelegate_.lock(); }
  void setPopDelegate(std::weak_ptr<PopListDelegate> delegate) { popDelegate_ = std::move(delegate); }
  // The row chosen last, or nothing yet.
  std::optional<platform::ui::IndexPath> selectIndex() const { return selectIndex_; }

  // Replaces the rows, scrolls to the top (animated) and reloads.
  void getPopListData(const std::vector<platform::base::Record>& rows);
  // What a point map's list button does: with no rows, the alert with
  // emptyKey and nothing else; else the list, made on first use for
  // delegate, takes the rows and lies over the whole of the window over is in.
  static void open(std::shared_ptr<PopListViewController>& list, const std::weak_ptr<PopListDelegate>& delegate,
                   const std::vector<platform::base::Record>& rows, const std::string& emptyKey,
                   const platform::ui::View& over);
  // The look of the rows: 1 the second look, anything else the first.
  void getMark(int mark) { mark_ = mark; }

  void viewDidLoad() override;
  // Takes the list's view out of the window; the list stays with its map.
  void backToFatherView() override;
  // The localised "Address List" and the back item (the list is never on a navigation stack).
  void initNav();

  std::shared_ptr<platform::ui::TableView> m_pOptionalTable() const { return table_; }
  const WaitOverlay& m_pProgressHUD() const { return waitOverlay_; }

  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath& path) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath& path) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath& path) override;

  // A touch that begins on the list's own view, beside the table, closes it.
  void touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

 private:
  void initList();

  std::shared_ptr<platform::ui::TableView> table_;
  WaitOverlay waitOverlay_;
  std::vector<platform::base::Record> rows_;
  int mark_ = 0;
  std::weak_ptr<PopListDelegate> popDelegate_;
  std::optional<platform::ui::IndexPath> selectIndex_;
};
