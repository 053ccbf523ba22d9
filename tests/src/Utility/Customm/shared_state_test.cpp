// ClassFactory, the shared state, the logged-out prompt and the key fetches.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/citysim.h"
#include "src/Network/AppConfig.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/CHKeychain.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "tests/src/Utility/Customm/core_test_env.h"
#include "tests/support/fake_http_server.h"

using hesha::test::FakeHttpServer;
using hesha::test::FakeReply;
using platform::base::Record;

namespace {

// Request paths the FakeHttpServer answers: one for the DES key fetch, one for the map cloud key
// and table ids.
constexpr const char* kDesPath = "/hesha/system/param.do";
constexpr const char* kLbsPath = "/hesha/system/lbsQuery.do";

class SharedStateTest : public hesha::test::CoreTest {
 protected:
  // Reads the key-value table through the installed factory's store with mark 0; no value means
  // the key is absent.
  std::optional<std::string> stored(const std::string& key) {
    return factory()->getReadSqliteData()->getFileData(keyValueTable(), key, 0);
  }
  void store(const std::string& key, const std::string& value) {
    factory()->getReadSqliteData()->insertVersionData(keyValueTable(), key, value);
  }
  // A completion for the fetches, and a wait for it.
  std::function<void()> doneFlag() {
    done_ = false;
    return [this] { done_ = true; };
  }
  void waitDone() {
    // Blocks until the completion handed out by doneFlag has run.
    waitFor([this] { return done_; });
  }
  bool done_ = false;
};

TEST_F(SharedStateTest, FactoryHoldsTheServicesAndTheBadges) {
  // Never null: before anything is installed the shipped services are made on first use.
  auto shipped = ClassFactory::getInstance();
  ASSERT_TRUE(shipped);
  // The factory made on first use serves the same configuration object that sharedAppConfig
  // returns.
  EXPECT_EQ(shipped->getLocalCfg(), sharedAppConfig());
  EXPECT_EQ(ClassFactory::getInstance(), shipped);
  // Cleared so that only the frames laid out by the install below are compared.
  screens_->badgeFrames.clear();
  auto factory = install(hesha::test::appConfig());
  EXPECT_EQ(ClassFactory::getInstance(), factory);
  EXPECT_EQ(factory->getLocalCfg(), sharedAppConfig()) << "the configuration accessor follows the installed factory";
  EXPECT_TRUE(factory->getLocalCfg()->isLoaded());
  // getExamplesOfobjects hands out the same shared state object that isCanCommit returns.
  EXPECT_EQ(factory->getExamplesOfobjects(), ExamplesOfobjects::isCanCommit());
  // Installing lays out two badges, each 30 by 20, at x 45 and x 115.
  EXPECT_EQ(screens_->badgeFrames, (std::vector<platform::base::Rect>{{45, 10, 30, 20}, {115, 10, 30, 20}}));
}

TEST_F(SharedStateTest, LoginTestTreatsMissingTextsAsLoggedOut) {
  install(hesha::test::appConfig());
  struct Case {
    std::string id;
    bool loggedIn;
  } cases[] = {{"1024", true}, {"(null)", false}, {"<null>", false}, {"NULL", false}, {"null", false}, {"", false}};
  for (const auto& c : cases) {
    // saveUserCode leaves missing texts out; a record written elsewhere may still hold one.
    CHKeychain::save("com.company.Hesha.usernamepassword", Record{{"com.company.Hesha.userid", c.id}});
    EXPECT_EQ(ExamplesOfobjects::getUserLogin(), c.loggedIn) << c.id;
    // A placeholder id reads back as the empty text, not as itself.
    EXPECT_EQ(ExamplesOfobjects::getUserVQJUserID(), c.loggedIn ? c.id : "") << c.id;
  }
  logOut();
  EXPECT_FALSE(ExamplesOfobjects::getUserLogin());
}

TEST_F(SharedStateTest, LoggedOutPromptButtons) {
  install(hesha::test::appConfig());
  auto screen = hesha::test::fakeScreen();
  struct Case {
    void (*show)(const ScreenRef&);
    int tag;
    int button;
    int loginPushes;
    bool popped;
  } cases[] = {
      {&ExamplesOfobjects::userLoginOutState, 45454545, 0, 1, false},
      {&ExamplesOfobjects::userLoginOutState, 45454545, 1, 0, true},
      {&ExamplesOfobjects::userLoginOutPromtState, 35353535, 0, 1, false},
      {&ExamplesOfobjects::userLoginOutPromtState, 35353535, 1, 0, false},
  };
  for (const auto& c : cases) {
    *screens_ = hesha::test::RecordingScreens{};
    logIn("7");
    c.show(screen);
    ASSERT_EQ(screens_->alerts.size(), 1u);
    const auto& alert = screens_->alerts[0];
    EXPECT_EQ(alert.tag, c.tag);
    EXPECT_EQ(alert.title, "Alert");
    EXPECT_EQ(alert.message.text, "您当前为登出状态，是否需要重新登录");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK", "Cancel"}));
    // Button 0 is OK and pushes the login page once. Button 1 is Cancel, which pops the screen for
    // userLoginOutState but does nothing for userLoginOutPromtState.
    alert.onButton(c.button);
    EXPECT_EQ(screens_->loginPushes, c.loginPushes) << c.tag << "/" << c.button;
    EXPECT_EQ(screens_->popped, c.popped ? std::vector<ScreenRef>{screen} : std::vector<ScreenRef>{});
    EXPECT_EQ(ExamplesOfobjects::getUserVQJUserID(), "") << "the server has logged the user out, so has the app";
  }
  ExamplesOfobjects::pushToLoginPage(screen);
  // pushToLoginPage presents the login page over the given screen.
  EXPECT_EQ(screens_->presentedOver, std::vector<ScreenRef>{screen});
}

TEST_F(SharedStateTest, MessageAlertAndZoomButtons) {
  ExamplesOfobjects::showMessageAlert(AlertText::key(""));
  ExamplesOfobjects::showMessageAlert(AlertText::fromServer("(null)"));
  // An empty key and a "(null)" server text both count as nothing to say.
  EXPECT_TRUE(screens_->alerts.empty()) << "nothing to say shows nothing";
  ExamplesOfobjects::showMessageAlert(AlertText::key("已收藏"));
  ASSERT_EQ(screens_->alerts.size(), 1u);
  EXPECT_EQ(screens_->alerts[0].buttons, std::vector<std::string>{"OK"});
  // Text given as a key is marked for lookup, not shown as it is.
  EXPECT_TRUE(screens_->alerts[0].message.isKey);
  // A server's text is shown as it comes, never looked up; a missing one gives way to the fallback key.
  ExamplesOfobjects::showMessageAlert(AlertText::fromServer("Logout"));
  ExamplesOfobjects::showMessageAlert(AlertText::fromServer("", "Delete failed"));
  ASSERT_EQ(screens_->alerts.size(), 3u);
  EXPECT_EQ(screens_->alerts[1].message.text, "Logout");
  EXPECT_FALSE(screens_->alerts[1].message.isKey);
  EXPECT_EQ(screens_->alerts[2].message.text, "Delete failed");
  // The fallback is a key, unlike the server text it stands in for.
  EXPECT_TRUE(screens_->alerts[2].message.isKey);

  struct Case {
    platform::base::Size pixels;
    double zoomY, lineY, minusY;
  } cases[] = {{{640, 1136}, 389, 439, 441}, {{750, 1334}, 301, 351, 353}, {{640, 960}, 301, 351, 353}};
  for (const auto& c : cases) {
    *screens_ = hesha::test::RecordingScreens{};
    screens_->pixelSize = c.pixels;
    int zoomed = 0;
    ExamplesOfobjects::zoomMapBtn(nullptr, [&] { ++zoomed; });
    ExamplesOfobjects::minusMapBtn(nullptr, [] {});
    ASSERT_EQ(screens_->mapButtons.size(), 2u);
    // Both buttons are 52 square at x 265. The line is 42 wide at x 270, inset 5 on each side of
    // the button width.
    EXPECT_EQ(screens_->mapButtons[0].frame, (platform::base::Rect{265, c.zoomY, 52, 52}));
    EXPECT_EQ(screens_->mapButtons[0].imageName, "map_big");
    EXPECT_EQ(screens_->lines, (std::vector<platform::base::Rect>{{270, c.lineY, 42, 1}}));
    EXPECT_EQ(screens_->mapButtons[1].frame, (platform::base::Rect{265, c.minusY, 52, 52}));
    EXPECT_EQ(screens_->mapButtons[1].imageName, "map_small");
    // Tapping the zoom button runs the callback given to zoomMapBtn exactly once.
    screens_->mapButtons[0].action();
    EXPECT_EQ(zoomed, 1);
  }
}

TEST_F(SharedStateTest, KeyFetchesFromTheStandInServer) {
  // The simulated city server keeps its data inside the test sandbox.
  citysim::CitySim sim(hesha::test::appConfig(), {.dataDir = sandbox_.path() / "sim"});
  // Port 0 lets the server pick a free port, which is read back through sim.port() for the
  // configuration.
  ASSERT_TRUE(sim.start(0));
  install(citysim::configForPort(hesha::test::appConfig(), sim.port()));
  int done = 0;
  ExamplesOfobjects::getDESKey([&] { ++done; });
  ExamplesOfobjects::getLBSAKorTable([&] { ++done; });
  // Both fetches run at the same time; the wait ends only when each has called back.
  waitFor([&] { return done == 2; });
  // The stored keys must equal the system parameters the simulated server holds.
  EXPECT_EQ(stored("DESKEY"), sim.store().systemParam("DES_KEY"));
  EXPECT_EQ(stored("LBS_AK"), sim.store().systemParam("LBS_AK"));
  EXPECT_TRUE(stored("LBS_PARKING_TABLE"));
  EXPECT_TRUE(stored("LBS_BICYCLE_TABLE"));
  sim.stop();
}

TEST_F(SharedStateTest, DesKeyIsDroppedBeforeAskingAndKeptOnlyFromSuccess) {
  FakeHttpServer server;
  install(hesha::test::configForPort(server.port()));
  struct Case {
    FakeReply reply;
    std::optional<std::string> stored;
  } cases[] = {
      {FakeReply::json(R"({"success":true,"result":{"currentValue":"k3yk3yk3"}})"), "k3yk3yk3"},
      {FakeReply::json(R"({"success":"1","result":{"currentValue":"k3yk3yk4"}})"), "k3yk3yk4"},
      {FakeReply::json(R"({"success":"0","result":{"currentValue":"k3yk3yk5"}})"), std::nullopt},
      {FakeReply::json(R"j({"success":true,"result":{"currentValue":"(null)"}})j"), std::nullopt},
      {FakeReply::json(R"({"success":true})"), std::nullopt},
      {FakeReply::json("", 500), std::nullopt},
      {FakeReply::of(200, "text/html", R"({"success":true,"result":{"currentValue":"k"}})"), std::nullopt},
  };
  for (auto& c : cases) {
    store("DESKEY", "old-key!");
    // Holding the reply keeps the request open, so the stored key can be checked while the fetch
    // is still running.
    c.reply.hold = true;
    server.on(kDesPath, c.reply);
    ExamplesOfobjects::getDESKey(doneFlag());
    ASSERT_TRUE(server.waitForHeld(1));
    EXPECT_FALSE(stored("DESKEY")) << "no key while the fetch runs";
    server.releaseAll();
    waitDone();
    // The key is kept only when success is true or "1" and currentValue is a real text. Success
    // "0", a "(null)" value, no result, status 500 or a non-JSON content type all leave no key, so
    // the old key stays gone.
    EXPECT_EQ(stored("DESKEY"), c.stored) << c.reply.body;
    // The request names the wanted parameter in its form body.
    EXPECT_EQ(server.lastRequest().formValue("paramName"), "DES_KEY");
  }

  // isDesKey asks only while no key is stored.
  server.on(kDesPath, FakeReply::json(R"({"success":1,"result":{"currentValue":"fresh-key"}})"));
  store("DESKEY", "cached!!");
  // With a key stored, nothing is asked and the answer is false.
  EXPECT_FALSE(ExamplesOfobjects::isDesKey());
  factory()->getReadSqliteData()->deleteMessage(keyValueTable(), "DESKEY");
  // With no key stored, it starts a fetch, answers true and calls the completion when done.
  EXPECT_TRUE(ExamplesOfobjects::isDesKey(doneFlag()));
  waitDone();
  EXPECT_EQ(stored("DESKEY"), "fresh-key");
}

TEST_F(SharedStateTest, MapCloudKeyAndTableIds) {
  FakeHttpServer server;
  install(hesha::test::configForPort(server.port()));
  store("LBS_AK", "old");
  store("LBS_SERVICE_TABLE", "old");
  server.on(kLbsPath, FakeReply::json(R"j({
    "tableList": [
      {"tabType": "E", "lbsId": "park-1"},
      {"tabType": "C", "lbsId": 9001},
      {"tabType": "E", "lbsId": "park-2"},
      {"tabType": "F"},
      {"tabType": "F", "lbsId": "(null)"},
      {"tabType": "Z", "lbsId": "zzz"}
    ]})j"));
  ExamplesOfobjects::getLBSAKorTable(doneFlag());
  waitDone();
  EXPECT_EQ(server.lastRequest().formValue("gisType"), "2");
  // Type E fills the parking id and C the bicycle id. F would fill the service id but neither F
  // entry has a usable id. Type Z is ignored.
  EXPECT_EQ(stored("LBS_PARKING_TABLE"), "park-2") << "a later entry wins";
  // A numeric id is stored as its text.
  EXPECT_EQ(stored("LBS_BICYCLE_TABLE"), "9001");
  EXPECT_FALSE(stored("LBS_SERVICE_TABLE")) << "entries without an id are skipped; the old id was dropped";
  // A reply without "ak" removes the stored key instead of keeping the old one.
  EXPECT_FALSE(stored("LBS_AK"));

  // Without a key the next map asks again, and the ids go first.
  server.on(kLbsPath, FakeReply::json(R"({"ak":"cloud-key","tableList":[]})"));
  // With no cloud key stored, isLBSKey starts a fetch and answers true.
  ASSERT_TRUE(ExamplesOfobjects::isLBSKey(doneFlag()));
  waitDone();
  EXPECT_EQ(stored("LBS_AK"), "cloud-key");
  // The empty table list leaves no parking id, although one was stored before.
  EXPECT_FALSE(stored("LBS_PARKING_TABLE"));
  // Now a key is stored, so nothing is asked.
  EXPECT_FALSE(ExamplesOfobjects::isLBSKey());

  // A failed request leaves all four absent.
  server.on(kLbsPath, FakeReply::of(502, "text/plain", "bad gateway"));
  ExamplesOfobjects::getLBSAKorTable(doneFlag());
  waitDone();
  for (const char* key : {"LBS_AK", "LBS_PARKING_TABLE", "LBS_BICYCLE_TABLE", "LBS_SERVICE_TABLE"})
    EXPECT_FALSE(stored(key)) << key;
}

TEST_F(SharedStateTest, StateFieldsStartEmptyAndHoldScreensWeakly) {
  auto state = ExamplesOfobjects::isCanCommit();
  // Set to 2 and then back to 0, so other tests find the shared state as it was.
  state->setIsCancelNetwork(2);
  EXPECT_EQ(state->isCancelNetwork(), 2);
  state->setIsCancelNetwork(0);
  {
    auto screen = hesha::test::fakeScreen();
    state->setM_pPushpage(screen);
    EXPECT_EQ(state->m_pPushpage(), screen);
  }
  // The block's end drops the screen's last reference. The state holds it only weakly, so it reads
  // back as null.
  EXPECT_FALSE(state->m_pPushpage()) << "a screen that has gone is not kept alive";
}

TEST_F(SharedStateTest, UnreadCountIsPerUserAndTheBadgesFollowTheLoggedInUser) {
  auto factory = install(hesha::test::appConfig());
  // While logged out the count is neither shown nor kept: after logging in as 42 it still reads 0.
  factory->setNotReadNotice(3);
  EXPECT_EQ(factory->getNotReadNotice(), 0) << "nobody logged in shows no count";
  logIn("42");
  EXPECT_EQ(factory->getNotReadNotice(), 0);
  screens_->badgeTexts.clear();
  factory->setNotReadNotice(12);
  EXPECT_EQ(factory->getNotReadNotice(), 12);
  // The count is stored under the user id followed by "_notreadnotice".
  EXPECT_EQ(factory->getReadSqliteData()->getFileData(keyValueTable(), "42_notreadnotice", 0), "12");
  // Setting the count writes its text into both badges.
  EXPECT_EQ(screens_->badgeTexts, (std::vector<std::string>{"12", "12"})) << "both badges";
  struct Case {
    std::string stored;
    int count;
  } cases[] = {{"7", 7}, {"abc", 0}, {"12abc", 12}, {"-2", -2}, {" 5", 5}, {"(null)", 0}, {"99999999999", 2147483647}};
  for (const auto& c : cases) {
    factory->getReadSqliteData()->insertVersionData(keyValueTable(), "42_notreadnotice", c.stored);
    EXPECT_EQ(factory->getNotReadNotice(), c.count) << c.stored;
  }
  // Leaves 4 as user 42's count for the badge checks below.
  factory->getReadSqliteData()->insertVersionData(keyValueTable(), "42_notreadnotice", "4");

  // Another user logs in on the device: the badges show that user's count; logged out, none.
  logIn("43");
  screens_->badgeTexts.clear();
  factory->showNotReadNotice();
  // User 43 has no stored count, so both badges show the empty text.
  EXPECT_EQ(screens_->badgeTexts, (std::vector<std::string>{"", ""}));
  logOut();
  logIn("42");
  factory->showNotReadNotice();
  logOut();
  factory->showNotReadNotice();
  // The texts are recorded in order: empty for 43, then 42's count 4 on both badges, then empty
  // again once logged out.
  EXPECT_EQ(screens_->badgeTexts, (std::vector<std::string>{"", "", "4", "4", "", ""}));
}

}  // namespace
