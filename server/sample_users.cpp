#include "server/sample_users.h"

#include <fmt/core.h>

#include <nlohmann/json.hpp>
#include <random>
#include <vector>

#include "platform/base/record.h"

namespace citysim {

using platform::base::Record;

namespace {

// Marks the database as holding the sample users' data, so that a restart
// does not bring back what a user deleted.
constexpr std::string_view kSeededMark = "SAMPLE_USERS_SEEDED";

struct SampleMessage {
  const char* title;
  const char* content;
  int jumpId;  // 1 message box, 2 travel secretary, 101 bus home, 298 a link
  const char* jumpValue;
};

constexpr SampleMessage kMessages[] = {
    {"欢迎使用悦程禾沙", "感谢您注册悦程禾沙，公交、路况和出行提醒都会在这里通知您。", 1, ""},
    {"今日出行提示", "今天有小雨，气温12~18℃，出门请带伞，建议乘坐公交出行。", 2, ""},
    {"公交线路调整通知", "K101路自下周一起延伸至禾沙火车站，途经站前路，敬请留意。", 101, ""},
    {"悦程禾沙问卷调查", "参与出行满意度调查，有机会获得一卡通充值奖励。", 298,
     "https://www.hesha-city.cn/survey/2024"},
    {"系统维护通知", "本周六凌晨2点至4点系统维护，期间实时公交暂停服务。", 1, ""},
    {"周末出行建议", "周末湖滨路段车流较大，建议骑行或步行前往。", 2, ""},
    {"K15路临时改道", "因体育场路施工，K15路临时绕行文三路，恢复时间另行通知。", 101, ""},
    {"一卡通优惠充值", "即日起通过一卡通网点充值满100元送10元。", 298, "https://www.hesha-city.cn/events/card"},
    {"您的反馈已处理", "您反馈的市民中心自行车站车辆不足问题已转交运营单位处理。", 1, ""},
    {"高温出行提醒", "明日最高气温36℃，请避开午间出行，注意防暑。", 2, ""},
    {"夜间公交提示", "12路等通宵线路夜间照常运营，其他线路首末班时间请在线路详情中查看。", 101, ""},
    {"绿色出行 骑行有礼", "骑行公共自行车累计10次即可领取纪念品。", 298, "https://www.hesha-city.cn/events/bike"},
};

// Bus-stop favourites name their stop by line, direction and number along
// it, as the city package has them; the bus methods attach the package's line
// and stop ids and the line's end stops when the server starts.
struct SampleStop {
  const char* line;  // the line's short name
  const char* name;
  int strank;  // the stop's number along the direction
  int flag;    // direction, 1 or 2
};
// The first eleven are the citizen's; the last two the walker's, who shares
// 市民中心 on K101路 with the citizen.
constexpr SampleStop kStops[] = {
    {"K101路", "市民中心", 1, 1}, {"K101路", "中山北路", 3, 1}, {"K101路", "解放路口", 5, 1},
    {"K101路", "站前路", 9, 2},   {"K15路", "体育馆", 1, 1},    {"K15路", "体育场路", 2, 1},
    {"K15路", "湖滨", 8, 2},      {"B2路", "文三路", 1, 1},     {"B2路", "文一路口", 4, 1},
    {"K28路", "中山路", 2, 2},    {"K28路", "石桥路", 11, 1},   {"K101路", "市民中心", 1, 1},
    {"K15路", "南山路", 5, 1},
};

// Favourite places: sample city points with the feature each belongs to
// ("105" parking, "103" public bicycles, "111" service stations, "115" Around Me).
struct SamplePlace {
  const char* pointId;
  const char* appId;
};
// The first twelve are the citizen's; the last two the walker's.
constexpr SamplePlace kPlaces[] = {
    {"E001", "105"}, {"C001", "103"}, {"F001", "111"}, {"F004", "115"}, {"E002", "105"},
    {"C002", "103"}, {"F002", "111"}, {"F005", "115"}, {"E003", "105"}, {"C003", "103"},
    {"F003", "111"}, {"F006", "115"}, {"E005", "105"}, {"C005", "103"},
};

// Road favourites name roads of the city package (the server attaches the
// road's id and district when it starts); three of the citizen's carry the
// point they were saved at, so the common addresses list them.
struct SampleRoad {
  const char* name;
  double lon, lat;  // 0: saved without a point
};
constexpr SampleRoad kRoads[] = {
    {"中山路", 120.1550, 30.2590}, {"北环路", 0, 0}, {"体育场路", 120.1350, 30.2940},
    {"文三路", 120.1700, 30.3040}, {"湖滨路", 0, 0}, {"石桥路", 0, 0},
};

Record roadRecord(const SampleRoad& road) {
  Record record = {{"roadName", road.name}, {"cityName", "禾沙市"}, {"provinceName", "禾江省"}};
  if (road.lon != 0) {
    record["geoLat"] = fmt::format("{:.6f}", road.lat);
    record["geoLon"] = fmt::format("{:.6f}", road.lon);
  }
  return record;
}

constexpr std::pair<int, const char*> kFeedbackCategories[] = {
    {1, "公交服务"}, {2, "停车诱导"}, {3, "公共自行车"}, {4, "路况信息"}, {5, "软件使用"}, {6, "其他"},
};

struct SampleAdvert {
  const char* id;
  const char* title;
  const char* page;
  const char* picture;
};
constexpr SampleAdvert kAdverts[] = {
    {"AD001", "一卡通优惠充值", "https://www.hesha-city.cn/events/card", "https://www.hesha-city.cn/img/ad_card.png"},
    {"AD002", "绿色出行 骑行有礼", "https://www.hesha-city.cn/events/bike",
     "https://www.hesha-city.cn/img/ad_bike.png"},
};

std::string degrees(double value) { return fmt::format("{}", value); }

const MapPoint* pointById(const SampleCity& city, std::string_view id) {
  for (const auto& p : city.points())
    if (p.id == id) return &p;
  return nullptr;
}

Record busStopRecord(const SampleStop& stop) {
  return {{"busLineName", stop.line},
          {"busStaName", stop.name},
          {"strank", std::to_string(stop.strank)},
          {"flag", stop.flag}};
}

Record placeRecord(const MapPoint& point, std::string_view appId) {
  Record place = {{"servPosName", point.name},
                  {"appId", appId},
                  {"geoLat", degrees(point.lat)},
                  {"geoLon", degrees(point.lon)},
                  {"address", point.address},
                  {"officePhone", point.tel},
                  {"tel", point.tel},
                  {"servPosType", point.type}};
  // The code that the feature's map knows the place by.
  place["servPosCode"] = point.code.empty() ? point.id : point.code;
  return place;
}

class Seeder {
 public:
  Seeder(Store& store, std::uint32_t seed, std::int64_t now) : store_(store), random_(seed), now_(now) {}

