/*
 * Simulates city traffic, fixed by a seed and the time, over the major named roads of a city
 * package. fromPackage cuts each road feature into stretches by district and merges stretches with
 * the same district and name into one Road; the constructor then links roads that share a point as
 * neighbours. eventsOfDay draws a city day's events from the seed and the day number. alertsAt and
 * statusAt gather the events of the day asked for and the five days before it, and statusAt lays
 * them over a base level per time slot. typeName, colour and content turn an event into alert
 * text. Nothing changes after construction, so the same seed and time always give the same
 * answers.
 */
#include "server/traffic_sim.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "server/method_support.h"

namespace citysim::traffic {

namespace {

constexpr std::int64_t kCityOffset = 8 * 3600;  // GMT+8
constexpr std::int64_t kDay = 86400;
// Road works last days; older schedules cannot reach today.
constexpr int kLongestWorksDays = 5;

// Floor division, so a time before the city's 1970 midnight falls on day -1: t = −28801 gives
// local −1, which gives day −1.
std::int64_t cityDay(std::int64_t t) {
  std::int64_t local = t + kCityOffset;
  return local >= 0 ? local / kDay : (local - kDay + 1) / kDay;
}
int minuteOfDay(std::int64_t t) { return static_cast<int>((t + kCityOffset - cityDay(t) * kDay) / 60); }
// 1970-01-01 was a Thursday; 0 Monday … 6 Sunday.
bool weekend(std::int64_t t) { return (cityDay(t) + 3) % 7 >= 5; }

// How busy the city is, 0 (night) to 1 (a weekday peak).
double busyness(std::int64_t t) {
  const int m = minuteOfDay(t);
  auto in = [m](int from, int to) { return m >= from && m < to; };
  if (weekend(t)) return in(10 * 60, 20 * 60) ? 0.4 : in(7 * 60, 22 * 60) ? 0.25 : 0.0;
  // Ranges are half-open. Example: 09:45 on a weekday misses the 07:30–09:30 peak but falls in
  // 07:00–10:00, giving 0.5.
  if (in(7 * 60 + 30, 9 * 60 + 30) || in(17 * 60, 19 * 60 + 30)) return 1.0;
  if (in(7 * 60, 10 * 60) || in(16 * 60 + 30, 20 * 60)) return 0.5;
  if (in(10 * 60, 16 * 60 + 30)) return 0.3;
  if (in(6 * 60, 23 * 60)) return 0.15;
  return 0.0;
}

double classWeight(std::string_view cls) {
  // Matched by prefix, so "primary_link" would weigh like primary; every other class weighs 0.4.
  if (cls.starts_with("primary")) return 1.0;
  if (cls.starts_with("trunk")) return 0.9;
  if (cls.starts_with("secondary")) return 0.8;
  if (cls.starts_with("tertiary")) return 0.6;
  if (cls.starts_with("motorway")) return 0.5;
  return 0.4;
}

// Only these five exact classes become roads; link classes and minor roads are left out.
bool isSimulatedClass(std::string_view cls) {
  return cls == "motorway" || cls == "trunk" || cls == "primary" || cls == "secondary" || cls == "tertiary";
}

std::string clockText(std::int64_t t) {
  const int m = minuteOfDay(t);
  return fmt::format("{:02}:{:02}", m / 60, m % 60);
}

// Where a point lies among the package's districts ("" outside them all).
std::string districtOf(const geo::CityPackage& package, geo::LonLat p) {
  // Only areas of level 6 count, and the first one that contains the point wins.
  for (const auto& area : package.areas())
    if (area.level == 6 && area.contains(p)) return area.name;
  return {};
}

}  // namespace

// Gives "yyyy-MM-dd HH:mm" in city time; floor<days> keeps times before 1970 on the right day.
std::string cityMinuteText(std::int64_t t) {
  using namespace std::chrono;
  sys_seconds local{seconds{t + kCityOffset}};
  auto day = floor<days>(local);
  year_month_day date{day};
  hh_mm_ss time{local - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count());
}

Simulation::Simulation(std::vector<Road> roads, std::uint32_t seed) : roads_(std::move(roads)), seed_(seed) {
  // Roads that share a point are neighbours: crossings and a road's stretch in the next district.
  std::map<std::pair<std::int64_t, std::int64_t>, std::set<int>> at;
  // Points are keyed by coordinates rounded to millionths of a degree, so points equal to six
  // decimals count as shared.
  for (std::size_t r = 0; r < roads_.size(); ++r)
    for (const auto& line : roads_[r].lines)
      for (const auto& p : line) at[{std::llround(p.lon * 1e6), std::llround(p.lat * 1e6)}].insert(static_cast<int>(r));
  for (const auto& [point, shared] : at)
    for (int a : shared)
      for (int b : shared)
        if (a != b) roads_[static_cast<std::size_t>(a)].neighbours.push_back(b);
  for (auto& road : roads_) {
    std::sort(road.neighbours.begin(), road.neighbours.end());
    road.neighbours.erase(std::unique(road.neighbours.begin(), road.neighbours.end()), road.neighbours.end());
  }
}

// Without a road statement in the package, the result is a simulation without roads.
Simulation Simulation::fromPackage(const geo::CityPackage& package, std::uint32_t seed) {
  std::vector<Road> roads;
  std::map<std::pair<std::string, std::string>, std::size_t> index;  // (district, name) -> road
  auto reader = package.reader();
  auto* stmt =
      reader.statement("SELECT id, name, class, geometry FROM features WHERE kind = 'road' AND name != '' ORDER BY id");
  if (!stmt) return Simulation({}, seed);
  stmt->reset();
  while (stmt->step()) {
    std::string cls = stmt->text(2);
    if (!isSimulatedClass(cls)) continue;
    std::string name = stmt->text(1);
    auto points = geo::parsePolyline(stmt->textView(3));
    // Each segment belongs to the district of its middle; a run of segments in one district is a stretch.
    std::string current;
    std::vector<geo::LonLat> stretch;
    auto flush = [&] {
      if (stretch.size() < 2) return;
      // The same name in the same district merges into one Road, even across features. Ids R0001,
      // R0002… follow first appearance in feature-id order.
      auto [it, added] = index.emplace(std::pair{current, name}, roads.size());
      if (added) {
        Road road;
        road.id = fmt::format("R{:04}", roads.size() + 1);
        road.name = name;
        road.district = current;
        road.cls = cls;
        road.min = road.max = stretch.front();
        roads.push_back(std::move(road));
      }
      Road& road = roads[it->second];
      // A feature's id is added once even when it leaves and re-enters a district, because its
      // later stretches find it last in the list.
      if (road.features.empty() || road.features.back() != stmt->integer(0)) road.features.push_back(stmt->integer(0));
      // The box grows over every stretch; content() compares its width and height to choose the
      // direction wording.
      for (const auto& p : stretch) {
        road.min = {std::min(road.min.lon, p.lon), std::min(road.min.lat, p.lat)};
        road.max = {std::max(road.max.lon, p.lon), std::max(road.max.lat, p.lat)};
      }
      road.lines.push_back(std::move(stretch));
      stretch.clear();
    };
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      geo::LonLat mid{(points[i].lon + points[i + 1].lon) / 2, (points[i].lat + points[i + 1].lat) / 2};
      std::string district = districtOf(package, mid);
      // A new stretch starts at a district change or at the feature's first segment. current
      // starts empty, so a first segment outside every district still starts one through
      // stretch.empty().
      if (district != current || stretch.empty()) {
        flush();
        current = district;
        stretch.push_back(points[i]);
      }
      stretch.push_back(points[i + 1]);
    }
    flush();
  }
  stmt->reset();
  return Simulation(std::move(roads), seed);
}

