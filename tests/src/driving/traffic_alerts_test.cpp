// The traffic alerts list against a scripted user server: the page each
// action asks for, the rows it leaves, the toast or alert it shows, the
// numbered-request races, and how a card looks.
#include <gtest/gtest.h>

#include "platform/ui/label.h"
#include "platform/ui/progress_hud.h"
#include "src/Network/ApiClient.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/Widgets/PullRefreshView.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/driving/DrivingRegistration.h"
#include "src/driving/TrafficAlertsViewController.h"
#include "src/driving/TrafficRules.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {
namespace {

using platform::base::Color;
using platform::base::Record;

// A page of n alerts whose texts start with tag.
std::string page(const std::string& tag, int n) {
  Record list = Record::array();
  for (int i = 0; i < n; ++i)
    list.push_back({{"atcTypeName", "交通事故"},
                    {"fontCol", "E53935"},
                    {"updateDate", "2026-12-13 08:00"},
                    {"atcContent", fmt::format("{}-{}", tag, i)}});
  return Record({{"success", 1}, {"dataList", list}}).dump();
}
const char* kNoMore = R"({"success":0,"message":"No more."})";

FakeReply held(std::string body) {
  auto r = FakeReply::json(std::move(body));
  r.hold = true;
  return r;
}

class TrafficAlertsTest : public MapScreenTest {
 protected:
  void SetUp() override {
    MapScreenTest::SetUp();
    // The fake server's base URL plus the "hesha" segment; path() builds request paths under the
    // same "/hesha/" prefix.
    config_["HttpServerUserAddr"] = user_.baseUrl() + "hesha";
    reinstallFactory();
    // Registration comes after the factory is reinstalled, so open() can create the screen by its
    // class name through ScreenRegistry.
    registerTrafficScreens();
  }
  void TearDown() override {
    // The screen is released before the base teardown.
    screen_.reset();
    MapScreenTest::TearDown();
  }
  // The one path the alerts screen posts to: the configured query under "/hesha/", or bare
  // "/hesha/" when the config has no query.
  std::string path() { return "/hesha/" + factory()->getLocalCfg()->getTrafficAlertsQuery().value_or(""); }
  // Tests script a reply just before each action, so the latest scripted body is what the next
  // request gets.
  void script(std::string body) { user_.on(path(), FakeReply::json(std::move(body))); }

  void open() {
    screen_ = std::dynamic_pointer_cast<TrafficAlertsViewController>(
        ScreenRegistry::shared().create(TrafficAlertsViewController::kClassName));
    // A failed ASSERT here only returns from open(); the test body goes on without a screen.
    ASSERT_TRUE(screen_);
    push(screen_);
    settle();
  }
  // Every request sent has come back and been handed over.
  void settle() {
    auto client = ApiClient::sharedClient();
    // Fails the test if requests are still out when waitFor gives up, so a held reply must be
    // released before settle() is called.
    ASSERT_TRUE(waitFor([&] { return client->requestsInFlight() == 0; }));
    // Drained twice, so work queued while the first drain runs has also run before the checks.
    drain();
    drain();
  }
  std::vector<RecordedRequest> sent() {
    std::vector<RecordedRequest> out;
    // Only requests to the alerts path, in the order the fake received them; the fake keeps them
    // for the whole test, across cases.
    for (auto& r : user_.requests())
      if (r.path == path()) out.push_back(r);
    return out;
  }
  void pullUp() {
    screen_->loadMoreAlerts();
    settle();
  }
  void pullDown() {
    screen_->refreshAlerts();
    settle();
  }
  std::vector<std::string> pagesAsked() {
    std::vector<std::string> out;
    // The pageIndex form field of each request, in order, as strings such as "1".
    for (auto& r : sent()) out.push_back(r.formValue("pageIndex"));
    return out;
  }
  // Returns "" rather than indexing an empty list, so waitFor can poll it before any rows have
  // arrived.
  std::string firstRow() { return screen_->alerts().empty() ? "" : screen_->alerts()[0].content; }
  bool toastShows(const std::string& text) {
    // Matches only HUDs visible over the navigation view, and only on the exact label text.
    for (auto& hud : platform::ui::ProgressHUD::visibleHUDs(*nav_->view()))
      if (hud->labelText() == text) return true;
    return false;
  }

