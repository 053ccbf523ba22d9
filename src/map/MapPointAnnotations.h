#pragma once
// The place marks of the point maps (parking, service stations, taxi points,
// bicycles, "Around Me") and the anchor of the bubble over a selected one.
// BasicMapAnnotation is a place: a point, a title and subtitle for the map's
// standard callout, and `tag`, the place's index in the screen's result list.
// CalloutMapAnnotation stands at the selected place's point while it is
// selected, carrying the same tag; the screen's view for it is the bubble
// (CallOutAnnotationVifew). Main thread only.
#include <string>

#include "platform/map/annotation.h"

class BasicMapAnnotation : public platform::map::Annotation {
 public:
  BasicMapAnnotation(double latitude, double longitude) : latitude_(latitude), longitude_(longitude) {}

  double latitude() const { return latitude_; }
  void setLatitude(double latitude) { latitude_ = latitude; }
  double longitude() const { return longitude_; }
  void setLongitude(double longitude) { longitude_ = longitude; }
  std::string title() const override { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  std::string subtitle() const override { return subtitle_; }
  void setSubtitle(std::string subtitle) { subtitle_ = std::move(subtitle); }
  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }

  platform::map::Coordinate coordinate() const override { return {latitude_, longitude_}; }
  void setCoordinate(platform::map::Coordinate c) override {
    latitude_ = c.latitude;
    longitude_ = c.longitude;
  }

 private:
  double latitude_;
  double longitude_;
  std::string title_;
  std::string subtitle_;
  long tag_ = 0;
};

// No title: the map shows no standard callout for it.
class CalloutMapAnnotation : public platform::map::Annotation {
 public:
  CalloutMapAnnotation(double latitude, double longitude) : latitude_(latitude), longitude_(longitude) {}

  double latitude() const { return latitude_; }
  void setLatitude(double latitude) { latitude_ = latitude; }
  double longitude() const { return longitude_; }
  void setLongitude(double longitude) { longitude_ = longitude; }
  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }

  platform::map::Coordinate coordinate() const override { return {latitude_, longitude_}; }

 private:
  double latitude_;
  double longitude_;
  long tag_ = 0;
};
