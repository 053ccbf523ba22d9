// The parking map's pure rules: pins and cards by free spaces, the card's
// text, what the requests carry, live matching, entries and place records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/map/search_types.h"
#include "platform/ui/localization.h"
#include "src/driving/ParkingRules.h"

namespace {

using platform::base::Record;

// Each test starts in English and the language is set back to zh-Hans afterwards, because card
// texts and distance units are localized.
class ParkingRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ui::setLanguage("en"); }
  void TearDown() override { platform::ui::setLanguage("zh-Hans"); }
};

TEST_F(ParkingRulesTest, FreeSpacesChooseThePinTheCardAndThePressedImage) {
  struct Case {
    std::string free;
    const char *pin, *pressed;
    bool fullCard;
  } cases[] = {
      {"-1", "parkingpin", "parkingPressed", false},          {"0", "parkingpinred", "parkingpinredpr", true},
      {"19", "parkingpinred", "parkingpinredpr", true},       {"20", "parkingpinyellow", "parkingpinyellowpr", true},
      {"39", "parkingpinyellow", "parkingpinyellowpr", true}, {"40", "parkingpingreen", "parkingpingreenpr", true},
      {"abc", "parkingpinred", "parkingpinredpr", true},      {"", "parkingpinred", "parkingPressed", false},
      {"(null)", "parkingpinred", "parkingPressed", false},   {"-5", "parkingpinred", "parkingPressed", false},
  };
  // The pin follows the free spaces: -1 gives the plain pin with no spaces on the card; 0 to 19
  // red; 20 to 39 yellow; 40 and up green. Text that does not read, such as "abc", gets the red
  // pin and the full card. "", "(null)" and other negatives get the red pin but the plain pressed
  // image and no spaces.
  for (const auto& c : cases) {
    EXPECT_EQ(parking::pinImage(c.free), c.pin) << c.free;
    EXPECT_EQ(parking::pressedImage(c.free), c.pressed) << c.free;
    EXPECT_EQ(parking::showsSpaces(c.free), c.fullCard) << c.free;
  }
}

// The figures are joined in the labels' own language: no "," after "距离：".
TEST_F(ParkingRulesTest, TheCardSaysWhatItKnowsAndLeavesLabelsOfMissingFieldsBare) {
  struct Case {
    const char* language;
    parking::CardFields fields;
    std::string text;
  } cases[] = {
      {"en", {"武林广场", "体育场路1号", "350 m", "200", "45"},
       " Title: 武林广场\n Address: 体育场路1号\n Distance: 350 m, Spaces: 200, Free: 45\n"},
      {"en", {"", "(null)", "", "", "0"}, " Title: \n Address: \n Distance: , Spaces: , Free: 0\n"},
      {"en", {"文三路", "文三路8号", "90 m", "120", "-1"}, " Title: 文三路\n Address: 文三路8号\n Distance: 90 m\n "},
      {"en", {"文三路", "", "", "", ""}, " Title: 文三路\n Address: \n Distance: \n "},
      {"zh-Hans", {"武林广场", "体育场路1号", "350米", "200", "45"},
       " 名称：武林广场\n 地址：体育场路1号\n 距离：350米，总车位：200，空车位：45\n"},
      {"zh-Hans", {"", "", "", "", "0"}, " 名称：\n 地址：\n 距离：，总车位：，空车位：0\n"},
  };
  // With free spaces of "-1" the card stops after the distance and ends with "\n ". Otherwise the
  // distance line always lists spaces and free spaces, with empty values left bare.
  for (const auto& c : cases) {
    platform::ui::setLanguage(c.language);
    EXPECT_EQ(parking::cardText(c.fields), c.text) << c.language;
  }
}

TEST_F(ParkingRulesTest, TheMapCloudRequestAsksTheFirstPageAroundThePoint) {
  // The centre is written longitude first with six decimals. The radius is the text "2000", while
  // limit and page are numbers.
  EXPECT_EQ(parking::cloudParameters("k", "100231", {30.2741, 120.1551}), (Record{{"key", "k"},
                                                                                  {"tableid", "100231"},
                                                                                  {"radius", "2000"},
                                                                                  {"limit", 50},
                                                                                  {"page", 1},
                                                                                  {"center", "120.155100,30.274100"}}));
  // Keys not fetched yet are left out rather than sent empty.
  EXPECT_EQ(parking::cloudParameters("", "(null)", {30, 120}),
            (Record{{"radius", "2000"}, {"limit", 50}, {"page", 1}, {"center", "120.000000,30.000000"}}));
}

