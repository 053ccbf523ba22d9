/*
 * Turns the rows of a favourites list page into FavoriteStop, FavoritePlace and FavoriteRoad
 * values, and turns a place back into the records the feature maps take. favoritesOnPage walks the
 * page's rows and calls the type's fromRecord on each. fromRecord hands a builder to fromObject,
 * which decides whether the row gives a value, and the builder reads each field with textAt. Rows
 * that give no value are skipped, and the rest keep their order.
 */
#include "src/app/FavoriteValues.h"

#include <nlohmann/json.hpp>

#include "platform/base/record_reader.h"
#include "src/Utility/Customm/ValueReading.h"

namespace reader = platform::base::read;
using platform::base::Record;

using valuereading::fromObject;
using valuereading::textAt;

std::optional<FavoriteStop> FavoriteStop::fromRecord(const Record& row) {
  return fromObject(row, [&] {
    return FavoriteStop{.identity = textAt(row, kIdentityKey),
                        .stopName = textAt(row, "busStaName"),
                        .lineName = textAt(row, "busLineName"),
                        .firstStop = textAt(row, "originStaName"),
                        .lastStop = textAt(row, "teminalStaName")};
  });
}

std::optional<FavoritePlace> FavoritePlace::fromRecord(const Record& row) {
  return fromObject(row, [&] {
    return FavoritePlace{.identity = textAt(row, kIdentityKey),
                         .name = textAt(row, "servPosName"),
                         .appId = textAt(row, "appId"),
                         .latitude = textAt(row, "geoLat"),
                         .longitude = textAt(row, "geoLon"),
                         .address = textAt(row, "address"),
                         .code = textAt(row, "servPosCode"),
                         .phone = textAt(row, "officePhone"),
                         .type = textAt(row, "servPosType")};
  });
}

// Fields left empty are not written at all, but _location always is: a place with neither
// coordinate gets ",".
Record FavoritePlace::bicycleStation() const {
  Record station = Record::object();
  if (!address.empty()) station["address"] = address;
  if (!name.empty()) station["_name"] = name;
  if (!code.empty()) station["bike_site_code"] = code;
  if (!identity.empty()) station[kIdentityKey] = identity;
  station["_location"] = location();
  return station;
}

// Unlike bicycleStation, servPosType is written even when empty and pass is always set. The single
// point is wrapped in a one-element array.
Record FavoritePlace::mapPoints() const {
  Record point = Record::object();
  point["_location"] = location();
  if (!name.empty()) point["_name"] = name;
  if (!address.empty()) point["address"] = address;
  if (!phone.empty()) point["tel"] = phone;
  point["servPosType"] = type;
  point["pass"] = "pass";
  return Record::array({point});
}

std::optional<FavoriteRoad> FavoriteRoad::fromRecord(const Record& row) {
  return fromObject(row, [&] {
    return FavoriteRoad{
        .identity = textAt(row, kIdentityKey), .name = textAt(row, "roadName"), .state = textAt(row, "state")};
  });
}

template <typename Favorite>
std::vector<Favorite> favoritesOnPage(const Record& reply) {
  std::vector<Favorite> favorites;
  // A throw part way through the rows still returns the favourites read before it, because the
  // vector is returned after the catch.
  try {
    const Record* grid = reader::member(reply, "dataGridData");
    if (!grid || !grid->is_object()) return favorites;
    reader::forEach(*grid, "rows", false, [&](const Record& row) {
      if (auto favorite = Favorite::fromRecord(row)) favorites.push_back(std::move(*favorite));
    });
  } catch (const reader::Malformed&) {
    // No list on the page: nothing to show.
  }
  return favorites;
}

// The template is defined only in this file, so these three instantiations are the only ones other
// files can link against.
template std::vector<FavoriteStop> favoritesOnPage<FavoriteStop>(const Record&);
template std::vector<FavoritePlace> favoritesOnPage<FavoritePlace>(const Record&);
template std::vector<FavoriteRoad> favoritesOnPage<FavoriteRoad>(const Record&);
