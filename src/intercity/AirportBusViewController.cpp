/*
 * Two screens for airport coaches. The list screen asks for every coach line once when its view
 * loads, and shows each line's name with its first and last stop. Tapping a row pushes the details
 * screen with that line's raw record. The details screen draws six fixed rows from kDetailRows,
 * each with an icon, a title and a wrapped value, joined by vertical connector lines.
 * heightForRowAtIndexPath and cellForRowAtIndexPath both size a row through layoutFor, so a row's
 * height always fits the label drawn in it.
 */
#include "src/intercity/AirportBusViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/device/usage_report.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_item.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/intercity/IntercityCommon.h"

using platform::base::Color;
using platform::base::Record;
using platform::render::Font;
using platform::ui::IndexPath;
using platform::ui::TableView;

// ---- the coach list ----

AirportBusViewController::AirportBusViewController()
    : BasicViewController(kClassName), waitOverlay_(std::make_unique<WaitOverlay>()) {
  // The table comes from the interface file and may be missing, which is why every use checks it
  // first.
  outlets().bind("m_pMainButTable", m_pMainButTable);
}

AirportBusViewController::~AirportBusViewController() = default;

void AirportBusViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(Color::rgba(240, 241, 242));
  // The list starts empty, so cells and taps see no coaches until the reply arrives.
  n_pCoachArray = Record::array();
  navigationItem().setTitle(platform::ui::localized("Airport Coach"));
  std::weak_ptr<AirportBusViewController> weak = sharedAs<AirportBusViewController>();
  // The button holds only a weak pointer to this controller. A tap after the controller has gone
  // does nothing.
  navigationItem().setLeftBarButtonItem(CustomView::backBarButtonWithTarget(weak, [weak] {
    if (auto self = weak.lock()) self->backHome();
  }));
  if (m_pMainButTable) {
    m_pMainButTable->setDataSource(weakAs<AirportBusViewController>());
    m_pMainButTable->setDelegate(weakAs<AirportBusViewController>());
  }
  // Exactly one request is sent per view load, and nothing retries it.
  getAirportCoachData();
}

bool AirportBusViewController::isWaiting() const { return waitOverlay_->isShowing(); }

void AirportBusViewController::backHome() {
  // Nothing happens when the home screen is gone.
  if (auto home = delegate.lock()) home->backToHome();
}

void AirportBusViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  platform::device::UsageReport::beginLogPageView(kPageName);
}

void AirportBusViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  platform::device::UsageReport::endLogPageView(kPageName);
}

void AirportBusViewController::getAirportCoachData() {
  // The overlay stays up until the reply handler runs. If the controller has gone by then, the
  // handler returns before hiding it.
  waitOverlay_->show(view());
  std::weak_ptr<AirportBusViewController> weak = sharedAs<AirportBusViewController>();
  Account::postRequestInfo(Record::object(), appConfig().getAirQueryCoachQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->waitOverlay_->hide();
                             // On any outcome that showReply turns down, the earlier list stays,
                             // which is empty on the first load.
                             if (!showReply(ReplyOutcome::of(reply, error), nullptr,
                                            {.failed = intercity::connectionLost(),
                                             .empty = intercity::connectionLost(),
                                             .lapsed = intercity::serverMessage(),
                                             .refused = intercity::serverMessage()}))
                               return;
                             // The reply's "airportBusList" replaces the whole list before the
                             // reload.
                             self->n_pCoachArray = intercity::recordsIn(reply, "airportBusList");
                             if (self->m_pMainButTable) self->m_pMainButTable->reloadData();
                           });
}

