/*
 * Shows one day's trains under a summary row and lets the user switch days or open a train's
 * details. getTrainResult stores the reply's "dataList" records in trains_ and fixes route_ from
 * the reply's echoes and its first train. Anything those lack comes from the stations given to
 * setFormStations, which is read at that moment, so it has to be called first for its fallbacks to
 * count. Section 0 is the summary and section n holds train n-1. searchDay posts route_'s codes
 * for another date, and showDay replaces trains_ with that day's list, or empties it when the
 * reply is refused.
 */
#include "src/intercity/TrainSearhResultViewController.h"

#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/intercity/IntercityCommon.h"
#include "src/intercity/TrainDetailViewController.h"

using platform::base::Color;
using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::TableView;

// ---- the train cell ----

TrainSearhResultCell::TrainSearhResultCell()
    : TableViewCell(platform::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  // Each name binds one label pointer by string; cellForRowAtIndexPath checks every label for null
  // before setting its text, so a label left unbound is simply skipped.
  outlets().bind("n_pTrainLab", n_pTrainLab);
  outlets().bind("n_pStartCityLab", n_pStartCityLab);
  outlets().bind("n_pEndCityLab", n_pEndCityLab);
  outlets().bind("n_pStartTimeLab", n_pStartTimeLab);
  outlets().bind("n_pEndTimeLab", n_pEndTimeLab);
  outlets().bind("n_pTimeLab", n_pTimeLab);
  outlets().bind("n_pTimeCaptionLab", n_pTimeCaptionLab);
  outlets().bind("lineLab", lineLab);
}

// ---- creation and loading ----

TrainSearhResultViewController::TrainSearhResultViewController() : DayListViewController(kClassName) {
  outlets().bind("m_pTrainDataTable", m_pTrainDataTable);
}

// Index 0 of each vector is used as the place name and index 1 as the station code; shorter
// vectors give empty strings through getTrainResult's field helper.
void TrainSearhResultViewController::setFormStations(std::vector<std::string> from, std::vector<std::string> to) {
  formFrom_ = std::move(from);
  formTo_ = std::move(to);
}

void TrainSearhResultViewController::getTrainResult(const Record& reply) {
  // A reply that is not an object leaves both trains_ and route_ as they were.
  if (!reply.is_object()) return;
  trains_ = intercity::recordsIn(reply, "dataList");
  // The first reply fixes the route for the list's life; what it lacks comes
  // from the form, so that a day change never sends a missing code.
  auto field = [](const std::vector<std::string>& city, size_t i) { return i < city.size() ? city[i] : ""; };
  // The fallback is used only when the reply's value is empty; a non-empty echo always wins over
  // the form.
  auto or_ = [](const std::string& value, std::string fallback) { return value.empty() ? fallback : value; };
  // With an empty list, trainAt returns a default Train, so both place names come from the form.
  const intercity::Train first = trainAt(0);
  const auto search = intercity::valueOf<intercity::TrainSearch>(reply);
  // The braces follow Route's field order: queryDate, startPlace, endPlace, fromCode, toCode. For
  // example, a reply with an empty toStation and a form "to" of {"B", "b1"} gives toCode "b1".
  route_ = {search.queryDate, or_(first.startPlace, field(formFrom_, 0)), or_(first.endPlace, field(formTo_, 0)),
            or_(search.fromStation, field(formFrom_, 1)), or_(search.toStation, field(formTo_, 1))};
}

const Record& TrainSearhResultViewController::trains() const { return trains_; }

intercity::Train TrainSearhResultViewController::trainAt(std::size_t index) const {
  const Record& list = trains();
  // Any index past the end, including 0 on an empty list, yields an empty Train rather than
  // failing.
  return index < list.size() ? intercity::valueOf<intercity::Train>(list[index]) : intercity::Train{};
}

void TrainSearhResultViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(*Color::fromHex("#E3E6E6"));
  initNav(platform::ui::localized("List of Trains"));

  addDayStrip(appConfig().getTrainDay());

  // When the table outlet was not bound, nothing is registered and the list shows nothing.
  if (m_pTrainDataTable) {
    intercity::registerCellFile(*m_pTrainDataTable, "TrainSearhResultCell", TrainSearhResultCell::kReuseIdentifier);
    m_pTrainDataTable->setDataSource(weakAs<TrainSearhResultViewController>());
    m_pTrainDataTable->setDelegate(weakAs<TrainSearhResultViewController>());
  }
}

// ---- the table ----

