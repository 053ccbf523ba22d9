#pragma once
// The "Driving go" preview of the home-style chooser: eight tiles.
#include "src/app/HomeStylePreviewPage.h"

class HomePageByCarViewController : public HomeStylePreviewPage {
 public:
  std::string className() const override { return "HomePageByCarViewController"; }

 protected:
  std::vector<Tile> tiles() const override;
};
