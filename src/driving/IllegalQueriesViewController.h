#pragma once
// "Driving Record": the user's vehicles (VehicleFile), read again each time
// the list shows. A row opens the violation query form for its vehicle; its
// edit button, and the add button under the rows, open the vehicle form.
// The right item switches the table's editing mode; deleting a row rewrites
// the file. Nothing in the app opens it but its class name.
// Main thread only.
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/base/record.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {
class Button;
}

class IllegalQueriesViewController : public platform::ui::ViewController,
                                     public platform::ui::TableViewDataSource,
                                     public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "IllegalQueriesViewController";
  IllegalQueriesViewController();
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Reads the vehicle file into the list and reloads the table.
  void getIlleageData();
  // The add button (row -1) or a row's edit button (its row): the form.
  void pushToAddCarNumberPage(int row);
  void toggleEdit();

  const platform::base::Record& vehicles() const { return m_pCarMsgDataAry; }
  std::shared_ptr<platform::ui::TableView> table() const { return m_pIllegalQueriesTable; }
  std::shared_ptr<platform::ui::Button> addButton() const { return m_pAddCarBtn; }

  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 48; }
  double heightForHeaderInSection(platform::ui::TableView&, int) override { return 20; }
  bool canEditRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return true; }
  void commitEditingStyle(platform::ui::TableView&, platform::ui::TableViewCellEditingStyle,
                          const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

 private:
  void setRightTitle(const std::string& key);
  void showEditControls(bool shown);

  platform::base::Record m_pCarMsgDataAry = platform::base::Record::array();
  std::shared_ptr<platform::ui::TableView> m_pIllegalQueriesTable;
  std::shared_ptr<platform::ui::Button> m_pAddCarBtn;
  std::shared_ptr<platform::ui::Button> n_pEditBtn;
  bool editTouched_ = false;
};
