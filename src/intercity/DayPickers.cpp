/*
 * Builds the two day choosers of the intercity screens: a wheel of coming days in a bottom sheet,
 * and a horizontal strip of square day cells. Both report through the notification centre. The
 * wheel posts kSelectDateNotice with its row as text, which FormDayWheel parses back into an int
 * for its caller. The strip posts kUpdateDayNotice with the tapped IndexPath, which a day list
 * observes. Row or item i always means i days from now, through dayOffsetDate, so wheel rows,
 * strip cells and query texts agree.
 */
#include "src/intercity/DayPickers.h"

#include <any>

#include "platform/base/notification_center.h"
#include "platform/base/record_reader.h"
#include "platform/render/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view_layout.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/UICustommSystemTime.h"
#include "src/Utility/Customm/Widgets/BottomSheet.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/intercity/IntercityCommon.h"

using platform::base::Color;
using platform::base::Rect;
using platform::ui::IndexPath;
using platform::ui::Label;
using platform::ui::View;

namespace {

const Color kChosen = Color::rgba(0xe2, 0xa0, 0x42);
const Color kDayPickerSeparator = Color::rgba(32, 123, 25);

enum Tag { kDayTag = 1111, kWeekdayTag = 2222, kSeparatorTag = 5555, kBackdropTag = 111 };

platform::base::Size screenSize() { return platform::ui::Application::shared().screenSize(); }

std::shared_ptr<Label> label(Rect frame, const platform::render::Font& font, Color color) {
  return makeLabel(frame, font, color, "", platform::render::TextAlignment::Center);
}

// The strip's cells side by side from the leading edge, one row of them.
class DayStripLayout : public platform::ui::CollectionViewLayout {
 public:
  // One square cell per item of section 0, so the strip is one row wide: 30 days give 30 ×
  // kCellSize by kCellSize.
  platform::base::Size collectionViewContentSize() const override {
    auto view = collectionView();
    const int count = view ? view->numberOfItemsInSection(0) : 0;
    return {CustommSelectDate::kCellSize * count, CustommSelectDate::kCellSize};
  }
  std::vector<platform::ui::CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
      const Rect& rect) const override {
    std::vector<platform::ui::CollectionViewLayoutAttributes> out;
    auto view = collectionView();
    const int count = view ? view->numberOfItemsInSection(0) : 0;
    // Every cell is checked, and only those overlapping the rect horizontally are returned; the
    // cost grows with the day count.
    for (int i = 0; i < count; ++i) {
      auto a = *layoutAttributesForItemAtIndexPath({0, i});
      if (a.frame.maxX() > rect.minX() && a.frame.minX() < rect.maxX()) out.push_back(a);
    }
    return out;
  }
  std::optional<platform::ui::CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const IndexPath& indexPath) const override {
    platform::ui::CollectionViewLayoutAttributes a;
    a.indexPath = indexPath;
    // Item i sits at x = i × kCellSize, y = 0, so a frame depends only on the index.
    a.frame = {CustommSelectDate::kCellSize * indexPath.item(), 0, CustommSelectDate::kCellSize,
               CustommSelectDate::kCellSize};
    return a;
  }
  // No bounds change, scrolling included, redoes the layout, since no frame depends on the bounds.
  bool shouldInvalidateLayoutForBoundsChange(const Rect&) const override { return false; }
};

}  // namespace

// Offset 0 is the moment of the call, so every day text follows the device clock at that time.
platform::text::TimePoint dayOffsetDate(int offset) { return platform::text::addDays(platform::text::now(), offset); }
std::string dayOffsetQueryText(int offset) { return UICustommSystemTime::calculateWeek(dayOffsetDate(offset)); }
std::string dayOffsetDisplayText(int offset) {
  return UICustommSystemTime::calculateOfWeekDay(dayOffsetDate(offset), intercity::textLocale());
}

// ---- the next-days wheel

NewDatePicker::NewDatePicker() = default;

