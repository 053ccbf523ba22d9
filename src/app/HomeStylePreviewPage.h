#pragma once
// One preview page of the home-style chooser: the style's feature tiles in
// rows of three, each a picture with its name under it. The tiles show what
// the style offers; a tile that names a screen of the app no other screen
// opens (car removal) opens it over the chooser, on a stack of its own, and
// its back item brings the chooser back. The three styles are the
// subclasses, each giving its tiles. Main thread.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/view_controller.h"

class HomeStylePreviewPage : public platform::ui::ViewController {
 public:
  struct Tile {
    Tile(std::string name, std::string image, std::string opens = "")
        : name(std::move(name)), image(std::move(image)), opens(std::move(opens)) {}
    std::string name;   // a localisation key, or a Chinese title shown as written
    std::string image;  // a picture named after the feature
    std::string opens;  // the class of the screen a tap opens; "" for none
  };

  // The city's traffic radio station: a tile of two styles.
  static Tile radioStationTile() { return {"禾沙交通之声", "HeshaTrafficRadio"}; }

  HomeStylePreviewPage();
  std::string className() const override { return "HomeStylePreviewPage"; }

  // The tile's screen by class name, presented in a navigation stack of its own.
  void openTile(const std::string& screenClass);

  void viewDidLoad() override;

  // The page's tiles as rows of three records {"name", "image", "opens"}.
  const platform::base::Record& dataRows() const;

 protected:
  virtual std::vector<Tile> tiles() const = 0;

 private:
  void initData();
  void initUI();

  std::shared_ptr<platform::base::Record> m_pDataAry;
};
