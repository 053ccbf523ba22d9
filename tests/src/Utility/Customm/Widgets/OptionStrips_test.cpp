// Option strips, the folding option panel and radio buttons.
#include <gtest/gtest.h>

#include <any>
#include <cmath>

#include "platform/base/notification_center.h"
#include "platform/render/image.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/nib.h"
#include "platform/ui/snapshot.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/CommSelectOption.h"
#include "src/Utility/Customm/Widgets/RadioButton.h"
#include "src/Utility/Customm/Widgets/TelescopicOptions.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/src/Utility/Customm/Widgets/widget_pixels.h"
#include "tests/src/app/support/text_fit.h"

using namespace platform::ui;
using platform::base::Color;
using platform::base::Rect;
using platform::render::imageNamed;

namespace {

struct Page : BasicViewController {
  std::vector<std::string> reports;
  void listen() {
    actions().add("targetOptionEvent",
                  [this](Object& sender) { reports.push_back(static_cast<CommSelectOption&>(sender).selectedText()); });
  }
};

class OptionStripTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::render::setImageSearchPath(hesha::test::resourcesDir());
    page = std::make_shared<Page>();
    window->setRootViewController(page);
    window->layoutIfNeeded();
  }
  std::shared_ptr<Button> tab(int tag) { return std::dynamic_pointer_cast<Button>(page->view()->viewWithTag(tag)); }
  std::shared_ptr<Page> page;
};

TEST_F(OptionStripTest, ImageTabsShareTheWidthAndShowTheChosenOne) {
  auto strip = CommSelectOption::initWihtUI(page, 0, {"公交", "站点", "自行车"}, 5);
  strip->setPSender(page);
  strip->setPSel("targetOptionEvent");
  page->listen();
  const double third = 320.0 / 3;
  for (int i = 0; i < 3; ++i) {
    auto button = tab(300 + i);
    ASSERT_TRUE(button);
    EXPECT_NEAR(button->frame().origin.x, i * third, 1e-3);
    EXPECT_NEAR(button->frame().size.width, third, 1e-3);
    EXPECT_EQ(button->frame().origin.y, 5);
    EXPECT_EQ(button->frame().size.height, 30);
  }
  EXPECT_EQ(tab(300)->backgroundImage(ControlState::Normal), imageNamed("tab_select_11"));
  EXPECT_EQ(tab(300)->titleColor(ControlState::Normal), Color::white());
  EXPECT_EQ(tab(301)->backgroundImage(ControlState::Highlighted), imageNamed("tab_select_12"));
  EXPECT_TRUE(page->reports.empty());  // the initial choice is not reported

  finger->tap(*tab(302));
  finger->tap(*tab(302));
  EXPECT_EQ(page->reports, (std::vector<std::string>{"2", "2"}));
  const char* normals[] = {"tab_select_01", "tab_select_02", "tab_select_13"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tab(300 + i)->backgroundImage(ControlState::Normal), imageNamed(normals[i]));
    EXPECT_EQ(tab(300 + i)->titleColor(ControlState::Normal), i == 2 ? Color::white() : Color::black());
  }
  EXPECT_EQ(strip->m_iLineMark(), 2);
}

// The screens' tab titles in both languages: each shows whole inside the box
// its tab's picture draws, and where every title fits the shared widths
// (the Chinese strips) the tabs keep them.
TEST_F(OptionStripTest, ImageTabTitlesShowWholeInsideTheBoxesTheirPicturesDraw) {
  const std::vector<std::vector<std::string>> strips = {
      {"公交站点", "地点", "路段"},                // favourites
      {"Quickest", "Less Walk", "Fewer Changes"},  // the transit plans
      {"Shortest", "Cheapest", "Fastest"},         // the driving plans
  };
  const auto isStripInk = [](const Color& c) {  // the pictures' outline and chosen fill, #1AAE9F
    return c.a > 0.5 && std::abs(c.r - 0x1A / 255.0) < 0.1 && std::abs(c.g - 0xAE / 255.0) < 0.1 &&
           std::abs(c.b - 0x9F / 255.0) < 0.1;
  };
  for (const char* language : {"en", "zh-Hans"}) {
    setLanguage(language);
    for (const auto& keys : strips) {
      SCOPED_TRACE(std::string(language) + " " + keys.back());
      page = std::make_shared<Page>();
      window->setRootViewController(page);
      std::vector<std::string> titles;
      for (const auto& key : keys) titles.push_back(localized(key));
      CommSelectOption::initWihtUI(page, 0, titles, 67);
      window->layoutIfNeeded();
      bool shareAlike = true;
      for (int i = 0; i < 3; ++i) {
        auto button = tab(300 + i);
        ASSERT_TRUE(button);
        const auto drawn = hesha::test::boxOf(*platform::ui::snapshot(*button, 2), isStripInk);
        ASSERT_TRUE(drawn) << "tab " << i << " draws nothing";
        EXPECT_TRUE(hesha::test::showsWholeOnOneLine(*button->titleLabel())) << "tab " << i;
        EXPECT_TRUE(hesha::test::liesWithin(*button->titleLabel(), button->convert(drawn->insetBy(2, 2), nullptr)))
            << "tab " << i;
        shareAlike = shareAlike && std::abs(button->frame().size.width - 320.0 / 3) < 1e-3;
      }
      if (std::string(language) == "zh-Hans") {
        EXPECT_TRUE(shareAlike) << "the Chinese strips keep their tabs";
      }
    }
  }
  setLanguage("zh-Hans");
}

