#pragma once
// The fault sweep: the headless tour played against a stand-in server that
// answers chosen calls of every JSON method badly (server/fault_plan.h).
// The tour goes on past steps that a failed reply stops (it tries each such
// step again, until a later call of the method answers well); after every attempt
// the sweep checks, whatever the screen:
//  - the user was told: an alert, the network alert, the login prompt or a
//    toast showed for a failed reply (unless the method is one of the quiet
//    ones, quietMethods(), each with its reason);
//  - no wait overlay and no spinning indicator is left once nothing is in flight;
//  - no alert is left that a tap cannot answer;
//  - a method whose reply failed is not sent again by itself while the app idles;
//  - a list in front keeps the rows it showed when a reply for it failed.
// It prints a table, method by fault, of what each screen did.
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/record.h"
#include "server/fault_plan.h"

namespace citysim {
class CitySim;
}

namespace platform::ui {
struct ShownMessage;
class ViewController;
}  // namespace platform::ui

namespace hesha::sim {

class HeadlessTour;

// One call of each method goes wrong: the same way for every method, or by
// a rotation that gives each method its own kind (a stable hash of its key
// plus the rotation picks it from citysim::allFaults()), so that a few
// passes with different rotations meet every kind on every screen.
struct SweepPlan {
  std::optional<citysim::Fault> only;  // every method this way; else the rotation
  int rotation = 0;
  int call = 1;                 // which call of each method (from 1)
  double timeoutSeconds = 0.5;  // the clients' time-out during the sweep
  double slowSeconds = 1.5;     // how long a slow reply holds back (past the time-out)

  std::optional<citysim::Fault> faultFor(std::string_view key, int call) const;
};

// "KIND" or "rotate+N", either with "@CALL" ("dropped", "rotate+3@2").
std::optional<SweepPlan> parseSweepPlan(std::string_view text);

// Methods that rightly say nothing when their reply fails, and why.
const std::map<std::string, std::string, std::less<>>& quietMethods();

class FaultSweep {
 public:
  explicit FaultSweep(SweepPlan plan);
  ~FaultSweep();
  FaultSweep(const FaultSweep&) = delete;
  FaultSweep& operator=(const FaultSweep&) = delete;

  // Before the app launches: the server's plan and the clients' time-outs.
  void install(citysim::CitySim& server, const platform::base::Record& config);

  // Around each attempt at a step (the launch is the first "step").
  void beginAttempt(HeadlessTour& tour, const std::string& step);
  void endAttempt(HeadlessTour& tour);

  // The table and the list of faults found; answers the number of faults.
  int report(std::FILE* out) const;

 private:
  struct Cell {
    std::set<std::string> shown;   // what the user was told: network, login, alert, toast
    std::set<std::string> faults;  // what went wrong: overlay, spinner, stuck-alert, resent, rows-lost, untold
    std::vector<std::string> steps;
  };
  struct Attempt;
  using ScreenPtr = std::shared_ptr<platform::ui::ViewController>;

  static int rowsIn(const ScreenPtr& screen);
  void record(const platform::ui::ShownMessage& message);

  SweepPlan plan_;
  citysim::CitySim* server_ = nullptr;
  std::vector<std::string> told_;  // kinds of what showed, in order
  std::unique_ptr<Attempt> attempt_;
  size_t faultedSeen_ = 0;
  // method -> fault name -> cell
  std::map<std::string, std::map<std::string, Cell>> cells_;
};

}  // namespace hesha::sim
