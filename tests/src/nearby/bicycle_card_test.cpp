// The bicycle station card: its lines from the live figures, and the
// favourite it adds or removes, through a scripted user server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "src/Utility/Customm/Widgets/DetailTextView.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/nearby/BicycleMapCell.h"
#include "tests/src/nearby/bicycle_test_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;

// Counts the two delegate calls the card makes, so a test can check how often it asked the map to
// plan a route or reported the login as lapsed.
struct Screen : BicycleCellDelegate {
  int routes = 0, lapsed = 0;
  void userRoutePlanning() override { ++routes; }
  void noticeUserLoginOutState() override { ++lapsed; }
};

// The record every case starts from. Tests copy it, then erase or overwrite keys: dropping _name
// makes the saved name fall back to _address, and dropping that too leaves the code 3007.
Record cityHall() {
  return {{"_name", "市民中心"},
          {"_location", "120.1541,30.2731"},
          {"_address", "中山路"},
          {"bike_site_code", 3007},
          {"total_num", 30}};
}

class BicycleCardTest : public BicycleTest {
 protected:
  void SetUp() override {
    BicycleTest::SetUp();
    // Fake servers go in before any card exists, because each makeCard sends a live request to
    // user_ and waits for it.
    useFakeServers();
    screen_ = std::make_shared<Screen>();
  }
  void TearDown() override {
    card_.reset();
    BicycleTest::TearDown();
  }
  // Wraps the entry as the only element of bicycleList, so answerLive(R"({"realCount":3})")
  // scripts {"bicycleList":[{"realCount":3}]}. The success flag is passed to liveReply, so "false"
  // yields a live reply that is not a success.
  void answerLive(const std::string& entry, const std::string& success = "true") {
    user_.on(livePath(), FakeReply::json(liveReply(R"({"bicycleList":[)" + entry + "]}", success)));
  }
  // Counts the live requests before getAnnotationData, so the wait passes only after exactly one
  // new request was sent and the card stopped waiting. drain then settles what the answer queued.
  void makeCard(const Record& record = cityHall()) {
    card_ = std::make_shared<BicycleMapCell>(platform::base::Rect{0, 100, 200, 127});
    card_->setBicycledelegate(screen_);
    window()->addSubview(card_);
    const size_t before = requestsTo(user_, livePath());
    card_->getAnnotationData(record, {0, -10, 195, 107});
    layout();
    ASSERT_TRUE(waitFor([&] { return requestsTo(user_, livePath()) == before + 1 && !card_->isWaiting(); }));
    drain();
  }
  // The caller scripts addPath or deletePath first; the wait covers that request's answer, and
  // drain lets its alert appear.
  void pressFavourite() {
    ASSERT_TRUE(finger().tap(*card_->favouriteButton()));
    ASSERT_TRUE(waitFor([&] { return !card_->isWaiting(); }));
    drain();
  }
  // The paths come from the LocalCfg getters rather than literals, so they match whatever the
  // configuration returns.
  std::string addPath() { return userPath(&LocalCfg::getWebServiceAdd); }
  std::string deletePath() { return userPath(&LocalCfg::getWebServiceDelete); }

  std::shared_ptr<Screen> screen_;
  std::shared_ptr<BicycleMapCell> card_;
};

