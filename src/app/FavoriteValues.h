#pragma once
// The user's favourites as the user server lists them: bus stops, places and
// road sections, each with the identity its delete sends. Read from a list
// page's rows ({"dataGridData": {"rows": [...]}}) at the edge; texts the
// server leaves out, or writes as "(null)" and the like, read as "". A row of
// the wrong kinds is left out of its page. Shared by every screen that shows
// or removes a favourite.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"

// A saved stop on a bus line.
struct FavoriteStop {
  static constexpr const char* kIdentityKey = "coltStaId";
  std::string identity;
  std::string stopName;
  std::string lineName;
  std::string firstStop;
  std::string lastStop;
  static std::optional<FavoriteStop> fromRecord(const platform::base::Record& row);
};

// A saved place of one of the app's features (appId names the feature).
struct FavoritePlace {
  static constexpr const char* kIdentityKey = "coltServPosId";
  std::string identity;
  std::string name;
  std::string appId;
  // As the server writes them: the screens pass them on as text.
  std::string latitude;
  std::string longitude;
  std::string address;
  std::string code;
  std::string phone;
  std::string type;
  // "lon,lat", as the maps keep positions.
  std::string location() const { return longitude + "," + latitude; }
  // The station record the bicycle map takes, and the one-point list the
  // service-station and "Around Me" maps take.
  platform::base::Record bicycleStation() const;
  platform::base::Record mapPoints() const;
  static std::optional<FavoritePlace> fromRecord(const platform::base::Record& row);
};

// A saved road section and its traffic state ("A" to "E").
struct FavoriteRoad {
  static constexpr const char* kIdentityKey = "coltRoadId";
  std::string identity;
  std::string name;
  std::string state;
  static std::optional<FavoriteRoad> fromRecord(const platform::base::Record& row);
};

// The favourites of a list page's reply, in order; none when the page holds no list.
template <typename Favorite>
std::vector<Favorite> favoritesOnPage(const platform::base::Record& reply);
