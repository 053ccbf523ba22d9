// The two stop rows on 320- and 375-point screens, and the stop-name marquee.
#include <gtest/gtest.h>

#include "platform/render/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/text_report.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/bus/BusRealCell.h"
#include "tests/src/app/support/text_fit.h"
#include "tests/support/test_env.h"

namespace hesha::test {
namespace {

// Every case here calls setScreen on the shared application. TearDown resets that application
// before the base fixture's own teardown, so the size a case sets ends with this test.
class BusRealCellTest : public MainLoopTest {
 protected:
  void TearDown() override {
    platform::ui::Application::shared().reset();
    MainLoopTest::TearDown();
  }
};

TEST_F(BusRealCellTest, BarsFollowTheScreenWidth) {
  struct Case {
    double width, bar, state, line, right;
  };
  // Each case gives the screen width, the bar width, the x of busStateLab, the x of the white line
  // and the x of rightImgView. At 375 points the bar, the line and the right image are the 320
  // values times 375/320: 200 gives 234.375, 285.5 gives 334.5703125 and 272 gives 318.75.
  // busStateLab instead stays 60 points left of the bar's end, at 140 and at 174.375.
  for (const Case& c : {Case{320, 200, 140, 285.5, 272}, Case{375, 234.375, 174.375, 334.5703125, 318.75}}) {
    SCOPED_TRACE(c.width);
    platform::ui::Application::shared().setScreen({c.width, 667}, 2);
    // The row is built after setScreen, and its frames are read with no layout pass, so they must
    // already follow the width set here.
    BusRealCell row;
    EXPECT_DOUBLE_EQ(row.titleView->frame().width(), c.bar);
    EXPECT_DOUBLE_EQ(row.busStateLab->frame().x(), c.state);
    EXPECT_DOUBLE_EQ(row.rightImgView->frame().x(), c.right);
    // The white line is drawn under the vehicle mark it crosses.
    bool whiteLine = false;
    // Only views that come before rightImgView in the subview list count. A 2-point-wide view at
    // the line's x found after it would not pass.
    for (auto& view : row.contentView()->subviews()) {
      if (view == row.rightImgView) break;
      if (view->frame().x() == c.line && view->frame().width() == 2) whiteLine = true;
    }
    EXPECT_TRUE(whiteLine);

    // The opened row keeps the same bar and puts favbtn where the closed row has its vehicle mark.
    // nextTimeLab stands at 155 on both widths, and no subview sits at the white line's x.
    BusRealSecondCell expanded;
    EXPECT_DOUBLE_EQ(expanded.titleView->frame().width(), c.bar);
    EXPECT_DOUBLE_EQ(expanded.favbtn->frame().x(), c.right);
    EXPECT_DOUBLE_EQ(expanded.nextTimeLab->frame().x(), 155);
    for (auto& view : expanded.contentView()->subviews()) EXPECT_NE(view->frame().x(), c.line);
  }
}

// In English the captions and the arrival texts, at their longest, show
// whole and clear of each other and of the favourite button; in Chinese both
// arrival texts stand at 155.
TEST_F(BusRealCellTest, ArrivalTextsFitBesideTheirCaptionsInEnglish) {
  // Chinese is checked first, at whatever screen is current and without a layout pass.
  platform::ui::setLocalizationDirectory(resourcesDir() / "l10n");
  platform::ui::setLanguage("zh-Hans");
  EXPECT_DOUBLE_EQ(BusRealSecondCell().nextnextTimeLab->frame().x(), 155);
  platform::ui::setLanguage("en");
  for (double width : {320.0, 375.0}) {
    SCOPED_TRACE(width);
    platform::ui::Application::shared().setScreen({width, 667}, 2);
    BusRealSecondCell cell;
    // Unlike the first test, this cell gets a full-width frame and a layout before its texts are
    // measured.
    cell.setFrame({0, 0, width, BusRealSecondCell::kHeight});
    cell.layoutIfNeeded();
    std::vector<std::shared_ptr<platform::ui::Label>> captions;
    // The captions are found by their localized texts, so the count of two holds only while both
    // captions show exactly these keys.
    for (const auto& view : cell.contentView()->subviews())
      if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(view);
          label && (label->text() == platform::ui::localized("Next bus") ||
                    label->text() == platform::ui::localized("Another bus")))
        captions.push_back(label);
    ASSERT_EQ(captions.size(), 2u);
    cell.nextTimeLab->setText("12 stops, about 15 min");
    cell.nextnextTimeLab->setText("1200m, about 15 min");
    for (const auto& arrival : {cell.nextTimeLab, cell.nextnextTimeLab}) {
      EXPECT_FALSE(platform::ui::cutsText(*arrival)) << arrival->text();
      EXPECT_TRUE(textClearOf(*arrival, *cell.favbtn));
      for (const auto& caption : captions) {
        EXPECT_FALSE(platform::ui::cutsText(*caption)) << caption->text();
        EXPECT_TRUE(textClearOf(*caption, *arrival));
      }
    }
  }
  // Ends in zh-Hans, the language this test started its checks in.
  platform::ui::setLanguage("zh-Hans");
}

TEST_F(BusRealCellTest, LongNamesScrollLeftEveryThreeSeconds) {
  // Animations follow views the app holds, as a cell holds its labels.
  auto shortHeld = std::make_shared<platform::ui::Label>();
  auto& shortName = *shortHeld;
  shortName.setFrame({2, 0, 129, 35});
  // Both names start with two spaces, as the stop rows show their names.
  shortName.setText("  短站名");
  bus::labStartAnimationIfNeeded(shortName);
  EXPECT_TRUE(shortName.animationKeys().empty());

  auto longHeld = std::make_shared<platform::ui::Label>();
  auto& longName = *longHeld;
  longName.setFrame({2, 0, 129, 35});
  longName.setText("  禾沙市中心医院东门公交枢纽站北侧");
  // Starting the marquee widens the label to the measured width of its whole text, which the next
  // two lines check.
  bus::labStartAnimationIfNeeded(longName);
  const double width = longName.frame().width();
  ASSERT_GT(width, bus::kMarqueeWidth);
  EXPECT_DOUBLE_EQ(width, platform::render::measureText(longName.text(), longName.font()).width);
  // Per round the label moves left by its width less 127. With a width of 277 the travel is 150:
  // at 1.5 s of the 3 s round tx is near -75, and at 2.95 s near -147.5. After 0.1 s more the next
  // round has begun, 0.05 s in, near -2.5. Each check allows half a point.
  const double travel = width - 127;
  clock().advance(1.5);
  EXPECT_NEAR(longName.presentation().transform.tx, -travel / 2, 0.5);
  clock().advance(1.45);
  EXPECT_NEAR(longName.presentation().transform.tx, -travel * 2.95 / 3, 0.5);
  clock().advance(0.1);
  EXPECT_NEAR(longName.presentation().transform.tx, -travel * 0.05 / 3, 0.5) << "each round starts again";
  // A new name stops the old scroll first.
  longName.setText("  短站名");
  // The short text fits its frame, so after this call no animation is left on the label.
  bus::labStartAnimationIfNeeded(longName);
  EXPECT_TRUE(longName.animationKeys().empty());
}

}  // namespace
}  // namespace hesha::test