  FakeHttpServer user_;
  std::shared_ptr<TrafficAlertsViewController> screen_;
};

TEST_F(TrafficAlertsTest, TheFirstPageAsksPageOneOfTenWithNothingElse) {
  script(page("a", 10));
  open();
  ASSERT_EQ(sent().size(), 1u);
  const auto form = sent()[0].form;
  // The form must be exactly these two pairs; any extra field, such as a user id, fails the check.
  EXPECT_EQ(form, (RecordedRequest::Pairs{{"pageIndex", "1"}, {"pageSize", "10"}})) << "no identity goes along";
  EXPECT_EQ(screen_->alerts().size(), 10u);
  EXPECT_EQ(screen_->table()->numberOfRowsInSection(0), 10);
  EXPECT_EQ(platform::ui::localized(screen_->title()), "Traffic alerts");
  // The first page is loaded through the header, so its reply must also stop the header's spinner.
  EXPECT_FALSE(screen_->header()->isRefreshing()) << "the reply ends the header's refresh";
}

// Each sequence of actions, with the replies scripted before each: the pages
// asked, the rows left, what the user was told.
TEST_F(TrafficAlertsTest, ActionSequencesAskTheRightPageAndKeepTheRightRows) {
  enum Act { Up, Down };
  struct Step {
    Act act;
    // An empty reply is scripted as a dropped connection rather than as a body.
    std::string reply;  // "" : the connection drops
  };
  struct Case {
    const char* name;
    std::string first;
    std::vector<Step> steps;
    // The expected tail of pagesAsked(): requests from earlier cases stay on the fake, so only the
    // last pages.size() entries are compared.
    std::vector<std::string> pages;
    size_t rows;
    // nullptr means the toast is not checked; alert says whether a failure alert should be up at
    // the end.
    const char* toast;
    bool alert;
  };
  // For example, in "non-success, then pull-up", page 3 answers "No more." twice, so page 3 is
  // asked again: the page number only moves on when a page is returned, and the rows stay at 10 +
  // 10 = 20.
  const std::vector<Case> cases = {
      {"two pull-ups", page("a", 10), {{Up, page("b", 10)}, {Up, page("c", 3)}}, {"1", "2", "3"}, 23, nullptr, false},
      {"non-success, then pull-up",
       page("a", 10),
       {{Up, page("b", 10)}, {Up, kNoMore}, {Up, kNoMore}},
       {"1", "2", "3", "3"},
       20,
       "No more.",
       false},
      {"failure, then pull-up", page("a", 10), {{Up, ""}, {Up, page("b", 2)}}, {"1", "2", "2"}, 12, nullptr, true},
      {"pull-down after three pages",
       page("a", 10),
       {{Up, page("b", 10)}, {Up, page("c", 10)}, {Down, page("d", 10)}},
       {"1", "2", "3", "1"},
       10,
       nullptr,
       false},
      {"nothing at all", kNoMore, {}, {"1"}, 0, "No more.", false},
      {"failure on page one stays on page one", "", {{Up, page("a", 1)}}, {"1", "1"}, 1, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripts one reply: either a dropped connection for "" or a JSON body.
    auto reply = [&](const std::string& body) {
      if (body.empty()) {
        FakeReply r;
        r.drop = true;
        user_.on(path(), r);
      } else {
        script(body);
      }
    };
    reply(c.first);
    open();
    for (const auto& s : c.steps) {
      reply(s.reply);
      s.act == Up ? pullUp() : pullDown();
    }
    const auto asked = pagesAsked();
    ASSERT_GE(asked.size(), c.pages.size());
    // Takes the last c.pages.size() entries. For "failure, then pull-up" that is {"1", "2", "2"}:
    // the dropped page 2 is asked for again on the next pull-up.
    EXPECT_EQ(std::vector<std::string>(asked.end() - long(c.pages.size()), asked.end()), c.pages);
    EXPECT_EQ(screen_->alerts().size(), c.rows);
    // Even a failure on page one must leave the page number at 1 or above.
    EXPECT_GE(screen_->pageNum(), 1);
    if (c.toast) {
      EXPECT_TRUE(toastShows(platform::ui::localized(c.toast)));
    }
    // alerts() here is the fixture's list of open alert dialogs, not the screen's rows.
    EXPECT_EQ(!alerts().empty(), c.alert);
    if (c.alert) {
      // Index 1 is the alert's message text; the failure text is the same whatever the action.
      EXPECT_EQ(alertTexts()[1], "Network failure. Server connection lost.");
    }
    while (!alerts().empty()) tapAlertButton(0);
    nav_->popToRootViewControllerAnimated(false);
    drain();
    clock().advance(2);
    screen_.reset();
  }
}

TEST_F(TrafficAlertsTest, APullDownSupersedesARequestInFlightAndAPullUpWaits) {
  script(page("a", 10));
  open();
  // A pull-up goes out and hangs.
  user_.on(path(), held(page("late", 10)));
  screen_->loadMoreAlerts();
  // The pull-up is out and held: requestsInFlight stays non-zero until releaseAll, so settle()
  // cannot be used here.
  ASSERT_TRUE(user_.waitForHeld(1));
  // A second pull-up while it is out asks nothing.
  screen_->loadMoreAlerts();
  // Two requests: page one from open() and the held pull-up. The second loadMoreAlerts sent
  // nothing.
  EXPECT_EQ(sent().size(), 2u);
  // A pull-down goes out at once and answers first.
  script(page("fresh", 10));
  screen_->refreshAlerts();
  // Polls the rows instead of calling settle(), because the held pull-up still counts as in
  // flight.
  ASSERT_TRUE(waitFor([&] { return firstRow() == "fresh-0"; }));
  // The superseded reply comes late and is dropped: no rows of it, no page rolled back.
  user_.releaseAll();
  // The held page-2 reply now arrives after the refresh; it must add no rows and must not move the
  // page number to 2.
  settle();
  EXPECT_EQ(screen_->alerts().size(), 10u);
  EXPECT_EQ(firstRow(), "fresh-0");
  EXPECT_EQ(screen_->pageNum(), 1);
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "1"}));
}

