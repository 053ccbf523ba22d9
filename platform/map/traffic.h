#pragma once
// The live-traffic reply of the geographic service, read into the roads the
// tile source colours. Polylines are "lon,lat;lon,lat…" texts.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/map/tile_source.h"

namespace platform::net {
struct Response;
}

namespace platform::map {

// Points of a "lon,lat;…" text; a pair that is not two numbers is skipped.
std::vector<Coordinate> parsePolylineText(std::string_view text);
// The roads of a reply with status 1; nothing for a failed request, a refusal or a reply that is not that JSON.
std::optional<std::vector<TrafficRoad>> parseTrafficReply(const platform::net::Response& response);

}  // namespace platform::map