void NewDatePicker::viewDidLoad() {
  initBackground();
  initUI();
  initPickList();
}

// The overlay covers its opener's view, whose height is the screen's less the
// bars above and below it: the dimming fills the overlay and the panel sits on
// its bottom, both following the overlay when the opener sizes it, so the
// wheel stays on the screen whatever bars the opener has.
void NewDatePicker::initBackground() {
  const auto screen = screenSize();
  const auto bounds = view()->bounds();
  view()->setBackgroundColor(Color::clear());
  // The panel grows with the screen height: on a screen 568 high it is 280 + 30 = 310.
  const double panel = screen.height * 280 / 568 + 30;
  auto layers = addSheetLayers(*view(), {0, 0, bounds.width(), bounds.height()},
                               {0, bounds.height() - panel, bounds.width(), panel});
  layers.dimming->setTag(kBackdropTag);
  layers.dimming->setAutoresizingMask(platform::ui::Autoresizing::FlexibleWidth |
                                      platform::ui::Autoresizing::FlexibleHeight);
  layers.panel->setAutoresizingMask(platform::ui::Autoresizing::FlexibleWidth |
                                    platform::ui::Autoresizing::FlexibleTopMargin);
  pickerBgView = layers.panel;
  LocalCfg::changeCtrl(pickerBgView, 0, 130 / 255.0f, 130 / 255.0f, 129 / 255.0f, 1);
}

void NewDatePicker::initUI() {
  const double width = screenSize().width;
  std::weak_ptr<NewDatePicker> weak = sharedAs<NewDatePicker>();
  // Each button calls its action through a weak pointer, so a tap after the picker is gone does
  // nothing.
  auto button = [&](const char* key, Rect frame, void (NewDatePicker::*action)()) {
    auto b = platform::ui::Button::create();
    b->setFrame(frame);
    b->setTitle(platform::ui::localized(key));
    b->setTitleColor(kAppBlue);
    b->addTarget(
        weak,
        [weak, action](platform::ui::Control&, const platform::ui::Event*) {
          if (auto self = weak.lock()) ((*self).*action)();
        },
        platform::ui::ControlEvent::TouchUpInside);
    pickerBgView->addSubview(b);
    return b;
  };
  cancel_ = button("Cancel", {11, 5, 80, 30}, &NewDatePicker::cancelDataPicker);
  // Placed from the screen width, not the view's, so OK sits at the screen's right edge.
  ok_ = button("OK", {width - 85, 5, 80, 30}, &NewDatePicker::sureDataPicker);
  auto line = std::make_shared<View>();
  line->setFrame({0, 40, view()->frame().width(), 1});
  line->setBackgroundColor(Color::lightGray());
  pickerBgView->addSubview(line);
}

void NewDatePicker::initPickList() {
  m_pDatePicker = std::make_shared<platform::ui::PickerView>();
  // The wheel's height comes from the screen height less 300, not from the panel's height.
  m_pDatePicker->setFrame({0, 40, view()->frame().width(), screenSize().height - 300});
  m_pDatePicker->setBackgroundColor(Color::clear());
  m_pDatePicker->setShowsSelectionIndicator(true);
  m_pDatePicker->setDataSource(weakAs<NewDatePicker>());
  m_pDatePicker->setDelegate(weakAs<NewDatePicker>());
  pickerBgView->addSubview(m_pDatePicker);
  // The wheel opens on row 0 of component 0, today, when it is first built.
  m_pDatePicker->selectRow(0, 0, false);
}

void NewDatePicker::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  // Reloading each time rebuilds the day texts from the current date.
  if (m_pDatePicker) m_pDatePicker->reloadAllComponents();
}

void NewDatePicker::openWith(int currentOffset) {
  // Kept as text, in the same form didSelectRow posts, so cancel can post it back unchanged.
  m_pNormalStr = std::to_string(currentOffset);
  // Touching view() loads it, running viewDidLoad on the first open before the appearance call.
  view();
  viewWillAppear(false);
  view()->setHidden(false);
}

