#include "src/app/HomeGridCell.h"

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

HomeGridCell::HomeGridCell() = default;

std::shared_ptr<HomeGridCell> HomeGridCell::fromPrototype(const platform::ui::Nib& nib, const std::string& identifier) {
  // The prototype's outlets name the tile's parts; a cell cannot own the
  // file it is built from, so a stand-in owner collects them.
  struct Parts : platform::ui::NibOwner {
    std::shared_ptr<platform::ui::ImageView> imageView;
    std::shared_ptr<platform::ui::Label> titleLab;
    Parts() {
      outlets().bind("imageView", imageView);
      outlets().bind("titleLab", titleLab);
    }
  } parts;
  auto cell = std::dynamic_pointer_cast<HomeGridCell>(nib.instantiatePrototype(identifier, &parts).view);
  if (!cell) return nullptr;
  cell->imageView = parts.imageView;
  cell->titleLab = parts.titleLab;
  return cell;
}

void HomeGridCell::setHighlighted(bool highlighted) {
  CollectionViewCell::setHighlighted(highlighted);
  if (imageView) imageView->setAlpha(highlighted ? kHighlightedAlpha : 1.0);
}
