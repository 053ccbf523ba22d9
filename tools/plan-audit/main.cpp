// hesha-plan-audit: counts, over a running stand-in server, the transit plans
// a rider could not take or would not want (tools/plan-audit/plan_audit.h):
// random pairs of street points of a city package, asked at several times of
// day and by several strategies. It reads only the server's replies and the
// package's lines, so it can be pointed at any build of the server.
//   hesha-plan-audit --package FILE.citypack [--server HOST:PORT] [--config LocalCfg.plist]
//                    [--city NAME] [--pairs N] [--seed N] [--times 08:20,21:55,...]
//                    [--strategies 0,2,3] [--show N] [--exhaustive]
// Prints a table: per time asked, the replies, their plans, the faults of each kind, and how long
// the transit replies took (median and slowest, as this client waited for them). --exhaustive
// also holds each quickest-first reply to an exhaustive search of its own
// (planaudit::quickestRide): the replies whose quickest plan it beats, and by how much at worst;
// and the lost ones: where that search has a plan at the time asked that arrives before walking
// there, and the reply none that rides then (nothing, walking alone, or a later service's).
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "platform/store/plist.h"
#include "tools/plan-audit/plan_audit.h"

using platform::base::Record;

namespace {

int usage() {
  std::cerr << "usage: hesha-plan-audit --package FILE.citypack [--server HOST:PORT] [--config LocalCfg.plist]\n"
               "                        [--city NAME] [--pairs N] [--seed N] [--times HH:MM,...] [--strategies 0,2,3]\n"
               "                        [--show N]\n"
               "  --package F  the city package the server answers from (its lines' hours and its streets)\n"
               "  --server     the running server (default 127.0.0.1:8787)\n"
               "  --config F   the app's configuration, for the map key (default " HESHA_DEFAULT_CONFIG ")\n"
               "  --city NAME  the city asked for (default the package's name)\n"
               "  --pairs N    random pairs of street points within 2500 m of a stop and at least 500 m apart\n"
               "               (default 100; --seed, default 1)\n"
               "  --times      times of day asked (default 08:20,21:55,22:50,23:50,03:00)\n"
               "  --strategies strategies asked (default 0,2,3)\n"
               "  --show N     print the first N faults of each kind (default 0)\n"
               "  --exhaustive compare each strategy 0 reply with an exhaustive search for the quickest plan\n";
  return 2;
}

// Splits on commas and drops empty parts, so "08:20,,21:55," gives two items and a value of only
// commas gives none.
std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> out;
  std::stringstream in{std::string(text)};
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) out.push_back(part);
  return out;
}

// Everything the audit needs from the package, read once by readPackage and then only read while
// the pairs are asked.
struct Package {
  std::string name;
  std::map<std::string, planaudit::LineHours> lines;  // by uid
  planaudit::Network network;
  std::vector<planaudit::Point> walkable;             // ends of walkable edges within 2500 m of a stop
};

// Flat approximation for short distances: 111195 m per degree of latitude, with longitude shrunk
// by the cosine of a's latitude. For example, 0.01° of latitude gives about 1112 m.
double metres(planaudit::Point a, planaudit::Point b) {
  const double dLat = (b.lat - a.lat) * 111195, dLon = (b.lon - a.lon) * 111195 * std::cos(a.lat * 3.14159265 / 180);
  return std::hypot(dLat, dLon);
}