std::shared_ptr<View> NewDatePicker::viewForRow(platform::ui::PickerView&, int row, int, std::shared_ptr<View>) {
  auto l = label({0, 0, 260, 59}, platform::render::Font::system(20), Color::black());
  l->setText(dayOffsetDisplayText(row));
  return l;
}

// Each wheel movement posts at once; OK only hides the wheel, so the last row moved to has already
// been taken.
void NewDatePicker::didSelectRow(platform::ui::PickerView&, int row, int) {
  platform::base::NotificationCenter::defaultCenter().post(kSelectDateNotice, std::to_string(row));
}

void NewDatePicker::cancelDataPicker() {
  auto keep = sharedAs<NewDatePicker>();
  // Posting the offset saved at opening restores the caller's value, undoing any rows posted while
  // the wheel moved.
  platform::base::NotificationCenter::defaultCenter().post(kSelectDateNotice, m_pNormalStr);
  view()->setHidden(true);
}

void NewDatePicker::sureDataPicker() { view()->setHidden(true); }

// ---- a form's wheel

FormDayWheel::~FormDayWheel() {
  if (observer_) platform::base::NotificationCenter::defaultCenter().removeObserver(*observer_);
}

// Only the first open makes the picker and its observer; later opens reuse them, so the over, days
// and take of later calls have no effect.
void FormDayWheel::open(View& over, int days, int currentOffset, std::function<void(int offset)> take) {
  if (!picker_) {
    picker_ = std::make_shared<NewDatePicker>();
    picker_->view()->setFrame(over.bounds());
    picker_->m_iDateDay = days;
    observer_ = platform::base::NotificationCenter::defaultCenter().addObserver(
        kSelectDateNotice, [take = std::move(take)](const platform::base::Notification& n) {
          if (const auto* offset = std::any_cast<std::string>(&n.object))
            take(int(platform::base::read::leadingWhole(*offset)));
        });
    over.addSubview(picker_->view());
  }
  picker_->openWith(currentOffset);
}

// ---- the day strip

CustommSelectDate::CustommSelectDate() = default;
CustommSelectDate::~CustommSelectDate() = default;

void CustommSelectDate::viewDidLoad() {
  const auto screen = screenSize();
  view()->setFrame({0, screen.height - 64 - 46, screen.width, 110});
  initList();
}

void CustommSelectDate::initList() {
  m_pDataTable = std::make_shared<platform::ui::CollectionView>(std::make_shared<DayStripLayout>());
  m_pDataTable->setFrame({0, 0, view()->frame().width(), kCellSize});
  m_pDataTable->setBackgroundColor(kAppBlue);
  m_pDataTable->setShowsHorizontalScrollIndicator(false);
  m_pDataTable->registerCellClass<platform::ui::CollectionViewCell>("day");
  m_pDataTable->setDataSource(weakAs<CustommSelectDate>());
  m_pDataTable->setDelegate(weakAs<CustommSelectDate>());
  view()->addSubview(m_pDataTable);
  // The first scroll happens once the collection view exists; appearStep returns early before
  // that.
  appearStep();
}

void CustommSelectDate::appearStep() {
  if (!m_pDataTable) return;
  m_pDataTable->reloadData();
  const int row = selectIndex ? selectIndex->row : 0;
  // Scrolls the chosen cell to the leading edge, clamped so the strip's end is not passed. With 10
  // days, a view 4 cells wide and row 8 chosen: end = 6 cells and offset = min(6, 8) = 6 cells.
  const double end = std::max(0.0, kCellSize * std::max(0, m_iTimeDay) - m_pDataTable->bounds().width());
  m_pDataTable->setContentOffset({std::min(end, kCellSize * std::max(0, row)), 0}, true);
}

long CustommSelectDate::calculateDay(platform::text::TimePoint date) { return platform::text::calendarDate(date).day; }

