#include "simulator/fault_sweep.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/net/http_client.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/shown_messages.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "server/citysim.h"
#include "simulator/headless_tour.h"
#include "src/Network/Account.h"
#include "src/Network/ApiClient.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"

namespace hesha::sim {

using citysim::Fault;
using platform::ui::View;

namespace {

// Kinds whose reply still says success: a screen may rightly show its empty
// state (or its defaults) instead of telling the user anything.
bool replySaysSuccess(Fault kind) {
  return kind == Fault::WrongTypes || kind == Fault::ListsAsText || kind == Fault::Nulls;
}

bool shown(const View& view) {
  for (const View* v = &view; v; v = v->superview().get())
    if (v->isHidden() || v->alpha() < 0.01) return false;
  return true;
}

template <class Visit>
void walk(const std::shared_ptr<View>& view, const Visit& visit) {
  if (!view) return;
  visit(view);
  for (const auto& sub : view->subviews()) walk(sub, visit);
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
  if (!plan.only) return std::nullopt;
  return plan;
}

std::optional<Fault> SweepPlan::faultFor(std::string_view key, int n) const {
  if (n != call) return std::nullopt;
  if (only) return only;
  // FNV-1a: the same kind for the same method in every run.
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : key) hash = (hash ^ c) * 16777619u;
  const auto& kinds = citysim::allFaults();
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
  };
  return quiet;
}

struct FaultSweep::Attempt {
  std::string step;
  size_t toldFrom = 0;
  size_t faultedFrom = 0;
  ScreenPtr front;
  int rows = 0;
};

FaultSweep::FaultSweep(SweepPlan plan) : plan_(std::move(plan)) {
  platform::ui::watchShownMessages([this](const platform::ui::ShownMessage& m) { record(m); });
}

FaultSweep::~FaultSweep() { platform::ui::watchShownMessages({}); }

void FaultSweep::record(const platform::ui::ShownMessage& message) { told_.push_back(kindOf(message)); }

void FaultSweep::install(citysim::CitySim& server, const platform::base::Record& config) {
  server_ = &server;
  citysim::FaultPlan plan;
  plan.choose = [sweep = plan_](std::string_view key, int call) { return sweep.faultFor(key, call); };
  plan.slowSeconds = plan_.slowSeconds;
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

void FaultSweep::beginAttempt(HeadlessTour& tour, const std::string& step) {
  attempt_ = std::make_unique<Attempt>();
  attempt_->step = step;
  attempt_->toldFrom = told_.size();
  attempt_->faultedFrom = server_ ? server_->router().faults().faulted().size() : 0;
  attempt_->front = tour.window_ && tour.mainNav() ? tour.frontScreen() : nullptr;
  attempt_->rows = rowsIn(attempt_->front);
}

void FaultSweep::endAttempt(HeadlessTour& tour) {
  if (!attempt_ || !server_) return;
  auto& faults = server_->router().faults();
  if (faults.faulted().size() <= attempt_->faultedFrom) {
    tour.answerAlerts();
    attempt_.reset();
    return;
  }
  // What the app does by itself after the attempt: nothing of what failed may go out again.
  const auto before = faults.callCounts();
  tour.settle(2);
  const auto after = faults.callCounts();
  const auto faulted = faults.faulted();

  std::set<std::string> findings;
  // Overlays and indicators still up with nothing in flight.
  if (platform::net::requestsInFlightEverywhere() == 0) {
    walk(tour.window_, [&findings](const std::shared_ptr<View>& v) {
      if (!shown(*v)) return;
      if (auto hud = std::dynamic_pointer_cast<platform::ui::ProgressHUD>(v);
          hud && hud->isShowing() && hud->mode() != platform::ui::ProgressHUDMode::Text)
        findings.insert("overlay");
      if (auto spinner = std::dynamic_pointer_cast<platform::ui::ActivityIndicator>(v);
          spinner && spinner->isAnimating() && !std::dynamic_pointer_cast<platform::ui::ProgressHUD>(v->superview()))
        findings.insert("spinner");
    });
  }
  // Rows of the list in front, when the screen stayed.
  auto front = tour.frontScreen();
  if (front && front == attempt_->front && rowsIn(front) < attempt_->rows) findings.insert("rows-lost");

  std::set<std::string> told(told_.begin() + static_cast<std::ptrdiff_t>(attempt_->toldFrom), told_.end());
  tour.answerAlerts();
  if (!platform::ui::AlertView::visibleAlerts().empty()) findings.insert("stuck-alert");

  for (size_t i = attempt_->faultedFrom; i < faulted.size(); ++i) {
    const auto& call = faulted[i];
    const std::string kind(citysim::faultName(call.kind));
    Cell& cell = cells_[call.key][kind];
    cell.shown.insert(told.begin(), told.end());
    cell.faults.insert(findings.begin(), findings.end());
    auto was = before.find(call.key);
    auto now = after.find(call.key);
    if (was != before.end() && now != after.end() && now->second > was->second && !quietMethods().contains(call.key))
      cell.faults.insert("resent");
    if (told.empty() && !replySaysSuccess(call.kind) && !quietMethods().contains(call.key))
      cell.faults.insert("untold");
    if (std::find(cell.steps.begin(), cell.steps.end(), attempt_->step) == cell.steps.end())
      cell.steps.push_back(attempt_->step);
  }
  attempt_.reset();
}

int FaultSweep::report(std::FILE* out) const {
  std::vector<std::string> kinds;
  for (auto kind : citysim::allFaults())
    if (!plan_.only || kind == *plan_.only) kinds.emplace_back(citysim::faultName(kind));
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
        for (const auto& s : cell.shown) text += (text.empty() ? "" : "+") + s;
        if (text.empty()) text = quietMethods().contains(method) ? "quiet" : "-";
        for (const auto& f : cell.faults) text += " !" + f;
        if (!cell.faults.empty()) {
          ++failures;
          std::string steps;
          for (const auto& s : cell.steps) steps += (steps.empty() ? "" : ", ") + s;
          std::string what;
          for (const auto& f : cell.faults) what += (what.empty() ? "" : ", ") + f;
          lines.push_back(method + " / " + k + ": " + what + " (" + steps + ")");
        }
      }
      std::fprintf(out, " | %-13s", text.c_str());
    }
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "fault sweep: %d cells, %d with faults\n", cellsTotal, failures);
  for (const auto& line : lines) std::fprintf(out, "FAULT %s\n", line.c_str());
  std::fflush(out);
  return failures;
}

}  // namespace hesha::sim