TEST_F(TrafficAlertsTest, APullUpWhileAPullDownIsOutIsIgnored) {
  script(page("a", 10));
  open();
  user_.on(path(), held(page("b", 10)));
  screen_->refreshAlerts();
  ASSERT_TRUE(user_.waitForHeld(1));
  screen_->loadMoreAlerts();
  // The footer never starts refreshing, so the pull-up leaves no spinner behind.
  EXPECT_FALSE(screen_->footer()->isRefreshing());
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "1"}));
  user_.releaseAll();
  // Once released, the held refresh replaces the rows with its 10 and keeps the page number at 1.
  ASSERT_TRUE(waitFor([&] { return screen_->alerts().size() == 10; }));
  EXPECT_EQ(screen_->pageNum(), 1);
}

TEST_F(TrafficAlertsTest, AFingerPullsDownToRefreshAndUpToLoadMore) {
  script(page("a", 10));
  open();
  auto table = screen_->table();
  // The table's bounds in window coordinates, so that finger positions line up with the table on
  // screen.
  const auto frame = table->convert(table->bounds(), nullptr);
  script(page("b", 10));
  finger().touchDown({160, frame.minY() + 20});
  // A drag in 10-point steps from near the top to 5 points above the bottom: a pull-down that
  // refreshes page one.
  for (double y = frame.minY() + 30; y < frame.maxY() - 5; y += 10) finger().touchMove({160, y});
  finger().touchUp();
  settle();
  EXPECT_EQ(firstRow(), "b-0");
  // Lets the header's refresh run its course before the table is scrolled to the end for the
  // pull-up.
  clock().advance(2);
  table->setContentOffset(table->maxContentOffset());
  script(page("c", 10));
  // A slow drag upward from the bottom while the table sits at its largest offset triggers the
  // load-more footer.
  finger().slowDrag({160, frame.maxY() - 10}, {160, frame.minY() + 5});
  settle();
  EXPECT_EQ(screen_->alerts().size(), 20u);
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "1", "2"}));
}

