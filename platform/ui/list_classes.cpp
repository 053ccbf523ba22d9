/*
 * Registers each scrolling, list, picker and overlay class under a name, so interface files can
 * create them by that name.
 */
#include "platform/ui/list_classes.h"

#include "platform/ui/badge_view.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/keyboard_avoiding_scroll_view.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/table_view.h"

namespace platform::ui {

// The names here are what interface files must use; renaming an entry stops files that use the old
// name from loading it.
void registerListClasses(ClassRegistry& registry) {
  registry.add<ScrollView>("ScrollView");
  registry.add<KeyboardAvoidingScrollView>("KeyboardAvoidingScrollView");
  registry.add<TableView>("TableView");
  registry.add<TableViewCell>("TableViewCell");
  registry.add<CollectionView>("CollectionView");
  registry.add<CollectionViewCell>("CollectionViewCell");
  registry.add<PickerView>("PickerView");
  registry.add<DatePicker>("DatePicker");
  registry.add<ProgressHUD>("ProgressHUD");
  registry.add<BadgeView>("BadgeView");
}

}  // namespace platform::ui
