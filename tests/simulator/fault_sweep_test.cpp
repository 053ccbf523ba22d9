// The fault sweep: hesha-sim plays its headless tour while the stand-in
// server answers one call of every method badly (simulator/fault_sweep.h). The table of what every
// screen did goes to the test's output; a cell where a screen left an
// overlay, said nothing, sent again by itself, lost its rows or crashed fails it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/support/test_env.h"

namespace {

struct Pass {
  const char* name;
  const char* plan;  // kind:call,...
};

class FaultSweep : public testing::TestWithParam<Pass> {};

TEST_P(FaultSweep, EveryScreenTellsTheUserAndKeepsItsState) {
  hesha::test::TempDir out, sandbox;
  const std::string command = std::string("\"") + HESHA_SIM_PROGRAM + "\" --sweep " + GetParam().plan + " --out \"" +
                              out.path().string() + "\" --sandbox \"" + sandbox.path().string() + "\" 2>/dev/null";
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
// from pass to pass; the last fails the second call (a refresh, a next page).
INSTANTIATE_TEST_SUITE_P(Replies, FaultSweep,
                         testing::Values(Pass{"FirstCallsTurn0", "rotate+0"}, Pass{"FirstCallsTurn1", "rotate+1"},
                                         Pass{"SecondCallsTurn2", "rotate+2@2"}),
                         [](const testing::TestParamInfo<Pass>& info) { return std::string(info.param.name); });

}  // namespace