int TrainSearhResultViewController::numberOfSectionsInTableView(TableView&) { return 1 + int(trains().size()); }

// For example, 3 trains between A and B give "A-B", then 16 spaces, then "Altogether 3" and the
// localized suffix. The count is read on each call, so it follows showDay's replacements.
std::string TrainSearhResultViewController::summaryText() const {
  return route_.startPlace + "-" + route_.endPlace + std::string(16, ' ') + platform::ui::localized("Altogether ") +
         std::to_string(trains().size()) + platform::ui::localized("趟车次");
}

std::shared_ptr<platform::ui::TableViewCell> TrainSearhResultViewController::cellForRowAtIndexPath(
    TableView& table, const IndexPath& ip) {
  // The summary cell is built once and then reused; its text is set on every call because the
  // train count changes after a day switch.
  if (ip.section == 0) {
    auto cell = table.dequeueReusableCellWithIdentifier("TrainSummary");
    if (!cell) {
      cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "TrainSummary");
      cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
      cell->textLabel()->setTextColor(*Color::fromHex("#272727"));
      cell->textLabel()->setFont(platform::render::Font::system(17));
    }
    cell->textLabel()->setText(summaryText());
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<TrainSearhResultCell>(
      table.dequeueReusableCellWithIdentifier(TrainSearhResultCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<TrainSearhResultCell>();
  // Section is at least 1 here, so the subtraction cannot go below zero; section 1 maps to train
  // 0.
  const size_t index = size_t(ip.section - 1);
  const intercity::Train train = trainAt(index);
  auto show = [](const std::shared_ptr<platform::ui::Label>& label, const std::string& text) {
    if (label) label->setText(text);
  };
  show(cell->n_pTrainLab, train.number);
  show(cell->n_pStartCityLab, train.startPlace + platform::ui::localized("Start1"));
  show(cell->n_pEndCityLab, train.endPlace + platform::ui::localized("End1"));
  show(cell->n_pTimeLab, train.duration);
  // Called only once n_pTimeLab holds this train's duration, since both labels are passed in.
  intercity::captionDuration(cell->n_pTimeCaptionLab, cell->n_pTimeLab);
  show(cell->n_pStartTimeLab, train.startTime);
  show(cell->n_pEndTimeLab, train.endTime);
  return cell;
}

void TrainSearhResultViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
  // For section 0, ip.section - 1 is -1 and the cast gives a huge index, but the section < 1 test
  // rejects it before it is used.
  const size_t index = size_t(ip.section - 1);
  if (ip.section < 1 || index >= trains().size()) return;
  auto details = std::make_shared<TrainDetailViewController>();
  // The raw record is passed on, not the parsed Train, so the details page sees every field the
  // server sent.
  details->getTrainDetail(trains()[index]);
  // Without a navigation controller, the details page is made and then dropped.
  if (auto nav = navigationController()) nav->pushViewController(details, true);
}

// ---- another day ----

void TrainSearhResultViewController::searchDay(const std::string& date) {
  const std::string& from = route_.fromCode;
  const std::string& to = route_.toCode;
  // The codes were fixed by getTrainResult; if either one is still empty, no request is sent and
  // the list stays unchanged.
  if (from.empty() || to.empty()) return;  // no route to ask for
  // showDay handles the reply to this post.
  postDayQuery({{"fromStation", from}, {"toStation", to}, {"queryDate", date}}, appConfig().getTrainTicketQuery(),
               &TrainSearhResultViewController::showDay);
}

void TrainSearhResultViewController::showDay(const Record& reply, const platform::net::Error& error) {
  // A refusal empties the list, then says why.
  const auto refused = ReplyShow::run([this](const ReplyOutcome& outcome) {
    // Only the lapsed and refused paths run this lambda, so they are the only ones that clear the
    // list.
    trains_ = Record::array();
    if (m_pTrainDataTable) m_pTrainDataTable->reloadData();
    intercity::serverMessage().show(outcome, nullptr);
  });
  // A false return leaves trains_ as it is here; on a lost connection the previous day's trains
  // stay shown.
  if (!showReply(ReplyOutcome::of(reply, error), nullptr,
                 {.failed = intercity::connectionLost(), .lapsed = refused, .refused = refused}))
    return;
  // route_ is not touched, so later day changes keep asking with the first reply's codes.
  trains_ = intercity::recordsIn(reply, "dataList");
  if (m_pTrainDataTable) m_pTrainDataTable->reloadData();
}