  void messages(std::int64_t user, std::int64_t firstId, size_t count) {
    auto insert = store_.prepare(
        "INSERT INTO messages (id, user_id, title, content, jump_id, jump_value, time, read, type, app_type, "
        "msg_param) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'I', '')");
    for (size_t i = 0; i < count; ++i) {
      const auto& m = kMessages[i % std::size(kMessages)];
      // The newest is unread and the one before it read; the rest as the seed says.
      bool read = i == count - 2 || (i != count - 1 && random_() % 2 == 0);
      insert.bind(1, firstId + static_cast<std::int64_t>(i)).bind(2, user).bind(3, m.title).bind(4, m.content);
      insert.bind(5, m.jumpId).bind(6, m.jumpValue);
      insert.bind(7, now_ - static_cast<std::int64_t>(count - i) * 5400).bind(8, read ? 1 : 0);
      insert.bind(9, m.jumpId == 298 ? "2" : "1").run();
      insert.reset();
    }
  }

  void favourite(std::int64_t id, std::int64_t user, std::string_view kind, const Record& payload, int age) {
    store_.prepare("INSERT INTO favourites (id, user_id, kind, payload, created) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, id)
        .bind(2, user)
        .bind(3, kind)
        .bind(4, payload.dump())
        .bind(5, now_ - age * 3600)
        .run();
  }

 private:
  Store& store_;
  std::mt19937 random_;
  std::int64_t now_;
};

}  // namespace

void seedSampleUsers(Store& store, const SampleCity& city, std::uint32_t seed, std::int64_t now) {
  auto guard = store.lock();
  if (store.systemParam(kSeededMark)) return;
  store.transaction([&] {
    Seeder seeder(store, seed, now);
    seeder.messages(kCitizenId, 5001, 12);
    seeder.messages(kWalkerId, 5101, 4);

    std::int64_t id = 2001;
    for (size_t i = 0; i < std::size(kStops); ++i, ++id)
      seeder.favourite(id, i < 11 ? kCitizenId : kWalkerId, "busstop", busStopRecord(kStops[i]), static_cast<int>(i));
    id = 3001;
    for (size_t i = 0; i < std::size(kPlaces); ++i, ++id) {
      const MapPoint* point = pointById(city, kPlaces[i].pointId);
      if (!point) continue;
      seeder.favourite(id, i < 12 ? kCitizenId : kWalkerId, "place", placeRecord(*point, kPlaces[i].appId),
                       static_cast<int>(i));
    }
    id = 4001;
    for (size_t i = 0; i < std::size(kRoads); ++i, ++id)
      seeder.favourite(id, i < 4 ? kCitizenId : kWalkerId, "road", roadRecord(kRoads[i]), static_cast<int>(i));

    auto category = store.prepare("INSERT OR IGNORE INTO feedback_categories (id, name) VALUES (?1, ?2)");
    for (auto [code, name] : kFeedbackCategories) {
      category.bind(1, code).bind(2, name).run();
      category.reset();
    }
    auto advert =
        store.prepare("INSERT OR IGNORE INTO adverts (id, title, popu_url, picture_url) VALUES (?1, ?2, ?3, ?4)");
    for (const auto& a : kAdverts) {
      advert.bind(1, a.id).bind(2, a.title).bind(3, a.page).bind(4, a.picture).run();
      advert.reset();
    }
    store.setSystemParam(kSeededMark, "1");
  });
}

}  // namespace citysim