// Runs six queries in order, joined by &&, so the first query that fails to prepare skips the
// rest. Returns false then, on a failed open, or when no walkable point lies within 2500 m of a
// stop.
bool readPackage(const std::string& file, Package& out) {
  std::vector<planaudit::Point> stops;
  std::map<std::int64_t, int> stopIndex;  // stops.id -> index
  sqlite3* db = nullptr;
  // SQLite may hand back a handle even when the open fails, so it is closed here too.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  // Prepares, steps through every row and finalizes. Only a failed prepare returns false; an error
  // while stepping just ends the rows.
  auto each = [db](const char* sql, auto row) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return false;
    while (sqlite3_step(stmt) == SQLITE_ROW) row(stmt);
    sqlite3_finalize(stmt);
    return true;
  };
  // A NULL column reads as an empty string, which the caller treats as missing.
  auto text = [](sqlite3_stmt* s, int c) {
    const unsigned char* t = sqlite3_column_text(s, c);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  bool ok = each("SELECT value FROM metadata WHERE key = 'name'", [&](sqlite3_stmt* s) { out.name = text(s, 0); }) &&
            each("SELECT uid, ref, name, first_bus, last_bus FROM lines", [&](sqlite3_stmt* s) {
              std::string ref = text(s, 1), name = text(s, 2);
              // Without a ref, the route is the name up to its first '(', for example "K3(North)"
              // gives "K3". A name with no '(' is kept whole.
              if (ref.empty()) ref = name.substr(0, name.find('('));
              // minuteOf gives -1 for hours not in HH:MM form, and that -1 is stored as given.
              out.lines[text(s, 0)] = {planaudit::minuteOf(text(s, 3)), planaudit::minuteOf(text(s, 4)), ref};
            }) &&
            each("SELECT lon, lat FROM nodes WHERE id IN (SELECT source FROM edges WHERE foot = 1) ORDER BY id",
                 [&](sqlite3_stmt* s) { out.walkable.push_back({sqlite3_column_double(s, 0), sqlite3_column_double(s, 1)}); }) &&
            each("SELECT lon, lat, id FROM stops ORDER BY id",
                 [&](sqlite3_stmt* s) {
                   // Maps the database id to the stop's position in stops, the index that
                   // line_stops rows are turned into below.
                   stopIndex[sqlite3_column_int64(s, 2)] = static_cast<int>(stops.size());
                   stops.push_back({sqlite3_column_double(s, 0), sqlite3_column_double(s, 1)});
                 }) &&
            each("SELECT id, uid, headway FROM lines ORDER BY id", [&](sqlite3_stmt* s) {
              planaudit::Network::Line line;
              line.uid = text(s, 1);
              line.headway = sqlite3_column_int(s, 2);
              // Hours and route come from the uid read by the previous lines query, so a line's
              // route is its ref or its name prefix.
              line.hours = out.lines[line.uid];
              line.route = line.hours.route;
              out.network.lines.push_back(std::move(line));
            }) &&
            each("SELECT l.uid, ls.stop, ls.distance FROM line_stops ls JOIN lines l ON l.id = ls.line "
                 "ORDER BY ls.line, ls.seq",
                 [&](sqlite3_stmt* s) {
                   const std::string uid = text(s, 0);
                   // Each line with this uid gets the call, in seq order from the ORDER BY, with
                   // its distance along the line.
                   for (auto& line : out.network.lines)
                     if (line.uid == uid) {
                       line.stops.push_back(stopIndex[sqlite3_column_int64(s, 1)]);
                       line.distances.push_back(sqlite3_column_double(s, 2));
                     }
                 });
  // Copied only after every query, since stops is filled by the stops query.
  out.network.stops = stops;
  sqlite3_close(db);
  // Ends a bus may serve: street points within the planner's walk of a stop, as far as it goes.
  std::erase_if(out.walkable, [&](planaudit::Point p) {
    // Straight-line distance, compared with every stop for every point.
    return std::none_of(stops.begin(), stops.end(), [&](planaudit::Point s) { return metres(p, s) <= 2500; });
  });
  // A package with no usable street point fails too, because pairs are drawn from walkable.
  return ok && !out.walkable.empty();
}

// Longitude first, to six decimals. The same text is both the request parameter and the walk
// cache's key, so points equal to six decimals share one walk.
std::string pointText(planaudit::Point p) { return fmt::format("{:.6f},{:.6f}", p.lon, p.lat); }

}  // namespace

