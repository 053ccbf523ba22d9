// The point maps' map-cloud search with the key the app keeps: a stale key is
// fetched again and the search asked once more, a search waits for a key
// fetch that is out, and a refusal or a failure never loops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/citysim.h"
#include "server/store.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/map/MapCloudSearch.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;

class MapCloudSearchTest : public MapScreenTest {
 protected:
  // A car-park search around the city centre; the reply and how many came.
  void searchCarParks() {
    mapcloud::search(
        "LBS_PARKING_TABLE",
        [](const std::string& key, const std::string& table) {
          Record parameters = {{"radius", "2000"}, {"limit", 50}, {"center", "120.155100,30.274100"}};
          if (!key.empty()) parameters["key"] = key;
          if (!table.empty()) parameters["tableid"] = table;
          return parameters;
        },
        [this](const Record& reply, const platform::net::Error& error) {
          reply_ = reply;
          error_ = error;
          ++answers_;
        });
  }
  bool answered() {
    return waitFor([&] { return answers_ > 0; });
  }

  // The user and map servers both answer from a script.
  void useFake() {
    config_["HttpServerUserAddr"] = fake_.baseUrl() + "hesha";
    config_["HttpServerMapAddr"] = fake_.baseUrl() + "lbs/";
    reinstallFactory();
    fake_.on(keyPath(), FakeReply::json(R"({"ak":"fresh","tableList":[{"tabType":"E","lbsId":"T1"}]})"));
  }
  std::string keyPath() const { return "/hesha/" + platform::base::textOf(config_, "Ostrel_LBS_Query"); }
  std::string cloudPath() const { return "/lbs/" + platform::base::textOf(config_, "HttpSeverMapName"); }
  // The key of each request to the fake, in order: "fetch" for a key fetch, else the key a search carried.
  std::vector<std::string> asked() const {
    std::vector<std::string> out;
    for (const auto& r : fake_.requests()) {
      if (r.path == keyPath()) out.push_back("fetch");
      if (r.path == cloudPath()) out.push_back("search " + r.queryValue("key"));
    }
    return out;
  }

  FakeHttpServer fake_;
  Record reply_;
  platform::net::Error error_;
  int answers_ = 0;
};

TEST_F(MapCloudSearchTest, AKeyTheServiceNoLongerTakesIsFetchedAgainAndTheSearchAskedOnceMore) {
  setKeyValue("LBS_AK", "a key of another day");
  setKeyValue("LBS_PARKING_TABLE", *server().store().systemParam(citysim::param::kParkingTable));
  searchCarParks();
  ASSERT_TRUE(answered());
  drain();
  EXPECT_EQ(answers_, 1);
  EXPECT_EQ(reply_["status"], 1) << reply_.dump();
  EXPECT_GE(reply_["count"].get<int>(), 6);
  EXPECT_EQ(keyValue("LBS_AK"), server().store().systemParam(citysim::param::kMapCloudKey));
}

TEST_F(MapCloudSearchTest, ASearchWaitsForTheKeyFetchOutAndSendsNoSecondFetch) {
  useFake();
  fake_.on(cloudPath(), FakeReply::json(R"({"status":1,"count":0,"datas":[]})"));
  auto held = FakeReply::json(R"({"ak":"fresh","tableList":[{"tabType":"E","lbsId":"T1"}]})");
  held.hold = true;
  fake_.on(keyPath(), held);
  ASSERT_TRUE(ExamplesOfobjects::isLBSKey());  // as a map does when it loads
  ASSERT_TRUE(fake_.waitForHeld(1));
  searchCarParks();
  drain();
  EXPECT_EQ(asked(), std::vector<std::string>{"fetch"}) << "no search before the key";
  fake_.releaseAll();
  ASSERT_TRUE(answered());
  EXPECT_EQ(asked(), (std::vector<std::string>{"fetch", "search fresh"}));
  EXPECT_EQ(fake_.lastRequest().queryValue("tableid"), "T1");
}

TEST_F(MapCloudSearchTest, ARefusalIsAskedOnceMoreAndAFailureNot) {
  useFake();
  setKeyValue("LBS_AK", "stale");
  struct Case {
    const char* why;
    FakeReply cloud;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"refused: one fetch, one search more, then the refusal is the answer",
       FakeReply::json(R"({"status":0,"message":"密钥无效"})"),
       {"search stale", "fetch", "search fresh"}},
      {"a status of 1 is an answer", FakeReply::json(R"({"status":1,"count":0})"), {"search fresh"}},
      {"no status is an answer too", FakeReply::json(R"({"count":0})"), {"search fresh"}},
      {"a failed request is not asked again", FakeReply::of(500, "text/plain", "down"), {"search fresh"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    fake_.on(cloudPath(), c.cloud);
    const size_t before = asked().size();
    answers_ = 0;
    searchCarParks();
    ASSERT_TRUE(answered());
    drain();
    EXPECT_EQ(answers_, 1);
    const auto all = asked();
    EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), c.asked);
  }
}

}  // namespace
}  // namespace hesha::test
