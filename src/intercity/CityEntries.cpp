/*
 * Supplies the city picker's two popular lists and splits "name#code#pinyin" entry texts. Each
 * list is built once, on first call, as a function-local static whose first entry is formatted
 * from the home city's constants, so a caller may keep the returned reference for the whole run.
 */
#include "src/intercity/CityEntries.h"

#include <fmt/format.h>

const std::vector<std::string>& popularCities(int kind) {
  static const std::vector<std::string> trains{
      fmt::format("{}#{}#{}", kHomeCityName, kHomeTrainCode, kHomeCityInitials),
      "北京#BJP#bj",
      "上海#SHH#sh",
      "天津#TJP#tj",
      "重庆#CQW#cq",
      "长沙#CSQ#cs",
      "南京#NJH#nj",
      "成都#CDW#cd",
      "广州#GZQ#gz",
      "哈尔滨#HBB#heb",
      "兰州#LZJ#lz",
      "郑州#ZZF#zz"};
  static const std::vector<std::string> airs{fmt::format("{}#{}#{}", kHomeCityName, kHomeAirCode, kHomeCityInitials),
                                             "北京#BJS#bj",
                                             "上海#SHA#sh",
                                             "广州#CAN#gz",
                                             "成都#CTU#cd",
                                             "杭州#HGH#hz",
                                             "长沙#CSX#cs",
                                             "重庆#CKG#cq",
                                             "昆明#KMG#km",
                                             "西安#SIA#xa",
                                             "武汉#WUH#wh",
                                             "南京#NKG#nj",
                                             "青岛#TAO#qd",
                                             "三亚#SYX#sy",
                                             "厦门#XMN#xm",
                                             "深圳#SZX#sz"};
  // Only kTrainCities picks the train list; kAirCities, 0 or any other kind gets the air list.
  return kind == kTrainCities ? trains : airs;
}

// Doubled or trailing "#" give empty fields: "a##b" gives ["a", "", "b"], "a" gives ["a"], and ""
// gives one empty field.
std::vector<std::string> splitCityEntry(std::string_view entry) {
  std::vector<std::string> fields;
  for (;;) {
    auto hash = entry.find('#');
    fields.emplace_back(entry.substr(0, hash));
    if (hash == std::string_view::npos) return fields;
    entry.remove_prefix(hash + 1);
  }
}

// With no "#", find returns npos and substr keeps the whole text as the name.
std::string_view cityEntryName(std::string_view entry) { return entry.substr(0, entry.find('#')); }