TEST_F(OptionStripTest, TitledStripSlidesItsUnderlineUnderTheTappedTitle) {
  auto strip = CommSelectOption::initWihtUI(page, 1, {"一", "二", "三", "四"}, 0);
  strip->setPSender(page);
  strip->setPSel("targetOptionEvent");
  page->listen();
  auto line = strip->m_pLineLab();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->frame(), (Rect{15, 38, 50, 4}));
  EXPECT_EQ(tab(4000)->titleColor(ControlState::Normal), Color::rgba(87, 151, 222));

  finger->tap(*tab(4001));
  EXPECT_EQ(page->reports, std::vector<std::string>{"1"});
  EXPECT_EQ(tab(4001)->titleColor(ControlState::Normal), Color::rgba(87, 151, 222));
  EXPECT_EQ(tab(4000)->titleColor(ControlState::Normal), Color::rgba(155, 155, 155));
  clock().advance(0.1);
  EXPECT_LT(line->presentation().center.x, tab(4001)->center().x);
  clock().advance(0.1);
  EXPECT_EQ(line->presentation().center.x, tab(4001)->center().x);
  EXPECT_EQ(line->center().y, 40);
}

TEST_F(OptionStripTest, ReceiverWithoutTheOperationStillSeesTheTabsChange) {
  auto strip = CommSelectOption::initWihtUI(page, 0, {"a", "b"}, 5);
  strip->setPSender(page);
  strip->setPSel("noSuchOperation");
  page->listen();
  finger->tap(*tab(301));
  EXPECT_TRUE(page->reports.empty());
  EXPECT_EQ(tab(301)->backgroundImage(ControlState::Normal), imageNamed("tab_select_12"));
  // Another type makes no controls.
  CommSelectOption::initWihtUI(page, 7, {"x"}, 5);
  EXPECT_EQ(tab(300)->currentTitle(), "a");
}

class TelescopicTest : public OptionStripTest {
 protected:
  std::shared_ptr<TelescopicOptions> strip(int options) {
    // Placed by the map's interface file, as the maps do.
    std::shared_ptr<TelescopicOptions> s;
    page->outlets().bind("m_pTelescopicOptions", s);
    auto nib = Nib::loadText(R"({"root": {"class": "View", "frame": [0, 0, 320, 504], "subviews": [
        {"class": "TelescopicOptions", "frame": [0, 64, 320, 110], "outlet": "m_pTelescopicOptions"}]}})",
                             *page);
    EXPECT_TRUE(nib.ok()) << nib.error;
    if (!s) return nullptr;
    page->view()->addSubview(nib.nib->root());
    std::vector<TelescopicOption> row;
    for (int i = 0; i < options; ++i) row.push_back({imageNamed("map_big"), "选项" + std::to_string(i)});
    s->initListData({row});
    window->layoutIfNeeded();
    return s;
  }
};

TEST_F(TelescopicTest, HandleFoldsToFortyPointsAndUnfoldsAgain) {
  auto s = strip(5);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->panel()->frame(), (Rect{0, 20, 320, 110 - 42.5}));
  EXPECT_EQ(s->handle()->frame(), (Rect{0, 110 - 23.5, 320, 22.5}));
  ASSERT_TRUE(finger->tap(*s->handle()));
  EXPECT_TRUE(s->isUnfolded());  // the mark changes when the fold ends
  clock().advance(0.6);
  EXPECT_FALSE(s->isUnfolded());
  EXPECT_EQ(s->frame(), (Rect{0, 64, 320, 40}));
  EXPECT_EQ(s->n_pTempView()->frame(), (Rect{0, 64 - 110 + 14, 320, 110}));

  s->showSelectView();
  EXPECT_TRUE(s->isUnfolded());  // at once when unfolding
  clock().advance(0.6);
  EXPECT_EQ(s->frame(), (Rect{0, 64, 320, 110}));
  EXPECT_EQ(s->n_pTempView()->frame(), (Rect{0, 0, 320, 110}));
}

