#pragma once
// The location-source pop-up of the trip start page: five rows ("My
// location", "My home", "My office", "Click on the map", "Common address")
// over a dimmed background. It only reports: a chosen row becomes typeValue
// and the delegate's sureSelectAction runs; a tap on the background or the
// cancel button runs cancelSelectAction. The confirm button does nothing.
// The opener lays the view over the window and takes it away. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"

namespace platform::ui {
class Button;
}

class selectLocationDelegate {
 public:
  virtual ~selectLocationDelegate() = default;
  virtual void sureSelectAction() {}
  virtual void cancelSelectAction() {}
};

class SelectLocationViewController : public BasicViewController,
                                     public platform::ui::TableViewDataSource,
                                     public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "SelectLocationViewController";
  static constexpr double kRowHeight = 40;

  SelectLocationViewController();
  ~SelectLocationViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;

  void setSelectDelegate(std::weak_ptr<selectLocationDelegate> delegate) { selectDelegate = std::move(delegate); }
  // The text of the chosen row; nothing until a row is chosen.
  const std::optional<std::string>& returnTypeValue() const { return typeValue; }
  void setTypeValue(std::optional<std::string> value) { typeValue = std::move(value); }
  void reloadList();

  void tapAction();
  void sureBtnAction() {}
  void cancelBtnAction();

  const std::vector<std::string>& rows() const { return typeArray; }
  const std::shared_ptr<platform::ui::TableView>& table() const { return listTable; }
  const std::shared_ptr<platform::ui::View>& background() const { return bgView; }

  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

 private:
  std::vector<std::string> typeArray;
  std::shared_ptr<platform::ui::View> bgView;
  std::shared_ptr<platform::ui::TableView> listTable;
  std::shared_ptr<platform::ui::Button> sureBtn, cancelBtn;
  std::optional<std::string> typeValue;
  std::weak_ptr<selectLocationDelegate> selectDelegate;
};
