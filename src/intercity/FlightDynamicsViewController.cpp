/*
 * The flight schedule form: a table of two sections, the departure and destination rows in the
 * first and the date row in the second. Tapping a city row remembers that row and pushes the
 * shared city list, and the next appearance copies a non-empty pick into m_pGetCityDic under that
 * row. Tapping the date row opens the form's day wheel, whose offset comes back through
 * getSureDate and turns the date row from the server's date into the picked day. The search checks
 * both cities, posts the query under a wait overlay, and on a usable reply pushes the flight list.
 */
#include "src/intercity/FlightDynamicsViewController.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/device/usage_report.h"
#include "platform/render/image.h"
#include "platform/ui/button.h"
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
#include "src/intercity/AirSearcListViewController.h"
#include "src/intercity/CityEntries.h"
#include "src/intercity/CityListViewController.h"
#include "src/intercity/DayPickers.h"
#include "src/intercity/IntercityCommon.h"

using platform::base::Color;
using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::TableView;

namespace {

// A form row: the row's name on the left and its value on the right, both
// whole. Where the two do not fit side by side (a long weekday, an English
// name), each shrinks by the same share instead of the name being cut to its
// first character.
class FormRowCell : public platform::ui::TableViewCell {
 public:
  // The reuse identifier matches the one cellForRowAtIndexPath dequeues, so recycled rows are
  // always FormRowCells.
  FormRowCell() : TableViewCell(platform::ui::TableViewCellStyle::Value1, "MessageBox") {
    for (const auto& label : {textLabel(), detailTextLabel()}) {
      // Fonts may first shrink to half size; layoutSubviews then divides the frames.
      label->setAdjustsFontSizeToFitWidth(true);
      label->setMinimumScaleFactor(0.5);
    }
  }
  void layoutSubviews() override {
    TableViewCell::layoutSubviews();
    constexpr double kGap = 8;
    auto name = textLabel();
    auto value = detailTextLabel();
    // The span from the name's left edge to the value's right edge is what both labels must share
    // after the base layout.
    const double left = name->frame().x(), right = value->frame().maxX();
    // Rounded up so a frame is never a fraction of a point narrower than its text.
    const double nameWidth = std::ceil(name->sizeThatFits({0, 0}).width);
    const double valueWidth = std::ceil(value->sizeThatFits({0, 0}).width);
    // Clamped at zero so a very narrow cell gives zero-width frames rather than negative ones.
    const double room = std::max(0.0, right - left - kGap);
    if (nameWidth + valueWidth <= room) return;  // the usual layout shows both whole
    // Example: left 60, right 300, name 120, value 200 gives room 232 and share 0.725, so the name
    // is 87 wide and the value 145 wide, ending at 300 and leaving the 8-point gap between them.
    const double share = room / (nameWidth + valueWidth);
    name->setFrame({left, name->frame().y(), nameWidth * share, name->frame().height()});
    value->setFrame({right - valueWidth * share, value->frame().y(), valueWidth * share, value->frame().height()});
  }
};

}  // namespace

// ---- creation and loading ----

FlightDynamicsViewController::FlightDynamicsViewController()
    : BasicViewController(kClassName), waitOverlay_(std::make_unique<WaitOverlay>()) {
  // The interface's search button reaches searchFlightData through the action name registered
  // here.
  outlets().bind("m_pAirTimeTable", m_pAirTimeTable);
  actions().add("searchFlightData", [this](platform::ui::Object&) { searchFlightData(); });
}

FlightDynamicsViewController::~FlightDynamicsViewController() = default;

void FlightDynamicsViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(Color::rgba(240, 241, 242));
  // Departure starts as the home city, so its row has a name and the search has a code before any
  // pick.
  m_pGetCityDic["0"] = {std::string(kHomeCityName), std::string(kHomeAirCode), std::string(kHomeCityInitials)};
  navigationItem().setTitle(platform::ui::localized("Flights Schedule"));
  std::weak_ptr<FlightDynamicsViewController> weak = sharedAs<FlightDynamicsViewController>();
  // The button holds only a weak reference, so it never keeps the screen alive.
  navigationItem().setLeftBarButtonItem(CustomView::backBarButtonWithTarget(weak, [weak] {
    if (auto self = weak.lock()) self->backHome();
  }));
  // Every button lying directly on the view is titled "Search".
  for (const auto& part : view()->subviews())
    if (auto search = std::dynamic_pointer_cast<platform::ui::Button>(part))
      search->setTitle(platform::ui::localized("Search"));
  if (m_pAirTimeTable) {
    m_pAirTimeTable->setDataSource(weakAs<FlightDynamicsViewController>());
    m_pAirTimeTable->setDelegate(weakAs<FlightDynamicsViewController>());
  }
}

bool FlightDynamicsViewController::isWaiting() const { return waitOverlay_->isShowing(); }

void FlightDynamicsViewController::backHome() {
  if (auto home = delegate.lock()) home->backToHome();
}

// ---- appearing ----

void FlightDynamicsViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  // selectIndex is set only by a city row tap. The key is the row as text, matching "0" and "1".
  // An empty pick, as from backing out of the list, keeps the earlier city.
  if (m_pCityListViewController && selectIndex) {
    auto pick = m_pCityListViewController->returnSelectCity();
    if (!pick.empty()) m_pGetCityDic[std::to_string(selectIndex->row)] = pick;
  }
  // Redrawn on each appearance, so the date row also works its text out afresh.
  if (m_pAirTimeTable) m_pAirTimeTable->reloadData();
  platform::device::UsageReport::beginLogPageView(kPageName);
}

void FlightDynamicsViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  platform::device::UsageReport::endLogPageView(kPageName);
}

