// The app frame's methods: the version check and its reminder interval, the
// service functions of the home tiles, tile click counts, the weather, the
// feedback form, and two operations of the dispatch method (the user's score
// and the advert click count).
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/text/utf8.h"
#include "server/account_support.h"
#include "server/method_support.h"
#include "server/methods.h"
#include "server/sample_users.h"

namespace citysim {

using platform::base::Record;

namespace {

constexpr size_t kLongestFeedback = 500;  // characters
constexpr size_t kLongestContact = kLongestAddress;
// Comments one account sends within a day, and one address for those
// without a known account (anonymous, or an account still a stranger's):
// more than a rider writes.
constexpr int kFeedbackPerDay = 10;
// Comments of strangers from one network (an IPv4 /24, an IPv6 /64) within
// a day: past it, that network waits for the day's end.
constexpr int kFeedbackPerNetwork = 50;
constexpr std::int64_t kFeedbackWindow = 24 * 3600;
// How long a comment without an account is kept whatever comes: a month
// for the city to read it. Past it, it may make room for a newcomer's.
constexpr std::int64_t kCommentKept = 30 * 24 * 3600;

// Deletes the oldest comment without an account kept past kCommentKept at
// `now`, by its index; false when there is none.
bool makeRoomForComment(Store& store, std::int64_t now) {
  store
      .prepare(
          "DELETE FROM feedback WHERE id = (SELECT id FROM feedback WHERE user_id IS NULL AND created <= ?1 "
          "ORDER BY created LIMIT 1)")
      .bind(1, now - kCommentKept)
      .run();
  return store.changes() > 0;
}

// Line breaks are a comment's own (U+2028 and U+2029 too); no other control
// character is. The content as the control check sees it.
std::string flattenedLines(std::string_view content) {
  std::string flat;
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (content.substr(i, 3) == "\u2028" || content.substr(i, 3) == "\u2029") {
      flat += ' ';
      i += 2;
    } else {
      flat += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
    }
  }
  return flat;
}

void addVersionMethods(Router& router, Store& store) {
  router.on("Hesha_VersionMsg_NewMsg", [&store](const Request&) {
    Record newest = Record::object();
    if (auto version = store.systemParam(param::kNewestVersion); version && !version->empty()) {
      newest = {{"versionNbr", *version},
                {"versionContent", store.systemParam(param::kVersionNotes).value_or("")},
                {"appPath", store.systemParam(param::kVersionDownload).value_or("")},
                {"isForce", store.systemParam(param::kVersionForced) == "1"}};
    }
    return Reply::json({{"success", true}, {"result", std::move(newest)}});
  });

  // The interval stands at the top level, where the start-up fetch reads it,
  // and under `result` like every other single setting.
  router.on("Hesha_VersionUpdateTime_Query", [&store](const Request&) {
    auto minutes = store.systemParam(param::kVersionAlertMinutes);
    if (!minutes || !parseInteger(*minutes)) return Reply::failure("未设置提醒间隔");
    return Reply::json({{"success", true}, {"currentValue", *minutes}, {"result", {{"currentValue", *minutes}}}});
  });
}

void addTileMethods(Router& router, Store& store) {
  router.on("Hesha_UserServiceFun_Query", [](const Request& request) {
    if (request.param("appSysId") != "1") return Reply::failure("未知的应用");
    Record functions = Record::array();
    for (auto id : kTileIds) functions.push_back({{"id", id}, {"folderState", "A"}, {"isLoad", true}});
    return Reply::json({{"success", true}, {"result", std::move(functions)}});
  });

  router.on("Hesha_ClickCount_Query", [&store](const Request& request) {
    std::string appId = request.param("appId");
    if (std::find(kTileIds.begin(), kTileIds.end(), appId) == kTileIds.end()) return Reply::failure("未知的功能");
    auto guard = store.lock();
    store
        .prepare(
            "INSERT INTO click_counts (app_id, clicks) VALUES (?1, 1) "
            "ON CONFLICT(app_id) DO UPDATE SET clicks = clicks + 1")
        .bind(1, appId)
        .run();
    auto query = store.prepare("SELECT clicks FROM click_counts WHERE app_id = ?1");
    query.bind(1, appId);
    std::int64_t clicks = query.step() ? query.integer(0) : 0;
    return Reply::json({{"success", true}, {"result", {{"appId", appId}, {"clickCount", clicks}}}});
  });
}

struct Weather {
  const char* condition;
  const char* picture;  // the app's image of the condition
  int low;
  int high;
  const char* tool;  // advised way to travel
  const char* warn;
  const char* message;
};

constexpr Weather kWeathers[] = {
    {"晴", "secretary_sun", 14, 25, "walk", "今天天气晴好，紫外线较强，适合步行或骑行出行。",
     "天气晴好，骑上公共自行车去湖滨走走吧。"},
    {"多云", "secretary_duoyun", 13, 22, "bus", "今天多云，气温适宜，出行请关注实时公交。",
     "多云天气，公交出行更舒适。"},
    {"阴", "secretary_yin", 11, 18, "bus", "今天阴天，早晚温差较大，请适当添衣。",
     "阴天路面视线较差，驾车请减速慢行。"},
    {"雨", "secretary_rain", 10, 16, "taxi", "今天有雨，出门请带伞，路面湿滑请注意安全。",
     "雨天打车较难，可提前到最佳召车点候车。"},
    {"雷阵雨", "secretary_lei", 18, 27, "taxi", "今天午后有雷阵雨，请尽量避免户外活动。",
     "雷雨天气请远离高架桥下积水路段。"},
};

constexpr const char* kCityTraffic[] = {
    "早高峰中山路、环城北路车流较大，其余路段通畅。",
    "体育场路施工，建议绕行文三路；湖滨路段车流平稳。",
    "全市道路总体通畅，火车站周边车流较大。",
};

// The sample city's weather changes once a day; the seed chooses the sequence.
Record weatherOn(std::uint32_t seed, std::int64_t now) {
  const std::int64_t day = (now + 8 * 3600) / 86400;
  std::mt19937 random(seed * 2654435761u + static_cast<std::uint32_t>(day));
  const Weather& w = kWeathers[random() % std::size(kWeathers)];
  const int messageType = 1 + static_cast<int>(random() % 3);
  return {{"weather", w.condition},
          {"weatherCoin", w.picture},
          {"lowtemperature", std::to_string(w.low)},
          {"hightTemperature", std::to_string(w.high)},
          {"trafficTool", w.tool},
          {"warn", w.warn},
          {"cityTraffic", kCityTraffic[random() % std::size(kCityTraffic)]},
          {"messageType", messageType},
          {"messageContent", w.message}};
}

void addFeedbackMethods(Router& router, Store& store, WallSeconds now) {
  router.on("Hesha_FeedBackCate_Query", [&store](const Request&) {
    auto guard = store.lock();
    auto query = store.prepare("SELECT id, name FROM feedback_categories ORDER BY id");
    Record categories = Record::array();
    while (query.step())
      categories.push_back({{"topicType", std::to_string(query.integer(0))}, {"topicTypeName", query.text(1)}});
    return Reply::json({{"success", 1}, {"result", std::move(categories)}});
  });

  // A comment may come from anyone; a logged-in user's is kept with the
  // account. A known account (accountKnown) sends kFeedbackPerDay a day,
  // and nothing strangers do refuses it. Strangers' comments (without a
  // login, or from an account still a stranger's) are counted against the
  // account, the address (kFeedbackPerDay) and the network
  // (kFeedbackPerNetwork) they come from, and against everyone's day
  // (kCommentsPerDay). Past everyone's day, a stranger's comment takes the
  // place of the oldest comment without an account kept past kCommentKept;
  // only with none does it wait. Counted as the account methods count.
  auto counts = std::make_shared<StoredCounts>(store);
  router.on("Hesha_User_FeedBack", [&store, now, counts](const Request& request) {
    std::string content(trimmed(request.param("content")));
    std::string contact(trimmed(request.param("email")));
    std::string qaType = request.param("qaType");
    std::string topic(trimmed(request.param("topicType")));
    const std::string title(trimmed(request.param("qaTitle"))), channel(trimmed(request.param("channelType")));
    switch (storedTextFault(flattenedLines(content), kLongestFeedback, true)) {
      case TextFault::Blank: return Reply::failure("请输入您的意见");
      case TextFault::TooLong: return Reply::failure("反馈内容过长，请控制在500字以内");
      case TextFault::Control: return Reply::failure("反馈内容含有无效的字符");
      case TextFault::None: break;
    }
    switch (storedTextFault(contact, kLongestContact, false)) {
      case TextFault::TooLong: return Reply::failure("联系方式过长");
      case TextFault::Blank:
      case TextFault::Control: return Reply::failure("联系方式无效");
      case TextFault::None: break;
    }
    if (storedTextFault(title, kLongestName, false) != TextFault::None) return Reply::failure("反馈标题过长或无效");
    if (storedTextFault(channel, kLongestCode, false) != TextFault::None) return Reply::failure("反馈渠道无效");
    if (request.has("qaType") && qaType != "A" && qaType != "B" && qaType != "Z") return Reply::failure("反馈类型无效");

    auto guard = store.lock();
    const std::int64_t at = now();
    const bool known = request.user && accountKnown(store, *request.user, at);
    const std::string account = request.user ? countKey("fu", std::to_string(*request.user)) : std::string(),
                      address = countKey("fa", request.peer), network = countKey("fn", networkOf(request.peer)),
                      everyone = countKey("fall", "");
    // Each count is read once; a known account's are its own alone.
    using Count = StoredCounts::Count;
    const auto find = [&](const std::string& key, bool counted) {
      return key.empty() || !counted ? Count{} : counts->find(key, at);
    };
    const Count byAccount = find(account, true), byAddress = find(address, !known),
                byNetwork = find(network, !known), byEveryone = find(everyone, !known);
    if (auto held = std::max(StoredCounts::heldFor(byAccount, at), StoredCounts::heldFor(byAddress, at)); held > 0)
      return Reply::failure("反馈过于频繁，请" + waitText(held) + "后再试");
    if (auto held = StoredCounts::heldFor(byNetwork, at); held > 0)
      return Reply::failure("今日反馈已满，请" + waitText(held) + "后再试");
    const std::int64_t dayFull = StoredCounts::heldFor(byEveryone, at);
    std::optional<std::int64_t> category;
    if (!topic.empty()) {
      category = parseInteger(topic);
      auto known = store.prepare("SELECT 1 FROM feedback_categories WHERE id = ?1");
      known.bind(1, category.value_or(-1));
      if (!category || !known.step()) return Reply::failure("反馈分类无效");
    }
    auto insert = store.prepare(
        "INSERT INTO feedback (user_id, category_id, content, contact, created, qa_type, title, channel) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    if (request.user)
      insert.bind(1, *request.user);
    else
      insert.bindNull(1);
    if (category)
      insert.bind(2, *category);
    else
      insert.bindNull(2);
    insert.bind(3, content).bind(4, contact).bind(5, at).bind(6, qaType);
    insert.bind(7, title).bind(8, channel);
    bool kept = false;
    store.transaction([&] {
      // Past everyone's day a stranger's comment is kept only in another's
      // place, so the day adds no more than it allows.
      if (dayFull > 0 && !makeRoomForComment(store, at)) return;
      insert.run();
      kept = true;
      if (!account.empty()) counts->count(account, at, kFeedbackPerDay, kFeedbackWindow, byAccount);
      if (known) return;
      counts->count(address, at, kFeedbackPerDay, kFeedbackWindow, byAddress);
      counts->count(network, at, kFeedbackPerNetwork, kFeedbackWindow, byNetwork);
      if (dayFull == 0) counts->count(everyone, at, kCommentsPerDay, kFeedbackWindow, byEveryone);
    });
    if (!kept) return Reply::failure("今日反馈已满，请" + waitText(dayFull) + "后再试");
    return Reply::json({{"success", 1}, {"message", "提交成功，感谢您的反馈！"}});
  });
}

// The dispatch method's operations answer with upper-case keys. A user id
// that the request names (`USERID`) is ignored: the score is the session's.
void addDispatchOperations(Router& router, Store& store) {
  router.onDispatch("getScoreSum", "ScoreService", [&store](const Request& request) {
    if (!request.user) return notLoggedIn();
    auto guard = store.lock();
    auto query = store.prepare("SELECT score FROM accounts WHERE id = ?1");
    query.bind(1, *request.user);
    if (!query.step()) return notLoggedIn();
    return Reply::json({{"success", true}, {"DATALIST", {{"TOTAL_SCORE", std::to_string(query.integer(0))}}}});
  });

  router.onDispatch("updateAdvRespCnt", "AdvService", [&store](const Request& request) {
    std::string advert = request.param("ADVERT_ID");
    auto guard = store.lock();
    store.prepare("UPDATE adverts SET clicks = clicks + 1 WHERE id = ?1").bind(1, advert).run();
    if (store.changes() == 0) return Reply::failure("该广告不存在");
    auto query = store.prepare("SELECT clicks FROM adverts WHERE id = ?1");
    query.bind(1, advert);
    std::int64_t clicks = query.step() ? query.integer(0) : 0;
    return Reply::json(
        {{"success", true}, {"DATALIST", {{"ADVERT_ID", advert}, {"RESP_CNT", std::to_string(clicks)}}}});
  });
}

}  // namespace

void addFrameMethods(Router& router, Store& store, std::uint32_t seed, WallSeconds now) {
  addVersionMethods(router, store);
  addTileMethods(router, store);
  router.on("Hesha_Weather_Uqery", [seed, now](const Request&) {
    return Reply::json({{"success", 1}, {"result", weatherOn(seed, now())}});
  });
  addFeedbackMethods(router, store, now);
  addDispatchOperations(router, store);
}

}  // namespace citysim
