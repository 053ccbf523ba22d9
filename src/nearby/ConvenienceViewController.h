#pragma once
// "Around Me": banks for fine payment, city-card outlets, petrol stations,
// emission test points and bus companies around the user's position or a
// tapped point, from the map-cloud service-point table with the geographic
// search as fallback (the shared behaviour is ServicePointMapViewController's).
// A search before any fix or tap goes out around (0, 0); the walking route
// starts at the last fix. The favourites screen opens it on one saved point
// (FavoritePlaceTarget), whose type letter sets the category. Main thread only.
#include <string>
#include <vector>

#include "src/map/ServicePointMap.h"

// The pin image by category mark and type letter; the letter may change the mark
// (a preset of type "K" files its pins and its card under petrol, 102).
std::string aroundMePinImage(int& mark, const std::string& type);

class ConvenienceViewController : public ServicePointMapViewController {
 public:
  static constexpr const char* kClassName = "ConvenienceViewController";

  ConvenienceViewController();
  std::string className() const override { return kClassName; }

  static const std::vector<ServiceCategory>& aroundMeCategories();

 protected:
  const std::vector<ServiceCategory>& categories() const override { return aroundMeCategories(); }
  std::size_t optionsPerRow() const override { return 5; }
  const char* titleKey() const override { return "Around Me"; }
  std::string judgeImageName(const std::string& type) override { return aroundMePinImage(m_iMarkAfterCtrl, type); }
  int cardPage() const override { return 1; }
  double cardInset() const override { return 75; }
  // An emission test point's preset is not drawn again, nor one whose pin is still there.
  bool drawsPresetOnAppear() const override { return m_iMarkAfterCtrl != 103 && !hasPinFor(0); }
};
