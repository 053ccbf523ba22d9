// Traffic on the stand-in server: the alerts of the traffic simulation, the
// live state of road favourites, the violation lookup of the dispatch method
// and the two outside lookup pages.
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/base/log.h"
#include "platform/text/markup.h"
#include "server/citydata/city.h"
#include "server/method_support.h"
#include "server/methods.h"
#include "server/traffic_sim.h"

namespace citysim {

using platform::base::Record;
using platform::base::textOf;

namespace {

// Road favourites saved before the server knew the package's roads (the
// sample ones) get the id and district of the road of their name.
void attachRoadIds(Store& store, const traffic::Simulation& sim) {
  // The store lock covers both the scan and the rewrites. The updates wait in `changed` until the
  // SELECT's scope closes at the brace below, so no UPDATE runs while that statement is still
  // being stepped.
  auto guard = store.lock();
  std::vector<std::pair<std::int64_t, Record>> changed;
  {
    auto query = store.prepare("SELECT id, payload FROM favourites WHERE kind = 'road'");
    while (query.step()) {
      // Parsed with the third argument false. A payload that does not read as a JSON object is
      // skipped, and so is one that already has a roadId.
      Record row = Record::parse(query.text(1), nullptr, false);
      if (!row.is_object() || !platform::base::isMissing(row, "roadId")) continue;
      // The first guess goes by name and district. find() gives the road of that name in that
      // district, else the first road of that name, else -1.
      int road = sim.find(textOf(row, "districtName"), textOf(row, "roadName"));
      // Saved with a point: the stretch of that name nearest to it.
      auto lat = parseDegrees(textOf(row, "geoLat"), 90), lon = parseDegrees(textOf(row, "geoLon"), 180);
      // The nearest distance seen so far; a closer point replaces the guess. The loop runs only
      // when both coordinates parse, so a favourite without a point keeps the find() result.
      double best = 1e18;
      for (std::size_t r = 0; lat && lon && r < sim.roads().size(); ++r) {
        if (sim.roads()[r].name != textOf(row, "roadName")) continue;
        for (const auto& line : sim.roads()[r].lines)
          for (const auto& p : line)
            if (double d = geo::metres(p, {*lon, *lat}); d < best) best = d, road = static_cast<int>(r);
      }
      // Neither the name nor the point matched a road, so the favourite stays as saved and is not
      // rewritten.
      if (road < 0) continue;
      const auto& known = sim.roads()[static_cast<std::size_t>(road)];
      row["roadId"] = known.id;
      // Only a missing district is filled in; a saved district is kept even when the nearest
      // stretch lies in another one.
      if (platform::base::isMissing(row, "districtName")) row["districtName"] = known.district;
      changed.emplace_back(query.integer(0), std::move(row));
    }
  }
  // Each changed row is rewritten by id with its whole payload serialised again, still under the
  // guard taken above.
  for (const auto& [id, row] : changed)
    store.prepare("UPDATE favourites SET payload = ?1 WHERE id = ?2").bind(1, row.dump()).bind(2, id).run();
}

Reply alerts(const Request& request, const traffic::Simulation& sim, std::int64_t now) {
  // pageIndex that is unreadable or below 2 stays 1. It is capped at a million so (page - 1) *
  // size cannot overflow, and pageSize is clamped to 1..100. Example: pageIndex 3 with pageSize 20
  // gives first = 40, so rows 40..59.
  std::int64_t page = 1, size = 10;
  if (auto p = parseInteger(request.param("pageIndex")); p && *p > 1) page = std::min<std::int64_t>(*p, 1'000'000);
  if (auto s = parseInteger(request.param("pageSize"))) size = std::clamp<std::int64_t>(*s, 1, 100);
  const auto events = sim.alertsAt(now);
  const auto first = static_cast<std::size_t>((page - 1) * size);
  // A page past the end answers with success 0 and a message rather than an empty list. This
  // method uses numeric success values, 1 and 0.
  if (first >= events.size()) return Reply::json({{"success", 0}, {"message", "没有更多了"}});
  Record list = Record::array();
  for (std::size_t i = first; i < events.size() && i < first + static_cast<std::size_t>(size); ++i) {
    const auto& e = events[i];
    Record row = {{"atcTypeName", traffic::Simulation::typeName(e.kind)},
                  {"updateDate", traffic::cityMinuteText(e.start)},
                  {"atcContent", sim.content(e)}};
    // Notices have no colour, so their rows carry no fontCol.
    if (const char* colour = traffic::Simulation::colour(e.kind)) row["fontCol"] = colour;
    list.push_back(std::move(row));
  }
  return Reply::json({{"success", 1}, {"dataList", std::move(list)}});
}

// ---- Violations ------------------------------------------------------------

struct SampleVehicle {
  const char* type;     // HPZL
  const char* plate;    // HPHM as the app sends it: "B" and the plate
  const char* chassis;  // CLSBDM
  int violations;
};
// Only an exact match of type, plate and chassis selects one of these; the second vehicle has no
// violations.
constexpr SampleVehicle kVehicles[] = {
    {"02", "B12345", "ABC123", 12},
    {"01", "B67890", "XYZ789", 0},
};

struct Offence {
  const char* what;
  const char* fine;  // nullptr: a warning
};
constexpr Offence kOffences[] = {
    {"机动车违反规定停放、临时停车", "150"},
    {"驾驶机动车违反道路交通信号灯通行", "200"},
    {"驾驶中型以上载客载货汽车、危险物品运输车辆以外的其他机动车超过规定时速未达20%", "200"},
    {"驾驶时拨打接听手持电话", "50"},
    {"不按规定使用安全带", "50"},
    {"机动车通过人行横道未按规定减速让行", "100"},
    {"不按导向车道行驶", "100"},
    {"违反禁止标线指示", "200"},
};

// offence points into kOffences, a static array, so the pointer stays valid for the program's
// life.
struct Violation {
  std::int64_t time;
  std::string place;
  const Offence* offence;
  bool warning;
};

// Trims, then upper-cases ASCII letters only, so " b12345" matches "B12345"; bytes of other
// characters are left as they are.
std::string upperAscii(std::string_view text) {
  std::string out(trimmed(text));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A vehicle's violations in the past year of the city day of `now`, newest
// first: days and places by the seed, the sixth a warning.
std::vector<Violation> violationsOf(const SampleVehicle& vehicle, std::uint32_t seed, std::int64_t now) {
  std::vector<Violation> out;
  // Seeded from the server seed only, so every call on the same day draws the same list, and
  // paging across requests stays consistent.
  std::mt19937 random(seed * 7919u + 11u);
  const std::int64_t today = (now + 8 * 3600) / 86400;
  const auto& places = citydata::heshaPlaces();
  int day = 0;
  for (int k = 0; k < vehicle.violations; ++k) {
    // Each gap is 3..29 days, so the twelfth violation lies at most 12 × 29 = 348 days back.
    // Because day grows with k, the list runs newest first.
    day += 3 + static_cast<int>(random() % 27);  // 12 within 360 days
    // A minute from 07:00 to 20:59 (420 plus 0..839).
    const std::int64_t minute = 7 * 60 + static_cast<std::int64_t>(random() % (14 * 60));
    const auto& place = places[random() % places.size()];
    const auto& offence = kOffences[random() % std::size(kOffences)];
    // Turns city day and minute back into epoch seconds. Example: today 20000 and day 10 give
    // 19990 × 86400 − 28800 + minute × 60. k == 5 marks the sixth as the warning.
    out.push_back({(today - day) * 86400 - 8 * 3600 + minute * 60, place.address, &offence, k == 5});
  }
  return out;
}

// "yyyy-MM-dd" as the first second of that city day; nothing when unreadable.
std::optional<std::int64_t> cityDateStart(std::string_view text) {
  text = trimmed(text);
  // After trimming, only exactly ten characters with dashes at positions 4 and 7 are read.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto y = parseInteger(text.substr(0, 4)), m = parseInteger(text.substr(5, 2)), d = parseInteger(text.substr(8, 2));
  if (!y || !m || !d) return std::nullopt;
  using namespace std::chrono;
  year_month_day date{year{static_cast<int>(*y)}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
  // ok() rejects dates such as month 13 or 02-30. The result is city midnight in epoch seconds,
  // e.g. 1970-01-02 gives 86400 − 28800 = 57600.
  if (!date.ok()) return std::nullopt;
  return sys_days{date}.time_since_epoch().count() * 86400 - 8 * 3600;
}

Reply violations(const Request& request, std::uint32_t seed, std::int64_t now) {
  Record list = Record::array();
  // Every outcome answers success true, including an unknown vehicle or unreadable dates; those
  // give an empty DATALIST.
  auto reply = [&list] { return Reply::json({{"success", true}, {"DATALIST", list}}); };
  const std::string type(trimmed(request.param("HPZL"))), plate = upperAscii(request.param("HPHM")),
                                                          chassis = upperAscii(request.param("CLSBDM"));
  // The three identify the vehicle together; a mismatch reads like a vehicle without violations.
  const SampleVehicle* vehicle = nullptr;
  for (const auto& v : kVehicles)
    if (type == v.type && plate == v.plate && chassis == v.chassis) vehicle = &v;
  auto from = cityDateStart(request.param("DATE_START")), to = cityDateStart(request.param("DATE_END"));
  if (!vehicle || !from || !to) return reply();
  std::int64_t page = 1, size = 10;
  if (auto p = parseInteger(request.param("PAGE_INDEX")); p && *p > 1) page = std::min<std::int64_t>(*p, 1'000'000);
  if (auto s = parseInteger(request.param("PAGE_SIZE"))) size = std::clamp<std::int64_t>(*s, 1, 100);
  std::vector<Violation> shown;
  for (auto& v : violationsOf(*vehicle, seed, now))
    if (v.time >= *from && v.time < *to + 86400) shown.push_back(std::move(v));
  // Example: page 2 of size 10 shows shown[10..19]. A page past the end yields an empty list with
  // success true, unlike the alerts method.
  for (std::size_t i = static_cast<std::size_t>((page - 1) * size);
       i < shown.size() && i < static_cast<std::size_t>(page * size); ++i) {
    const auto& v = shown[i];
    Record row = {{"WFSJ", cityDateTime(v.time)}, {"WFDZ", v.place}, {"WFNR", v.offence->what}};
    // A warning has "(警告)" appended to its text and no fine field; every other row carries
    // FKJE_DUT.
    if (v.warning)
      row["WFNR"] = std::string(v.offence->what) + "(警告)";
    else
      row["FKJE_DUT"] = v.offence->fine;
    list.push_back(std::move(row));
  }
  return reply();
}

// ---- Lookup pages ----------------------------------------------------------

struct LookupPage {
  // The configured name whose path router.pathOf gives; the form posts back to that path.
  const char* configKey;
  const char* title;
  const char* field;  // the form's one field
  const char* label;
  const char* sample;  // what the result shows, after the asked value
};
// title, label, field and sample are inserted as written; only the asked value and the path are
// escaped.
constexpr LookupPage kLookupPages[] = {
    {"DriverPeiEbikeAddr", "电动自行车上牌查询", "plate", "车牌号",
     "<tr><th>品牌</th><td>禾风</td></tr><tr><th>颜色</th><td>白色</td></tr>"
     "<tr><th>登记日期</th><td>2024-03-18</td></tr><tr><th>状态</th><td>已登记</td></tr>"},
    {"DriverPeiPartsAddr", "汽车配件追溯查询", "code", "追溯码",
     "<tr><th>配件</th><td>前制动片</td></tr><tr><th>生产企业</th><td>禾沙汽车配件有限公司</td></tr>"
     "<tr><th>出厂日期</th><td>2025-06-02</td></tr><tr><th>结论</th><td>正品</td></tr>"},
};

// With no value, the page is the form, submitted by GET to the same path. With a value, it is a
// result table of that value followed by the fixed sample rows.
Reply lookupPage(const LookupPage& page, const std::string& path, const Request& request) {
  const std::string asked(trimmed(request.param(page.field)));
  std::string body = fmt::format(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{0}</title></head><body><h1>{0}</h1>", page.title);
  // An empty value, or one of spaces only, shows the form again.
  if (asked.empty()) {
    // The form's result stays on this host: the same page with the value.
    body += fmt::format(
        "<form action=\"{}\" method=\"get\"><label>{}<input name=\"{}\"></label><button type=\"submit\">查询"
        "</button></form>",
        platform::text::markupEscaped(path), page.label, page.field);
  } else {
    body +=
        fmt::format("<h2>查询结果</h2><table><tr><th>{}</th><td>{}</td></tr>{}</table><p><a href=\"{}\">返回</a></p>",
                    page.label, platform::text::markupEscaped(asked), page.sample, platform::text::markupEscaped(path));
  }
  body += "</body></html>";
  Reply reply;
  reply.body = std::move(body);
  reply.contentType = "text/html;charset=UTF-8";
  return reply;
}

}  // namespace

// Any exception while reading the package is logged and gives a simulation without roads, so the
// methods answer with no alerts and no road states instead of failing at start-up.
std::shared_ptr<const traffic::Simulation> loadTraffic(const std::filesystem::path& file, std::uint32_t seed) {
  try {
    geo::CityPackage package(file);
    return std::make_shared<const traffic::Simulation>(traffic::Simulation::fromPackage(package, seed));
  } catch (const std::exception& e) {
    platform::base::logError("citysim: no traffic: {}", e.what());
    return std::make_shared<const traffic::Simulation>(std::vector<traffic::Road>{}, seed);
  }
}

// Both lookups share the simulation through the captured shared_ptr. The first maps district and
// name to a road id, the second a favourite to its state letter at now(); both give "" for an
// unknown road.
RoadLookup roadLookupOf(std::shared_ptr<const traffic::Simulation> sim, WallSeconds now) {
  return {[sim](const std::string& district, const std::string& name) {
            int road = sim->find(district, name);
            return road < 0 ? std::string() : sim->roads()[static_cast<std::size_t>(road)].id;
          },
          [sim, now](const Record& favourite) {
            int road = sim->find(textOf(favourite, "districtName"), textOf(favourite, "roadName"));
            if (road < 0) return std::string();
            // statusAt computes every road's state on each call, and one letter of it is kept.
            return std::string(1, sim->statusAt(now())[static_cast<std::size_t>(road)].state);
          }};
}

void addTrafficMethods(Router& router, TrafficContext context) {
  auto sim = context.sim;
  // Runs once, while the methods are registered, before any handler can use the store.
  attachRoadIds(context.store, *sim);
  router.on("Hesha_TraAlerts_Query",
            [sim, now = context.now](const Request& request) { return alerts(request, *sim, now()); });
  router.onDispatch(
      "RoadTrafficOffenseQry", "RoadtrafficlawinfoService",
      [seed = context.seed, now = context.now](const Request& request) { return violations(request, seed, now()); });
  // The lambda keeps &page, an element of a static array that lives for the whole program. The
  // path is looked up once here; an unknown key gives "".
  for (const auto& page : kLookupPages) {
    const std::string path = router.pathOf(page.configKey).value_or("");
    router.onGet(page.configKey, [&page, path](const Request& request) { return lookupPage(page, path, request); });
  }
}

}  // namespace citysim
