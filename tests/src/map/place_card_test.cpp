// The place card in a point's bubble: its layout, what its favourite sends,
// the stand-in server's answers, and the favourite that waits for a login.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/base/notification_center.h"
#include "platform/render/text_layout.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/window.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/map/CustommMapCell.h"
#include "tests/src/app/support/app_test_env.h"
#include "tests/support/fake_http_server.h"

namespace {

using hesha::test::FakeHttpServer;
using hesha::test::FakeReply;
using platform::base::Record;

// What the card asked of its screen.
struct Screen : CustommMapCellDelegate {
  // Each counter rises once per delegate call. A test can then tell how often the card asked for a
  // route, asked for a login, or reported that the login had lapsed.
  int routes = 0, logins = 0, lapsed = 0;
  void userRoutePlanning() override { ++routes; }
  void userLogin() override { ++logins; }
  void noticeUserLoginOutState() override { ++lapsed; }
};

// The location text is longitude first, then latitude after the comma: the favourite test expects
// geoLon 120.1551 and geoLat 30.2741 from this record.
Record servicePoint() {
  return {{"_name", "禾沙汽车服务站"}, {"_location", "120.1551,30.2741"}, {"_address", "中山路1号"}, {"tel", "0571-1"}};
}

class PlaceCardTest : public hesha::test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // A fresh Screen per test keeps every counter at zero when the test starts.
    screen_ = std::make_shared<Screen>();
  }
  void TearDown() override {
    // Alerts still showing are dismissed before the card is dropped and before the base fixture
    // tears down, as when an assertion ended a test before its tap.
    for (auto& alert : platform::ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    card_.reset();
    AppTest::TearDown();
  }

  // A card as the point maps make one: width screen - 75, then on the window.
  std::shared_ptr<CustommMapCell> makeCard(const Record& record, int page = 2, std::int64_t tag = 100) {
    card_ = std::make_shared<CustommMapCell>(platform::base::Rect{0, 100, 245, 150});
    card_->setMapcelldelegate(screen_);
    // The page and tag pick the servPosType letter the favourite sends, by the same table as
    // judgeImageName: page 1 with tag 101 sends P.
    card_->getPageFrom(page, tag);
    card_->getAnnotationData(record, {0, -10, 245, 50});
    // Adding to the window and laying out settles the frames the layout test reads and lets the
    // finger's taps reach the buttons.
    window()->addSubview(card_);
    layout();
    return card_;
  }
  void pressFavourite() { ASSERT_TRUE(finger().tap(*card_->favouriteButton())); }

  void useFakeServer() {
    // The config must point at the fake server before the factory is reinstalled, and path() reads
    // the reinstalled factory's address, so these steps keep this order.
    config_["HttpServerUserAddr"] = fake_.baseUrl() + "hesha";
    reinstallFactory();
    // A default saved reply; tests that need a held or dropped reply register another on the same
    // path afterwards.
    fake_.on(path(), FakeReply::json(R"({"success":true,"result":"7","message":"Succeed to save as favourites."})"));
  }
  // With no web service address the path is just "/hesha/".
  std::string path() { return "/hesha/" + factory()->getLocalCfg()->getWebServiceAdd().value_or(""); }
  size_t requestsTo(const std::string& p) {
    size_t n = 0;
    // The comparison adds 1 for each request to p and 0 otherwise.
    for (const auto& r : fake_.requests()) n += r.path == p;
    return n;
  }
  // A login on the stand-in server, whose session cookie stays with the app's client.
  void signIn() {
    Record reply;
    bool done = false;
    // The password goes as its MD5 text to the user-login address from the current config.
    Account::postRequestInfo({{"loginName", "hesha"}, {"password", UICustommMd5::md5("hesha2024")}},
                             factory()->getLocalCfg()->getUserLogin(),
                             [&](const Record& r, const platform::net::Error&) {
                               reply = r;
                               done = true;
                             });
    // The callback writes the locals by reference, so the wait must finish before they leave
    // scope.
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(Account::isSuccess(reply)) << reply.dump();
    // The saved user code carries the userId from the login reply's result; its other fields stay
    // empty texts.
    LocalCfg::saveUserCode("", "hesha", "", platform::base::textOf(reply["result"], "userId"), "", "");
  }
  bool alertShows() {
    // True once any alert is up, false if waitFor gives up first.
    return waitFor([&] { return !alerts().empty(); });
  }

  FakeHttpServer fake_;
  std::shared_ptr<Screen> screen_;
  // Held here so tests can reach the card's views and TearDown can drop it after the alerts.
  std::shared_ptr<CustommMapCell> card_;
};

