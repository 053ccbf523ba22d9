/*
 * Lists the vehicles kept in VehicleFile as table rows and switches between browsing them and
 * deleting them. viewWillAppear reads the file again each time, so changes made in the vehicle
 * form show on return. The records stay a Record array, and only the plate is read out for a row.
 * toggleEdit and commitEditingStyle keep three things in step: the table's editing flag, whether
 * the add button and each visible row's edit button are hidden, and the right item's title. Row
 * taps and edit buttons push the details form with the row's record or the vehicle form with its
 * index.
 */
#include "src/driving/IllegalQueriesViewController.h"

#include "platform/device/usage_report.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/driving/AddVehicleViewController.h"
#include "src/driving/CarOwnerViews.h"
#include "src/driving/DrivingValues.h"
#include "src/driving/QueriesDetailsViewController.h"
#include "src/driving/VehicleFile.h"

using platform::base::Color;
using platform::base::Rect;
using platform::ui::IndexPath;
using platform::ui::localized;

namespace {
// Used as the usage-report page name; begin and end must pass the same text for the visit to pair
// up.
constexpr const char* kPageName = "违章查询";
// showEditControls finds each row's edit button again by this tag, so no other subview of a cell's
// content should carry it.
constexpr int kEditButtonTag = 301;
}  // namespace

IllegalQueriesViewController::IllegalQueriesViewController() {
  // Below the navigation bar, as the screens on the screen base are: the first row is not under it.
  setEdgesForExtendedLayout(platform::ui::RectEdge::None);
}

void IllegalQueriesViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(carowner::pageColor());
  navigationItem().setTitle(localized("Driving Record"));
  // The callbacks capture a weak pointer; a strong capture would make the screen own itself
  // through its own buttons.
  std::weak_ptr<IllegalQueriesViewController> weak = sharedAs<IllegalQueriesViewController>();
  navigationItem().setLeftBarButtonItem(CustomView::backBarButtonWithTarget(weak, [weak] {
    if (auto self = weak.lock())
      if (auto nav = self->navigationController()) nav->popViewControllerAnimated(true);
  }));
  // The item starts titled "Search" and becomes "Edit" or "Done" only once toggleEdit runs.
  auto right = CustomView::rightBarButton(weak, localized("Search"), Color::white(), nullptr, [weak] {
    if (auto self = weak.lock()) self->toggleEdit();
  });
  // Kept so setRightTitle can retitle it; if the custom view is not a Button the pointer is null
  // and retitling does nothing.
  n_pEditBtn = std::dynamic_pointer_cast<platform::ui::Button>(right->customView());
  navigationItem().setRightBarButtonItem(right);

  const auto size = view()->bounds().size;
  m_pIllegalQueriesTable = std::make_shared<platform::ui::TableView>(platform::ui::TableViewStyle::Grouped);
  m_pIllegalQueriesTable->setFrame(Rect{0, 0, size.width, size.height});
  m_pIllegalQueriesTable->setAutoresizingMask(platform::ui::Autoresizing::FlexibleWidth |
                                              platform::ui::Autoresizing::FlexibleHeight);
  m_pIllegalQueriesTable->setBackgroundColor(carowner::pageColor());
  m_pIllegalQueriesTable->setDataSource(weakAs<IllegalQueriesViewController>());
  m_pIllegalQueriesTable->setDelegate(weakAs<IllegalQueriesViewController>());
  view()->addSubview(m_pIllegalQueriesTable);

  // The add button sits under the rows (the table's footer), or at the top when there are none.
  auto footer = platform::ui::makeView<platform::ui::View>(Rect{0, 0, size.width, 63});
  m_pAddCarBtn = platform::ui::Button::create();
  m_pAddCarBtn->setFrame(Rect{11, 15, size.width - 22, 48});
  m_pAddCarBtn->setBackgroundColor(Color::white());
  m_pAddCarBtn->setTitle(localized("Add your vehicle"));
  m_pAddCarBtn->setTitleColor(Color::rgba(117, 117, 117));
  m_pAddCarBtn->setFont(platform::render::Font::system(16));
  auto plus = platform::ui::makeView<platform::ui::ImageView>(Rect{12, 14, 20, 20});
  plus->setImage(platform::render::imageNamed("illegal_add"));
  m_pAddCarBtn->addSubview(plus);
  // x = size.width - 46 inside a button size.width - 22 wide puts the 9-point arrow 24 points from
  // the button's right edge, leaving 15 points after it.
  auto arrow = platform::ui::makeView<platform::ui::ImageView>(Rect{size.width - 22 - 24, 16, 9, 16});
  arrow->setImage(platform::render::imageNamed("Customm_arrow"));
  m_pAddCarBtn->addSubview(arrow);
  // Row -1 means a new vehicle, so pushToAddCarNumberPage passes no row to the form.
  carowner::onTap(m_pAddCarBtn, weak, [weak] {
    if (auto self = weak.lock()) self->pushToAddCarNumberPage(-1);
  });
  footer->addSubview(m_pAddCarBtn);
  m_pIllegalQueriesTable->setTableFooterView(footer);
}

void IllegalQueriesViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  platform::device::UsageReport::beginLogPageView(kPageName);
  // Reading here rather than in viewDidLoad picks up vehicles added or changed in the form once it
  // is popped.
  getIlleageData();
}

void IllegalQueriesViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  platform::device::UsageReport::endLogPageView(kPageName);
}

