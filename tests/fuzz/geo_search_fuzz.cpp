// The geographic search client's reading of the service's answers: the first
// byte picks the kind of request, the rest is the reply body. A route that
// reads must also read back from the record screens keep of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/map/search_client.h"
#include "platform/map/search_records.h"
#include "platform/net/http_client.h"

namespace {

using namespace platform::map;

class Reader final : public SearchDelegate {
 public:
  int calls = 0;
  void onPOISearchDone(const SearchRequest&, const PoiSearchResponse& r) override {
    ++calls;
    for (const auto& poi : r.pois)
      if (!poi) std::abort();
  }
  void onReGeocodeSearchDone(const ReGeocodeRequest&, const ReGeocodeResponse&) override { ++calls; }
  void onBusLineSearchDone(const BusLineRequest&, const BusLineResponse& r) override {
    ++calls;
    for (const auto& line : r.buslines) recordOf(*line);
  }
  void onRouteSearchDone(const RouteRequest&, const RouteResponse& r) override {
    ++calls;
    if (!r.route) return;
    // What a plan record carries must read as a route again.
    if (!routeOfRecord(recordOf(*r.route))) std::abort();
  }
  void searchRequestDidFail(const SearchRequest&, const platform::net::Error& error) override {
    ++calls;
    if (error.ok()) std::abort();
  }
};

std::shared_ptr<const SearchRequest> requestOf(std::uint8_t kind) {
  switch (kind % 7) {
    case 0:
      return std::make_shared<PoiKeywordsRequest>();
    case 1:
      return std::make_shared<PoiAroundRequest>();
    case 2:
      return std::make_shared<ReGeocodeRequest>();
    case 3:
      return std::make_shared<BusLineRequest>();
    case 4:
      return std::make_shared<TransitRouteRequest>();
    case 5: {
      auto walking = std::make_shared<WalkingRouteRequest>();
      walking->multipath = kind & 8;
      return walking;
    }
    default:
      return std::make_shared<DrivingRouteRequest>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  auto reply = platform::net::jsonResponse(200, "application/json",
                                           std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  Reader reader;
  SearchClient::answer(requestOf(data[0]), reply, reader);
  if (reader.calls != 1) std::abort();  // one answer or one failure, never none or both
  return 0;
}
