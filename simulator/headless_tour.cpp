#include "simulator/headless_tour.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/map/map_view.h"
#include "platform/map/tile_source.h"
#include "platform/render/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/view_controller.h"
#include "simulator/fault_sweep.h"
#include "simulator/tour/app_steps.h"
#include "simulator/tour/bus_steps.h"
#include "simulator/tour/driving_steps.h"
#include "simulator/tour/intercity_steps.h"
#include "simulator/tour/map_steps.h"
#include "simulator/tour/nearby_steps.h"
#include "simulator/tour/trip_steps.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"

namespace hesha::sim {

namespace fs = std::filesystem;
using platform::ui::localized;

namespace {

// How often a sweep plays a stopped step again, each time with what failed answered well.
constexpr int kSweepReplays = 4;

// A sweep's maps draw no streets: it looks at what the app did with the
// server's replies, not at pictures, and drawing tiles under the sanitizers
// is much of a pass's time. Each tile shows the land colour.
class BlankTiles : public platform::map::TileSource {
 public:
  std::shared_ptr<platform::render::Image> drawTile(platform::map::TileKey, double) override { return nullptr; }
  std::shared_ptr<platform::render::Image> drawTileInto(platform::map::TileKey,
                                                        std::shared_ptr<platform::render::Image>) override {
    return nullptr;
  }
  void reload() override {}
};

// A step's name in messages: its picture's name, or its place in the tour (from 1).
std::string stepName(const TourStep& step, size_t number) {
  return step.shot.empty() ? "step " + std::to_string(number) : step.shot;
}

}  // namespace

const std::vector<TourStep>& HeadlessTour::steps() {
  // Each subsystem's steps come in groups, played in this order: what one
  // step leaves (the login, a favourite, a history entry, the time on the
  // clock) is where a later one starts, so the order shows in the pictures.
  static const std::vector<TourStep> table = [] {
    std::vector<TourStep> all;
    for (auto group : {
             tour::appFrame,              // 20N
             tour::offlineMaps,           // 31N
             tour::userCenter,            // 207–221
             tour::mapFramework,          // 30N
             tour::bus,                   // 4NN
             tour::serviceStations,       // 62N
             tour::aroundMe,              // 70N
             tour::traffic,               // 64N
             tour::trip,                  // 5NN
             tour::bicyclesAndSecretary,  // 72N, 730
             tour::homeTiles,             // no picture
             tour::parkingAndTaxi,        // 60N, 61N
             tour::intercity,             // 8NN
             tour::carOwner,              // 66N
             tour::parcel,                // 74N
         }) {
      auto steps = group();
      all.insert(all.end(), std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
    }
    return all;
  }();
  return table;
}

std::vector<std::string> HeadlessTour::requiredShots() {
  std::vector<std::string> shots;
  for (const auto& step : steps())
    if (!step.shot.empty()) shots.push_back(step.shot);
  return shots;
}

HeadlessTour::HeadlessTour(fs::path outDir) : driver_(std::move(outDir)) {}

void HeadlessTour::setSweep(FaultSweep* sweep) {
  sweep_ = sweep;
  driver_.watch(sweep);
}

int HeadlessTour::run(SimApp& app) {
  if (!driver_.begin(app)) return 1;
  if (sweep_) platform::map::MapView::setDefaultTileSource(std::make_shared<BlankTiles>());

  if (sweep_) sweep_->beginAttempt(driver_, "launch");
  driver_.settle(1.5);
  if (sweep_) sweep_->endAttempt(driver_);
  int failed = 0;
  int n = 0;
  // The sweep's replays start at the last step from the home screen (the steps before the first one play once).
  size_t first = 0;
  bool fromHomeYet = false;
  // Bad replies sent before the run (or its last replay) began.
  size_t metBefore = 0;
  std::vector<bool> reachedOnce(steps().size());
  for (const auto& step : steps()) {
    ++n;
    std::string what = stepName(step, size_t(n));
    if (sweep_) {
      if (step.fromHome || !fromHomeYet) {
        first = size_t(n) - 1;
        metBefore = sweep_->badRepliesSent();
      }
      fromHomeYet = fromHomeYet || step.fromHome;
      bool reached = sweepStep(step, what);
      // A failed reply may stop a step, or a step after it in the same run
      // (a list that came in spoiled but said success lacks the row the next
      // step taps): the steps from the home screen up to it are played again,
      // with every method that failed so far answered well, so that the tour
      // goes on to the methods behind it. A run that met no bad reply is not
      // played again: a good answer would not help it.
      for (int replay = 0; !reached && sweep_->badRepliesSent() > metBefore && replay < kSweepReplays; ++replay) {
        std::fprintf(stderr, "hesha-sim: sweep: %s not reached, playing it again\n", what.c_str());
        metBefore = sweep_->badRepliesSent();
        sweep_->answerWellWhatFailed();
        reached = true;
        for (size_t i = first; i < size_t(n) && reached; ++i) {
          // A step the tour went on without is left out again.
          if (i + 1 < size_t(n) && !reachedOnce[i]) continue;
          const auto& again = steps()[i];
          const std::string name = stepName(again, i + 1) + " again";
          reached = sweepStep(again, name);
          if (!reached && i + 1 < size_t(n)) std::fprintf(stderr, "hesha-sim: sweep: %s not reached\n", name.c_str());
        }
      }
      reachedOnce[size_t(n) - 1] = reached;
      if (!reached) std::fprintf(stderr, "hesha-sim: sweep: %s not reached; moving on\n", what.c_str());
      // Most of what follows needs the sample user: from here on a login
      // that a step missed or that lapsed is made up for before the next step.
      if (step.shot == tour::kLoggedInShot) pastLogin_ = true;
      continue;
    }
    if (step.fromHome) driver_.toHome();
    bool reached = step.go(driver_);
    if (reached) {
      driver_.settle(1);
      driver_.answerAlerts();
    }
    if (!reached) {
      std::fprintf(stderr, "hesha-sim: the tour did not reach %s\n", what.c_str());
      ++failed;
    } else if (!step.shot.empty() && !driver_.shoot(step.shot)) {
      ++failed;
    }
  }
  if (sweep_) {
    const int faults = sweep_->report(stdout);
    // The steps the sweep went on without, for gathering the passes: the methods behind them met no failure here.
    for (size_t i = 0; i < reachedOnce.size(); ++i)
      if (!reachedOnce[i]) std::printf("UNREACHED %s\n", stepName(steps()[i], i + 1).c_str());
    return faults == 0 ? 0 : 1;
  }
  // A text cut short or run into another is a screen a user cannot read:
  // with HESHA_TOUR_TEXT=strict in the environment the run fails on it.
  if (driver_.textFaults() > 0) {
    std::fprintf(stderr, "hesha-sim: %d text(s) cut or overlapping on the way\n", driver_.textFaults());
    const char* strict = std::getenv("HESHA_TOUR_TEXT");
    if (strict && std::string_view(strict) == "strict") ++failed;
  }
  return failed == 0 ? 0 : 1;
}

bool HeadlessTour::sweepStep(const TourStep& step, const std::string& what) {
  if (pastLogin_ && !ExamplesOfobjects::getUserLogin()) logInAgain();
  if (step.fromHome) {
    // The home's cards ask for what they show as it comes back: they meet
    // their failures there, in an attempt of their own.
    sweep_->beginAttempt(driver_, "home before " + what);
    driver_.toHome();
    driver_.settle(0.5);
    sweep_->endAttempt(driver_);
  }
  sweep_->beginAttempt(driver_, what);
  const bool reached = step.go(driver_);
  driver_.settle(1);
  sweep_->endAttempt(driver_);
  return reached;
}

void HeadlessTour::logInAgain() {
  sweep_->beginAttempt(driver_, "login again");
  // The lapse's prompt takes the user to the login page; a login missed
  // without one goes by the left menu. A page that was in front before
  // comes back once the login page closes, so a run of steps goes on.
  driver_.answerAlerts();
  auto front = driver_.frontScreen();
  const bool onLoginPage = front && front->className() == "LoginViewController";
  if (!onLoginPage) driver_.toHome();
  if ((onLoginPage || driver_.openFromMenu(TourDriver::Side::Left, localized("Login"), "LoginViewController")) &&
      driver_.settleUntil([this] { return driver_.field("Login name") != nullptr; }))
    tour::logIn(driver_);
  if (!ExamplesOfobjects::getUserLogin()) std::fprintf(stderr, "hesha-sim: sweep: the sample user is not logged in\n");
  driver_.settle(1);
  sweep_->endAttempt(driver_);
}

}  // namespace hesha::sim
