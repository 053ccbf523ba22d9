#include "platform/map/traffic_feed.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/map/traffic.h"
#include "platform/net/http_client.h"

namespace platform::map {

namespace {

// What the app hands in at start (main thread).
struct Service {
  std::string key;
  std::string address;
};
Service& service() {
  static Service s;
  return s;
}

}  // namespace

void TrafficFeed::setServiceKey(std::string key) { service().key = std::move(key); }
void TrafficFeed::setServiceAddress(std::string baseAddress) { service().address = std::move(baseAddress); }

TrafficFeed::TrafficFeed(Viewport viewport, RoadsChanged roadsChanged)
    : viewport_(std::move(viewport)), roadsChanged_(std::move(roadsChanged)) {}

TrafficFeed::~TrafficFeed() {
  if (timer_) timer_->invalidate();
}

void TrafficFeed::setOn(bool on) {
  if (on == on_) return;
  on_ = on;
  ++request_;  // a reply to a request made before this switch is dropped
  if (timer_) timer_->invalidate();
  timer_.reset();
  if (on) {
    std::weak_ptr<TrafficFeed> weak = weak_from_this();
    timer_ = platform::base::RunLoop::main().schedule(kSeconds, true, [weak] {
      auto self = weak.lock();
      if (!self) return;
      if (auto view = self->viewport_()) self->fetch(*view);
    });
    if (auto view = viewport_()) fetch(*view);
    return;
  }
  lastFetch_ = -1e18;
  asked_.reset();
  state_ = {};
  roadsChanged_(state_.roads);
}

void TrafficFeed::viewportMoved() {
  if (!on_ || !asked_) return;
  // Moved on to ground the last request does not cover: its congestion is asked for now, not at the next tick.
  if (auto view = viewport_(); view && !coversView(*view)) fetch(*view);
}

void TrafficFeed::viewportAppeared() {
  if (!on_ || platform::base::clock().now() - lastFetch_ < kSeconds) return;
  if (auto view = viewport_()) fetch(*view);
}

bool TrafficFeed::coversView(const CoordinateRegion& r) const {
  const double halfLat = std::min(r.span.latitudeDelta, kMaxDegrees) / 2;
  const double halfLon = std::min(r.span.longitudeDelta, kMaxDegrees) / 2;
  const auto& a = *asked_;
  constexpr double kSlack = 1e-9;
  return r.center.latitude - halfLat >= a.center.latitude - a.span.latitudeDelta / 2 - kSlack &&
         r.center.latitude + halfLat <= a.center.latitude + a.span.latitudeDelta / 2 + kSlack &&
         r.center.longitude - halfLon >= a.center.longitude - a.span.longitudeDelta / 2 - kSlack &&
         r.center.longitude + halfLon <= a.center.longitude + a.span.longitudeDelta / 2 + kSlack;
}

void TrafficFeed::fetch(const CoordinateRegion& r) {
  const auto& address = service().address;
  if (address.empty()) {
    platform::base::logWarning("Traffic feed: live traffic is on but no geographic service address is set");
    return;
  }
  lastFetch_ = platform::base::clock().now();
  int request = ++request_;
  // The visible region with half of it again on every side, so that a short
  // pan needs no new answer; the service takes at most kMaxDegrees a side,
  // cut about the centre.
  double halfLat = std::min(2 * r.span.latitudeDelta, kMaxDegrees) / 2;
  double halfLon = std::min(2 * r.span.longitudeDelta, kMaxDegrees) / 2;
  asked_ = CoordinateRegion{r.center, {2 * halfLat, 2 * halfLon}};
  state_.requesting = true;
  std::string rectangle =
      fmt::format("{:.6f},{:.6f};{:.6f},{:.6f}", r.center.longitude - halfLon, r.center.latitude - halfLat,
                  r.center.longitude + halfLon, r.center.latitude + halfLat);
  std::weak_ptr<TrafficFeed> weak = weak_from_this();
  platform::net::HttpClient::shared(address)->get(
      "traffic", {{"key", service().key}, {"rectangle", rectangle}},
      [weak, request, asked = *asked_](const platform::net::Response& response) {
        auto self = weak.lock();
        if (self && request == self->request_) self->answered(response, asked);
      });
}

void TrafficFeed::answered(const platform::net::Response& response, const CoordinateRegion& asked) {
  state_.requesting = false;
  auto roads = parseTrafficReply(response);
  if (!roads) {
    // The roads and area of the last good answer stay.
    state_.failure = response.ok() ? "the service refused the request or answered no traffic"
                                   : fmt::format("{} (status {})", response.error.message, response.status);
    platform::base::logWarning("Traffic feed: live traffic failed (status {})", response.status);
    return;
  }
  state_.roads = std::move(*roads);
  state_.area = asked;
  state_.failure.clear();
  roadsChanged_(state_.roads);
}

}  // namespace platform::map