int main(int argc, char** argv) {
  std::string packageFile, server = "127.0.0.1:8787", configPath = HESHA_DEFAULT_CONFIG, city;
  int pairs = 100, show = 0;
  bool exhaustive = false;
  unsigned seed = 1;
  std::vector<std::string> times = {"08:20", "21:55", "22:50", "23:50", "03:00"}, strategies = {"0", "2", "3"};
  // --exhaustive is the only flag without a value; each other flag consumes the next argument.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--exhaustive") {
      exhaustive = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    std::string_view value = argv[++i];
    // Accepts a value only if it parses whole into the target's type, for example unsigned for
    // --seed.
    auto number = [&](auto& out) {
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
      return ec == std::errc() && end == value.data() + value.size();
    };
    if (arg == "--package") packageFile = value;
    else if (arg == "--server") server = value;
    else if (arg == "--config") configPath = value;
    else if (arg == "--city") city = value;
    else if (arg == "--times") times = split(value);
    else if (arg == "--strategies") strategies = split(value);
    else if (arg == "--pairs") { if (!number(pairs) || pairs < 1) return usage(); }
    else if (arg == "--seed") { if (!number(seed)) return usage(); }
    else if (arg == "--show") { if (!number(show)) return usage(); }
    else return usage();
  }
  if (packageFile.empty()) return usage();
  // Every time must be a valid HH:MM, as checked by minuteOf, before anything is read or asked.
  for (const auto& t : times)
    if (planaudit::minuteOf(t) < 0) return usage();

  Package package;
  if (!readPackage(packageFile, package)) {
    std::cerr << "hesha-plan-audit: cannot read the package " << packageFile << "\n";
    return 1;
  }
  if (city.empty()) city = package.name;
  // The map key from this configuration goes with every request through get.
  auto config = platform::store::readPlist(configPath);
  if (!config || !config->is_object()) {
    std::cerr << "hesha-plan-audit: cannot read the configuration " << configPath << "\n";
    return 1;
  }
  const std::string key = platform::base::textOf(*config, "MapSdk_Formal_Key");
  // Host and port split at the last ':'. A server with no colon, or a port that does not start
  // with digits, prints usage.
  const auto colon = server.rfind(':');
  int port = 0;
  if (colon == std::string::npos || std::from_chars(server.data() + colon + 1, server.data() + server.size(), port).ec !=
                                        std::errc())
    return usage();
  httplib::Client client(server.substr(0, colon), port);
  // A slow transit search gets up to 60 seconds before the reply counts as failed.
  client.set_read_timeout(60);

  // Adds the key and city to the parameters and asks GET /geo/<path>. Yields nullopt on no reply,
  // a non-200 status, an unparsable body or a status field other than 1; otherwise yields the
  // body's "route".
  auto get = [&](const std::string& path, const httplib::Params& params) -> std::optional<Record> {
    httplib::Params all = params;
    all.emplace("key", key);
    all.emplace("city", city);
    auto reply = client.Get("/geo/" + path, all, httplib::Headers{});
    if (!reply || reply->status != 200) return std::nullopt;
    Record body = platform::base::parseRecord(reply->body);
    if (body.is_discarded() || body.value("status", 0) != 1) return std::nullopt;
    return body["route"];
  };
  // Walks by pair of formatted points. A failed walk is stored as nullopt too, so it is not asked
  // for again.
  std::map<std::pair<std::string, std::string>, std::optional<planaudit::Walk>> walks;
  // The line lookup points into package.lines, which lives to the end of main. The walk lookup
  // asks the server only for pairs not yet cached.
  planaudit::Context context{
      [&](const std::string& uid) -> const planaudit::LineHours* {
        auto at = package.lines.find(uid);
        return at == package.lines.end() ? nullptr : &at->second;
      },
      [&](planaudit::Point from, planaudit::Point to) {
        auto [at, added] = walks.try_emplace({pointText(from), pointText(to)});
        if (added) {
          auto route = get("route/walking", {{"origin", at->first.first}, {"destination", at->first.second}});
          // The walk's distance and duration come from the first path alone; a reply with no paths
          // leaves nullopt.
          if (route && !(*route)["paths"].empty())
            at->second = planaudit::Walk{(*route)["paths"][0]["distance"], (*route)["paths"][0]["duration"]};
        }
        return at->second;
      }};

  // Seeded, so the same seed and package always give the same pairs.
  std::mt19937 random(seed);
  std::vector<std::pair<planaudit::Point, planaudit::Point>> ends;
  while (static_cast<int>(ends.size()) < pairs) {
    // The two ends may be the same point; such a draw is rejected by the 500 m test and drawn
    // again.
    auto a = package.walkable[random() % package.walkable.size()], b = package.walkable[random() % package.walkable.size()];
    if (metres(a, b) >= 500) ends.push_back({a, b});
  }

  // Counts for one time asked, or for all of them.
  struct Tally {
    long replies = 0, failed = 0, plans = 0;
    // One count per rule, indexed by the rule's value.
    std::array<long, planaudit::kRules> faults{};
    std::vector<double> milliseconds;  // per transit reply, as the client waits for it
  };
  std::map<std::string, Tally> byTime;
  Tally total;
  // Quickest-first replies the exhaustive search beats by more than the walks' joins may differ
  // (20 s), by two minutes or more, and the most it beats one by.
  struct Missed {
    // Counts for one time asked. worstWhat and lostWhat describe the largest gap and the first
    // lost pair.
    long compared = 0, beaten = 0, beatenTwoMinutes = 0, worst = 0, lost = 0;
    std::string worstWhat, lostWhat;
  };
  std::map<std::string, Missed> missedByTime;
  // Faults printed so far for each rule, capped at --show.
  std::array<int, planaudit::kRules> shown{};
  // Every pair is asked at every time with every strategy. The defaults give 5 × 3 × 100 = 1500
  // transit requests, plus the walks they need.
  for (const auto& time : times)
    for (const auto& strategy : strategies)
      for (const auto& [from, to] : ends) {
        Tally& tally = byTime[time];
        // The clock covers failed requests too, so failures count in the median and slowest.
        const auto asked = std::chrono::steady_clock::now();
        auto route = get("route/transit",
                         {{"origin", pointText(from)}, {"destination", pointText(to)}, {"strategy", strategy}, {"time", time}});
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
        for (Tally* t : {&tally, &total}) ++t->replies, t->milliseconds.push_back(ms);
        if (!route) {
          for (Tally* t : {&tally, &total}) ++t->failed;
          continue;
        }
        // The rules judge the reply against the minute asked, not the time the reply moved to.
        const auto faults = planaudit::audit(*route, planaudit::minuteOf(time), context);
        for (Tally* t : {&tally, &total}) {
          t->plans += static_cast<long>((*route)["transits"].size());
          for (const auto& f : faults) ++t->faults[static_cast<std::size_t>(f.rule)];
        }
        // Only quickest-first replies (strategy "0") are held to the exhaustive search.
        if (exhaustive && strategy == "0") {
          // start is the reply's own time, or -1 when it has none or it is malformed.
          const int at = planaudit::minuteOf(time), start = planaudit::minuteOf((*route).value("time", ""));
          auto best = planaudit::quickestRide(package.network, from, to, at, context.walk);
          Missed& m = missedByTime[time];
          // Lost: a plan then that arrives before walking there, and none in the reply that rides then.
          if (const auto direct = context.walk(from, to); best && direct && best->duration < direct->duration) {
            bool ridesThen = false;
            for (const auto& plan : (*route)["transits"])
              for (const auto& segment : plan["segments"]) ridesThen = ridesThen || !segment["buslines"].empty();
            // A reply counts as lost if no plan rides a bus, or if it answers for a time other
            // than the one asked.
            if (!ridesThen || start != at) {
              ++m.lost;
              if (m.lostWhat.empty())
                m.lostWhat = fmt::format("{} to {}: {} s ({}), walking {} s; the reply for {}", pointText(from),
                                         pointText(to), best->duration, best->what, direct->duration,
                                         (*route).value("time", ""));
            }
          }
          // Nothing rides at the time asked but the reply moved to a later start: search from that
          // start and add the wait. For example, asked 23:50 (1430) and start 05:30 (330) give
          // (330 − 1430 + 1440) % 1440 = 340 minutes, so 20400 s are added.
          if (!best && start >= 0 && start != at)
            if ((best = planaudit::quickestRide(package.network, from, to, start, context.walk)))
              best->duration += (start - at + 24 * 60) % (24 * 60) * 60L;
          ++m.compared;
          if (best) {
            const auto quickest = planaudit::quickestOf(*route, at);
            // A reply with no plan counts a full day behind, so it is always beaten.
            const long gap = quickest ? *quickest - best->duration : 24 * 3600;
            if (gap > 20) ++m.beaten;
            if (gap >= 120) ++m.beatenTwoMinutes;
            if (gap > m.worst)
              m.worst = gap, m.worstWhat = fmt::format("{} to {}: {} s ({}), the reply {}", pointText(from),
                                                       pointText(to), best->duration, best->what,
                                                       quickest ? std::to_string(*quickest) + " s" : "nothing");
          }
        }
        for (const auto& f : faults)
          if (shown[static_cast<std::size_t>(f.rule)]++ < show)
            fmt::print("{} at {}, strategy {}, {} to {}: {}\n", planaudit::nameOf(f.rule), time, strategy,
                       pointText(from), pointText(to), f.what);
      }

  // The strategies asked, joined back with commas for the heading.
  std::string asked;
  for (const auto& s : strategies) asked += (asked.empty() ? "" : ",") + s;
  // Ends past the near ring: further than 1000 m from every stop.
  auto beyond = [&](planaudit::Point p) {
    return std::none_of(package.network.stops.begin(), package.network.stops.end(),
                        [&](planaudit::Point s) { return metres(p, s) <= 1000; });
  };
  long far = 0;
  // Each pair counts once if either end lies beyond 1000 m of every stop.
  for (const auto& [from, to] : ends) far += beyond(from) || beyond(to);
  fmt::print("{}: {} pairs ({} with an end beyond 1000 m of every stop), strategies {}, server {}\n", packageFile,
             pairs, far, asked, server);
  fmt::print(
      "| time | replies | plans | outside service | route twice | walking beats the ride | dominated | "
      "walk first, not offered first | later service, no walk | median ms | slowest ms |\n");
  fmt::print("|---|---|---|---|---|---|---|---|---|---|---|\n");
  // Sorts the times in place. For even counts the median is the upper middle value, for example
  // the third of four.
  auto row = [](const std::string& label, Tally& t) {
    std::sort(t.milliseconds.begin(), t.milliseconds.end());
    const double median = t.milliseconds.empty() ? 0 : t.milliseconds[t.milliseconds.size() / 2],
                 slowest = t.milliseconds.empty() ? 0 : t.milliseconds.back();
    // The six fault columns print faults[0] through faults[5], in index order.
    fmt::print("| {} | {}{} | {} | {} | {} | {} | {} | {} | {} | {:.1f} | {:.1f} |\n", label, t.replies,
               t.failed ? fmt::format(" ({} failed)", t.failed) : "", t.plans, t.faults[0], t.faults[1], t.faults[2],
               t.faults[3], t.faults[4], t.faults[5], median, slowest);
  };
  for (const auto& time : times) row(time, byTime[time]);
  row("all", total);
  if (exhaustive) {
    fmt::print("\n| time | quickest-first replies | beaten by the exhaustive search | by 2 minutes or more | "
               "worst gap s | lost |\n|---|---|---|---|---|---|\n");
    Missed all;
    for (const auto& time : times) {
      const Missed& m = missedByTime[time];
      fmt::print("| {} | {} | {} | {} | {} | {} |\n", time, m.compared, m.beaten, m.beatenTwoMinutes, m.worst, m.lost);
      // The "all" row sums the counts. It keeps the largest worst gap with its example, and the
      // first lost example in order of time.
      all.compared += m.compared, all.beaten += m.beaten, all.beatenTwoMinutes += m.beatenTwoMinutes;
      all.lost += m.lost;
      if (m.worst > all.worst) all.worst = m.worst, all.worstWhat = m.worstWhat;
      if (all.lostWhat.empty()) all.lostWhat = m.lostWhat;
    }
    fmt::print("| all | {} | {} | {} | {} | {} |\n", all.compared, all.beaten, all.beatenTwoMinutes, all.worst,
               all.lost);
    if (all.worst > 0) fmt::print("worst: {}\n", all.worstWhat);
    if (all.lost > 0) fmt::print("lost: {}\n", all.lostWhat);
  }
  return 0;
}
