// The fault sweep: hesha-sim plays its headless tour while the stand-in
// server answers one call of every method badly (simulator/fault_sweep.h). The table of what every
// screen did goes to the test's output; a cell where a screen left an
// overlay, said nothing, sent again by itself, lost its rows or crashed fails it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace {

struct Pass {
  std::string name;
  std::string plan;  // hesha-sim's --sweep
};

void PrintTo(const Pass& pass, std::ostream* out) { *out << pass.plan; }

class FaultSweep : public testing::TestWithParam<Pass> {};

TEST_P(FaultSweep, EveryScreenTellsTheUserAndKeepsItsState) {
  hesha::test::TempDir out, sandbox;
  const std::string command = std::string("\"") + HESHA_SIM_PROGRAM + "\" --sweep \"" + GetParam().plan +
                              "\" --out \"" + out.path().string() + "\" --sandbox \"" + sandbox.path().string() +
                              "\" 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << command;
  std::string output;
  std::array<char, 4096> buffer{};
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  const int status = pclose(pipe);
  std::printf("%s", output.c_str());
  EXPECT_NE(output.find("fault sweep: "), std::string::npos) << "the sweep did not finish";
  EXPECT_EQ(output.find("FAULT "), std::string::npos);
  EXPECT_EQ(status, 0) << command;
}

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

INSTANTIATE_TEST_SUITE_P(Replies, FaultSweep, testing::ValuesIn(passes()),
                         [](const testing::TestParamInfo<Pass>& info) { return info.param.name; });

}  // namespace
