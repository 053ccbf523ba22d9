/*
 * Fills the flight list from a search reply and the two cities it was asked for, then shows it as
 * a grouped table: section 0 is one header row with the route and the count, and each later
 * section holds one flight. A day strip of 15 days sits along the bottom. Picking a day calls
 * searchDay, which asks again with the city codes saved by getAirListData, and showDay puts the
 * new flights in place. getAirListData does not reload the table, so data given after the table
 * has drawn shows only at the next reload.
 */
#include "src/intercity/AirSearcListViewController.h"

#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/intercity/IntercityCommon.h"

using platform::base::Color;
using platform::base::Record;
using platform::render::Font;
using platform::render::TextAlignment;
using platform::ui::IndexPath;
using platform::ui::TableView;

namespace {
constexpr int kDays = 15;
}

AirSearcSectonCell::AirSearcSectonCell() : TableViewCell(platform::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  outlets().bind("_airCount", _airCount);
}

// ---- creation and loading ----

AirSearcListViewController::AirSearcListViewController() = default;

void AirSearcListViewController::getAirListData(const Record& reply, const std::vector<std::string>& from,
                                                const std::vector<std::string>& to) {
  // A reply that is not an object leaves both flights_ and route_ as they were.
  if (!reply.is_object()) return;
  flights_ = intercity::listIn<intercity::Flight>(reply, "flightDynamicVoList");
  // A missing entry becomes empty text instead of being read past the end. For example, from =
  // {"Beijing"} gives field(from, 1) == "".
  auto field = [](const std::vector<std::string>& city, size_t i) { return i < city.size() ? city[i] : ""; };
  // Each city vector is [name, code, ...]. Index 0 fills the places shown in the header, and index
  // 1 fills the codes that searchDay sends. So if a code is absent, departCity or arriveCity stays
  // empty.
  route_ = {field(from, 0), field(to, 0), field(from, 1), field(to, 1)};
}

int AirSearcListViewController::flightCount() const { return int(flights_.size()); }

void AirSearcListViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(*Color::fromHex("#E3E6E6"));
  initNav(platform::ui::localized("List of Flights"));
  const auto screen = platform::ui::Application::shared().screenSize();

  m_pAirSearchListTable = std::make_shared<TableView>(platform::ui::TableViewStyle::Grouped);
  m_pAirSearchListTable->setFrame({0, 0, screen.width, screen.height - 20 - 44 - 50});
  m_pAirSearchListTable->setBackgroundColor(Color::clear());
  m_pAirSearchListTable->setSeparatorColor(Color::rgba(229, 229, 229));
  m_pAirSearchListTable->setTableFooterView(std::make_shared<platform::ui::View>());
  intercity::registerCellFile(*m_pAirSearchListTable, "AirSearcSectonCell", AirSearcSectonCell::kReuseIdentifier);
  // The table gets weak references to this controller as its source and delegate.
  m_pAirSearchListTable->setDataSource(weakAs<AirSearcListViewController>());
  m_pAirSearchListTable->setDelegate(weakAs<AirSearcListViewController>());
  view()->addSubview(m_pAirSearchListTable);

  // Fifteen days of choice, from the kDays constant above.
  addDayStrip(kDays);
}

void AirSearcListViewController::backToFatherView() { BasicViewController::backToFatherView(); }

// ---- the table ----

std::string AirSearcListViewController::routeText() const {
  // The route is followed by 21 spaces. For example, "Beijing-Shanghai" becomes those 16
  // characters plus 21 blanks.
  return route_.startPlace + "-" + route_.endPlace + std::string(21, ' ');
}

std::string AirSearcListViewController::countText() const {
  // The two localized pieces wrap the count. For example, 3 flights gives "Altogether 3 flights"
  // before translation.
  return platform::ui::localized("Altogether ") + std::to_string(flightCount()) + platform::ui::localized(" flights");
}

