// The home-style chooser: buttons and swipes pick a style, the underline and
// the title colours follow, and the confirm button hands the choice on.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/text_report.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"
#include "src/app/AppDelegate.h"
#include "src/app/HomePageBusenessViewController.h"
#include "src/app/HomePageByCarViewController.h"
#include "src/app/HomePagePublicViewController.h"
#include "src/app/SettingHomePageViewController.h"
#include "tests/src/app/support/app_test_env.h"
#include "tests/src/app/support/launch_test_env.h"

namespace {

using platform::base::Color;

const Color kBlue = Color::rgba(71, 176, 237);

class HomeStyleChooserTest : public hesha::test::AppTest {
 protected:
  std::shared_ptr<SettingHomePageViewController> show() {
    chooser_ = std::make_shared<SettingHomePageViewController>();
    window()->setRootViewController(chooser_);
    drain();
    return chooser_;
  }

  // Which style the screen shows as chosen: the blue title, the underline below it, the page in view.
  void expectChosen(int index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(chooser_->currentTap(), index);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(chooser_->styleButton(i)->currentTitleColor(), i == index ? kBlue : Color::white()) << i;
    // The underline starts at the left edge and moves under a button once one is picked.
    if (index > 0) {
      EXPECT_EQ(chooser_->underline()->center().x, chooser_->styleButton(index)->center().x);
    }
    EXPECT_EQ(chooser_->pages()->contentOffset().x, index * 320.0);
  }

  std::shared_ptr<SettingHomePageViewController> chooser_;
};

TEST_F(HomeStyleChooserTest, OpensOnPublicTravelWithItsTilesInRowsOfThree) {
  show();
  expectChosen(0);
  EXPECT_EQ(chooser_->underline()->frame(), platform::base::Rect(0, 97, 106, 4));
  EXPECT_TRUE(sees("公交出行"));
  EXPECT_TRUE(sees("自驾出行"));
  EXPECT_TRUE(sees("商务出行"));
  EXPECT_TRUE(sees("设置为首页"));

  struct Page {
    std::shared_ptr<HomeStylePreviewPage> page;
    size_t tiles;
  };
  Page pages[] = {{std::make_shared<HomePagePublicViewController>(), 9},
                  {std::make_shared<HomePageByCarViewController>(), 8},
                  {std::make_shared<HomePageBusenessViewController>(), 8}};
  for (auto& p : pages) {
    p.page->view();
    size_t count = 0;
    for (const auto& row : p.page->dataRows()) {
      EXPECT_LE(row.size(), 3u);
      count += row.size();
    }
    EXPECT_EQ(count, p.tiles);
  }
  // On the tall screen the second row of tiles starts 102 points below the first.
  auto& rows = pages[0].page->dataRows();
  EXPECT_EQ(rows[2][2].value("name", ""), "澄溪新鲜事");
  EXPECT_TRUE(sees("澄溪新鲜事"));
  EXPECT_EQ(findText("地铁")->superview()->frame().origin.y, 102 * 2 + 15.0);
}

TEST_F(HomeStyleChooserTest, ButtonsAndSwipesPickTheStyle) {
  show();
  ASSERT_TRUE(tapText("自驾出行"));
  clock().advance(0.5);
  expectChosen(1);

  // A swipe that ends on the third page chooses "Business Users".
  finger().swipe({300, 300}, {40, 300});
  clock().advance(2);
  drain();
  expectChosen(2);

  finger().swipe({40, 300}, {300, 300});
  clock().advance(2);
  drain();
  expectChosen(1);

  ASSERT_TRUE(tapText("公交出行"));
  clock().advance(0.5);
  EXPECT_EQ(chooser_->currentTap(), 0);
  EXPECT_EQ(chooser_->underline()->center().x, chooser_->styleButton(0)->center().x);
}

// Over the guide of a first start, the confirm button leaves into the main frame with the style.
// In either language the app's name over the styles and the tiles' names
// show every letter: the descender of "YueCheng", the y of "Bicycle" in its
// tile's low name label, whose line stands out of it as much above as below.
TEST_F(HomeStyleChooserTest, TheTitleAndTheTilesNamesShowEveryLetterInEitherLanguage) {
  for (const char* language : {"zh-Hans", "en"}) {
    SCOPED_TRACE(language);
    platform::ui::setLanguage(language);
    show();
    window()->layoutIfNeeded();
    for (const auto& fault : platform::ui::textFaults(*chooser_->view())) ADD_FAILURE() << platform::ui::describe(fault);
    // Every page's tiles, each page in view in turn.
    for (int page = 1; page < 3; ++page) {
      chooser_->pages()->setContentOffset({page * 320.0, 0});
      window()->layoutIfNeeded();
      for (const auto& fault : platform::ui::textFaults(*chooser_->view()))
        ADD_FAILURE() << page << ": " << platform::ui::describe(fault);
    }
  }
  platform::ui::setLanguage("zh-Hans");
}

class HomeStyleChooserOverGuideTest : public hesha::test::LaunchTest {};

TEST_F(HomeStyleChooserOverGuideTest, ConfirmHandsTheStyleToTheDelegateAndLeavesTheGuide) {
  registerFrameScreens();
  auto delegate = launch();
  ASSERT_TRUE(delegate->guidePage());
  auto chooser = std::make_shared<SettingHomePageViewController>();
  window()->addSubview(chooser->view());
  drain();

  ASSERT_TRUE(tapText("商务出行"));
  clock().advance(0.5);
  ASSERT_TRUE(tapText("设置为首页"));
  drain();
  EXPECT_EQ(delegate->selectedPageStyle(), 2);
  EXPECT_FALSE(chooser->view()->superview());
  EXPECT_FALSE(delegate->guidePage());
  EXPECT_TRUE(delegate->getMianNav());
}

}  // namespace
