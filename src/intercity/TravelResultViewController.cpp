/*
 * Shows today's trains, flights or coaches between startCity and endCity, one tab at a time. The
 * three lists live in tDataArray, pDataArray and bDataArray, and m_iLineMark selects which one is
 * shown. viewDidLoad lays out the tab underline and the table, cuts the city names, and then calls
 * readCityData. That looks up railway or airport codes in the configured city table (coaches send
 * the names directly) and sends the tab's request. send shows the wait overlay, empties the tab
 * and posts a cancellable request tagged with serial_. takeReply appends the reply's list to that
 * tab and reloads. clickEvent switches tabs, cancels the pending request and asks again only when
 * the new tab is empty.
 */
#include "src/intercity/TravelResultViewController.h"

#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/intercity/CityListViewController.h"
#include "src/intercity/DayPickers.h"
#include "src/intercity/IntercityCommon.h"
#include "src/intercity/IntercityValues.h"
#include "src/intercity/TrainDetailViewController.h"

using platform::base::Color;
using platform::base::isMissingText;
using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::TableView;

// ---- the cells ----

TrainRusultCell::TrainRusultCell() : TableViewCell(platform::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  // Each name binds one label by string; the anonymous show helper skips any label left null.
  outlets().bind("trainNoLab", trainNoLab);
  outlets().bind("stPlaceLab", stPlaceLab);
  outlets().bind("stTimeLab", stTimeLab);
  outlets().bind("edPlaceLab", edPlaceLab);
  outlets().bind("edTimeLab", edTimeLab);
  outlets().bind("duraLab", duraLab);
  outlets().bind("duraCaptionLab", duraCaptionLab);
}

PlaneRusultCell::PlaneRusultCell() : TableViewCell(platform::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  outlets().bind("fightIdLab", fightIdLab);
  outlets().bind("startTimeLab", startTimeLab);
  outlets().bind("startPlaceLab", startPlaceLab);
  outlets().bind("endTimeLab", endTimeLab);
  outlets().bind("endPlace", endPlace);
}

BusRusultCell::BusRusultCell() : TableViewCell(platform::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  outlets().bind("startTimeLab", startTimeLab);
  outlets().bind("startStationLab", startStationLab);
  outlets().bind("endStationLab", endStationLab);
  outlets().bind("busTypeLab", busTypeLab);
  outlets().bind("busNoLab", busNoLab);
  outlets().bind("ticketPriceLab", ticketPriceLab);
  outlets().bind("fromCaptionLab", fromCaptionLab);
  outlets().bind("toCaptionLab", toCaptionLab);
}

// ---- creation and loading ----

TravelResultViewController::TravelResultViewController()
    : BaseMapViewController(kClassName), waitOverlay_(std::make_unique<WaitOverlay>()) {
  outlets().bind("btnBgView", btnBgView);
  outlets().bind("m_pListMethodTable", m_pListMethodTable);
  // A sender that is not a CustommButton is ignored, because clickEvent needs its tag and m_pMark.
  actions().add("clickEvent", [this](platform::ui::Object& sender) {
    if (auto* button = dynamic_cast<CustommButton*>(&sender)) clickEvent(*button);
  });
}

TravelResultViewController::~TravelResultViewController() {
  // Cancels a request still on its way; the reply callback also holds only a weak pointer, so a
  // late reply finds nothing to fill.
  if (request_) request_->cancel();
}

std::string TravelResultViewController::cutCityName(const std::string& name) {
  // A missing name is returned unchanged, so readCityData still raises its alert for it.
  if (isMissingText(name)) return name;
  const auto at = name.find("市");
  // For example, "X市Y" becomes "X", and a name without "市" is kept whole. The search is by bytes
  // on the UTF-8 text.
  return at == std::string::npos ? name : name.substr(0, at);
}

void TravelResultViewController::viewDidLoad() {
  BaseMapViewController::viewDidLoad();
  view()->setBackgroundColor(Color::rgba(228, 228, 228));
  // Nothing here uses the map: hidden, it asks for no tiles.
  if (GMapView) GMapView->setHidden(true);
  initNav();
  // Must run before readCityData: it sets m_iLineMark to kTrains, so the first request is for
  // trains.
  selectMethod();
  initWaitting();
  initList();
  // Cut before readCityData, because codes are matched by exact name against the city table.
  startCity = cutCityName(startCity);
  endCity = cutCityName(endCity);
  readCityData();
}

