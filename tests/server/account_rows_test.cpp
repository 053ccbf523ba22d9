// What one account may keep on the stand-in server, and what its rows cost
// others: each kind of favourite stops at its bound with a message the app
// shows, a favourite is found by what it is (an index), a request's work in
// the store stays the same however many rows an account (or the others) keep,
// a data folder of an older version opens with its rows, and comments are
// bounded per account and per address.
#include <fmt/core.h>

#include <functional>
#include <map>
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
  // One number from the store: the first column of the first row.
  std::int64_t scalar(const std::string& sql) {
    auto guard = sim_->store().lock();
    auto query = sim_->store().prepare(sql);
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

// Strangers' comments from everyone together are bounded a day too: past
// the ceiling a stranger's comment from a fresh address takes the place of
// the oldest comment without an account kept past its month, and with none
// left it is refused, nothing stored, until the day ends. A known account's
// comment is none of strangers' to refuse.
TEST_F(AccountRowsTest, CommentsFromEveryoneAreBoundedADay) {
  auto comment = [](Client&& from, const char* content = "意见") {
    return from.call("Hesha_User_FeedBack", {{"qaType", "A"}, {"content", content}, {"topicType", "1"}});
  };
  ASSERT_TRUE(succeeded(comment(clientFrom("127.0.0.7"), "一个月前的意见")));
  now_ += 31 * 24 * 3600;
  {
    auto guard = sim_->store().lock();
    StoredCounts counts(sim_->store());
    const std::int64_t at = now_;
    counts.put(countKey("fall", ""), {kCommentsPerDay - 2, at, at, 0}, at + 24 * 3600);
  }
  EXPECT_TRUE(succeeded(comment(clientFrom("127.0.0.4"))));
  EXPECT_TRUE(succeeded(comment(clientFrom("127.0.0.5"))));
  auto stored = [&](const char* where = "1") {
    auto guard = sim_->store().lock();
    auto query = sim_->store().prepare(std::string("SELECT count(*) FROM feedback WHERE ") + where);
    return query.step() ? query.integer(0) : -1;
  };
  const std::int64_t kept = stored();
  EXPECT_TRUE(succeeded(comment(clientFrom("127.0.0.6")))) << "in the place of the month-old one";
  EXPECT_EQ(stored("content = '一个月前的意见'"), 0);
  EXPECT_EQ(stored(), kept);
  Record refused = comment(clientFrom("127.0.0.8"));
  EXPECT_EQ(textOf(refused, "message"), "今日反馈已满，请24小时后再试");
  EXPECT_EQ(stored(), kept);
  EXPECT_TRUE(succeeded(comment(loggedIn(kWalker, kWalkerPassword)))) << "a known account";
  EXPECT_EQ(stored(), kept + 1);
  now_ += 24 * 3600;
  EXPECT_TRUE(succeeded(comment(clientFrom("127.0.0.8"))));
}

// Past everyone's day, making room for a stranger reads only what goes:
// the oldest comment without an account, the oldest unused stranger's
// account, each by its index, however many of them are kept.
TEST_F(AccountRowsTest, MakingRoomReadsOnlyWhatGoes) {
  int kept = 0;
  // Comments without an account and unused strangers' accounts of a month
  // and more ago, and newer comments, put straight into the store.
  auto keepOld = [&](int count) {
    sim_->store().transaction([&] {
      auto comment =
          sim_->store().prepare("INSERT INTO feedback (user_id, content, created) VALUES (NULL, '旧意见', ?1)");
      auto account = sim_->store().prepare(
          "INSERT INTO accounts (login_name, password_md5, created, folded_name, stranger) VALUES (?1, '', ?2, ?1, 1)");
      for (int n = 0; n < count; ++n) {
        comment.bind(1, now_ - 40 * 86400 + n).run();
        comment.reset();
        comment.bind(1, now_ - 3600 + n % 3600).run();
        comment.reset();
        account.bind(1, "old" + std::to_string(++kept)).bind(2, now_ - 40 * 86400 + n).run();
        account.reset();
      }
    });
  };
  {
    auto guard = sim_->store().lock();
    StoredCounts counts(sim_->store());
    const std::int64_t at = now_;
    counts.put(countKey("fall", ""), {kCommentsPerDay, at, at, at + 86400}, at + 86400);
    counts.put(countKey("rall", ""), {1000, at, at, at + 86400}, at + 86400);
  }
  int fresh = 0;
  auto work = [&] {
    const std::string from = "127.50." + std::to_string(++fresh) + ".1";
    std::vector<std::int64_t> steps;
    std::int64_t before = sim_->store().stepsRun();
    EXPECT_TRUE(succeeded(clientFrom(from).call("Hesha_User_FeedBack", {{"qaType", "A"}, {"content", "意见"}})));
    steps.push_back(sim_->store().stepsRun() - before);
    before = sim_->store().stepsRun();
    EXPECT_EQ(textOf(clientFrom(from).call("Hesha_User_Register", {{"loginName", "room" + std::to_string(fresh)},
                                                                 {"password", platform::crypto::md5Hex("room_1")},
                                                                 {"TEL", "13600000001"},
                                                                 {"email", "room" + std::to_string(fresh) + "@a.cn"}}),
                     "message"),
              "注册成功");
    steps.push_back(sim_->store().stepsRun() - before);
    return steps;
  };
  keepOld(10);
  const auto few = work();
  keepOld(10'000);
  const auto many = work();
  const char* what[] = {"a comment in another's place", "an account in another's place"};
  for (size_t i = 0; i < few.size(); ++i)
    EXPECT_LE(many[i], few[i] + few[i] / 2 + 10)
        << what[i] << ": " << few[i] << " hundred steps beside 10 to let go, " << many[i] << " beside 10,010";
  EXPECT_EQ(scalar("SELECT count(*) FROM feedback WHERE created < " + std::to_string(now_ - 30 * 86400)), 10'008);
  EXPECT_EQ(scalar("SELECT count(*) FROM accounts WHERE stranger = 1 AND created < " + std::to_string(now_ - 86400)),
            10'008);
}

// The flood that used to take everyone's day: registrations from hundreds
// of addresses in two networks, then comments from one address over the
// accounts so made. The flooding networks meet their own day; a newcomer
// from another network registers and comments, and the owner comments,
// from anywhere, the flood's address too; a restart keeps the counts.
TEST_F(AccountRowsTest, AFloodFromAFewNetworksLeavesTheDayToEveryoneElse) {
  auto registration = [](Client& app, const std::string& name) {
    return textOf(app.call("Hesha_User_Register", {{"loginName", name},
                                                   {"password", platform::crypto::md5Hex("flood_1")},
                                                   {"TEL", "13600000001"},
                                                   {"email", name + "@flood.cn"}}),
                  "message");
  };
  auto comment = [](Client& app) {
    return textOf(app.call("Hesha_User_FeedBack", {{"qaType", "A"}, {"content", "刷屏"}, {"topicType", "6"}}), "message");
  };
  // Two /24 networks, ten addresses each, three tries an address.
  std::vector<std::string> cookies;
  std::map<std::string, int> answers;
  for (int network : {1, 2})
    for (int host = 1; host <= 10; ++host)
      for (int n = 0; n < 3; ++n) {
        Client flooder = clientFrom(fmt::format("127.10.{}.{}", network, host));
        ++answers[registration(flooder, fmt::format("f{}x{}x{}", network, host, n))];
        if (flooder.loggedIn()) cookies.push_back(flooder.cookie());
      }
  EXPECT_EQ(answers["注册成功"], 40) << "twenty a day from each network";
  EXPECT_EQ(answers["今日注册已满，请24小时后再试"], 20);
  // Comments from one address, over every account the flood made.
  answers.clear();
  Client one = clientFrom("127.10.1.1");
  for (const auto& cookie : cookies) {
    one.setCookie(cookie);
    ++answers[comment(one)];
  }
  EXPECT_EQ(answers["提交成功，感谢您的反馈！"], 10) << "ten a day from the address, logged in or not";
  EXPECT_EQ(answers["反馈过于频繁，请24小时后再试"], 30);
  // The rest of its network, each address over accounts of its own.
  answers.clear();
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    Client other = clientFrom(fmt::format("127.10.1.{}", 2 + i % 9));
    other.setCookie(cookies[i]);
    ++answers[comment(other)];
  }
  EXPECT_EQ(answers["提交成功，感谢您的反馈！"], 40) << "fifty a day from the network";
  const std::int64_t comments = scalar("SELECT count(*) FROM feedback");

  // Everyone else.
  Client newcomer = clientFrom("127.20.0.5");
  EXPECT_EQ(registration(newcomer, "newcomer"), "注册成功");
  EXPECT_EQ(comment(newcomer), "提交成功，感谢您的反馈！");
  Client owner = clientFrom("127.30.0.9");
  ASSERT_TRUE(succeeded(owner.login(kCitizen, kCitizenPassword)));
  EXPECT_EQ(comment(owner), "提交成功，感谢您的反馈！");
  owner.setSourceAddress("127.10.1.1");
  EXPECT_EQ(comment(owner), "提交成功，感谢您的反馈！") << "the owner at the flood's address";
  Client flooding = clientFrom("127.10.2.200");
  EXPECT_EQ(registration(flooding, "late"), "今日注册已满，请24小时后再试") << "a fresh address of a flooding network";
  flooding.setSourceAddress("127.10.1.200");
  EXPECT_EQ(comment(flooding), "今日反馈已满，请24小时后再试");
  EXPECT_EQ(scalar("SELECT count(*) FROM feedback"), comments + 3);

  // A restart keeps the day's counts.
  now_ += 3600;
  sim_.reset();
  sim_ = std::make_unique<CitySim>(config_, CitySimOptions{.dataDir = dir_.path(), .now = [this] { return now_.load(); }});
  ASSERT_TRUE(sim_->start(0));
  Client again = clientFrom("127.10.2.201");
  EXPECT_EQ(registration(again, "later"), "今日注册已满，请23小时后再试");
  Client second = clientFrom("127.40.0.1");
  EXPECT_EQ(registration(second, "second"), "注册成功");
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
  auto home = [](std::string name, std::string lat, std::string district = "禾中区") {
    return httplib::Params{{"roadType", "A"},       {"editType", "add"}, {"cityName", "禾沙市"}, {"districtName", district},
                           {"roadName", name}, {"geoLat", lat},      {"geoLon", "120.158000"}};
  };
  auto trip = [](Record road) {
    Record full = {{"provinceName", "禾江省"}, {"cityName", "禾沙市"}, {"districtName", "禾中区"}, {"roadName", "解放路"}};
    for (auto& [key, value] : road.items()) full[key] = value;
    return httplib::Params{{"tripType", "B"},        {"editType", "add"},
                           {"tripSche", "1111100"}, {"startTime", "18:00"},
                           {"coltroads", Record::array({full}).dump()}};
  };
  auto repeated = [](const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
  };
  // Texts one character past their ceilings, in the characters riders write.
  const std::string chineseName = repeated("路", kLongestName + 1), chineseLine = repeated("址", kLongestAddress + 1),
                    longMail = std::string(kLongestAddress + 1 - 14, 'm') + "@hesha-city.cn";
  const std::string kBlankName = "路段名称为空、过长或含有无效的字符", kBadRoadPoint = "路段的经纬度无效",
                    kBlankPlace = "地点名称为空、过长或含有无效的字符", kBadPlacePoint = "收藏地点的经纬度无效",
                    kPlaceText = "地点信息过长或含有无效的字符";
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
      // Ceilings count characters: one past them in Chinese.
      {"a Chinese comment past 500", "Hesha_User_FeedBack", feedback(repeated("意", 501)), "反馈内容过长，请控制在500字以内"},
      {"a Chinese road past 50", "Hesha_Road_Add", roadsOf({{"roadName", chineseName}}), kBlankName},
      {"a Chinese place past 50", "Hesha_WebService_Add", place(chineseName, "30.270000"), kBlankPlace},
      {"a Chinese address past 100", "Hesha_WebService_Add", place("加油站", "30.270000", chineseLine), kPlaceText},
      {"an e-mail address past 100", "Hesha_User_EditUser", {{"TEL", "13900571002"}, {"email", longMail}},
       "请输入正确的邮箱地址"},
      {"a C1 control", "Hesha_WebService_Add", place("加油站\u0085", "30.270000"), kBlankPlace},
      {"a C1 control in a road", "Hesha_Road_Add", roadsOf({{"roadName", "解放路\u009B"}}), kBlankName},
      // What shows otherwise than it is: direction controls, line separators, the byte-order mark.
      {"a right-to-left override", "Hesha_WebService_Add", place("abc\u202Egnp.exe", "30.270000"), kBlankPlace},
      {"a direction isolate", "Hesha_Road_Add", roadsOf({{"roadName", "解放路\u2066"}}), kBlankName},
      {"a pop of an isolate", "Hesha_Road_Add", roadsOf({{"districtName", "禾中区\u2069"}}), kBlankName},
      {"a left-to-right mark", "Hesha_Daily_HomeOfficeMsgAddOrDelete", home("解放路\u200E", "30.271000"),
       kBlankPlace},
      {"an Arabic letter mark", "Hesha_WebService_Add", place("加油站", "30.270000", "中山路\u061C1号"), kPlaceText},
      {"a line separator", "Hesha_WebService_Add", place("加油\u2028站", "30.270000"), kBlankPlace},
      {"a paragraph separator", "Hesha_Road_Add", roadsOf({{"cityName", "禾沙市\u2029"}}), kBlankName},
      {"a byte-order mark", "Hesha_Road_Add", roadsOf({{"roadName", "\uFEFF解放路"}}), kBlankName},
      {"a direction mark in a title", "Hesha_User_FeedBack", feedback("好", "意见\u200F"), "反馈标题过长或无效"},
      // An optional name may be left empty, never filled with what shows as nothing.
      {"a no-break space for a district", "Hesha_Road_Add", roadsOf({{"districtName", "\u00A0"}}), kBlankName},
      {"a line separator for a district", "Hesha_Daily_HomeOfficeMsgAddOrDelete",
       home("解放路", "30.271000", "\u2028"), kBlankPlace},
      {"blanks for a home's district", "Hesha_Daily_HomeOfficeMsgAddOrDelete", home("解放路", "30.271000", "\u00A0\u3000"),
       kBlankPlace},
      {"blanks for an address", "Hesha_WebService_Add", place("加油站", "30.270000", "\u3000\u00A0"), kPlaceText},
      {"blanks for a title", "Hesha_User_FeedBack", feedback("好", "\u3000"), "反馈标题过长或无效"},
      {"blanks for a contact", "Hesha_User_FeedBack", {{"content", "好"}, {"email", "\u00A0"}}, "联系方式无效"},
      // A daily trip's roads are stored names like any other.
      {"a trip road past 50", "Hesha_Daily_PlanSaveOrDelet", trip({{"roadName", chineseName}}),
       "路段名称为空、过长或含有无效的字符"},
      {"a trip road with a control", "Hesha_Daily_PlanSaveOrDelet", trip({{"roadName", "解放路\u0007"}}),
       "路段名称为空、过长或含有无效的字符"},
      {"a trip road with an override", "Hesha_Daily_PlanSaveOrDelet", trip({{"districtName", "禾中区\u202E"}}),
       "路段名称为空、过长或含有无效的字符"},
      {"a trip city of blanks", "Hesha_Daily_PlanSaveOrDelet", trip({{"cityName", "\u00A0"}}),
       "路段名称为空、过长或含有无效的字符"},
      {"a trip road index past 50", "Hesha_Daily_PlanSaveOrDelet", trip({{"favRoadIndex", chineseName}}),
       "路段名称为空、过长或含有无效的字符"},
  };
  auto rows = [&] {
    auto guard = sim_->store().lock();
    auto query = sim_->store().prepare(
        "SELECT (SELECT count(*) FROM favourites) + (SELECT count(*) FROM feedback) + (SELECT count(*) FROM home_office) "
        "+ (SELECT count(*) FROM daily_trips) + (SELECT count(*) FROM accounts WHERE email <> 'xiaoming@hesha-city.cn')");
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

// What riders write is kept: texts exactly at their ceilings in Chinese
// (ceilings count characters, not bytes), spaces inside names, a comment
// of several lines, an e-mail address of 100 characters. And a place's
// degrees come back as every stored place's do, whatever sign, digits or
// length they were written with.
TEST_F(AccountRowsTest, WhatARiderWritesIsKeptUpToItsCeiling) {
  Client walker = loggedIn(kWalker, kWalkerPassword);
  auto repeated = [](const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
  };
  const std::string name = repeated("路", kLongestName), line = repeated("址", kLongestAddress);
  auto place = [&](std::string placeName, std::string lat, std::string lon = "120.160000") {
    return httplib::Params{{"servPosName", placeName}, {"appId", "111"}, {"servPosType", "J"}, {"geoLat", lat},
                           {"geoLon", lon},           {"address", line}, {"officePhone", std::string(kLongestAddress, '1')}};
  };
  Record roadAt = {{"provinceName", name}, {"cityName", name}, {"districtName", name}, {"roadName", name}};
  Record roadSpaced = {{"provinceName", "禾江省"}, {"cityName", "禾沙市"}, {"districtName", "禾中区"},
                       {"roadName", "Jiefang Road 解放 路"}};
  const std::string mail = std::string(kLongestAddress - 14, 'm') + "@hesha-city.cn";
  struct Case {
    const char* what;
    const char* method;
    httplib::Params params;
  } cases[] = {
      {"a comment with every field at its ceiling", "Hesha_User_FeedBack",
       {{"qaType", "A"},
        {"content", repeated("意", 500)},
        {"qaTitle", repeated("题", kLongestName)},
        {"email", line},
        {"channelType", std::string(kLongestCode, 'A')}}},
      {"a comment of several lines", "Hesha_User_FeedBack",
       {{"qaType", "A"}, {"content", "第一行\n第二行\r\n\t第三行\u2028第四行"}}},
      {"a road of four 50-character names", "Hesha_Road_Add", {{"ROADS_JSON", Record::array({roadAt}).dump()}}},
      {"a road with spaces inside", "Hesha_Road_Add", {{"ROADS_JSON", Record::array({roadSpaced}).dump()}}},
      {"a place at its ceilings", "Hesha_WebService_Add", place(name, "30.270000")},
      {"a place with a no-break space inside", "Hesha_WebService_Add", place("星巴克\u00A0中山店", "30.271000")},
      {"a home of 50 characters", "Hesha_Daily_HomeOfficeMsgAddOrDelete",
       {{"roadType", "A"}, {"editType", "add"}, {"cityName", "禾沙市"}, {"districtName", name}, {"roadName", name},
        {"geoLat", "30.271000"}, {"geoLon", "120.158000"}}},
      {"a trip road of 50 characters", "Hesha_Daily_PlanSaveOrDelet",
       {{"tripType", "B"}, {"editType", "add"}, {"coltroads", Record::array({roadAt}).dump()}}},
      {"an e-mail address of 100 characters", "Hesha_User_EditUser", {{"TEL", "13900571002"}, {"email", mail}}},
  };
  for (const auto& c : cases) EXPECT_TRUE(succeeded(walker.call(c.method, c.params))) << c.what << ": " << walker.lastBody();

  struct Degrees {
    std::string lat, lon;
    const char *keptLat, *keptLon;
  } written[] = {
      {"-30.2700", "+120.16", "-30.270000", "120.160000"},
      {"030.2720", "120.", "30.272000", "120.000000"},
      {"30." + std::string(7000, '3'), "120.1600", "30.333333", "120.160000"},
  };
  for (const auto& d : written) {
    httplib::Params at = place(std::string("度") + d.keptLat, d.lat, d.lon);
    at.find("address")->second = "禾沙市";  // the longest degrees fill the body
    ASSERT_TRUE(succeeded(walker.call("Hesha_WebService_Add", at))) << d.lat << ": " << walker.lastBody();
  }
  Record kept = walker.call("Hesha_WebService_Query", {{"rows", "100"}})["dataGridData"]["rows"];
  for (const auto& d : written) {
    auto row = std::find_if(kept.begin(), kept.end(),
                            [&](const Record& r) { return textOf(r, "servPosName") == std::string("度") + d.keptLat; });
    ASSERT_NE(row, kept.end()) << d.keptLat;
    EXPECT_EQ(textOf(*row, "geoLat"), d.keptLat) << d.lat;
    EXPECT_EQ(textOf(*row, "geoLon"), d.keptLon) << d.lon;
  }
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
