// The records and the mark a screen hangs on a button come back in its action.
#include "src/Utility/Customm/Widgets/CustommButton.h"

#include <nlohmann/json.hpp>

#include "tests/platform/ui/ui_test.h"

namespace {

using platform::base::Rect;
using platform::base::Record;
using platform::ui::Control;
using platform::ui::ControlEvent;

// The fixture adds nothing; the window and finger the test uses come from UiTest.
class CustommButtonTest : public hesha::test::UiTest {};

TEST_F(CustommButtonTest, TapHandsTheAttachedRecordAndMarkToTheAction) {
  auto button = CustommButton::create();
  // A new button starts with an empty JSON object for its traffic records, not a null value.
  EXPECT_TRUE(button->trafficByIdDic().is_object() && button->trafficByIdDic().empty());
  button->setFrame(Rect(10, 10, 60, 40));
  button->setStationInfoDic(Record{{"stationName", "禾沙站"}});
  window->addSubview(button);

  std::vector<std::pair<std::string, bool>> seen;
  button->addAction(
      [&](Control& sender, const platform::ui::Event*) {
        auto& b = static_cast<CustommButton&>(sender);
        // The action flips m_pMark before reading it, so the first tap records true and the second
        // false, while the station record set before the button went on screen comes back
        // unchanged both times.
        b.m_pMark = !b.m_pMark;
        seen.emplace_back(b.stationInfoDic().value("stationName", ""), b.m_pMark);
      },
      ControlEvent::TouchUpInside);
  finger->tap(*button);
  finger->tap(*button);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"禾沙站", true}, {"禾沙站", false}}));
}

}  // namespace