void TravelResultViewController::initNav() { navigationItem().setTitle(platform::ui::localized("Query results")); }

void TravelResultViewController::selectMethod() {
  m_pLineLab = std::make_shared<platform::ui::Label>();
  // The underline is one third of the screen wide, one per tab, 4 points high at y 36;
  // slideNavTabBarBg moves only its centre x.
  m_pLineLab->setFrame({0, 36, screenWidth() / 3, 4});
  m_pLineLab->setBackgroundColor(Color::rgba(246, 246, 246));
  view()->addSubview(m_pLineLab);
  m_iLineMark = kTrains;
}

void TravelResultViewController::initWaitting() {
  // The overlay is made on first use, over the table.
}

void TravelResultViewController::initList() {
  if (!m_pListMethodTable) return;
  intercity::registerCellFile(*m_pListMethodTable, "TrainRusultCell", TrainRusultCell::kReuseIdentifier);
  intercity::registerCellFile(*m_pListMethodTable, "PlaneRusultCell", PlaneRusultCell::kReuseIdentifier);
  intercity::registerCellFile(*m_pListMethodTable, "BusRusultCell", BusRusultCell::kReuseIdentifier);
  m_pListMethodTable->setDataSource(weakAs<TravelResultViewController>());
  m_pListMethodTable->setDelegate(weakAs<TravelResultViewController>());
}

bool TravelResultViewController::isWaiting() const { return waitOverlay_->isShowing(); }

const Record& TravelResultViewController::records(int tab) const {
  // Any tab other than trains or flights maps to the coach array.
  return tab == kTrains ? tDataArray : tab == kFlights ? pDataArray : bDataArray;
}

Record& TravelResultViewController::mutableRecords(int tab) {
  return tab == kTrains ? tDataArray : tab == kFlights ? pDataArray : bDataArray;
}

// ---- codes and requests ----

void TravelResultViewController::readCityData() {
  // Coaches need no code lookup; the cut names go straight into requestDistanceBus.
  if (m_iLineMark == kCoaches) {
    if (isMissingText(startCity) || isMissingText(endCity)) {
      intercity::showAlert(kNotFoundText);
      return;
    }
    requestDistanceBus();
    return;
  }
  // When the config gives no table file, or the file does not read as an array, both codes stay
  // empty and the alert below is shown.
  const auto table = m_iLineMark == kTrains ? appConfig().getTrainCityNameFile() : appConfig().getAirCityNameFile();
  std::string fromCode, toCode;
  if (auto rows = table ? CityListViewController::readCityRows(*table) : std::nullopt; rows && rows->is_array()) {
    // A later row of the same name replaces an earlier one.
    for (const auto& row : *rows) {
      const auto city = intercity::valueOf<intercity::City>(row);
      // Both tests run on every row, so one row can set both codes when the two names are equal.
      if (city.name == startCity) fromCode = city.code;
      if (city.name == endCity) toCode = city.code;
    }
  }
  // Any missing name or code stops here with kNotFoundText and sends nothing.
  if (isMissingText(startCity) || isMissingText(endCity) || isMissingText(fromCode) || isMissingText(toCode)) {
    intercity::showAlert(kNotFoundText);
    return;
  }
  if (m_iLineMark == kTrains)
    requestTrainDataWith(fromCode, toCode);
  else
    requestPlaneDataWith(fromCode, toCode);
}

void TravelResultViewController::requestTrainDataWith(const std::string& fromCode, const std::string& toCode) {
  // Day offset 0 asks for today; each of the three requests uses its own parameter names.
  send(kTrains, {{"fromStation", fromCode}, {"toStation", toCode}, {"queryDate", dayOffsetQueryText(0)}},
       appConfig().getTrainTicketQuery());
}

void TravelResultViewController::requestPlaneDataWith(const std::string& fromCode, const std::string& toCode) {
  send(kFlights, {{"startCity", fromCode}, {"endCity", toCode}, {"date", dayOffsetQueryText(0)}},
       appConfig().getAirQueryFlightQuery());
}

void TravelResultViewController::requestDistanceBus() {
  send(kCoaches, {{"startCity", startCity}, {"endCity", endCity}, {"date", dayOffsetQueryText(0)}},
       appConfig().getFindDistanceBusQuery());
}

