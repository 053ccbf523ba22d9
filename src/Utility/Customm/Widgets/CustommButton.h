#pragma once
// A plain button that carries a mark and two records for the screen that
// handles its taps: option strips keep the chosen option in the mark, switches
// their on/off state, the bus-stop rows the stop record they stand for. The
// owner sets the target and action as on any button. Main thread only.
#include <memory>

#include "platform/base/record.h"
#include "platform/ui/button.h"

class CustommButton : public platform::ui::Button {
 public:
  explicit CustommButton(platform::ui::ButtonType type = platform::ui::ButtonType::Custom);
  ~CustommButton() override;
  static std::shared_ptr<CustommButton> create(platform::ui::ButtonType type = platform::ui::ButtonType::Custom);
  std::string className() const override { return "CustommButton"; }

  // The owner's mark, mostly an on/off state; false at creation ("mark" in interface files).
  bool m_pMark = false;

  platform::ui::PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

  // A record the owner may attach; an empty object at creation.
  const platform::base::Record& trafficByIdDic() const { return *trafficByIdDic_; }
  void setTrafficByIdDic(const platform::base::Record& record);
  // A record the owner may attach (the stop record of a bus-stop row); null at creation.
  const platform::base::Record& stationInfoDic() const { return *stationInfoDic_; }
  void setStationInfoDic(const platform::base::Record& record);

 private:
  std::unique_ptr<platform::base::Record> trafficByIdDic_;
  std::unique_ptr<platform::base::Record> stationInfoDic_;
};
