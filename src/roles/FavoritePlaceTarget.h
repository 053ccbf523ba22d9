#pragma once
// What a feature map opened from a place favourite takes from the favourites
// screen. The maps (public bicycles, service stations, "Around Me", parking)
// live in their own libraries and are made by class name, so the favourites
// screen cannot name their types: a map that implements this interface gets
// the place; one that does not simply opens as it would from its tile.
//
// Header only, with nothing but records, so that any screen library can
// implement it without linking the app frame. Main thread only.
#include <string>

#include "platform/base/record.h"

class FavoritePlaceTarget {
 public:
  virtual ~FavoritePlaceTarget() = default;

  // Service stations and "Around Me": the points to show instead of a search
  // (an array of one record with `_location` "lon,lat", `_name`, `address`,
  // `tel`, `servPosType` and `pass` = "pass").
  virtual void setM_pSearchDataAry(const platform::base::Record& points) { (void)points; }
  // Parking: "fromParkingFav,<lat>,<lon>,<name>," opens the map on that car park.
  virtual void setM_pRecodeStr(const std::string& recode) { (void)recode; }
  // Public bicycles: the comprehensive mark (1 from a favourite), the position
  // to search around, and a station record added to the map's station list
  // (`address`, `_name`, `bike_site_code`, `coltServPosId`, `_location`).
  virtual void setM_iComprehensive(int mark) { (void)mark; }
  virtual void setSearchGPS(double latitude, double longitude) {
    (void)latitude;
    (void)longitude;
  }
  virtual void addBicycleStation(const platform::base::Record& station) { (void)station; }
};
