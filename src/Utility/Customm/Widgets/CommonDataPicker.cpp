/*
 * Builds a date-picking bottom sheet once, on creation or first layout, over a dimming layer, with
 * Cancel, OK, a dividing line and a date-only wheel. getPageMark resets the wheel to now and sets
 * its allowed range. Either button leads to finish, which slides the sheet down, passes the date
 * to the delegate for OK only, and hides the view.
 */
#include "src/Utility/Customm/Widgets/CommonDataPicker.h"

#include <chrono>

#include "platform/text/dates.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/Widgets/BottomSheet.h"
#include "src/Utility/Customm/Widgets/UICustomPush.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Color;
using platform::base::Rect;

// build runs here after the frame is set, so w below is the caller's width.
std::shared_ptr<CommonDataPicker> CommonDataPicker::create(const Rect& frame) {
  auto picker = std::make_shared<CommonDataPicker>();
  picker->setFrame(frame);
  picker->build();
  return picker;
}

// build is guarded by built_, so only the first layout call adds subviews.
void CommonDataPicker::layoutSubviews() {
  build();
  View::layoutSubviews();
}

void CommonDataPicker::build() {
  if (built_) return;
  built_ = true;
  // Heights come from the screen, while the line's width comes from the view's own frame.
  const double h = platform::ui::Application::shared().screenSize().height;
  const double w = frame().width();
  setBackgroundColor(Color::clear());

  // Both layers are 320 wide; the panel is 320 high and its bottom sits 10 pt above the screen's
  // bottom (h - 330 + 320).
  auto layers = addSheetLayers(*this, {0, 0, 320, h - 20}, {0, h - 330, 320, 320});
  dimmingView_ = layers.dimming;
  pickerBgView_ = layers.panel;
  LocalCfg::changeCtrl(pickerBgView_, 0, 130 / 255.0f, 130 / 255.0f, 129 / 255.0f, 1);

  // The picker is passed to each button weakly, so the buttons do not own it.
  std::weak_ptr<CommonDataPicker> weak = weakAs<CommonDataPicker>();
  auto makeButton = [&](const char* key, Rect frame, bool sure) {
    auto button = platform::ui::Button::create();
    button->setFrame(frame);
    button->setTitle(platform::ui::localized(key));
    button->setTitleColor(kAppBlue);
    button->addTarget(
        weak, [this, sure](platform::ui::Control&, const platform::ui::Event*) { finish(sure); },
        platform::ui::ControlEvent::TouchUpInside);
    pickerBgView_->addSubview(button);
    return button;
  };
  // The flag chooses in finish whether the delegate hears of the date.
  cancelButton_ = makeButton("Cancel", {11, 5, 80, 30}, false);
  okButton_ = makeButton("OK", {235, 5, 80, 30}, true);

  auto line = std::make_shared<platform::ui::View>();
  line->setFrame({0, 40, w, 1});
  line->setBackgroundColor(Color::lightGray());
  pickerBgView_->addSubview(line);

  // The wheel starts under the 40 pt button row, on the line's y.
  m_pDatePicker_ = std::make_shared<platform::ui::DatePicker>();
  m_pDatePicker_->setMode(platform::ui::DatePickerMode::Date);
  m_pDatePicker_->setFrame({0, 40, pickerBgView_->frame().width(), 260});
  pickerBgView_->addSubview(m_pDatePicker_);
}

void CommonDataPicker::getPageMark(int days) {
  build();
  const auto now = platform::text::now();
  // Limits first, so the wheel can show now whatever range was set before.
  m_pDatePicker_->setMinimumDate(std::nullopt);
  m_pDatePicker_->setMaximumDate(std::nullopt);
  // Moving to now before the new limits keeps the wheel inside them.
  m_pDatePicker_->setDate(now, true);
  if (days >= 1) {
    m_pDatePicker_->setMinimumDate(now);
    // Widened to long long before multiplying, so a large day count cannot overflow int; 7 days
    // gives now + 604800 s.
    m_pDatePicker_->setMaximumDate(now + std::chrono::seconds(static_cast<long long>(days) * 86400));
  } else {
    // Zero or negative days leave no lower limit, so any past day up to today can be picked.
    m_pDatePicker_->setMaximumDate(now);
  }
}

void CommonDataPicker::finish(bool sure) {
  // A strong reference keeps the picker alive through the slide-down and the delegate call.
  auto keep = sharedAs<CommonDataPicker>();
  UICustomPush::pushPageDown(keep);
  if (sure)
    if (auto d = datadelegate()) d->getSureDate(platform::text::isoDate(m_pDatePicker_->date()));
  setHidden(true);
}
