// The fault sweep: hesha-sim plays its headless tour while the stand-in
// server answers one call of every method badly (simulator/fault_sweep.h). The table of what every
// screen did goes to the test's output; a cell where a screen left an
// overlay, said nothing, sent again by itself, lost its rows or crashed fails it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_env.h"

namespace {

struct Pass {
  std::string name;
  std::string plan;  // hesha-sim's --sweep
};

// Each pass gives every method a kind of its own, turning the kinds by one
// from pass to pass: ten passes give every method every kind on its first
// call. Five more fail the second call (a refresh, a next page) in the ways
// that differ from a first call's failure there.
constexpr const char* kSecondCallKinds = "dropped,server-error,slow,login-lapsed,empty";

std::vector<Pass> passes() {
  std::vector<Pass> all;
  for (int turn = 0; turn < 10; ++turn)
    all.push_back({"FirstCallsTurn" + std::to_string(turn), "rotate+" + std::to_string(turn)});
  for (int turn = 0; turn < 5; ++turn)
    all.push_back(
        {"SecondCallsTurn" + std::to_string(turn), "rotate+" + std::to_string(turn) + "@2/" + kSecondCallKinds});
  return all;
}

// A pass spends most of its time waiting for replies that come late or
// never, so the passes run side by side, more of them than CI has cores.
constexpr unsigned kPassesAtOnce = 8;

// A pass takes seconds to a minute or two under the sanitizers; one still
// running at this bound has hung, and fails as such.
constexpr auto kPassBound = std::chrono::minutes(10);

// The table a pass printed and how it ended.
hesha::test::ChildEnding play(const Pass& pass) {
  hesha::test::TempDir out, sandbox;
  return hesha::test::runChild({HESHA_SIM_PROGRAM, "--sweep", pass.plan, "--out", out.path().string(), "--sandbox",
                                sandbox.path().string()},
                               kPassBound, hesha::test::Errors::Discarded);
}

TEST(FaultSweep, EveryScreenTellsTheUserAndKeepsItsState) {
  const std::vector<Pass> all = passes();
  std::vector<hesha::test::ChildEnding> outcomes(all.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> players;
  for (unsigned i = 0; i < std::min<std::size_t>(kPassesAtOnce, all.size()); ++i)
    players.emplace_back([&] {
      for (std::size_t k; (k = next++) < all.size();) outcomes[k] = play(all[k]);
    });
  for (auto& player : players) player.join();
  for (std::size_t k = 0; k < all.size(); ++k) {
    SCOPED_TRACE(all[k].name + ": --sweep " + all[k].plan);
    const hesha::test::ChildEnding& outcome = outcomes[k];
    std::printf("== %s (--sweep %s)\n%s", all[k].name.c_str(), all[k].plan.c_str(), outcome.output.c_str());
    EXPECT_NE(outcome.output.find("fault sweep: "), std::string::npos) << "the sweep did not finish";
    EXPECT_EQ(outcome.output.find("FAULT "), std::string::npos);
    EXPECT_TRUE(outcome.succeeded()) << outcome.describe();
  }
}

}  // namespace
