#pragma once
// A tile of the home grid: the feature's picture and its title. The parts
// come from the cell prototype "cellID" of the home screen's interface file;
// the screen puts them into the cell's content view. The picture dims while
// a finger is on the tile. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/collection_view.h"
#include "platform/ui/nib.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

class HomeGridCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr double kHighlightedAlpha = 0.7;

  HomeGridCell();
  std::string className() const override { return "HomeGridCell"; }

  // A new cell from a prototype whose outlets are "imageView" and "titleLab";
  // null when the prototype is missing or is not a tile.
  static std::shared_ptr<HomeGridCell> fromPrototype(const platform::ui::Nib& nib, const std::string& identifier);

  void setHighlighted(bool highlighted) override;

  std::shared_ptr<platform::ui::ImageView> imageView;
  std::shared_ptr<platform::ui::Label> titleLab;
};
