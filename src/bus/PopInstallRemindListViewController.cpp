/*
 * Shows a list of choices as a rounded grey table over a dimmed full-window backdrop, with the
 * controller serving as the table's own data source and delegate. initWithListArray stores the
 * texts, the title and the ticked index, forces the view to load and reloads the table, so it has
 * to run before each showing. Picking a row calls selectOption, which hands the index to the
 * receiver method that the title names and then takes the view off its superview. A touch anywhere
 * outside the table closes the list without a choice. The controller itself survives closing and
 * can be filled and shown again.
 */
#include "src/bus/PopInstallRemindListViewController.h"

#include "platform/render/font.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/touch.h"

using platform::base::Color;
using platform::base::Rect;
using platform::render::Font;
using platform::ui::IndexPath;
using platform::ui::localized;
using platform::ui::TableView;

namespace {
// Shared by the table's background and the header band, so the header blends into the list.
const Color kListGrey = Color::rgba(229, 229, 229);
// Used for both the row separators and the header's bottom line.
const Color kLineGrey = Color::rgba(199, 199, 199);
// The header is drawn at this fixed width, not at the table's width.
constexpr double kHeaderWidth = 298;
}  // namespace

PopInstallRemindListViewController::PopInstallRemindListViewController() : platform::ui::ViewController("") {}

void PopInstallRemindListViewController::viewDidLoad() {
  platform::ui::ViewController::viewDidLoad();
  auto root = view();
  const auto size = root->bounds().size;
  root->setBackgroundColor(Color::clear());
  // The dimmed screen behind the list; a touch there closes the list.
  auto dim = platform::ui::makeView<platform::ui::View>(Rect{0, 0, size.width, size.height + 44});
  dim->setBackgroundColor(Color::black());
  dim->setAlpha(0.5);
  dim->setAutoresizingMask(platform::ui::Autoresizing::FlexibleWidth | platform::ui::Autoresizing::FlexibleHeight);
  root->addSubview(dim);

  // Inset 30 points on each side and 100 from the top, and 250 shorter than the root: a 320×568
  // root gives a 260×318 table at (30, 100).
  _tableView = platform::ui::makeView<TableView>(Rect{30, 100, size.width - 60, size.height - 250});
  _tableView->setScrollEnabled(true);
  _tableView->setCornerRadius(8);
  _tableView->setMasksToBounds(true);
  _tableView->setBackgroundColor(kListGrey);
  _tableView->setSeparatorStyle(platform::ui::TableViewCellSeparatorStyle::SingleLine);
  _tableView->setSeparatorColor(kLineGrey);
  // sharedAs needs the controller to be owned by a shared_ptr by the time the view loads.
  auto self = sharedAs<PopInstallRemindListViewController>();
  _tableView->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
  _tableView->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  root->addSubview(_tableView);
}

void PopInstallRemindListViewController::initWithListArray(const std::vector<std::string>& items,
                                                           const std::string& title, int chosen) {
  _itemArr = items;
  _listTitle = title;
  chosen_ = chosen;
  // Calling view() loads the view, which runs viewDidLoad and builds _tableView, so the reload
  // below always has a table to work on.
  view();  // the list exists from here on
  _tableView->reloadData();
}

// ---- the list ----

int PopInstallRemindListViewController::numberOfRowsInSection(TableView&, int) { return int(_itemArr.size()); }

std::shared_ptr<platform::ui::View> PopInstallRemindListViewController::viewForHeaderInSection(TableView&, int) {
  auto header = platform::ui::makeView<platform::ui::View>(Rect{0, 0, kHeaderWidth, kHeaderHeight});
  auto band = platform::ui::makeView<platform::ui::ImageView>(Rect{0, 0, kHeaderWidth, kHeaderHeight});
  band->setBackgroundColor(kListGrey);
  header->addSubview(band);
  // A line of the bold 20-point font needs 24 points: 20 would cut the characters' feet.
  auto title = platform::ui::makeView<platform::ui::Label>(Rect{10, 13, kHeaderWidth, 24});
  title->setFont(Font::boldSystem(20));
  title->setTextColor(Color::black());
  title->setTextAlignment(platform::render::TextAlignment::Left);
  title->setText(localized(_listTitle));
  header->addSubview(title);
  // A 1-point line on the last point of the 50-point header.
  auto line = platform::ui::makeView<platform::ui::View>(Rect{0, 49, kHeaderWidth, 1});
  line->setBackgroundColor(kLineGrey);
  header->addSubview(line);
  return header;
}

std::shared_ptr<platform::ui::TableViewCell> PopInstallRemindListViewController::cellForRowAtIndexPath(
    TableView&, const IndexPath& path) {
  // Each row gets a fresh cell with no reuse, so no tick or text from another row can carry over.
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "MessageBox");
  cell->setBackgroundColor(Color::clear());
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  auto label = cell->textLabel();
  label->setFont(Font::system(18));
  // A row past the stored texts would be left without text.
  if (path.row >= 0 && path.row < int(_itemArr.size())) label->setText(localized(_itemArr[size_t(path.row)]));
  // The default chosen index of -1, or any index outside the list, matches no row, so nothing is
  // ticked.
  if (path.row == chosen_) cell->setAccessoryType(platform::ui::TableViewCellAccessoryType::Checkmark);
  return cell;
}

void PopInstallRemindListViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& path) {
  // The row is not deselected here, because choosing closes the list straight away.
  selectOption(path.row);
}

// ---- choosing ----

void PopInstallRemindListViewController::selectOption(int index) {
  // The list may go with this call: keep it alive until closed.
  auto keep = sharedAs<PopInstallRemindListViewController>();
  // If the settings page has gone, the choice is dropped, but the list still closes.
  if (auto receiver = remindDelegate.lock()) {
    // A title that matches none of the three constants hands the index nowhere.
    if (_listTitle == kIntervalTitle)
      receiver->getSettingTimeInterval(index);
    else if (_listTitle == kTypeTitle)
      receiver->getSettingRemindType(index);
    else if (_listTitle == kStationsTitle)
      receiver->getSettingRemindStations(index);
  }
  close();
}

void PopInstallRemindListViewController::close() {
  // Only the view is removed. The isViewLoaded check avoids loading a view just to take it away
  // again.
  if (isViewLoaded()) view()->removeFromSuperview();
}

void PopInstallRemindListViewController::touchesBegan(const platform::ui::TouchSet& touches,
                                                      const platform::ui::Event& event) {
  // A single touch outside the table is enough to close the list, and the base handler is then
  // skipped.
  for (const auto& touch : touches) {
    auto touched = touch->view();
    // A touch with no view, or one that arrives before the table exists, counts as outside.
    if (!touched || !_tableView || (touched.get() != _tableView.get() && !touched->isDescendantOf(_tableView.get()))) {
      close();
      return;
    }
  }
  // Only touches that all fall on the table or its subviews reach the base handler.
  platform::ui::ViewController::touchesBegan(touches, event);
}
