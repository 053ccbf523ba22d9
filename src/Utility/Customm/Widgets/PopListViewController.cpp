/*
 * Shows a bordered table of records over the whole window and reports the chosen row to a weakly
 * held delegate. open hands the rows to getPopListData, which loads the view so that initList has
 * already made the table. The rows, cells and heights of the table all read rows_. A choice or a
 * touch beside the table ends in backToFatherView, which removes the view but keeps the
 * controller. mark_ picks the camera look, with an icon, or the place look, with an address line.
 */
#include "src/Utility/Customm/Widgets/PopListViewController.h"

#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/window.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/PopListRow.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"

using platform::base::Color;
using platform::base::Record;
using platform::base::Rect;
using platform::render::Font;
using platform::ui::IndexPath;
using platform::ui::TableView;
using platform::ui::TableViewCell;

namespace {
constexpr int kVideoTag = 1111;
}

PopListViewController::PopListViewController(std::string interfaceFile)
    : BasicViewController(std::move(interfaceFile)) {}

// ---- loading ----

void PopListViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  // The map stays visible around the list.
  view()->setBackgroundColor(Color::clear());
  initList();
}

void PopListViewController::initList() {
  auto screen = platform::ui::Application::shared().screenSize();
  const auto origin = view()->frame().origin;
  // The table sits 22 pt in from each side and 69 pt below the view's top; its size is the screen
  // less 44 pt across and 94 pt down.
  table_ = platform::ui::makeView<TableView>(
      Rect{origin.x + 22, origin.y + 49 + 20, screen.width - 44, screen.height - 44 - 50});
  // The controller serves as both data source and delegate of its own table, so it hands the table
  // a shared pointer to itself.
  auto self = std::static_pointer_cast<PopListViewController>(sharedAs<BasicViewController>());
  table_->setDataSource(self);
  table_->setDelegate(self);
  table_->setBorderWidth(1);
  table_->setBorderColor(Color::rgba(196, 196, 196));
  table_->setCornerRadius(0);
  table_->setMasksToBounds(true);
  table_->setBackgroundColor(Color::white());
  view()->addSubview(table_);
}

void PopListViewController::initNav() { BasicViewController::initNav(platform::ui::localized("Address List")); }

// ---- showing ----

void PopListViewController::getPopListData(const std::vector<Record>& rows) {
  rows_ = rows;
  view();  // the table exists from here on
  // Goes back to the top, so a list shown again does not open where it was last left.
  table_->setContentOffset(table_->minContentOffset(), true);
  table_->reloadData();
}

void PopListViewController::open(std::shared_ptr<PopListViewController>& list,
                                 const std::weak_ptr<PopListDelegate>& delegate, const std::vector<Record>& rows,
                                 const std::string& emptyKey, const platform::ui::View& over) {
  if (rows.empty()) {
    ExamplesOfobjects::showMessageAlert(AlertText::key(emptyKey));
    return;
  }
  // Made once per caller-held pointer; later opens reuse it and keep the delegate given the first
  // time.
  if (!list) {
    list = std::make_shared<PopListViewController>();
    list->setPopDelegate(delegate);
  }
  list->getPopListData(rows);
  auto window = over.window();
  // With no window the rows are still taken, but nothing is shown.
  if (!window) return;
  list->view()->setFrame(window->bounds());
  window->addSubview(list->view());
}

// ---- rows ----

int PopListViewController::numberOfRowsInSection(TableView&, int) { return int(rows_.size()); }

std::shared_ptr<TableViewCell> PopListViewController::cellForRowAtIndexPath(TableView&, const IndexPath& path) {
  // Rows are few: each is made anew rather than reused.
  auto cell = std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Subtitle, "MessageBox");
  // With mark_ 1 the record is read as a camera, which has no detail.
  const auto row = PopListRow::fromRecord(rows_[size_t(path.row)], mark_ == 1);
  auto title = cell->textLabel();
  if (mark_ == 1) {
    auto video = platform::ui::makeView<platform::ui::ImageView>(Rect{11, 12, 30, 30});
    video->setImage(platform::render::imageNamed("trafficeye_video.png"));
    video->setTag(kVideoTag);
    cell->contentView()->addSubview(video);
    // The leading spaces keep the title clear of the icon, which spans x 11 to 41.
    title->setText("       " + row.title);
  } else {
    title->setText(row.title);
    // A place with no address leaves the subtitle empty, and heightForRowAtIndexPath then gives
    // the plain row height.
    if (!row.detail.empty()) {
      auto detail = cell->detailTextLabel();
      detail->setText(row.detail);
      detail->setTextColor(UICustomColor::hexStringToColor("2d6cb1", 1));
      detail->setFont(Font::system(13));
      detail->setNumberOfLines(2);
    }
  }
  title->setFont(Font::boldSystem(17));
  title->setTextColor(Color::black());
  title->setBackgroundColor(Color::clear());
  title->setNumberOfLines(2);
  cell->setAccessoryType(platform::ui::TableViewCellAccessoryType::DisclosureIndicator);
  return cell;
}

double PopListViewController::heightForRowAtIndexPath(TableView& table, const IndexPath& path) {
  // The second line's text measured on one line, in its font, as the row's cell shows it.
  auto cell = cellForRowAtIndexPath(table, path);
  auto detail = cell->detailTextLabel();
  // Without detail text the row keeps the fixed 59 pt.
  if (!detail || detail->text().empty()) return kRowHeight;
  return kRowHeight + detail->makeLayout(0).size().height;
}

// ---- choosing ----

void PopListViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  waitOverlay_.show(view());
  // Stored before the delegate runs, so selectIndex already reports the row during the callback.
  selectIndex_ = path;
  // If the delegate is gone, nothing is reported, but the list still closes.
  if (auto delegate = popDelegate_.lock()) delegate->returnBackSelectAdd(path.row);
  table.deselectRowAtIndexPath(path, true);
  backToFatherView();
  waitOverlay_.hide();
}

void PopListViewController::touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::Event& event) {
  for (const auto& touch : touches) {
    // Only touches whose view is the backdrop itself close the list; touches inside the table have
    // the table or a cell as their view.
    if (touch->view() == view()) {
      backToFatherView();
      return;
    }
  }
  BasicViewController::touchesBegan(touches, event);
}

void PopListViewController::backToFatherView() {
  // Testing isViewLoaded avoids loading the view only to remove it.
  if (isViewLoaded()) view()->removeFromSuperview();
}