TEST_F(PlaceCardTest, TheCardIsAsHighAsItsNameNeedsAndTheButtonsSitInTheMiddle) {
  // Line height is measured from one glyph in the 15-point system font; a name of n lines must
  // give a label n times that high.
  const auto font = platform::render::Font::system(15);
  const double line = platform::render::measureText("禾", font).height;
  struct Case {
    std::string name;
    int lines;
  };
  // At 170 wide, the three-character name fits one line and the long one wraps to three.
  for (const Case& c : {Case{"加油站", 1}, Case{"禾沙市中山路汽车服务站禾沙市中山路汽车服务站禾沙市中山路", 3}}) {
    SCOPED_TRACE(c.name);
    Record record = servicePoint();
    record["_name"] = c.name;
    makeCard(record);
    const auto label = card_->nameLabel()->frame();
    EXPECT_NEAR(label.size.height, line * c.lines, 0.01);
    EXPECT_EQ(label.origin.x, 35);
    EXPECT_EQ(label.size.width, 170);
    // The card is 31 taller than its label, so a three-line name makes a taller card than a
    // one-line one.
    EXPECT_NEAR(card_->returnAnnotationHei(), label.size.height + 31, 0.01);
    const double t = label.size.height + 21;
    // The 30-high favourite button is centred in a band 21 taller than the label: a label 20 high
    // gives a band of 41 and y = (41 - 30) / 2 = 5.5.
    EXPECT_NEAR(card_->favouriteButton()->frame().origin.y, (t - 30) / 2, 0.01);
    // The route button starts at 205, right where the label ends (35 + 170).
    EXPECT_EQ(card_->routeButton()->frame().origin.x, 205);
  }
}

// Page 1 maps tags 100 to 104 to N, P, K, O, R and page 2 maps tags 100 to 102 to J, I, H; every
// other pair here, tag 99 and page 9 included, gives Z.
TEST_F(PlaceCardTest, CategoryLettersBySourceAndTag) {
  struct Case {
    int page;
    std::int64_t tag;
    const char* letter;
  };
  for (const Case& c : {Case{1, 100, "N"}, Case{1, 101, "P"}, Case{1, 102, "K"}, Case{1, 103, "O"}, Case{1, 104, "R"},
                        Case{1, 99, "Z"}, Case{2, 100, "J"}, Case{2, 101, "I"}, Case{2, 102, "H"}, Case{2, 103, "Z"},
                        Case{2, 104, "Z"}, Case{9, 105, "Z"}})
    EXPECT_EQ(CustommMapCell::judgeImageName(c.page, c.tag), c.letter) << c.page << "/" << c.tag;
}

