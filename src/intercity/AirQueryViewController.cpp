/*
 * Lists one airport's arriving or departing flights. Table row 0 holds today's date, the flight
 * count, the two direction buttons and the city button; each later row is one flight, and tapping
 * a flight opens a taller row with its details. viewWillAppear takes the city last picked on the
 * shared city picker and calls ask, which posts the direction and city behind a wait overlay and
 * replaces the flight list with the reply. selectEvent switches the direction and asks again.
 * selectIndex holds the open row and is cleared wherever the list may change.
 */
#include "src/intercity/AirQueryViewController.h"

#include <fmt/core.h>

#include "platform/device/usage_report.h"
#include "platform/render/image.h"
#include "platform/text/dates.h"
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
#include "src/intercity/CityEntries.h"
#include "src/intercity/CityListViewController.h"
#include "src/intercity/IntercityCommon.h"

using platform::base::Color;
using platform::base::Record;
using platform::render::Font;
using platform::ui::Button;
using platform::ui::IndexPath;
using platform::ui::TableView;

namespace {

// Any tag other than kArrivals gets the departure images.
const char* selectedImage(int tag) {
  return tag == AirQueryViewController::kArrivals ? "metro_exitstart_click" : "metro_exitend_click";
}
const char* plainImage(int tag) {
  return tag == AirQueryViewController::kArrivals ? "metro_exitstart" : "metro_exitend";
}

// Sets both the title colour and the image, so redrawing one button here keeps its look
// consistent; selectEvent and firstCell redraw both buttons through it.
void showDirection(Button& button, bool selected) {
  button.setTitleColor(selected ? Color::white() : Color::black());
  button.setBackgroundImage(
      platform::render::imageNamed(selected ? selectedImage(button.tag()) : plainImage(button.tag())));
}

}  // namespace

// Binds the row-0 outlets by their names in the cell file; a name that does not match leaves its
// pointer null, and firstCell tests each one before use.
AirQueryFirstCell::AirQueryFirstCell() : TableViewCell(platform::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  outlets().bind("n_pMsgLab", n_pMsgLab);
  outlets().bind("_AirportTotalNum", _AirportTotalNum);
  outlets().bind("n_pInportBtn", n_pInportBtn);
  outlets().bind("n_pOutBtn", n_pOutBtn);
  outlets().bind("n_pStartLab", n_pStartLab);
  outlets().bind("n_pStartBtn", n_pStartBtn);
}

// Binds the flight number and airline labels of a closed flight row; a name that does not match
// leaves its label null.
AirQuerySectionCell::AirQuerySectionCell()
    : TableViewCell(platform::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  outlets().bind("n_pNumberLab", n_pNumberLab);
  outlets().bind("n_pNameLab", n_pNameLab);
}

// ---- creation and loading ----

AirQueryViewController::AirQueryViewController()
    : BasicViewController(kClassName),
      n_pCityListViewController(std::make_shared<CityListViewController>()),
      waitOverlay_(std::make_unique<WaitOverlay>()) {
  outlets().bind("m_pAirQueryTable", m_pAirQueryTable);
  // Any sender that is a responder, e.g. a text field, gives up the keyboard; other senders are
  // ignored.
  actions().add("textFieldDoneEditing", [](platform::ui::Object& sender) {
    if (auto* responder = dynamic_cast<platform::ui::Responder*>(&sender)) responder->resignFirstResponder();
  });
}

AirQueryViewController::~AirQueryViewController() = default;

void AirQueryViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  n_pCityListViewController->getCityTag(kAirCities);
  navigationItem().setTitle(platform::ui::localized("Flights Realtime News"));
  std::weak_ptr<AirQueryViewController> weak = sharedAs<AirQueryViewController>();
  navigationItem().setLeftBarButtonItem(CustomView::backBarButtonWithTarget(weak, [weak] {
    if (auto self = weak.lock()) self->backHome();
  }));
  if (m_pAirQueryTable) {
    // Registered under their reuse identifiers so dequeueing yields the typed cells; if the cast
    // fails, firstCell and cellForRowAtIndexPath return a blank cell.
    intercity::registerCellFile(*m_pAirQueryTable, "AirQueryFirstCell", AirQueryFirstCell::kReuseIdentifier);
    intercity::registerCellFile(*m_pAirQueryTable, "AirQuerySectionCell", AirQuerySectionCell::kReuseIdentifier);
    // The table holds this screen weakly as data source and delegate.
    m_pAirQueryTable->setDataSource(weakAs<AirQueryViewController>());
    m_pAirQueryTable->setDelegate(weakAs<AirQueryViewController>());
  }
}

