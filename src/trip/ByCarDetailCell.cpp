/*
 * Builds the driving-plan header rows from their interface file. The constructor binds the three
 * outlet names to the fields. registerWith loads the file once and gives the table a factory that
 * makes each new row from the file's prototype.
 */
#include "src/trip/ByCarDetailCell.h"

#include "platform/base/log.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

ByCarDetailCell::ByCarDetailCell() : TableViewCell(platform::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  outlets().bind("_PlanNameLab", _PlanNameLab);
  outlets().bind("_detailsLab", _detailsLab);
  outlets().bind("_iconImg", _iconImg);
}

void ByCarDetailCell::registerWith(platform::ui::TableView& table) {
  auto& classes = platform::ui::ClassRegistry::shared();
  classes.addIfMissing<ByCarDetailCell>(kReuseIdentifier);
  platform::ui::NibOwner nobody;
  auto loaded = platform::ui::Nib::load(kReuseIdentifier, nobody);
  // On a failed load no factory is registered, so the table has none for this identifier.
  if (!loaded.ok()) {
    platform::base::logError("ByCarDetailCell: {}", loaded.error);
    return;
  }
  // The file holds no view of the table's, so the table may hold it.
  std::shared_ptr<const platform::ui::Nib> file = loaded.nib;
  table.registerCellFactory(kReuseIdentifier, [file]() -> std::shared_ptr<platform::ui::TableViewCell> {
    auto cell = std::dynamic_pointer_cast<ByCarDetailCell>(file->instantiatePrototype(kReuseIdentifier).view);
    if (!cell) return nullptr;
    // Taken before anything changes the icon, so a reused row that was open can get its folded
    // picture back.
    if (cell->_iconImg) cell->foldedIcon = cell->_iconImg->image();
    cell->movePartsIntoContentView();
    return cell;
  });
}
