/*
 * Drives alerts and action sheets with a simulated finger in the test window. A tap on a button
 * must report its index to the delegate or handler and then take the alert off screen. AlertLog
 * writes each callback into one string, so the order of click and dismiss can be compared.
 */
#include <gtest/gtest.h>

#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;

namespace {

struct AlertLog : AlertViewDelegate, ActionSheetDelegate {
  std::string log;
  void alertViewClickedButtonAtIndex(AlertView& a, int i) override {
    log += "clicked " + std::to_string(i) + " tag " + std::to_string(a.tag()) + "; ";
  }
  void alertViewDidDismiss(AlertView&, int i) override { log += "dismissed " + std::to_string(i) + "; "; }
  void actionSheetClickedButtonAtIndex(ActionSheet&, int i) override { log += "sheet " + std::to_string(i) + "; "; }
};

class AlertTest : public hesha::test::UiTest {};

}  // namespace

TEST_F(AlertTest, FingerOnAButtonSendsItsIndexAndTheAlertGoes) {
  auto d = std::make_shared<AlertLog>();
  auto alert = std::make_shared<AlertView>("Alert", "Network failure. Please try later.", d, "Cancel",
                                           std::vector<std::string>{"OK"});
  alert->setTag(9);
  alert->show();
  ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
  // A shown alert is added as the window's last subview, so it sits above everything else.
  EXPECT_EQ(window->subviews().back(), alert);
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  EXPECT_EQ(alert->buttonTitleAtIndex(1), "OK");
  // Two buttons side by side, cancel on the left, in a box centred on the window.
  auto cancel = alert->buttonAtIndex(0), ok = alert->buttonAtIndex(1);
  EXPECT_LT(TouchDriver::centerOf(*cancel).x, TouchDriver::centerOf(*ok).x);
  // Centred in the window means x 160, half of its 320-point width.
  EXPECT_DOUBLE_EQ(TouchDriver::centerOf(*alert->box()).x, 160);
  EXPECT_TRUE(finger->tap(*ok));
  // The click is reported before the dismissal, both with index 1 and with the tag set above.
  EXPECT_EQ(d->log, "clicked 1 tag 9; dismissed 1; ");
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
  EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(AlertTest, ThreeButtonsStackWithCancelLastAndTheHandlerHearsToo) {
  // An empty delegate leaves only the handler to report the tap.
  auto alert = std::make_shared<AlertView>("t", "m", std::weak_ptr<AlertViewDelegate>{}, "Cancel",
                                           std::vector<std::string>{"A", "B"});
  int heard = -1;
  alert->setHandler([&](AlertView&, int i) { heard = i; });
  alert->show();
  auto y = [&](int i) { return TouchDriver::centerOf(*alert->buttonAtIndex(i)).y; };
  EXPECT_LT(y(1), y(2));
  // With three buttons they stack in one column: A above B, and Cancel, index 0, at the bottom.
  EXPECT_LT(y(2), y(0));
  finger->tap(*alert->buttonAtIndex(0));
  EXPECT_EQ(heard, 0);
}

TEST_F(AlertTest, ActionSheetNumbersDestructiveFirstAndCancelLast) {
  auto d = std::make_shared<AlertLog>();
  auto sheet = std::make_shared<ActionSheet>("Share", d, "Cancel", "Delete", std::vector<std::string>{"WeChat"});
  // The indices are Delete 0, WeChat 1 and the added QQ 2; Cancel moves behind them to 3.
  EXPECT_EQ(sheet->addButtonWithTitle("QQ"), 2);
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  sheet->showInView(window.get());
  ASSERT_EQ(ActionSheet::visibleSheets().size(), 1u);
  EXPECT_GT(TouchDriver::centerOf(*sheet->buttonAtIndex(3)).y, TouchDriver::centerOf(*sheet->buttonAtIndex(2)).y);
  finger->tap(*sheet->buttonAtIndex(3));
  EXPECT_EQ(d->log, "sheet 3; ");
  EXPECT_TRUE(ActionSheet::visibleSheets().empty());
}
