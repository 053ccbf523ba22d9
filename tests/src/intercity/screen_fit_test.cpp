// What the intercity screens draw fits where it is drawn: the day wheel on
// the screen over the screen that opened it, and the texts of the flight
// form, the day strip and the train rows whole in their labels, in either
// language.
#include <gtest/gtest.h>

#include "platform/render/text_layout.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/window.h"
#include "platform/ui/text_report.h"
#include "src/intercity/AirQueryRootViewController.h"
#include "src/intercity/AirQueryViewController.h"
#include "src/intercity/DayPickers.h"
#include "src/intercity/FlightDynamicsViewController.h"
#include "src/intercity/TrainDetailViewController.h"
#include "src/intercity/TrainEnquiryViewController.h"
#include "src/intercity/TrainSearhResultViewController.h"
#include "src/intercity/TravelResultViewController.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "platform/ui/table_view_cell.h"
#include "tests/src/app/support/text_fit.h"
#include "tests/src/intercity/intercity_test_env.h"

namespace {

using hesha::test::liesWithin;
using hesha::test::showsWholeOnOneLine;
using platform::base::Rect;
using platform::ui::Label;

class ScreenFitTest : public hesha::test::IntercityTest {
 protected:
  void TearDown() override {
    platform::ui::setLanguage("zh-Hans");
    IntercityTest::TearDown();
  }
  // Converts the view's own bounds into window coordinates, so that frames under different
  // superviews, such as the wheel's panel and the tab bar, can be compared on one axis.
  Rect inWindow(const platform::ui::View& view) { return view.convert(view.bounds(), window().get()); }
  // The train list the enquiry opens for a search from 禾沙 to that station, laid out.
  std::shared_ptr<TrainSearhResultViewController> searchTrains(const platform::base::Record& to) {
    // The enquiry is pushed and settled first, so its opening requests are done before both
    // stations are written straight into m_pGetCityDic, without the city picker: key "0" holds the
    // row-0 station and "1" the row-1 station, three texts each.
    auto enquiry = push(std::make_shared<TrainEnquiryViewController>());
    settle(*enquiry);
    enquiry->m_pGetCityDic = {{"0", {"禾沙", "HSQ", "hs"}}, {"1", to}};
    // Settling lets the search reply arrive, and advancing the virtual clock lets the list be
    // pushed before layout. The cast yields null when the list did not open, which every caller
    // asserts against.
    finger().tap(*enquiry->m_pSearchButton);
    settle(*enquiry);
    clock().advance(1);
    layout();
    return std::dynamic_pointer_cast<TrainSearhResultViewController>(nav_->topViewController());
  }
  // The wheel's panel, its buttons and its rows lie on the screen, over the
  // part of it that the opener's view takes (not under a bar).
  void expectWheelShown(NewDatePicker& wheel, platform::ui::View& opener) {
    // Layout comes first so the frames are those of the just-presented wheel. The opener must
    // itself lie in the window, or checking the parts against it would say nothing about the
    // screen.
    layout();
    EXPECT_TRUE(liesWithin(opener, *window()));
    // The four parts are cast to View pointers so that one list can hold them. ASSERT_TRUE stops
    // on a null part before it is dereferenced.
    for (const platform::ui::View* part : {static_cast<platform::ui::View*>(wheel.pickerBgView.get()),
                                           static_cast<platform::ui::View*>(wheel.okButton().get()),
                                           static_cast<platform::ui::View*>(wheel.cancelButton().get()),
                                           static_cast<platform::ui::View*>(wheel.m_pDatePicker.get())}) {
      ASSERT_TRUE(part);
      EXPECT_TRUE(liesWithin(*part, opener));
    }
  }
};

TEST_F(ScreenFitTest, TheDayWheelLiesWhollyOnTheScreenOverItsOpener) {
  // The train enquiry under the main bar.
  auto enquiry = push(std::make_shared<TrainEnquiryViewController>());
  settle(*enquiry);
  finger().tap(*enquiry->m_pDateButton);
  ASSERT_TRUE(enquiry->datePicker());
  expectWheelShown(*enquiry->datePicker(), *enquiry->view());
  // OK closes the wheel, and popping to the root leaves the stack bare for the flight half of the
  // test.
  finger().tap(*enquiry->datePicker()->okButton());
  nav_->popToRootViewControllerAnimated(false);

  // The flight schedule, between its tab's bar and the tab bar.
  auto home = push(std::make_shared<AirQueryRootViewController>());
  // The root's first tab is itself a navigation controller whose top screen is the flight
  // schedule. Both casts are asserted, since either could fail.
  auto tab = std::dynamic_pointer_cast<platform::ui::NavigationController>(home->viewControllers()[0]);
  ASSERT_TRUE(tab);
  auto schedule = std::dynamic_pointer_cast<FlightDynamicsViewController>(tab->topViewController());
  ASSERT_TRUE(schedule);
  // The tapped text is the schedule's day for the test clock's date in zh-Hans, which TearDown
  // restores after each test.
  ASSERT_TRUE(tapText("2026-03-10 星期二"));
  ASSERT_TRUE(schedule->datePicker());
  expectWheelShown(*schedule->datePicker(), *schedule->view());
  // Lying within its opener is not enough here: the panel's bottom may not pass the tab bar's top,
  // with half a point allowed for rounding.
  EXPECT_LE(inWindow(*schedule->datePicker()->pickerBgView).maxY(), inWindow(*home->tabBar()).minY() + 0.5)
      << "above the tab bar";
}

TEST_F(ScreenFitTest, FormStripAndTrainTextsShowWhole) {
  // Every check runs once per language, and SCOPED_TRACE tags each failure with the language it
  // came from.
  for (const char* language : {"zh-Hans", "en"}) {
    SCOPED_TRACE(language);
    platform::ui::setLanguage(language);

    // The flight form with Wednesday, the longest day name, picked.
    auto form = push(std::make_shared<FlightDynamicsViewController>());
    // The form's own text for today opens its wheel. Choosing row 1 of component 0 and pressing OK
    // picks the next day.
    ASSERT_TRUE(tapText(dayOffsetDisplayText(0)));
    ASSERT_TRUE(form->datePicker());
    form->datePicker()->didSelectRow(*form->datePicker()->m_pDatePicker, 1, 0);
    finger().tap(*form->datePicker()->okButton());
    layout();
    // Sections 0 and 1 are walked row by row. Each cell is laid out before measuring, because
    // showsWholeOnOneLine judges the label's current frame.
    for (int section : {0, 1})
      for (int row = 0; row < form->m_pAirTimeTable->numberOfRowsInSection(section); ++row) {
        auto cell = form->m_pAirTimeTable->cellForRowAtIndexPath({section, row});
        ASSERT_TRUE(cell);
        cell->layoutIfNeeded();
        EXPECT_TRUE(showsWholeOnOneLine(*cell->textLabel()));
        EXPECT_TRUE(showsWholeOnOneLine(*cell->detailTextLabel()));
      }
    nav_->popToRootViewControllerAnimated(false);

    // The strip's seven weekdays and their days of the month.
    auto strip = makeDayStrip(7, 0);
    // The strip is added straight to the window rather than pushed, so it is laid out on its own.
    // It is removed again below so that it cannot cover later screens.
    window()->addSubview(strip->view());
    layout();
    for (int day = 0; day < 7; ++day) {
      auto cell = strip->m_pDataTable->cellForItemAtIndexPath({0, day});
      ASSERT_TRUE(cell) << day;
      // Each day cell holds labels tagged 1111 and 2222. Both must fit their text and stay inside
      // the content view, and the bottom of tag 1111 may not pass the top of tag 2222 by more than
      // half a point.
      for (int tag : {1111, 2222}) {
        auto label = std::dynamic_pointer_cast<Label>(cell->contentView()->viewWithTag(tag));
        ASSERT_TRUE(label);
        EXPECT_TRUE(showsWholeOnOneLine(*label)) << day;
        EXPECT_TRUE(liesWithin(*label, *cell->contentView())) << day << " " << tag;
      }
      EXPECT_LE(cell->contentView()->viewWithTag(1111)->frame().maxY(),
                cell->contentView()->viewWithTag(2222)->frame().minY() + 0.5)
          << "the weekday below the day";
    }
    strip->view()->removeFromSuperview();

    // Train rows as the stand-in server answers them.
    auto list = searchTrains({"哈尔滨", "HBB", "heb"});
    ASSERT_TRUE(list);
    // Section 0 is skipped in the loop below, so at least two sections are required; otherwise the
    // loop would check no train row at all.
    const int sections = list->m_pTrainDataTable->numberOfSections();
    ASSERT_GT(sections, 1);
    for (int section = 1; section < sections; ++section) {
      auto cell = std::dynamic_pointer_cast<TrainSearhResultCell>(
          list->cellForRowAtIndexPath(*list->m_pTrainDataTable, {section, 0}));
      ASSERT_TRUE(cell);
      // These are the row's six labels: number, duration, both stations and both times.
      for (const auto& label : {cell->n_pTrainLab, cell->n_pTimeLab, cell->n_pStartCityLab, cell->n_pEndCityLab,
                                cell->n_pStartTimeLab, cell->n_pEndTimeLab}) {
        ASSERT_TRUE(label);
        EXPECT_TRUE(showsWholeOnOneLine(*label)) << section;
      }
    }
    nav_->popToRootViewControllerAnimated(false);
  }
}

// The train form's day with the longest weekday reads whole in its button;
// the train list's and the airport board's counts are the language's own,
// and the board's top row keeps its letters' feet (a date's slashes, the g
// of "flights"), in either language.
TEST_F(ScreenFitTest, TheTrainFormsDayAndTheCountsReadWholeInTheirLanguage) {
  // The texts each language must show: the weekday in the date button, the end of the train list's
  // summary, and the airport board's exact count.
  struct Case {
    const char* language;
    const char* wednesday;
    const char* trains;
    const char* flights;
  } cases[] = {{"zh-Hans", "星期三", "趟车次", "共0班"}, {"en", "Wednesday", " trains", "Total: 0 flights"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    platform::ui::setLanguage(c.language);
    auto enquiry = push(std::make_shared<TrainEnquiryViewController>());
    settle(*enquiry);
    finger().tap(*enquiry->m_pDateButton);
    ASSERT_TRUE(enquiry->datePicker());
    // The clock's day is a Tuesday: the next is a Wednesday.
    enquiry->datePicker()->didSelectRow(*enquiry->datePicker()->m_pDatePicker, 1, 0);
    finger().tap(*enquiry->datePicker()->okButton());
    layout();
    auto title = enquiry->m_pDateButton->titleLabel();
    EXPECT_NE(title->text().find(c.wednesday), std::string::npos) << title->text();
    // The title must both contain the weekday and not be cut, since a truncated title could still
    // contain a shorter prefix.
    EXPECT_FALSE(platform::ui::cutsText(*title)) << title->text();
    nav_->popToRootViewControllerAnimated(false);

    auto list = searchTrains({"哈尔滨", "HBB", "heb"});
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->summaryText().ends_with(c.trains)) << list->summaryText();
    if (std::string(c.language) == "en") {
      // In English the summary may not keep the Chinese count word anywhere, not just at its end.
      EXPECT_EQ(list->summaryText().find("趟"), std::string::npos);
    }
    nav_->popToRootViewControllerAnimated(false);

    auto board = push(std::make_shared<AirQueryViewController>());
    layout();
    // The board's first row is taken from its table and added to the window so layout sizes it as
    // shown. It is removed afterwards so later screens are not covered.
    auto top = std::dynamic_pointer_cast<AirQueryFirstCell>(board->m_pAirQueryTable->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(top);
    window()->addSubview(top);
    layout();
    EXPECT_EQ(top->_AirportTotalNum->text(), c.flights);
    for (const auto& label : {top->n_pMsgLab, top->_AirportTotalNum, top->n_pStartLab})
      EXPECT_FALSE(platform::ui::cutsText(*label)) << label->text();
    top->removeFromSuperview();
    nav_->popToRootViewControllerAnimated(false);
  }
}

// A duration reads as one: its caption stands whole on its line, just before its text.
void expectCaptionedDuration(const platform::ui::TableViewCell& cell, const Label& duration) {
  // Tags each failure with the duration's text, since several rows call this helper.
  SCOPED_TRACE(duration.text());
  // The caption is the first visible label whose text is the localized "Duration". Hidden labels
  // do not count.
  auto caption = std::static_pointer_cast<Label>(hesha::test::findView(*cell.contentView(), [](const auto& v) {
    auto* label = dynamic_cast<const Label*>(&v);
    return label && label->text() == platform::ui::localized("Duration") && !label->isHidden();
  }));
  ASSERT_TRUE(caption);
  EXPECT_TRUE(showsWholeOnOneLine(*caption));
  // Both rectangles are converted into the content view so that their edges share one coordinate
  // space.
  const Rect value = duration.convert(duration.bounds(), cell.contentView().get());
  const Rect shown = caption->convert(caption->bounds(), cell.contentView().get());
  // The duration's drawn text is taken to end at the label's right edge. For example, with maxX
  // 300 and a measured width of 40, textStart is 260, and the caption's right edge must fall
  // between 248 and 260.5.
  const double textStart =
      value.maxX() - platform::render::measureText(duration.text(), duration.effectiveFont(value.width())).width;
  EXPECT_LE(shown.maxX(), textStart + 0.5);
  EXPECT_GE(shown.maxX(), textStart - 12) << "next to the duration";
  EXPECT_NEAR(shown.midY(), value.midY(), 0.5) << "on its line";
  // The caption may not be pushed past the cell's left edge, which a long localized word could
  // otherwise cause.
  EXPECT_GE(shown.minX(), 0);
}

// The details' duration is captioned as well: whole, above it in its own
// column, so that it does not read as a third time of day; none without a duration.
TEST_F(ScreenFitTest, TrainDetailsCaptionTheirDuration) {
  for (const char* language : {"zh-Hans", "en"}) {
    SCOPED_TRACE(language);
    platform::ui::setLanguage(language);
    // The empty duration checks the other branch: no caption at all.
    for (const std::string duration : {"06:25", ""}) {
      SCOPED_TRACE("duration '" + duration + "'");
      auto details = std::make_shared<TrainDetailViewController>();
      // The departure time is also "06:25", so two labels share the duration's text.
      details->getTrainDetail({{"trainNo", "D2289"}, {"stPlace", "禾沙"}, {"stTime", "06:25"},
                               {"edPlace", "上海虹桥"}, {"edTime", "12:50"}, {"dura", duration}});
      push(details);
      layout();
      auto cell = details->m_pTrainDetailTable->cellForRowAtIndexPath({0, 0});
      ASSERT_TRUE(cell);
      cell->layoutIfNeeded();
      // Finds the first visible label in the content view that meets pred.
      auto labelWhere = [&](const std::function<bool(const Label&)>& pred) {
        return std::static_pointer_cast<Label>(hesha::test::findView(*cell->contentView(), [&](const auto& v) {
          auto* label = dynamic_cast<const Label*>(&v);
          return label && !label->isHidden() && pred(*label);
        }));
      };
      auto caption = labelWhere([](const Label& l) { return l.text() == platform::ui::localized("Duration"); });
      if (duration.empty()) {
        EXPECT_FALSE(caption);
      } else {
        ASSERT_TRUE(caption);
        EXPECT_TRUE(showsWholeOnOneLine(*caption));
        EXPECT_TRUE(liesWithin(*caption, *cell->contentView()));
        // The duration is the "06:25" in the right-hand column, not the departure.
        auto value = labelWhere([&](const Label& l) { return l.text() == duration && l.frame().minX() > 200; });
        ASSERT_TRUE(value);
        EXPECT_NEAR(caption->frame().minX(), value->frame().minX(), 0.5) << "in the duration's column";
        EXPECT_LE(caption->frame().maxY(), value->frame().minY() + 0.5) << "above it";
      }
      nav_->popToRootViewControllerAnimated(false);
    }
  }
}

TEST_F(ScreenFitTest, ResultRowsCaptionTheirDurationsAndShowCoachStationsWhole) {
  // The screens are registered so that ScreenRegistry::shared().create can build the results
  // screen by class name below.
  registerIntercityScreens();
  for (const char* language : {"zh-Hans", "en"}) {
    SCOPED_TRACE(language);
    platform::ui::setLanguage(language);

    // The train list of a search.
    auto list = searchTrains({"上海", "SHH", "sh"});
    ASSERT_TRUE(list);
    ASSERT_GT(list->m_pTrainDataTable->numberOfSections(), 1);
    for (int section = 1; section < list->m_pTrainDataTable->numberOfSections(); ++section) {
      auto cell = std::dynamic_pointer_cast<TrainSearhResultCell>(
          list->cellForRowAtIndexPath(*list->m_pTrainDataTable, {section, 0}));
      ASSERT_TRUE(cell && cell->n_pTimeLab);
      cell->layoutIfNeeded();
      expectCaptionedDuration(*cell, *cell->n_pTimeLab);
    }
    nav_->popToRootViewControllerAnimated(false);

    // The intercity results of a trip from 禾沙 to 上海: the trains, then the coaches.
    auto results = std::dynamic_pointer_cast<TravelResultViewController>(
        ScreenRegistry::shared().create(TravelResultTarget::kClassName));
    ASSERT_TRUE(results);
    TravelResultTarget& trip = *results;
    // Both cities are set through the TravelResultTarget interface before the push, then settle
    // lets the results load.
    trip.setStartCity("禾沙市");
    trip.setEndCity("上海市");
    push(results);
    settle(*results);
    auto table = results->m_pListMethodTable;
    ASSERT_GT(table->numberOfSections(), 1);
    // Section 0 is skipped here as in the train list; every later section's first row is a train
    // row with a duration.
    for (int section = 1; section < table->numberOfSections(); ++section) {
      auto cell = std::dynamic_pointer_cast<TrainRusultCell>(results->cellForRowAtIndexPath(*table, {section, 0}));
      ASSERT_TRUE(cell && cell->duraLab);
      cell->layoutIfNeeded();
      expectCaptionedDuration(*cell, *cell->duraLab);
    }
    // The coach tab is found by its tag, kFirstTabTag plus kCoaches. Draining and settling let the
    // coach reply reload the table before it is counted.
    finger().tap(*results->btnBgView->viewWithTag(TravelResultViewController::kFirstTabTag +
                                                  TravelResultViewController::kCoaches));
    drain();
    settle(*results);
    ASSERT_GT(table->numberOfSections(), 0);
    bool longestName = false;
    // Coach rows start at section 0, so every section is checked.
    for (int section = 0; section < table->numberOfSections(); ++section) {
      auto cell = std::dynamic_pointer_cast<BusRusultCell>(results->cellForRowAtIndexPath(*table, {section, 0}));
      ASSERT_TRUE(cell);
      cell->layoutIfNeeded();
      // Records whether any shown coach leaves from the longest station name, so the widest text
      // was among the rows checked.
      longestName = longestName || cell->startStationLab->text() == "禾沙汽车客运中心";
      std::vector<std::shared_ptr<Label>> shown;
      // Only direct subviews that are labels with non-empty text are collected; at least six are
      // required.
      for (const auto& sub : cell->contentView()->subviews())
        if (auto label = std::dynamic_pointer_cast<Label>(sub); label && !label->text().empty()) shown.push_back(label);
      ASSERT_GE(shown.size(), 6u);
      for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(showsWholeOnOneLine(*shown[i])) << section;
        EXPECT_TRUE(liesWithin(*shown[i], *cell->contentView()));
        // Each pair is compared once (j > i), and no two shown labels may overlap.
        for (size_t j = i + 1; j < shown.size(); ++j)
          EXPECT_FALSE(shown[i]->frame().intersects(shown[j]->frame()))
              << shown[i]->text() << " over " << shown[j]->text();
      }
    }
    EXPECT_TRUE(longestName) << "a coach from the longest station name was shown";
    nav_->popToRootViewControllerAnimated(false);
  }
}

}  // namespace
