#pragma once
// The single tap of the point maps that picks a point: it recognises along
// with the map's own gestures and takes no touch that lands on a control or
// on a pin, so buttons and pins keep working. The handler gets the tapped
// coordinate; it is held by the recogniser, so it captures its screen weakly.
// Main thread only.
#include <functional>
#include <memory>

#include "platform/map/projection.h"

namespace platform::map {
class AnnotationView;
class MapView;
}  // namespace platform::map
namespace platform::ui {
class TapGestureRecognizer;
}

std::shared_ptr<platform::ui::TapGestureRecognizer> addMapTap(const std::shared_ptr<platform::map::MapView>& map,
                                                              std::function<void(platform::map::Coordinate)> onTap);

// Dresses a pin as the picked point: the pick image above the point with the
// label "Click to use this location" on it.
void dressPickPin(platform::map::AnnotationView& pin);

// The numbers of a screen's searches: each search takes a new number, and a
// reply that does not carry the newest one is dropped. Leaving the screen
// drops every reply still out.
class LatestRequest {
 public:
  long next() { return latest_ = ++counter_; }
  bool isLatest(long number) const { return number == latest_ && latest_ != 0; }
  void dropAll() { latest_ = ++counter_; }

 private:
  long counter_ = 0;
  long latest_ = 0;
};
