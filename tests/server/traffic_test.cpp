// The traffic simulation and the traffic methods of the stand-in server:
// levels by class and time, events and their alerts, road states, the
// violation lookup and the two lookup pages.
#include <nlohmann/json.hpp>

#include "server/methods.h"
#include "server/traffic_sim.h"
#include "tests/server/clocked_server_fixture.h"

namespace citysim::test {
namespace {

using platform::base::isMissing;
using platform::base::textOf;
using traffic::EventKind;
using traffic::Simulation;

// City time (GMT+8) of Monday 2026-12-14 plus hours; Saturday is five days on.
constexpr std::int64_t kMonday = kMondayMorning - 8 * 3600;
// Adds whole days, hours and minutes to kMonday: at(5, 8) is kMonday + 5 * 86400 + 8 * 3600 =
// kMonday + 460800, the Saturday 08:00 the cases below name.
constexpr std::int64_t at(int day, int hour, int minute = 0) {
  return kMonday + day * 86400 + hour * 3600 + minute * 60;
}

// Loaded on first call and then kept for the rest of the run, so every test here reads one
// simulation built from the same package with the argument 1.
const Simulation& sampleTraffic() {
  static const auto sim = loadTraffic(defaultMapsDir() / "hesha.citypack", 1);
  return *sim;
}

// Each case bounds the level of forty different road ids at one moment. Where low equals high, the
// level is fixed whatever the road: primary at Monday 08:00 must be 4 for all forty.
TEST(TrafficSim, LevelsFollowClassDayAndTime) {
  struct Case {
    const char* when;
    std::int64_t t;
    const char* cls;
    int low, high;
  } cases[] = {
      {"Monday 08:00", at(0, 8), "primary", 4, 4},    {"Monday 18:00", at(0, 18), "secondary", 3, 4},
      {"Monday 08:00", at(0, 8), "tertiary", 2, 3},   {"Monday 03:00", at(0, 3), "primary", 1, 1},
      {"Monday 12:00", at(0, 12), "tertiary", 1, 2},  {"Saturday 08:00", at(5, 8), "primary", 1, 2},
      {"Sunday 18:00", at(6, 18), "secondary", 1, 2}, {"Monday 23:30", at(0, 23, 30), "motorway", 1, 1},
  };
  // Eight cases times roads 1 to 40 give 320 checks. The message carries the case label and class,
  // so a failure shows which moment it came from.
  for (const auto& c : cases)
    for (std::uint64_t road = 1; road <= 40; ++road) {
      int level = Simulation::baseLevel(c.cls, road, 1, c.t);
      EXPECT_GE(level, c.low) << c.when << " " << c.cls;
      EXPECT_LE(level, c.high) << c.when << " " << c.cls;
    }
}

// Covers two rules. The level stays put inside a slot but moves at the next slot for at least one
// of fifty roads. A second load with the same argument reproduces every road's level and state.
TEST(TrafficSim, LevelsChangeOnlyAtFiveMinuteBoundariesAndFollowTheSeed) {
  const std::int64_t slot = at(0, 8, 35);  // a 5-minute boundary
  int changes = 0;
  for (std::uint64_t road = 1; road <= 50; ++road) {
    const int level = Simulation::baseLevel("tertiary", road, 1, slot);
    // Starts at 1 so the boundary itself is not rechecked. The stride of 37 samples the slot
    // rather than testing every second.
    for (std::int64_t s = 1; s < traffic::kSlotSeconds; s += 37)
      EXPECT_EQ(Simulation::baseLevel("tertiary", road, 1, slot + s), level);
    // The bool adds as 0 or 1, so changes counts roads whose level differs one slot later.
    changes += Simulation::baseLevel("tertiary", road, 1, slot + traffic::kSlotSeconds) != level;
  }
  EXPECT_GT(changes, 0) << "the variation moves between slots";
  const auto& sim = sampleTraffic();
  ASSERT_GT(sim.roads().size(), 40u);
  // A separately loaded object. Matching it road by road at three spread-out times shows the
  // output depends only on the package, the argument and the time.
  const auto again = loadTraffic(defaultMapsDir() / "hesha.citypack", 1);
  for (auto t : {at(0, 8), at(2, 13, 7), at(5, 18, 40)}) {
    auto a = sim.statusAt(t), b = again->statusAt(t);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t r = 0; r < a.size(); ++r) EXPECT_TRUE(a[r].level == b[r].level && a[r].state == b[r].state);
  }
}

TEST(TrafficSim, EachDayHasTwentyToThirtyEventsAndAnAccidentJamsItsRoad) {
  const auto& sim = sampleTraffic();
  for (int day = 0; day < 7; ++day) {
    // Noon of each day picks that day's events. Every one of the seven days must hold 20 to 30.
    auto events = sim.eventsOfDay(at(day, 12));
    EXPECT_GE(events.size(), 20u);
    EXPECT_LE(events.size(), 30u);
  }
  // The first accident of the week: jammed with its neighbours while it runs, its alert, state "E", over on time.
  std::optional<traffic::Event> accident;
  // The !accident test in both loops keeps the earliest accident found and stops the day loop once
  // it is set.
  for (int day = 0; day < 7 && !accident; ++day)
    for (const auto& e : sim.eventsOfDay(at(day, 12)))
      if (e.kind == EventKind::Accident && !accident) accident = e;
  ASSERT_TRUE(accident);
  EXPECT_GE(accident->end - accident->start, 30 * 60);
  EXPECT_LE(accident->end - accident->start, 90 * 60);
  // The event's road is an index into both roads() and the vector statusAt returns.
  const auto road = static_cast<std::size_t>(accident->road);
  // One minute after the start lies inside the event, since the check above allows no accident
  // shorter than 30 minutes.
  auto during = sim.statusAt(accident->start + 60);
  EXPECT_EQ(during[road].level, 4);
  EXPECT_EQ(during[road].state, 'E');
  for (int n : sim.roads()[road].neighbours) EXPECT_EQ(during[static_cast<std::size_t>(n)].level, 4);
  auto alerts = sim.alertsAt(accident->start + 60);
  EXPECT_TRUE(std::any_of(alerts.begin(), alerts.end(), [&](const traffic::Event& e) {
    return e.kind == EventKind::Accident && e.start == accident->start && e.road == accident->road;
  }));
  EXPECT_NE(sim.content(*accident).find(sim.roads()[road].name), std::string::npos);
  // Another accident on the same road still running past this one's end would rightly keep state
  // 'E'. The on-time check is skipped in that case.
  bool otherAccident = false;
  for (const auto& e : sim.alertsAt(accident->end))
    otherAccident |= e.kind == EventKind::Accident && e.road == accident->road && e.end > accident->end;
  if (!otherAccident) {
    EXPECT_NE(sim.statusAt(accident->end)[road].state, 'E') << "over on time";
  }
}

class TrafficServerTest : public ClockedServerTest {};

TEST_F(TrafficServerTest, AlertsArePagedNewestFirst) {
  Client app = client();
  // The simulation's own alert count at the fixture clock. Paging through the server must return
  // exactly this many rows.
  const std::size_t total = sampleTraffic().alertsAt(now_).size();
  ASSERT_GT(total, 10u);
  std::vector<Record> rows;
  // Ends at the first reply with success 0. The page cap stops an endless loop: with 10 rows a
  // page, at most 190 rows fit before page 20 trips it.
  for (int page = 1;; ++page) {
    Record reply = app.call("Hesha_TraAlerts_Query", {{"pageIndex", std::to_string(page)}, {"pageSize", "10"}});
    if (reply["success"] == 0) {
      EXPECT_EQ(reply["message"], "没有更多了");
      break;
    }
    ASSERT_EQ(reply["success"], 1);
    for (const auto& row : reply["dataList"]) rows.push_back(row);
    ASSERT_LT(page, 20);
  }
  EXPECT_EQ(rows.size(), total);
  // "yyyy-MM-dd HH:mm" and six hex digits, by their shape.
  auto shaped = [](const std::string& text, std::string_view shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k) {
      const bool ok = shape[k] == '9'   ? std::isdigit(static_cast<unsigned char>(text[k])) != 0
                      : shape[k] == 'X' ? std::isxdigit(static_cast<unsigned char>(text[k])) != 0
                                        : text[k] == shape[k];
      if (!ok) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string type = textOf(rows[i], "atcTypeName");
    // Rows of type 公告 carry no font colour. Every other type needs six hex digits.
    if (type == "公告") {
      EXPECT_TRUE(isMissing(rows[i], "fontCol"));
    } else {
      EXPECT_TRUE(shaped(textOf(rows[i], "fontCol"), "XXXXXX")) << rows[i];
    }
    EXPECT_TRUE(shaped(textOf(rows[i], "updateDate"), "9999-99-99 99:99"));
    EXPECT_FALSE(isMissing(rows[i], "atcContent"));
    if (i > 0) {
      // Fixed-width, zero-padded dates compare as strings in time order, so this checks newest
      // first.
      EXPECT_GE(textOf(rows[i - 1], "updateDate"), textOf(rows[i], "updateDate"));
    }
  }
  // Advancing the clock brings new alerts to the top.
  now_ += 6 * 3600;
  // Six hours later, the top row of page 1 must be newer than the earlier top row.
  Record later = app.call("Hesha_TraAlerts_Query", {{"pageIndex", "1"}, {"pageSize", "10"}});
  EXPECT_GT(textOf(later["dataList"][0], "updateDate"), textOf(rows[0], "updateDate"));
}

TEST_F(TrafficServerTest, RoadFavouritesShowTheStateOfTheirRoadNow) {
  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  const auto& sim = sampleTraffic();
  // Three moments, a weekday rush, the small hours and a Saturday afternoon, so road states differ
  // between passes. Each pass checks the four seeded favourites against statusAt.
  for (auto t : {at(0, 8), at(0, 3), at(5, 15)}) {
    now_ = t;
    auto status = sim.statusAt(t);
    Record rows = citizen.call("Hesha_Road_Query", {{"rows", "20"}})["dataGridData"]["rows"];
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) {
      // Looks the road up by district and name. A negative index means the package lacks it.
      int road = sim.find(textOf(row, "districtName"), textOf(row, "roadName"));
      ASSERT_GE(road, 0) << row;
      EXPECT_EQ(textOf(row, "roadId"), sim.roads()[static_cast<std::size_t>(road)].id);
      EXPECT_EQ(textOf(row, "state"), std::string(1, status[static_cast<std::size_t>(road)].state)) << row;
    }
  }
  // This road name is not found in the package, so its row must have no state key at all.
  citizen.call("Hesha_Road_Add", {{"ROADS_JSON", R"([{"roadName":"无名小道","cityName":"禾沙市"}])"}});
  const Record all = citizen.call("Hesha_Road_Query", {{"rows", "20"}});
  for (const auto& row : all["dataGridData"]["rows"])
    if (row["roadName"] == "无名小道") {
      EXPECT_FALSE(row.contains("state")) << "an unknown road has no state";
    }
}