// ---- the form ----

std::string FlightDynamicsViewController::getSystemTime() {
  // Before a day is picked, each draw of the date row also resets the query date to the server's
  // date.
  m_pSelectDateStr = appConfig().getServeTime();
  return intercity::displayTextOfQueryDate(m_pSelectDateStr);
}

std::shared_ptr<platform::ui::TableViewCell> FlightDynamicsViewController::cellForRowAtIndexPath(TableView& table,
                                                                                                 const IndexPath& ip) {
  auto cell = table.dequeueReusableCellWithIdentifier("MessageBox");
  if (!cell) {
    cell = std::make_shared<FormRowCell>();
    cell->setAccessoryType(platform::ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    cell->contentView()->addSubview(intercity::makeLine({0, 49, screenWidth(), 1}, Color::rgba(220, 221, 223)));
    cell->textLabel()->setTextColor(Color::rgba(41, 42, 43));
    cell->textLabel()->setBackgroundColor(Color::clear());
  }
  struct Row {
    const char* icon;
    const char* label;
  };
  static const Row kRows[] = {
      {"icon_departure", "Departure City"}, {"icon_destination", "Destination city"}, {"icon_time", "Departure Date"}};
  // Section 0's rows 0 and 1 map to departure and destination, and any other section maps to the
  // date row. The clamp keeps the index inside kRows.
  const int index = ip.section == 0 ? std::clamp(ip.row, 0, 1) : 2;
  cell->imageView()->setImage(platform::render::imageNamed(kRows[index].icon));
  cell->textLabel()->setText(platform::ui::localized(kRows[index].label));
  auto detail = cell->detailTextLabel();
  detail->setTextColor(Color::black());
  if (index == 2) {
    // After a pick, the text is worked out from the clock at each draw.
    detail->setText(dayPicked_ ? dayOffsetDisplayText(m_iSelectRow) : getSystemTime());
  } else {
    auto city = m_pGetCityDic.find(std::to_string(index));
    if (city != m_pGetCityDic.end() && !city->second.empty()) {
      detail->setText(city->second[0]);
    } else {
      // A row with no city shows a grey prompt instead.
      detail->setText(platform::ui::localized("Select destination city"));
      detail->setTextColor(*Color::fromHex("#9f9fa1"));
    }
  }
  return cell;
}

void FlightDynamicsViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
  // Section 1 holds only the date row.
  if (ip.section == 1) {
    timeClick();
    return;
  }
  // Remembered so viewWillAppear knows which city the pick replaces.
  selectIndex = ip;
  goToTrainEnquiryPage(ip);
}

void FlightDynamicsViewController::goToTrainEnquiryPage(const IndexPath&) {
  // The list is created once and reused, and gets its tag again on each tap.
  if (!m_pCityListViewController) m_pCityListViewController = std::make_shared<CityListViewController>();
  m_pCityListViewController->getCityTag(kAirCities);
  intercity::pushMainPage(m_pCityListViewController);
}

// ---- the wheel ----

void FlightDynamicsViewController::timeClick() {
  // Opens at the current offset; getSureDate runs only while this screen lives.
  dayWheel_.open(*this, kDays, m_iSelectRow, &FlightDynamicsViewController::getSureDate);
}

void FlightDynamicsViewController::getSureDate(int offset) {
  m_iSelectRow = offset;
  // Example: offset 3 gives the "yyyy-MM-dd" text of three days from now. From here on dayPicked_
  // stays true and the server's date is no longer used.
  m_pSelectDateStr = dayOffsetQueryText(m_iSelectRow);
  dayPicked_ = true;
  if (m_pAirTimeTable) m_pAirTimeTable->reloadData();
}

// ---- the search ----

void FlightDynamicsViewController::searchFlightData() {
  auto to = m_pGetCityDic.find("1");
  // The destination needs at least a name and a code, because the code at index 1 is what is sent.
  if (to == m_pGetCityDic.end() || to->second.size() < 2) {
    intercity::showAlert("please select end city");
    return;
  }
  const auto from = m_pGetCityDic["0"];
  // For one city twice, an alert is shown and nothing is sent.
  if (intercity::refuseOneCityTwice(from, to->second)) return;
  // With no picked day, the query date is refreshed to the server's date just before sending.
  if (!dayPicked_) getSystemTime();
  Record parameters = {
      {"startCity", from.size() > 1 ? from[1] : ""}, {"endCity", to->second[1]}, {"date", m_pSelectDateStr}};
  waitOverlay_->show(view());
  std::weak_ptr<FlightDynamicsViewController> weak = sharedAs<FlightDynamicsViewController>();
  // The cities are captured by value, so changing the form while waiting does not alter this
  // reply's list.
  Account::postRequestInfo(parameters, appConfig().getAirQueryFlightQuery(),
                           [weak, from, to = to->second](const Record& reply, const platform::net::Error& error) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->waitOverlay_->hide();
                             // An empty reply tells nothing: the form stays as it was, silently.
                             const auto noFlights = ReplyShow::alert(AlertText::key("No flights data yet."));
                             // When showReply answers false, this callback stops there. Lapsed and
                             // refused replies both show the same no-flights alert.
                             if (!showReply(ReplyOutcome::of(reply, error), nullptr,
                                            {.failed = intercity::connectionLost(),
                                             .empty = ReplyShow::nothing(),
                                             .lapsed = noFlights,
                                             .refused = noFlights}))
                               return;
                             auto list = std::make_shared<AirSearcListViewController>();
                             // The list receives the day offset the query was made for.
                             list->m_iSelectDay = self->m_iSelectRow;
                             list->getAirListData(reply, from, to);
                             intercity::pushMainPage(list);
                           });
}