// A numeric berth outranks total_num (40 beats 30), and a string figure such as "7" is shown as
// given. A figure of -1 ("-1" or -1), a missing figure or an object-valued one shows as --.
TEST_F(BicycleCardTest, TheLinesComeFromTheFirstEntryAndTheStationsDocks) {
  struct Case {
    const char* why;
    std::string entry;
    Record totalNum;  // null: none
    std::string total, bikes, docks;
  } cases[] = {
      {"no live docks", R"({"berth":"-1","realCount":0,"vacancyCount":30})", 30, "总车位数：30个", "剩余车辆数   0",
       "剩余车位数   30"},
      {"live docks win", R"({"berth":40,"realCount":"-1","vacancyCount":"7"})", 30, "总车位数：40个", "剩余车辆数   --",
       "剩余车位数   7"},
      {"nothing known", R"({"realCount":{"n":1}})", nullptr, "总车位数：--", "剩余车辆数   --", "剩余车位数   --"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    answerLive(c.entry);
    Record record = cityHall();
    // A null totalNum erases the key rather than storing null, so the card sees a record with no
    // total_num at all.
    if (c.totalNum.is_null())
      record.erase("total_num");
    else
      record["total_num"] = c.totalNum;
    makeCard(record);
    // Only the station code is sent, as text, although the record holds the number 3007.
    EXPECT_EQ(user_.lastRequest().form, (RecordedRequest::Pairs{{"bicyclePosCode", "3007"}}));
    EXPECT_EQ(card_->nameLabel()->text(), "市民中心");
    EXPECT_EQ(card_->totalLabel()->text(), c.total);
    EXPECT_EQ(card_->bikesLine()->text(), c.bikes);
    EXPECT_EQ(card_->docksLine()->text(), c.docks);
    // Detached before the next case, so each case's card is the only one added to the window.
    card_->removeFromSuperview();
  }
  // The figure itself is the green keyword.
  answerLive(R"({"realCount":0})");
  makeCard();
  // The last span is the figure at the end of the bikes line, after its label and spaces.
  const auto& spans = card_->bikesLine()->resultAttributedString().spans();
  ASSERT_FALSE(spans.empty());
  EXPECT_EQ(spans.back().color, platform::base::Color::rgba(0, 157, 59));
}

// A 500 still leaves total_num 30 on the total line, -- for bikes and the unfavourited image, plus
// one network alert.
TEST_F(BicycleCardTest, AFailedLiveRequestSaysSoAndShowsTheStationsDocks) {
  user_.on(livePath(), FakeReply::json("{}", 500));
  makeCard();
  EXPECT_EQ(card_->totalLabel()->text(), "总车位数：30个");
  EXPECT_EQ(card_->bikesLine()->text(), "剩余车辆数   --");
  EXPECT_EQ(card_->favouriteImage(), "bike_fav");
  EXPECT_EQ(alertTexts(), (std::vector<std::string>{"Alert", "Network failure. Server connection lost.", "OK"}));
}

// Success given as "1", 1 or true all count as saved, and the result becomes the favourite id as
// text even when it is the number 77. A timeout with success 0 shows no alert but calls
// noticeUserLoginOutState once. The ERRORS_MSG 已收藏 maps to the already-saved alert.
TEST_F(BicycleCardTest, AddingAFavouriteAndEachAnswerToIt) {
  logIn();
  answerLive(R"({"realCount":3,"isExist":false})");
  struct Case {
    std::string reply;
    std::vector<std::string> alert;
    std::string image;
    int lapsed;
  } cases[] = {
      {R"({"success":"1","result":"77"})", {"Alert", "Saved as a favourite.", "OK"}, "bike_faved", 0},
      {R"({"success":1,"result":"77"})", {"Alert", "Saved as a favourite.", "OK"}, "bike_faved", 0},
      {R"({"success":true,"result":77})", {"Alert", "Saved as a favourite.", "OK"}, "bike_faved", 0},
      {R"({"success":0,"timeout":true})", {}, "bike_fav", 1},
      {R"({"success":false,"errors":{"ERRORS_MSG":"已收藏"}})",
       {"Alert", "Already in your favourites.", "OK"},
       "bike_fav",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // Reset so each case counts only its own lapsed calls.
    screen_->lapsed = 0;
    user_.on(addPath(), FakeReply::json(c.reply));
    makeCard();
    pressFavourite();
    EXPECT_EQ(alertTexts(), c.alert);
    EXPECT_EQ(card_->favouriteImage(), c.image);
    EXPECT_EQ(screen_->lapsed, c.lapsed);
    if (c.image == "bike_faved") {
      EXPECT_EQ(card_->station().favouriteId, "77");
    }
    // Dismissed only when shown; the timeout case leaves no alert.
    if (!c.alert.empty()) tapAlertButton(0);
    card_->removeFromSuperview();
  }
  // After the loop, the last request is the ERRORS_MSG case's add. Its form splits _location
  // 120.1541,30.2731 into geoLon 120.1541 and geoLat 30.2731, and sends the code 3007 as text.
  const auto sent = user_.lastRequest();
  EXPECT_EQ(sent.path, addPath());
  EXPECT_EQ(sent.form, (RecordedRequest::Pairs{{"address", "中山路"},
                                               {"appId", "103"},
                                               {"geoLat", "30.2731"},
                                               {"geoLon", "120.1541"},
                                               {"servPosCode", "3007"},
                                               {"servPosName", "市民中心"},
                                               {"servPosType", "Z"}}));

  // A station without a name is saved under its address, else its code.
  for (auto [drop, name] : {std::pair{"_name", "中山路"}, std::pair{"_address", "3007"}}) {
    // The first pass erases only _name, so 中山路 is sent. The second pass also erases _address,
    // leaving 3007.
    Record unnamed = cityHall();
    unnamed.erase("_name");
    if (std::string(drop) == "_address") unnamed.erase("_address");
    makeCard(unnamed);
    pressFavourite();
    EXPECT_EQ(user_.lastRequest().formValue("servPosName"), name);
    // The add reply is still the ERRORS_MSG case's, so every pass raises an alert to dismiss.
    tapAlertButton(0);
    card_->removeFromSuperview();
  }
}

// The held reply keeps the add in flight. The first tap must disable the button, the second must
// send nothing, and releasing the reply enables the button again.
TEST_F(BicycleCardTest, ADoubleTapSendsOnce) {
  logIn();
  answerLive(R"({"realCount":3})");
  FakeReply held = FakeReply::json(R"({"success":1,"result":"5"})");
  held.hold = true;
  user_.on(addPath(), held);
  makeCard();
  ASSERT_TRUE(finger().tap(*card_->favouriteButton()));
  EXPECT_FALSE(card_->favouriteButton()->isEnabled());
  // Its result is not asserted, since the button is disabled by now.
  finger().tap(*card_->favouriteButton());
  ASSERT_TRUE(user_.waitForHeld(1));
  user_.releaseAll();
  ASSERT_TRUE(waitFor([&] { return !card_->isWaiting(); }));
  EXPECT_EQ(requestsTo(user_, addPath()), 1u);
  EXPECT_TRUE(card_->favouriteButton()->isEnabled());
}

// The map discards a closed bubble's card; each answer it was waiting for still says how it went.
TEST_F(BicycleCardTest, AnswersThatComeAfterTheCardWasDiscardedStillShow) {
  logIn();
  struct Case {
    std::string why;
    bool live;  // the live figures' answer, else the favourite's
    FakeReply reply;
    std::string says;
  } cases[] = {
      {"saved", false, FakeReply::json(R"({"success":1,"result":"77"})"), "Saved as a favourite."},
      {"refused", false, FakeReply::json(R"({"success":false,"errors":{"ERRORS_MSG":"已收藏"}})"),
       "Already in your favourites."},
      {"lapsed", false, FakeReply::json(R"({"success":0,"timeout":true})"), ""},
      {"live figures failed", true, FakeReply::json("{}", 500), "Network failure. Server connection lost."},
  };
  // Each case holds its reply, detaches the card and drops the test's only strong reference, then
  // releases the reply. The alert or the lapsed count must still appear once the card is gone.
  for (auto& c : cases) {
    SCOPED_TRACE(c.why);
    screen_->lapsed = 0;
    answerLive(R"({"realCount":3})");
    // Sets hold on the case itself, which is why the loop binds by non-const reference.
    c.reply.hold = true;
    user_.on(c.live ? livePath() : addPath(), c.reply);
    // The live case builds its card by hand, because makeCard would wait on the held live reply.
    // No delegate is set on it.
    if (c.live) {
      card_ = std::make_shared<BicycleMapCell>(platform::base::Rect{0, 100, 200, 127});
      window()->addSubview(card_);
      card_->getAnnotationData(cityHall(), {});
    } else {
      makeCard();
      ASSERT_TRUE(finger().tap(*card_->favouriteButton()));
    }
    ASSERT_TRUE(user_.waitForHeld(1));
    std::weak_ptr<BicycleMapCell> card = card_;
    card_->removeFromSuperview();
    card_.reset();
    user_.releaseAll();
    // The weak pointer expires only when no strong reference is left, including any held by the
    // answered request.
    ASSERT_TRUE(waitFor([&] { return card.expired(); }));
    drain();
    if (c.says.empty()) {
      EXPECT_EQ(screen_->lapsed, 1) << "the map's login prompt";
      EXPECT_TRUE(alerts().empty());
      continue;
    }
    ASSERT_FALSE(alerts().empty());
    EXPECT_EQ(alertTexts()[1], c.says);
    tapAlertButton(0);
  }
}

TEST_F(BicycleCardTest, RemovingAFavouriteTheLiveFiguresNamed) {
  logIn();
  // isExist "1" with coltServPosId 3013 shows the station as favourited before any tap. The failed
  // delete keeps bike_faved; the successful one switches to bike_fav.
  answerLive(R"({"realCount":3,"isExist":"1","coltServPosId":3013})");
  for (auto [reply, message, image] : {std::tuple{R"({"success":false})", "删除失败", "bike_faved"},
                                       std::tuple{R"({"success":1})", "取消收藏成功", "bike_fav"}}) {
    user_.on(deletePath(), FakeReply::json(reply));
    makeCard();
    EXPECT_EQ(card_->favouriteImage(), "bike_faved");
    pressFavourite();
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{"Alert", message, "OK"}));
    EXPECT_EQ(card_->favouriteImage(), image);
    tapAlertButton(0);
  }
  // The delete form sends coltServPosId from the live entry as text, beside the station code.
  EXPECT_EQ(user_.lastRequest().form, (RecordedRequest::Pairs{{"coltServPosId", "3013"}, {"servPosCode", "3007"}}));
  // A live reply that is no success leaves the favourite state to the record.
  answerLive(R"({"realCount":3,"isExist":true})", "false");
  makeCard();
  EXPECT_EQ(card_->favouriteImage(), "bike_faved");
  EXPECT_FALSE(card_->station().favourite);
}

// Logged out, the tap opens whatever is registered as LoginViewController, and the factory counts
// how often. The request count stays at its value after the live request.
TEST_F(BicycleCardTest, LoggedOutTheLoginPageOpensAndNothingIsSent) {
  int logins = 0;
  registerScreen("LoginViewController", [&] {
    ++logins;
    return std::make_shared<platform::ui::ViewController>();
  });
  answerLive(R"({"realCount":3})");
  makeCard();
  const size_t before = user_.requestCount();
  ASSERT_TRUE(finger().tap(*card_->favouriteButton()));
  drain();
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(user_.requestCount(), before);
}

TEST_F(BicycleCardTest, TheRouteButtonAsksTheMap) {
  answerLive(R"({"realCount":3})");
  makeCard();
  // The route button only calls the delegate; no request is checked.
  ASSERT_TRUE(finger().tap(*card_->routeButton()));
  EXPECT_EQ(screen_->routes, 1);
}

}  // namespace
}  // namespace hesha::test
