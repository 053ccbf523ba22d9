#pragma once
// The scrolling, list, picker and overlay classes by name, for interface
// files: ScrollView, KeyboardAvoidingScrollView, TableView, TableViewCell,
// CollectionView, CollectionViewCell, PickerView, DatePicker, ProgressHUD and
// BadgeView. The class registry adds them when it is first made.
//
// Their properties, beside every view's:
//   ScrollView (and its kinds)  contentSize [w, h], contentInset, scrollEnabled, pagingEnabled, bounces,
//                               alwaysBounceVertical, alwaysBounceHorizontal,
//                               showsVerticalScrollIndicator, showsHorizontalScrollIndicator
//   TableView                   style (plain, grouped), rowHeight, sectionHeaderHeight, sectionFooterHeight,
//                               separatorStyle (none, singleLine), separatorColor, allowsSelection
//   TableViewCell               reuseIdentifier, style (default, subtitle, value1, value2),
//                               accessoryType (none, disclosureIndicator, checkmark),
//                               selectionStyle (none, blue, gray, default)
//   CollectionViewCell          reuseIdentifier
//   PickerView                  showsSelectionIndicator
//   DatePicker                  mode (time, date, dateAndTime)
// Cell prototypes of a file reach a table or collection through setCellPrototypes(nib).
namespace platform::ui {

class ClassRegistry;

void registerListClasses(ClassRegistry& registry);

}  // namespace platform::ui
