// What a screen shows for each case of a reply: one table of cases and
// shows, read off what the user sees (the alert, the prompt, the toast).
#include "src/Utility/Customm/Widgets/ReplyShows.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/ui/alert_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/MainNavigationController.h"
#include "src/Utility/Customm/Widgets/ToolkitScreenServices.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Record;
using platform::net::Error;
namespace code = platform::net::error_code;

namespace {

class ReplyShowsTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    setLanguage("en");
    installToolkitScreenServices();
    home = std::make_shared<BasicViewController>();
    nav = makeMainNavigationController(home);
    window->setRootViewController(nav);
    screen = std::make_shared<BasicViewController>();
    nav->pushViewController(screen, false);
  }
  void TearDown() override {
    dismissAll();
    setScreenServices(nullptr);
    UiTest::TearDown();
  }
  void dismissAll() {
    for (auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    ProgressHUD::hideHUDForView(*nav->view(), false);
  }
  // What the user sees now: "alert:<message>[:<tag>]", "toast:<text>" or "".
  std::string seen() {
    if (auto alerts = AlertView::visibleAlerts(); !alerts.empty()) {
      const auto& alert = alerts.back();
      std::string text = "alert:" + alert->message();
      if (alert->tag() == ExamplesOfobjects::kLoginOutStayTag) text += ":stay";
      if (alert->tag() == ExamplesOfobjects::kLoginOutLeaveTag) text += ":leave";
      return text;
    }
    if (auto huds = ProgressHUD::visibleHUDs(*nav->view()); !huds.empty()) return "toast:" + huds.back()->labelText();
    return "";
  }
  std::shared_ptr<BasicViewController> home, screen;
  std::shared_ptr<NavigationController> nav;
};

TEST_F(ReplyShowsTest, EachCaseShowsWhatTheScreenGaveIt) {
  const ReplyShows shows{
      .cancelled = ReplyShow::toast(AlertText::asIs("cancelled")),
      .failed = ReplyShow::networkAlert(Account::NetworkAlert::ConnectionLost),
      .empty = ReplyShow::alert(AlertText::asIs("empty")),
      .lapsed = ReplyShow::loginPromptLeaving(),
      .refused = ReplyShow::serverMessage("Search failed."),
  };
  const ReplyShows defaults{};
  struct Row {
    const char* what;
    int error;
    const char* reply;
    const ReplyShows* shows;
    std::string seen;
    bool reads;
  };
  const std::string lost = "alert:" + localized(Account::kConnectionLostText);
  const std::string tryLater = "alert:" + localized(Account::kNetworkFailureText);
  const std::string prompt = "alert:" + std::string(ExamplesOfobjects::kLoginOutMessage);
  const Row rows[] = {
      {"cancelled", code::kCancelled, "{}", &shows, "toast:cancelled", false},
      {"failed", code::kTimedOut, "{}", &shows, lost, false},
      {"empty", 0, "{}", &shows, "alert:empty", false},
      {"lapsed", 0, R"({"timeout": 1})", &shows, prompt + ":leave", false},
      {"refused with words", 0, R"({"success": 0, "message": "已满"})", &shows, "alert:已满", false},
      {"refused without words", 0, R"({"success": 0})", &shows, "alert:" + localized("Search failed."), false},
      {"ok", 0, R"({"success": 1, "message": "x"})", &shows, "", true},
      {"default cancelled: nothing", code::kCancelled, "{}", &defaults, "", false},
      {"default failed: the network alert", code::kCannotConnect, "{}", &defaults, tryLater, false},
      {"default empty: as refused", 0, "null", &defaults, "", false},
      {"default lapsed: the prompt that stays", 0, R"({"timeout": true})", &defaults, prompt + ":stay", false},
      {"default refused: nothing", 0, R"({"success": 0, "message": "no"})", &defaults, "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Error error = row.error ? Error::make(row.error, "x") : Error{};
    const auto outcome = ReplyOutcome::of(platform::base::parseRecord(row.reply), error);
    EXPECT_EQ(showReply(outcome, screen, *row.shows), row.reads);
    EXPECT_EQ(seen(), row.seen);
    dismissAll();
    ExamplesOfobjects::forgetLoginOnThisDevice();
  }
}

TEST_F(ReplyShowsTest, ProceedLetsTheScreenReadAndRunDoesTheScreensOwnThing) {
  int ran = 0;
  const ReplyShows shows{.empty = ReplyShow::run([&ran] { ++ran; }), .refused = ReplyShow::proceed()};
  EXPECT_TRUE(showReply(ReplyOutcome::of(platform::base::parseRecord(R"({"stations": []})"), {}), screen, shows));
  EXPECT_EQ(seen(), "");
  EXPECT_FALSE(showReply(ReplyOutcome::of(Record::object(), {}), screen, shows));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(seen(), "");
}

TEST_F(ReplyShowsTest, ShorthandRowsReadTheCasesTheyName) {
  int shown = 0;
  const auto counted = ReplyShow::run([&shown] { ++shown; });
  struct Row {
    const char* what;
    ReplyShows shows;
    std::vector<bool> reads;  // cancelled, failed, empty, lapsed, refused
    int shown;
  };
  const Row rows[] = {
      {"every", ReplyShows::every(counted), {false, false, false, false, false}, 5},
      {"quiet", ReplyShows::quiet(), {false, false, false, false, false}, 0},
      {"any answer", ReplyShows::anyAnswer(counted), {false, false, true, true, true}, 1},
      {"any answer, cancelled named", ReplyShows::anyAnswer(counted, counted), {false, false, true, true, true}, 2},
      {"any content", ReplyShows::anyContent(counted), {false, false, false, true, true}, 3},
  };
  const std::pair<int, const char*> replies[] = {
      {code::kCancelled, "{}"}, {code::kTimedOut, "{}"}, {0, "{}"}, {0, R"({"timeout": 1})"}, {0, R"({"success": 0})"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    shown = 0;
    for (std::size_t i = 0; i < std::size(replies); ++i) {
      const Error error = replies[i].first ? Error::make(replies[i].first, "x") : Error{};
      EXPECT_EQ(showReply(ReplyOutcome::of(platform::base::parseRecord(replies[i].second), error), screen, row.shows),
                row.reads[i])
          << i;
    }
    EXPECT_EQ(shown, row.shown);
    EXPECT_EQ(seen(), "");
  }
}

}  // namespace