TEST_F(TrafficServerTest, ViolationsOfTheIdentifiedVehicleInTheDates) {
  Client app = client();
  // Every query goes through this helper, which defaults to page 1 with 20 rows, enough for all 12
  // of the year.
  auto ask = [&](const char* type, const char* plate, const char* chassis, const char* from, const char* to,
                 int page = 1, int size = 20) {
    return app.dispatch("RoadTrafficOffenseQry", "RoadtrafficlawinfoService",
                        {{"HPZL", type},
                         {"HPHM", plate},
                         {"CLSBDM", chassis},
                         {"PAGE_INDEX", std::to_string(page)},
                         {"PAGE_SIZE", std::to_string(size)},
                         {"DATE_START", from},
                         {"DATE_END", to}});
  };
  Record year = ask("02", "B12345", "ABC123", "2025-12-14", "2026-12-14");
  ASSERT_TRUE(succeeded(year));
  Record rows = year["DATALIST"];
  ASSERT_EQ(rows.size(), 12u);
  int warnings = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (const char* key : {"WFSJ", "WFDZ", "WFNR"}) EXPECT_FALSE(isMissing(rows[i], key)) << key;
    // A row without FKJE_DUT counts as one without a fine. Exactly one of the twelve has none.
    warnings += isMissing(rows[i], "FKJE_DUT");
    if (i > 0) {
      EXPECT_GT(textOf(rows[i - 1], "WFSJ"), textOf(rows[i], "WFSJ")) << "newest first";
    }
  }
  EXPECT_EQ(warnings, 1);
  // Page 2 of 10-row pages over 12 rows leaves 2.
  EXPECT_EQ(ask("02", "B12345", "ABC123", "2025-12-14", "2026-12-14", 2, 10)["DATALIST"].size(), 2u);
  // Plate and chassis code match regardless of letter case.
  EXPECT_EQ(ask("02", "b12345", "abc123", "2025-12-14", "2026-12-14")["DATALIST"].size(), 12u) << "any case";

  // The dates are whole days, both included.
  const std::string newest = textOf(rows[0], "WFSJ").substr(0, 10), oldest = textOf(rows[11], "WFSJ").substr(0, 10);
  EXPECT_EQ(ask("02", "B12345", "ABC123", newest.c_str(), newest.c_str())["DATALIST"].size(), 1u);
  EXPECT_EQ(ask("02", "B12345", "ABC123", oldest.c_str(), newest.c_str())["DATALIST"].size(), 12u);
  // A start after the end gives an empty list rather than an error.
  EXPECT_TRUE(ask("02", "B12345", "ABC123", newest.c_str(), oldest.c_str())["DATALIST"].empty());

  // A mismatch reads like a vehicle without violations.
  struct Miss {
    // Three misses change one field of the matching vehicle, one is another vehicle, and one
    // leaves the chassis code empty.
    const char *type, *plate, *chassis;
  } misses[] = {{"01", "B12345", "ABC123"},
                {"02", "12345", "ABC123"},
                {"02", "B12345", "ABC124"},
                {"01", "B67890", "XYZ789"},
                {"02", "B12345", ""}};
  for (const auto& m : misses) {
    Record reply = ask(m.type, m.plate, m.chassis, "2025-12-14", "2026-12-14");
    EXPECT_TRUE(succeeded(reply));
    EXPECT_TRUE(reply["DATALIST"].empty()) << m.plate << m.chassis;
  }
  // A month of 13 yields an empty list.
  EXPECT_TRUE(ask("02", "B12345", "ABC123", "2025-13-01", "2026-12-14")["DATALIST"].empty());
}

TEST_F(TrafficServerTest, LookupPagesAnswerTheirFormOnTheSameHost) {
  for (auto [key, field] : {std::pair{"DriverPeiEbikeAddr", "plate"}, std::pair{"DriverPeiPartsAddr", "code"}}) {
    // An unrouted key gives an empty path, which the assertion below catches.
    const std::string path = sim_->router().pathOf(key).value_or("");
    ASSERT_FALSE(path.empty()) << key;
    std::string form = page(key);
    EXPECT_NE(form.find("action=\"" + path + "\""), std::string::npos) << form;
    // The value holds markup. The result page must show it escaped and never raw.
    std::string result = page(key, {{field, "<b>A1"}});
    EXPECT_NE(result.find("查询结果"), std::string::npos);
    EXPECT_NE(result.find("&lt;b&gt;A1"), std::string::npos) << "the value is escaped";
    EXPECT_EQ(result.find("<b>A1"), std::string::npos);
  }
}

}  // namespace
}  // namespace citysim::test
