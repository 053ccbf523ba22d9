// The nearby services on the stand-in server: the bicycle stations' live
// figures, bicycle favourites removed by code, the weather pictures and the
// courier site.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/crypto/crypto.h"
#include "tests/server/clocked_server_fixture.h"

namespace citysim::test {
namespace {

using platform::base::isTrueFlag;
using platform::base::textOf;

class NearbyServerTest : public ClockedServerTest {
 protected:
  // Decodes the bicycle figures reply in four steps: the method's "cryptograph" text is
  // base64-decoded, DES-CBC decrypted with the DES_KEY system parameter and the simulator's IV,
  // parsed, and its "bicycleList" returned. A base64 failure becomes an empty cipher. A failed
  // decryption records a test failure and then parses "{}", so callers get an empty list rather
  // than an abort.
  Record bicycles(Client& app, const std::string& codes) {
    Record reply = app.call("Hesha_PublicBicycle_RealData", {{"bicyclePosCode", codes}});
    auto cipher = platform::crypto::base64Decode(textOf(reply, "cryptograph"));
    auto plain = platform::crypto::desCbcDecrypt(cipher.value_or(""), sim_->store().systemParam("DES_KEY").value_or(""),
                                                 sim_->desIv());
    EXPECT_TRUE(plain) << reply;
    // The parse is asked not to throw, so a garbled plaintext also ends as an empty list.
    return Record::parse(plain.value_or("{}"), nullptr, false)["bicycleList"];
  }
  // GET a path of this server: status and body.
  std::pair<int, std::string> get(const std::string& path, std::string* location = nullptr) {
    httplib::Client http("127.0.0.1", sim_->port());
    auto result = http.Get(path);
    // A failed connection reports status 0 and an empty body, and leaves `location` untouched.
    if (!result) return {0, {}};
    if (location) *location = result->get_header_value("Location");
    return {result->status, result->body};
  }
};

// Samples the day every three hours, eight calls in all. Each call must keep request order, drop
// unknown codes, keep each counter's figures consistent and mark only the caller's favourite.
TEST_F(NearbyServerTest, BicycleFiguresMoveThroughTheDayInRequestOrder) {
  Client walker = loggedIn(kWalker, kWalkerPassword);
  // B3001 市民中心; 3007 a number code; B3003 武林广场 (counter down); 3008 never listed; B3005 the walker's favourite.
  const std::string codes = "B3005,3007,B3003,3008,nope,B3001";
  std::set<std::string> seen;
  bool numbers = false, texts = false;
  for (int hour = 0; hour < 24; hour += 3) {
    // The offset puts hour 8 on kMondayMorning. Hour 0 is therefore kMondayMorning − 28800 s and
    // hour 21 is kMondayMorning + 46800 s.
    now_ = kMondayMorning + (hour - 8) * 3600;
    Record list = bicycles(walker, codes);
    // Six codes go in and four come back: "3008" and "nope" are dropped, and the rest keep the
    // order they were asked in.
    ASSERT_EQ(list.size(), 4u) << list;
    const char* order[] = {"B3005", "3007", "B3003", "B3001"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(textOf(list[i], "servPosCode"), order[i]);
    // The station whose counter is down reports −1, so it is left out of the sum checks below.
    EXPECT_EQ(textOf(list[2], "realCount"), "-1");
    // For each live station, bikes plus free docks must equal berth, and neither may be negative.
    for (std::size_t i : {0u, 1u, 3u}) {
      const int bikes = std::stoi(textOf(list[i], "realCount")), free = std::stoi(textOf(list[i], "vacancyCount"));
      EXPECT_EQ(bikes + free, std::stoi(textOf(list[i], "berth")));
      EXPECT_GE(bikes, 0);
      EXPECT_GE(free, 0);
      // realCount may arrive as a JSON number or as numeric text. Across all samples both forms
      // must appear.
      numbers |= list[i]["realCount"].is_number();
      texts |= list[i]["realCount"].is_string();
    }
    // Only the number-coded station is tracked. It needs at least three distinct counts over the
    // eight samples.
    seen.insert(textOf(list[1], "realCount"));
    // isExist flags a favourite of the calling session, and coltServPosId carries that favourite's
    // id.
    EXPECT_TRUE(isTrueFlag(list[0], "isExist")) << "the walker keeps B3005";
    EXPECT_FALSE(textOf(list[0], "coltServPosId").empty());
    EXPECT_FALSE(isTrueFlag(list[3], "isExist"));
  }
  EXPECT_GT(seen.size(), 2u) << "the figures move through the day";
  EXPECT_TRUE(numbers && texts) << "numbers and numeric texts mixed";
  Client anonymous = client();
  EXPECT_FALSE(isTrueFlag(bicycles(anonymous, "B3005")[0], "isExist")) << "no session, no favourite";
  // An empty code list yields an empty list, not an error.
  EXPECT_TRUE(bicycles(walker, "").empty());
}

TEST_F(NearbyServerTest, BicycleFavouritesAreRemovedByIdAndCodeOrByCode) {
  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  Client walker = loggedIn(kWalker, kWalkerPassword);
  // Returns the caller's favourites under APP_103 as the reply's "result" array.
  auto kept = [&](Client& app) { return app.call("Hesha_SevriceFavAll_Query", {{"appId", "APP_103"}})["result"]; };
  const Record walkers = kept(walker);
  ASSERT_EQ(walkers.size(), 1u);
  const std::string id = textOf(walkers[0], "coltServPosId"), code = textOf(walkers[0], "servPosCode");
  // The citizen's first favourite id is used to attempt removing someone else's favourite.
  const std::string citizens = textOf(kept(citizen)[0], "coltServPosId");
  struct Case {
    std::string id, code;
    bool removed;
  } cases[] = {
      {citizens, "", false},    // someone else's
      {citizens, code, false},  // someone else's, with the walker's code
      {id, "B3001", false},     // own id, another code
      {"", "B3001", false},     // a code the walker does not keep
      {"", code, true},
  };
  // All cases run in order on the walker's session, and only the last may succeed. Each earlier
  // refusal must therefore leave the walker's one favourite in place for the final case to remove.
  for (const auto& c : cases) {
    httplib::Params params;
    // Empty fields are left out of the request entirely rather than sent as empty values.
    if (!c.id.empty()) params.emplace("coltServPosId", c.id);
    if (!c.code.empty()) params.emplace("servPosCode", c.code);
    EXPECT_EQ(succeeded(walker.call("Hesha_WebService_Delete", params)), c.removed) << c.id << " " << c.code;
  }
  EXPECT_TRUE(kept(walker).empty());
  // The citizen's favourites survive the walker's attempts at them.
  EXPECT_EQ(kept(citizen).size(), 3u);
  EXPECT_FALSE(succeeded(client().call("Hesha_WebService_Delete", {{"servPosCode", "B3001"}})));
}

TEST_F(NearbyServerTest, EveryWeatherPictureIsShipped) {
  Client app = client();
  std::set<std::string> pictures;
  // Sixty calls, each a simulated day apart. The clock advances after each call, so the first call
  // is at the fixture's starting time.
  for (int day = 0; day < 60; ++day, now_ += 86400) {
    Record weather = app.call("Hesha_Weather_Uqery");
    // Success is compared with the number 1, so a boolean or text success would fail.
    ASSERT_EQ(weather["success"], 1);
    pictures.insert(textOf(weather["result"], "weatherCoin"));
  }
  EXPECT_GT(pictures.size(), 2u);
  for (const auto& picture : pictures) {
    // Every picture name returned must ship as an SVG or a PNG in the resources' images folder.
    const auto images = hesha::test::resourcesDir() / "images";
    EXPECT_TRUE(std::filesystem::exists(images / (picture + ".svg")) ||
                std::filesystem::exists(images / (picture + ".png")))
        << picture;
  }
}

TEST_F(NearbyServerTest, TheCourierSiteHopsBetweenItsPages) {
  const std::string folder = "/express/";  // the folder of the configured index page
  // The folder is checked against the configured site address so the requests below hit the page
  // the app links to.
  ASSERT_TRUE(textOf(config_, "ExpressSiteAddr").ends_with(folder + "index.html"));
  auto [status, index] = get(folder + "index.html");
  EXPECT_EQ(status, 200);
  EXPECT_NE(index.find("<title>快递查询</title>"), std::string::npos);
  for (const char* link : {"/express/choose", "/express/help.html", "/express/outlets.html", "tel:", "https://"})
    EXPECT_NE(index.find(std::string("href=\"") + link), std::string::npos) << link;

  std::string location;
  EXPECT_EQ(get(folder + "choose", &location).first, 302);
  EXPECT_EQ(location, folder + "select.html");
  auto select = get(location).second;
  EXPECT_NE(select.find("<title>选择快递公司</title>"), std::string::npos);
  EXPECT_NE(select.find("result.html?company="), std::string::npos);

  // A parcel number yields the results page.
  auto parcel = get(folder + "result.html?no=HS1000000001").second;
  EXPECT_NE(parcel.find("<title>查询结果</title>"), std::string::npos);
  EXPECT_NE(parcel.find("禾沙转运中心"), std::string::npos);
  // The number "%3Cb%3E" arrives as "<b>" and must come back HTML-escaped.
  EXPECT_NE(get(folder + "result.html?no=%3Cb%3E").second.find("&lt;b&gt;"), std::string::npos) << "escaped";

  EXPECT_EQ(get(folder + "home", &location).first, 302);
  // The redirect is protocol-relative, built from this server's host and port, with a fragment
  // repeating the page path.
  EXPECT_EQ(location, "//127.0.0.1:" + std::to_string(sim_->port()) + "/index_all.html#/index_all.html");
  EXPECT_NE(get("/index_all.html").second.find("<title>快递查询</title>"), std::string::npos);
  auto [outletsStatus, outlets] = get(folder + "outlets.html");
  EXPECT_EQ(outletsStatus, 200) << "every link of the index answers";
  EXPECT_NE(outlets.find("<title>网点查询</title>"), std::string::npos);
}

}  // namespace
}  // namespace citysim::test
