#pragma once
// The vehicle form: adds a vehicle, or edits the one at an index of the
// vehicle file. The plate type comes from the shared picker sheet; the
// plate, chassis and identity numbers are typed. "OK" checks them in order
// (the first failure is an alert and the form stays as typed), writes the
// file (VehicleFile: the identity number goes to the keychain store) and
// pops. A write that fails says "Could not save the vehicle." and keeps the
// form; an edit index that names no vehicle saves a new one.
// Main thread only.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/base/record.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/CustommPickerView.h"
#include "src/driving/DrivingValues.h"

namespace platform::ui {
class Label;
}

class AddVehicleViewController : public BasicViewController,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate,
                                 public platform::ui::TextFieldDelegate,
                                 public CustommPickerViewDelegata {
 public:
  static constexpr const char* kClassName = "AddVehicleViewController";
  AddVehicleViewController();
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // mark 0 adds, 1 edits the vehicle at editIndex. Before the form shows.
  void getMsgMark(int mark, int editIndex);
  void saveCarMsg();
  void surePickData() override;
  void cancelPick() override;
  // The type row's tap: the sheet slides up while it is hidden.
  void showPlateTypes();

  std::shared_ptr<platform::ui::TextField> plateField() const { return plateField_; }
  std::shared_ptr<platform::ui::TextField> chassisField() const { return chassisField_; }
  std::shared_ptr<platform::ui::TextField> identityField() const { return identityField_; }
  std::shared_ptr<CustommPickerView> plateTypeSheet() const { return m_pCustommPickerView; }
  std::shared_ptr<platform::ui::TableView> table() const { return m_pAddVehicleTable; }
  // The vehicle as far as the form knows it: nothing until a type is picked or a vehicle is loaded to edit.
  const std::optional<carowner::Vehicle>& draft() const { return draft_; }

  int numberOfSectionsInTableView(platform::ui::TableView&) override { return 2; }
  int numberOfRowsInSection(platform::ui::TableView&, int section) override { return section == 0 ? 1 : 3; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 47; }
  double heightForHeaderInSection(platform::ui::TableView&, int) override { return 5; }
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

  void textFieldDidBeginEditing(platform::ui::TextField&) override;
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

 private:
  void hideSheet();
  void endTyping();
  // The first failed check's message key, or "" when all pass.
  std::string failedCheck() const;

  std::optional<carowner::Vehicle> draft_;
  int m_iPageMark = 0;
  int m_pEditMark = 0;
  platform::base::Record m_pReadCarMsgAry = platform::base::Record::array();
  std::shared_ptr<platform::ui::TableView> m_pAddVehicleTable;
  std::shared_ptr<CustommPickerView> m_pCustommPickerView;
  std::shared_ptr<platform::ui::Label> typeLabel_;
  std::shared_ptr<platform::ui::TextField> plateField_;
  std::shared_ptr<platform::ui::TextField> chassisField_;
  std::shared_ptr<platform::ui::TextField> identityField_;
};
