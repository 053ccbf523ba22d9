/*
 * Builds the train, flight and coach timetables between the home city and the destinations in
 * kDestinations, with nothing stored. randomFor turns the server seed and a route into a random
 * stream, so each route's services come out the same on every call. A service's number, times and
 * weekday mask are drawn whatever day is asked, and runsOn then keeps only those that run on that
 * weekday, so a day's list is a subset of one fixed timetable. Draws that should vary by day, such
 * as seats, use a stream that also takes the date text. Days count from 1970-01-01 in city time
 * (cityDay, dateText, parseDate), and times are minutes past midnight (clockText).
 */
#include "server/intercity_timetable.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <random>
#include <set>

namespace citysim::intercity {

namespace {

// One city that 禾沙 reaches: its codes (empty where the mode does not serve
// it), its name and how far it is by each mode.
struct Destination {
  std::string_view name;
  std::string_view trainCode;
  std::string_view airCode;
  int trainHours;     // by the fastest train; 0: no trains
  int flightMinutes;  // 0: no flights
  int coachMinutes;   // 0: no coaches
  int coachFare;      // yuan
};

// The popular cities of the picker and the two generated neighbours; the
// codes are those of the city database.
constexpr std::array kDestinations{
    Destination{"北京", "BJP", "BJS", 5, 130, 0, 0},  Destination{"上海", "SHH", "SHA", 1, 60, 190, 110},
    Destination{"天津", "TJP", "", 5, 0, 0, 0},       Destination{"重庆", "CQW", "CKG", 8, 150, 0, 0},
    Destination{"长沙", "CSQ", "CSX", 4, 90, 0, 0},   Destination{"南京", "NJH", "NKG", 2, 60, 240, 130},
    Destination{"成都", "CDW", "CTU", 9, 170, 0, 0},  Destination{"广州", "GZQ", "CAN", 7, 130, 0, 0},
    Destination{"哈尔滨", "HBB", "", 12, 0, 0, 0},    Destination{"兰州", "LZJ", "", 10, 0, 0, 0},
    Destination{"郑州", "ZZF", "", 4, 0, 0, 0},       Destination{"杭州", "", "HGH", 0, 50, 0, 0},
    Destination{"昆明", "", "KMG", 0, 190, 0, 0},     Destination{"西安", "", "SIA", 0, 140, 0, 0},
    Destination{"武汉", "", "WUH", 0, 100, 0, 0},     Destination{"青岛", "", "TAO", 0, 100, 0, 0},
    Destination{"三亚", "", "SYX", 0, 180, 0, 0},     Destination{"厦门", "", "XMN", 0, 90, 0, 0},
    Destination{"深圳", "", "SZX", 0, 140, 0, 0},     Destination{"苏州", "", "", 0, 0, 150, 85},
    Destination{"宁波", "", "", 0, 0, 130, 75},       Destination{"合肥", "", "", 0, 0, 300, 150},
    Destination{"沙洲", "SZU", "SZA", 1, 40, 70, 35}, Destination{"青禾", "QHU", "QHA", 2, 55, 130, 60},
};

// Empty codes are skipped, so an empty station code from a request finds no city rather than the
// first city without trains.
const Destination* byTrainCode(std::string_view code) {
  for (const auto& d : kDestinations)
    if (!d.trainCode.empty() && d.trainCode == code) return &d;
  return nullptr;
}
const Destination* byAirCode(std::string_view code) {
  for (const auto& d : kDestinations)
    if (!d.airCode.empty() && d.airCode == code) return &d;
  return nullptr;
}
// Coach routes are looked up by city name, not by code, and only among cities with coachMinutes >
// 0.
const Destination* byCoachName(std::string_view name) {
  for (const auto& d : kDestinations)
    if (d.coachMinutes > 0 && d.name == name) return &d;
  return nullptr;
}

// One bit per weekday, with bit 0 for Sunday as in weekdayOf; all seven bits set.
constexpr std::uint8_t kEveryDay = 0x7f;

// Some weekdays (two to four, never all): the days a weekly service runs.
std::uint8_t someWeekdays(std::mt19937& random) {
  std::uint8_t mask = 0;
  int count = 2 + static_cast<int>(random() % 3);
  while (std::popcount(mask) < count) mask |= static_cast<std::uint8_t>(1u << (random() % 7));
  return mask;
}

// 1970-01-01 was a Thursday; 0 is Sunday.
int weekdayOf(std::int64_t day) { return static_cast<int>(((day + 4) % 7 + 7) % 7); }
// Tests the day's weekday bit. For example, day 0 is a Thursday, so it reads bit 4.
bool runsOn(std::uint8_t mask, std::int64_t day) { return (mask >> weekdayOf(day)) & 1u; }

int minuteBetween(std::mt19937& random, int from, int to) {
  // Only the offset is rounded down to a multiple of 5, so the result is a multiple of 5 only when
  // from is, as every caller's is. The result lies in [from, to): for 360..1320 with a draw of
  // 437, 360 + 435 = 795, which is 13:15.
  return (from + static_cast<int>(random() % static_cast<unsigned>(to - from)) / 5 * 5);
}

// ---- trains ----

enum SeatClass { Business, ClassT, Class1, Class2, GrSleep, RSleep, YSleep, RSit, YSit, NSit, kSeatClasses };

// One letter class of train. Its numbers run from 1 to maxNumber, its journey time is the route's
// fastest hours times speed, and seats flags which SeatClass columns it sells.
struct TrainKind {
  char letter;
  int maxNumber;
  double speed;  // hours taken per hour of the fastest train
  std::array<bool, kSeatClasses> seats;
};

// Each seats array follows the SeatClass order, Business first and NSit last.
constexpr TrainKind kKinds[] = {
    {'G', 2000, 1.0, {true, false, true, true, false, false, false, false, false, true}},
    {'D', 3000, 1.25, {false, false, true, true, false, false, false, false, false, true}},
    {'Z', 300, 1.5, {false, false, false, false, true, true, true, false, true, true}},
    {'T', 400, 1.8, {false, false, false, false, false, true, true, true, true, true}},
    {'K', 1500, 2.2, {false, false, false, false, false, true, true, false, true, true}},
};

// One recurring train on a route: depart is minutes past midnight, minutes is the journey length,
// and days is its weekday mask.
struct TrainService {
  std::string number;
  const TrainKind* kind;
  bool principal;  // a G train with principal seats
  int depart;
  int minutes;
  std::uint8_t days;
};

std::vector<TrainService> trainServices(std::uint32_t seed, std::string_view from, std::string_view to, int hours) {
  auto random = randomFor(seed, {"train", from, to});
  // Draws 3 to 7 daily trains, then 0 to 5 weekly ones. The stream is seeded by the route with
  // from and to in order, so each direction has its own timetable.
  const int daily = 3 + static_cast<int>(random() % 5);
  const int weekly = static_cast<int>(random() % 6);
  std::set<std::string> numbers;
  std::vector<TrainService> out;
  for (int i = 0; i < daily + weekly; ++i) {
    unsigned pick = random() % 100;
    // Routes of up to 6 hours get 60% G and 40% D trains; longer ones get 35% G, 10% D, 20% Z, 20%
    // T and 15% K.
    const TrainKind& kind = hours <= 6 ? kKinds[pick < 60 ? 0 : 1]
                                       : kKinds[pick < 35   ? 0
                                                : pick < 45 ? 1
                                                : pick < 65 ? 2
                                                : pick < 85 ? 3
                                                            : 4];
    std::string number;
    // Numbers are unique within a route: a repeated number is drawn again, which also shifts every
    // later draw.
    do number = fmt::format("{}{}", kind.letter, 1 + random() % static_cast<unsigned>(kind.maxNumber));
    while (!numbers.insert(number).second);
    // For example, 9 hours by a T train is 9 × 60 × 1.8 = 972 minutes plus 0 to 25; the result is
    // capped at 23:55 below.
    int minutes = static_cast<int>(hours * 60 * kind.speed) + static_cast<int>(random() % 6) * 5;
    // The braced list is evaluated left to right, so principal's draw (taken only for G trains)
    // comes before the departure and the weekday mask. Daily services draw no mask.
    out.push_back({std::move(number), &kind, kind.letter == 'G' && random() % 2 == 0, minuteBetween(random, 360, 1320),
                   std::min(minutes, 23 * 60 + 55), i < daily ? kEveryDay : someWeekdays(random)});
  }
  return out;
}

// Gives 20% none left, 30% a count from 1 to 99, and 50% available.
std::string seatText(std::mt19937& random) {
  unsigned r = random() % 10;
  if (r < 2) return "无";
  if (r < 5) return std::to_string(1 + random() % 99);
  return "有";
}

// ---- flights ----

struct Airline {
  std::string_view code;
  std::string_view name;
};
constexpr Airline kAirlines[] = {
    {"HX", "禾翔航空"}, {"JN", "江南航空"}, {"QC", "青川航空"}, {"DH", "东海航空"}, {"YF", "云帆航空"}};
constexpr std::string_view kStopovers[] = {"武汉", "郑州", "长沙", "合肥", "南昌"};

std::string airportOf(std::string_view city, unsigned terminal) { return fmt::format("{}机场T{}", city, terminal); }

// One route's flights on day; outbound means flying from the home airport to other.
std::vector<Flight> flightServices(std::uint32_t seed, const Destination& other, bool outbound, std::int64_t day) {
  const std::string_view from = outbound ? kHomeAirCode : other.airCode;
  const std::string_view to = outbound ? other.airCode : kHomeAirCode;
  auto random = randomFor(seed, {"flight", from, to});
  const int daily = 2 + static_cast<int>(random() % 4);
  const int weekly = static_cast<int>(random() % 4);
  std::set<std::string> numbers;
  std::vector<Flight> out;
  for (int i = 0; i < daily + weekly; ++i) {
    const Airline& airline = kAirlines[random() % std::size(kAirlines)];
    std::string number;
    // Flight numbers are the airline code plus four digits, 1000 to 9999, redrawn on a repeat
    // within the route.
    do number = fmt::format("{}{}", airline.code, 1000 + random() % 9000);
    while (!numbers.insert(number).second);
    const int depart = minuteBetween(random, 390, 1350);
    std::string stopover;
    int minutes = other.flightMinutes + static_cast<int>(random() % 5) * 5;
    // One flight in six stops over at a listed city and takes 70 minutes longer. When the draw
    // names the destination itself, the flight is direct, but the draw is still spent.
    if (random() % 6 == 0) {
      std::string_view via = kStopovers[random() % std::size(kStopovers)];
      if (via != other.name) {
        stopover = std::string(via);
        minutes += 70;
      }
    }
    const unsigned homeTerminal = 1 + random() % 3;
    const unsigned otherTerminal = 1 + random() % 2;
    const std::uint8_t days = i < daily ? kEveryDay : someWeekdays(random);
    // The day filter comes after every draw of the service, so the services that run keep the same
    // numbers and times whichever day is asked.
    if (!runsOn(days, day)) continue;
    Flight f;
    f.fightId = std::move(number);
    f.airlineName = std::string(airline.name);
    f.startCode = std::string(from);
    f.endCode = std::string(to);
    f.startName = std::string(outbound ? kHomeName : other.name);
    f.endName = std::string(outbound ? other.name : kHomeName);
    f.startPlace = airportOf(f.startName, outbound ? homeTerminal : otherTerminal);
    f.endPlace = airportOf(f.endName, outbound ? otherTerminal : homeTerminal);
    f.departMinute = depart;
    // Arrival may pass 1440 minutes, and clockText wraps it: 1345 + 190 = 1535 shows as 01:35.
    f.arriveMinute = depart + minutes;
    f.stopover = std::move(stopover);
    out.push_back(std::move(f));
  }
  std::sort(out.begin(), out.end(), [](const Flight& a, const Flight& b) { return a.departMinute < b.departMinute; });
  return out;
}

}  // namespace

// Mixes the seed into the starting value, then hashes each part byte by byte (xor, then multiply).
// Each part ends with a 0xff step, so ("ab","c") and ("a","bc") seed differently. The 64-bit
// result is folded to the engine's 32 bits by xoring its halves.
std::mt19937 randomFor(std::uint32_t seed, std::initializer_list<std::string_view> parts) {
  std::uint64_t hash = 1469598103934665603ull ^ seed;
  for (auto part : parts) {
    for (unsigned char c : part) hash = (hash ^ c) * 1099511628211ull;
    hash = (hash ^ 0xff) * 1099511628211ull;
  }
  return std::mt19937(static_cast<std::uint32_t>(hash ^ (hash >> 32)));
}

std::int64_t cityDay(std::int64_t epochSeconds) {
  const std::int64_t local = epochSeconds + 8 * 3600;
  // Floors the day rather than truncating: moved eight hours ahead, -1200 seconds gives day -1,
  // where plain division would give 0.
  return local / 86400 - (local % 86400 < 0 ? 1 : 0);
}

std::string dateText(std::int64_t day) {
  using namespace std::chrono;
  // Day counts are days since 1970-01-01, the epoch of sys_days, the inverse of parseDate.
  year_month_day date{sys_days{days{day}}};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::optional<std::int64_t> parseDate(std::string_view text) {
  // Only text of exactly the form YYYY-MM-DD, with digits in every number position, is read;
  // signs, spaces or a short form give nullopt.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](size_t at, size_t length) -> std::optional<int> {
    int value = 0;
    for (size_t i = at; i < at + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
  if (!y || !m || !d) return std::nullopt;
  using namespace std::chrono;
  year_month_day date{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
  // Rejects impossible dates, such as 2023-02-30 or month 13, which the digit check lets through.
  if (!date.ok()) return std::nullopt;
  return sys_days{date}.time_since_epoch().count();
}

std::string clockText(int minutes) {
  // Wraps into one day in either direction: 1500 gives 01:00, and -30 gives 23:30.
  minutes = ((minutes % 1440) + 1440) % 1440;
  return fmt::format("{:02}:{:02}", minutes / 60, minutes % 60);
}

// Listed in SeatClass order; Train::seats and the reply's seat columns are indexed by it.
const std::vector<std::string_view>& seatKeys() {
  static const std::vector<std::string_view> keys{"business", "classT", "class1", "class2", "grSleep",
                                                  "rSleep",   "ySleep", "rSit",   "ySit",   "nSit"};
  return keys;
}

std::optional<std::vector<Train>> trainsOn(std::uint32_t seed, std::string_view from, std::string_view to,
                                           std::int64_t day) {
  // Only routes with the home station at one end exist, and the other city must have trains.
  const Destination* other = from == kHomeTrainCode ? byTrainCode(to)
                             : to == kHomeTrainCode ? byTrainCode(from)
                                                    : nullptr;
  if (!other || other->trainHours == 0) return std::nullopt;
  const bool outbound = from == kHomeTrainCode;
  // The services are drawn for the whole route, sorted by departure, then filtered by weekday.
  auto services = trainServices(seed, from, to, other->trainHours);
  std::sort(services.begin(), services.end(),
            [](const TrainService& a, const TrainService& b) { return a.depart < b.depart; });
  const std::string date = dateText(day);
  std::vector<Train> out;
  for (const auto& s : services) {
    if (!runsOn(s.days, day)) continue;
    // Seat counts are drawn from the train number and the date, so they change from day to day but
    // hold within one day.
    auto random = randomFor(seed, {"seats", s.number, date});
    Train t;
    t.trainNo = s.number;
    t.stPlace = std::string(outbound ? kHomeName : other->name);
    t.edPlace = std::string(outbound ? other->name : kHomeName);
    t.stTime = clockText(s.depart);
    t.edTime = clockText(s.depart + s.minutes);
    t.dura = fmt::format("{:02}:{:02}", s.minutes / 60, s.minutes % 60);
    for (int c = 0; c < kSeatClasses; ++c) {
      // G trains with principal seats also sell ClassT, which the G kind alone does not.
      bool has = s.kind->seats[c] || (c == ClassT && s.principal);
      t.seats.push_back(has ? seatText(random) : "--");
    }
    out.push_back(std::move(t));
  }
  return out;
}

std::optional<std::vector<Flight>> flightsOn(std::uint32_t seed, std::string_view from, std::string_view to,
                                             std::int64_t day) {
  // As with trains, one end must be the home airport and the other a city with flights.
  const Destination* other = from == kHomeAirCode ? byAirCode(to) : to == kHomeAirCode ? byAirCode(from) : nullptr;
  if (!other || other->flightMinutes == 0) return std::nullopt;
  return flightServices(seed, *other, from == kHomeAirCode, day);
}

std::optional<std::vector<Flight>> airportFlights(std::uint32_t seed, std::string_view code, bool arrivals,
                                                  std::int64_t day) {
  std::vector<Flight> out;
  auto atAirport = [arrivals](const Flight& f) { return arrivals ? f.arriveMinute : f.departMinute; };
  // At the home airport, every destination's flights are merged: for arrivals, those flying in
  // (outbound false); for departures, those flying out.
  if (code == kHomeAirCode) {
    for (const auto& d : kDestinations) {
      if (d.flightMinutes == 0) continue;
      auto some = flightServices(seed, d, !arrivals, day);
      out.insert(out.end(), some.begin(), some.end());
    }
  } else if (const Destination* other = byAirCode(code); other && other->flightMinutes > 0) {
    // At another airport, only its flights with the home airport are known; arriving there means
    // outbound from home.
    out = flightServices(seed, *other, arrivals, day);
  } else {
    return std::nullopt;
  }
  // A stable sort, so flights at the same minute keep their destination order and, within one
  // destination, their departure order.
  std::stable_sort(out.begin(), out.end(),
                   [&](const Flight& a, const Flight& b) { return atAirport(a) < atAirport(b); });
  return out;
}

std::optional<std::vector<Coach>> coachesOn(std::uint32_t seed, std::string_view from, std::string_view to,
                                            std::int64_t day) {
  // Same shape as trains and flights but keyed by names; an unknown name, or a city without
  // coaches, gives nullopt.
  const Destination* other = from == kHomeName ? byCoachName(to) : to == kHomeName ? byCoachName(from) : nullptr;
  if (!other) return std::nullopt;
  const bool outbound = from == kHomeName;
  auto random = randomFor(seed, {"coach", from, to});
  // Draws 4 to 8 daily services and 0 to 4 weekly ones, each departing between 06:00 and 18:55.
  const int daily = 4 + static_cast<int>(random() % 5);
  const int weekly = static_cast<int>(random() % 5);
  constexpr std::string_view kHomeStations[] = {"禾沙汽车北站", "禾沙汽车客运中心"};
  constexpr std::string_view kTypes[] = {"大型高一", "大型高二", "中型高级"};
  struct Service {
    Coach coach;
    int depart;
  };
  std::vector<Service> out;
  for (int i = 0; i < daily + weekly; ++i) {
    Service s;
    s.depart = minuteBetween(random, 360, 1140);
    std::string home(kHomeStations[random() % 2]);
    std::string away = fmt::format("{}汽车客运站", other->name);
    s.coach.startTime = clockText(s.depart);
    s.coach.startStation = outbound ? home : away;
    s.coach.endStation = outbound ? away : home;
    s.coach.busType = std::string(kTypes[random() % std::size(kTypes)]);
    s.coach.busNo = fmt::format("{}{:04}", outbound ? "HS" : "HD", random() % 10000);
    // The fare is the city's coachFare plus 0, 5 or 10 yuan.
    s.coach.ticketPrice = std::to_string(other->coachFare + static_cast<int>(random() % 3) * 5);
    const std::uint8_t days = i < daily ? kEveryDay : someWeekdays(random);
    // All draws come before this check, as with flights, so the day asked does not change which
    // services exist.
    if (runsOn(days, day)) out.push_back(std::move(s));
  }
  // A stable sort keeps generation order for equal departures, so the result stays the same for a
  // given seed.
  std::stable_sort(out.begin(), out.end(), [](const Service& a, const Service& b) { return a.depart < b.depart; });
  std::vector<Coach> coaches;
  for (auto& s : out) coaches.push_back(std::move(s.coach));
  return coaches;
}

}  // namespace citysim::intercity