bool AirQueryViewController::isWaiting() const { return waitOverlay_->isShowing(); }

// Does nothing once the flight home is gone.
void AirQueryViewController::backHome() {
  if (auto home = delegate.lock()) home->backToHome();
}

// ---- appearing: a picked city asks again ----

void AirQueryViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  // The list is about to be asked for again, and an open row index would otherwise point at
  // whatever flight lands in that row.
  selectIndex.reset();
  // Back from the picker without a pick keeps the city it had.
  if (auto pick = n_pCityListViewController->returnSelectCity(); !pick.empty()) n_pSelectCityArr = pick;
  // Asks on every appearance, even when the city is unchanged; the reload below shows the current
  // list until the reply replaces it.
  ask();
  if (m_pAirQueryTable) m_pAirQueryTable->reloadData();
  platform::device::UsageReport::beginLogPageView(kPageName);
}

void AirQueryViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  platform::device::UsageReport::endLogPageView(kPageName);
}

// Needs at least two city entries. The direction is m_pMark − kArrivals: arrivals give "0", which
// maps to type "a", and any other mark gives a nonzero string and type "d". With entries {"A",
// "B"} the city parameter is "B,A".
void AirQueryViewController::ask() {
  if (n_pSelectCityArr.size() < 2) return;
  getInAndOutFilterCityData(std::to_string(m_pMark - kArrivals), n_pSelectCityArr[1] + "," + n_pSelectCityArr[0]);
}

void AirQueryViewController::getInAndOutFilterCityData(const std::string& direction, const std::string& city) {
  Record parameters = {{"type", direction == "0" ? "a" : "d"}, {"cityName", city}};
  // Shown for each request and hidden by the reply closure before anything else happens.
  waitOverlay_->show(view());
  std::weak_ptr<AirQueryViewController> weak = sharedAs<AirQueryViewController>();
  Account::postRequestInfo(parameters, appConfig().getAirQueryInOrOutQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->waitOverlay_->hide();
                             // Whatever comes back, the flights of another ask go.
                             self->m_pInAndOutboundsAry.clear();
                             self->selectIndex.reset();
                             // An empty reply leaves the list empty, without a word.
                             const auto noData = ReplyShow::alert(AlertText::key("No data for this city yet."));
                             if (showReply(ReplyOutcome::of(reply, error), nullptr,
                                           {.failed = intercity::connectionLost(),
                                            .empty = ReplyShow::nothing(),
                                            .lapsed = noData,
                                            .refused = noData})) {
                               // Replaces the list cleared above with the flightDynamicVoList
                               // entries of the reply.
                               self->m_pInAndOutboundsAry =
                                   intercity::listIn<intercity::Flight>(reply, "flightDynamicVoList");
                             }
                             // Reloads after every outcome, so the row count and the total in row
                             // 0 follow the new or emptied list.
                             if (self->m_pAirQueryTable) self->m_pAirQueryTable->reloadData();
                           });
}

// ---- the direction and the city ----

void AirQueryViewController::selectEvent(Button& tapped) {
  // Holds the screen for the whole tap, since the button's action only holds it weakly and ask
  // starts a request from it.
  auto keep = sharedAs<AirQueryViewController>();
  showDirection(tapped, true);
  // Runs before m_pMark changes: the sibling whose tag equals the old mark is redrawn plain.
  // Tapping the already selected button finds no such sibling and just asks again.
  if (auto parent = tapped.superview())
    for (const auto& sibling : parent->subviews())
      if (auto other = std::dynamic_pointer_cast<Button>(sibling);
          other && other.get() != &tapped && other->tag() == m_pMark)
        showDirection(*other, false);
  m_pMark = tapped.tag();
  ask();
}

// Pushes the shared picker on the main page; viewWillAppear reads its pick when this screen shows
// again.
void AirQueryViewController::getInAndOutCityList() { intercity::pushMainPage(n_pCityListViewController); }

// The parts are unpadded decimal strings, e.g. month 3 gives "3"; firstCell pads them.
std::vector<std::string> AirQueryViewController::getSystemTime() {
  const auto today = platform::text::calendarDate(platform::text::now());
  return {std::to_string(today.year), std::to_string(today.month), std::to_string(today.day)};
}