TEST_F(TelescopicTest, OptionTapPostsTheButtonWithItsColumnTag) {
  auto s = strip(5);
  ASSERT_TRUE(s);
  std::vector<int> tags;
  auto token = platform::base::NotificationCenter::defaultCenter().addObserver(
      kTelescopicOptionsNotice, [&](const platform::base::Notification& n) {
        tags.push_back(std::any_cast<std::shared_ptr<Button>>(n.object)->tag());
      });
  for (int tag = 100; tag <= 104; ++tag) {
    auto option = s->viewWithTag(tag);
    ASSERT_TRUE(option);
    EXPECT_NEAR(option->frame().origin.x, (tag - 100) * 64.0, 1e-9);
    finger->tap(*option);
  }
  platform::base::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(tags, (std::vector<int>{100, 101, 102, 103, 104}));
}

class RadioTest : public hesha::test::UiTest {
 protected:
  void TearDown() override {
    RadioButton::removeAllObserver();
    UiTest::TearDown();
  }
  struct Observer : RadioButtonDelegate {
    std::vector<std::pair<unsigned, std::string>> told;
    void radioButtonSelectedAtIndex(unsigned index, const std::string& group) override {
      told.emplace_back(index, group);
    }
  };
  std::shared_ptr<RadioButton> place(const std::string& group, unsigned index) {
    auto b = RadioButton::initWithGroupId(group, index);
    b->setFrame(Rect{10 + 40.0 * (window->subviews().size()), 100, 30, 30});
    window->addSubview(b);
    return b;
  }
};

TEST_F(RadioTest, SelectingOneDeselectsItsGroupAndTellsTheObserver) {
  auto observer = std::make_shared<Observer>();
  RadioButton::addObserver(observer, "type");
  auto first = place("type", 0), second = place("type", 1), other = place("other", 0);
  other->setSelected(true);
  first->setSelected(true);  // a page's own choice tells nobody
  EXPECT_TRUE(observer->told.empty());

  finger->tap(*second);
  finger->tap(*second);
  EXPECT_FALSE(first->isSelected());
  EXPECT_TRUE(second->isSelected());
  EXPECT_TRUE(other->isSelected());
  using Told = std::vector<std::pair<unsigned, std::string>>;
  EXPECT_EQ(observer->told, (Told{{1, "type"}, {1, "type"}}));

  // No observer or no group id changes nothing; a new observer replaces the old one.
  RadioButton::addObserver(nullptr, "type");
  RadioButton::addObserver(std::make_shared<Observer>(), "");
  finger->tap(*first);
  EXPECT_EQ(observer->told.size(), 3u);
  auto newer = std::make_shared<Observer>();
  RadioButton::addObserver(newer, "type");
  finger->tap(*second);
  EXPECT_EQ(observer->told.size(), 3u);
  EXPECT_EQ(newer->told, (Told{{1, "type"}}));
}

TEST_F(RadioTest, GroupSkipsButtonsAndObserversThatHaveGone) {
  auto observer = std::make_shared<Observer>();
  RadioButton::addObserver(observer, "type");
  auto kept = place("type", 0);
  auto gone = place("type", 1);
  gone->setSelected(true);
  gone->removeFromSuperview();
  std::weak_ptr<RadioButton> weakGone = gone;
  gone.reset();
  EXPECT_TRUE(weakGone.expired());  // the group does not keep it alive

  finger->tap(*kept);
  EXPECT_TRUE(kept->isSelected());
  EXPECT_EQ(observer->told.size(), 1u);
  observer.reset();
  kept->setSelected(false);
  finger->tap(*kept);  // the observer has gone: selected silently
  EXPECT_TRUE(kept->isSelected());

  // Forgetting a group's buttons leaves them as they are, outside the group.
  auto again = place("type", 2);
  RadioButton::removeObserverForGroupId("type");
  again->setSelected(true);
  EXPECT_TRUE(kept->isSelected());
}

}  // namespace
