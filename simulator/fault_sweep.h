#pragma once
// The fault sweep: the headless tour played against a stand-in server that
// answers chosen calls of every JSON method badly (server/fault_plan.h).
// A step that a failed reply stops is played again from the first step of
// its run from the home screen, with every method that has failed so far
// answered well, so that the tour goes on and the methods behind it meet
// their failures too. After every attempt the sweep checks, whatever the screen:
//  - the user was told: an alert, the network alert, the login prompt or a
//    toast showed for a failed reply (unless the method is one of the quiet
//    ones, quietMethods(), each with its reason);
//  - no wait overlay and no spinning indicator is left once nothing is in flight;
//  - no alert is left that a tap cannot answer;
//  - a method whose reply failed is not sent again without a user action in
//    between, in the step or while the app idles after it;
//  - a list that stayed in front keeps the rows it showed when a refresh or
//    next page of it (a method's second call or later) failed;
//  - the home's weather card keeps its texts, and its favourites strip the
//    figures of its items, when a reply of theirs failed (judged as the home
//    comes back, where the card asks): each failed reply by the item it
//    asked about, and only while no good reply about that item came in the
//    same attempt, since a good one may rightly change what shows (a bus
//    that has passed the stop leaves no time).
// It prints a table, method by fault, of what each screen did, and a line
// per cell for tools that gather the passes.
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
#include "simulator/tour_driver.h"

namespace citysim {
class CitySim;
}

namespace platform::ui {
struct ShownMessage;
class ViewController;
}  // namespace platform::ui

namespace hesha::sim {

// One call of each method goes wrong: the same way for every method, or by
// a rotation that gives each method its own kind (a stable hash of its key
// plus the rotation picks it from citysim::allFaults()), so that a few
// passes with different rotations meet every kind on every screen.
struct SweepPlan {
  std::optional<citysim::Fault> only;  // every method this way; else the rotation
  int rotation = 0;
  std::vector<citysim::Fault> kinds = citysim::allFaults();  // what the rotation turns through
  int call = 1;                                              // which call of each method (from 1)
  double timeoutSeconds = 0.5;                               // the clients' time-out during the sweep
  double slowSeconds = 1.5;                                  // how long a slow reply holds back (past the time-out)

  std::optional<citysim::Fault> faultFor(std::string_view key, int call) const;
};

// "KIND" or "rotate+N", either with "@CALL" ("dropped", "rotate+3@2"); a
// rotation may name its kinds after a slash ("rotate+1@2/dropped,slow").
std::optional<SweepPlan> parseSweepPlan(std::string_view text);

// Methods that rightly say nothing when their reply fails, and why: by the
// method's key, or "KEY/KIND" for one kind only, or "KEY/home" when it is
// asked behind the home screen (by a card of the home) and from other
// screens too, where it must tell.
const std::map<std::string, std::string, std::less<>>& quietMethods();
bool isQuiet(std::string_view method, std::string_view kind, bool atHome);
// Methods a screen sends more than once at a time, each call for its own
// thing (no resend): how many calls at most, and what for.
const std::map<std::string, std::pair<int, std::string>, std::less<>>& sideBySideMethods();

// What the home's weather card and its favourites strip show. The strip's
// items are keyed by what their live requests ask for (liveSubject()); each
// says whether it shows figures: a station's counts, a stop's bus with a time.
struct HomeCard {
  bool present = false;
  std::string weather;  // the temperatures, the message and the picture
  std::map<std::string, bool> stations;
  std::map<std::string, bool> stops;
};

// What a call of one of the strip's live methods asks about, from its
// parameters: a station's code, or a stop's line, direction, stop and number;
// empty for any other method (the plan's FaultPlan::subject).
std::string liveSubject(std::string_view method, const citysim::Params& params);

// Whether a failed reply took away what the card showed for what it asked
// about. answeredWellToo: a good reply about the same thing came in the same
// attempt, which may rightly have changed it.
bool cardLost(const HomeCard& before, const HomeCard& after, const citysim::FaultedCall& call, bool answeredWellToo);
// Whether a call of the failed one's method about the same thing was
// answered well among the calls from `from` on (the attempt's first call).
bool answeredWellSince(const citysim::FaultInjector& faults, const citysim::FaultedCall& call, size_t from);

// What an attempt began with and what the screens showed as it ended: all
// that the attempt's failed calls are judged by, besides the server's calls.
struct AttemptSeen {
  size_t faultedFrom = 0;  // the server's failed calls before the attempt
  size_t callsFrom = 0;    // and its calls
  HomeCard cardBefore, cardAfter;
  bool atHome = false;                // the home screen is in front at the end
  bool rowsLost = false;              // the list in front stayed and shows fewer rows
  std::set<std::string> told;         // what showed the user during the attempt
  std::set<std::string> findings;     // overlay, spinner, stuck-alert: held against every failed call
};
// What one failed call of the attempt did: its method, its fault's name, what
// went wrong (overlay, spinner, stuck-alert, resent, rows-lost, untold,
// card-lost) and whether its method rightly says nothing.
struct CallVerdict {
  std::string key;
  std::string kind;
  std::set<std::string> faults;
  bool quiet = false;
};
// Judges each call that failed in the attempt. `actions`: how many calls the
// server had seen at each user action, in order.
std::vector<CallVerdict> judgeAttempt(const citysim::FaultInjector& faults, const AttemptSeen& seen,
                                      const std::vector<size_t>& actions);

class FaultSweep : public TourWatcher {
 public:
  explicit FaultSweep(SweepPlan plan);
  ~FaultSweep();
  FaultSweep(const FaultSweep&) = delete;
  FaultSweep& operator=(const FaultSweep&) = delete;

  // Before the app launches: the server's plan and the clients' time-outs.
  void install(citysim::CitySim& server, const platform::base::Record& config);

  // Around each attempt at a step (the launch is the first "step").
  void beginAttempt(TourDriver& tour, const std::string& step);
  void endAttempt(TourDriver& tour);
  // While an attempt runs: whether its screen is still the one in front.
  void noteFront(TourDriver& tour) override;

  // A touch, a key or a call a finger stands for: what the app sends after it is not sent by itself.
  void userAction() override;
  // How many bad replies the server has sent so far.
  size_t badRepliesSent() const;
  // Before a step is played again: every method that has failed so far is answered well from now on.
  void answerWellWhatFailed();

  // The table and the list of faults found; answers the number of faults.
  int report(std::FILE* out) const;

 private:
  struct Cell {
    std::set<std::string> shown;  // what the user was told: network, login, alert, toast
    // what went wrong: overlay, spinner, stuck-alert, resent, rows-lost, untold, card-lost
    std::set<std::string> faults;
    std::vector<std::string> steps;
    bool quiet = false;  // rightly said nothing (quietMethods())
  };
  struct Attempt;
  static HomeCard cardOf(TourDriver& tour);
  using ScreenPtr = std::shared_ptr<platform::ui::ViewController>;

  static int rowsIn(const ScreenPtr& screen);
  void record(const platform::ui::ShownMessage& message);

  SweepPlan plan_;
  citysim::CitySim* server_ = nullptr;
  std::vector<std::string> told_;  // kinds of what showed, in order
  std::unique_ptr<Attempt> attempt_;
  bool begun_ = false;
  std::vector<size_t> actions_;  // how many calls the server had seen at each user action
  // method -> fault name -> cell
  std::map<std::string, std::map<std::string, Cell>> cells_;
};

}  // namespace hesha::sim
