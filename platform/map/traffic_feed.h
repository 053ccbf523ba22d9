#pragma once
// The live-traffic feed of a map. While it is on and its map shows, it asks
// the geographic service for the congestion around what the map shows: at
// once, then every kSeconds, and again at once when the map moves to ground
// outside the area it last asked for. Its state is what a screen may read.
//
// Threads and lifetime: main thread only; answers come back on the main loop.
// The map that owns the feed tells it where it looks through the viewport
// function and hears of new roads through the roads function; both are called
// only from the feed's own calls, its timer and its answers, and none of
// these runs once the feed has gone. An answer to a request made before the
// latest switch (on or off) or before a newer request is dropped.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/map/projection.h"
#include "platform/map/tile_source.h"

namespace platform::net {
struct Response;
}

namespace platform::map {

struct TrafficState {
  std::vector<TrafficRoad> roads;        // of the latest good answer, each with its congestion status
  std::optional<CoordinateRegion> area;  // the ground those roads cover; none before a good answer
  bool requesting = false;               // a request is out
  std::string failure;                   // why the latest answer brought no roads, for logs; empty after a good one
};

class TrafficFeed : public std::enable_shared_from_this<TrafficFeed> {
 public:
  // How often the feed asks while on and shown.
  static constexpr double kSeconds = 60;
  // A side of the area asked for, as the geographic service allows at most.
  static constexpr double kMaxDegrees = 0.2;

  // The region the map shows now, or nothing while it does not show.
  using Viewport = std::function<std::optional<CoordinateRegion>()>;
  // The roads to draw now: those of a good answer, or none when switched off.
  using RoadsChanged = std::function<void(const std::vector<TrafficRoad>&)>;

  // What the app hands in at start: the key of the geographic service and its base address.
  static void setServiceKey(std::string key);
  static void setServiceAddress(std::string baseAddress);

  TrafficFeed(Viewport viewport, RoadsChanged roadsChanged);
  ~TrafficFeed();
  TrafficFeed(const TrafficFeed&) = delete;
  TrafficFeed& operator=(const TrafficFeed&) = delete;

  bool isOn() const { return on_; }
  // On: asks at once if the map shows and starts the timer. Off: stops, forgets all and hands on no roads.
  void setOn(bool on);
  // The map moved: asks at once when it now shows ground outside the area last asked for.
  void viewportMoved();
  // The map came into a window: asks at once unless it asked within kSeconds.
  void viewportAppeared();

  const TrafficState& state() const { return state_; }

 private:
  bool coversView(const CoordinateRegion& view) const;
  void fetch(const CoordinateRegion& view);
  void answered(const platform::net::Response& response, const CoordinateRegion& asked);

  Viewport viewport_;
  RoadsChanged roadsChanged_;
  bool on_ = false;
  platform::base::TimerRef timer_;
  double lastFetch_ = -1e18;
  int request_ = 0;                        // raised by each request and each switch
  std::optional<CoordinateRegion> asked_;  // the area of the latest request
  TrafficState state_;
};

}  // namespace platform::map
