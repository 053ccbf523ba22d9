#pragma once
// A bottom sheet with one or two wheels over a fixed item set, chosen by a
// mode: 1 where a trip starts or ends, 2 province and city (from the "area"
// property list), 3 travel mode, 4 vehicle plate type. Cancel and OK above
// the wheel go to the delegate, which reads the choice; the owner shows the
// sheet (unhide and slide it up) and hides it again (slide down, hide) — the
// sheet never hides itself. Each mode's list is built the first time the mode
// is chosen and kept. The delegate is not owned. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/view.h"

class CustommPickerViewDelegata {
 public:
  virtual ~CustommPickerViewDelegata() = default;
  // OK was tapped.
  virtual void surePickData() {}
  // Cancel was tapped.
  virtual void cancelPick() {}
};

class CustommPickerView : public platform::ui::View,
                          public platform::ui::PickerViewDataSource,
                          public platform::ui::PickerViewDelegate {
 public:
  enum Mode : int32_t { LocationSource = 1, ProvinceAndCity = 2, TravelMode = 3, PlateType = 4, NoMode = 9 };

  // Builds the dimming layer, the sheet with Cancel, OK, the line and the
  // wheel; mark 0, mode 9 (no rows). The owner then sets the frame and the
  // delegate, chooses the mode and adds the sheet to its view.
  static std::shared_ptr<CustommPickerView> create();
  std::string className() const override { return "CustommPickerView"; }

  std::shared_ptr<CustommPickerViewDelegata> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<CustommPickerViewDelegata> delegate) { delegate_ = std::move(delegate); }

  // Chooses the mode; for 1 to 4 builds its list once and makes its first row
  // the current choice. Every wheel reloads.
  void getTravePlanningMethod(int32_t mode);
  // Places the wheel in the sheet by frame mark: 4 from 40 pt, 210 high (and
  // the first wheel goes back to its first row, which becomes the choice), 5
  // from 50 pt, 260 high, any other from 45 pt, 290 high.
  void selectMark(int32_t mark, const std::string& data = "");
  // The text of the current choice (in mode 2 the city alone).
  std::string returnSureData() const { return m_pSelectedCity_; }
  // The code of the current plate type: 1 to 23, or 99.
  int32_t returnCarMark() const { return m_iCar_; }

  int32_t mode() const { return m_iPlainningMark_; }
  int32_t locationMark() const { return m_iLocationMark_; }
  const std::string& selectedProvince() const { return selectedProvince_; }
  const std::vector<std::string>& provinces() const { return m_pProvinceAry_; }
  const std::vector<std::string>& cities() const { return m_pCityAry_; }
  std::shared_ptr<platform::ui::PickerView> picker() const { return m_pCityPicker_; }
  std::shared_ptr<platform::ui::View> sheet() const { return pickerBgView_; }
  std::shared_ptr<platform::ui::Button> cancelButton() const { return cancelButton_; }
  std::shared_ptr<platform::ui::Button> okButton() const { return okButton_; }

  // The wheel's data and rows.
  int numberOfComponentsInPickerView(platform::ui::PickerView&) override;
  int numberOfRowsInComponent(platform::ui::PickerView&, int component) override;
  double widthForComponent(platform::ui::PickerView&, int component) override;
  double rowHeightForComponent(platform::ui::PickerView&, int) override { return 60; }
  std::string titleForRow(platform::ui::PickerView&, int row, int component) override;
  std::shared_ptr<platform::ui::View> viewForRow(platform::ui::PickerView&, int row, int component,
                                                 std::shared_ptr<platform::ui::View> reusing) override;
  void didSelectRow(platform::ui::PickerView&, int row, int component) override;

  void layoutSubviews() override;

 private:
  struct Province {
    std::string name;
    std::vector<std::string> cities;
  };
  struct PlateRecord {
    std::string key;
    std::string name;
  };

  void build();
  void buildList(int32_t mode);
  void loadArea();
  void chooseProvince(size_t index);
  std::string rowText(int row, int component) const;
  double labelWidth(int component) const;

  std::shared_ptr<platform::ui::PickerView> m_pCityPicker_;
  std::vector<Province> m_pAreaDic_;
  bool areaLoaded_ = false;
  std::vector<std::string> m_pProvinceAry_;
  std::vector<std::string> m_pCityAry_;
  std::string selectedProvince_;
  size_t selectedProvinceIndex_ = 0;
  std::string m_pSelectedCity_;
  std::vector<PlateRecord> m_pCarDataAry_;
  int32_t m_iLocationMark_ = 0;
  int32_t m_iPlainningMark_ = NoMode;
  int32_t m_iCar_ = 0;
  std::vector<std::string> m_pLocationAry_;
  std::vector<std::string> m_pTravelMethodAry_;
  std::shared_ptr<platform::ui::View> dimmingView_;
  std::shared_ptr<platform::ui::View> pickerBgView_;
  std::shared_ptr<platform::ui::Button> cancelButton_;
  std::shared_ptr<platform::ui::Button> okButton_;
  std::weak_ptr<CustommPickerViewDelegata> delegate_;
  bool built_ = false;
};
