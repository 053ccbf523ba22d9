/*
 * Builds a bottom sheet with an hour wheel and a minute wheel and reports the chosen time to a
 * delegate. create sets the frame and builds at once; layoutSubviews and initDateDataPicker also
 * call build, which runs only once. The wheels get their rows and row views from this object's own
 * data-source and delegate methods. m_iHours_ and m_iMinus_ hold the time: a wheel turn updates
 * one of them and reports timeText, and initDateDataPicker presets both. OK and Cancel both go
 * through finish, which slides the sheet down and calls the delegate.
 */
#include "src/Utility/Customm/Widgets/CustommTimePicker.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>

#include "platform/base/record.h"
#include "platform/ui/application.h"
#include "src/Utility/Customm/Widgets/BottomSheet.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Utility/Customm/Widgets/UICustomPush.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Color;
using platform::base::Rect;
using platform::ui::PickerView;

namespace {

// The integer a text starts with, as a time part is read ("07" → 7, "x" → 0).
long long leadingInteger(const std::string& text) {
  // Skips leading white space, takes at most one sign, then reads digits. The loop stops adding
  // digits once the value reaches a million, so at most one more digit follows and the result
  // stays below ten million: "99999999" gives 9999999.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 1'000'000; ++i)
    value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

// Pads to at least two digits: 7 gives "07", 123 stays "123".
std::string twoDigits(int64_t n) { return fmt::format("{:02d}", n); }

}  // namespace

std::shared_ptr<CustommTimePicker> CustommTimePicker::create(const Rect& frame) {
  auto picker = std::make_shared<CustommTimePicker>();
  picker->setFrame(frame);
  picker->build();
  return picker;
}

void CustommTimePicker::layoutSubviews() {
  build();
  View::layoutSubviews();
}

void CustommTimePicker::build() {
  // build is reached from create, layoutSubviews and initDateDataPicker; without this flag each
  // call would add another set of layers, buttons and wheels.
  if (built_) return;
  built_ = true;
  const auto screen = platform::ui::Application::shared().screenSize();
  const double w = screen.width, h = screen.height;
  setBackgroundColor(Color::clear());

  // Sizes come from the screen, not from the frame passed to create. The panel is 300 pt tall and
  // its top sits 344 pt above the screen's bottom.
  auto layers = addSheetLayers(*this, {0, 0, w, h}, {0, h - 344, w, 300});
  dimmingView_ = layers.dimming;
  pickerBgView_ = layers.panel;

  // The buttons' targets and the picker's data source and delegate receive this weak reference
  // rather than a shared one.
  std::weak_ptr<CustommTimePicker> weak = weakAs<CustommTimePicker>();
  // Both buttons run finish; sure tells OK (true) from Cancel (false).
  auto makeButton = [&](const char* key, Rect frame, platform::ui::ContentHorizontalAlignment alignment, bool sure) {
    auto button = platform::ui::Button::create();
    button->setFrame(frame);
    button->setTitle(platform::ui::localized(key));
    button->setTitleColor(kAppBlue);
    button->setContentHorizontalAlignment(alignment);
    button->addTarget(
        weak, [this, sure](platform::ui::Control&, const platform::ui::Event*) { finish(sure); },
        platform::ui::ControlEvent::TouchUpInside);
    pickerBgView_->addSubview(button);
    return button;
  };
  cancelButton_ = makeButton("Cancel", {20, 5.5, 125, 34}, platform::ui::ContentHorizontalAlignment::Left, false);
  okButton_ = makeButton("OK", {w - 144, 5.5, 125, 34}, platform::ui::ContentHorizontalAlignment::Right, true);

  auto line = std::make_shared<platform::ui::View>();
  line->setFrame({0, 44, w, 1});
  line->setBackgroundColor(Color::rgba(177, 177, 177));
  pickerBgView_->addSubview(line);

  m_pTimePicker_ = std::make_shared<PickerView>();
  m_pTimePicker_->setFrame({0, 45, w, 260});
  m_pTimePicker_->setShowsSelectionIndicator(true);
  m_pTimePicker_->setDataSource(weak);
  m_pTimePicker_->setDelegate(weak);
  pickerBgView_->addSubview(m_pTimePicker_);
}

// Hours 7 and minutes 5 give "07:05".
std::string CustommTimePicker::timeText() const { return twoDigits(m_iHours_) + ":" + twoDigits(m_iMinus_); }

void CustommTimePicker::initDateDataPicker(const std::string& text) {
  // Both early returns come before build and leave the stored hour and minute unchanged.
  if (platform::base::isMissingText(text)) return;
  const auto colon = text.find(':');
  if (colon == std::string::npos) return;
  build();
  // Each side is read up to the first non-digit and then clamped: "25:70" gives 23 and 59, "-3:x"
  // gives 0 and 0, "8:30 pm" gives 8 and 30.
  m_iHours_ = std::clamp<long long>(leadingInteger(text.substr(0, colon)), 0, 23);
  m_iMinus_ = std::clamp<long long>(leadingInteger(text.substr(colon + 1)), 0, 59);
  m_pTimePicker_->selectRow(static_cast<int>(m_iHours_), 0, true);
  m_pTimePicker_->selectRow(static_cast<int>(m_iMinus_), 1, true);
  m_pTimePicker_->reloadAllComponents();
}

std::string CustommTimePicker::titleForRow(PickerView&, int row, int) { return twoDigits(row); }

// A reused view is kept only if it is a Label; otherwise a new bold 16 pt centred label is made.
// Its height of 30 matches rowHeightForComponent.
std::shared_ptr<platform::ui::View> CustommTimePicker::viewForRow(PickerView&, int row, int component,
                                                                 std::shared_ptr<platform::ui::View> reusing) {
  auto label = std::dynamic_pointer_cast<platform::ui::Label>(reusing);
  if (!label) {
    label = std::make_shared<platform::ui::Label>();
    label->setTextAlignment(platform::render::TextAlignment::Center);
    label->setFont(platform::render::Font::boldSystem(16));
    label->setBackgroundColor(Color::clear());
  }
  label->setFrame({0, 0, component == 0 ? 78.0 : 95.0, 30});
  label->setText(twoDigits(row));
  return label;
}

// Component 0 is the hour wheel and any other component is the minute wheel. The delegate receives
// the whole time after every turn.
void CustommTimePicker::didSelectRow(PickerView&, int row, int component) {
  if (component == 0) m_iHours_ = row;
  else m_iMinus_ = row;
  if (auto d = timedelegate()) d->updateTime(timeText());
}

void CustommTimePicker::finish(bool sure) {
  // A shared reference is held for the rest of finish, so the picker stays alive while the sheet
  // slides down and the delegate runs.
  auto keep = sharedAs<CustommTimePicker>();
  UICustomPush::pushPageDown(keep);
  if (auto d = timedelegate()) {
    if (sure) d->getSureTime(timeText());
    else d->noticeCtilClick();
  }
  // The sheet is hidden only after the delegate has been called.
  setHidden(true);
}
