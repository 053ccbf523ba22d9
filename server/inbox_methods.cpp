// The user's own lists: the message box and the favourites of bus stops,
// places and road sections. Every row read or deleted belongs to the user of
// the session; ids that a client sends only ever pick among that user's rows.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/method_support.h"
#include "server/methods.h"

namespace citysim {

using platform::base::Record;

namespace {

struct FavouriteList {
  const char* queryKey;
  const char* deleteKey;
  const char* kind;   // favourites.kind
  const char* idKey;  // the favourite's id in a row and in a delete request
};

constexpr FavouriteList kFavouriteLists[] = {
    {"Hesha_BusStationCollection_Query", "Hesha_BusStationCollection_Delete", "busstop", "coltStaId"},
    {"Hesha_WebService_Query", "Hesha_WebService_Delete", "place", "coltServPosId"},
    {"Hesha_Road_Query", "Hesha_Road_Delete", "road", "coltRoadId"},
};

template <typename Value>
std::int64_t count(Store& store, const char* sql, std::int64_t user, Value second) {
  auto query = store.prepare(sql);
  query.bind(1, user).bind(2, second);
  return query.step() ? query.integer(0) : 0;
}

// A page of the message box. Page 1 lists up to now; a later page lists up to
// the time stamp that the app kept from the earlier reply, so messages that
// arrive meanwhile do not shift the rows of the pages still to come.
Reply messageBox(const Request& request, Store& store, std::int64_t now) {
  if (!request.user) return loginLapsed({{"success", false}});
  const Paging paging = pagingOf(request);
  std::int64_t until = now;
  if (paging.page > 1)
    if (auto kept = parseInteger(request.param("timeStamp")); kept && *kept > 0) until = std::min(now, *kept / 1000);

  auto guard = store.lock();
  auto query = store.prepare(
      "SELECT id, title, content, jump_id, jump_value, time, read, type, app_type, msg_param FROM messages "
      "WHERE user_id = ?1 AND time <= ?2 ORDER BY time DESC, id DESC LIMIT ?3 OFFSET ?4");
  query.bind(1, *request.user).bind(2, until).bind(3, paging.rows).bind(4, paging.offset());
  Record list = Record::array();
  while (query.step()) {
    list.push_back({
        {"noticeId", query.integer(0)},
        {"title", query.text(1)},
        {"content", query.text(2)},
        {"jumpId", query.integer(3)},
        {"jumpValue", query.text(4)},
        {"createDate", cityDateTime(query.integer(5))},
        // The server's own read mark; the app keeps its own.
        {"readState", query.integer(6) ? "1" : "0"},
        {"type", query.text(7)},
        {"appType", query.text(8)},
        {"msgParam", query.text(9)},
        {"deviceId", request.param("deviceId")},
    });
  }
  query.reset();
  std::int64_t total =
      count(store, "SELECT count(*) FROM messages WHERE user_id = ?1 AND time <= ?2", *request.user, until);
  return Reply::json({{"success", true},
                      {"timeout", false},
                      {"timeStamp", std::to_string(until * 1000)},
                      {"total", total},
                      {"MSGLIST", std::move(list)}});
}

using RoadState = std::function<std::string(const Record&)>;

// A page of one list. The rows are read under the lock and made into the
// reply after it: a road's state is the traffic's now, never a kept one.
Reply favourites(const Request& request, Store& store, const FavouriteList& list, const RoadState& roadState) {
  if (!request.user) return loginLapsed({{"success", false}, {"json", {{"success", false}}}});
  const Paging paging = pagingOf(request);
  std::vector<std::pair<std::int64_t, std::string>> page;
  std::int64_t total = 0;
  {
    auto guard = store.lock();
    auto query = store.prepare(favouriteSql::kNewest);
    query.bind(1, *request.user).bind(2, list.kind).bind(3, paging.rows).bind(4, paging.offset());
    while (query.step()) page.emplace_back(query.integer(0), query.text(1));
    query.reset();
    total = count(store, "SELECT count(*) FROM favourites WHERE user_id = ?1 AND kind = ?2", *request.user,
                  std::string_view(list.kind));
  }
  Record rows = Record::array();
  for (const auto& [id, payload] : page) {
    Record row = Record::parse(payload, nullptr, false);
    if (!row.is_object()) continue;
    row[list.idKey] = id;
    if (roadState && list.kind == std::string_view("road")) {
      row.erase("state");
      if (auto state = roadState(row); !state.empty()) row["state"] = state;
    }
    rows.push_back(std::move(row));
  }
  return Reply::json({{"success", true},
                      {"timeout", false},
                      {"json", {{"success", true}}},
                      {"dataGridData", {{"total", total}, {"rows", std::move(rows)}}}});
}

Reply deleteFavourite(const Request& request, Store& store, const FavouriteList& list) {
  if (!request.user) return notLoggedIn();
  auto id = parseInteger(request.param(list.idKey));
  // A place may be named by its code too: with an id the code must match;
  // without one, the user's public-bicycle favourite of that code goes.
  const std::string code(list.kind == std::string_view("place") ? trimmed(request.param("servPosCode")) : "");
  if (!id && code.empty()) return Reply::failure("收藏不存在或已删除");
  auto guard = store.lock();
  if (id && code.empty())
    store.prepare("DELETE FROM favourites WHERE id = ?1 AND user_id = ?2 AND kind = ?3")
        .bind(1, *id)
        .bind(2, *request.user)
        .bind(3, list.kind)
        .run();
  else if (id)
    store
        .prepare(
            "DELETE FROM favourites WHERE id = ?1 AND user_id = ?2 AND kind = 'place' "
            "AND json_extract(payload, '$.servPosCode') = ?3")
        .bind(1, *id)
        .bind(2, *request.user)
        .bind(3, code)
        .run();
  else
    store.prepare(favouriteSql::kDeleteBicycle).bind(1, *request.user).bind(2, code).run();
  // Someone else's favourite reads the same as a missing one.
  if (store.changes() == 0) return Reply::failure("收藏不存在或已删除");
  return Reply::json({{"success", 1}, {"message", "删除成功"}});
}

// The features whose maps save place favourites: 103 public bicycles, 105
// parking, 111 service stations, 115 Around Me.
bool isPlaceFeature(std::string_view appId) {
  return appId == "103" || appId == "105" || appId == "111" || appId == "115";
}

// A service point saved by a map's place card. Already saved: the same
// feature and code, or the same name at the same place (within about a metre).
// Its degrees are kept as the other stored places keep them (degreesText).
Reply addPlaceFavourite(const Request& request, Store& store, std::int64_t now) {
  if (!request.user) return Reply::json({{"success", false}, {"timeout", true}});
  auto refuse = [](std::string_view message) {
    return Reply::json({{"success", false}, {"errors", {{"ERRORS_MSG", message}}}});
  };
  std::string name(trimmed(request.param("servPosName")));
  const std::string appId(trimmed(request.param("appId")));
  const std::string code(trimmed(request.param("servPosCode")));
  const std::string latText(trimmed(request.param("geoLat"))), lonText(trimmed(request.param("geoLon")));
  auto lon = parseDegrees(lonText, 180);
  auto lat = parseDegrees(latText, 90);
  if (name.empty() || latText.empty() || lonText.empty()) return refuse("收藏参数不完整");
  if (!lon || !lat || isNullIsland(*lat, *lon)) return refuse("收藏地点的经纬度无效");
  if (!isPlaceFeature(appId)) return refuse("不支持收藏该类地点");
  if (storedTextFault(name, kLongestName, true) != TextFault::None) return refuse("地点名称为空、过长或含有无效的字符");
  const std::string address(request.param("address")), phone(request.param("officePhone")),
      type(request.param("servPosType"));
  for (const auto& [text, longest] : {std::pair{&address, kLongestAddress}, std::pair{&phone, kLongestAddress},
                                      std::pair{&type, kLongestCode}, std::pair{&code, kLongestName}})
    if (storedTextFault(*text, longest, false) != TextFault::None) return refuse("地点信息过长或含有无效的字符");

  auto guard = store.lock();
  auto named = store.prepare(favouriteSql::kPlaceNamed);
  named.bind(1, *request.user).bind(2, name).bind(3, *lat).bind(4, *lon);
  bool saved = named.step();
  named.reset();
  if (!saved && !code.empty()) {
    auto coded = store.prepare(favouriteSql::kPlaceCoded);
    coded.bind(1, *request.user).bind(2, appId).bind(3, code);
    saved = coded.step();
  }
  if (saved) return refuse("已收藏");
  if (favouritesFull(store, *request.user, "place")) return refuse(favouritesFullText("place"));

  Record place = {{"servPosName", name},
                  {"appId", appId},
                  {"geoLat", degreesText(*lat)},
                  {"geoLon", degreesText(*lon)},
                  {"address", address},
                  {"officePhone", phone},
                  {"tel", phone},
                  {"servPosType", type}};
  if (!code.empty()) place["servPosCode"] = code;
  store.prepare("INSERT INTO favourites (user_id, kind, payload, created) VALUES (?1, 'place', ?2, ?3)")
      .bind(1, *request.user)
      .bind(2, place.dump())
      .bind(3, now)
      .run();
  return Reply::json({{"success", true}, {"result", std::to_string(store.lastInsertId())}, {"message", "收藏成功"}});
}

}  // namespace

void addInboxMethods(Router& router, Store& store, WallSeconds now, RoadState roadState) {
  router.on("Hesha_WebService_Add",
            [&store, now](const Request& request) { return addPlaceFavourite(request, store, now()); });
  router.on("Hesha_MsgBox_Query", [&store, now](const Request& request) { return messageBox(request, store, now()); });
  for (const auto& list : kFavouriteLists) {
    router.on(list.queryKey, [&store, &list, roadState](const Request& request) {
      return favourites(request, store, list, roadState);
    });
    router.on(list.deleteKey,
              [&store, &list](const Request& request) { return deleteFavourite(request, store, list); });
  }
}

}  // namespace citysim
