#pragma once
// The "Business Users" preview of the home-style chooser: eight tiles.
#include "src/app/HomeStylePreviewPage.h"

class HomePageBusenessViewController : public HomeStylePreviewPage {
 public:
  std::string className() const override { return "HomePageBusenessViewController"; }

 protected:
  std::vector<Tile> tiles() const override;
};
