// What one account may keep on the stand-in server, and what its rows cost
// others: each kind of favourite stops at its bound with a message the app
// shows, a favourite is found by what it is (an index), a request's work in
// the store stays the same however many rows an account (or the others) keep,
// a data folder of an older version opens with its rows, and comments are
// bounded per account and per address.
#include <fmt/core.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/method_support.h"
#include "tests/server/clocked_server_fixture.h"

namespace citysim::test {
namespace {

using platform::base::isTrueFlag;
using platform::base::textOf;

constexpr std::int64_t kCitizenId = 1001;
constexpr std::int64_t kWalkerId = 1002;

Record road(const std::string& name, const std::string& district = "禾中区") {
  return {{"provinceName", "禾江省"}, {"cityName", "禾沙市"}, {"districtName", district}, {"roadName", name},
          {"geoLat", "30.274000"},   {"geoLon", "120.165000"}};
}

// Roads as the picker sends them (name and district only), so that many fit in one request.
Record roads(const std::string& prefix, int count) {
  Record list = Record::array();
  for (int i = 0; i < count; ++i) list.push_back({{"districtName", "禾中区"}, {"roadName", prefix + std::to_string(i)}});
  return list;
}

// A favourite of each kind as the add methods keep it; `n` tells them apart.
Record keptPayload(std::string_view kind, int n) {
  if (kind == "road") return road("旧路" + std::to_string(n));
  if (kind == "busstop")
    return {{"busLineId", "old-line"}, {"busLineName", "旧线"}, {"stationId", "old-stop"}, {"busStaName", "旧站"},
            {"strank", std::to_string(n)},  {"flag", 1}};
  return {{"servPosName", "旧地点" + std::to_string(n)}, {"appId", "105"},
          {"geoLat", fmt::format("{:.6f}", 30.2 + n * 1e-4)}, {"geoLon", "120.150000"}};
}

class AccountRowsTest : public ClockedServerTest {
 protected:
  // Rows put straight into the store, as requests of an earlier day, or of
  // an older version with no bound, left them.
  void keep(std::int64_t user, std::string_view kind, int count, int first = 0) {
    sim_->store().transaction([&] {
      auto insert = sim_->store().prepare("INSERT INTO favourites (user_id, kind, payload, created) VALUES (?1, ?2, ?3, ?4)");
      for (int n = first; n < first + count; ++n) {
        insert.bind(1, user).bind(2, kind).bind(3, keptPayload(kind, n).dump()).bind(4, now_ - 86400 - n).run();
        insert.reset();
      }
    });
  }
  std::int64_t kept(std::int64_t user, std::string_view kind) {
    auto guard = sim_->store().lock();
    auto query = sim_->store().prepare("SELECT count(*) FROM favourites WHERE user_id = ?1 AND kind = ?2");
    query.bind(1, user).bind(2, kind);
    return query.step() ? query.integer(0) : -1;
  }
  // A client connecting from this loopback address ("127.0.0.2"): another device.
  Client clientFrom(const std::string& address) {
    Client c = client();
    c.setSourceAddress(address);
    return c;
  }
  Record addRoads(Client& app, const Record& list) {
    return app.call("Hesha_Road_Add", {{"roadType", "D"}, {"ROADS_JSON", list.dump()}});
  }
  Record addPlace(Client& app, const std::string& name, const std::string& lat) {
    return app.call("Hesha_WebService_Add", {{"servPosName", name},
                                              {"appId", "111"},
                                              {"servPosType", "J"},
                                              {"geoLat", lat},
                                              {"geoLon", "120.160000"},
                                              {"address", "禾沙市"},
                                              {"officePhone", ""}});
  }
  // The add request of stop `strank` of 6路's second direction, as the line page sends it.
  httplib::Params busStop(Client& app, int strank) {
    Record line = app.call("Hesha_BusLine_DetailsQuery", {{"BUS_LINE_NAME", "6路"}, {"FLAG", "2"}})["busLine"];
    return stopFavourite(line, "2", static_cast<std::size_t>(strank));
  }
};

// Each kind's add answers as its screen reads it: success, and the words
// shown on a refusal.
struct Outcome {
  bool added;
  std::string message;
};
Outcome roadOutcome(const Record& r) { return {isTrueFlag(r, "success"), textOf(r, "message")}; }
Outcome stopOutcome(const Record& r) { return {isTrueFlag(r["jsonVo"], "success"), textOf(r, "message")}; }
Outcome placeOutcome(const Record& r) {
  return {isTrueFlag(r, "success"), r.contains("errors") ? textOf(r["errors"], "ERRORS_MSG") : ""};
}

TEST_F(AccountRowsTest, EachKindOfFavouriteStopsAtTheAccountsBoundWithAMessage) {
  Client walker = loggedIn(kWalker, kWalkerPassword);
  struct Kind {
    const char* kind;
    std::function<Record(int)> addNew;  // the n-th new favourite of the kind
    Outcome (*outcome)(const Record&);
  } kinds[] = {
      {"road", [&](int n) { return addRoads(walker, Record::array({road("新路" + std::to_string(n))})); },
       roadOutcome},
      {"busstop", [&](int n) { return walker.call("Hesha_BusStationCollection_Add", busStop(walker, 2 + n)); },
       stopOutcome},
      {"place", [&](int n) { return addPlace(walker, "新地点" + std::to_string(n), "30.28" + std::to_string(n)); },
       placeOutcome},
  };
  for (const auto& k : kinds) {
    keep(kWalkerId, k.kind, static_cast<int>(kMostFavourites - kept(kWalkerId, k.kind) - 1));
    Outcome last = k.outcome(k.addNew(0));
    EXPECT_TRUE(last.added) << k.kind << ": the last one within the bound";
    EXPECT_EQ(kept(kWalkerId, k.kind), kMostFavourites);
    Outcome past = k.outcome(k.addNew(1));
    EXPECT_FALSE(past.added) << k.kind;
    EXPECT_NE(past.message.find(std::to_string(kMostFavourites)), std::string::npos)
        << k.kind << " says its bound: " << past.message;
    EXPECT_EQ(kept(kWalkerId, k.kind), kMostFavourites) << k.kind;
    EXPECT_EQ(k.outcome(k.addNew(0)).message.find(std::to_string(kMostFavourites)), std::string::npos)
        << k.kind << ": one kept already is still told so";
    // Deleting one makes room again.
    Record list = walker.call(k.kind == std::string_view("road")      ? "Hesha_Road_Query"
                              : k.kind == std::string_view("busstop") ? "Hesha_BusStationCollection_Query"
                                                                      : "Hesha_WebService_Query");
    const Record& newest = list["dataGridData"]["rows"][0];
    const char* idKey = k.kind == std::string_view("road")      ? "coltRoadId"
                        : k.kind == std::string_view("busstop") ? "coltStaId"
                                                                : "coltServPosId";
    EXPECT_TRUE(succeeded(walker.call(k.kind == std::string_view("road")      ? "Hesha_Road_Delete"
                                      : k.kind == std::string_view("busstop") ? "Hesha_BusStationCollection_Delete"
                                                                              : "Hesha_WebService_Delete",
                                      {{idKey, textOf(newest, idKey)}})));
    EXPECT_TRUE(k.outcome(k.addNew(1)).added) << k.kind;
  }
  EXPECT_EQ(kept(kCitizenId, "road"), 4) << "another account's rows are its own";

  // Roads come a route at a time: at most 30 in one request, and a request
  // that would pass the account's bound adds none of its roads.
  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  Outcome many = roadOutcome(addRoads(citizen, roads("长路", 31)));
  EXPECT_FALSE(many.added);
  EXPECT_NE(many.message.find("30"), std::string::npos) << many.message;
  EXPECT_EQ(kept(kCitizenId, "road"), 4);
  EXPECT_TRUE(roadOutcome(addRoads(citizen, roads("长路", 30))).added);
  keep(kCitizenId, "road", static_cast<int>(kMostFavourites - 34 - 1));
  EXPECT_FALSE(roadOutcome(addRoads(citizen, roads("再一条", 2))).added);
  EXPECT_EQ(kept(kCitizenId, "road"), kMostFavourites - 1);
  EXPECT_TRUE(roadOutcome(addRoads(citizen, roads("再一条", 1))).added);
}

// EXPLAIN QUERY PLAN of a statement, one line per step.
std::vector<std::string> queryPlan(Store& store, const std::string& sql) {
  auto guard = store.lock();
  auto query = store.prepare("EXPLAIN QUERY PLAN " + sql);
  std::vector<std::string> lines;
  while (query.step()) lines.push_back(query.text(3));
  return lines;
}

// The server's own statements: each finds a favourite by the index of what
// it is, never by reading the user's other favourites, and a list comes off
// its index in order, without a sort of all the user's rows.
TEST_F(AccountRowsTest, FavouritesAreFoundByAnIndexOfWhatTheyAre) {
  struct Case {
    const char* sql;
    const char* search;  // the step that must find the rows
  } cases[] = {
      {favouriteSql::kRoad, "favourites_item (user_id=? AND kind=? AND item=?)"},
      {favouriteSql::kBusStop, "favourites_item (user_id=? AND kind=? AND item=?)"},
      {favouriteSql::kPlaceNamed, "favourites_item (user_id=? AND kind=? AND item=?)"},
      {favouriteSql::kPlaceCoded, "favourites_code (user_id=? AND code=?)"},
      {favouriteSql::kDeleteBicycle, "favourites_code (user_id=? AND code=?)"},
      {favouriteSql::kNewest, "favourites_newest (user_id=? AND kind=?)"},
      {favouriteSql::kCountUpTo, "(user_id=? AND kind=?)"},
  };
  keep(kWalkerId, "road", 500);
  for (const auto& c : cases) {
    const auto lines = queryPlan(sim_->store(), c.sql);
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    EXPECT_NE(all.find(c.search), std::string::npos) << c.sql << "\n" << all;
    EXPECT_EQ(all.find("SCAN favourites"), std::string::npos) << c.sql << "\n" << all;
    EXPECT_EQ(all.find("TEMP B-TREE"), std::string::npos) << c.sql << "\n" << all;
  }
}

// The store's work for each request, in the store's counted steps, when the
// account keeps as many as its bound allows, and again when it also keeps
// thousands from before the bound and thousands of other accounts keep
// their places and trips: the same. An outsider's rows cost no one else.
TEST_F(AccountRowsTest, ARequestsWorkDoesNotGrowWithTheRowsKept) {
  Client walker = loggedIn(kWalker, kWalkerPassword);
  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  const httplib::Params keptStop = busStop(walker, 2);
  ASSERT_TRUE(stopOutcome(walker.call("Hesha_BusStationCollection_Add", keptStop)).added);
  for (const char* kind : {"road", "busstop", "place"})
    keep(kWalkerId, kind, static_cast<int>(kMostFavourites - kept(kWalkerId, kind)));
  // What the walker keeps already, sent again: 30 roads (by name and
  // district, so that they fit in one request), a stop, a place.
  Record keptRoads = Record::array();
  for (int n = 0; n < 30; ++n) {
    const Record kept = keptPayload("road", n);
    keptRoads.push_back({{"districtName", kept["districtName"]}, {"roadName", kept["roadName"]}});
  }
  const Record keptPlace = keptPayload("place", 3);
  struct Request {
    const char* name;
    std::function<Record()> send;
  } requests[] = {
      {"road kept", [&] { return addRoads(walker, keptRoads); }},
      {"common addresses", [&] { return walker.call("Lostra_GetCommonAddress_Query"); }},
      {"place kept",
       [&] {
         return walker.call("Hesha_WebService_Add", {{"servPosName", textOf(keptPlace, "servPosName")},
                                                     {"appId", "105"},
                                                     {"geoLat", textOf(keptPlace, "geoLat")},
                                                     {"geoLon", textOf(keptPlace, "geoLon")}});
       }},
      {"stop kept", [&] { return walker.call("Hesha_BusStationCollection_Add", keptStop); }},
      {"places of a feature", [&] { return walker.call("Hesha_SevriceFavAll_Query", {{"appId", "APP_105"}}); }},
      {"bus stops", [&] { return walker.call("Hesha_BusLineStation_AllFavQuery"); }},
      {"home", [&] { return citizen.call("Hesha_Daily_HomeOffinceRoad_Query", {{"roadType", "A"}}); }},
      {"daily trip", [&] { return citizen.call("Hesha_DailySetting_Query", {{"roadType", "A"}}); }},
      {"save home",
       [&] {
         return citizen.call("Hesha_Daily_HomeOfficeMsgAddOrDelete",
                             {{"roadType", "B"}, {"editType", "add"}, {"geoLat", "30.289"}, {"geoLon", "120.18"},
                              {"roadName", "建国路"}, {"districtName", "禾中区"}});
       }},
  };
  auto work = [&] {
    std::vector<std::int64_t> steps;
    for (const auto& r : requests) {
      const std::int64_t before = sim_->store().stepsRun();
      Record reply = r.send();
      EXPECT_FALSE(reply.is_discarded() || reply.empty()) << r.name;
      steps.push_back(sim_->store().stepsRun() - before);
    }
    return steps;
  };
  const auto atBound = work();

  keep(kWalkerId, "road", 5000, 1000);
  keep(kWalkerId, "place", 5000, 1000);
  keep(kWalkerId, "busstop", 5000, 1000);
  // Other accounts' places and trips, made before the sample ones (lower
  // ids), so that a look-up that reads the table in order meets them first.
  sim_->store().transaction([&] {
    auto account = sim_->store().prepare(
        "INSERT INTO accounts (id, login_name, password_md5, created, folded_name) VALUES (?1, ?2, '', 0, ?2)");
    auto place = sim_->store().prepare(
        "INSERT INTO home_office (id, user_id, road_type, payload) VALUES (?1, ?2, ?3, '{\"roadName\":\"某路\"}')");
    auto trip =
        sim_->store().prepare("INSERT INTO daily_trips (id, user_id, trip_type, payload) VALUES (?1, ?2, ?3, '{}')");
    std::int64_t row = 1;
    for (std::int64_t id = 20000; id < 22500; ++id) {
      account.bind(1, id).bind(2, "other" + std::to_string(id)).run();
      account.reset();
      for (const char* type : {"A", "B"}) {
        place.bind(1, row).bind(2, id).bind(3, type).run();
        place.reset();
        trip.bind(1, row++).bind(2, id).bind(3, type).run();
        trip.reset();
      }
    }
  });
  const auto crowded = work();
  for (size_t i = 0; i < std::size(requests); ++i)
    EXPECT_LE(crowded[i], atBound[i] + atBound[i] / 2 + 10)
        << requests[i].name << ": " << atBound[i] << " hundred steps at the bound, " << crowded[i]
        << " beside thousands more rows";
}

// A data folder from before favourites were indexed by what they are opens
// with its rows: the new columns and indexes come on open, the account's
// rows beyond the bound are listed and found, and only adding more is refused.
TEST(AccountRowsFolder, AnOlderFolderKeepsItsFavouritesBeyondTheBound) {
  hesha::test::TempDir dir;
  const int legacy = static_cast<int>(kMostFavourites) + 50;
  {
    Store old(dir.path() / "citysim.sqlite3");
    auto guard = old.lock();
    old.exec(
        "DROP TABLE favourites;"
        "CREATE TABLE favourites (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES accounts(id) "
        "ON DELETE CASCADE, kind TEXT NOT NULL CHECK (kind IN ('road', 'busstop', 'place')), payload TEXT NOT NULL "
        "CHECK (json_valid(payload)), created INTEGER NOT NULL);"
        "CREATE INDEX favourites_user ON favourites(user_id, kind);"
        "INSERT INTO accounts (id, login_name, name, password_md5, created, folded_name) "
        "VALUES (3001, 'oldtimer', 'oldtimer', 'e10adc3949ba59abbe56e057f20f883e', 0, 'oldtimer');");
    auto insert = old.prepare("INSERT INTO favourites (user_id, kind, payload, created) VALUES (3001, 'road', ?1, ?2)");
    for (int n = 0; n < legacy; ++n) {
      insert.bind(1, keptPayload("road", n).dump()).bind(2, 1000 + n).run();
      insert.reset();
    }
  }
  CitySim sim(appConfig(), CitySimOptions{.dataDir = dir.path()});
  ASSERT_TRUE(sim.start(0));
  Client app(sim, sim.port());
  ASSERT_TRUE(succeeded(app.login("oldtimer", "123456")));

  Record page = app.call("Hesha_Road_Query", {{"page", "2"}, {"rows", "100"}});
  EXPECT_EQ(page["dataGridData"]["total"], legacy);
  EXPECT_EQ(page["dataGridData"]["rows"].size(), 50u) << "every row kept is listed";
  Record again = app.call("Hesha_Road_Add", {{"ROADS_JSON", Record::array({keptPayload("road", 7)}).dump()}});
  EXPECT_EQ(again["message"], "已收藏") << "an old row is found by what it is";
  Record more = app.call("Hesha_Road_Add", {{"ROADS_JSON", Record::array({road("新路")}).dump()}});
  EXPECT_FALSE(succeeded(more));
  EXPECT_NE(textOf(more, "message").find(std::to_string(kMostFavourites)), std::string::npos);
  EXPECT_TRUE(succeeded(app.call("Hesha_Road_Delete", {{"coltRoadId", textOf(page["dataGridData"]["rows"][0], "coltRoadId")}})));
  EXPECT_FALSE(succeeded(app.call("Hesha_Road_Add", {{"ROADS_JSON", Record::array({road("新路")}).dump()}})))
      << "still past the bound";
  EXPECT_LE(app.call("Lostra_GetCommonAddress_Query")["RETDATA"].size(), static_cast<size_t>(kMostFavourites));
}

// Comments: ten a day from one account, wherever it sends them, and ten a
// day from one address without a login; the next day again.
TEST_F(AccountRowsTest, CommentsAreBoundedPerAccountAndPerAddress) {
  auto comment = [](Client& from, int n) {
    return from.call("Hesha_User_FeedBack",
                     {{"qaType", "A"}, {"content", "意见" + std::to_string(n)}, {"email", ""}, {"topicType", "1"}});
  };
  Client walker = loggedIn(kWalker, kWalkerPassword);
  Client walkerElsewhere = clientFrom("127.0.0.2");
  ASSERT_TRUE(succeeded(walkerElsewhere.login(kWalker, kWalkerPassword)));
  Client anonymous = clientFrom("127.0.0.3");
  Client neighbour = clientFrom("127.0.0.3");
  ASSERT_TRUE(succeeded(neighbour.login(kCitizen, kCitizenPassword)));
  struct Case {
    const char* who;
    Client* first;   // sends ten
    Client* second;  // then is refused
    Client* other;   // and is not held up by them
  } cases[] = {
      {"an account", &walker, &walkerElsewhere, &neighbour},
      {"an address without a login", &anonymous, &anonymous, &neighbour},
  };
  for (const auto& c : cases) {
    for (int n = 0; n < 10; ++n) ASSERT_TRUE(succeeded(comment(*c.first, n))) << c.who << " " << n;
    Record refused = comment(*c.second, 10);
    EXPECT_FALSE(succeeded(refused)) << c.who;
    EXPECT_EQ(textOf(refused, "message"), "反馈过于频繁，请24小时后再试") << c.who;
    EXPECT_TRUE(succeeded(comment(*c.other, 0))) << c.who;
  }
  // The day is a day: still refused an hour before it ends.
  now_ += 23 * 3600;
  EXPECT_FALSE(succeeded(comment(walker, 11)));
  EXPECT_FALSE(succeeded(comment(anonymous, 11)));
  now_ += 3600;
  EXPECT_TRUE(succeeded(comment(walker, 11)));
  EXPECT_TRUE(succeeded(comment(anonymous, 11)));
}

// Comments from everyone together are bounded a day too: past the ceiling
// a comment from a fresh address or account is refused, nothing stored,
// until the day ends.
TEST_F(AccountRowsTest, CommentsFromEveryoneAreBoundedADay) {
  {
    auto guard = sim_->store().lock();
    StoredCounts counts(sim_->store());
    const std::int64_t at = now_;
    counts.put(countKey("fall", ""), {kCommentsPerDay - 2, at, at, 0}, at + 24 * 3600);
  }
  auto comment = [](Client&& from) {
    return from.call("Hesha_User_FeedBack", {{"qaType", "A"}, {"content", "意见"}, {"topicType", "1"}});
  };
  EXPECT_TRUE(succeeded(comment(clientFrom("127.0.0.4"))));
  EXPECT_TRUE(succeeded(comment(clientFrom("127.0.0.5"))));
  auto stored = [&] {
    auto guard = sim_->store().lock();
    auto query = sim_->store().prepare("SELECT count(*) FROM feedback");
    return query.step() ? query.integer(0) : -1;
  };
  const std::int64_t kept = stored();
  Record refused = comment(clientFrom("127.0.0.6"));
  EXPECT_EQ(textOf(refused, "message"), "今日反馈已满，请24小时后再试");
  EXPECT_FALSE(succeeded(comment(loggedIn(kWalker, kWalkerPassword))));
  EXPECT_EQ(stored(), kept);
  now_ += 24 * 3600;
  EXPECT_TRUE(succeeded(comment(clientFrom("127.0.0.6"))));
}

// What a client stores is text a user could have typed, each field within
// its ceiling, and a place is at degrees the store reads as this server
// does: anything else is refused with the form's message and nothing is
// kept, whatever the method.
TEST_F(AccountRowsTest, WhatIsNoStoredTextIsRefusedAndNothingKept) {
  Client walker = loggedIn(kWalker, kWalkerPassword);
  const std::string longName(kLongestName + 1, 'x'), longLine(kLongestAddress + 1, 'x');
  auto feedback = [](std::string content, std::string title = "意见反馈", std::string channel = "A") {
    return httplib::Params{{"qaType", "A"}, {"content", content}, {"qaTitle", title}, {"channelType", channel}};
  };
  auto roadsOf = [](Record road) {
    Record full = {{"provinceName", "禾江省"}, {"cityName", "禾沙市"}, {"districtName", "禾中区"},
                   {"roadName", "解放路"},     {"geoLat", "30.271000"}, {"geoLon", "120.158000"}};
    for (auto& [key, value] : road.items()) full[key] = value;
    return httplib::Params{{"ROADS_JSON", Record::array({full}).dump()}};
  };
  auto place = [](std::string name, std::string lat, std::string address = "禾沙市中山路1号") {
    return httplib::Params{{"servPosName", name}, {"appId", "111"}, {"servPosType", "J"},   {"geoLat", lat},
                           {"geoLon", "120.160000"}, {"address", address}, {"officePhone", ""}};
  };
  auto home = [](std::string name, std::string lat) {
    return httplib::Params{{"roadType", "A"},       {"editType", "add"}, {"cityName", "禾沙市"}, {"districtName", "禾中区"},
                           {"roadName", name}, {"geoLat", lat},      {"geoLon", "120.158000"}};
  };
  const std::string kBlankName = "路段名称为空、过长或含有无效的字符", kBadRoadPoint = "路段的经纬度无效",
                    kBlankPlace = "地点名称为空、过长或含有无效的字符", kBadPlacePoint = "收藏地点的经纬度无效";
  struct Case {
    const char* what;
    const char* method;
    httplib::Params params;
    std::string message;
  } cases[] = {
      {"ideographic spaces", "Hesha_User_FeedBack", feedback("\u3000\u3000"), "请输入您的意见"},
      {"zero-width spaces", "Hesha_User_FeedBack", feedback("\u200B\u200B"), "请输入您的意见"},
      {"what the fonts draw as nothing", "Hesha_User_FeedBack", feedback("\u2800\uFFFC"), "请输入您的意见"},
      {"a control character", "Hesha_User_FeedBack", feedback("好\x01"), "反馈内容含有无效的字符"},
      {"a long title", "Hesha_User_FeedBack", feedback("好", std::string(3900, 'x')), "反馈标题过长或无效"},
      {"a long channel", "Hesha_User_FeedBack", feedback("好", "意见反馈", longName), "反馈渠道无效"},
      {"a long contact", "Hesha_User_FeedBack", {{"content", "好"}, {"email", longLine}}, "联系方式过长"},
      {"a blank road", "Hesha_Road_Add", roadsOf({{"roadName", "\u3000"}}), kBlankName},
      {"an invisible road", "Hesha_Road_Add", roadsOf({{"roadName", "\u200B\u2060"}}), kBlankName},
      {"a long road", "Hesha_Road_Add", roadsOf({{"roadName", longName}}), kBlankName},
      {"the item separator", "Hesha_Road_Add", roadsOf({{"districtName", "禾中区\u001F解放路"}}), kBlankName},
      {"a district as a list", "Hesha_Road_Add", roadsOf({{"districtName", Record::array({"禾中区"})}}),
       "路段的districtName须为文字"},
      {"a road as an object", "Hesha_Road_Add", roadsOf({{"cityName", {{"name", "禾沙市"}}}}), "路段的cityName须为文字"},
      {"latitude -91", "Hesha_Road_Add", roadsOf({{"geoLat", "-91"}}), kBadRoadPoint},
      {"latitude NaN", "Hesha_Road_Add", roadsOf({{"geoLat", "NaN"}}), kBadRoadPoint},
      {"a latitude only", "Hesha_Road_Add", roadsOf({{"geoLon", ""}}), kBadRoadPoint},
      {"hexadecimal degrees", "Hesha_Road_Add", roadsOf({{"geoLat", "0x1Ep0"}}), kBadRoadPoint},
      {"a blank place", "Hesha_WebService_Add", place("\u3000", "30.270000"), kBlankPlace},
      {"hexadecimal place", "Hesha_WebService_Add", place("加油站", "0x1Ep0"), kBadPlacePoint},
      {"infinite place", "Hesha_WebService_Add", place("加油站", "inf"), kBadPlacePoint},
      {"an exponent", "Hesha_WebService_Add", place("加油站", "3e1"), kBadPlacePoint},
      {"a long address", "Hesha_WebService_Add", place("加油站", "30.270000", longLine), "地点信息过长或含有无效的字符"},
      {"a blank home", "Hesha_Daily_HomeOfficeMsgAddOrDelete", home("\u200B\u3000", "30.271000"), kBlankPlace},
      {"a home at nan", "Hesha_Daily_HomeOfficeMsgAddOrDelete", home("解放路", "nan"), "地点的经纬度无效"},
  };
  auto rows = [&] {
    auto guard = sim_->store().lock();
    auto query = sim_->store().prepare(
        "SELECT (SELECT count(*) FROM favourites) + (SELECT count(*) FROM feedback) + (SELECT count(*) FROM home_office)");
    return query.step() ? query.integer(0) : -1;
  };
  const std::int64_t before = rows();
  for (const auto& c : cases) {
    Record reply = walker.call(c.method, c.params);
    const std::string message = reply.contains("errors") ? textOf(reply["errors"], "ERRORS_MSG") : textOf(reply, "message");
    EXPECT_EQ(message, c.message) << c.what << ": " << reply;
  }
  EXPECT_EQ(rows(), before) << "nothing kept";
}

// A road sent twice in one request, as it was or with blanks around its
// names, is kept once.
TEST_F(AccountRowsTest, ARoadSentTwiceInOneRequestIsKeptOnce) {
  Client walker = loggedIn(kWalker, kWalkerPassword);
  const std::int64_t before = kept(kWalkerId, "road");
  Record twice = Record::array({road("新开路"), road("新开路"), road(" 新开路 ", "禾中区 ")});
  EXPECT_TRUE(succeeded(addRoads(walker, twice)));
  EXPECT_EQ(kept(kWalkerId, "road"), before + 1);
}

}  // namespace
}  // namespace citysim::test