std::shared_ptr<platform::ui::TableViewCell> AirSearcListViewController::cellForRowAtIndexPath(TableView& table,
                                                                                               const IndexPath& ip) {
  if (ip.section == 0) {
    auto cell = std::dynamic_pointer_cast<AirSearcSectonCell>(
        table.dequeueReusableCellWithIdentifier(AirSearcSectonCell::kReuseIdentifier));
    // A fresh header cell is made when the table hands back none, or a cell that is not an
    // AirSearcSectonCell.
    if (!cell) cell = std::make_shared<AirSearcSectonCell>();
    cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setFont(Font::boldSystem(17));
    cell->textLabel()->setTextColor(*Color::fromHex("#646363"));
    cell->textLabel()->setBackgroundColor(Color::clear());
    cell->textLabel()->setText(routeText());
    if (cell->_airCount) cell->_airCount->setText(countText());
    return cell;
  }
  // Labels are added only when a cell is first made. A reused cell already has them, and they are
  // found again by tag below.
  auto cell = table.dequeueReusableCellWithIdentifier("Flight");
  if (!cell) {
    cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "Flight");
    cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    const double width = screenWidth();
    const Color grey = *Color::fromHex("#646363");
    auto content = cell->contentView();
    auto add = [&](int tag, platform::base::Rect frame, const Font& font, Color color, TextAlignment alignment) {
      auto label = intercity::lineLabel(frame, font, color, alignment);
      label->setTag(tag);
      content->addSubview(label);
    };
    add(kFlightNoTag, {11, 11, 200, 17.5}, Font::system(17.5), *Color::fromHex("#dc692c"), TextAlignment::Left);
    content->addSubview(intercity::makeLine({11, 32, width - 10, 1}, Color::rgba(229, 229, 229)));
    add(kStartTimeTag, {11, 37, 100, 15}, Font::system(15), grey, TextAlignment::Left);
    add(kEndTimeTag, {8, 60, 100, 15}, Font::system(15), grey, TextAlignment::Left);
    add(kStartPlaceTag, {120, 37, width - 130, 15}, Font::system(15), grey, TextAlignment::Right);
    add(kEndPlaceTag, {120, 60, width - 130, 15}, Font::system(15), grey, TextAlignment::Right);
  }
  // Section 1 maps to flights_[0]. An index past the end gives an empty Flight, so the row shows
  // blanks instead of failing. This can happen if showDay has just shrunk the list.
  const size_t index = size_t(ip.section - 1);
  const intercity::Flight flight = index < flights_.size() ? flights_[index] : intercity::Flight{};
  const std::pair<int, const std::string*> shown[] = {{kFlightNoTag, &flight.number},
                                                      {kStartTimeTag, &flight.startTime},
                                                      {kEndTimeTag, &flight.endTime},
                                                      {kStartPlaceTag, &flight.startPlace},
                                                      {kEndPlaceTag, &flight.endPlace}};
  // Any tag that finds no view, or finds a view that is not a Label, is skipped.
  for (auto [tag, value] : shown)
    if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(cell->contentView()->viewWithTag(tag)))
      label->setText(*value);
  return cell;
}

// ---- another day ----

void AirSearcListViewController::searchDay(const std::string& date) {
  const std::string& from = route_.departCity;
  const std::string& to = route_.arriveCity;
  // No day query is sent if either code is empty, and the list stays as it is.
  if (from.empty() || to.empty()) return;  // no route to ask for
  // The reply comes back to showDay.
  postDayQuery({{"startCity", from}, {"endCity", to}, {"date", date}}, appConfig().getAirQueryFlightQuery(),
               &AirSearcListViewController::showDay);
}

void AirSearcListViewController::showDay(const Record& reply, const platform::net::Error& error) {
  // If showReply turns the outcome down, the flights already shown stay in place.
  if (!showReply(ReplyOutcome::of(reply, error), nullptr, ReplyShows::anyAnswer(intercity::connectionLost()))) return;
  // The new day's flights replace the old list entirely. route_ is left alone, so every later day
  // still asks with the same two codes.
  flights_ = intercity::listIn<intercity::Flight>(reply, "flightDynamicVoList");
  if (m_pAirSearchListTable) m_pAirSearchListTable->reloadData();
  // The alert comes after the reload, so the table is already empty behind it.
  if (flights_.empty()) intercity::showAlert("No flights data yet.");
}