TEST_F(PlaceCardTest, TheFavouriteSendsThePointWithMissingPartsAsEmptyTexts) {
  useFakeServer();
  // Logged in first, so pressing the favourite sends at once instead of asking the screen for a
  // login.
  logIn();
  // Held, so that the card is seen waiting however soon the reply could come.
  FakeReply saved = FakeReply::json(R"({"success":true,"result":"7","message":"Succeed to save as favourites."})");
  saved.hold = true;
  // This held reply replaces the default one on the same path for every case below.
  fake_.on(path(), saved);
  struct Case {
    Record record;
    int page;
    std::int64_t tag;
    std::vector<std::pair<std::string, std::string>> sent;
  };
  // The second record has no address or phone and a location with no comma, so geoLon keeps the
  // whole text and geoLat, address and officePhone go empty; appId follows the page, 115 for page
  // 1 and 111 for page 2.
  const std::vector<Case> cases = {
      {servicePoint(),
       1,
       101,
       {{"servPosName", "禾沙汽车服务站"},
        {"appId", "115"},
        {"servPosType", "P"},
        {"geoLon", "120.1551"},
        {"geoLat", "30.2741"},
        {"address", "中山路1号"},
        {"officePhone", "0571-1"}}},
      {{{"_name", "驾校"}, {"_location", "120.2"}},
       2,
       103,
       {{"servPosName", "驾校"},
        {"appId", "111"},
        {"servPosType", "Z"},
        {"geoLon", "120.2"},
        {"geoLat", ""},
        {"address", ""},
        {"officePhone", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record.dump());
    const size_t before = fake_.requestCount();
    makeCard(c.record, c.page, c.tag);
    pressFavourite();
    // The request is parked on the server, so the card is checked while it still waits for the
    // answer.
    ASSERT_TRUE(fake_.waitForHeld(1));
    EXPECT_TRUE(card_->isWaiting());
    fake_.releaseAll();
    ASSERT_TRUE(alertShows());
    EXPECT_FALSE(card_->isWaiting());
    // Exactly one request per press, counted from before this case's card.
    ASSERT_EQ(fake_.requestCount(), before + 1);
    const auto request = fake_.lastRequest();
    EXPECT_EQ(request.path, path());
    auto form = request.form;
    auto sent = c.sent;
    // Sorting both lists compares the form fields without depending on their order.
    std::sort(form.begin(), form.end());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(form, sent) << "no user id goes with it";
    // Index 1 of the alert texts is the message, as every alert check in these tests reads it.
    EXPECT_EQ(alertTexts()[1], "收藏成功");
    // Closing the alert lets the next case's alertShows wait for a new one.
    tapAlertButton(0);
  }
}

TEST_F(PlaceCardTest, TheStandInServerSavesOnceAndKnowsTheSession) {
  // signIn logs in for real, so the session the server holds decides the answers below.
  signIn();
  makeCard(servicePoint());
  pressFavourite();
  ASSERT_TRUE(alertShows());
  EXPECT_EQ(alertTexts()[1], "收藏成功");
  tapAlertButton(0);
  // The same place again.
  pressFavourite();
  ASSERT_TRUE(alertShows());
  // Pressing for the same place again gets the already-saved message instead of a second save.
  EXPECT_EQ(alertTexts()[1], "已收藏");
  tapAlertButton(0);

  // A login the server no longer knows: the screen hears of it, no alert.
  Account::forgetLogin();
  logIn();
  pressFavourite();
  ASSERT_TRUE(waitFor([&] { return screen_->lapsed == 1; }));
  EXPECT_TRUE(alerts().empty());
}

TEST_F(PlaceCardTest, PressedWhileLoggedOutItSendsOnceAfterTheLogin) {
  useFakeServer();
  makeCard(servicePoint());
  pressFavourite();
  pressFavourite();
  // Each logged-out press asks the screen for a login, but the card watches for login success only
  // once.
  EXPECT_EQ(screen_->logins, 2);
  EXPECT_EQ(platform::base::NotificationCenter::defaultCenter().observerCount(kNoticeLoginSuccess), 1);
  // Nothing is sent while logged out.
  EXPECT_EQ(requestsTo(path()), 0u);

  logIn();
  platform::base::NotificationCenter::defaultCenter().post(kNoticeLoginSuccess);
  // Two posts still give one request: after the first one sends, the second finds nothing waiting.
  platform::base::NotificationCenter::defaultCenter().post(kNoticeLoginSuccess);
  ASSERT_TRUE(alertShows());
  EXPECT_EQ(requestsTo(path()), 1u);

  // A card that has gone while it waited sends nothing.
  tapAlertButton(0);
  logOut();
  pressFavourite();
  card_->removeFromSuperview();
  // Dropping the card takes its login observer with it, as the zero count below shows.
  card_.reset();
  EXPECT_EQ(platform::base::NotificationCenter::defaultCenter().observerCount(kNoticeLoginSuccess), 0);
  logIn();
  platform::base::NotificationCenter::defaultCenter().post(kNoticeLoginSuccess);
  // drain runs queued work, so any request the post set off would already be counted.
  drain();
  EXPECT_EQ(requestsTo(path()), 1u);
}

TEST_F(PlaceCardTest, ACancelledRequestIsSilentAndAFailureSaysSo) {
  useFakeServer();
  logIn();
  FakeReply held = FakeReply::json("{}");
  held.hold = true;
  fake_.on(path(), held);
  makeCard(servicePoint());
  pressFavourite();
  ASSERT_TRUE(fake_.waitForHeld(1));
  // Cancelling ends the wait but shows no alert.
  Account::cancelNetWork();
  ASSERT_TRUE(waitFor([&] { return !card_->isWaiting(); }));
  drain();
  EXPECT_TRUE(alerts().empty());
  // Releasing the parked request clears the server before the dropped reply is registered.
  fake_.releaseAll();

  FakeReply dropped;
  dropped.drop = true;
  // A dropped connection shows the localized network-failure text, not a server message.
  fake_.on(path(), dropped);
  pressFavourite();
  ASSERT_TRUE(alertShows());
  EXPECT_EQ(alertTexts()[1], platform::ui::localized(Account::kNetworkFailureText));
}

TEST_F(PlaceCardTest, TheRouteButtonAsksTheScreen) {
  makeCard(servicePoint());
  // The route button goes straight to the delegate; no server or login is involved.
  ASSERT_TRUE(finger().tap(*card_->routeButton()));
  EXPECT_EQ(screen_->routes, 1);
}

}  // namespace
