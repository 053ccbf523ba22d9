// The user's lists on the stand-in server: the message box and the three
// favourites lists, their paging, and who may read or delete what.
#include <set>

#include "tests/server/user_center_fixture.h"

namespace citysim::test {
namespace {

// One entry per favourites list: its query and delete methods, the field that holds a row's id,
// the fields a row must carry, and the row counts the seeded data gives the two sample users. Both
// tests loop over kLists, so each rule is checked on all three lists.
struct List {
  const char* query;
  const char* remove;
  // Read from every returned row by idsOf and sent back as the delete parameter, so a row's id
  // goes unchanged from a query reply into a delete request.
  const char* idKey;
  std::vector<const char*> keys;  // what the favourites screen and the maps read of a row
  // Sets the expected page sizes and totals below; for example 11 bus stations split into pages of
  // 10 and 1.
  int citizenCount;               // the sample citizen's favourites of this kind
  // The walker's row count for this list, checked to stay the same while the citizen deletes from
  // or adds to their own list.
  int walkerCount;
};

const List kLists[] = {
    {"Hesha_BusStationCollection_Query",
     "Hesha_BusStationCollection_Delete",
     "coltStaId",
     {"busStaName", "busLineName", "originStaName", "teminalStaName", "busLineId", "stationId", "strank", "flag"},
     11,
     2},
    {"Hesha_WebService_Query",
     "Hesha_WebService_Delete",
     "coltServPosId",
     {"servPosName", "appId", "geoLat", "geoLon", "address", "officePhone", "servPosCode"},
     12,
     2},
    {"Hesha_Road_Query", "Hesha_Road_Delete", "coltRoadId", {"roadName", "state"}, 4, 2},
};

// Page and rows go out as raw strings, so callers can send zero, out-of-range or unreadable values
// unchanged; rows defaults to ten.
Record page(Client& app, const List& list, const char* page, const char* rows = "10") {
  return app.call(list.query, {{"page", page}, {"rows", rows}});
}

// Returns the ids in reply order; a row without the id key gives -1 rather than being dropped, so
// it still shows up in counts and duplicate checks.
std::vector<std::int64_t> idsOf(const Record& reply, const char* idKey) {
  std::vector<std::int64_t> ids;
  for (const auto& row : reply["dataGridData"]["rows"]) ids.push_back(row.value(idKey, std::int64_t{-1}));
  return ids;
}

// Runs each list through eight page/rows pairs, then checks paging, row fields, feature ids,
// another user's view and a freshly registered user.
TEST_F(UserCenterTest, FavouriteListsPageThroughTheUsersOwnRows) {
  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  for (const auto& list : kLists) {
    struct Case {
      const char* page;
      const char* rows;
      // The expected row count on that page, worked out from citizenCount. For the 4 roads, page 2
      // of 3 gives min(3, 4-3) = 1; for 11 bus stations it gives min(3, 8) = 3.
      int size;
    } cases[] = {
        {"1", "10", std::min(10, list.citizenCount)},
        {"2", "10", std::max(0, list.citizenCount - 10)},
        {"3", "10", 0},
        {"99", "10", 0},
        {"0", "10", std::min(10, list.citizenCount)},  // pages count from 1
        {"x", "", std::min(10, list.citizenCount)},    // unreadable: the first page of ten
        {"2", "3", std::min(3, list.citizenCount - 3)},
        {"1", "1000", list.citizenCount},  // at most 100 rows a page
    };
    // Filled only after the case loop, from pages 1 and 2 of ten.
    std::vector<std::int64_t> all;
    for (const auto& c : cases) {
      Record reply = page(citizen, list, c.page, c.rows);
      // ASSERT ends the test at the first reply without a json object, because the checks after it
      // index into that object.
      ASSERT_TRUE(reply["json"].is_object()) << list.query << reply;
      EXPECT_EQ(reply["json"]["success"], true) << list.query << " page " << c.page;
      EXPECT_EQ(reply["dataGridData"]["rows"].size(), static_cast<size_t>(c.size)) << list.query << " page " << c.page;
      // total counts all of the user's rows, not just the page, so it equals citizenCount even on
      // empty or out-of-range pages.
      EXPECT_EQ(reply["dataGridData"]["total"], list.citizenCount);
    }
    // Two pages of ten cover every list here, because no citizenCount is above 20.
    for (const char* p : {"1", "2"}) {
      auto ids = idsOf(page(citizen, list, p), list.idKey);
      all.insert(all.end(), ids.begin(), ids.end());
    }
    // A set drops repeats, so its size matches citizenCount only if the two pages together hold
    // each row once. A repeated or missing row, or a -1 from idsOf, makes it smaller.
    EXPECT_EQ(std::set<std::int64_t>(all.begin(), all.end()).size(), static_cast<size_t>(list.citizenCount))
        << list.query << ": the pages neither repeat nor skip a row";
    // Row fields are checked on the first page only.
    const Record first = page(citizen, list, "1");
    for (const auto& row : first["dataGridData"]["rows"])
      for (const char* key : list.keys) EXPECT_FALSE(platform::base::isMissing(row, key)) << list.query << " " << key;
  }
  // Places carry what opening their feature needs: every feature, a car park
  // with its position, a bicycle station with its code.
  std::set<std::string> features;
  // kLists[1] is the service-point list; its 12 rows span two pages. The init-statement binds each
  // page's reply to places, so the rows being iterated stay alive for the whole loop.
  for (const char* p : {"1", "2"})
    for (const Record places = page(citizen, kLists[1], p); const auto& row : places["dataGridData"]["rows"])
      features.insert(row.value("appId", ""));
  // The set must match exactly: a missing or an extra appId both fail.
  EXPECT_EQ(features, (std::set<std::string>{"103", "105", "111", "115"}));

  // Another user sees only theirs, whatever user id the request names.
  Client walker = loggedIn(kWalker, kWalkerPassword);
  // The walker sends user 1001 under both spellings of the parameter and must still get only
  // walkerCount rows, so the rows follow the session and not these parameters.
  for (const auto& list : kLists) {
    Record reply =
        walker.call(list.query, {{"page", "1"}, {"rows", "10"}, {"pubuserid", "1001"}, {"pubUserId", "1001"}});
    EXPECT_EQ(reply["dataGridData"]["rows"].size(), static_cast<size_t>(list.walkerCount)) << list.query;
  }
  // A client with no session. Registration is the only call made on it before the list queries
  // below.
  Client fresh = client();
  // The password is sent as the MD5 hex digest of its plain text.
  ASSERT_TRUE(succeeded(fresh.call("Hesha_User_Register", {{"loginName", "empty"},
                                                           {"password", platform::crypto::md5Hex("empty_1")},
                                                           {"TEL", "13600000009"},
                                                           {"email", "empty@hesha-city.cn"}})));
  for (const auto& list : kLists) {
    Record reply = page(fresh, list, "1");
    // Each list of a user with no favourites must still report success.
    EXPECT_EQ(reply["json"]["success"], true) << "an empty list is no failure";
    // rows must be an empty array, not null or absent.
    EXPECT_EQ(reply["dataGridData"]["rows"], Record::array());
  }
}

// The number of favourites in each list.
std::vector<Record> totals(Client& app) {
  // Each list's total from its first page, in kLists order. Comparing two of these vectors shows
  // whether any list changed.
  std::vector<Record> counts;
  for (const auto& list : kLists) counts.push_back(page(app, list, "1")["dataGridData"]["total"]);
  return counts;
}

// For each list: six deletes that must be refused, then one real delete by the owner, then checks
// on both users' lists.
TEST_F(UserCenterTest, FavouritesAreDeletedOnlyByTheirOwner) {
  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  Client walker = loggedIn(kWalker, kWalkerPassword);
  for (size_t i = 0; i < std::size(kLists); ++i) {
    const List& list = kLists[i];
    // The first row of the citizen's first page. Every refused call below targets it, and it is
    // the row finally deleted.
    const std::int64_t mine = idsOf(page(citizen, list, "1"), list.idKey).front();
    const std::string id = std::to_string(mine);
    // An existing id from the next list in the cycle. For the roads, (2+1) % 3 wraps to the bus
    // stations. It is sent under this list's id key and must still be refused.
    const std::int64_t otherKind = idsOf(page(citizen, kLists[(i + 1) % 3], "1"), kLists[(i + 1) % 3].idKey).front();

    // Snapshots all three lists, so the refused calls are shown to delete nothing in any list, not
    // just this one.
    const std::vector<Record> before = totals(citizen);
    struct Case {
      Client* app;
      httplib::Params params;
    } refused[] = {
        {&walker, {{list.idKey, id}}},  // someone else's
        {&walker, {{list.idKey, id}, {"pubUserId", "1001"}, {"USERID", "1001"}}},
        {&citizen, {{list.idKey, std::to_string(otherKind)}}},  // one of another list
        {&citizen, {{list.idKey, "999999"}}},
        {&citizen, {{list.idKey, "abc"}}},
        {&citizen, {}},
    };
    // Each refused call must fail and must also give a message.
    for (const auto& c : refused) {
      Record reply = c.app->call(list.remove, c.params);
      EXPECT_FALSE(succeeded(reply)) << list.remove << reply;
      EXPECT_FALSE(platform::base::isMissing(reply, "message"));
    }
    EXPECT_EQ(totals(citizen), before) << "nothing was deleted";

    // A delete that succeeds answers success as the number 1.
    Record deleted = citizen.call(list.remove, {{list.idKey, id}});
    EXPECT_EQ(deleted["success"], 1) << deleted;
    // A second delete of the same id fails.
    EXPECT_FALSE(succeeded(citizen.call(list.remove, {{list.idKey, id}}))) << "already gone";
    // A page of 100 rows holds every remaining row, because all counts are below that size.
    auto left = idsOf(page(citizen, list, "1", "100"), list.idKey);
    EXPECT_EQ(left.size(), static_cast<size_t>(list.citizenCount - 1));
    EXPECT_EQ(std::count(left.begin(), left.end(), mine), 0);
    // Deleting the citizen's row leaves the walker's total unchanged.
    EXPECT_EQ(page(walker, list, "1")["dataGridData"]["total"], list.walkerCount);
  }
}

// A map's place card saves a service point for the session user; the list shows it first.
TEST_F(UserCenterTest, PlaceFavouritesAreAddedForTheSessionUserOnce) {
  // The fields a place card posts. Each variation below copies this form and changes one or two of
  // its fields.
  const httplib::Params place = {{"servPosName", "禾沙市民服务中心"},
                                 {"appId", "115"},
                                 {"servPosType", "Z"},
                                 {"geoLon", "120.155000"},
                                 {"geoLat", "30.274000"},
                                 {"address", "中山路1号"},
                                 {"officePhone", "0571-1234"}};
  // Without a session the add returns exactly success false and timeout true, with no message.
  Record anonymous = client().call("Hesha_WebService_Add", place);
  EXPECT_EQ(anonymous, (Record{{"success", false}, {"timeout", true}}));

  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  Client walker = loggedIn(kWalker, kWalkerPassword);
  // The copy also names user 1002; the saved row must still land only in the citizen's list, and
  // the walker's total is checked to stay the same.
  httplib::Params forged = place;
  forged.emplace("pubUserId", "1002");  // never trusted: the session decides
  Record added = citizen.call("Hesha_WebService_Add", forged);
  ASSERT_EQ(added["success"], true) << added;
  EXPECT_EQ(added["message"], "收藏成功");
  // The new row must come first on page 1. Its integer id, as text, must equal the add's string
  // result; an id of 57 must match "57".
  Record first = page(citizen, kLists[1], "1")["dataGridData"]["rows"][0];
  EXPECT_EQ(std::to_string(first.value("coltServPosId", std::int64_t{-1})), added.value("result", std::string()));
  EXPECT_EQ(first["servPosName"], "禾沙市民服务中心");
  EXPECT_EQ(first["officePhone"], "0571-1234");
  EXPECT_EQ(page(walker, kLists[1], "1")["dataGridData"]["total"], kLists[1].walkerCount);

  // The same place again (the same numbers written another way) is already saved.
  httplib::Params again = place;
  // httplib::Params is a multimap, so emplace alone would leave two geoLon values; erasing first
  // replaces the field. The same holds for the loops below.
  again.erase("geoLon");
  again.emplace("geoLon", "120.155");
  // 120.155 and 120.155000 are the same coordinate, so this add is a duplicate. It fails with the
  // reason under errors.ERRORS_MSG instead of message.
  EXPECT_EQ(citizen.call("Hesha_WebService_Add", again),
            (Record{{"success", false}, {"errors", {{"ERRORS_MSG", "已收藏"}}}}));
  // The walker saves the unchanged form, which the citizen already holds.
  EXPECT_TRUE(succeeded(walker.call("Hesha_WebService_Add", place))) << "another user's list is their own";

  // A blank name, a non-numeric latitude, a longitude of 200 (beyond ±180) and an empty latitude
  // must each be refused.
  for (auto [key, value] : {std::pair{"servPosName", " "}, {"geoLat", "abc"}, {"geoLon", "200"}, {"geoLat", ""}}) {
    httplib::Params bad = place;
    bad.erase(key);
    bad.emplace(key, value);
    EXPECT_FALSE(succeeded(citizen.call("Hesha_WebService_Add", bad))) << key << "=" << value;
  }
  // No place at 0°,0°, and no text that is not text: a NUL, or bytes that are
  // no UTF-8, are a bad request with its reason, never a server error.
  struct Bad {
    // Replacements for fields of place, plus the HTTP status expected: 200 for the 0°,0° case,
    // which is refused in the body, and 400 for the three text cases.
    httplib::Params changes;
    int status;
  } bads[] = {
      {{{"geoLat", "0"}, {"geoLon", "0"}}, 200},
      {{{"servPosName", std::string("禾沙") + '\0' + "中心"}}, 400},
      {{{"servPosName", "\xe7\xa6"}}, 400},
      {{{"address", "\xc0\xaf"}}, 400},
  };
  for (const auto& b : bads) {
    httplib::Params bad = place;
    for (const auto& [key, value] : b.changes) {
      bad.erase(key);
      bad.emplace(key, value);
    }
    Record reply = citizen.call("Hesha_WebService_Add", bad);
    // status() and lastBody() describe the client's latest exchange, so they are read right after
    // this call.
    EXPECT_EQ(citizen.status(), b.status) << b.changes.begin()->first;
    EXPECT_FALSE(succeeded(reply)) << reply;
    // The raw body is searched for a message or an ERRORS_MSG, so a reason in either reply shape
    // passes.
    EXPECT_FALSE(citizen.lastBody().find("message") == std::string::npos &&
                 citizen.lastBody().find("ERRORS_MSG") == std::string::npos)
        << "a reason: " << citizen.lastBody();
  }
  // Only the citizen's one forged-id add succeeded, so the list grew by exactly one. The
  // anonymous, duplicate and bad adds added nothing.
  EXPECT_EQ(page(citizen, kLists[1], "1")["dataGridData"]["total"], kLists[1].citizenCount + 1);
}

// Pages are pinned to the timeStamp from the first page. A message inserted after that stamp must
// stay off later pages, and must lead the next first page.
TEST_F(UserCenterTest, MessageBoxPagesStayPutWhileMessagesArrive) {
  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  // An empty stamp asks for a first page; later pages pass back the stamp that first page
  // returned.
  auto pull = [&](const char* page, const std::string& stamp = "") {
    return citizen.call("Hesha_MsgBox_Query", {{"timeStamp", stamp},
                                               {"page", page},
                                               {"rows", "10"},
                                               {"platType", "I"},
                                               {"pubUserId", "1002"},
                                               {"deviceId", "d41d8cd98f00b204e9800998ecf8427e"}});
  };
  Record first = pull("1");
  ASSERT_TRUE(succeeded(first)) << first;
  EXPECT_EQ(first["timeout"], false);
  ASSERT_EQ(first["MSGLIST"].size(), 10u);
  // The stamp the later pages send back. It must be present for the paging checks to mean
  // anything.
  const std::string stamp = first.value("timeStamp", "");
  ASSERT_FALSE(stamp.empty());

  // seen gathers page 1's noticeIds, so page 2 can be checked for repeats.
  std::set<std::int64_t> jumps, seen;
  std::set<std::string> readStates;
  // "9999" compares above any date text, so the first message always passes the newest-first
  // check. createDate values are compared as strings.
  std::string previous = "9999";
  for (const auto& m : first["MSGLIST"]) {
    for (const char* key : {"title", "content", "createDate"}) EXPECT_FALSE(platform::base::isMissing(m, key)) << key;
    jumps.insert(m.value("jumpId", 0));
    seen.insert(m.value("noticeId", std::int64_t{0}));
    readStates.insert(m.value("readState", ""));
    if (m["jumpId"] == 298) {
      EXPECT_EQ(m.value("jumpValue", "").rfind("https://", 0), 0u) << m;
    }
    EXPECT_LE(m.value("createDate", ""), previous) << "newest first";
    previous = m.value("createDate", "");
  }
  // Page 1 must hold exactly these four jump kinds, with messages in both read states.
  EXPECT_EQ(jumps, (std::set<std::int64_t>{1, 2, 101, 298}));
  EXPECT_EQ(readStates, (std::set<std::string>{"0", "1"}));

  // A message arrives between the pages: the second page still holds the
  // two oldest of the twelve, and the new one tops the next first page.
  clock().advance(60);
  {
    // The clock moved 60 seconds first, so the new message's time, wallNow(), falls after the
    // stamp. The store is locked for the insert, and the guard releases at the closing brace.
    auto guard = sim_->store().lock();
    sim_->store()
        .prepare("INSERT INTO messages (user_id, title, time) VALUES (1001, '新消息', ?1)")
        .bind(1, wallNow())
        .run();
  }
  // Twelve messages existed at the stamp and page 1 held 10 of them, so page 2 must hold 2.
  // Counting the new message would make it 3.
  Record second = pull("2", stamp);
  ASSERT_EQ(second["MSGLIST"].size(), 2u) << second;
  for (const auto& m : second["MSGLIST"])
    EXPECT_TRUE(seen.insert(m.value("noticeId", std::int64_t{0})).second) << "page 2 repeats a row of page 1";
  // Later pages return the stamp they were given.
  EXPECT_EQ(second["timeStamp"], stamp) << "later pages keep the first page's stamp";
  Record third = pull("3", stamp);
  EXPECT_TRUE(succeeded(third));
  EXPECT_EQ(third["MSGLIST"], Record::array());

  // A first page, even when sent the old stamp, includes the new message first and returns a later
  // stamp.
  Record fresh = pull("1", stamp);
  EXPECT_EQ(fresh["MSGLIST"][0]["title"], "新消息");
  EXPECT_GT(fresh.value("timeStamp", ""), stamp);

  // The walker's box holds only the walker's four messages.
  Record walker = loggedIn(kWalker, kWalkerPassword).call("Hesha_MsgBox_Query", {{"page", "1"}, {"pubUserId", "1001"}});
  // The walker's request names user 1001, yet the box holds only the walker's four messages.
  EXPECT_EQ(walker["MSGLIST"].size(), 4u);
}

}  // namespace
}  // namespace citysim::test
