/*
 * Shows one train in a two-section table. Section 0 is one row with the stations, times and
 * duration; section 1 has one row per entry of kSeats. getTrainDetail stores the record before the
 * view loads. viewDidLoad localizes the seat names, titles the bar with the train number, and sets
 * this controller as the table's data source and delegate. Cells read the stored record through
 * intercity::valueOf<Train> for the train row and through seatValue for the seat rows.
 */
#include "src/intercity/TrainDetailViewController.h"

#include "platform/render/text_layout.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/intercity/IntercityCommon.h"
#include "src/intercity/IntercityValues.h"

using platform::base::Color;
using platform::base::Record;
using platform::base::textOf;
using platform::render::Font;
using platform::render::TextAlignment;
using platform::ui::IndexPath;
using platform::ui::TableView;

namespace {

struct Seat {
  const char* name;
  const char* key;  // nullptr: always "--"
};
// Rows are in table order. Each name is a localization key and each key is the record field
// holding that seat's tickets. More entries than kSeatRows would not compile.
const Seat kSeats[TrainDetailViewController::kSeatRows] = {
    {"Business", "business"},  {"Principal seat", "classT"}, {"First-class seat", "class1"},
    {"Second seat", "class2"}, {"High sleeper", "grSleep"},  {"Soft", "rSleep"},
    {"Hard", "ySleep"},        {"Soft Seat", "rSit"},        {"Seat", "ySit"},
    {"No seat", "nSit"},       {"Other", nullptr},
};

Color textGrey() { return *Color::fromHex("#4b4a4a"); }

}  // namespace

TrainDetailViewController::TrainDetailViewController() : BasicViewController(kClassName) {
  // The table comes from the interface file through this outlet name; viewDidLoad checks it for
  // null before wiring it.
  outlets().bind("m_pTrainDetailTable", m_pTrainDetailTable);
}

void TrainDetailViewController::getTrainDetail(const Record& train) {
  // A missing or non-object record leaves the previous one in place. That starts as an empty
  // object, so the screen then shows empty texts.
  if (platform::base::isMissing(train) || !train.is_object()) return;
  m_pTrainDetailDic = train;
}

const char* TrainDetailViewController::seatNameKey(int row) {
  // A row outside 0..10 gives "" rather than reading past kSeats.
  return row >= 0 && row < kSeatRows ? kSeats[row].name : "";
}

std::string TrainDetailViewController::seatValue(int row) const {
  if (row < 0 || row >= kSeatRows) return "";
  // A keyed seat reads its text, or "" when the record lacks the key. Row 3 reads "class2", and
  // row 10 ("Other", null key) is always "--".
  return kSeats[row].key ? textOf(m_pTrainDetailDic, kSeats[row].key, "") : "--";
}

void TrainDetailViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(*Color::fromHex("#E3E6E6"));
  // The list is cleared first, so a second load does not append the names twice.
  m_pSeatMsgAry.clear();
  for (const auto& seat : kSeats) m_pSeatMsgAry.push_back(platform::ui::localized(seat.name));
  // The title is the record's "trainNo"; it is empty when no record was given.
  initNav(intercity::valueOf<intercity::Train>(m_pTrainDetailDic).number);
  if (m_pTrainDetailTable) {
    m_pTrainDetailTable->setDataSource(weakAs<TrainDetailViewController>());
    m_pTrainDetailTable->setDelegate(weakAs<TrainDetailViewController>());
  }
}

std::shared_ptr<platform::ui::View> TrainDetailViewController::viewForHeaderInSection(TableView& table, int section) {
  // Section 0 gets no header view, only the 20-point gap from heightForHeaderInSection.
  if (section == 0) return nullptr;
  auto header = intercity::makeLine({0, 0, table.frame().width(), 30}, Color::clear());
  auto species = intercity::lineLabel({30, 8, 150, 17.5}, Font::boldSystem(15), Color::black());
  species->setText(platform::ui::localized("TrainSpecies"));
  header->addSubview(species);
  // The x of 220 and width of 100 line up with the seat value labels added in
  // cellForRowAtIndexPath, so the header stands over its column.
  auto tickets = intercity::lineLabel({220, 8, 100, 15}, Font::boldSystem(15), Color::black(), TextAlignment::Center);
  tickets->setText(platform::ui::localized("Ticket information"));
  header->addSubview(tickets);
  return header;
}

std::shared_ptr<platform::ui::TableViewCell> TrainDetailViewController::cellForRowAtIndexPath(TableView&,
                                                                                              const IndexPath& ip) {
  // A new cell is made on every call with no reuse, so no labels from an earlier row stay behind.
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "TrainDetail");
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  auto content = cell->contentView();
  auto add = [&](platform::base::Rect frame, const std::string& text, TextAlignment alignment = TextAlignment::Left) {
    auto label = intercity::lineLabel(frame, Font::system(15), textGrey(), alignment);
    label->setText(text);
    content->addSubview(label);
  };
  if (ip.section == 0) {
    const auto train = intercity::valueOf<intercity::Train>(m_pTrainDetailDic);
    add({30, 11, 100, 15}, train.startPlace + platform::ui::localized("Start1"));
    add({141, 11, 90, 15}, train.endPlace + platform::ui::localized("End1"));
    add({30, 32, 80, 15}, train.startTime);
    add({141, 32, 90, 15}, train.endTime);
    add({250, 21, 70, 15}, train.duration);
    // A bare "06:25" beside the times reads as a time of day: its caption
    // stands above it, in the result rows' caption style.
    if (!train.duration.empty()) {
      const auto font = Font::system(12);
      // The caption is exactly one measured line of the 12-point font tall, so it fits from y 0
      // above the duration label at y 21.
      const double line = platform::render::measureText("禾", font).height;
      auto caption = intercity::lineLabel({250, 0, 70, line}, font, *Color::fromHex("#9f9fa1"));
      caption->setText(platform::ui::localized("Duration"));
      content->addSubview(caption);
    }
    return cell;
  }
  // The row is checked against the localized list, which stays empty until viewDidLoad has run.
  add({30, 8, 150, 17.5}, ip.row < int(m_pSeatMsgAry.size()) ? m_pSeatMsgAry[size_t(ip.row)] : "");
  add({220, 8, 100, 15}, seatValue(ip.row), TextAlignment::Center);
  return cell;
}
