#pragma once
// "Service Station": car repair shops, driving schools and car dealers
// around the user's position or a tapped point, from the map-cloud
// service-point table, with the geographic search as fallback (the shared
// behaviour is ServicePointMapViewController's). A search or a route waits
// for a centre: before the first fix or tap it only says so. The favourites
// screen opens it on one saved point (FavoritePlaceTarget). Main thread only.
#include <string>
#include <vector>

#include "src/map/ServicePointMap.h"

// The pin image: mark 100 or type "J" repair, 101 or "I" school, 102 or "H" dealer, else the custom pin.
std::string stationPinImage(int mark, const std::string& type);

class DriversTrainingViewController : public ServicePointMapViewController {
 public:
  static constexpr const char* kClassName = "DriversTrainingViewController";

  DriversTrainingViewController();
  std::string className() const override { return kClassName; }

  static const std::vector<ServiceCategory>& stationCategories();

 protected:
  const std::vector<ServiceCategory>& categories() const override { return stationCategories(); }
  std::size_t optionsPerRow() const override { return 4; }
  const char* titleKey() const override { return "Service Station"; }
  std::string judgeImageName(const std::string& type) override { return stationPinImage(m_iMarkAfterCtrl, type); }
  int cardPage() const override { return 2; }
  double cardInset() const override { return 60; }
  bool needsCentre() const override { return true; }
  bool tapIsRouteStart() const override { return true; }
  platform::base::Record routeParameters(const platform::base::Record& destination) const override;
};
