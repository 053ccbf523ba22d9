// What a fault sweep asks of the stand-in server: the plans it reads from
// the command line, and the injector's bookkeeping that the sweep judges by.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/fault_plan.h"
#include "simulator/fault_sweep.h"

namespace hesha::sim {
namespace {

using citysim::Fault;

// A plan text is a kind or "rotate+N", then an optional "@call", then an optional "/kinds" list.
// For example, "rotate+1@2/dropped,empty" gives rotation 1, call 2 and two kinds. The rejected
// texts are an empty or unknown kind list, a list after a single kind, a negative rotation, call 0
// and an unknown name.
TEST(SweepPlan, ReadsKindsRotationsCallsAndTheRotationsKinds) {
  struct Case {
    const char* text;
    bool valid;
    std::optional<Fault> only;
    int rotation, call;
    size_t kinds;
  };
  // A plan with no "/list" carries every fault kind, so its kinds count is this total.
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
    // Stops this case when a text is wrongly accepted or rejected, so that the fields of a missing
    // plan are never read.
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
    // Five turns over five kinds: the second call's fault must differ at each turn, and together
    // the turns must meet every listed kind, which with five of each means each kind exactly once.
    // The first call is never spoiled, because the plan names call 2.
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
  // Every call is chosen for an empty reply, so any "{}" body means the injector spoiled it.
  plan.choose = [](std::string_view, int) { return Fault::Empty; };
  injector.setPlan(plan);
  auto good = [] { return citysim::Reply::json({{"success", true}, {"n", 1}}); };
  EXPECT_EQ(injector.answer("a", good).body, "{}");
  // After this, method "a" gets its good reply while "b" is still spoiled.
  injector.answerWell("a");
  EXPECT_NE(injector.answer("a", good).body, "{}");
  EXPECT_EQ(injector.answer("b", good).body, "{}");
  // Calls are "a" spoiled, "a" answered well, then "b" spoiled, so two are faulted. For "b", order
  // is its zero-based place in the call order (2) and answered counts the calls answered by then,
  // itself included (3).
  EXPECT_EQ(injector.callOrder(), (std::vector<std::string>{"a", "a", "b"}));
  const auto faulted = injector.faulted();
  ASSERT_EQ(faulted.size(), 2u);
  EXPECT_EQ(faulted[1].key, "b");
  EXPECT_EQ(faulted[1].order, 2u);
  EXPECT_EQ(faulted[1].answered, 3u);
}

// Routed calls keep what the sweep's plan picks of their parameters (which
// station, which stop), and nothing else of them.
TEST(FaultInjector, RoutedCallsKeepWhatThePlanPicksOfTheirParameters) {
  // Paths are resolved against the base address, and each method gets a handler that always
  // succeeds, so any failure comes from the fault plan alone.
  citysim::Router router({{"HttpServerUserAddr", "http://127.0.0.1:1/app/"},
                          {"Hesha_User_Login", "login.do"},
                          {"Hesha_PublicBicycle_RealData", "bike.do"},
                          {"Hesha_BusTime_Query", "bustime.do"}});
  for (const char* key : {"Hesha_User_Login", "Hesha_PublicBicycle_RealData", "Hesha_BusTime_Query"})
    ASSERT_TRUE(router.on(key, [](const citysim::Request&) { return citysim::Reply::json({{"success", true}}); }));
  citysim::FaultPlan plan;
  // Only the second call of each method is spoiled, so of the calls below only the bicycle query
  // for B3002 faults; the login and the bus query are each their method's first call.
  plan.choose = [](std::string_view, int call) { return call == 2 ? std::optional(Fault::Slow) : std::nullopt; };
  // liveSubject picks the item a call is about: the station code for bicycles, a value built from
  // the stop's parameters for bus times, and "" for the login, as the expected list shows.
  plan.subject = liveSubject;
  router.faults().setPlan(plan);
  auto call = [&](const char* key, citysim::Params params) {
    citysim::Request request;
    request.httpMethod = "POST";
    request.path = *router.pathOf(key);
    request.params = std::move(params);
    router.handle(request);
  };
  call("Hesha_User_Login", {{"loginName", "hesha"}, {"password", "hesha2024"}});
  call("Hesha_PublicBicycle_RealData", {{"bicyclePosCode", "B3001"}});
  call("Hesha_PublicBicycle_RealData", {{"bicyclePosCode", "B3002"}});
  call("Hesha_BusTime_Query", {{"BUS_LINE_ID", "r20"}, {"FLAG", "1"}, {"STATION_ID", "n465"}, {"STRANK", "3"}});
  // The same parameters as the call above, so the expected subject is whatever liveSubject makes
  // of them.
  const std::string stop = liveSubject(
      "Hesha_BusTime_Query", {{"BUS_LINE_ID", "r20"}, {"FLAG", "1"}, {"STATION_ID", "n465"}, {"STRANK", "3"}});
  EXPECT_EQ(router.faults().callSubjects(), (std::vector<std::string>{"", "B3001", "B3002", stop}));
  const auto faulted = router.faults().faulted();
  ASSERT_EQ(faulted.size(), 1u);
  EXPECT_EQ(faulted[0].key, "Hesha_PublicBicycle_RealData");
  EXPECT_EQ(faulted[0].subject, "B3002");
}

// The home card under a failed live reply: judged by the item the reply was
// about, while no good reply about it came. A bus that has passed a stop
// takes its time away by a good reply, whatever failed beside it.
TEST(HomeCardJudging, AFailedReplyIsJudgedByItsOwnItemUntilAGoodReplyAboutItComes) {
  // The stops differ in station and rank, so their subjects must differ too, or the cases below
  // could not tell one stop's loss from the other's.
  const std::string stop1 = liveSubject(
      "Hesha_BusTime_Query",
      {{"BUS_LINE_ID", "r20"}, {"FLAG", "1"}, {"STATION_ID", "n465"}, {"STRANK", "3"}, {"STATION_NAME", "中山北路"}});
  const std::string stop2 = liveSubject(
      "Hesha_BusTime_Query", {{"BUS_LINE_ID", "r20"}, {"FLAG", "1"}, {"STATION_ID", "n553"}, {"STRANK", "1"}});
  ASSERT_NE(stop1, stop2);
  // Before the failure, the card is shown with weather and every station and stop marked true.
  HomeCard before;
  before.present = true;
  before.weather = "3~9℃";
  before.stations = {{"B3001", true}, {"B3002", true}};
  before.stops = {{stop1, true}, {stop2, true}};
  // Builds the card after a call: the item is marked false (it lost its figure) or, when leaves is
  // set, erased (it left with its list). The member pointer picks stations or stops.
  auto without = [&](std::map<std::string, bool> HomeCard::*items, const std::string& item, bool leaves = false) {
    HomeCard after = before;
    if (leaves)
      (after.*items).erase(item);
    else
      (after.*items)[item] = false;
    return after;
  };
  HomeCard otherWeather = before;
  otherWeather.weather = "";
  // A faulted call carrying only what cardLost reads here: method, kind and subject.
  const auto call = [](const char* key, Fault kind, const std::string& subject) {
    citysim::FaultedCall faulted;
    faulted.key = key;
    faulted.kind = kind;
    faulted.subject = subject;
    return faulted;
  };
  constexpr auto bicycle = "Hesha_PublicBicycle_RealData", bus = "Hesha_BusTime_Query", weather = "Hesha_Weather_Uqery";
  struct Case {
    const char* what;
    citysim::FaultedCall call;
    HomeCard after;
    bool answeredWellToo;
    bool lost;
  } cases[] = {
      {"a slow station, another stop's bus gone", call(bicycle, Fault::Slow, "B3002"), without(&HomeCard::stops, stop1),
       false, false},
      {"a slow station, another station emptied", call(bicycle, Fault::Slow, "B3002"),
       without(&HomeCard::stations, "B3001"), false, false},
      {"a slow station that lost its counts", call(bicycle, Fault::Slow, "B3002"),
       without(&HomeCard::stations, "B3002"), false, true},
      {"a dropped station that left with its list", call(bicycle, Fault::Dropped, "B3002"),
       without(&HomeCard::stations, "B3002", true), false, false},
      {"an empty station reply, read as no counts", call(bicycle, Fault::Empty, "B3002"),
       without(&HomeCard::stations, "B3002"), false, false},
      {"a failed stop beside one whose bus is gone", call(bus, Fault::ServerError, stop2),
       without(&HomeCard::stops, stop1), false, false},
      {"a failed stop that lost its time", call(bus, Fault::ServerError, stop1), without(&HomeCard::stops, stop1),
       false, true},
      {"a failed stop, then a good reply about it", call(bus, Fault::LoginLapsed, stop1),
       without(&HomeCard::stops, stop1), true, false},
      {"a stop reply that says success", call(bus, Fault::WrongTypes, stop1), without(&HomeCard::stops, stop1), false,
       false},
      {"a failed weather that took the texts", call(weather, Fault::Dropped, ""), otherWeather, false, true},
      {"a failed weather, then a good one", call(weather, Fault::Dropped, ""), otherWeather, true, false},
  };
  // Each case expects the card lost only when the failed call's own item went false and no good
  // reply about it came. An item erased, another item emptied, an empty reply read as no counts,
  // or a reply that still says success is not a loss. Weather has subject "", so clearing its text
  // counts as lost unless it was answered well too.
  for (const auto& c : cases) EXPECT_EQ(cardLost(before, c.after, c.call, c.answeredWellToo), c.lost) << c.what;
}

// What lets a lost item pass: a good reply in the attempt, of the same
// method, about the same item; not one about another item, another method's,
// one before the attempt, nor another spoiled one.
TEST(HomeCardJudging, OnlyAGoodReplyAboutTheSameItemInTheAttemptCounts) {
  constexpr auto bicycle = "Hesha_PublicBicycle_RealData", bus = "Hesha_BusTime_Query";
  struct Call {
    const char* key;
    const char* subject;
    bool spoiled;
  };
  struct Case {
    const char* what;
    // The injector is judged from the first spoiled call onward, and from says where in the call
    // order the attempt began.
    std::vector<Call> calls;  // the first spoiled one is the call the card is judged by
    size_t from;
    bool answeredWell;
  };
  const Case cases[] = {
      {"nothing after it", {{bicycle, "B3002", true}}, 0, false},
      {"the same station answered well", {{bicycle, "B3002", true}, {bicycle, "B3002", false}}, 0, true},
      {"another station answered well", {{bicycle, "B3002", true}, {bicycle, "B3001", false}}, 0, false},
      {"another method about the same thing", {{bicycle, "B3002", true}, {bus, "B3002", false}}, 0, false},
      {"the same station spoiled again", {{bicycle, "B3002", true}, {bicycle, "B3002", true}}, 0, false},
      {"a good reply before the attempt",
       {{bicycle, "B3002", false}, {bicycle, "B3002", true}, {bicycle, "B3001", false}},
       1,
       false},
  };
  for (const auto& c : cases) {
    citysim::FaultInjector injector;
    citysim::FaultPlan plan;
    // Calls are counted per method: go by each call's place in the case instead.
    int placed = 0;
    // The injector counts calls per method, so a shared counter walks the case's list instead; the
    // lambda captures it by reference so it advances across methods.
    plan.choose = [&c, &placed](std::string_view, int) {
      return c.calls[static_cast<size_t>(placed++)].spoiled ? std::optional(Fault::ServerError) : std::nullopt;
    };
    // The subject is the call's item parameter, so each case names its item directly.
    plan.subject = [](std::string_view, const citysim::Params& params) { return params.at("item"); };
    injector.setPlan(plan);
    for (const auto& call : c.calls)
      injector.answer(call.key, [] { return citysim::Reply::json({{"success", true}}); }, {{"item", call.subject}});
    const auto faulted = injector.faulted();
    ASSERT_FALSE(faulted.empty()) << c.what;
    // In the last case, the good reply for B3002 sits at index 0, before the attempt that begins
    // at 1, so it does not count.
    EXPECT_EQ(answeredWellSince(injector, faulted.front(), c.from), c.answeredWell) << c.what;
  }
}

// An attempt's end judges each failed call by the card as it was before and
// after, letting a lost item pass only when a good reply about it came in
// that attempt, as the server counted its calls.
TEST(HomeCardJudging, AnAttemptsFailedCallIsJudgedByTheAttemptsOwnGoodReplies) {
  constexpr auto bus = "Hesha_BusTime_Query";
  const std::string stop = liveSubject(
      bus, {{"BUS_LINE_ID", "r20"}, {"FLAG", "1"}, {"STATION_ID", "n465"}, {"STRANK", "3"}});
  struct Case {
    const char* what;
    std::vector<bool> spoiled;  // the calls about the stop, in order
    size_t callsFrom;           // where the attempt began
    bool lost;
  };
  const Case cases[] = {
      {"no good reply since", {true}, 0, true},
      {"a good reply in the attempt", {true, false}, 0, false},
      {"a good reply only before the attempt", {false, true}, 1, true},
  };
  for (const auto& c : cases) {
    citysim::FaultInjector injector;
    citysim::FaultPlan plan;
    int placed = 0;
    plan.choose = [&c, &placed](std::string_view, int) {
      // Spoils the calls about the stop in the order the case lists.
      return c.spoiled[static_cast<size_t>(placed++)] ? std::optional(Fault::ServerError) : std::nullopt;
    };
    plan.subject = [](std::string_view, const citysim::Params& params) { return params.at("item"); };
    injector.setPlan(plan);
    for (size_t i = 0; i < c.spoiled.size(); ++i)
      injector.answer(bus, [] { return citysim::Reply::json({{"success", true}}); }, {{"item", stop}});
    // The user was told (an alert) and the home card was shown, so the stop going from true to
    // false is the only thing left to judge.
    AttemptSeen seen;
    seen.callsFrom = c.callsFrom;
    seen.atHome = true;
    seen.told = {"alert"};
    seen.cardBefore.present = seen.cardAfter.present = true;
    seen.cardBefore.stops = {{stop, true}};
    seen.cardAfter.stops = {{stop, false}};
    // Each call was a tap's, so none is a resend.
    std::vector<size_t> actions;
    for (size_t i = 0; i < c.spoiled.size(); ++i) actions.push_back(i);
    const auto verdicts = judgeAttempt(injector, seen, actions);
    ASSERT_EQ(verdicts.size(), 1u) << c.what;
    EXPECT_EQ(verdicts[0].key, bus);
    EXPECT_EQ(verdicts[0].faults.contains("card-lost"), c.lost) << c.what;
    // The verdict holds card-lost and nothing else when the stop was lost, and holds no fault at
    // all otherwise.
    EXPECT_EQ(verdicts[0].faults.size(), c.lost ? 1u : 0u) << c.what;
  }
}

// A failed call's method asked again with no touch between is a resend; after
// a touch, or as often as a screen asks it side by side, it is not.
TEST(HomeCardJudging, AMethodAskedAgainWithoutATouchIsResent) {
  constexpr auto places = "Hesha_WebService_Query", lines = "Hesha_BusLine_DetailsQuery", other = "Hesha_MsgBox_Query";
  constexpr auto cloud = "HttpSeverMapName", cloudKey = "Ostrel_LBS_Query";
  struct Case {
    const char* what;
    std::vector<const char*> calls;  // in order; the first one fails
    // Each entry is how many calls had come when a touch happened: {0, 1} means a touch before the
    // first call and another before the second.
    std::vector<size_t> actions;     // how many calls had come at each touch
    bool resent;
  };
  const Case cases[] = {
      {"asked again by itself", {places, places}, {0}, true},
      {"asked again after a touch", {places, places}, {0, 1}, false},
      {"a touch before the failure only", {places, other, places}, {0}, true},
      {"another method asked", {places, other}, {0}, false},
      {"asked side by side as often as its screen does", {lines, lines}, {0}, false},
      {"asked once more than that", {lines, lines, lines}, {0}, true},
      {"a refused map-cloud search asked once more with a new key", {cloud, cloudKey, cloud}, {0}, false},
      {"a map-cloud search asked again without a new key", {cloud, cloud}, {0}, true},
      {"a map-cloud search asked twice more", {cloud, cloudKey, cloud, cloudKey, cloud}, {0}, true},
  };
  for (const auto& c : cases) {
    citysim::FaultInjector injector;
    citysim::FaultPlan plan;
    // Only the first call of the case's first method fails; every other call is answered well.
    plan.choose = [first = c.calls.front()](std::string_view key, int call) {
      return key == first && call == 1 ? std::optional(Fault::ServerError) : std::nullopt;
    };
    injector.setPlan(plan);
    for (const char* key : c.calls) injector.answer(key, [] { return citysim::Reply::json({{"success", true}}); });
    AttemptSeen seen;
    // The user was told, so the only fault that can appear here is a resend.
    seen.told = {"alert"};
    const auto verdicts = judgeAttempt(injector, seen, c.actions);
    ASSERT_EQ(verdicts.size(), 1u) << c.what;
    EXPECT_EQ(verdicts[0].faults.contains("resent"), c.resent) << c.what;
  }
}

TEST(FaultInjector, AHugeReplyIsStillTheRepliesJsonPastTenMegabytes) {
  for (const char* body : {R"({"success":true,"list":[1,2]})", "{}", "[1]"}) {
    citysim::Reply normal;
    normal.body = body;
    // Padding a reply must keep it valid JSON past 10 MiB with a padding member, even when the
    // reply is an empty object or an array.
    auto huge = citysim::spoil(Fault::Huge, normal, 0);
    EXPECT_GT(huge.body.size(), 10u * 1024 * 1024) << body;
    auto parsed = nlohmann::json::parse(huge.body, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << body;
    EXPECT_TRUE(parsed.contains("padding")) << body;
    // When the reply had members, they come through unchanged: the list keeps its two items.
    if (std::string_view(body).find("list") != std::string_view::npos) {
      EXPECT_EQ(parsed["list"].size(), 2u);
    }
  }
}

}  // namespace
}  // namespace hesha::sim