// An exact district match wins; otherwise it returns the first road of that name in index order,
// or -1 when there is none.
int Simulation::find(std::string_view district, std::string_view name) const {
  int first = -1;
  for (std::size_t r = 0; r < roads_.size(); ++r) {
    if (roads_[r].name != name) continue;
    if (roads_[r].district == district) return static_cast<int>(r);
    if (first < 0) first = static_cast<int>(r);
  }
  return first;
}

// Returns a level of 1..4 that stays fixed within a slot, using floor division for negative times.
// Example: at a weekday peak a primary road scores 3 + variation, giving 4; at night every road
// scores variation only, giving 1.
int Simulation::baseLevel(std::string_view cls, std::uint64_t key, std::uint32_t seed, std::int64_t t) {
  const std::int64_t slot = t >= 0 ? t / kSlotSeconds : (t - kSlotSeconds + 1) / kSlotSeconds;
  const std::uint64_t h = mixBits(mixBits(static_cast<std::uint64_t>(seed) * 0x9e3779b97f4a7c15ULL ^ key) ^
                                  static_cast<std::uint64_t>(slot) * 0xbf58476d1ce4e5b9ULL);
  const double variation = static_cast<double>(h % 1000) / 1000.0;
  const double score = busyness(t) * classWeight(cls) * 3.0 + variation;
  return std::clamp(1 + static_cast<int>(score), 1, 4);
}

