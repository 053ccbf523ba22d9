// The geographic endpoints of the stand-in server (docs/city-package.md).
#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "server/geo/geo_service.h"
#include "server/methods.h"

namespace citysim {

using platform::base::Record;

namespace {

// Builds the JSON refusal the endpoints share: status 0 marks a refusal, where successful replies
// carry status 1, and info gives a code that a client can test.
Reply refusal(std::string_view info, std::string_view message) {
  return Reply::json({{"status", 0}, {"info", info}, {"message", message}});
}

// Every parameter error goes out under the same INVALID_PARAMS code, so only the message tells
// which parameter failed.
Reply invalid(std::string_view message) { return refusal("INVALID_PARAMS", message); }

// The whole text as an integer within [lo, hi]; nothing otherwise.
std::optional<int> intParam(const Request& r, std::string_view name, int fallback, int lo, int hi) {
  // A missing or empty parameter returns the fallback without the range check, so each caller must
  // pass a fallback inside [lo, hi].
  if (!r.has(name) || r.param(name).empty()) return fallback;
  std::string text = r.param(name);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Checking end against the text's end refuses trailing text, and from_chars takes no leading
  // plus or space: "20" gives 20, while "20x", " 20" and "+20" give nullopt, as does a number too
  // large for int.
  if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi) return std::nullopt;
  return value;
}

std::size_t characters(std::string_view utf8) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a three-byte character
  // counts once and the 40-character limits are not byte limits.
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Compares without leaking where the texts differ.
bool sameKey(std::string_view a, std::string_view b) {
  // Unequal lengths return at once; equal lengths always walk every byte, ORing each XOR into diff
  // so that any difference leaves it nonzero.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

std::filesystem::path defaultMapsDir() { return HESHA_CITYSIM_MAPS_DIR; }

void addGeoMethods(Router& router, const Record& config, const std::filesystem::path& mapsDir, std::uint32_t seed,
                   WallSeconds now) {
  // The handlers share one GeoService through shared_ptr copies in their closures; its packages
  // load on first use by a service method, not here.
  auto service = std::make_shared<geo::GeoService>(mapsDir, seed, now);
  // The key is read once and copied into each handler, so later changes to config do not reach
  // them.
  const std::string key = platform::base::textOf(config, "MapSdk_Formal_Key");

  // Every endpoint checks the key first; a server without a configured key refuses all.
  auto on = [&router, service, key](std::string_view path,
                                    std::function<Reply(const geo::GeoService&, const Request&)> handler) {
    router.onGeo(path, [service, key, handler = std::move(handler)](const Request& r) {
      // An empty configured key refuses every request, including one that sends an empty key,
      // which sameKey alone would accept.
      if (key.empty() || !sameKey(r.param("key"), key)) return refusal("INVALID_KEY", "invalid key");
      return handler(*service, r);
    });
  };

  // Fills the fields both place searches share and returns a refusal to send, or nullopt once q is
  // complete; q may be partly written when it refuses.
  auto poiQuery = [](const Request& r, geo::PoiQuery& q) -> std::optional<Reply> {
    q.keywords = r.param("keywords");
    q.city = r.param("city");
    // page defaults to 1 and offset (the page size) to 20; for example, page 3 with offset 20 lets
    // poisJson return hits 40 to 59.
    auto page = intParam(r, "page", 1, 1, 1000), offset = intParam(r, "offset", 20, 1, 50);
    if (!page) return invalid("page must be a whole number from 1");
    if (!offset) return invalid("offset must be a whole number from 1 to 50");
    if (characters(q.keywords) > 40) return invalid("keywords are at most 40 characters");
    // A NUL or another control character is no text a place holds: it would match every place.
    if (std::any_of(q.keywords.begin(), q.keywords.end(), [](char c) { return c >= 0 && c < 0x20; }))
      return invalid("keywords must not hold control characters");
    q.page = *page, q.pageSize = *offset;
    return std::nullopt;
  };

  on("poi/keyword", [poiQuery](const geo::GeoService& s, const Request& r) {
    geo::PoiQuery q;
    if (auto refused = poiQuery(r, q)) return *refused;
    // poi/around runs no such check, and with empty keywords it returns every place within the
    // radius.
    if (q.keywords.find_first_not_of(' ') == std::string::npos) return invalid("keywords are missing");
    Reply reply;
    // poisJson returns finished JSON text, so it goes straight into the body rather than through
    // Reply::json.
    reply.body = s.poisJson(q);
    return reply;
  });

  on("poi/around", [poiQuery](const geo::GeoService& s, const Request& r) {
    geo::PoiQuery q;
    if (auto refused = poiQuery(r, q)) return *refused;
    // A set centre makes poisJson search the radius box and order hits by distance.
    q.centre = geo::parseLonLat(r.param("location"));
    if (!q.centre) return invalid("location must be lon,lat");
    auto radius = intParam(r, "radius", 3000, 1, 50000);
    if (!radius) return invalid("radius must be whole metres from 1 to 50000");
    q.radius = *radius;
    Reply reply;
    reply.body = s.poisJson(q);
    return reply;
  });

  on("regeocode", [](const geo::GeoService& s, const Request& r) {
    auto at = geo::parseLonLat(r.param("location"));
    if (!at) return invalid("location must be lon,lat");
    // A point that no package covers still gets status 1, with a null regeocode.
    return Reply::json(s.regeocode(*at));
  });

  on("busline", [](const geo::GeoService& s, const Request& r) {
    std::string keywords = r.param("keywords");
    // Empty keywords would be found in every line name, so they are refused; city only ranks hits
    // and may be missing.
    if (keywords.find_first_not_of(' ') == std::string::npos) return invalid("keywords are missing");
    if (characters(keywords) > 40) return invalid("keywords are at most 40 characters");
    return Reply::json(s.buslines(keywords, r.param("city")));
  });

  // strategies: the highest strategy the route takes (0 to it), and the refusal naming them.
  auto routeQuery = [](const Request& r, geo::RouteQuery& q, int strategies = 9,
                       std::string_view refusal =
                           "strategy must be a whole number from 0 to 9") -> std::optional<Reply> {
    auto origin = geo::parseLonLat(r.param("origin")), destination = geo::parseLonLat(r.param("destination"));
    if (!origin) return invalid("origin must be lon,lat");
    if (!destination) return invalid("destination must be lon,lat");
    // The default range 0 to 9 applies to walking and transit; route/driving passes 2, so 3 to 9
    // are refused there.
    auto strategy = intParam(r, "strategy", 0, 0, strategies);
    if (!strategy) return invalid(refusal);
    // city only chooses among packages that cover both ends; when no package holds both, the reply
    // has an empty list.
    q.origin = *origin, q.destination = *destination, q.strategy = *strategy, q.city = r.param("city");
    return std::nullopt;
  };

  on("route/walking", [routeQuery](const geo::GeoService& s, const Request& r) {
    geo::RouteQuery q;
    if (auto refused = routeQuery(r, q)) return *refused;
    return Reply::json(s.walking(q));
  });

  on("route/driving", [routeQuery](const geo::GeoService& s, const Request& r) {
    geo::RouteQuery q;
    if (auto refused = routeQuery(r, q, 2, "strategy must be 0 (fastest), 1 (cheapest) or 2 (shortest)"))
      return *refused;
    return Reply::json(s.driving(q));
  });

  on("route/transit", [routeQuery](const geo::GeoService& s, const Request& r) {
    geo::RouteQuery q;
    if (auto refused = routeQuery(r, q)) return *refused;
    // Transit keeps strategies 2 and 3; any other accepted value, say 5, becomes 0.
    if (q.strategy != 2 && q.strategy != 3) q.strategy = 0;
    // Without time, GeoService::transit uses its own clock whenever minuteOfDay is negative.
    if (std::string time = r.param("time"); !time.empty()) {
      // Two digits, a colon, two digits: "1a:3b" is no time, not 01:03.
      auto twoDigits = [&](std::size_t at) {
        return std::isdigit(static_cast<unsigned char>(time[at])) &&
                       std::isdigit(static_cast<unsigned char>(time[at + 1]))
                   ? (time[at] - '0') * 10 + (time[at + 1] - '0')
                   : -1;
      };
      // Only h checks the colon, which is enough: "07-30" gives h = -1 and is refused; twoDigits
      // runs only once the size is 5, so its indices stay within 0 to 4.
      int h = time.size() == 5 && time[2] == ':' ? twoDigits(0) : -1, m = time.size() == 5 ? twoDigits(3) : -1;
      if (h < 0 || h > 23 || m < 0 || m > 59) return invalid("time must be HH:MM");
      // For example, "07:30" gives 7 * 60 + 30 = 450.
      q.minuteOfDay = h * 60 + m;
    }
    return Reply::json(s.transit(q));
  });

  on("traffic", [](const geo::GeoService& s, const Request& r) {
    std::string rectangle = r.param("rectangle");
    // Without a semicolon, substr(0, npos) is the whole text and max stays nullopt, so the
    // rectangle is refused.
    auto semicolon = rectangle.find(';');
    auto min = geo::parseLonLat(rectangle.substr(0, semicolon));
    auto max = semicolon == std::string::npos ? std::nullopt : geo::parseLonLat(rectangle.substr(semicolon + 1));
    // Swapped corners are refused, not reordered.
    if (!min || !max || min->lon > max->lon || min->lat > max->lat)
      return invalid("rectangle must be minLon,minLat;maxLon,maxLat");
    // Each side may span at most 0.2 degrees: 116.30,39.90;116.45,40.05 spans 0.15 by 0.15 and
    // passes.
    if (max->lon - min->lon > 0.2 || max->lat - min->lat > 0.2) return invalid("rectangle is larger than 0.2 degrees");
    // Level 5 keeps every road class; level 3 keeps motorway, trunk and primary roads only.
    auto level = intParam(r, "level", 5, 1, 5);
    if (!level) return invalid("level must be a whole number from 1 to 5");
    return Reply::json(s.traffic(*min, *max, *level));
  });

  on("offline/catalogue", [](const geo::GeoService& s, const Request&) {
    Record provinces = Record::array();
    // Groups entries by province in the order each province first appears, with a linear search
    // over the provinces found so far.
    for (const auto& entry : s.catalogue()) {
      auto it = std::find_if(provinces.begin(), provinces.end(),
                             [&](const Record& p) { return p["name"] == entry.province; });
      if (it == provinces.end()) {
        provinces.push_back({{"name", entry.province}, {"cities", Record::array()}});
        // push_back may invalidate it, so it is taken again from the new end.
        it = provinces.end() - 1;
      }
      (*it)["cities"].push_back({{"code", entry.code},
                                 {"name", entry.name},
                                 {"province", entry.province},
                                 {"version", entry.version},
                                 {"size", entry.size},
                                 {"sha256", entry.sha256},
                                 {"url", "offline/package?code=" + entry.code}});
    }
    return Reply::json({{"status", 1}, {"provinces", std::move(provinces)}});
  });

  // A download client stores whatever a 200 brings as the file, so the
  // package's refusals come with an error status (the JSON refusal as body).
  // Only the package itself answers Range (server/http_server.h); its ETag
  // names its contents, so an If-Range from an older version gets the whole
  // new file.
  router.onGeo("offline/package", [service, key](const Request& r) {
    auto refused = [](int status, std::string_view info, std::string_view message) {
      Reply reply = refusal(info, message);
      reply.status = status;
      return reply;
    };
    // This route is added with router.onGeo rather than on, so it repeats the key check itself and
    // answers it with 403.
    if (key.empty() || !sameKey(r.param("key"), key)) return refused(403, "INVALID_KEY", "密钥无效");
    const std::string code = r.param("code");
    if (code.empty()) return refused(400, "INVALID_PARAMS", "缺少城市代码 code");
    // The first catalogue entry with the code wins; the catalogue is built in sorted file-path
    // order.
    for (const auto& entry : service->catalogue()) {
      if (entry.code != code) continue;
      // Sent from disk as the client takes it: a download holds no copy of the package.
      auto file = ReplyFile::open(entry.file.string());
      // The catalogue is built once, so the file can fail to open later; that gives 503, not 404.
      if (!file) return refused(503, "NOT_FOUND", "该城市的离线地图暂时无法读取");
      Reply reply;
      reply.file = std::move(file);
      reply.contentType = "application/octet-stream";
      reply.byteRanges = true;
      reply.headers = {{"X-Checksum-SHA256", entry.sha256}, {"ETag", "\"" + entry.sha256 + "\""}};
      return reply;
    }
    // No package has this code.
    return refused(404, "NOT_FOUND", "没有该城市的离线地图");
  });
}

}  // namespace citysim
