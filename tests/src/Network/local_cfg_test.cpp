// LocalCfg: the configuration getters, the account record, the device id, the
// unread count and the utilities.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/base/log.h"
#include "platform/store/plist.h"
#include "platform/store/sandbox.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/CHKeychain.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/Utility/Customm/UICustommSystemTime.h"
#include "tests/src/Utility/Customm/core_test_env.h"

using platform::base::Record;

namespace {

using Getter = std::optional<std::string> (LocalCfg::*)() const;
// Every configuration getter shares one signature, so it can be held as a member pointer here. The
// tests below can then call each one on the same LocalCfg and check coverage both by count and by
// the keys they return.
const Getter kGetters[] = {
    &LocalCfg::getHttpSeverPath,
    &LocalCfg::getHttpSeverMapPath,
    &LocalCfg::getHttpServerGeoAddr,
    &LocalCfg::getHttpSeverMapTrafficPath,
    &LocalCfg::getHttpSeverName,
    &LocalCfg::getHttpSeverMapName,
    &LocalCfg::getMainPageSqliteFile,
    &LocalCfg::getVersionMsgFile,
    &LocalCfg::getMessageBoxFile,
    &LocalCfg::getTrainCityNameFile,
    &LocalCfg::getAirCityNameFile,
    &LocalCfg::getImageCacheTableName,
    &LocalCfg::getDataBaseVersion,
    &LocalCfg::getMapSdkFormalAppKey,
    &LocalCfg::getMapSdkTestAppKey,
    &LocalCfg::getPlatformAppKey,
    &LocalCfg::getSinaRedirectURL,
    &LocalCfg::getWXRedirectURL,
    &LocalCfg::getTencentRedirectURL,
    &LocalCfg::getWiressAppKey,
    &LocalCfg::getWiressSecret,
    &LocalCfg::getQQAppID,
    &LocalCfg::getQQAppKey,
    &LocalCfg::getDesInitVector,
    &LocalCfg::getShareAuthorizeAddress,
    &LocalCfg::getAppStorePage,
    &LocalCfg::getAppDownloadPage,
    &LocalCfg::getSystemParamDESkKey,
    &LocalCfg::getLBSQuery,
    &LocalCfg::getUserLogin,
    &LocalCfg::getUserOauthLogin,
    &LocalCfg::getUserLoginOut,
    &LocalCfg::getUserEditUser,
    &LocalCfg::getUserRegister,
    &LocalCfg::getUserResetUserPwd,
    &LocalCfg::getUserSendValidationCode,
    &LocalCfg::getVersionUpdateTimeQuery,
    &LocalCfg::getVersionNewMsg,
    &LocalCfg::getMsgBoxQuery,
    &LocalCfg::getFeedBackCategory,
    &LocalCfg::getUserFeedBack,
    &LocalCfg::getUserServiceFun,
    &LocalCfg::getUserClickCount,
    &LocalCfg::getRoadQuery,
    &LocalCfg::getBusStationCollectionQuery,
    &LocalCfg::getBusStationCollectionDelete,
    &LocalCfg::getWebServiceQuery,
    &LocalCfg::getWebServiceDelete,
    &LocalCfg::getRoadDelet,
    &LocalCfg::getBusLineQuery,
    &LocalCfg::getBusLineDetailsQuery,
    &LocalCfg::getBusLineRealDataQuery,
    &LocalCfg::getBusTimeQuery,
    &LocalCfg::getBusLineStationFavQuery,
    &LocalCfg::getBusStationAllFavQuery,
    &LocalCfg::getBusStationQuery,
    &LocalCfg::getBusStationDetailsQuery,
    &LocalCfg::getBusStationCollectionAdd,
    &LocalCfg::getServeFavAllQuery,
    &LocalCfg::getBusServerceSubmit,
    &LocalCfg::getDailyRoadQuery,
    &LocalCfg::getPublicBicycleRealData,
    &LocalCfg::getWebServiceAdd,
    &LocalCfg::getDailyAddOrDelete,
    &LocalCfg::getRoadAdd,
    &LocalCfg::getCommonAddressnQuery,
    &LocalCfg::getBicyclePlanQuery,
    &LocalCfg::getDailySettingQuery,
    &LocalCfg::getDailyPlanAddOrDelete,
    &LocalCfg::getParkingRealQuery,
    &LocalCfg::getTrafficAlertsQuery,
    &LocalCfg::getBestCarQuery,
    &LocalCfg::getWeatherQuery,
    &LocalCfg::getFindDistanceBusQuery,
    &LocalCfg::getAirQueryInOrOutQuery,
    &LocalCfg::getAirQueryFlightQuery,
    &LocalCfg::getAirQueryCoachQuery,
    &LocalCfg::getTrainTicketQuery,
    &LocalCfg::getTrainDayQuery,
    &LocalCfg::getWhetherLoginQuery,
    &LocalCfg::getTrafficVideoQuery,
    &LocalCfg::getTravelPlanMethodQuery,
    &LocalCfg::getVersionMsg,
    &LocalCfg::getVersionUpdate,
    &LocalCfg::getVersionMsgAdd,
    &LocalCfg::getVersionMsgDelete,
    &LocalCfg::getCarRemovalNumber1,
    &LocalCfg::getCarRemovalNumber2,
    &LocalCfg::getDriverPeiEbikeAddr,
    &LocalCfg::getDriverPeiPartsAddr,
    &LocalCfg::getExpressSiteAddr,
};

// setLogSink is handed captureCfgLog as a plain function, so the lines it receives are kept in
// this global. A test clears it before it installs the sink.
std::vector<std::string> gCfgLogged;
void captureCfgLog(platform::base::LogLevel, std::string_view text) { gCfgLogged.emplace_back(text); }

// The fixture adds nothing of its own. sandbox_, clock() and screens_ all come from CoreTest.
class LocalCfgTest : public hesha::test::CoreTest {};

TEST_F(LocalCfgTest, EveryShippedKeyHasItsGetterAndNoGetterReadsAnAbsentKey) {
  // Each value names its own key, so a getter shows which key it reads.
  Record named = Record::object();
  // Each key of the shipped configuration is mapped to its own name as its value, so whatever a
  // getter returns is the key it read.
  const Record shipped = hesha::test::appConfig();
  for (auto it = shipped.begin(); it != shipped.end(); ++it) named[it.key()] = it.key();
  LocalCfg cfg(named);
  std::set<std::string> read;
  // A getter that returns nothing reads a key the shipped set lacks, and ASSERT stops the test
  // there, because the set comparison below would then mean little.
  for (Getter g : kGetters) {
    auto value = (cfg.*g)();
    ASSERT_TRUE(value) << "a getter reads a key the shipped configuration lacks";
    read.insert(*value);
  }
  std::set<std::string> keys;
  for (auto it = shipped.begin(); it != shipped.end(); ++it) keys.insert(it.key());
  // Equality of the two sets catches any shipped key that no getter reads. The size check catches
  // two getters that read one key, because duplicates collapse in a set: if two of N getters
  // returned the same key, read would hold only N-1 entries.
  EXPECT_EQ(read, keys);
  EXPECT_EQ(read.size(), std::size(kGetters)) << "two getters read one key";
}

TEST_F(LocalCfgTest, ReadsTheBundleFileOrAnswersNothing) {
  // An 8-byte init vector matches the 8-byte block size of DES.
  LocalCfg shipped;  // resources/LocalCfg.plist through the bundle lookup
  EXPECT_TRUE(shipped.isLoaded());
  EXPECT_EQ(shipped.getVersionMsgFile(), "VersionMsg");
  EXPECT_EQ(shipped.getDesInitVector()->size(), 8u);

  // The sink is installed only around the two failing constructions, so the count of 2 checked
  // below means exactly one parse-failure line for the missing file and one for the truncated one.
  gCfgLogged.clear();
  platform::base::setLogSink(&captureCfgLog);
  LocalCfg missing(sandbox_.path() / "LocalCfg.plist");
  // The written text stops inside a key, so the parse has to fail instead of producing a partial
  // dictionary.
  std::ofstream(sandbox_.path() / "broken.plist") << "<plist><dict><key>x";
  LocalCfg broken(sandbox_.path() / "broken.plist");
  platform::base::setLogSink(nullptr);
  // Both failed loads must answer nothing from every getter, rather than an empty or default
  // value.
  for (Getter g : kGetters) {
    EXPECT_FALSE((missing.*g)());
    EXPECT_FALSE((broken.*g)());
  }
  EXPECT_EQ(std::count(gCfgLogged.begin(), gCfgLogged.end(), "error:LocalCfg-->parseFile fail"), 2);

  // The runner and the tests point the bundle at a folder of their own.
  Record local = hesha::test::configForPort(4242);
  ASSERT_TRUE(platform::store::writePlist(sandbox_.path() / "bundle" / "LocalCfg.plist", local));
  platform::store::Sandbox::setBundle(sandbox_.path() / "bundle");
  LocalCfg pointed;
  platform::store::Sandbox::setBundle({});
  EXPECT_EQ(pointed.getHttpSeverPath(), "http://127.0.0.1:4242/hesha/");
}

TEST_F(LocalCfgTest, StartValuesAndIntercityMemory) {
  // 16:00 UTC plus eight hours passes midnight, so the GMT+8 date expected by getServeTime is one
  // day after the UTC date.
  clock().setWall(std::chrono::system_clock::time_point(std::chrono::seconds(1'767'283'200)));  // 2026-01-01 16:00 UTC
  LocalCfg cfg(hesha::test::appConfig());
  EXPECT_EQ(cfg.getTrainDay(), 10);
  EXPECT_EQ(cfg.getServeTime(), "2026-01-02") << "today in GMT+8";
  cfg.setServeTime("2026-03-01");
  EXPECT_EQ(cfg.getServeTime(), "2026-03-01");
  // The "<null>" marker counts as no value and is stored as the empty string.
  cfg.setServeTime("<null>");
  EXPECT_EQ(cfg.getServeTime(), "");

  cfg.setTrainportCityData(Record{{{"CITY_NAME", "北京"}}, {{"CITY_NAME", "上海"}}});
  // The reference is taken before the second set. The checks then show that setTrainportCityData
  // overwrites the one list in place, so a reference held by a caller sees the new cities. The air
  // list stays an empty array because only train data was set.
  Record& cached = cfg.getTrainCityData();
  cfg.setTrainportCityData(Record{{{"CITY_NAME", "禾沙"}}});
  EXPECT_EQ(&cached, &cfg.getTrainCityData()) << "the same list each time";
  EXPECT_EQ(cached, (Record{{{"CITY_NAME", "禾沙"}}}));
  EXPECT_EQ(cfg.getAirportCityData(), Record::array());
}

TEST_F(LocalCfgTest, AccountRecordKeepsNoPassword) {
  // The first argument is the password, and after a save getUserCode must still answer nothing.
  LocalCfg::saveUserCode("plain-Secret1", "zhang.san", "张三", "1024", "13800000000", "zs@example.cn");
  EXPECT_FALSE(LocalCfg::getUserCode());
  EXPECT_EQ(LocalCfg::getLoginName(), "zhang.san");
  EXPECT_EQ(LocalCfg::getUserName(), "张三");
  EXPECT_EQ(LocalCfg::getUserID(), "1024");
  EXPECT_EQ(LocalCfg::getUserLoginPhone(), "13800000000");
  EXPECT_EQ(LocalCfg::getUserLoginEmail(), "zs@example.cn");
  // Nowhere on disk: not in the record, not in any keychain file.
  auto record = CHKeychain::load("com.company.Hesha.usernamepassword");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->dump().find("plain-Secret1"), std::string::npos);
  for (const auto& f : std::filesystem::recursive_directory_iterator(sandbox_.path())) {
    if (!f.is_regular_file()) continue;
    std::ifstream in(f.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.find("plain-Secret1"), std::string::npos) << f.path();
  }

  // A save replaces the record whole: missing arguments leave their entries out.
  LocalCfg::saveUserCode("", "zhang.san", "张三", "1024", "(null)", "");
  EXPECT_FALSE(LocalCfg::getUserLoginPhone());
  EXPECT_FALSE(LocalCfg::getUserLoginEmail());
  // An all-empty save still writes a record, so the user id reads as "" rather than nothing. Only
  // deleteUserCode removes the record, after which the getters answer nothing.
  LocalCfg::saveUserCode("", "", "", "", "", "");
  EXPECT_EQ(LocalCfg::getUserID(), "") << "an empty record is logged out";
  LocalCfg::deleteUserCode();
  EXPECT_FALSE(LocalCfg::getUserName());
}

TEST_F(LocalCfgTest, DeviceIdIsStableAndItsDigestIsTheRequestId) {
  // 36 characters is the length of a UUID in its hyphenated text form. The second call returns the
  // same text, so the identifier is stored and not made anew on each call.
  const std::string uuid = LocalCfg::getUUID();
  EXPECT_EQ(uuid.size(), 36u);
  EXPECT_EQ(LocalCfg::getUUID(), uuid);
  // 32 lowercase hex characters are the 16 bytes of an MD5 digest, computed over the identifier's
  // text.
  const std::string id = LocalCfg::getUUID_MD5();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(id, UICustommMd5::md5(uuid));

  // A damaged item makes a new identifier, which then stays.
  CHKeychain::save("com.korvane.Hesha.uuidfile", Record{{"com.korvane.Hesha.uuid", ""}});
  const std::string renewed = LocalCfg::getUUID();
  EXPECT_EQ(renewed.size(), 36u) << "an empty identifier is never taken for one";
  EXPECT_NE(renewed, uuid);
  EXPECT_EQ(LocalCfg::getUUID(), renewed);
  auto kept = CHKeychain::load("com.korvane.Hesha.uuidfile");
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)["com.korvane.Hesha.uuid"], renewed);
}

TEST_F(LocalCfgTest, DialAndOpenOnlyWhatIsSafe) {
  // Each row pairs a number with the exact address that must be opened. Spaces, parentheses and
  // ";ext=" are dropped, while digits, '+', '-', '*' and '#' are kept. A number with nothing
  // usable left opens nothing, and then getPhoneNum returns false.
  struct Call {
    std::string number, opened;
  } calls[] = {{"0731-8888 8888", "tel://0731-88888888"},
               {"+86 (731) 555;ext=2", "tel://+867315552"},
               {"*123#", "tel://*123#"},
               {"<null>", ""},
               {"", ""},
               {"客服", ""}};
  for (const auto& c : calls) {
    screens_->opened.clear();
    // The return value must equal whether an address was opened, and each call opens at most one.
    EXPECT_EQ(LocalCfg::getPhoneNum(c.number), !c.opened.empty()) << c.number;
    EXPECT_EQ(screens_->opened, c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
  }
  // Only http and https open, in any letter case. Every other scheme and the "(null)" marker
  // return false and open nothing.
  struct Page {
    std::string address;
    bool opened;
  } pages[] = {{"https://apps.example.cn/hesha", true},
               {"HTTP://example.cn/a?b=c", true},
               {"javascript:alert(1)", false},
               {"tel://110", false},
               {"file:///etc/passwd", false},
               {"itms-apps://x", false},
               {"(null)", false}};
  for (const auto& p : pages) {
    screens_->opened.clear();
    EXPECT_EQ(LocalCfg::goDownLoadPage(p.address), p.opened) << p.address;
    EXPECT_EQ(screens_->opened.size(), p.opened ? 1u : 0u);
  }
}

TEST_F(LocalCfgTest, VersionFromTheBundleAndBordersNeedAView) {
  EXPECT_EQ(LocalCfg::getVersions(), "1.0.0");
  // Arguments are read in order as corner radius, then red, green and blue, then border width.
  // Alpha comes out as 1, so 1, 0.5, 0 gives {1, 0.5, 0, 1}. A null view must leave borders
  // untouched.
  LocalCfg::changeCtrl(nullptr, 5, 1, 0, 0, 1);
  EXPECT_TRUE(screens_->borders.empty()) << "no view: nothing to change";
  LocalCfg::changeCtrl(hesha::test::fakeView(), 5, 1, 0.5f, 0, 2);
  ASSERT_EQ(screens_->borders.size(), 1u);
  EXPECT_EQ(screens_->borders[0].cornerRadius, 5);
  EXPECT_EQ(screens_->borders[0].borderColor, (platform::base::Color{1, 0.5, 0, 1}));
  EXPECT_EQ(screens_->borders[0].borderWidth, 2);
  EXPECT_TRUE(screens_->borders[0].masksToBounds);
}

}  // namespace
