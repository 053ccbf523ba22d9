// The places the map screens are handed or build: good records, missing
// parts, and records of the wrong kinds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/map/MapValues.h"

using platform::base::Record;

namespace {

// The latitude reads the number its text begins with, so "30.274abc" gives 30.274, and a numeric
// longitude is taken as it is. A "(null)" district reads as empty. An empty object still gives an
// address at latitude 0, but a text or array record gives none.
TEST(MapValues, ASavedAddressReadsTheNumberItsCoordinateTextBeginsWith) {
  const auto saved = SavedAddress::fromRecord({{"geoLat", "30.274abc"},
                                               {"geoLon", 120.155},
                                               {"provinceName", "禾江省"},
                                               {"cityName", "禾沙市"},
                                               {"districtName", "(null)"},
                                               {"roadName", "中山路"}});
  ASSERT_TRUE(saved);
  EXPECT_DOUBLE_EQ(saved->latitude, 30.274);
  EXPECT_DOUBLE_EQ(saved->longitude, 120.155);
  EXPECT_EQ(saved->province + saved->city + saved->district + saved->road, "禾江省禾沙市中山路");
  const auto bare = SavedAddress::fromRecord(Record::object());
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->latitude, 0);
  EXPECT_FALSE(SavedAddress::fromRecord("A"));
  EXPECT_FALSE(SavedAddress::fromRecord(Record::array()));
}

// toRecord writes only the parts that are set. hasPoint needs both latitude and longitude to be
// known, and "(null)" is not known. textOf gives an empty text for an unset part or for "NULL".
TEST(MapValues, APickedAddressHandsOnTheKeysOfItsSetPartsOnly) {
  PickedAddress address;
  EXPECT_EQ(address.toRecord(), Record::object());
  EXPECT_FALSE(address.hasPoint());
  address.city = "禾沙市";
  address.addr = "某处";
  address.latitude = "30274100";
  EXPECT_FALSE(address.hasPoint());
  address.longitude = "(null)";
  EXPECT_FALSE(address.hasPoint()) << "a part that says nothing is no coordinate";
  address.longitude = "120155100";
  EXPECT_TRUE(address.hasPoint());
  EXPECT_EQ(address.toRecord(),
            (Record{{"city", "禾沙市"}, {"addr", "某处"}, {"lat", "30274100"}, {"long", "120155100"}}));
  EXPECT_EQ(PickedAddress::textOf(address.province), "");
  EXPECT_EQ(PickedAddress::textOf(std::string("NULL")), "");

  // The record an opener is handed reads back as the same parts; numbers read
  // as their text, other kinds and absent keys as unset.
  const auto back = PickedAddress::fromRecord(address.toRecord());
  EXPECT_EQ(back.toRecord(), address.toRecord());
  // A number is read as its text, a boolean leaves the part unset, and null is not known. textOr
  // then gives its fallback. An array record sets no parts.
  const auto mixed = PickedAddress::fromRecord(Record{{"lat", 30274100}, {"long", true}, {"streetName", nullptr}});
  EXPECT_EQ(mixed.latitude, "30274100");
  EXPECT_FALSE(mixed.longitude);
  EXPECT_EQ(PickedAddress::textOr(mixed.longitude, "0"), "0");
  EXPECT_FALSE(PickedAddress::isKnown(mixed.streetName));
  EXPECT_FALSE(PickedAddress::fromRecord(Record::array()).city);
}

TEST(MapValues, AMapPointSplitsItsLocationIntoLongitudeAndLatitude) {
  struct Case {
    const char* location;
    const char* lon;
    const char* lat;
  };
  // The location is split on commas. The first part is the longitude and the second the latitude,
  // a third part is dropped, and missing parts read as empty.
  const Case cases[] = {
      {"120.1,30.2", "120.1", "30.2"}, {"120.1,30.2,9", "120.1", "30.2"}, {"120.1", "120.1", ""}, {"", "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    const auto point = MapPoint::fromRecord({{"_location", c.location}});
    EXPECT_EQ(point.lonLat(), (std::pair<std::string, std::string>{c.lon, c.lat}));
  }
  // A numeric tel is read as its text.
  const auto point = MapPoint::fromRecord({{"_name", "站"}, {"_address", "路1号"}, {"tel", 12345}});
  EXPECT_EQ(point.name + "|" + point.address + "|" + point.phone, "站|路1号|12345");
}

TEST(MapValues, TheBundleGivesItsNameAndTheSchemeOfItsOwnLinkType) {
  const Record info = {{"CFBundleName", "hesha"},
                       {"CFBundleIdentifier", "city.hesha"},
                       {"CFBundleURLTypes",
                        {{{"CFBundleURLName", "other"}, {"CFBundleURLSchemes", {"no"}}},
                         {{"CFBundleURLName", "city.hesha"}, {"CFBundleURLSchemes", {"heshaapp", "second"}}}}}};
  // The name is CFBundleName unless CFBundleDisplayName is present. The scheme is the first one of
  // the URL type whose CFBundleURLName equals CFBundleIdentifier, so the type named "other" is
  // skipped.
  auto bundle = AppBundleInfo::fromRecord(info);
  EXPECT_EQ(bundle.name, "hesha");
  EXPECT_EQ(bundle.scheme, "heshaapp");
  Record named = info;
  named["CFBundleDisplayName"] = "禾沙出行";
  // The matching type's first scheme becomes the number 7, which is not text, so no scheme is
  // given.
  named["CFBundleURLTypes"][1]["CFBundleURLSchemes"] = {7};
  bundle = AppBundleInfo::fromRecord(named);
  EXPECT_EQ(bundle.name, "禾沙出行");
  EXPECT_FALSE(bundle.scheme) << "a scheme that is no text";
  EXPECT_FALSE(AppBundleInfo::fromRecord({{"CFBundleURLTypes", info["CFBundleURLTypes"]}}).scheme)
      << "no identifier names the link type";
  EXPECT_EQ(AppBundleInfo::fromRecord(Record::array()).name, "");
}

}  // namespace
