#pragma once
// Answers of the geographic search on a map: a point of interest
// (POIAnnotation), a reverse-geocoded point with its address
// (ReGeocodeAnnotation) and a stop of a bus line (BusStopAnnotation). Each
// keeps the service's value so that screens can read more of it; screens
// choose the annotation view by the class. Main thread only.
#include <memory>
#include <string>

#include "platform/map/annotation.h"
#include "platform/map/search_types.h"

// Title the place's name, subtitle its address; all three read from the place each time.
class POIAnnotation : public platform::map::Annotation {
 public:
  explicit POIAnnotation(platform::map::Poi poi) : poi_(std::move(poi)) {}
  const platform::map::Poi& poi() const { return poi_; }
  void setPoi(platform::map::Poi poi) { poi_ = std::move(poi); }
  platform::map::Coordinate coordinate() const override { return poi_.location; }
  std::string title() const override { return poi_.name; }
  std::string subtitle() const override { return poi_.address; }

 private:
  platform::map::Poi poi_;
};

// Title province, city, district and township; subtitle neighbourhood and
// building; empty without a result.
class ReGeocodeAnnotation : public platform::map::Annotation {
 public:
  ReGeocodeAnnotation(platform::map::Coordinate coordinate, std::shared_ptr<const platform::map::ReGeocode> reGeocode);
  const std::shared_ptr<const platform::map::ReGeocode>& reGeocode() const { return reGeocode_; }
  void setReGeocode(std::shared_ptr<const platform::map::ReGeocode> reGeocode);
  platform::map::Coordinate coordinate() const override { return coordinate_; }
  void setCoordinate(platform::map::Coordinate c) override { coordinate_ = c; }
  std::string title() const override { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  std::string subtitle() const override { return subtitle_; }
  void setSubtitle(std::string subtitle) { subtitle_ = std::move(subtitle); }

 private:
  void updateContent();
  std::shared_ptr<const platform::map::ReGeocode> reGeocode_;
  std::string title_, subtitle_;
  platform::map::Coordinate coordinate_;
};

// Title the stop's name and no subtitle, so its callout shows the name alone.
class BusStopAnnotation : public platform::map::Annotation {
 public:
  explicit BusStopAnnotation(std::shared_ptr<const platform::map::BusStop> busStop) : busStop_(std::move(busStop)) {}
  const std::shared_ptr<const platform::map::BusStop>& busStop() const { return busStop_; }
  platform::map::Coordinate coordinate() const override {
    return busStop_ ? busStop_->location : platform::map::Coordinate{};
  }
  std::string title() const override { return busStop_ ? busStop_->name : std::string(); }

 private:
  std::shared_ptr<const platform::map::BusStop> busStop_;
};
