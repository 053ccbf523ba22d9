/*
 * Keeps a seven-character weekday mask, Monday first, in a fixed array and shows it as seven rows,
 * each with a tick button. A tap on a row or on its button goes through selectDate, which reads
 * the day from the button's tag and flips both the tick and the mask entry. passDateSettingData
 * loads a mask, and mask() reads it back. When the page leaves the navigation stack, postMask
 * sends the mask once as a notification.
 */
#include "src/trip/DateSettingViewController.h"

#include <algorithm>
#include <any>

#include "platform/base/notification_center.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view_cell.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"

using platform::base::Color;
using platform::ui::IndexPath;
using platform::ui::TableView;
using platform::ui::TableViewCell;

namespace {

// Row titles are localized from these keys; the index is the mask position, so the order has to
// match the mask (Monday first).
constexpr const char* kDayKeys[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr const char* kCellIdentifier = "MyOrders";
constexpr const char* kTickImage = "rental_cellSelect";

// The tick of a chosen day; no picture for the others. The mark is true while unchosen.
void showTick(CustommButton& button, bool chosen) {
  // The picture and m_pMark always change together, so the mark stays the reverse of what the
  // button shows.
  button.setBackgroundImage(chosen ? platform::render::imageNamed(kTickImage) : nullptr,
                            platform::ui::ControlState::Normal);
  button.m_pMark = !chosen;
}

}  // namespace

DateSettingViewController::DateSettingViewController() : BasicViewController(kClassName) {
  outlets().bind("m_pDateTable", m_pDateTable);
}

void DateSettingViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(Color::rgba(241, 241, 241));
  initNav(platform::ui::localized("Choose date"));
  if (m_pDateTable) {
    auto self = sharedAs<DateSettingViewController>();
    m_pDateTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    m_pDateTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  }
}

void DateSettingViewController::passDateSettingData(const std::string& mask) {
  // Only the characters the mask has are copied. For example, "101" sets Monday, Tuesday and
  // Wednesday and leaves the other four unchanged. No character is checked, so anything other than
  // '1' draws as unticked.
  for (size_t i = 0; i < std::min<size_t>(mask.size(), 7); ++i) m_pDateMarkAry[i] = mask[i];
  if (m_pDateTable) m_pDateTable->reloadData();
}

std::string DateSettingViewController::mask() const { return {m_pDateMarkAry.begin(), m_pDateMarkAry.end()}; }

// Leaving by the back item and by the drag-back gesture are one: both pop.
void DateSettingViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  auto nav = navigationController();
  // The page counts as leaving when it has no navigation controller or is no longer in its stack.
  // A page that is only covered by a pushed page is still in the stack and posts nothing.
  const bool leaving = !nav || std::none_of(nav->viewControllers().begin(), nav->viewControllers().end(),
                                            [this](const auto& page) { return page.get() == this; });
  if (leaving) postMask();
}

void DateSettingViewController::postMask() {
  // posted_ makes sure the mask is sent at most once, even if the page disappears again.
  if (posted_) return;
  posted_ = true;
  platform::base::NotificationCenter::defaultCenter().post(kNoticeDateChange, mask());
}

void DateSettingViewController::selectDate(CustommButton& button) {
  // The tag holds the day. For example, tag 203 becomes index 3, which is Thursday. Tags outside
  // 200 to 206 are ignored and leave the mask unchanged.
  m_iSelectDate = button.tag() - kButtonTagBase;
  if (m_iSelectDate < 0 || m_iSelectDate >= 7) return;
  // m_pMark is true while the day is unchosen, so its value is exactly the new "chosen" state.
  const bool choose = button.m_pMark;
  showTick(button, choose);
  m_pDateMarkAry[size_t(m_iSelectDate)] = choose ? '1' : '0';
}

// ---- table ----

std::shared_ptr<TableViewCell> DateSettingViewController::cellForRowAtIndexPath(TableView& table,
                                                                                const IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  // A reused cell is searched for its tick button; a cell without one is replaced with a freshly
  // built cell.
  std::shared_ptr<CustommButton> check;
  if (cell) {
    for (const auto& sub : cell->contentView()->subviews())
      if (auto button = std::dynamic_pointer_cast<CustommButton>(sub)) check = button;
  }
  if (!cell || !check) {
    cell = std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Default, kCellIdentifier);
    const double width = platform::ui::Application::shared().screenSize().width;
    check = CustommButton::create();
    // The button sits at the same proportional x on every screen width. For example, it is at 270
    // on a 320-point screen and at about 316.4 on a 375-point screen.
    check->setFrame({270 * width / 320, 12.5, 24, 24});
    // The handler holds the page weakly, so a tap after the page is gone does nothing.
    std::weak_ptr<DateSettingViewController> weak = sharedAs<DateSettingViewController>();
    check->addTarget(
        weak,
        [weak](platform::ui::Control& sender, const platform::ui::Event*) {
          if (auto self = weak.lock()) self->selectDate(static_cast<CustommButton&>(sender));
        },
        platform::ui::ControlEvent::TouchUpInside);
    cell->contentView()->addSubview(check);
  }
  // The row is clamped to 0–6, so the day-key and mask lookups stay in range.
  const int row = std::clamp(indexPath.row, 0, 6);
  // The tag is rewritten on every reuse, so a recycled button always toggles the day of its
  // current row.
  check->setTag(row + kButtonTagBase);
  showTick(*check, m_pDateMarkAry[size_t(row)] == '1');
  cell->textLabel()->setText(platform::ui::localized(kDayKeys[row]));
  cell->textLabel()->setFont(platform::render::Font::system(18));
  cell->textLabel()->setBackgroundColor(Color::clear());
  cell->setBackgroundColor(Color::clear());
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  return cell;
}

// A tap anywhere on the row toggles its day.
void DateSettingViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  auto cell = table.cellForRowAtIndexPath(indexPath);
  if (!cell) return;
  // The first tick button found is toggled, just as a tap on the button itself would do.
  for (const auto& sub : cell->contentView()->subviews())
    if (auto button = std::dynamic_pointer_cast<CustommButton>(sub)) return selectDate(*button);
}
