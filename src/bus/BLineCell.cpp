/*
 * Builds line rows from the interface file. The constructor binds the three outlets, registerClass
 * lets the file name the class, and create loads the file, instantiates the prototype and moves
 * its parts into the content view. create logs the reason and returns null when the file fails to
 * load or its prototype is not a BLineCell.
 */
#include "src/bus/BLineCell.h"

#include "platform/base/log.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

BLineCell::BLineCell() : TableViewCell(platform::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  outlets().bind("leftSide", leftSide);
  outlets().bind("rightSide", rightSide);
  outlets().bind("imageView", lineImageView);
}

void BLineCell::registerClass() {
  auto& classes = platform::ui::ClassRegistry::shared();
  // addIfMissing means repeated create calls register the class only once.
  classes.addIfMissing<BLineCell>(kReuseIdentifier);
}

std::shared_ptr<BLineCell> BLineCell::create() {
  registerClass();
  platform::ui::NibOwner nobody;
  auto loaded = platform::ui::Nib::load(kReuseIdentifier, nobody);
  if (!loaded.ok()) {
    platform::base::logError("BLineCell: {}", loaded.error);
    return nullptr;
  }
  auto made = loaded.nib->instantiatePrototype(kReuseIdentifier);
  auto cell = std::dynamic_pointer_cast<BLineCell>(made.view);
  if (!cell) {
    platform::base::logError("BLineCell: {}", made.error);
    return nullptr;
  }
  cell->movePartsIntoContentView();
  return cell;
}