// ---- the table ----

double AirQueryViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  // Row 0 is 135 high, the open flight 194 and any other flight 59. The seven detail lines of the
  // open row end at 45 + 20 × 6 + 15 = 180.
  if (ip.row == 0) return 135;
  return selectIndex && selectIndex->row == ip.row ? 194 : 59;
}

// Buttons are wired once per cell object through wired, so a reused cell does not gain a second
// target per button, which would run selectEvent twice per tap.
std::shared_ptr<platform::ui::TableViewCell> AirQueryViewController::firstCell(TableView& table) {
  auto cell = std::dynamic_pointer_cast<AirQueryFirstCell>(
      table.dequeueReusableCellWithIdentifier(AirQueryFirstCell::kReuseIdentifier));
  if (!cell) return std::make_shared<platform::ui::TableViewCell>();
  if (!cell->wired) {
    cell->wired = true;
    std::weak_ptr<AirQueryViewController> weak = sharedAs<AirQueryViewController>();
    // Each action copies weak and run, so it outlives this call; the sender is cast to Button
    // because only buttons are wired here.
    auto wire = [&](const std::shared_ptr<Button>& button, std::function<void(AirQueryViewController&, Button&)> run) {
      if (!button) return;
      button->addTarget(
          weak,
          [weak, run](platform::ui::Control& sender, const platform::ui::Event*) {
            if (auto self = weak.lock()) run(*self, static_cast<Button&>(sender));
          },
          platform::ui::ControlEvent::TouchUpInside);
    };
    if (cell->n_pInportBtn) {
      // Tags are set before any tap, because selectEvent reads the direction from the tapped
      // button's tag and showDirection picks the images by it.
      cell->n_pInportBtn->setTag(kArrivals);
      cell->n_pInportBtn->setTitle(platform::ui::localized("Arrivals"));
    }
    if (cell->n_pOutBtn) {
      cell->n_pOutBtn->setTag(kDepartures);
      cell->n_pOutBtn->setTitle(platform::ui::localized("Departures"));
    }
    wire(cell->n_pInportBtn, [](AirQueryViewController& s, Button& b) { s.selectEvent(b); });
    wire(cell->n_pOutBtn, [](AirQueryViewController& s, Button& b) { s.selectEvent(b); });
    wire(cell->n_pStartBtn, [](AirQueryViewController& s, Button&) { s.getInAndOutCityList(); });
  }
  const auto today = getSystemTime();
  // Month "3" and day "7" become "03" and "07"; two-digit parts stay as they are.
  auto twoDigits = [](const std::string& n) { return n.size() < 2 ? "0" + n : n; };
  if (cell->n_pMsgLab) cell->n_pMsgLab->setText(today[0] + "/" + twoDigits(today[1]) + "/" + twoDigits(today[2]));
  // Counts the flights currently loaded, so the reload after a reply updates it.
  if (cell->_AirportTotalNum)
    cell->_AirportTotalNum->setText(platform::ui::localized("Altogether ") +
                                    std::to_string(m_pInAndOutboundsAry.size()) + platform::ui::localized("班"));
  // Both buttons are redrawn each time the row is built, so a reused cell matches the current
  // m_pMark.
  if (cell->n_pInportBtn) showDirection(*cell->n_pInportBtn, m_pMark == kArrivals);
  if (cell->n_pOutBtn) showDirection(*cell->n_pOutBtn, m_pMark == kDepartures);
  // The picked city is the airport whose arrivals or departures the list holds
  // (each flight's detail names the city at its other end).
  if (cell->n_pStartLab) cell->n_pStartLab->setText(platform::ui::localized("Airport:"));
  // Shows the first entry of the picked city, or "Select City" before any pick.
  if (cell->n_pStartBtn)
    cell->n_pStartBtn->setTitle(n_pSelectCityArr.empty() ? platform::ui::localized("Select City")
                                                         : n_pSelectCityArr[0]);
  return cell;
}

