// Intercity travel: the train sale days and tickets, flight schedules, an
// airport's arrivals and departures, the airport coaches and the long-distance
// coaches. No method needs a user. Every day is the city-time date on the
// server's clock.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "server/intercity_timetable.h"
#include "server/methods.h"

namespace citysim {

using platform::base::Record;

namespace {

using namespace intercity;

// The refusal shape shared by the train, flight-route and coach queries: success 0 with a message
// and no list.
Record failed(std::string_view message) { return {{"success", 0}, {"message", message}}; }

void addTrainMethods(Router& router, std::uint32_t seed, WallSeconds now) {
  // Tells the app today's city date and how many days ahead tickets are sold, the same window the
  // ticket query enforces.
  router.on("Hesha_TranDay_Query", [now](const Request&) {
    return Reply::json(
        {{"success", 1}, {"currentDate", dateText(cityDay(now()))}, {"trainDay", std::to_string(kTrainSaleDays)}});
  });

  router.on("Hesha_TranTick_Query", [seed, now](const Request& request) {
    const std::int64_t today = cityDay(now());
    auto day = parseDate(request.param("queryDate"));
    // The sale window runs from today to today + kTrainSaleDays − 1. A date equal to today passes;
    // one kTrainSaleDays days on fails, as does text that parseDate cannot read.
    if (!day || *day < today || *day >= today + kTrainSaleDays) return Reply::json(failed("不在预售期内"));
    auto trains = trainsOn(seed, request.param("fromStation"), request.param("toStation"), *day);
    // Null only when neither station is the home one or the other city has no trains. A route
    // whose trains all skip that weekday gives success with an empty dataList.
    if (!trains) return Reply::json(failed("暂无该区间车次"));
    Record list = Record::array();
    for (const auto& t : *trains) {
      Record row{{"trainNo", t.trainNo}, {"stPlace", t.stPlace}, {"stTime", t.stTime},
                 {"edPlace", t.edPlace}, {"edTime", t.edTime},   {"dura", t.dura}};
      // Seat columns go out under the seatKeys() names, in the same order as each train's seats,
      // so index i of one names index i of the other.
      for (size_t i = 0; i < seatKeys().size(); ++i) row[std::string(seatKeys()[i])] = t.seats[i];
      list.push_back(std::move(row));
    }
    // The reply spells the destination's echo "toTtation"; the app reads it so.
    return Reply::json({{"success", 1},
                        {"message", ""},
                        {"dataList", std::move(list)},
                        {"fromStation", request.param("fromStation")},
                        {"toTtation", request.param("toStation")},
                        {"queryDate", request.param("queryDate")}});
  });
}

void addFlightMethods(Router& router, std::uint32_t seed, WallSeconds now) {
  router.on("Customm_AirQueryFlight_Query", [seed, now](const Request& request) {
    const Record none{{"success", 0}, {"message", "暂无航班"}, {"flightDynamicVoList", Record::array()}};
    const std::int64_t today = cityDay(now());
    auto day = parseDate(request.param("date"));
    // Outside the kFlightDays window from today, or with an unparsable date, the reply is the same
    // success-0 empty list as for an unknown route.
    if (!day || *day < today || *day >= today + kFlightDays) return Reply::json(none);
    const std::string from = request.param("startCity"), to = request.param("endCity");
    auto flights = flightsOn(seed, from, to, *day);
    if (!flights) return Reply::json(none);
    Record list = Record::array();
    for (const auto& f : *flights)
      list.push_back({{"fightId", f.fightId},
                      {"startTime", clockText(f.departMinute)},
                      {"endTime", clockText(f.arriveMinute)},
                      {"startPlace", f.startPlace},
                      {"endPlace", f.endPlace},
                      {"startCity", from},
                      {"endCity", to}});
    return Reply::json({{"success", 1}, {"flightDynamicVoList", std::move(list)}});
  });

  // Today's flights at one airport, with their state by the server's clock:
  // planned, departed or arrived, some delayed with a reason, one cancelled.
  router.on("Customm_AirQueryInOut_Query", [seed, now](const Request& request) {
    const std::string cityName = request.param("cityName");
    // The airport code is the text before the first comma of cityName; with no comma, the whole
    // value is taken.
    const std::string code = cityName.substr(0, cityName.find(','));
    // Only "a" asks for arrivals; any other type, or none, lists departures.
    const bool arrivals = request.param("type") == "a";
    const std::int64_t moment = now();
    const std::int64_t today = cityDay(moment);
    // Minutes since city midnight: the moment moved eight hours ahead, as cityDay does, less the
    // seconds before today's city day. For example, 09:30 city time gives 570.
    const int minuteNow = static_cast<int>((moment + 8 * 3600 - today * 86400) / 60);
    auto flights = airportFlights(seed, code, arrivals, today);
    if (!flights) return Reply::json({{"success", false}});
    const std::string date = dateText(today);
    auto pick = randomFor(seed, {"cancelled", code, date, arrivals ? "a" : "d"});
    // One flight per airport, direction and day is cancelled, chosen by a stream seeded with those
    // values, so every request that day sees the same one. An empty list skips the modulo.
    const size_t cancelled = flights->empty() ? 0 : pick() % flights->size();
    constexpr std::string_view kReasons[] = {"航空管制", "天气原因", "前序航班延误", "机械故障"};
    Record list = Record::array();
    for (size_t i = 0; i < flights->size(); ++i) {
      const Flight& f = (*flights)[i];
      // Each flight's state draws come from its own stream for that date, in a fixed order (delay,
      // note, reason), so repeated queries within a day agree; moving a draw changes every state.
      auto random = randomFor(seed, {"state", f.fightId, date});
      // One flight in five is delayed, by 20 to 150 minutes in steps of 5.
      const int delay = random() % 5 == 0 ? 20 + static_cast<int>(random() % 27) * 5 : 0;
      const int scheduled = arrivals ? f.arriveMinute : f.departMinute;
      Record row{{"fightId", f.fightId},
                 {"airlineName", f.airlineName},
                 {"startCity", f.startName},
                 {"endCity", f.endName},
                 {"endTime", clockText(scheduled)},
                 {"realEndTime", clockText(scheduled + delay)},
                 {"note", arrivals ? fmt::format("行李转盘{}", 1 + random() % 8)
                                   : fmt::format("值机柜台{}{:02}", "ABC"[random() % 3], 1 + random() % 20)},
                 {"reason", nullptr}};
      std::string status;
      if (i == cancelled) {
        status = "取消";
        row["realEndTime"] = "--";
        row["reason"] = kReasons[random() % std::size(kReasons)];
      } else if (minuteNow < f.departMinute + (arrivals ? 0 : delay)) {
        status = delay > 0 ? "延误" : "计划";
      } else {
        // Between departure and the delayed arrival time, a delayed arrival still shows as delayed
        // and anything else as departed; past arriveMinute + delay, the flight has arrived.
        status = minuteNow < f.arriveMinute + delay ? (delay > 0 && arrivals ? "延误" : "起飞") : "到达";
      }
      // A delayed flight gets a reason here; the cancelled one has already drawn its own.
      if (delay > 0 && i != cancelled) row["reason"] = kReasons[random() % std::size(kReasons)];
      row["status"] = status;
      if (!f.stopover.empty()) row["stopSta"] = f.stopover;
      list.push_back(std::move(row));
    }
    return Reply::json({{"success", true}, {"flightDynamicVoList", std::move(list)}});
  });

  // The three coach lines from the city's stops to its airport.
  router.on("Hesha_AirQueryCoach_Query", [](const Request&) {
    Record lines = Record::array();
    lines.push_back({{"lineName", "机场大巴1号线"},
                     {"startSta", "禾沙火车站"},
                     {"destSta", "禾沙机场"},
                     {"startTime", "06:00-21:00，每30分钟一班"},
                     {"ticketPrice", 20},
                     {"stopSta", "禾沙火车站、站前路、解放路口、中山北路、市民中心、机场路、禾沙机场"},
                     {"comments", "末班车视航班情况延后发车"}});
    lines.push_back({{"lineName", "机场大巴2号线"},
                     {"startSta", "武林广场"},
                     {"destSta", "禾沙机场"},
                     {"startTime", "05:30-20:30，每小时一班"},
                     {"ticketPrice", 25},
                     {"stopSta", "武林广场、文一路口、文三路、体育场路、湖滨"},
                     {"comments", "请提前两小时到达机场办理登机手续"}});
    lines.push_back({{"lineName", "机场大巴3号线"},
                     {"startSta", "禾沙汽车北站"},
                     {"destSta", "禾沙机场"},
                     {"startTime", "07:00、09:00、13:00、17:00"},
                     {"ticketPrice", nullptr},
                     {"stopSta", "禾沙汽车北站、大学城"},
                     {"comments", "票价以车上公示为准"}});
    return Reply::json({{"success", 1}, {"airportBusList", std::move(lines)}});
  });
}

void addCoachMethods(Router& router, std::uint32_t seed) {
  router.on("Lostra_FindDistanceBus_Query", [seed](const Request& request) {
    auto day = parseDate(request.param("date"));
    // Any valid date is served, with no sale window. An unparsable date, or a route without
    // coaches, gives the failure reply.
    auto coaches = day ? coachesOn(seed, request.param("startCity"), request.param("endCity"), *day) : std::nullopt;
    if (!coaches) return Reply::json(failed("暂无该线路班次"));
    Record list = Record::array();
    for (const auto& c : *coaches)
      list.push_back({{"startTime", c.startTime},
                      {"startStation", c.startStation},
                      {"endStation", c.endStation},
                      {"busType", c.busType},
                      {"busNo", c.busNo},
                      {"ticketPrice", c.ticketPrice}});
    return Reply::json({{"success", 1}, {"longDistanceBusDTOList", std::move(list)}});
  });
}

}  // namespace

// Coaches read no clock: their day is always the one the request names.
void addIntercityMethods(Router& router, std::uint32_t seed, WallSeconds now) {
  addTrainMethods(router, seed, now);
  addFlightMethods(router, seed, now);
  addCoachMethods(router, seed);
}

}  // namespace citysim
