#pragma once
// The header row of one driving plan (interface file "ByCarDetailCell"):
// the plan's name, its time and distance, and the fold icon.
#include <memory>

#include "platform/ui/nib.h"
#include "platform/ui/table_view_cell.h"

namespace platform::render {
class Image;
}
namespace platform::ui {
class ImageView;
class Label;
class TableView;
}  // namespace platform::ui

class ByCarDetailCell : public platform::ui::TableViewCell, public platform::ui::NibOwner {
 public:
  static constexpr const char* kReuseIdentifier = "ByCarDetailCell";
  ByCarDetailCell();
  std::string className() const override { return kReuseIdentifier; }

  // Makes the table build these headers from the interface file.
  static void registerWith(platform::ui::TableView& table);

  std::shared_ptr<platform::ui::Label> _PlanNameLab;
  std::shared_ptr<platform::ui::Label> _detailsLab;
  std::shared_ptr<platform::ui::ImageView> _iconImg;
  // The icon the interface file gives the folded header; a reused cell gets it back when it folds.
  std::shared_ptr<platform::render::Image> foldedIcon;
};
