#pragma once
// Bad answers on purpose: a plan that makes the stand-in server answer
// chosen calls of its JSON methods the way a failing server would, so that
// a test can watch every screen meet each kind of failure. The router asks
// the plan about every call it routes (Router::faults()); without a plan
// every call is answered normally.
//
// Calls are counted per method (its configuration key, or the path of a
// geographic endpoint) from the moment the plan is set. Only replies that
// would have been JSON are spoiled: pages, files and packages pass as they are.
// Thread-safe: handlers run on the server's worker threads.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/router.h"

namespace citysim {

enum class Fault {
  Dropped,      // the connection closes halfway through the body
  ServerError,  // a 500 with an HTML body
  Slow,         // the real reply, but only after the client has given up
  Malformed,    // the first half of the real JSON
  Huge,         // the real reply padded to more than 10 MB
  WrongTypes,   // every text a number and every number a text; lists kept
  ListsAsText,  // every list a text
  Nulls,        // every value but `success` null
  Empty,        // {}
  LoginLapsed,  // {"success":false,"timeout":true,"message":...}
};

// Every kind, in the order above.
const std::vector<Fault>& allFaults();
std::string_view faultName(Fault fault);  // "dropped", "server-error", ...
std::optional<Fault> faultNamed(std::string_view name);

struct FaultPlan {
  // How the call-th call (from 1) of a method goes wrong, or nothing for a
  // good answer; empty: calls are only counted.
  std::function<std::optional<Fault>(std::string_view key, int call)> choose;
  double slowSeconds = 2;  // how long a slow reply holds back its first byte
  // What a call is about, kept with it (callSubjects(), FaultedCall::subject):
  // the station or stop a live request asks for, say, so that a test can
  // tell a failed reply about one thing from a good one about another. Only
  // what this picks is kept of a call's parameters; empty: nothing.
  std::function<std::string(std::string_view key, const Params& params)> subject;
};

// One spoiled reply.
struct FaultedCall {
  std::string key;
  int call = 0;
  Fault kind = Fault::Empty;
  size_t order = 0;     // its place among all calls since the plan was set (callOrder())
  size_t answered = 0;  // how many calls had come in when its spoiled reply left: later ones may react to it
  std::string subject;  // what the call was about (FaultPlan::subject)
};

class FaultInjector {
 public:
  // Sets (or, with nothing, clears) the plan and starts counting calls afresh.
  void setPlan(std::optional<FaultPlan> plan);
  // Counts a call of the method and answers it: normally (handle()), or
  // spoiled when the plan says so. params: the call's, for the plan's subject.
  Reply answer(std::string_view key, const std::function<Reply()>& handle, const Params& params = {});

  // From now on the method is answered well, whatever the plan says: a
  // test that has seen a screen meet its failure lets the screen go on.
  void answerWell(std::string_view key);

  // Calls of each method since the plan was set.
  std::map<std::string, int, std::less<>> callCounts() const;
  // The methods called since the plan was set, one entry per call, in the
  // order the calls came in.
  std::vector<std::string> callOrder() const;
  // What each of those calls was about (FaultPlan::subject), in the same order.
  std::vector<std::string> callSubjects() const;
  size_t callTotal() const;
  // Spoiled replies, in the order they were sent.
  std::vector<FaultedCall> faulted() const;

 private:
  mutable std::mutex mutex_;
  std::optional<FaultPlan> plan_;
  std::map<std::string, int, std::less<>> calls_;
  std::vector<std::string> order_;
  std::vector<std::string> subjects_;
  std::set<std::string, std::less<>> answeredWell_;
  std::vector<FaultedCall> faulted_;
};

// The spoiled form of a normal JSON reply (tests of the kinds themselves).
// Slow and Dropped keep the body and set the reply's delay or cut.
Reply spoil(Fault kind, Reply normal, double slowSeconds);

}  // namespace citysim
