/*
 * Supplies the service-station specifics that ServicePointMapViewController asks for: the pin
 * image chosen by mark or type, the three categories, and the route parameters.
 */
#include "src/driving/DriversTrainingViewController.h"

#include <nlohmann/json.hpp>

std::string stationPinImage(int mark, const std::string& type) {
  // The checks run in order and either test wins, so mark 101 with type "J" still gives the J pin.
  if (mark == 100 || type == "J") return "concence_J.png";
  if (mark == 101 || type == "I") return "concence_I.png";
  if (mark == 102 || type == "H") return "concence_H.png";
  return "concence_cosutom.png";
}

const std::vector<ServiceCategory>& DriversTrainingViewController::stationCategories() {
  // Built once on the first call and returned by reference, so callers may keep the reference.
  static const std::vector<ServiceCategory> categories = {
      {"E.g.", "convenience_12", "汽车维修", "汽车维修"},
      {"Driving School", "convenience_13", "驾校", "驾校"},
      {"Car Dealers", "convenience_11", "4S", "4s店"},
  };
  return categories;
}

DriversTrainingViewController::DriversTrainingViewController() : ServicePointMapViewController(kClassName) {}

platform::base::Record DriversTrainingViewController::routeParameters(const platform::base::Record& destination) const {
  return {{"method", platform::base::textOf(destination, "_name")}, {"keyWords", m_pCityNameStr}};
}