std::string CustommSelectDate::calculateWeek(platform::text::TimePoint date) {
  return UICustommSystemTime::weekdayName(date, intercity::textLocale());
}

std::shared_ptr<platform::ui::CollectionViewCell> CustommSelectDate::cellForItemAtIndexPath(
    platform::ui::CollectionView& table, const IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithReuseIdentifier("day", indexPath);
  auto content = cell->contentView();
  // The subviews are built once per cell, and kDayTag marks that they exist; a reused cell only
  // gets new texts and colours.
  if (!content->viewWithTag(kDayTag)) {
    auto separator = std::make_shared<View>();
    separator->setFrame({45, 5, 1, view()->frame().height() - 10});
    separator->setBackgroundColor(kDayPickerSeparator);
    separator->setTag(kSeparatorTag);
    content->addSubview(separator);
    // The day over its weekday, each as high as its font's line and the pair
    // centred in the cell, so neither is cut nor drawn over the other.
    const auto dayFont = platform::render::Font::boldSystem(18);
    const auto weekdayFont = platform::render::Font::system(12);
    // Measured from sample texts, so the label heights follow the fonts rather than fixed numbers.
    const double dayLine = platform::render::measureText("31", dayFont).height;
    const double weekdayLine = platform::render::measureText("星期三", weekdayFont).height;
    const double top = std::max(0.0, (kCellSize - dayLine - weekdayLine) / 2);
    auto day = label({0, top, kCellSize, dayLine}, dayFont, Color::white());
    day->setTag(kDayTag);
    content->addSubview(day);
    auto weekday = label({0, top + dayLine, kCellSize, weekdayLine}, weekdayFont, Color::white());
    // Long weekday names ("Wednesday") shrink to the cell rather than lose their end.
    weekday->setAdjustsFontSizeToFitWidth(true);
    weekday->setMinimumScaleFactor(0.5);
    weekday->setTag(kWeekdayTag);
    content->addSubview(weekday);
  }
  const int row = indexPath.item();
  const auto date = dayOffsetDate(row);
  auto day = std::static_pointer_cast<Label>(content->viewWithTag(kDayTag));
  auto weekday = std::static_pointer_cast<Label>(content->viewWithTag(kWeekdayTag));
  day->setText(std::to_string(calculateDay(date)));
  weekday->setText(calculateWeek(date));

  // Chosen: orange with no separator. Without a choice today looks chosen;
  // with one, today's texts stay orange to mark it.
  const bool chosen = selectIndex ? selectIndex->row == row : row == 0;
  // With the strip opened on offset 2, item 2 gets the orange background, item 0 keeps orange text
  // on blue, and all others are white.
  const Color text = !chosen && selectIndex && row == 0 ? kChosen : Color::white();
  day->setTextColor(text);
  weekday->setTextColor(text);
  // A fresh background view on each use, so a reused cell never keeps an earlier chosen look.
  auto background = std::make_shared<View>();
  background->setBackgroundColor(chosen ? kChosen : Color::clear());
  cell->setBackgroundView(background);
  content->viewWithTag(kSeparatorTag)->setHidden(chosen);
  return cell;
}

void CustommSelectDate::didSelectItemAtIndexPath(platform::ui::CollectionView& table, const IndexPath& indexPath) {
  auto keep = sharedAs<CustommSelectDate>();
  // Stored before posting, so observers and the reload both see the new choice.
  selectIndex = IndexPath{0, indexPath.item()};
  platform::base::NotificationCenter::defaultCenter().post(kUpdateDayNotice, *selectIndex);
  // Every cell is reloaded, because the old choice and today's colours both change.
  table.reloadData();
}

// Only sets the day count and the opening offset; the layout is built when the strip's view first
// loads.
std::shared_ptr<CustommSelectDate> makeDayStrip(int days, int selectedOffset) {
  auto strip = std::make_shared<CustommSelectDate>();
  strip->m_iTimeDay = days;
  strip->selectIndex = IndexPath{0, selectedOffset};
  return strip;
}