void IllegalQueriesViewController::getIlleageData() {
  m_pCarMsgDataAry = VehicleFile::read();
  // Before viewDidLoad there is no table yet, but the list is still read.
  if (m_pIllegalQueriesTable) m_pIllegalQueriesTable->reloadData();
}

void IllegalQueriesViewController::pushToAddCarNumberPage(int row) {
  auto form = std::make_shared<AddVehicleViewController>();
  if (row >= 0) form->getMsgMark(1, row);
  if (auto nav = navigationController()) nav->pushViewController(form, true);
}

void IllegalQueriesViewController::setRightTitle(const std::string& key) {
  if (n_pEditBtn) n_pEditBtn->setTitle(localized(key));
}

void IllegalQueriesViewController::showEditControls(bool shown) {
  if (m_pAddCarBtn) m_pAddCarBtn->setHidden(!shown);
  // Only visible cells are touched; cells made later take their hidden state from
  // table.isEditing() in cellForRowAtIndexPath.
  for (auto& cell : m_pIllegalQueriesTable->visibleCells())
    if (auto edit = cell->contentView()->viewWithTag(kEditButtonTag)) edit->setHidden(!shown);
}

void IllegalQueriesViewController::toggleEdit() {
  editTouched_ = true;
  // An empty list always leads to the non-editing state, so editing never starts with no rows.
  if (m_pCarMsgDataAry.empty() || m_pIllegalQueriesTable->isEditing()) {
    m_pIllegalQueriesTable->setEditing(false, true);
    showEditControls(true);
    setRightTitle("Edit");
    return;
  }
  // Editing hides the add button and the edit buttons, leaving only the delete controls to act on
  // rows.
  m_pIllegalQueriesTable->setEditing(true, true);
  showEditControls(false);
  setRightTitle("Done");
}

// ---- the table ----

int IllegalQueriesViewController::numberOfRowsInSection(platform::ui::TableView&, int) {
  return int(m_pCarMsgDataAry.size());
}

std::shared_ptr<platform::ui::TableViewCell> IllegalQueriesViewController::cellForRowAtIndexPath(
    platform::ui::TableView& table, const IndexPath& indexPath) {
  // A fresh cell is made on every call, never dequeued, so the subviews added below do not pile up
  // on a reused cell.
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "VEHICLE");
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  // A row past the list gives a blank cell instead of reading out of range.
  if (size_t(indexPath.row) >= m_pCarMsgDataAry.size()) return cell;
  const auto& vehicle = m_pCarMsgDataAry[size_t(indexPath.row)];
  const double width = table.bounds().size.width;
  auto icon = platform::ui::makeView<platform::ui::ImageView>(Rect{15, 14, 20, 20});
  icon->setImage(platform::render::imageNamed("fav_icon"));
  cell->contentView()->addSubview(icon);
  // A record that does not read as a Vehicle shows only the prefix, with an empty plate.
  cell->contentView()->addSubview(makeLabel(
      Rect{45, 0, width - 110, 48}, platform::render::Font::system(17), Color::black(),
      localized("EnglishBlank") + carowner::Vehicle::fromRecord(vehicle).value_or(carowner::Vehicle{}).plate));
  auto edit = platform::ui::Button::create();
  edit->setFrame(Rect{width - 60, 4, 40, 40});
  edit->setImage(platform::render::imageNamed("illegal_edit"));
  edit->setTag(kEditButtonTag);
  edit->setHidden(table.isEditing());
  // The row is captured by value; after a delete, reloadData rebuilds the cells, so each button
  // again carries its current row.
  const int row = indexPath.row;
  std::weak_ptr<IllegalQueriesViewController> weak = sharedAs<IllegalQueriesViewController>();
  carowner::onTap(edit, weak, [weak, row] {
    if (auto self = weak.lock()) self->pushToAddCarNumberPage(row);
  });
  cell->contentView()->addSubview(edit);
  return cell;
}

void IllegalQueriesViewController::commitEditingStyle(platform::ui::TableView& table,
                                                      platform::ui::TableViewCellEditingStyle style,
                                                      const IndexPath& indexPath) {
  if (style != platform::ui::TableViewCellEditingStyle::Delete) return;
  if (indexPath.row < 0 || size_t(indexPath.row) >= m_pCarMsgDataAry.size()) return;
  // The record is removed by index, so the rows after it move up by one.
  m_pCarMsgDataAry.erase(size_t(indexPath.row));
  // The file is rewritten at once, so the next read in viewWillAppear already sees the deletion.
  VehicleFile::write(m_pCarMsgDataAry);
  // Deleting the last vehicle ends editing and shows the add button again. The title changes only
  // if toggleEdit has run before, so an untouched "Search" title stays.
  if (m_pCarMsgDataAry.empty()) {
    table.setEditing(false, true);
    showEditControls(true);
    if (editTouched_) setRightTitle("Edit");
  }
  table.reloadData();
}

void IllegalQueriesViewController::didSelectRowAtIndexPath(platform::ui::TableView&, const IndexPath& indexPath) {
  if (indexPath.row < 0 || size_t(indexPath.row) >= m_pCarMsgDataAry.size()) return;
  auto form = std::make_shared<QueriesDetailsViewController>();
  // The whole vehicle record, not just the plate, is handed to the details form.
  form->getCarMsg(m_pCarMsgDataAry[size_t(indexPath.row)]);
  if (auto nav = navigationController()) nav->pushViewController(form, true);
}