std::vector<Event> Simulation::eventsOfDay(std::int64_t t) const {
  std::vector<Event> events;
  // No roads, no events; this also keeps below() from taking a zero.
  if (roads_.empty()) return events;
  const std::int64_t day = cityDay(t);
  const std::int64_t midnight = day * kDay - kCityOffset;
  // Seeded by seed and day, so a day's events are the same on every call and differ from day to
  // day.
  std::mt19937 random(
      static_cast<std::uint32_t>(mixBits(static_cast<std::uint64_t>(seed_) << 32 ^ static_cast<std::uint64_t>(day))));
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const int count = 20 + below(11);
  for (int i = 0; i < count; ++i) {
    Event e{};
    // Shares of the 100: accidents 22, works 10, control 10, congestion 40, notices 18.
    const int roll = below(100);
    e.kind = roll < 22   ? EventKind::Accident
             : roll < 32 ? EventKind::Works
             : roll < 42 ? EventKind::Control
             : roll < 82 ? EventKind::Congestion
                         : EventKind::Notice;
    e.road = below(static_cast<int>(roads_.size()));
    const auto& neighbours = roads_[static_cast<std::size_t>(e.road)].neighbours;
    e.cross = -1;
    // Only neighbours with another name count as crossings, so a road's own stretch in the next
    // district is never one. With none, cross stays −1 and the text names the road alone.
    std::vector<int> crossing;
    for (int n : neighbours)
      if (roads_[static_cast<std::size_t>(n)].name != roads_[static_cast<std::size_t>(e.road)].name)
        crossing.push_back(n);
    if (!crossing.empty()) e.cross = crossing[static_cast<std::size_t>(below(static_cast<int>(crossing.size())))];
    e.forward = below(2) == 0;
    std::int64_t minute = 0, length = 0;
    switch (e.kind) {
      case EventKind::Accident:
        minute = 6 * 60 + below(17 * 60);
        length = 30 + below(61);
        break;
      case EventKind::Works:
        minute = below(24) * 60;
        // Works start on the hour and last 2 to 5 days, which is why callers look back
        // kLongestWorksDays days.
        length = (2 + below(kLongestWorksDays - 1)) * 24 * 60;
        break;
      case EventKind::Control:
        minute = 7 * 60 + below(14 * 60);
        length = 60 + below(181);
        break;
      case EventKind::Congestion:
        // At the peaks: 07:30–09:30 or 17:00–19:30.
        minute = below(2) == 0 ? 7 * 60 + 30 + below(100) : 17 * 60 + below(130);
        length = 30 + below(61);
        break;
      case EventKind::Notice:
        minute = 8 * 60 + below(12 * 60);
        // Zero length: start == end, so a notice is never in force in statusAt but still shows in
        // alerts.
        length = 0;
        break;
    }
    e.start = midnight + minute * 60;
    e.end = e.start + length * 60;
    events.push_back(e);
  }
  // The stable sort keeps draw order among events that start at the same minute.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
  return events;
}

std::vector<Event> Simulation::alertsAt(std::int64_t t) const {
  std::vector<Event> alerts;
  for (int back = kLongestWorksDays; back >= 0; --back)
    for (const auto& e : eventsOfDay(t - back * kDay))
      if (e.start <= t && (e.start > t - kDay || e.end > t)) alerts.push_back(e);
  std::stable_sort(alerts.begin(), alerts.end(), [](const Event& a, const Event& b) { return a.start > b.start; });
  return alerts;
}

