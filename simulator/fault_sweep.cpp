#include "simulator/fault_sweep.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/net/http_client.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/shown_messages.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "server/citysim.h"
#include "src/Network/Account.h"
#include "src/Network/ApiClient.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/bus/BusCollectionViewController.h"
#include "src/nearby/WeatherSecretary.h"

namespace hesha::sim {

using citysim::Fault;
using platform::ui::View;

namespace {

// The map-cloud search and the fetch of its key and table ids.
constexpr std::string_view kMapCloudSearchMethod = "HttpSeverMapName";
constexpr std::string_view kMapCloudKeyMethod = "Ostrel_LBS_Query";

// Kinds whose reply still says success: a screen may rightly show its empty
// state (or its defaults) instead of telling the user anything.
bool replySaysSuccess(Fault kind) {
  return kind == Fault::WrongTypes || kind == Fault::ListsAsText || kind == Fault::Nulls;
}

template <class Visit>
void walk(const std::shared_ptr<View>& view, const Visit& visit) {
  if (!view) return;
  visit(view);
  for (const auto& sub : view->subviews()) walk(sub, visit);
}

// The reply never reached the screen as an answer: the connection, the
// status, the time or the size failed it, or it is no JSON.
bool failedInTransit(Fault kind) {
  return kind == Fault::Dropped || kind == Fault::ServerError || kind == Fault::Slow || kind == Fault::Malformed ||
         kind == Fault::Huge;
}

// Whether a live-figure entry of the favourites strip shows something: a
// stop's arrivals with a time, or a station's counts.
bool showsFigures(const std::vector<bus::Arrival>& arrivals) {
  for (const auto& arrival : arrivals)
    if (arrival.seconds) return true;
  return false;
}

bool showsFigures(const bus::BicycleCounts& counts) { return counts.bikes != "-1" || counts.docks != "-1"; }

// A stop as the strip keeps its arrivals and as the sweep names what a request asks about.
std::string stopSubject(std::string_view line, std::string_view direction, std::string_view stop,
                        std::string_view number) {
  return std::string(line) + "|" + std::string(direction) + "|" + std::string(stop) + "|" + std::string(number);
}

// The texts one after the other, separated.
template <typename Texts>
std::string joined(const Texts& texts, std::string_view separator) {
  std::string out;
  for (const auto& text : texts) {
    if (!out.empty()) out += separator;
    out += text;
  }
  return out;
}

std::string kindOf(const platform::ui::ShownMessage& message) {
  using Kind = platform::ui::ShownMessage::Kind;
  if (message.kind == Kind::Toast) return "toast";
  if (message.message == ExamplesOfobjects::kLoginOutMessage) return "login";
  if (message.message == platform::ui::localized(Account::kNetworkFailureText) ||
      message.message == platform::ui::localized(Account::kConnectionLostText))
    return "network";
  return "alert";
}

}  // namespace

std::optional<SweepPlan> parseSweepPlan(std::string_view text) {
  SweepPlan plan;
  if (auto slash = text.find('/'); slash != std::string_view::npos) {
    plan.kinds.clear();
    for (auto names = text.substr(slash + 1); !names.empty();) {
      const auto comma = names.find(',');
      auto kind = citysim::faultNamed(names.substr(0, comma));
      if (!kind) return std::nullopt;
      plan.kinds.push_back(*kind);
      names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    if (plan.kinds.empty()) return std::nullopt;
    text = text.substr(0, slash);
  }
  if (auto at = text.find('@'); at != std::string_view::npos) {
    auto number = text.substr(at + 1);
    if (std::from_chars(number.data(), number.data() + number.size(), plan.call).ec != std::errc() || plan.call < 1)
      return std::nullopt;
    text = text.substr(0, at);
  }
  constexpr std::string_view kRotate = "rotate+";
  if (text.starts_with(kRotate)) {
    auto number = text.substr(kRotate.size());
    if (std::from_chars(number.data(), number.data() + number.size(), plan.rotation).ec != std::errc() ||
        plan.rotation < 0)
      return std::nullopt;
    return plan;
  }
  plan.only = citysim::faultNamed(text);
  if (!plan.only || plan.kinds.size() != citysim::allFaults().size()) return std::nullopt;
  return plan;
}

std::optional<Fault> SweepPlan::faultFor(std::string_view key, int n) const {
  if (n != call) return std::nullopt;
  if (only) return only;
  // FNV-1a: the same kind for the same method in every run.
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : key) hash = (hash ^ c) * 16777619u;
  return kinds[(hash + static_cast<std::uint32_t>(rotation)) % kinds.size()];
}

const std::map<std::string, std::string, std::less<>>& quietMethods() {
  static const std::map<std::string, std::string, std::less<>> quiet = {
      {"Hesha_SystemParam_DESkKey", "a start-up fetch of the key; asked again whenever it is missing"},
      {"Ostrel_LBS_Query", "the start-up fetch of the map-cloud key and table ids; asked again at the next start"},
      {"Hesha_TranDay_Query", "the train sale days, asked as the train page opens; the default of 10 stands"},
      {"Hesha_BicyclePlan_Query", "a bicycle alternative for each walking leg, asked behind the plan; the walk stays"},
      {"Hesha_Weather_Uqery", "the home card's weather, asked behind the grid; the card keeps its placeholder"},
      {"Hesha_FeedBackCate_Query", "the feedback categories, asked behind the form; the pop-up list stays empty"},
      {"traffic", "the live traffic layer's state; the map shows without it and asks again as it moves"},
      {"Hesha_ParkingReal_Query", "live free spaces; without them the car parks stay on the map, grey"},
      {"Hesha_PublicBicycle_RealData", "the map's live counts; the stations stay without them until a move asks again"},
      {"Hesha_SevriceFavAll_Query",
       "the home card's favourite stations, asked behind the home; the strip shows the stops without them"},
      {"Hesha_BusLineStation_AllFavQuery",
       "the home card's favourite stops, asked behind the home; a failed list empties the strip's stops and the "
       "strip goes when nothing is left"},
      {"Hesha_MsgBox_Query/home",
       "the unread count of a user who has just logged in, asked behind the home; the badge keeps what it showed "
       "and the box asks again as it opens"},
      {"Hesha_BusTime_Query/home",
       "the home card's next buses, asked behind the home; the strip's items keep their placeholders"},
      {"Hesha_VersionUpdateTime_Query",
       "the version reminder's interval, asked at start-up; without it the reminder keeps the interval it had"},
      {"Customm_AirQueryFlight_Query/empty", "an empty reply: the schedule shows no flights, as for a day without any"},
      {"Customm_AirQueryInOut_Query/empty",
       "an empty reply: the board shows no flights, as for an airport without any"},
      {"Hesha_Road_Query",
       "the travel secretary's favourite roads, asked behind its page; like the page's own reply, a failure changes "
       "nothing and shows nothing"},
      {"HttpSeverMapName/login-lapsed",
       "the map cloud knows no logins: an answer without points hands the search to the geographic search, "
       "whose places show"},
  };
  return quiet;
}

const std::map<std::string, std::pair<int, std::string>, std::less<>>& sideBySideMethods() {
  static const std::map<std::string, std::pair<int, std::string>, std::less<>> sideBySide = {
      {"Hesha_Daily_HomeOffinceRoad_Query", {2, "the daily schedule asks for the home and the work place"}},
      {"Hesha_BusTime_Query", {2, "the home card asks for the next buses of its first two stops"}},
      {"Hesha_BusLine_DetailsQuery",
       {2, "a line page whose details failed before it showed asks once more as it shows"}},
  };
  return sideBySide;
}

bool isQuiet(std::string_view method, std::string_view kind, bool atHome) {
  const auto& quiet = quietMethods();
  auto named = [&quiet, method](std::string_view what) {
    return quiet.contains(std::string(method) + "/" + std::string(what));
  };
  return quiet.contains(method) || named(kind) || (atHome && named("home"));
}

std::string liveSubject(std::string_view method, const citysim::Params& params) {
  auto param = [&params](const char* name) {
    auto it = params.find(name);
    return it == params.end() ? std::string_view() : std::string_view(it->second);
  };
  if (method == "Hesha_PublicBicycle_RealData") return std::string(param("bicyclePosCode"));
  if (method == "Hesha_BusTime_Query")
    return stopSubject(param("BUS_LINE_ID"), param("FLAG"), param("STATION_ID"), param("STRANK"));
  return "";
}

bool answeredWellSince(const citysim::FaultInjector& faults, const citysim::FaultedCall& call, size_t from) {
  const auto order = faults.callOrder();
  const auto subjects = faults.callSubjects();
  std::set<size_t> spoiled;
  for (const auto& failed : faults.faulted()) spoiled.insert(failed.order);
  for (size_t i = from; i < std::min(order.size(), subjects.size()); ++i)
    if (order[i] == call.key && subjects[i] == call.subject && !spoiled.contains(i)) return true;
  return false;
}

bool cardLost(const HomeCard& before, const HomeCard& after, const citysim::FaultedCall& call, bool answeredWellToo) {
  if (!before.present || !after.present || replySaysSuccess(call.kind) || answeredWellToo) return false;
  // A reply that is not a success keeps the weather texts.
  if (call.key == "Hesha_Weather_Uqery") return before.weather != after.weather;
  // A failed live reply changes nothing for its item. A station's reply
  // that came but could not be read shows no counts, as the strip means it to.
  const bool stop = call.key == "Hesha_BusTime_Query";
  if (!stop && !(call.key == "Hesha_PublicBicycle_RealData" && failedInTransit(call.kind))) return false;
  const auto& was = stop ? before.stops : before.stations;
  const auto& now = stop ? after.stops : after.stations;
  // Only the item it asked about; one that has left the strip went with its list, not with this reply.
  const auto itemWas = was.find(call.subject), itemNow = now.find(call.subject);
  return itemWas != was.end() && itemWas->second && itemNow != now.end() && !itemNow->second;
}

HomeCard FaultSweep::cardOf(TourDriver& tour) {
  HomeCard state;
  auto home = tour.homeScreen();
  if (!home || !home->isViewLoaded()) return state;
  std::shared_ptr<WeatherSecretary> card;
  walk(home->view(), [&card](const std::shared_ptr<View>& v) {
    if (!card) card = std::dynamic_pointer_cast<WeatherSecretary>(v->viewController());
  });
  if (!card || !card->weatherLabel() || !card->stateLabel()) return state;
  state.present = true;
  state.weather = card->weatherLabel()->text() + "\n" + card->stateLabel()->text() + "\n" + card->shownPicture();
  // The items the strip lists, each with what its live data shows (none yet: nothing). The strip
  // keeps a station's counts by its name and code, a stop's arrivals by its line, direction and stop.
  if (auto strip = std::dynamic_pointer_cast<BusCollectionViewController>(card->m_pBusCollectionViewController())) {
    const auto& counts = strip->stationCounts();
    for (const auto& station : strip->bicycles()) {
      auto live = counts.find(station.name + station.code);
      state.stations[station.code] =
          state.stations[station.code] || (live != counts.end() && showsFigures(live->second));
    }
    const auto& arrivals = strip->stopArrivals();
    for (const auto& stop : strip->busStops()) {
      const std::string subject = stopSubject(stop.lineId, stop.direction, stop.stopId, stop.stopNumber);
      auto live = arrivals.find(subject);
      state.stops[subject] = state.stops[subject] || (live != arrivals.end() && showsFigures(live->second));
    }
  }
  return state;
}

struct FaultSweep::Attempt {
  std::string step;
  HomeCard card;  // the home card as the attempt began
  size_t toldFrom = 0;
  size_t faultedFrom = 0;
  size_t callsFrom = 0;  // calls the server had seen as the attempt began
  ScreenPtr front;
  bool frontLeft = false;  // another screen came in front during the attempt
  int rows = 0;
};

FaultSweep::FaultSweep(SweepPlan plan) : plan_(std::move(plan)) {
  platform::ui::watchShownMessages([this](const platform::ui::ShownMessage& m) { record(m); });
}

FaultSweep::~FaultSweep() { platform::ui::watchShownMessages({}); }

void FaultSweep::record(const platform::ui::ShownMessage& message) { told_.push_back(kindOf(message)); }

void FaultSweep::userAction() {
  if (server_) actions_.push_back(server_->router().faults().callTotal());
}

size_t FaultSweep::badRepliesSent() const { return server_ ? server_->router().faults().faulted().size() : 0; }

void FaultSweep::answerWellWhatFailed() {
  if (!server_) return;
  auto& faults = server_->router().faults();
  for (const auto& call : faults.faulted()) faults.answerWell(call.key);
}

void FaultSweep::install(citysim::CitySim& server, const platform::base::Record& config) {
  server_ = &server;
  citysim::FaultPlan plan;
  plan.choose = [sweep = plan_](std::string_view key, int call) { return sweep.faultFor(key, call); };
  plan.slowSeconds = plan_.slowSeconds;
  plan.subject = liveSubject;
  server.router().faults().setPlan(std::move(plan));
  // Every client a screen's request goes through gives up quickly, so that a slow reply is a failed one.
  for (auto [key, kind] : {std::pair{"HttpServerUserAddr", ApiClient::Server::User},
                           std::pair{"HttpServerMapAddr", ApiClient::Server::Map},
                           std::pair{"HttpSeverMapTrafficAddr", ApiClient::Server::Traffic}})
    if (auto address = platform::base::textOf(config, key); !address.empty())
      ApiClient::sharedFor(address, kind)->setTimeout(plan_.timeoutSeconds);
  if (auto geo = platform::base::textOf(config, "HttpServerGeoAddr"); !geo.empty())
    platform::net::HttpClient::shared(geo)->setTimeout(plan_.timeoutSeconds);
}

int FaultSweep::rowsIn(const ScreenPtr& screen) {
  int rows = 0;
  if (!screen || !screen->isViewLoaded()) return 0;
  walk(screen->view(), [&rows](const std::shared_ptr<View>& v) {
    auto table = std::dynamic_pointer_cast<platform::ui::TableView>(v);
    if (!table || !shown(*table)) return;
    for (int s = 0; s < table->numberOfSections(); ++s) rows += table->numberOfRowsInSection(s);
  });
  return rows;
}

void FaultSweep::beginAttempt(TourDriver& tour, const std::string& step) {
  attempt_ = std::make_unique<Attempt>();
  attempt_->step = step;
  // The first attempt (the launch) takes in what failed while the app started, before the tour began.
  const bool first = !begun_;
  begun_ = true;
  attempt_->toldFrom = first ? 0 : told_.size();
  attempt_->faultedFrom = server_ && !first ? server_->router().faults().faulted().size() : 0;
  attempt_->callsFrom = server_ && !first ? server_->router().faults().callTotal() : 0;
  // The sweep's own try at a step is a user action: what it sends is no resend.
  userAction();
  attempt_->front = tour.window() && tour.mainNav() ? tour.frontScreen() : nullptr;
  attempt_->rows = rowsIn(attempt_->front);
  attempt_->card = cardOf(tour);
}

void FaultSweep::noteFront(TourDriver& tour) {
  if (attempt_ && attempt_->front && !attempt_->frontLeft && tour.frontScreen() != attempt_->front)
    attempt_->frontLeft = true;
}

std::vector<CallVerdict> judgeAttempt(const citysim::FaultInjector& faults, const AttemptSeen& seen,
                                      const std::vector<size_t>& actions) {
  const auto faulted = faults.faulted();
  const auto order = faults.callOrder();
  // Whether the call at `later` of the method that failed at `failed` followed a user action after the failure.
  auto actedBetween = [&actions](size_t failed, size_t later) {
    auto next = std::upper_bound(actions.begin(), actions.end(), failed);
    return next != actions.end() && *next <= later;
  };
  // Calls that came in before the spoiled reply left were sent side by side with it (one for each of two places, say).
  // A screen that asks a method for two things at once (sideBySideMethods()) sends it that often without a touch.
  // A map-cloud search the service refuses fetches the key and table ids again and asks once more: with
  // that fetch between them, the one search after it is no resend.
  auto keyFetchedBetween = [&](size_t failed, size_t later) {
    return std::find(order.begin() + failed + 1, order.begin() + later, kMapCloudKeyMethod) != order.begin() + later;
  };
  auto sentAgainByItself = [&](const citysim::FaultedCall& call) {
    const auto sideBySide = sideBySideMethods().find(call.key);
    int spare = sideBySide == sideBySideMethods().end() ? 0 : sideBySide->second.first - 1;
    bool askedAgainWithANewKey = call.key != kMapCloudSearchMethod;
    for (size_t later = std::max(call.order + 1, call.answered); later < order.size(); ++later) {
      if (order[later] != call.key || actedBetween(call.order, later)) continue;
      if (!askedAgainWithANewKey && keyFetchedBetween(call.order, later)) {
        askedAgainWithANewKey = true;
        continue;
      }
      if (spare-- <= 0) return true;
    }
    return false;
  };
  std::vector<CallVerdict> verdicts;
  for (size_t i = seen.faultedFrom; i < faulted.size(); ++i) {
    const auto& call = faulted[i];
    CallVerdict& verdict = verdicts.emplace_back();
    verdict.key = call.key;
    verdict.kind = citysim::faultName(call.kind);
    verdict.faults = seen.findings;
    verdict.quiet = isQuiet(call.key, verdict.kind, seen.atHome);
    if (!verdict.quiet && sentAgainByItself(call)) verdict.faults.insert("resent");
    // A method's first call has no rows of its own to keep: another tab or list may rightly show empty.
    // An empty answer that may rightly show nothing leaves an empty list.
    if (seen.rowsLost && call.call > 1 && !(verdict.quiet && call.kind == citysim::Fault::Empty))
      verdict.faults.insert("rows-lost");
    if (seen.told.empty() && !replySaysSuccess(call.kind) && !verdict.quiet) verdict.faults.insert("untold");
    if (seen.atHome &&
        cardLost(seen.cardBefore, seen.cardAfter, call, answeredWellSince(faults, call, seen.callsFrom)))
      verdict.faults.insert("card-lost");
  }
  return verdicts;
}

void FaultSweep::endAttempt(TourDriver& tour) {
  if (!attempt_ || !server_) return;
  auto& faults = server_->router().faults();
  if (faults.faulted().size() <= attempt_->faultedFrom) {
    tour.answerAlerts();
    attempt_.reset();
    return;
  }
  // What the app does by itself after the attempt: nothing of what failed may go out again.
  tour.settle(2);
  AttemptSeen seen;
  seen.faultedFrom = attempt_->faultedFrom;
  seen.callsFrom = attempt_->callsFrom;
  seen.cardBefore = attempt_->card;
  // Overlays and indicators still up with nothing in flight.
  if (platform::net::requestsInFlightEverywhere() == 0) {
    walk(tour.window(), [&seen](const std::shared_ptr<View>& v) {
      if (!shown(*v)) return;
      if (auto hud = std::dynamic_pointer_cast<platform::ui::ProgressHUD>(v);
          hud && hud->isShowing() && hud->mode() != platform::ui::ProgressHUDMode::Text)
        seen.findings.insert("overlay");
      if (auto spinner = std::dynamic_pointer_cast<platform::ui::ActivityIndicator>(v);
          spinner && spinner->isAnimating() && !std::dynamic_pointer_cast<platform::ui::ProgressHUD>(v->superview()))
        seen.findings.insert("spinner");
    });
  }
  // Rows of the list in front, when the screen stayed.
  noteFront(tour);
  auto front = tour.frontScreen();
  // Only a list that stayed in front can have lost rows to a reply (a screen that came back may start afresh).
  seen.rowsLost = front && front == attempt_->front && !attempt_->frontLeft && rowsIn(front) < attempt_->rows;

  // Behind the home screen: its cards ask for what they show as it comes
  // back, under a side menu too (the login page closes onto the left one).
  auto nav = tour.mainNav();
  seen.atHome = nav && tour.homeScreen() && nav->topViewController() == tour.homeScreen();
  seen.cardAfter = cardOf(tour);
  seen.told = {told_.begin() + static_cast<std::ptrdiff_t>(attempt_->toldFrom), told_.end()};
  tour.answerAlerts();
  if (!platform::ui::AlertView::visibleAlerts().empty()) seen.findings.insert("stuck-alert");

  for (const CallVerdict& verdict : judgeAttempt(faults, seen, actions_)) {
    Cell& cell = cells_[verdict.key][verdict.kind];
    cell.shown.insert(seen.told.begin(), seen.told.end());
    cell.faults.insert(verdict.faults.begin(), verdict.faults.end());
    if (verdict.quiet) cell.quiet = true;
    if (std::find(cell.steps.begin(), cell.steps.end(), attempt_->step) == cell.steps.end())
      cell.steps.push_back(attempt_->step);
  }
  attempt_.reset();
}

int FaultSweep::report(std::FILE* out) const {
  std::vector<std::string> kinds;
  for (auto kind : citysim::allFaults())
    if (plan_.only ? kind == *plan_.only : std::find(plan_.kinds.begin(), plan_.kinds.end(), kind) != plan_.kinds.end())
      kinds.emplace_back(citysim::faultName(kind));
  std::fprintf(out, "fault sweep: call %d of %zu methods answered badly\n", plan_.call, cells_.size());
  std::fprintf(out, "%-34s", "method");
  for (const auto& k : kinds) std::fprintf(out, " | %-13s", k.c_str());
  std::fprintf(out, "\n");
  int failures = 0, cellsTotal = 0;
  std::vector<std::string> lines;
  for (const auto& [method, byKind] : cells_) {
    std::fprintf(out, "%-34s", method.c_str());
    for (const auto& k : kinds) {
      auto it = byKind.find(k);
      std::string text;
      if (it == byKind.end()) {
        text = ".";
      } else {
        ++cellsTotal;
        const Cell& cell = it->second;
        text = joined(cell.shown, "+");
        if (text.empty()) text = cell.quiet ? "quiet" : "-";
        for (const auto& f : cell.faults) text += " !" + f;
        if (!cell.faults.empty()) {
          ++failures;
          lines.push_back(method + " / " + k + ": " + joined(cell.faults, ", ") + " (" + joined(cell.steps, ", ") +
                          ")");
        }
      }
      std::fprintf(out, " | %-13s", text.c_str());
    }
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "fault sweep: %d cells, %d with faults\n", cellsTotal, failures);
  // One line a cell, for gathering the passes: method, kind, call, what showed, what went wrong.
  for (const auto& [method, byKind] : cells_)
    for (const auto& [kind, cell] : byKind) {
      const std::string shownText = joined(cell.shown, "+"), faultText = joined(cell.faults, ",");
      std::fprintf(out, "CELL %s %s %d %s %s\n", method.c_str(), kind.c_str(), plan_.call,
                   shownText.empty() ? "-" : shownText.c_str(), faultText.empty() ? "ok" : faultText.c_str());
    }
  for (const auto& line : lines) std::fprintf(out, "FAULT %s\n", line.c_str());
  std::fflush(out);
  return failures;
}

}  // namespace hesha::sim