void TravelResultViewController::send(int tab, const Record& parameters, const std::optional<std::string>& method) {
  // The overlay covers the table, or the whole view when the table outlet is unbound.
  waitOverlay_->show(m_pListMethodTable ? m_pListMethodTable : view());
  // Emptied before the post, so a failed reply leaves the tab empty, and clickEvent then asks
  // again when the tab is shown.
  mutableRecords(tab) = Record::array();
  // The serial travels with the callback so takeReply can tell whether its reply belongs to the
  // latest request.
  const long serial = ++serial_;
  std::weak_ptr<TravelResultViewController> weak = sharedAs<TravelResultViewController>();
  request_ = Account::postCancellableRequest(
      parameters, method, [weak, tab, serial](const Record& reply, const platform::net::Error& error) {
        // A reply that arrives after the controller is gone finds the weak pointer expired and
        // does nothing.
        if (auto self = weak.lock()) self->takeReply(tab, serial, reply, error);
      });
}

void TravelResultViewController::takeReply(int tab, long serial, const Record& reply,
                                           const platform::net::Error& error) {
  // Only the latest request hides the overlay; an older reply, after a tab switch has bumped
  // serial_, leaves it alone.
  if (serial == serial_) waitOverlay_->hide();
  // Indexed by tab, so the order must match the Tab enum: trains, flights, coaches.
  static const char* const kListKeys[] = {"dataList", "flightDynamicVoList", "longDistanceBusDTOList"};
  // A cancel (a tab switch or leaving) says nothing, and the tab asks again when shown.
  ReplyShows shows{.failed = intercity::connectionLost(),
                   .lapsed = intercity::serverMessage(),
                   .refused = intercity::serverMessage()};
  // Flights and coaches count an empty answer as a failure too.
  if (tab != kTrains) shows.empty = intercity::connectionLost();
  if (showReply(ReplyOutcome::of(reply, error), nullptr, shows)) {
    // Fills the tab the request was sent for, not necessarily the tab now shown; since send
    // emptied it, the tab ends up holding just this reply's list.
    for (const auto& item : intercity::recordsIn(reply, kListKeys[tab])) mutableRecords(tab).push_back(item);
  }
  // Reloads even after a failure, so the table shows the emptied tab.
  if (m_pListMethodTable) m_pListMethodTable->reloadData();
}

// ---- tabs ----

void TravelResultViewController::clickEvent(CustommButton& button) {
  // m_pMark is false only on the current tab, so tapping that tab again does nothing.
  if (!button.m_pMark) return;  // the current tab
  slideNavTabBarBg(button);
  if (btnBgView)
    for (const auto& sub : btnBgView->subviews())
      if (auto* tab = dynamic_cast<CustommButton*>(sub.get())) {
        // Every tab is dimmed and made selectable first; the tapped one is then set back to full
        // alpha and marked as current.
        tab->setAlpha(0.6);
        tab->m_pMark = true;
      }
  button.setAlpha(1);
  button.m_pMark = false;
  // For example, tag 301 gives 1, which is kFlights.
  m_iLineMark = button.tag() - kFirstTabTag;
  // Only this screen's request: another screen's goes on.
  if (request_) request_->cancel();
  request_.reset();
  ++serial_;
  waitOverlay_->hide();
  // A tab that already holds records shows them as they are; only an empty one asks the server
  // again.
  if (records(m_iLineMark).empty()) readCityData();
  if (!m_pListMethodTable) return;
  m_pListMethodTable->reloadData();
  // Scrolls only when there is a section 0 to scroll to; an empty trains or flights tab has no
  // sections at all.
  if (!records(m_iLineMark).empty())
    m_pListMethodTable->scrollToRowAtIndexPath({0, 0}, platform::ui::TableViewScrollPosition::Top, false);
}

void TravelResultViewController::slideNavTabBarBg(const CustommButton& button) {
  if (!m_pLineLab) return;
  // The underline sits in view(), so the button's centre is converted into that view's
  // coordinates; without a superview its own centre is used.
  const double x =
      button.superview() ? button.superview()->convert(button.center(), view().get()).x : button.center().x;
  auto line = m_pLineLab;
  // A 0.2-second slide that keeps the underline's y.
  platform::ui::View::animate(0.2, [line, x] { line->setCenter({x, line->center().y}); });
}

// ---- the table ----