std::vector<Simulation::Status> Simulation::statusAt(std::int64_t t) const {
  std::vector<Status> status;
  status.reserve(roads_.size());
  // Base level per road, keyed by index + 1, with state 'A' until an event or the level decides
  // its letter.
  for (std::size_t r = 0; r < roads_.size(); ++r) status.push_back({baseLevel(roads_[r].cls, r + 1, seed_, t), 'A'});
  for (int back = kLongestWorksDays; back >= 0; --back)
    for (const auto& e : eventsOfDay(t - back * kDay)) {
      if (!(e.start <= t && t < e.end)) continue;
      auto& own = status[static_cast<std::size_t>(e.road)];
      switch (e.kind) {
        case EventKind::Accident:
          // An accident forces the road and all its neighbours to level 4, and marks the road
          // itself 'E'.
          own.level = 4;
          own.state = 'E';
          for (int n : roads_[static_cast<std::size_t>(e.road)].neighbours)
            status[static_cast<std::size_t>(n)].level = 4;
          break;
        case EventKind::Works:
          own.level = std::max(own.level, 2);
          // Works raise the level to at least 2 and mark 'D' unless an accident already marked
          // 'E'.
          if (own.state != 'E') own.state = 'D';
          break;
        case EventKind::Control:
        case EventKind::Congestion:
          own.level = std::max(own.level, 3);
          break;
        case EventKind::Notice:
          break;
      }
    }
  // Roads still at 'A' take their letter from the level: 4 gives 'C', 3 gives 'B', anything lower
  // stays 'A'. 'E' and 'D' are kept whatever the level.
  for (auto& s : status)
    if (s.state == 'A') s.state = s.level == 4 ? 'C' : s.level == 3 ? 'B' : 'A';
  return status;
}

const char* Simulation::typeName(EventKind kind) {
  switch (kind) {
    case EventKind::Accident:
      return "交通事故";
    case EventKind::Works:
      return "道路施工";
    case EventKind::Control:
      return "交通管制";
    case EventKind::Congestion:
      return "拥堵提示";
    case EventKind::Notice:
      // A notice falls through to the general name; colour() treats it the same way and returns
      // nullptr.
      break;
  }
  return "公告";
}

const char* Simulation::colour(EventKind kind) {
  switch (kind) {
    case EventKind::Accident:
      return "E53935";
    case EventKind::Works:
      return "FB8C00";
    case EventKind::Control:
      return "1E88E5";
    case EventKind::Congestion:
      return "D81B60";
    case EventKind::Notice:
      break;
  }
  return nullptr;
}

std::string Simulation::content(const Event& e) const {
  const Road& road = roads_[static_cast<std::size_t>(e.road)];
  // Compares the box's extent in degrees of longitude and latitude: wider than tall reads as
  // east–west.
  const bool eastWest = (road.max.lon - road.min.lon) >= (road.max.lat - road.min.lat);
  const char* direction = eastWest ? (e.forward ? "由西向东" : "由东向西") : (e.forward ? "由南向北" : "由北向南");
  std::string place = road.name;
  if (e.cross >= 0) place += "与" + roads_[static_cast<std::size_t>(e.cross)].name + "交叉口";
  // The district is prefixed only when the road has one.
  if (!road.district.empty()) place = road.district + place;
  switch (e.kind) {
    case EventKind::Accident:
      return fmt::format("{}{}方向发生交通事故，占用车道，预计{}恢复通行，请绕行。", place, direction,
                         clockText(e.end));
    case EventKind::Works:
      // Works run over days, so the end shows month, day and time; substr(5) drops the "yyyy-"
      // part.
      return fmt::format("{}{}方向道路施工，预计{}结束，请减速慢行。", place, direction,
                         cityMinuteText(e.end).substr(5));
    case EventKind::Control:
      return fmt::format("{}{}方向实行交通管制，预计{}解除。", place, direction, clockText(e.end));
    case EventKind::Congestion:
      return fmt::format("{}{}方向车流量大，通行缓慢，预计{}缓解。", place, direction, clockText(e.end));
    case EventKind::Notice:
      break;
  }
  // Notices, and any kind not handled above, get the general advisory text.
  return fmt::format("{}{}方向今日车流较大，请合理安排出行，绿色出行。", place, direction);
}

}  // namespace citysim::traffic