TEST_F(ParkingRulesTest, LiveSpacesMatchByIdAndCarParksWithoutIdOrCodeGetNone) {
  std::vector<Record> parks = {
      {{"park_id", "007"}, {"park_sys_code", "HSP02"}},
      {{"park_id", "P1"}, {"park_sys_code", "HSP01"}},
      {{"park_sys_code", "HSP01"}},  // no id
      {{"park_id", "P3"}},           // no code
      {{"park_id", " P4 "}, {"park_sys_code", "HSP01"}},
      {{"park_id", "P5"}, {"park_sys_code", "HSP01"}},
      {{"park_id", 6}, {"park_sys_code", "HSP01"}},
  };
  // Only car parks with both an id and a code take part. Ids keep their spaces, the number 6 is
  // written as "6", and the order matches the codes list.
  EXPECT_EQ(parking::liveParameters(parks),
            (Record{{"parkId", "007,P1, P4 ,P5,6"}, {"parkSysCode", "HSP02,HSP01,HSP01,HSP01,HSP01"}}));
  const Record list = Record::parse(R"([{"parkId":"P2","freePos":3},{"parkId":"7","freePos":"41"},
      {"parkId":"P1","freePos":12},{"parkId":"P1","freePos":99},{"parkId":"P4","freePos":null},
      {"parkId":"P3","freePos":5},{"parkId":"006","freePos":0}])");
  // Each park takes the first list entry whose id matches by sameParkId. "007" matches "7" and
  // gets "41"; P1 keeps 12 rather than 99; 6 matches "006" and gets "0". A null freePos, a park
  // missing its id or code, or no matching entry gives "-1".
  parking::applyLiveFreeSpaces(parks, list);
  std::vector<std::string> free;
  for (const auto& p : parks) free.push_back(p["avainum"]);
  EXPECT_EQ(free, (std::vector<std::string>{"41", "12", "-1", "-1", "-1", "-1", "0"}));

  // A null list resets every car park's free spaces to "-1".
  parking::applyLiveFreeSpaces(parks, Record());  // a failed request: no list
  for (const auto& p : parks) EXPECT_EQ(p["avainum"], "-1");

  // Ids match after trimming spaces, and numeric ids match ignoring leading zeros. "7a" does not
  // match "7".
  EXPECT_TRUE(parking::sameParkId("007", "7"));
  EXPECT_TRUE(parking::sameParkId(" P1", "P1 "));
  EXPECT_FALSE(parking::sameParkId("P1", "P2"));
  EXPECT_FALSE(parking::sameParkId("7a", "7"));
}

TEST_F(ParkingRulesTest, EntryTextsChooseTheMode) {
  struct Case {
    std::string text;
    parking::EntryMode mode;
    std::string latitude, longitude;
  } cases[] = {
      {"fromParkingFav,30.279000,120.162500,武林广场,", parking::EntryMode::Favourite, "30.279000", "120.162500"},
      {"fromParkingLocationSearch,30.1,120.2,,", parking::EntryMode::LocationSearch, "30.1", "120.2"},
      {"anything,,,,", parking::EntryMode::Normal, "", ""},
      {"", parking::EntryMode::Normal, "", ""},
      {"fromParkingFav", parking::EntryMode::Normal, "", ""},
  };
  for (const auto& c : cases) {
    // The text is comma separated: the mode word, then latitude, then longitude. An unknown word,
    // or text with no fields after the word, gives Normal with empty coordinates.
    const auto entry = parking::parseEntry(c.text);
    EXPECT_EQ(entry.mode, c.mode) << c.text;
    EXPECT_EQ(entry.latitude, c.latitude) << c.text;
    EXPECT_EQ(entry.longitude, c.longitude) << c.text;
  }
}

TEST_F(ParkingRulesTest, PlacesBecomeGreyCarParksWithShortNamesAndDistancesOnlyFromAFix) {
  platform::map::Poi place;
  place.name = "一二三四五六七八九十一二三四五六七八九";  // 19 characters
  place.address = "中山路1号";
  place.location = {30.2750, 120.1551};
  const platform::map::Coordinate fix{30.2741, 120.1551};
  // The 19-character name is cut to 18. The location is written as longitude, latitude with six
  // decimals, and both counts are "-1". The distance "100" comes from a latitude difference of
  // 0.0009°, about 100 m.
  auto record = parking::placeRecord(place, fix);
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["_name"], "一二三四五六七八九十一二三四五六七八");
  EXPECT_EQ((*record)["_location"], "120.155100,30.275000");
  EXPECT_EQ((*record)["avainum"], "-1");
  EXPECT_EQ((*record)["total_num"], "-1");
  EXPECT_EQ((*record)["distance"], "100");

  place.name = "一二三四五六七八九十一二三四五六七八";  // 18 stay whole
  // Without a fix, the record carries no distance key.
  EXPECT_EQ((*parking::placeRecord(place, std::nullopt))["_name"], place.name);
  EXPECT_FALSE(parking::placeRecord(place, std::nullopt)->contains("distance"));
  place.address = "";
  // A place with an empty address gives no record.
  EXPECT_FALSE(parking::placeRecord(place, fix));

  // The figure is followed by the localized word for meters. Without a fix, or for an unreadable
  // location, the text is empty.
  EXPECT_EQ(parking::distanceText(fix, "120.155100,30.275000"), "100" + platform::ui::localized("meters"));
  EXPECT_EQ(parking::distanceText(std::nullopt, "120.155100,30.275000"), "") << "never measured from 0°, 0°";
  EXPECT_EQ(parking::distanceText(fix, "nowhere"), "");

  const Record park = {{"_location", "120.1625,30.279"}, {"_address", "体育场路"}, {"avainum", "45"}};
  // The parts are joined with "[]" and the text ends with "[]". The coordinates print with six
  // decimals as 30.278999 and 120.162498, not as the text's own digits, and an empty part sits
  // before the free spaces.
  EXPECT_EQ(parking::pinSubtitle(park, "350 m"), "体育场路[]350 m[]30.278999[]120.162498[][]45[]");
}

}  // namespace
