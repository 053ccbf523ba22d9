/*
 * Sends place, address, bus-line and route searches to an HTTP search service and hands the parsed
 * answers to a delegate. Each search overload copies its request into a shared pointer, builds the
 * query pairs and passes them, with a reader, to send. send picks the client's own address and key
 * or the process-wide ones, issues the GET and, when the answer comes, calls settle. settle turns
 * a transport failure, a refusal or a malformed body into searchRequestDidFail; otherwise it runs
 * the reader, which parses the whole reply before returning the delegate call. answer runs the
 * same path on a response obtained elsewhere.
 */
#include "platform/map/search_client.h"

#include <fmt/core.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/base/record_reader.h"
#include "platform/base/run_loop.h"
#include "platform/map/search_records.h"
#include "platform/net/http_client.h"

namespace platform::map {

using base::Record;
using net::Error;

// Every enum value has its own name; "Unknown" is returned only for a value outside the enum.
std::string_view searchKindName(SearchKind kind) {
  switch (kind) {
    case SearchKind::PoiKeywords:
      return "POIKeywords";
    case SearchKind::PoiAround:
      return "POIAround";
    case SearchKind::ReGeocode:
      return "ReGeocode";
    case SearchKind::BusLine:
      return "BusLine";
    case SearchKind::TransitRoute:
      return "TransitRoute";
    case SearchKind::WalkingRoute:
      return "WalkingRoute";
    case SearchKind::DrivingRoute:
      return "DrivingRoute";
  }
  return "Unknown";
}

// ---- reading answers ----
//
// The answer is read whole before anything is delivered: a member of the
// wrong type anywhere fails the request rather than handing a screen half an
// answer. Absent or null members read as empty; the lists an answer is about
// (pois, buslines, route) must be there.

namespace {

using base::read::forEach;
using base::read::Malformed;
using base::read::member;
using base::read::number;
using base::read::text;
using base::read::whole;

// Converts the base reader's point into a Coordinate. required is passed through, so a member is
// mandatory only where a caller passes true.
Coordinate point(const Record& object, const char* key, bool required = false) {
  const auto p = base::read::point(object, key, required);
  return {p.latitude, p.longitude};
}

std::shared_ptr<const Poi> readPoi(const Record& r) {
  auto poi = std::make_shared<Poi>();
  poi->uid = text(r, "uid");
  poi->name = text(r, "name");
  poi->type = text(r, "type");
  poi->category = text(r, "category");
  poi->address = text(r, "address");
  poi->tel = text(r, "tel");
  // A place without a location fails the whole answer, because required is true here.
  poi->location = point(r, "location", true);
  poi->distance = whole(r, "distance");
  poi->city = text(r, "city");
  poi->district = text(r, "district");
  return poi;
}

std::shared_ptr<const BusStop> readStop(const Record& r) {
  auto stop = std::make_shared<BusStop>();
  stop->uid = text(r, "uid");
  stop->name = text(r, "name");
  stop->sequence = static_cast<int>(whole(r, "sequence"));
  stop->location = point(r, "location", true);
  return stop;
}

// The list is optional: an absent key gives an empty list.
BusStops readStops(const Record& r, const char* key) {
  BusStops stops;
  forEach(r, key, false, [&](const Record& s) { stops.push_back(readStop(s)); });
  return stops;
}

std::shared_ptr<const BusLine> readBusLine(const Record& r) {
  auto line = std::make_shared<BusLine>();
  line->uid = text(r, "uid");
  line->name = text(r, "name");
  line->type = text(r, "type");
  line->ref = text(r, "ref");
  line->city = text(r, "city");
  line->startStop = text(r, "startStop");
  line->endStop = text(r, "endStop");
  line->distance = number(r, "distance");
  line->duration = whole(r, "duration");
  line->headway = whole(r, "headway");
  line->firstBus = text(r, "firstBus");
  line->lastBus = text(r, "lastBus");
  line->busStops = readStops(r, "busStops");
  // The two single stops are read only when the member is present; otherwise they keep the line's
  // defaults.
  if (const Record* s = member(r, "departureStop")) line->departureStop = readStop(*s);
  if (const Record* s = member(r, "arrivalStop")) line->arrivalStop = readStop(*s);
  line->viaBusStops = readStops(r, "viaBusStops");
  line->viaNum = static_cast<int>(whole(r, "viaNum"));
  line->polyline = text(r, "polyline");
  return line;
}

// Shared by walking legs and driving paths; each reads the "steps" list of the record it is given.
std::vector<Step> readSteps(const Record& r) {
  std::vector<Step> steps;
  forEach(r, "steps", false, [&](const Record& s) {
    Step step;
    step.instruction = text(s, "instruction");
    step.road = text(s, "road");
    step.orientation = text(s, "orientation");
    step.action = text(s, "action");
    step.distance = whole(s, "distance");
    step.duration = whole(s, "duration");
    step.tolls = number(s, "tolls");
    step.polyline = text(s, "polyline");
    steps.push_back(std::move(step));
  });
  return steps;
}

std::shared_ptr<const Walking> readWalking(const Record& r) {
  auto walking = std::make_shared<Walking>();
  walking->origin = point(r, "origin");
  walking->destination = point(r, "destination");
  walking->distance = whole(r, "distance");
  walking->duration = whole(r, "duration");
  walking->steps = readSteps(r);
  return walking;
}

std::shared_ptr<const Transit> readTransit(const Record& r) {
  auto transit = std::make_shared<Transit>();
  transit->duration = whole(r, "duration");
  transit->walkingDistance = whole(r, "walkingDistance");
  transit->distance = whole(r, "distance");
  transit->changes = static_cast<int>(whole(r, "changes"));
  forEach(r, "segments", false, [&](const Record& s) {
    Segment segment;
    // A segment may hold a walking part, bus lines, both or neither, and segments keep the reply's
    // order.
    if (const Record* w = member(s, "walking")) segment.walking = readWalking(*w);
    forEach(s, "buslines", false, [&](const Record& l) { segment.buslines.push_back(readBusLine(l)); });
    transit->segments.push_back(std::move(segment));
  });
  return transit;
}

std::shared_ptr<const Path> readPath(const Record& r) {
  auto path = std::make_shared<Path>();
  path->distance = whole(r, "distance");
  path->duration = whole(r, "duration");
  path->tolls = number(r, "tolls");
  path->tollDistance = whole(r, "tollDistance");
  path->strategy = static_cast<int>(whole(r, "strategy"));
  path->steps = readSteps(r);
  return path;
}

// addressComponent and streetNumber are optional objects; without them their fields keep their
// defaults.
std::shared_ptr<const ReGeocode> readReGeocode(const Record& r) {
  auto result = std::make_shared<ReGeocode>();
  result->formattedAddress = text(r, "formattedAddress");
  if (const Record* c = member(r, "addressComponent")) {
    AddressComponent& a = result->addressComponent;
    a.province = text(*c, "province");
    a.city = text(*c, "city");
    a.district = text(*c, "district");
    a.township = text(*c, "township");
    a.neighborhood = text(*c, "neighborhood");
    a.building = text(*c, "building");
    if (const Record* n = member(*c, "streetNumber")) {
      a.streetNumber.street = text(*n, "street");
      a.streetNumber.number = text(*n, "number");
      a.streetNumber.distance = whole(*n, "distance");
      a.streetNumber.location = point(*n, "location");
    }
  }
  forEach(r, "roads", false, [&](const Record& road) {
    result->roads.push_back({text(road, "name"), whole(road, "distance")});
  });
  return result;
}

std::shared_ptr<const Route> readRoute(const Record& r, bool allPaths) {
  auto route = std::make_shared<Route>();
  route->origin = point(r, "origin");
  route->destination = point(r, "destination");
  route->taxiCost = number(r, "taxiCost");
  route->distance = whole(r, "distance");
  route->time = text(r, "time");
  forEach(r, "transits", false, [&](const Record& t) { route->transits.push_back(readTransit(t)); });
  forEach(r, "paths", false, [&](const Record& p) {
    // With allPaths false only the first path is read, and later entries are passed over without
    // being read.
    if (allPaths || route->paths.empty()) route->paths.push_back(readPath(p));
  });
  return route;
}

// Answers "nothing" for an answered request; the failure for a refusal.
std::optional<Error> refusalOf(const Record& reply, int httpStatus) {
  // The checks run in this order so that a reply without status "0" or "1" counts as malformed
  // rather than refused; status "1" means answered.
  if (!reply.is_object()) throw Malformed("the answer is not an object");
  std::string status = text(reply, "status");
  if (status == "1") return std::nullopt;
  if (status != "0") throw Malformed("the answer has no status 0 or 1");
  std::string info = text(reply, "info");
  // Only these three info strings get codes of their own; any other info, an empty one included,
  // maps to kRefused. The message joins info and message, e.g. "INVALID_KEY: bad key".
  int code = info == "INVALID_KEY"      ? search_error::kInvalidKey
             : info == "INVALID_PARAMS" ? search_error::kInvalidParams
             : info == "NOT_FOUND"      ? search_error::kNotFound
                                        : search_error::kRefused;
  return Error{code, kSearchErrorDomain, fmt::format("{}: {}", info, text(reply, "message")), httpStatus};
}

std::string lonLat(Coordinate c) { return fmt::format("{:.6f},{:.6f}", c.longitude, c.latitude); }

// The process-wide address and key, used by clients built without their own; the mutex guards
// both.
struct SearchDefaults {
  std::mutex mutex;
  std::string address;
  std::string key;
};

SearchDefaults& searchDefaults() {
  static SearchDefaults d;
  return d;
}

}  // namespace

// ---- the client ----

struct SearchClient::State {
  // An unset optional falls back to searchDefaults at each send, so a default set later still
  // applies. An empty string given to the constructor does not fall back.
  std::optional<std::string> address, key;  // own service, or the process's
  std::weak_ptr<SearchDelegate> delegate;
  double timeout = 0;
};

// Takes effect for later sends of every client without its own address, including clients already
// constructed.
void SearchClient::setDefaultServiceAddress(std::string baseAddress) {
  std::lock_guard lock(searchDefaults().mutex);
  searchDefaults().address = std::move(baseAddress);
}

void SearchClient::setDefaultKey(std::string key) {
  std::lock_guard lock(searchDefaults().mutex);
  searchDefaults().key = std::move(key);
}

SearchClient::SearchClient() : state_(std::make_shared<State>()) {}

SearchClient::SearchClient(std::string baseAddress, std::string key) : state_(std::make_shared<State>()) {
  state_->address = std::move(baseAddress);
  state_->key = std::move(key);
}

SearchClient::~SearchClient() = default;

void SearchClient::setDelegate(std::weak_ptr<SearchDelegate> delegate) { state_->delegate = std::move(delegate); }

std::shared_ptr<SearchDelegate> SearchClient::delegate() const { return state_->delegate.lock(); }

// Read at each send, so it applies only to requests sent after the call.
void SearchClient::setTimeout(double seconds) { state_->timeout = seconds; }

// One place decides who is told: the weak state tells a gone client apart,
// the weak delegate a gone or changed one. The answer is read whole before
// the delegate is called, so a fault in a screen's callback is never taken
// for a malformed answer.
void SearchClient::send(std::string_view path, ParamPairs params, std::shared_ptr<const SearchRequest> request,
                        Reader read) const {
  std::string address, key;
  {
    std::lock_guard lock(searchDefaults().mutex);
    // Both values are copied under one lock, so a concurrent setDefault call cannot leave one old
    // and one new.
    address = state_->address.value_or(searchDefaults().address);
    key = state_->key.value_or(searchDefaults().key);
  }
  // The callbacks hold only a weak pointer: once the client is destroyed its state expires, and
  // late answers are dropped without calling anyone.
  std::weak_ptr<State> weak = state_;
  // Used only for the missing address. It checks the client and the delegate when it runs, because
  // that happens on a later main-loop turn.
  auto fail = [weak, request](const Error& error) {
    auto alive = weak.lock();
    if (!alive) return;
    if (auto delegate = alive->delegate.lock()) delegate->searchRequestDidFail(*request, error);
  };
  if (address.empty()) {
    // Still on a later turn, as every answer is.
    base::RunLoop::main().post([fail] {
      fail(Error{search_error::kNotConfigured, kSearchErrorDomain, "the search service has no address", 0});
    });
    return;
  }
  // The key is appended last, after the request's own parameters.
  params.emplace_back("key", std::move(key));
  net::RequestOptions options;
  options.timeoutSeconds = state_->timeout;
  net::HttpClient::shared(address)->get(
      path, net::Params(std::move(params)),
      [weak, request, read = std::move(read)](const net::Response& response) {
        auto alive = weak.lock();
        // Parsing is skipped when the client or its delegate is already gone. The delegate is
        // locked again afterwards, and only that one is called.
        if (!alive || !alive->delegate.lock()) return;
        auto call = settle(response, request, read);
        if (auto delegate = alive->delegate.lock()) call(*delegate);
      },
      options);
}

std::function<void(SearchDelegate&)> SearchClient::settle(const net::Response& response,
                                                          std::shared_ptr<const SearchRequest> request,
                                                          const Reader& read) {
  // Builds a deferred failure call. The request is copied into the returned closure, so it
  // outlives this frame.
  auto failure = [&request](Error error) -> std::function<void(SearchDelegate&)> {
    return [request, error = std::move(error)](SearchDelegate& d) { d.searchRequestDidFail(*request, error); };
  };
  // A failed transport passes the network error on unchanged, before the body is looked at.
  if (!response.ok()) return failure(response.error);
  try {
    // response.json() can throw a JSON exception for a body that is not JSON. Both that and
    // Malformed become kMalformedAnswer, with the HTTP status kept.
    if (auto refused = refusalOf(response.json(), response.status)) return failure(*refused);
    return read(response.json());
  } catch (const Malformed& e) {
    return failure(Error{search_error::kMalformedAnswer, kSearchErrorDomain, e.what(), response.status});
  } catch (const nlohmann::json::exception& e) {
    return failure(Error{search_error::kMalformedAnswer, kSearchErrorDomain, e.what(), response.status});
  }
}

namespace {

using AnswerReader = std::function<std::function<void(SearchDelegate&)>(const Record& reply)>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The page of places an answer holds, for either kind of place search.
template <typename Request>
AnswerReader poiReader(std::shared_ptr<const Request> request) {
  // Reading happens here, and any bad member throws. Only the finished response is captured in the
  // returned call, so the delegate gets all of it or none.
  return [request](const Record& reply) {
    auto response = std::make_shared<PoiSearchResponse>();
    // "pois" is required: a reply without it is malformed, while an empty list is a valid empty
    // page.
    forEach(reply, "pois", true, [&](const Record& p) { response->pois.push_back(readPoi(p)); });
    response->count = whole(reply, "count");
    return [request, response](SearchDelegate& d) { d.onPOISearchDone(*request, *response); };
  };
}

template <typename Request>
AnswerReader routeReader(std::shared_ptr<const Request> request, bool allPaths = true) {
  return [request, allPaths](const Record& reply) {
    auto response = std::make_shared<RouteResponse>();
    // contains tells an absent route, which fails, from a null one, which passes with the
    // response's route left unset.
    if (!reply.contains("route")) throw Malformed("\"route\" is missing");
    if (const Record* route = member(reply, "route")) response->route = readRoute(*route, allPaths);
    return [request, response](SearchDelegate& d) { d.onRouteSearchDone(*request, *response); };
  };
}

AnswerReader reGeocodeReader(std::shared_ptr<const ReGeocodeRequest> r) {
  return [r](const Record& reply) {
    auto response = std::make_shared<ReGeocodeResponse>();
    // As with routes, an absent "regeocode" fails, while a null one leaves the result unset.
    if (!reply.contains("regeocode")) throw Malformed("\"regeocode\" is missing");
    if (const Record* result = member(reply, "regeocode")) response->regeocode = readReGeocode(*result);
    return [r, response](SearchDelegate& d) { d.onReGeocodeSearchDone(*r, *response); };
  };
}

AnswerReader busLineReader(std::shared_ptr<const BusLineRequest> r) {
  return [r](const Record& reply) {
    auto response = std::make_shared<BusLineResponse>();
    forEach(reply, "buslines", true, [&](const Record& l) { response->buslines.push_back(readBusLine(l)); });
    response->count = whole(reply, "count");
    return [r, response](SearchDelegate& d) { d.onBusLineSearchDone(*r, *response); };
  };
}

// Shared by the three route searches; each adds its own further parameters.
Pairs routeParams(const RouteRequest& r) {
  return {{"origin", lonLat(r.origin)}, {"destination", lonLat(r.destination)}};
}

}  // namespace

void SearchClient::search(const PoiKeywordsRequest& request) {
  auto r = std::make_shared<const PoiKeywordsRequest>(request);
  ParamPairs params{{"keywords", r->keywords}};
  // An empty city is left out rather than sent empty, while page and offset are always sent.
  if (!r->city.empty()) params.emplace_back("city", r->city);
  params.emplace_back("page", std::to_string(r->page));
  params.emplace_back("offset", std::to_string(r->offset));
  send("poi/keyword", std::move(params), r, poiReader(r));
}

void SearchClient::search(const PoiAroundRequest& request) {
  auto r = std::make_shared<const PoiAroundRequest>(request);
  ParamPairs params{{"location", lonLat(r->location)}, {"radius", std::to_string(r->radius)}};
  if (!r->keywords.empty()) params.emplace_back("keywords", r->keywords);
  params.emplace_back("page", std::to_string(r->page));
  params.emplace_back("offset", std::to_string(r->offset));
  send("poi/around", std::move(params), r, poiReader(r));
}

void SearchClient::search(const ReGeocodeRequest& request) {
  auto r = std::make_shared<const ReGeocodeRequest>(request);
  send("regeocode", {{"location", lonLat(r->location)}}, r, reGeocodeReader(r));
}

void SearchClient::search(const BusLineRequest& request) {
  auto r = std::make_shared<const BusLineRequest>(request);
  ParamPairs params{{"keywords", r->keywords}};
  if (!r->city.empty()) params.emplace_back("city", r->city);
  send("busline", std::move(params), r, busLineReader(r));
}

void SearchClient::search(const TransitRouteRequest& request) {
  auto r = std::make_shared<const TransitRouteRequest>(request);
  ParamPairs params = routeParams(*r);
  // Transit always sends city, even an empty one, unlike the place and bus-line searches.
  params.emplace_back("city", r->city);
  params.emplace_back("strategy", std::to_string(r->strategy));
  if (!r->time.empty()) params.emplace_back("time", r->time);
  send("route/transit", std::move(params), r, routeReader(r));
}

void SearchClient::search(const WalkingRouteRequest& request) {
  auto r = std::make_shared<const WalkingRouteRequest>(request);
  // Walking keeps every path only when multipath is set; transit and driving always keep them all.
  send("route/walking", routeParams(*r), r, routeReader(r, r->multipath));
}

void SearchClient::search(const DrivingRouteRequest& request) {
  auto r = std::make_shared<const DrivingRouteRequest>(request);
  ParamPairs params = routeParams(*r);
  params.emplace_back("strategy", std::to_string(r->strategy));
  send("route/driving", std::move(params), r, routeReader(r));
}

void SearchClient::answer(std::shared_ptr<const SearchRequest> request, const net::Response& response,
                          SearchDelegate& delegate) {
  // kind() names the request's final type, so each cast below is exact.
  AnswerReader read;
  switch (request->kind()) {
    case SearchKind::PoiKeywords:
      read = poiReader(std::static_pointer_cast<const PoiKeywordsRequest>(request));
      break;
    case SearchKind::PoiAround:
      read = poiReader(std::static_pointer_cast<const PoiAroundRequest>(request));
      break;
    case SearchKind::ReGeocode:
      read = reGeocodeReader(std::static_pointer_cast<const ReGeocodeRequest>(request));
      break;
    case SearchKind::BusLine:
      read = busLineReader(std::static_pointer_cast<const BusLineRequest>(request));
      break;
    case SearchKind::TransitRoute:
      read = routeReader(std::static_pointer_cast<const TransitRouteRequest>(request));
      break;
    case SearchKind::WalkingRoute: {
      auto walking = std::static_pointer_cast<const WalkingRouteRequest>(request);
      read = routeReader(walking, walking->multipath);
      break;
    }
    case SearchKind::DrivingRoute:
      read = routeReader(std::static_pointer_cast<const DrivingRouteRequest>(request));
      break;
  }
  // Unlike send, this calls the given delegate right away on the caller's thread, without looking
  // at the client's own delegate.
  settle(response, std::move(request), read)(delegate);
}

// Reads a route record held elsewhere, keeping every path. A non-object or malformed record gives
// null instead of throwing.
std::shared_ptr<const Route> routeOfRecord(const Record& record) {
  try {
    return record.is_object() ? readRoute(record, true) : nullptr;
  } catch (const Malformed&) {
    return nullptr;
  } catch (const nlohmann::json::exception&) {
    return nullptr;
  }
}

}  // namespace platform::map
