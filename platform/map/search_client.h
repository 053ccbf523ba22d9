#pragma once
// The client of the geographic search service: places by keyword or around a
// point, reverse geocoding, bus lines by name, and transit, walking and
// driving routes. Each request is one GET to the service's base address with
// the service key (docs/city-package.md); the answer is read into the values
// of search_types.h.
//
// Threads and delivery: one client per owner, used on the main thread. HTTP
// runs on the net client's worker; every answer reaches the delegate on a
// later turn of the main loop, never inside the request call. The delegate
// is held weakly and asked for at delivery: whoever is the delegate then gets
// the answer, and with none (or a delegate that has gone) it is dropped.
// Destroying the client drops whatever it still has in flight: nothing is
// called afterwards.
//
// Every callback gets its request back. A transport error, a reply that is
// not JSON, an answer that does not read as the service's shape and a
// refusal (status 0) all go to searchRequestDidFail. The key travels only in
// the query string and is never logged.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/map/search_types.h"
#include "platform/net/response.h"

namespace platform::map {

// Failures that are not transport errors; the error's domain is kSearchErrorDomain.
inline constexpr const char* kSearchErrorDomain = "HeshaSearchErrorDomain";
namespace search_error {
inline constexpr int kRefused = 1;          // status 0 with an info we do not know
inline constexpr int kInvalidKey = 2;       // INVALID_KEY
inline constexpr int kInvalidParams = 3;    // INVALID_PARAMS
inline constexpr int kNotFound = 4;         // NOT_FOUND
inline constexpr int kMalformedAnswer = 5;  // JSON, but not the shape of the answer
inline constexpr int kNotConfigured = 6;    // no base address to ask
}  // namespace search_error

enum class SearchKind { PoiKeywords, PoiAround, ReGeocode, BusLine, TransitRoute, WalkingRoute, DrivingRoute };
// "POIKeywords", "POIAround", "ReGeocode", "BusLine", "TransitRoute", "WalkingRoute", "DrivingRoute".
std::string_view searchKindName(SearchKind kind);

struct SearchRequest {
  virtual ~SearchRequest() = default;
  virtual SearchKind kind() const = 0;
  // Extended answers; accepted for the callers' sake, the service always answers in full.
  bool requireExtension = false;
  // The caller's own number for the request; it comes back with the answer
  // (a screen tells its latest route search from a superseded one by it).
  long tag = 0;
};

struct PoiKeywordsRequest final : SearchRequest {
  SearchKind kind() const override { return SearchKind::PoiKeywords; }
  std::string keywords;
  std::string city;  // places of this city first; others still follow
  int page = 1;      // from 1
  int offset = 20;   // per page
};

struct PoiAroundRequest final : SearchRequest {
  SearchKind kind() const override { return SearchKind::PoiAround; }
  Coordinate location;
  std::string keywords;  // empty: any place
  int radius = 3000;     // metres
  int sortRule = 0;      // 1 by distance; the service answers nearest first either way
  int page = 1;
  int offset = 20;
};

struct ReGeocodeRequest final : SearchRequest {
  SearchKind kind() const override { return SearchKind::ReGeocode; }
  Coordinate location;
};

struct BusLineRequest final : SearchRequest {
  SearchKind kind() const override { return SearchKind::BusLine; }
  std::string keywords;  // "12路", "12" or the full name
  std::string city;
};

struct RouteRequest : SearchRequest {
  Coordinate origin, destination;
};

struct TransitRouteRequest final : RouteRequest {
  SearchKind kind() const override { return SearchKind::TransitRoute; }
  std::string city;
  int strategy = 0;  // 0 quickest, 2 fewest changes, 3 least walking
  std::string time;  // the city time ("HH:MM") the plans are asked for; "" the service's now
};

struct WalkingRouteRequest final : RouteRequest {
  SearchKind kind() const override { return SearchKind::WalkingRoute; }
  bool multipath = false;  // several paths; without it only the best
};

struct DrivingRouteRequest final : RouteRequest {
  SearchKind kind() const override { return SearchKind::DrivingRoute; }
  int strategy = 0;  // 0 fastest, 1 no tolls, 2 shortest
};

struct PoiSearchResponse {
  long count = 0;  // over all pages
  std::vector<std::shared_ptr<const Poi>> pois;
};

struct ReGeocodeResponse {
  std::shared_ptr<const ReGeocode> regeocode;  // null for a point outside every city
};

struct BusLineResponse {
  long count = 0;
  BusLines buslines;
};

struct RouteResponse {
  std::shared_ptr<const Route> route;  // transits or paths may be empty
};

// The callbacks; each does nothing unless overridden. Main thread.
class SearchDelegate {
 public:
  virtual ~SearchDelegate() = default;
  // The request is a PoiKeywordsRequest or a PoiAroundRequest.
  virtual void onPOISearchDone(const SearchRequest&, const PoiSearchResponse&) {}
  virtual void onReGeocodeSearchDone(const ReGeocodeRequest&, const ReGeocodeResponse&) {}
  virtual void onBusLineSearchDone(const BusLineRequest&, const BusLineResponse&) {}
  // The request is a TransitRouteRequest, WalkingRouteRequest or DrivingRouteRequest.
  virtual void onRouteSearchDone(const RouteRequest&, const RouteResponse&) {}
  virtual void searchRequestDidFail(const SearchRequest&, const platform::net::Error&) {}
};

class SearchClient {
 public:
  // Process-wide: the service's base address and key that clients made
  // without their own use (the app hands them in at start). Main thread.
  static void setDefaultServiceAddress(std::string baseAddress);
  static void setDefaultKey(std::string key);

  // Asks the process-wide service, as configured when each request is sent.
  SearchClient();
  // Asks the given service with the given key.
  SearchClient(std::string baseAddress, std::string key);
  ~SearchClient();
  SearchClient(const SearchClient&) = delete;
  SearchClient& operator=(const SearchClient&) = delete;

  void setDelegate(std::weak_ptr<SearchDelegate> delegate);
  std::shared_ptr<SearchDelegate> delegate() const;
  // Idle time-out of this client's requests; 0 (the default) leaves the HTTP
  // client's own. A request that times out fails with -1001.
  void setTimeout(double seconds);

  void search(const PoiKeywordsRequest& request);
  void search(const PoiAroundRequest& request);
  void search(const ReGeocodeRequest& request);
  void search(const BusLineRequest& request);
  void search(const TransitRouteRequest& request);
  void search(const WalkingRouteRequest& request);
  void search(const DrivingRouteRequest& request);

  // What a client does with the service's reply to a request: reads it whole
  // and tells the delegate the answer or the failure, as search() does once
  // the reply has come.
  static void answer(std::shared_ptr<const SearchRequest> request, const net::Response& response,
                     SearchDelegate& delegate);

 private:
  struct State;
  // The reading of one kind of answer: it reads the whole reply (throwing on
  // a malformed one) and answers the call that hands the result over.
  using Reader = std::function<std::function<void(SearchDelegate&)>(const base::Record& reply)>;
  using ParamPairs = std::vector<std::pair<std::string, std::string>>;
  void send(std::string_view path, ParamPairs params, std::shared_ptr<const SearchRequest> request, Reader read) const;
  // The delegate's call for a reply, read by read: the answer or the failure.
  static std::function<void(SearchDelegate&)> settle(const net::Response& response,
                                                     std::shared_ptr<const SearchRequest> request, const Reader& read);
  std::shared_ptr<State> state_;
};

}  // namespace platform::map