std::shared_ptr<platform::ui::TableViewCell> AirportBusViewController::cellForRowAtIndexPath(TableView& table,
                                                                                             const IndexPath& ip) {
  auto cell = table.dequeueReusableCellWithIdentifier("MessageBox");
  if (!cell) {
    cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Subtitle, "MessageBox");
    // The icon, the disclosure arrow and the bottom line at y 49 are set up only when a cell is
    // first made.
    cell->imageView()->setImage(platform::render::imageNamed("bus"));
    cell->setAccessoryType(platform::ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    cell->contentView()->addSubview(intercity::makeLine({0, 49, screenWidth(), 1}, Color::rgba(221, 223, 223)));
  }
  const size_t index = size_t(ip.row);
  // A row past the end of the list shows an empty CoachLine.
  const auto line = index < n_pCoachArray.size() ? intercity::valueOf<intercity::CoachLine>(n_pCoachArray[index])
                                                 : intercity::CoachLine{};
  cell->textLabel()->setText(line.name);
  cell->detailTextLabel()->setText(line.firstStop + "--" + line.lastStop);
  return cell;
}

void AirportBusViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
  // A row outside the list opens nothing.
  if (ip.row < 0 || size_t(ip.row) >= n_pCoachArray.size()) return;
  auto details = std::make_shared<BusDetailsViewController>();
  // The details screen gets the raw record and decodes it again whenever it needs a value.
  details->setN_pDetailDict(n_pCoachArray[size_t(ip.row)]);
  intercity::pushMainPage(details);
}

// ---- the coach details ----

namespace {

// One detail row: its title, the title's colour, the icon image name, and the CoachLine member it
// shows.
struct DetailRow {
  const char* title;
  Color titleColor;
  const char* icon;
  std::string intercity::CoachLine::*field;
};
// The order here is the row order. Row 0 is the first stop, row 2 is the fare that valueOf
// suffixes with "元", and the last row is the notes.
const DetailRow kDetailRows[BusDetailsViewController::kRows] = {
    {"始发站", Color::rgba(53, 155, 234), "start", &intercity::CoachLine::firstStop},
    {"终点站", Color::rgba(237, 120, 59), "end", &intercity::CoachLine::lastStop},
    {"票价", Color::black(), "money", &intercity::CoachLine::fare},
    {"发车时间", Color::black(), "time", &intercity::CoachLine::departures},
    {"沿途停靠", Color::black(), "p", &intercity::CoachLine::stops},
    {"重要提示", Color::black(), "tips", &intercity::CoachLine::notes},
};
const Color kConnector = Color::rgba(168, 169, 171);
const Color kSeparator = Color::rgba(230, 231, 232);

}  // namespace

BusDetailsViewController::BusDetailsViewController() : BasicViewController(kClassName) {
  outlets().bind("m_pDetailTable", m_pDetailTable);
}

// The value wraps: as many lines as the text needs in the row's width, the
// row at least 60 points high.
BusDetailsViewController::RowLayout BusDetailsViewController::layoutFor(const std::string& value, double screenWidth) {
  // The value label starts at x 50 and keeps 10 points on the right, so it is 60 points narrower
  // than the screen.
  const double width = screenWidth - 60;
  const Font font = Font::system(17);
  // One character is measured to get the height of a single line at this font and width.
  const double lineHeight = platform::render::measureText("票", font, width).height;
  const double textHeight = platform::render::measureText(value, font, width).height;
  // The line count is rounded up. For example, text 45 high with 20-point lines gives 3 lines, a
  // 60-point label, and a row of max(60, 30 + 60 + 10) = 100. A single line gives max(60, 60) =
  // 60. A zero line height gives a zero-height label and a 60-point row.
  const double lines = lineHeight > 0 ? std::ceil(textHeight / lineHeight) : 1;
  const double labelHeight = lineHeight * std::max(1.0, lines);
  return {{50, 30, width, labelHeight}, std::max(60.0, 30 + labelHeight + 10)};
}

