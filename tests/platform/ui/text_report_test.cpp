// The text report finds what a reader would miss: a text cut short, a
// descender clipped by its label, texts drawn into each other, a field's
// placeholder, a tab's or a segment's title too long for it, and a note over
// a row's text; and it leaves alone what reads whole.
#include "platform/ui/text_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/label.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/tab_bar_item.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_field.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Rect;
using platform::render::Font;

namespace {

class TextReportTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    screen = makeView<View>(Rect{0, 0, 320, 568});
    window->addSubview(screen);
  }

  std::shared_ptr<Label> label(const std::string& text, Rect frame, Font font = Font::system(15)) {
    auto l = makeView<Label>(frame);
    l->setText(text);
    l->setFont(font);
    screen->addSubview(l);
    return l;
  }

  // Each fault as the tour prints it.
  std::vector<std::string> faults() {
    window->layoutIfNeeded();
    std::vector<std::string> lines;
    for (const auto& fault : textFaults(*window)) lines.push_back(describe(fault));
    return lines;
  }

  std::shared_ptr<View> screen;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  return all;
}

// A label's letters whole or not, by the letters: a descender reaches below
// a label lower than its line, while Chinese characters and capitals in the
// same label keep within it.
TEST_F(TextReportTest, ALabelCutsItsTextByWhatItsLettersLose) {
  struct Case {
    const char* text;
    Rect frame;
    Font font;
    bool cut;
  } cases[] = {
      // The home-style chooser's title: bold 24 in a 30-point label.
      {"YueCheng Hesha", {10, 30, 300, 30}, Font::boldSystem(24), true},
      {"YueCheng Hesha", {10, 30, 300, 36}, Font::boldSystem(24), false},
      {"禾沙", {10, 30, 300, 30}, Font::boldSystem(24), false},
      {"HESHA", {10, 30, 300, 30}, Font::boldSystem(24), false},
      // The train form's date: too long for its button's title.
      {"2026-12-16 Wednesday", {10, 30, 153, 26}, Font::system(15), true},
      {"2026-12-16 星期三", {10, 30, 153, 26}, Font::system(15), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.frame.height()));
    auto l = label(c.text, c.frame, c.font);
    EXPECT_EQ(cutsText(*l), c.cut);
    EXPECT_EQ(faults().size(), c.cut ? 1u : 0u);
    l->removeFromSuperview();
  }
}

TEST_F(TextReportTest, TextsOfOneScreenDrawnIntoEachOtherOverlap) {
  label("Departure Date", {50, 100, 140, 24});
  label("2026-01-07", {150, 100, 120, 24});
  const auto found = faults();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rfind("overlap \"Departure Date\" / \"2026-01-07\"", 0), 0u) << found[0];
}

// Texts that controls draw themselves are read as they draw them.
TEST_F(TextReportTest, ControlsTextsAreLookedAt) {
  auto field = makeView<TextField>(Rect{20, 100, 120, 30});
  field->setPlaceholder("Enter the start of your journey");
  screen->addSubview(field);
  auto tabs = makeView<TabBar>(Rect{0, 200, 320, TabBar::kHeight});
  std::vector<std::shared_ptr<TabBarItem>> items;
  for (const char* title : {"Public transport and everything else", "Driving"}) {
    items.push_back(std::make_shared<TabBarItem>());
    items.back()->setTitle(title);
  }
  tabs->setItems(items);
  screen->addSubview(tabs);
  auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"Arrivals", "Departures this morning"});
  segments->setFrame({20, 300, 200, 30});
  screen->addSubview(segments);
  const auto found = faults();
  for (const char* text :
       {"Enter the start of your journey", "Public transport and everything else", "Departures this morning"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                            [&](const std::string& line) { return line.rfind(std::string("cut \"") + text, 0) == 0; }));
  }
  EXPECT_EQ(found.size(), 3u) << joined(found);

  // Short enough, they read whole.
  field->setPlaceholder("Start");
  items[0]->setTitle("Bus");
  segments->setTitle("Departures", 1);
  EXPECT_TRUE(faults().empty()) << joined(faults());
}

TEST_F(TextReportTest, ANoteOverARowsTextCoversIt) {
  auto row = makeView<TableViewCell>(Rect{0, 250, 320, 44});
  row->textLabel()->setText("Rate Us");
  row->textLabel()->setTextAlignment(platform::render::TextAlignment::Center);
  screen->addSubview(row);
  auto note = ProgressHUD::showText(screen, "Shared.");
  clock().advance(ProgressHUD::kFadeDuration);
  const auto found = faults();
  ASSERT_EQ(found.size(), 1u) << joined(found);
  EXPECT_EQ(found[0].rfind("covered \"Rate Us\" by \"Shared.\"", 0), 0u) << found[0];

  // Moved clear of the row, the note covers nothing.
  note->moveClearOfContent();
  EXPECT_TRUE(faults().empty());
}

}  // namespace