int TravelResultViewController::numberOfSectionsInTableView(TableView&) {
  const int count = int(records(m_iLineMark).size());
  // Coaches get one section per coach and no summary row.
  if (m_iLineMark == kCoaches) return count;
  // Trains and flights add a summary section only when there is data; for example, 4 flights give
  // 5 sections and 0 give none.
  return count == 0 ? 0 : 1 + count;
}

double TravelResultViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  // Coach rows are 53 points; for the other tabs the summary is 44 and each item is 100.
  if (m_iLineMark == kCoaches) return 53;
  return ip.section == 0 ? 44 : 100;
}

double TravelResultViewController::heightForHeaderInSection(TableView&, int section) {
  return m_iLineMark == kCoaches && section == 0 ? 10 : 0.01;
}

namespace {

void show(const std::shared_ptr<platform::ui::Label>& label, const std::string& text) {
  if (label) label->setText(text);
}

}  // namespace

std::shared_ptr<platform::ui::TableViewCell> TravelResultViewController::cellForRowAtIndexPath(TableView& table,
                                                                                               const IndexPath& ip) {
  const Record& list = records(m_iLineMark);
  if (m_iLineMark != kCoaches && ip.section == 0) {
    // The two summary identifiers keep train and flight summary cells apart in the reuse queue.
    const char* id = m_iLineMark == kTrains ? "tarin1" : "plane1";
    auto cell = table.dequeueReusableCellWithIdentifier(id);
    if (!cell) {
      cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Value1, id);
      cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    }
    cell->textLabel()->setText(startCity + "到" + endCity);
    // The count is the current tab's list size, read again on every call.
    cell->detailTextLabel()->setText("共" + std::to_string(list.size()) + "班");
    return cell;
  }
  // For example, trains section 3 maps to index 2, while coaches section 3 maps to index 3.
  const size_t index = size_t(m_iLineMark == kCoaches ? ip.section : ip.section - 1);
  // An index past the end gives an empty object, so the cell shows blank fields instead of
  // failing.
  const Record item = index < list.size() ? list[index] : Record::object();
  if (m_iLineMark == kTrains) {
    const auto train = intercity::valueOf<intercity::Train>(item);
    auto cell = std::dynamic_pointer_cast<TrainRusultCell>(
        table.dequeueReusableCellWithIdentifier(TrainRusultCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<TrainRusultCell>();
    show(cell->trainNoLab, train.number);
    show(cell->stPlaceLab, train.startPlace);
    show(cell->stTimeLab, train.startTime);
    show(cell->edPlaceLab, train.endPlace);
    show(cell->edTimeLab, train.endTime);
    show(cell->duraLab, train.duration);
    intercity::captionDuration(cell->duraCaptionLab, cell->duraLab);
    return cell;
  }
  if (m_iLineMark == kFlights) {
    const auto flight = intercity::valueOf<intercity::Flight>(item);
    auto cell = std::dynamic_pointer_cast<PlaneRusultCell>(
        table.dequeueReusableCellWithIdentifier(PlaneRusultCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<PlaneRusultCell>();
    show(cell->fightIdLab, flight.number);
    show(cell->startTimeLab, flight.startTime);
    show(cell->startPlaceLab, flight.startPlace);
    show(cell->endTimeLab, flight.endTime);
    show(cell->endPlace, flight.endPlace);
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<BusRusultCell>(
      table.dequeueReusableCellWithIdentifier(BusRusultCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<BusRusultCell>();
  const auto coach = intercity::valueOf<intercity::Coach>(item);
  show(cell->startTimeLab, coach.departs);
  show(cell->startStationLab, coach.firstStation);
  show(cell->endStationLab, coach.lastStation);
  show(cell->busTypeLab, coach.type);
  show(cell->busNoLab, coach.number);
  // The fare is shown behind a yen sign; an empty fare shows just the sign.
  show(cell->ticketPriceLab, "￥" + coach.fare);
  show(cell->fromCaptionLab, platform::ui::localized("Coach from"));
  show(cell->toCaptionLab, platform::ui::localized("Coach to"));
  return cell;
}

void TravelResultViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
  // Only train rows open details; flight and coach rows, and the summary, ignore taps.
  if (m_iLineMark != kTrains || ip.section < 1 || size_t(ip.section - 1) >= tDataArray.size()) return;
  auto details = std::make_shared<TrainDetailViewController>();
  details->getTrainDetail(tDataArray[size_t(ip.section - 1)]);
  if (auto nav = navigationController()) nav->pushViewController(details, true);
}