std::string BusDetailsViewController::valueOf(int row) const {
  // A row outside 0 to 5 gives empty text.
  if (row < 0 || row >= kRows) return "";
  // The whole record is decoded on every call, once per row and per pass.
  const std::string value = intercity::valueOf<intercity::CoachLine>(n_pDetailDict).*kDetailRows[row].field;
  // The currency unit is added only when there is a fare, so an empty fare stays empty.
  if (row == 2) return value.empty() ? "" : value + "元";
  return value;
}

void BusDetailsViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(Color::white());
  initNav(platform::ui::localized("Coach Details"));
  // Both lists are emptied first, so loading the view again does not double the six entries.
  dataArr.clear();
  imageArr.clear();
  for (const auto& row : kDetailRows) {
    dataArr.emplace_back(row.title);
    imageArr.emplace_back(row.icon);
  }
  // Without a table there is no header and no data source or delegate, so nothing is drawn.
  if (!m_pDetailTable) return;
  const double width = screenWidth();
  // The header is a 60-point grey strip. A white band from y 10 to 59 holds the coach name,
  // leaving grey 10 points above it and 1 point below.
  auto header = intercity::makeLine({0, 0, width, 60}, Color::rgba(230, 231, 232));
  auto band = intercity::makeLine({0, 10, width, 49}, Color::white());
  auto name = intercity::lineLabel({10, 10, width - 20, 30}, Font::system(17), Color::black());
  name->setText(intercity::valueOf<intercity::CoachLine>(n_pDetailDict).name);
  band->addSubview(name);
  header->addSubview(band);
  m_pDetailTable->setTableHeaderView(header);
  m_pDetailTable->setDataSource(weakAs<BusDetailsViewController>());
  m_pDetailTable->setDelegate(weakAs<BusDetailsViewController>());
}

void BusDetailsViewController::backToFatherView() { BasicViewController::backToFatherView(); }

double BusDetailsViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  // This uses the same layoutFor and valueOf as the cell, so the height matches what the cell
  // draws.
  return layoutFor(valueOf(ip.row), screenWidth()).height;
}

std::shared_ptr<platform::ui::TableViewCell> BusDetailsViewController::cellForRowAtIndexPath(TableView&,
                                                                                             const IndexPath& ip) {
  // An index outside the six rows is drawn as the nearest valid row.
  const int row = std::clamp(ip.row, 0, kRows - 1);
  const double width = screenWidth();
  const std::string value = valueOf(row);
  const RowLayout layout = layoutFor(value, width);
  // Each cell is made new, with no reuse, because every row's connector and separator lengths
  // depend on its own value's height.
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "CoachDetail");
  cell->setBackgroundColor(Color::white());
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  auto content = cell->contentView();
  auto icon = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed(kDetailRows[row].icon));
  icon->setFrame({10, 10, 24, 24});
  content->addSubview(icon);
  // The connectors above the icon (y 0 to 9) and below it (from y 35 to the bottom) join the icons
  // into one line. The top row hides the upper piece and the last row hides the lower piece.
  auto above = intercity::makeLine({22, 0, 2, 9}, kConnector);
  above->setHidden(row == 0);
  content->addSubview(above);
  auto below = intercity::makeLine({22, 35, 2, layout.height - 34}, kConnector);
  below->setHidden(row == kRows - 1);
  content->addSubview(below);
  auto title = intercity::lineLabel({50, 10, width - 60, 20}, Font::system(17), kDetailRows[row].titleColor);
  title->setText(kDetailRows[row].title);
  content->addSubview(title);
  auto valueLabel = intercity::lineLabel(layout.value, Font::system(17), Color::rgba(129, 130, 132));
  valueLabel->setNumberOfLines(0);
  valueLabel->setText(value);
  content->addSubview(valueLabel);
  // Separators start at x 50 to line up with the titles. Only the last row's separator runs from
  // the screen's left edge.
  const double separatorX = row == kRows - 1 ? 0 : 50;
  content->addSubview(intercity::makeLine({separatorX, layout.height - 1, width, 1}, kSeparator));
  return cell;
}
