// What the intercity screens draw fits where it is drawn: the day wheel on
// the screen over the screen that opened it.
#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/window.h"
#include "src/intercity/AirQueryRootViewController.h"
#include "src/intercity/DayPickers.h"
#include "src/intercity/FlightDynamicsViewController.h"
#include "src/intercity/TrainEnquiryViewController.h"
#include "tests/src/intercity/intercity_test_env.h"

namespace {

using platform::base::Rect;

bool contains(const Rect& outer, const Rect& inner) {
  return inner.minX() >= outer.minX() - 0.5 && inner.maxX() <= outer.maxX() + 0.5 &&
         inner.minY() >= outer.minY() - 0.5 && inner.maxY() <= outer.maxY() + 0.5;
}

class ScreenFitTest : public hesha::test::IntercityTest {
 protected:
  Rect inWindow(const platform::ui::View& view) { return view.convert(view.bounds(), window().get()); }
  // The wheel's panel, its buttons and its rows lie on the screen, over the
  // part of it that the opener's view takes (not under a bar).
  void expectWheelShown(NewDatePicker& wheel, platform::ui::View& opener) {
    layout();
    const Rect visible = inWindow(opener);
    EXPECT_TRUE(contains(window()->bounds(), visible));
    for (const platform::ui::View* part : {static_cast<platform::ui::View*>(wheel.pickerBgView.get()),
                                           static_cast<platform::ui::View*>(wheel.okButton().get()),
                                           static_cast<platform::ui::View*>(wheel.cancelButton().get()),
                                           static_cast<platform::ui::View*>(wheel.m_pDatePicker.get())}) {
      ASSERT_TRUE(part);
      const Rect shown = inWindow(*part);
      EXPECT_TRUE(contains(visible, shown)) << part->className() << " " << shown.y() << "+" << shown.height()
                                            << " outside " << visible.y() << "+" << visible.height();
    }
  }
};

TEST_F(ScreenFitTest, TheDayWheelLiesWhollyOnTheScreenOverItsOpener) {
  // The train enquiry under the main bar.
  auto enquiry = push(std::make_shared<TrainEnquiryViewController>());
  settle(*enquiry);
  finger().tap(*enquiry->m_pDateButton);
  ASSERT_TRUE(enquiry->m_pNewDatePicker);
  expectWheelShown(*enquiry->m_pNewDatePicker, *enquiry->view());
  finger().tap(*enquiry->m_pNewDatePicker->okButton());
  nav_->popToRootViewControllerAnimated(false);

  // The flight schedule, between its tab's bar and the tab bar.
  auto home = push(std::make_shared<AirQueryRootViewController>());
  auto tab = std::dynamic_pointer_cast<platform::ui::NavigationController>(home->viewControllers()[0]);
  ASSERT_TRUE(tab);
  auto schedule = std::dynamic_pointer_cast<FlightDynamicsViewController>(tab->topViewController());
  ASSERT_TRUE(schedule);
  ASSERT_TRUE(tapText("2026-03-10 星期二"));
  ASSERT_TRUE(schedule->m_pNewDatePicker);
  expectWheelShown(*schedule->m_pNewDatePicker, *schedule->view());
  EXPECT_LE(inWindow(*schedule->m_pNewDatePicker->pickerBgView).maxY(), inWindow(*home->tabBar()).minY() + 0.5)
      << "above the tab bar";
}

}  // namespace
