#pragma once
// The details of one service point over the whole window: a clear layer with
// a white panel holding the point's name, its address and its telephone
// numbers, each number a button that dials it. The point maps lay it over the
// window with the screen's bounds; a touch outside the panel in the closing
// zones (below 260, above 100 right of the panel's left edge, right of 290,
// left of 30) removes the layer. The panel grows to hold its number buttons.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/view.h"

namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui

class AddressDetails : public platform::ui::View {
 public:
  AddressDetails();
  explicit AddressDetails(const platform::base::Rect& frame);
  ~AddressDetails() override;
  std::string className() const override { return "AddressDetails"; }

  // Takes a copy of the record (_name; _address and tel may be missing; tel
  // may hold several numbers joined by "/") and builds the panel.
  void getData(const platform::base::Record& record);
  // Dials the number in the button's title.
  void callTelePhone(const platform::ui::Button& button);
  // Whether a touch at this point of the layer closes it.
  bool closesAt(platform::base::Point point) const;

  void touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

  // ---- what tests read ----
  std::shared_ptr<platform::ui::View> panel() const { return panel_; }
  const std::vector<std::shared_ptr<platform::ui::Button>>& phoneButtons() const { return phones_; }
  std::shared_ptr<platform::ui::Label> titleLabel() const { return title_; }
  std::shared_ptr<platform::ui::Label> addressLabel() const { return address_; }
  std::shared_ptr<platform::ui::Label> phoneLabel() const { return phone_; }

 private:
  void initUI();

  std::unique_ptr<platform::base::Record> m_pDetailDataDic;
  std::shared_ptr<platform::ui::View> panel_;
  std::shared_ptr<platform::ui::Label> title_, address_, phone_;
  std::vector<std::shared_ptr<platform::ui::Button>> phones_;
};
