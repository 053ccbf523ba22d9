// What a fault sweep asks of the stand-in server: the plans it reads from
// the command line, and the injector's bookkeeping that the sweep judges by.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/fault_plan.h"
#include "simulator/fault_sweep.h"

namespace hesha::sim {
namespace {

using citysim::Fault;

TEST(SweepPlan, ReadsKindsRotationsCallsAndTheRotationsKinds) {
  struct Case {
    const char* text;
    bool valid;
    std::optional<Fault> only;
    int rotation, call;
    size_t kinds;
  };
  const size_t all = citysim::allFaults().size();
  for (const auto& c : {
           Case{"dropped", true, Fault::Dropped, 0, 1, all},
           Case{"slow@2", true, Fault::Slow, 0, 2, all},
           Case{"rotate+3", true, std::nullopt, 3, 1, all},
           Case{"rotate+1@2/dropped,empty", true, std::nullopt, 1, 2, 2},
           Case{"rotate+1/", false, std::nullopt, 0, 0, 0},
           Case{"rotate+1/dropped,nothing", false, std::nullopt, 0, 0, 0},
           Case{"empty/dropped", false, std::nullopt, 0, 0, 0},
           Case{"rotate+-1", false, std::nullopt, 0, 0, 0},
           Case{"dropped@0", false, std::nullopt, 0, 0, 0},
           Case{"nothing", false, std::nullopt, 0, 0, 0},
       }) {
    SCOPED_TRACE(c.text);
    auto plan = parseSweepPlan(c.text);
    ASSERT_EQ(plan.has_value(), c.valid);
    if (!plan) continue;
    EXPECT_EQ(plan->only, c.only);
    EXPECT_EQ(plan->rotation, c.rotation);
    EXPECT_EQ(plan->call, c.call);
    EXPECT_EQ(plan->kinds.size(), c.kinds);
  }
}

TEST(SweepPlan, RotationsGiveEveryMethodEachOfTheirKindsOnce) {
  auto plan = *parseSweepPlan("rotate+0@2/dropped,server-error,slow,login-lapsed,empty");
  for (const char* key : {"Hesha_User_Login", "poi/keyword", "traffic"}) {
    std::set<Fault> met;
    for (int turn = 0; turn < 5; ++turn) {
      plan.rotation = turn;
      EXPECT_FALSE(plan.faultFor(key, 1));
      met.insert(*plan.faultFor(key, 2));
    }
    EXPECT_EQ(met, std::set<Fault>(plan.kinds.begin(), plan.kinds.end())) << key;
  }
}

TEST(FaultInjector, AnswersWellWhatItWasToldToAndKeepsTheCallsInOrder) {
  citysim::FaultInjector injector;
  citysim::FaultPlan plan;
  plan.choose = [](std::string_view, int) { return Fault::Empty; };
  injector.setPlan(plan);
  auto good = [] { return citysim::Reply::json({{"success", true}, {"n", 1}}); };
  EXPECT_EQ(injector.answer("a", good).body, "{}");
  injector.answerWell("a");
  EXPECT_NE(injector.answer("a", good).body, "{}");
  EXPECT_EQ(injector.answer("b", good).body, "{}");
  EXPECT_EQ(injector.callOrder(), (std::vector<std::string>{"a", "a", "b"}));
  const auto faulted = injector.faulted();
  ASSERT_EQ(faulted.size(), 2u);
  EXPECT_EQ(faulted[1].key, "b");
  EXPECT_EQ(faulted[1].order, 2u);
  EXPECT_EQ(faulted[1].answered, 3u);
}

TEST(FaultInjector, AHugeReplyIsStillTheRepliesJsonPastTenMegabytes) {
  for (const char* body : {R"({"success":true,"list":[1,2]})", "{}", "[1]"}) {
    citysim::Reply normal;
    normal.body = body;
    auto huge = citysim::spoil(Fault::Huge, normal, 0);
    EXPECT_GT(huge.body.size(), 10u * 1024 * 1024) << body;
    auto parsed = nlohmann::json::parse(huge.body, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << body;
    EXPECT_TRUE(parsed.contains("padding")) << body;
    if (std::string_view(body).find("list") != std::string_view::npos) {
      EXPECT_EQ(parsed["list"].size(), 2u);
    }
  }
}

}  // namespace
}  // namespace hesha::sim