TEST_F(TrafficAlertsTest, TheBadgeTakesTheAlertsColourAndTheRowFitsItsText) {
  // Cases: a six-digit hex fontCol gives that colour; a missing field or the text "(null)" gives
  // grey 94; text that is not hex gives black.
  for (auto [fontCol, colour] : {std::pair<Record, Color>{"E53935", Color::rgba(0xE5, 0x39, 0x35)},
                                 {Record(), Color::rgba(94, 94, 94)},
                                 {"(null)", Color::rgba(94, 94, 94)},
                                 {"red", Color::black()}}) {
    Record alert = {{"atcTypeName", "公告"}};
    // A null Record stands for "no fontCol field at all", as opposed to the text "(null)".
    if (!fontCol.is_null()) alert["fontCol"] = fontCol;
    // In whole steps of 255, as the colour was written.
    auto steps = [](Color c) {
      // Components are compared as whole 0–255 steps, so float rounding cannot fail the check. For
      // example, 0xE5 is 229, and 229/255 × 255 rounds back to 229.
      return std::tuple(std::lround(c.r * 255), std::lround(c.g * 255), std::lround(c.b * 255));
    };
    const auto read = driving::TrafficAlert::fromRecord(alert);
    ASSERT_TRUE(read) << fontCol.dump();
    EXPECT_EQ(steps(driving::alertBadgeColour(*read)), steps(colour)) << fontCol.dump();
  }

  std::string longText;
  for (int i = 0; i < 12; ++i) longText += "禾中区中山路与解放路交叉口由西向东方向发生交通事故，";
  Record list = Record::array({{{"atcTypeName", "交通事故"}, {"fontCol", "E53935"}, {"atcContent", "短"}},
                               {{"atcTypeName", "公告"}, {"atcContent", longText}}});
  script(Record({{"success", 1}, {"dataList", list}}).dump());
  open();
  auto table = screen_->table();
  for (int row = 0; row < 2; ++row) {
    const double h = TrafficAlertsViewController::textHeight(platform::base::textOf(list[size_t(row)], "atcContent"));
    // Each row is as tall as its text's height plus a fixed 65 points.
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, row}).height(), h + 65) << row;
  }
  // Twelve copies of the long sentence wrap over many lines, so row 1 must be more than four times
  // as tall as the one-character row 0.
  EXPECT_GT(table->rectForRowAtIndexPath({0, 1}).height(), 4 * table->rectForRowAtIndexPath({0, 0}).height());
  layout();
  EXPECT_TRUE(sees("交通事故"));
  auto badge = findText("公告");
  ASSERT_TRUE(badge);
  // The second alert has no fontCol, so its badge takes the default grey.
  EXPECT_EQ(badge->backgroundColor(), Color::rgba(94, 94, 94));
}

TEST_F(TrafficAlertsTest, TheFirstPageRestsWithThePullHeaderOutOfSight) {
  // The first page answers while the header is still sliding into view to show
  // it is loading; once everything has settled, no pull is left on show.
  script(page("a", 10));
  open();
  // Gives the header's slide time to finish before the offset and visible texts are checked.
  clock().advance(2);
  layout();
  auto table = screen_->table();
  EXPECT_EQ(table->contentOffset().y, table->minContentOffset().y) << "the first card at the top";
  EXPECT_FALSE(sees(platform::ui::localized("Pull down to refresh")));
  EXPECT_FALSE(sees(platform::ui::localized("Loading...")));
  EXPECT_TRUE(sees("a-0"));
}

}  // namespace
}  // namespace hesha::test
