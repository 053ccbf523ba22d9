#pragma once
// The "Public travel" preview of the home-style chooser: nine tiles.
#include "src/app/HomeStylePreviewPage.h"

class HomePagePublicViewController : public HomeStylePreviewPage {
 public:
  std::string className() const override { return "HomePagePublicViewController"; }

 protected:
  std::vector<Tile> tiles() const override;
};
