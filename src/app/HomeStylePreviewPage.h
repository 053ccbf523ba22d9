#pragma once
// One preview page of the home-style chooser: the style's feature tiles in
// rows of three, each a picture with its name under it. The tiles only show
// what the style offers; they open nothing. The three styles are the
// subclasses, each giving its tiles. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/view_controller.h"

class HomeStylePreviewPage : public platform::ui::ViewController {
 public:
  struct Tile {
    std::string name;   // a localisation key, or a Chinese title shown as written
    std::string image;  // a picture named after the feature
  };

  // The city's traffic radio station: a tile of two styles.
  static Tile radioStationTile() { return {"禾沙交通之声", "HeshaTrafficRadio"}; }

  HomeStylePreviewPage();
  std::string className() const override { return "HomeStylePreviewPage"; }

  void viewDidLoad() override;

  // The page's tiles as rows of three records {"name", "image"}.
  const platform::base::Record& dataRows() const;

 protected:
  virtual std::vector<Tile> tiles() const = 0;

 private:
  void initData();
  void initUI();

  std::shared_ptr<platform::base::Record> m_pDataAry;
};