// Row 1 is flight 0. A row outside the list gets an empty Flight, so its lines carry their
// captions with empty values. The seven lines line up one for one with kLineTags in
// cellForRowAtIndexPath.
std::vector<std::string> AirQueryViewController::detailLines(int row) const {
  const size_t index = size_t(row - 1);
  const intercity::Flight flight =
      row >= 1 && index < m_pInAndOutboundsAry.size() ? m_pInAndOutboundsAry[index] : intercity::Flight{};
  const bool arrivals = m_pMark == kArrivals;
  auto line = [&](const char* key, const std::string& value) { return platform::ui::localized(key) + value; };
  return {arrivals ? line("From:  ", flight.startCity) : line("To:  ", flight.endCity),
          line(arrivals ? "Scheduled arrival: " : "Scheduled departure: ", flight.endTime),
          line(arrivals ? "Expected arrival: " : "Changed to: ", flight.realEndTime),
          line("Notes: ", flight.note),
          line("Reasons: ", flight.reason),
          line("Change at: ", flight.stopover),
          line("Status: ", flight.status)};
}

std::shared_ptr<platform::ui::TableViewCell> AirQueryViewController::cellForRowAtIndexPath(TableView& table,
                                                                                           const IndexPath& ip) {
  // Row 0 is the header cell; every other row shows the flight at row − 1, or an empty Flight when
  // out of range.
  if (ip.row == 0) return firstCell(table);
  const size_t index = size_t(ip.row - 1);
  const intercity::Flight flight =
      index < m_pInAndOutboundsAry.size() ? m_pInAndOutboundsAry[index] : intercity::Flight{};
  // Closed rows reuse the section cell and set only its two labels.
  if (!selectIndex || selectIndex->row != ip.row) {
    auto cell = std::dynamic_pointer_cast<AirQuerySectionCell>(
        table.dequeueReusableCellWithIdentifier(AirQuerySectionCell::kReuseIdentifier));
    if (!cell) return std::make_shared<platform::ui::TableViewCell>();
    if (cell->n_pNumberLab) cell->n_pNumberLab->setText(flight.number);
    if (cell->n_pNameLab) cell->n_pNameLab->setText(flight.airline);
    return cell;
  }
  // The open flight: a new cell each time.
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "second");
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  auto content = cell->contentView();
  auto icon = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed("airquer_icon"));
  icon->setFrame({11, 19, 20, 20});
  content->addSubview(icon);
  auto number = intercity::lineLabel({35, 20, 100, 15}, Font::system(15), Color::black());
  number->setTag(kFlightNoTag);
  number->setText(flight.number);
  content->addSubview(number);
  auto airline = intercity::lineLabel({screenWidth() - 170, 20, 160, 15}, Font::system(15), Color::black(),
                                      platform::render::TextAlignment::Right);
  airline->setTag(kAirlineTag);
  airline->setText(flight.airline);
  content->addSubview(airline);
  // Indexed by the same i as detailLines, so both must stay seven long and in the same order.
  static const int kLineTags[] = {kCityTag, kScheduledTag, kChangedTag, kNoteTag, kReasonTag, kStopTag, kStatusTag};
  const auto lines = detailLines(ip.row);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Line i sits at y 45 + 20i: the first at 45, the seventh at 165.
    auto label =
        intercity::lineLabel({11, 45 + 20.0 * double(i), 280, 15}, Font::system(15), *Color::fromHex("#8f8f8f"));
    label->setTag(kLineTags[i]);
    label->setText(lines[i]);
    content->addSubview(label);
  }
  return cell;
}

// Row 0 ignores taps. Tapping the open row closes it; tapping another row first closes the old one
// with its own reload, then opens the new one. selectIndex is changed before each reload, because
// heightForRowAtIndexPath and cellForRowAtIndexPath read it to pick the closed or open form.
void AirQueryViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& ip) {
  if (ip.row == 0) return;
  table.deselectRowAtIndexPath(ip, true);
  const auto animation = platform::ui::TableViewRowAnimation::Automatic;
  if (selectIndex && selectIndex->row == ip.row) {
    selectIndex.reset();
    table.reloadRowsAtIndexPaths({ip}, animation);
  } else {
    if (auto open = selectIndex) {
      selectIndex.reset();
      table.reloadRowsAtIndexPaths({*open}, animation);
    }
    selectIndex = ip;
    table.reloadRowsAtIndexPaths({ip}, animation);
  }
  // Scrolls the tapped row into view, e.g. a row opened near the bottom of the screen.
  table.scrollToRowAtIndexPath(ip, platform::ui::TableViewScrollPosition::None, true);
}
