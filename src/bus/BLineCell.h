#pragma once
// A row of the line search laid out by its interface file ("BLineCell"):
// the bus picture, the line's name on the left and a second text on the
// right. The line search draws its rows in code; this cell is built from
// its file on demand and filled by whoever makes it. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/nib.h"
#include "platform/ui/table_view_cell.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

class BLineCell : public platform::ui::TableViewCell, public platform::ui::NibOwner {
 public:
  static constexpr const char* kReuseIdentifier = "BLineCell";
  static constexpr double kHeight = 60;
  BLineCell();
  std::string className() const override { return kReuseIdentifier; }

  // Lets interface files name the class.
  static void registerClass();
  // A new cell from the interface file, its parts in the content view; null
  // (and the reason logged) when the file does not load.
  static std::shared_ptr<BLineCell> create();

  std::shared_ptr<platform::ui::Label> leftSide;
  std::shared_ptr<platform::ui::Label> rightSide;
  // The file's picture (the outlet "imageView"), not the toolkit cell's own.
  std::shared_ptr<platform::ui::ImageView> lineImageView;
};
