// Parameters that carry JSON text: what a JSON escape decodes to is held to
// the same rule as a raw parameter. A NUL or a noncharacter written as
// "\u0000", "\uFFFE", "\uFFFF" or "\uFDD0" gets the same 400 naming the
// parameter, and nothing is stored.
#include "tests/server/user_center_fixture.h"

namespace citysim::test {
namespace {

TEST_F(UserCenterTest, EscapedNoncharactersInJsonTextAreRefusedLikeRawOnes) {
  Client app = loggedIn(kCitizen, kCitizenPassword);
  const std::int64_t roads = scalar("SELECT count(*) FROM favourites WHERE kind = 'road'");
  const Record before = app.call("Hesha_DailySetting_Query", {{"roadType", "A"}})["result"];

  struct Case {
    const char* key;
    const char* parameter;
    std::string json;  // as the client writes it: the escapes stay ASCII on the wire
  } cases[] = {
      {"Hesha_Road_Add", "ROADS_JSON", R"([{"districtName":"禾中区","roadName":"中山路\uFFFE"}])"},
      {"Hesha_Road_Add", "ROADS_JSON", R"({"districtName":"禾中区","roadName":"中山路\uFDD0"})"},
      {"Hesha_Road_Add", "ROADS_JSON", R"([{"districtName":"禾中区","roadName":"中山路","note\uFFFF":"x"}])"},
      {"Hesha_Daily_PlanSaveOrDelet", "coltroads", R"([{"roadName":"建国路\uFFFF"}])"},
      {"Hesha_Daily_PlanSaveOrDelet", "coltroads", R"([{"roadName":"建国路\u0000"}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Record reply = app.call(c.key, {{c.parameter, c.json}, {"tripType", "A"}, {"editType", "add"}});
    EXPECT_EQ(app.status(), 400);
    EXPECT_EQ(reply["message"], std::string("参数") + c.parameter + "含有无效的字符");
    // The same text sent raw meets the same refusal.
    const std::string raw = Record::parse(c.json).dump(-1, ' ', false);
    Record rawReply = app.call(c.key, {{c.parameter, raw}, {"tripType", "A"}, {"editType", "add"}});
    EXPECT_EQ(rawReply, reply) << raw;
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM favourites WHERE kind = 'road'"), roads);
  EXPECT_EQ(app.call("Hesha_DailySetting_Query", {{"roadType", "A"}})["result"], before);

  // Escapes of ordinary characters are text like any other.
  EXPECT_TRUE(succeeded(
      app.call("Hesha_Road_Add", {{"ROADS_JSON", R"([{"districtName":"禾中区","roadName":"\u89e3\u653e\u8def"}])"}})));
}

}  // namespace
}  // namespace citysim::test
