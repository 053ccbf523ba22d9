// The app frame's methods on the stand-in server: version check, service
// functions, click counts, weather, feedback, the dispatch-method operations,
// and the sample data behind them.
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "tests/server/user_center_fixture.h"

namespace citysim::test {
namespace {

// The version reply is checked first against the defaults, then the three system parameters are
// changed in the store and the next calls must show them at once, so the server reads them per
// request rather than once at start.
TEST_F(UserCenterTest, VersionSettingsComeFromTheStore) {
  Client app = client();
  Record newest = app.call("Hesha_VersionMsg_NewMsg", {{"platType", "I"}});
  EXPECT_EQ(newest["success"], true);
  EXPECT_EQ(newest["result"]["versionNbr"], "1.0");
  EXPECT_EQ(newest["result"]["isForce"], false);
  // The default release notes hold at least one '%', which the assertion message names as the
  // joint between separate notes.
  EXPECT_NE(newest["result"].value("versionContent", "").find('%'), std::string::npos) << "notes joined by %";
  // The update interval is reported twice, at the top level and inside "result", and both places
  // must agree.
  Record interval = app.call("Hesha_VersionUpdateTime_Query");
  EXPECT_EQ(interval["currentValue"], "60");
  EXPECT_EQ(interval["result"]["currentValue"], "60");

  auto& store = sim_->store();
  store.setSystemParam(param::kNewestVersion, "1.2.1");
  store.setSystemParam(param::kVersionForced, "1");
  store.setSystemParam(param::kVersionAlertMinutes, "1");
  newest = app.call("Hesha_VersionMsg_NewMsg", {{"platType", "I"}});
  EXPECT_EQ(newest["result"]["versionNbr"], "1.2.1");
  EXPECT_EQ(newest["result"]["isForce"], true);
  EXPECT_EQ(app.call("Hesha_VersionUpdateTime_Query")["currentValue"], "1");

  // No newest version: a successful reply without a number, which the app reads as nothing new.
  store.setSystemParam(param::kNewestVersion, "");
  newest = app.call("Hesha_VersionMsg_NewMsg", {{"platType", "I"}});
  EXPECT_TRUE(succeeded(newest));
  EXPECT_TRUE(platform::base::isMissing(newest["result"], "versionNbr"));
  // A non-numeric alert interval makes the interval query fail outright instead of falling back to
  // a default.
  store.setSystemParam(param::kVersionAlertMinutes, "soon");
  EXPECT_FALSE(succeeded(app.call("Hesha_VersionUpdateTime_Query")));
}

TEST_F(UserCenterTest, TilesReportTheirFunctionsAndCountClicks) {
  Client app = client();
  Record functions = app.call("Hesha_UserServiceFun_Query", {{"appSysId", "1"}});
  // App system 1 has 13 seeded functions, the first being id 100 with folderState "A"; any other
  // app system id is refused.
  ASSERT_EQ(functions["result"].size(), 13u);
  EXPECT_EQ(functions["result"][0], (Record{{"id", "100"}, {"folderState", "A"}, {"isLoad", true}}));
  EXPECT_FALSE(succeeded(app.call("Hesha_UserServiceFun_Query", {{"appSysId", "2"}})));

  // Clicks on one appId accumulate across calls, so three calls for 101 return 1, 2 and 3.
  for (int i = 1; i <= 3; ++i) {
    Record click = app.call("Hesha_ClickCount_Query", {{"appId", "101"}, {"deviceId", "d41d8cd98f00b204"}});
    EXPECT_EQ(click["result"]["clickCount"], i);
  }
  // A device id is not required: id 105 sent without one still starts its own count at 1.
  EXPECT_EQ(app.call("Hesha_ClickCount_Query", {{"appId", "105"}})["result"]["clickCount"], 1);
  // Unknown, empty and non-numeric ids are refused and add no row, so after ids 101 and 105 the
  // table holds exactly 2 rows.
  for (const char* id : {"999", "", "101 OR 1=1"})
    EXPECT_FALSE(succeeded(app.call("Hesha_ClickCount_Query", {{"appId", id}}))) << id;
  EXPECT_EQ(scalar("SELECT count(*) FROM click_counts"), 2);
}

TEST_F(UserCenterTest, WeatherCardGetsADailyReportFromTheSeed) {
  Client app = client();
  Record first = app.call("Hesha_Weather_Uqery");
  // Here success is compared with 1, not with true.
  EXPECT_EQ(first["success"], 1);
  for (const char* key : {"warn", "weather", "cityTraffic", "trafficTool", "lowtemperature", "hightTemperature",
                          "weatherCoin", "messageType", "messageContent"})
    EXPECT_FALSE(platform::base::isMissing(first["result"], key)) << key;
  EXPECT_EQ(app.call("Hesha_Weather_Uqery"), first) << "the same all day";

  // Another server with the same seed reports the same weather.
  hesha::test::TempDir other;
  // The twin uses the same config but a separate, fresh data folder, so an equal report cannot
  // come from shared stored state.
  CitySim twin(config_, CitySimOptions{.dataDir = other.path()});
  ASSERT_TRUE(twin.start(0));
  EXPECT_EQ(Client(twin, twin.port()).call("Hesha_Weather_Uqery"), first);
}

TEST_F(UserCenterTest, FeedbackIsStoredWithItsCategoryAndUser) {
  Client app = client();
  Record categories = app.call("Hesha_FeedBackCate_Query");
  EXPECT_EQ(categories["success"], 1);
  ASSERT_GE(categories["result"].size(), 3u);
  // The third category's topicType is kept for the logged-in submission below, which is why at
  // least three categories are required.
  const std::string topic = categories["result"][2].value("topicType", "");
  for (const auto& c : categories["result"]) EXPECT_FALSE(platform::base::isMissing(c, "topicTypeName"));

  // The defaults, category "1" and qaType "A", make an accepted submission, so each refused case
  // differs from one in a single field.
  auto submit = [&](Client& from, const std::string& content, const std::string& topicType = "1",
                    const std::string& qaType = "A") {
    return from.call("Hesha_User_FeedBack", {{"qaType", qaType},
                                             {"content", content},
                                             {"email", "reader@hesha-city.cn"},
                                             {"topicType", topicType},
                                             {"qaTitle", "意见反馈"},
                                             {"channelType", "A"}});
  };
  // The refused cases are empty or whitespace-only content, an unknown or non-numeric category,
  // qaType "Q", and content of 501 characters; each must still carry a message.
  struct Case {
    std::string content, topic, qaType;
  } refused[] = {
      {"", "1", "A"},
      {"   ", "1", "A"},
      {"\n\t ", "1", "A"},
      {"好", "999", "A"},
      {"好", "1 OR 1=1", "A"},
      {"好", "1", "Q"},
      {std::string(501, 'x'), "1", "A"},
  };
  for (const auto& c : refused) {
    Record reply = submit(app, c.content, c.topic, c.qaType);
    EXPECT_FALSE(succeeded(reply)) << c.content << " " << c.topic << " " << c.qaType;
    EXPECT_FALSE(platform::base::isMissing(reply, "message"));
  }
  // Every refusal must leave the feedback table empty.
  EXPECT_EQ(scalar("SELECT count(*) FROM feedback"), 0);

  // An empty topicType is stored as no category, and the stored content has its surrounding spaces
  // trimmed, as the expected row shows.
  EXPECT_EQ(submit(app, "  站牌字太小  ", "")["success"], 1) << "anyone may comment, also without a category";
  // No user field is sent, so the user id 1002 in the expected row can only come from the walker's
  // session.
  Client walker = loggedIn(kWalker, kWalkerPassword);
  EXPECT_EQ(submit(walker, "希望增加夜班车", topic, "Z")["success"], 1);

  // The guard holds the store lock while the statement is prepared and stepped, until the end of
  // the test.
  auto guard = sim_->store().lock();
  auto rows = sim_->store().prepare(
      "SELECT ifnull(user_id, 0), ifnull(category_id, 0), content, contact, qa_type FROM feedback ORDER BY id");
  std::vector<std::string> stored;
  // Each row becomes user|category|content|contact|qaType, with ifnull turning a missing user or
  // category into 0.
  while (rows.step())
    stored.push_back(std::to_string(rows.integer(0)) + "|" + std::to_string(rows.integer(1)) + "|" + rows.text(2) +
                     "|" + rows.text(3) + "|" + rows.text(4));
  EXPECT_EQ(stored, (std::vector<std::string>{"0|0|站牌字太小|reader@hesha-city.cn|A",
                                              "1002|" + topic + "|希望增加夜班车|reader@hesha-city.cn|Z"}));
}

TEST_F(UserCenterTest, DispatchOperationsCountAdvertsAndScoreTheSessionUser) {
  Client app = client();
  // Each response for AD002 raises RESP_CNT, returned as text: "1" after the first call, then "2".
  for (int i = 1; i <= 2; ++i) {
    Record click = app.dispatch("updateAdvRespCnt", "AdvService", {{"ADVERT_ID", "AD002"}});
    EXPECT_EQ(click["DATALIST"]["RESP_CNT"], std::to_string(i));
  }
  // An unknown advert is refused, and AD001, never clicked, keeps 0.
  EXPECT_FALSE(succeeded(app.dispatch("updateAdvRespCnt", "AdvService", {{"ADVERT_ID", "AD999"}})));
  EXPECT_EQ(scalar("SELECT clicks FROM adverts WHERE id = 'AD001'"), 0);

  Client walker = loggedIn(kWalker, kWalkerPassword);
  // Each logged-in client gets its own total, 36 for the walker and 128 for the citizen, whether
  // USERID is filled in or empty.
  EXPECT_EQ(walker.dispatch("getScoreSum", "ScoreService", {{"USERID", "1001"}})["DATALIST"]["TOTAL_SCORE"], "36");
  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  EXPECT_EQ(citizen.dispatch("getScoreSum", "ScoreService", {{"USERID", ""}})["DATALIST"]["TOTAL_SCORE"], "128");
}

// --- sample data and state ---

std::string sampleUsersOf(Store& store) {
  // The lock covers both queries. Rows are ordered by id, one per line, so two stores can be
  // compared as plain strings.
  auto guard = store.lock();
  std::string dump;
  auto favourites = store.prepare("SELECT id, user_id, kind, payload FROM favourites ORDER BY id");
  while (favourites.step())
    dump += std::to_string(favourites.integer(0)) + " " + std::to_string(favourites.integer(1)) + " " +
            favourites.text(2) + " " + favourites.text(3) + "\n";
  auto messages = store.prepare("SELECT id, user_id, jump_id, read FROM messages ORDER BY id");
  while (messages.step())
    dump += std::to_string(messages.integer(0)) + " " + std::to_string(messages.integer(1)) + " " +
            std::to_string(messages.integer(2)) + " " + std::to_string(messages.integer(3)) + "\n";
  return dump;
}

// The sample messages speak of the city's own lines: a line name is letters
// and digits before 路, with the character before them when it is a word
// character (夜1路 is not 1路).
TEST_F(UserCenterTest, SampleMessagesNameOnlyTheCitysLines) {
  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  std::set<std::string> lines;
  // Searching for "路" collects the city's line names as the reference set, and 12路 must be among
  // them.
  Record found = citizen.call("Hesha_BusLine_Query", {{"BUS_LINE_NAME", "路"}});
  ASSERT_TRUE(succeeded(found)) << found;
  for (const auto& line : found["busLines"]) lines.insert(line.value("busLineName", ""));
  ASSERT_TRUE(lines.contains("12路"));

  std::vector<std::string> texts;
  for (const char* page : {"1", "2"}) {
    const Record box = citizen.call("Hesha_MsgBox_Query", {{"page", page}, {"rows", "10"}, {"platType", "I"}});
    ASSERT_TRUE(succeeded(box)) << box;
    for (const auto& m : box["MSGLIST"]) {
      texts.push_back(m.value("title", ""));
      texts.push_back(m.value("content", ""));
    }
  }
  // Each message adds a title and a content, so at least 20 texts means at least ten messages over
  // the two pages of ten.
  ASSERT_GE(texts.size(), 20u);
  const std::string_view lu = "路";
  int named = 0;
  for (const std::string& text : texts) {
    // After each match, the search resumes past the three UTF-8 bytes of 路.
    for (size_t at = text.find(lu); at != std::string::npos; at = text.find(lu, at + lu.size())) {
      size_t begin = at;
      while (begin > 0 && std::isalnum(static_cast<unsigned char>(text[begin - 1]))) --begin;
      // Only ASCII letters and digits are walked back over; if none precede 路, it ends a street
      // name.
      if (begin == at) continue;  // a street, not a line
      // An ideograph before the digits (U+4E00-U+9FFF: lead bytes E4-E9 in UTF-8) belongs to the name.
      if (const auto lead = begin >= 3 ? static_cast<unsigned char>(text[begin - 3]) : 0; lead >= 0xE4 && lead <= 0xE9)
        begin -= 3;
      // For "夜1路", begin stops before "1", then moves three bytes back over the ideograph, so the
      // name is 夜1路.
      const std::string name = text.substr(begin, at + lu.size() - begin);
      EXPECT_TRUE(lines.contains(name)) << name << " in " << text;
      ++named;
    }
  }
  // At least one line name must be found, so the membership check cannot pass by finding nothing.
  EXPECT_GT(named, 0);
}

TEST(CitySimState, SampleUsersFollowTheSeedAndAreSeededOnce) {
  hesha::test::TempDir a, b, c;
  const Record config = appConfig();
  std::string first;
  {
    // The store is read without calling start, so the sample users are seeded when the CitySim is
    // constructed. Row 2001 is then deleted before the instance is destroyed.
    CitySim sim(config, CitySimOptions{.dataDir = a.path(), .seed = 3});
    first = sampleUsersOf(sim.store());
    auto guard = sim.store().lock();
    sim.store().prepare("DELETE FROM favourites WHERE id = 2001").run();
  }
  // Folder b with the same seed reproduces the original dump, and folder c with seed 4 must differ
  // from it.
  EXPECT_EQ(sampleUsersOf(CitySim(config, CitySimOptions{.dataDir = b.path(), .seed = 3}).store()), first);
  EXPECT_NE(sampleUsersOf(CitySim(config, CitySimOptions{.dataDir = c.path(), .seed = 4}).store()), first);
  // A kept data folder keeps what its users deleted.
  CitySim again(config, CitySimOptions{.dataDir = a.path(), .seed = 3});
  // Reopening folder a with seed 3 does not seed again, so favourite 2001 stays deleted.
  EXPECT_EQ(sampleUsersOf(again.store()).find("\n2001 "), std::string::npos);
}

TEST(CitySimState, OlderDataFolderGetsTheNewColumns) {
  hesha::test::TempDir dir;
  {
    // Opening the store directly creates the current schema, which is why DROP TABLE feedback
    // succeeds. Feedback is then recreated without a qa_type column.
    Store old(dir.path() / "citysim.sqlite3");
    auto guard = old.lock();
    old.exec(
        "DROP TABLE feedback; CREATE TABLE feedback (id INTEGER PRIMARY KEY, user_id INTEGER, "
        "category_id INTEGER, content TEXT NOT NULL, contact TEXT NOT NULL DEFAULT '', created INTEGER NOT NULL)");
  }
  // A CitySim on this folder must add the missing column; a submission with only content and
  // qaType "B" then succeeds.
  CitySim sim(appConfig(), CitySimOptions{.dataDir = dir.path()});
  ASSERT_TRUE(sim.start(0));
  Client app(sim, sim.port());
  EXPECT_TRUE(succeeded(app.call("Hesha_User_FeedBack", {{"content", "还能用"}, {"qaType", "B"}})));
}

}  // namespace
}  // namespace citysim::test
