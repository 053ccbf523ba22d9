#pragma once
// "Car Removal": asks the car-removal help service, by text message, to have
// a parked vehicle moved. The user picks the vehicle's size and types its
// plate; OK checks them and the SIM's carrier, refuses a second request for
// the same plate within 10 minutes, and shows the composer with the message
// to the carrier's help-service number (configuration). The plate goes into
// the history ("parkingassis.plist", newest first, one entry a plate) only
// once the message is sent. A history row fills the form again; the first
// row clears the history. The Notes page explains the service.
// Main thread only.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/base/record.h"
#include "platform/device/text_messages.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"

namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui

namespace history {
class Store;
}

class ParkingAssistanceViewController : public BasicViewController,
                                        public platform::ui::TableViewDataSource,
                                        public platform::ui::TableViewDelegate,
                                        public platform::ui::TextFieldDelegate {
 public:
  static constexpr const char* kClassName = "ParkingAssistanceViewController";
  enum class Size { None, Large, Small };
  ParkingAssistanceViewController();
  ~ParkingAssistanceViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Pops the screen; opened on a stack of its own over the home-style chooser, it closes that stack.
  void backToFatherView() override;

  void sendMessage();
  void pushToTaxiPage();
  void clearnEvent();
  // The size line's tap: opens or closes the size list.
  void toggleSizeList();
  void chooseSize(Size size);

  const platform::base::Record& history() const;
  std::shared_ptr<platform::ui::TextField> plateField() const { return m_pCarNumText; }
  std::shared_ptr<platform::ui::TableView> historyTable() const { return m_pAssistanceTable; }
  std::shared_ptr<platform::ui::TableView> sizeTable() const { return m_pCarStyleTable; }
  Size chosenSize() const { return m_iSelectStyle; }

  int numberOfRowsInSection(platform::ui::TableView& table, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

 private:
  void readHistory();
  void layoutBelowSizeLine();
  void composed(platform::device::MessageComposeResult result, const platform::base::Record& entry);
  std::string sizeText(Size size) const;

  std::unique_ptr<history::Store> history_;
  std::shared_ptr<platform::ui::TableView> m_pAssistanceTable;
  std::shared_ptr<platform::ui::TableView> m_pCarStyleTable;
  bool isShowCar = false;
  Size m_iSelectStyle = Size::None;
  std::shared_ptr<platform::ui::Label> carTypeLabel;
  std::shared_ptr<platform::ui::View> numBgView;
  std::shared_ptr<platform::ui::TextField> m_pCarNumText;
  std::shared_ptr<platform::ui::Button> n_pSureBtn;
};

// "Notes": what the car-removal service is.
class ParkingExplanationViewController : public BasicViewController {
 public:
  static constexpr const char* kClassName = "ParkingExplanationViewController";
  std::string className() const override { return kClassName; }
  void viewDidLoad() override;
};
