#pragma once
// The app's configuration: the property list "LocalCfg" shipped with the app,
// read once at creation, with one getter per key (server addresses, table
// names, service keys, the DES vector and the path of every server method).
// Everything that differs between deployments lives there and is read only
// through these getters. A missing file is logged once and every getter then
// answers nothing; so does a missing key.
//
// Beside the configuration it keeps what many screens share: the logged-in
// user's account record and the device identifier in the keychain, the
// server date, the train sale days and the cached city lists, and a few
// utilities (dial a number, open an outside web page, the app version, borders).
//
// One instance for the process, owned by ClassFactory and reached through
// appConfig() (src/Network/AppConfig.h). Main thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/record.h"
#include "src/Utility/Customm/ReadSqliteData.h"

namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

class LocalCfg {
 public:
  // Reads the "LocalCfg" property list found by UICustommFile::getBundleCfgFilePath.
  LocalCfg();
  // Reads a given property-list file (tests, the runner).
  explicit LocalCfg(const std::filesystem::path& plistFile);
  // Takes the configuration as a record of text values (tests).
  explicit LocalCfg(const platform::base::Record& config);
  ~LocalCfg();
  LocalCfg(const LocalCfg&) = delete;
  LocalCfg& operator=(const LocalCfg&) = delete;

  // The text under any key, or nothing.
  std::optional<std::string> value(std::string_view key) const;
  // Whether the configuration file was read.
  bool isLoaded() const { return loaded_; }
  // The whole configuration as a record of texts.
  platform::base::Record config() const;

  // Server base addresses and entry paths.
  // base address of the user server
  std::optional<std::string> getHttpSeverPath() const { return value("HttpServerUserAddr"); }
  // base address of the map server
  std::optional<std::string> getHttpSeverMapPath() const { return value("HttpServerMapAddr"); }
  // base address of the geographic service (places, addresses, routes, offline packages)
  std::optional<std::string> getHttpServerGeoAddr() const { return value("HttpServerGeoAddr"); }
  // base address of the traffic server
  std::optional<std::string> getHttpSeverMapTrafficPath() const { return value("HttpSeverMapTrafficAddr"); }
  // path of the dispatch method on the user server
  std::optional<std::string> getHttpSeverName() const { return value("HttpSeverName"); }
  // path of the map-cloud table search on the map server
  std::optional<std::string> getHttpSeverMapName() const { return value("HttpSeverMapName"); }

  // Tables of the local store and the database version.
  // main-page table (home tiles and their states)
  std::optional<std::string> getMainPageSqliteFile() const { return value("MainPageFileName"); }
  // key-value table
  std::optional<std::string> getVersionMsgFile() const { return value("VersionMsgFileName"); }
  // message-box table
  std::optional<std::string> getMessageBoxFile() const { return value("MessageBoxFileName"); }
  // train-city table of the city database
  std::optional<std::string> getTrainCityNameFile() const { return value("TrainCityFileName"); }
  // air-city table of the city database
  std::optional<std::string> getAirCityNameFile() const { return value("AirCityFileName"); }
  // image-cache table
  std::optional<std::string> getImageCacheTableName() const { return value("IMAGECACHE_FILE"); }
  // version of the local database layout
  std::optional<std::string> getDataBaseVersion() const { return value("DATABASEVERSION"); }
  // The names above that the local store gives a layout of their own.
  ReadSqliteData::Tables storeTables() const;

  // Platform keys and the DES vector.
  std::optional<std::string> getMapSdkFormalAppKey() const { return value("MapSdk_Formal_Key"); }
  std::optional<std::string> getMapSdkTestAppKey() const { return value("MapSdk_Test_Key"); }
  std::optional<std::string> getPlatformAppKey() const { return value("PLATFORM_APPKEY"); }
  std::optional<std::string> getSinaRedirectURL() const { return value("REDIRECTURI_SINA"); }
  std::optional<std::string> getWXRedirectURL() const { return value("REDIRECTURI_WX"); }
  std::optional<std::string> getTencentRedirectURL() const { return value("REDIRECTURI_TENCENT"); }
  std::optional<std::string> getWiressAppKey() const { return value("WiressSDKDemoAppKey"); }
  std::optional<std::string> getWiressSecret() const { return value("WiressSDKDemoAppSecret"); }
  std::optional<std::string> getQQAppID() const { return value("QQAppID"); }
  std::optional<std::string> getQQAppKey() const { return value("QQAppkey"); }
  // the 8-digit DES initialisation vector shared with the server
  std::optional<std::string> getDesInitVector() const { return value("DES_IV"); }
  // the secret the share service signs social-login tokens with (the server verifies them)
  // The social networks' authorisation endpoint, where a social login gets its token.
  std::optional<std::string> getShareAuthorizeAddress() const { return value("SHARE_AUTHORIZE_ADDR"); }
  // the app's pages in the application store (rating) and for download (sharing, QR code)
  std::optional<std::string> getAppStorePage() const { return value("APP_STORE_PAGE"); }
  std::optional<std::string> getAppDownloadPage() const { return value("APP_DOWNLOAD_PAGE"); }
  // base address of the image upload server
  std::optional<std::string> getUploadServerPath() const { return value("HttpServerUploadAddr"); }

  // Server method paths, relative to the user server's base address.
  std::optional<std::string> getSystemParamDESkKey() const { return value("Hesha_SystemParam_DESkKey"); }
  std::optional<std::string> getLBSQuery() const { return value("Ostrel_LBS_Query"); }
  std::optional<std::string> getUserLogin() const { return value("Hesha_User_Login"); }
  std::optional<std::string> getUserOauthLogin() const { return value("Hesha_User_OauthLogin"); }
  std::optional<std::string> getUserLoginOut() const { return value("Hesha_User_Logout"); }
  std::optional<std::string> getUserEditUser() const { return value("Hesha_User_EditUser"); }
  std::optional<std::string> getUserRegister() const { return value("Hesha_User_Register"); }
  std::optional<std::string> getUserResetUserPwd() const { return value("Hesa_User_ResetUserPwd"); }
  std::optional<std::string> getUserSendValidationCode() const { return value("Hesha_User_SendValidationCode"); }
  std::optional<std::string> getVersionUpdateTimeQuery() const { return value("Hesha_VersionUpdateTime_Query"); }
  std::optional<std::string> getVersionNewMsg() const { return value("Hesha_VersionMsg_NewMsg"); }
  std::optional<std::string> getMsgBoxQuery() const { return value("Hesha_MsgBox_Query"); }
  std::optional<std::string> getFeedBackCategory() const { return value("Hesha_FeedBackCate_Query"); }
  std::optional<std::string> getUserFeedBack() const { return value("Hesha_User_FeedBack"); }
  std::optional<std::string> getUserServiceFun() const { return value("Hesha_UserServiceFun_Query"); }
  std::optional<std::string> getUserClickCount() const { return value("Hesha_ClickCount_Query"); }
  std::optional<std::string> getRoadQuery() const { return value("Hesha_Road_Query"); }
  std::optional<std::string> getBusStationCollectionQuery() const { return value("Hesha_BusStationCollection_Query"); }
  std::optional<std::string> getWebServiceQuery() const { return value("Hesha_WebService_Query"); }
  std::optional<std::string> getBusStationCollectionDelete() const {
    return value("Hesha_BusStationCollection_Delete");
  }
  std::optional<std::string> getWebServiceDelete() const { return value("Hesha_WebService_Delete"); }
  std::optional<std::string> getRoadDelet() const { return value("Hesha_Road_Delete"); }
  std::optional<std::string> getBusLineQuery() const { return value("Hesha_BusLine_Query"); }
  std::optional<std::string> getBusLineDetailsQuery() const { return value("Hesha_BusLine_DetailsQuery"); }
  std::optional<std::string> getBusLineRealDataQuery() const { return value("Hesha_BusLineRealData_Query"); }
  std::optional<std::string> getBusTimeQuery() const { return value("Hesha_BusTime_Query"); }
  std::optional<std::string> getBusLineStationFavQuery() const { return value("Hesa_BusLineStation_FavQuery"); }
  std::optional<std::string> getBusStationAllFavQuery() const { return value("Hesha_BusLineStation_AllFavQuery"); }
  std::optional<std::string> getBusStationQuery() const { return value("Hesha_BusStation_Query"); }
  std::optional<std::string> getBusStationDetailsQuery() const { return value("Hesha_BusStation_DetailsQuery"); }
  std::optional<std::string> getBusStationCollectionAdd() const { return value("Hesha_BusStationCollection_Add"); }
  std::optional<std::string> getServeFavAllQuery() const { return value("Hesha_SevriceFavAll_Query"); }
  std::optional<std::string> getBusServerceSubmit() const { return value("Hesha_BusServerce_Submit"); }
  std::optional<std::string> getDailyRoadQuery() const { return value("Hesha_Daily_HomeOffinceRoad_Query"); }
  std::optional<std::string> getPublicBicycleRealData() const { return value("Hesha_PublicBicycle_RealData"); }
  std::optional<std::string> getWebServiceAdd() const { return value("Hesha_WebService_Add"); }
  std::optional<std::string> getDailyAddOrDelete() const { return value("Hesha_Daily_HomeOfficeMsgAddOrDelete"); }
  std::optional<std::string> getRoadAdd() const { return value("Hesha_Road_Add"); }
  std::optional<std::string> getCommonAddressnQuery() const { return value("Lostra_GetCommonAddress_Query"); }
  std::optional<std::string> getBicyclePlanQuery() const { return value("Hesha_BicyclePlan_Query"); }
  std::optional<std::string> getDailySettingQuery() const { return value("Hesha_DailySetting_Query"); }
  std::optional<std::string> getDailyPlanAddOrDelete() const { return value("Hesha_Daily_PlanSaveOrDelet"); }
  std::optional<std::string> getParkingRealQuery() const { return value("Hesha_ParkingReal_Query"); }
  std::optional<std::string> getTrafficAlertsQuery() const { return value("Hesha_TraAlerts_Query"); }
  std::optional<std::string> getBestCarQuery() const { return value("Hesha_BestCar_Query"); }
  std::optional<std::string> getWeatherQuery() const { return value("Hesha_Weather_Uqery"); }
  std::optional<std::string> getFindDistanceBusQuery() const { return value("Lostra_FindDistanceBus_Query"); }
  std::optional<std::string> getAirQueryInOrOutQuery() const { return value("Customm_AirQueryInOut_Query"); }
  std::optional<std::string> getAirQueryFlightQuery() const { return value("Customm_AirQueryFlight_Query"); }
  std::optional<std::string> getAirQueryCoachQuery() const { return value("Hesha_AirQueryCoach_Query"); }
  std::optional<std::string> getTrainTicketQuery() const { return value("Hesha_TranTick_Query"); }
  std::optional<std::string> getTrainDayQuery() const { return value("Hesha_TranDay_Query"); }
  std::optional<std::string> getWhetherLoginQuery() const { return value("Quellin_WhetherLogin_Query"); }
  std::optional<std::string> getTrafficVideoQuery() const { return value("Hesha_TrafficVideo_Query"); }
  std::optional<std::string> getTravelPlanMethodQuery() const { return value("Hesha_TravelPlanMethod_Query"); }
  std::optional<std::string> getVersionMsg() const { return value("Hesha_VersionMsg_Message"); }
  std::optional<std::string> getVersionUpdate() const { return value("Hesha_VersionMsg_Update"); }
  std::optional<std::string> getVersionMsgAdd() const { return value("Hesha_VersionMsg_Add"); }
  std::optional<std::string> getVersionMsgDelete() const { return value("Hesha_VersionMsg_Delete"); }

  // The car owner's pages and the parcel page: deployment values.
  // the car-removal help service's numbers, for the first and the second carrier
  std::optional<std::string> getCarRemovalNumber1() const { return value("CarRemovalNumber1"); }
  std::optional<std::string> getCarRemovalNumber2() const { return value("CarRemovalNumber2"); }
  // the outside lookup pages, relative to the user server's base address
  std::optional<std::string> getDriverPeiEbikeAddr() const { return value("DriverPeiEbikeAddr"); }
  std::optional<std::string> getDriverPeiPartsAddr() const { return value("DriverPeiPartsAddr"); }
  // the courier-query site's start page (an absolute address)
  std::optional<std::string> getExpressSiteAddr() const { return value("ExpressSiteAddr"); }

  // ---- the account record (keychain) ----

  // Replaces the account record whole. Arguments that are missing values are
  // left out. The typed password is never stored: the server only ever gets
  // its digest, and the device has no use for it later.
  static void saveUserCode(std::string_view password, std::string_view loginName, std::string_view userName,
                           std::string_view userId, std::string_view phone, std::string_view email);
  // The stored password: always nothing, as none is kept.
  static std::optional<std::string> getUserCode();
  static std::optional<std::string> getUserName();
  static std::optional<std::string> getLoginName();
  static std::optional<std::string> getUserLoginPhone();
  static std::optional<std::string> getUserLoginEmail();
  // The stored user id, or "" when there is none or it is a missing-value text.
  static std::string getUserID();
  static void deleteUserCode();

  // ---- device identifier ----

  // A random UUID made once and kept in the keychain (36 upper-case characters).
  static std::string getUUID();
  // MD5 of the upper-cased identifier: the deviceId that requests carry.
  static std::string getUUID_MD5();

  // ---- intercity values (memory only) ----

  // A missing-value text leaves the server date empty.
  void setServeTime(std::string_view serverDate);
  const std::string& getServeTime() const { return serverTime_; }
  void setTrainDay(int32_t days) { trainSaleDays_ = days; }
  int32_t getTrainDay() const { return trainSaleDays_; }
  // Empty the cached list, then append every element of the array given.
  void setTrainportCityData(const platform::base::Record& rows);
  void setAirportCityData(const platform::base::Record& rows);
  // The cached lists (the same array each time).
  platform::base::Record& getTrainCityData() { return *trainCities_; }
  platform::base::Record& getAirportCityData() { return *airCities_; }

  // ---- main-page controllers (the launcher grid) ----

  // An array of records, one per launcher tile in grid order: "name" (the
  // tile's title) and "tag" (its position from 1, as text). Empty at start.
  void setMainpageController(const platform::base::Record& records);
  const platform::base::Record& getMainPageController() const { return *mainControllers_; }

  // ---- utilities ----

  // Dials the number: "tel://" and the number's digits, "+", "*", "#" and "-"
  // (nothing else of a server's text reaches the dialler). A missing number,
  // or one with nothing left, does nothing. True when an address was handed over.
  static bool getPhoneNum(std::string_view number);
  // Opens an outside web page (a download or rating page, a message's or a
  // push's link). Only what isWebPageAddress allows leaves the app: the
  // address may come from a server. A refusal is logged. True when it was handed over.
  static bool goDownLoadPage(std::string_view address);
  // CFBundleShortVersionString of the bundle's Info.plist, or nothing.
  static std::optional<std::string> getVersions();
  // Rounded corners (clipped) and a border of the given colour (alpha 1) and
  // width; no view does nothing.
  static void changeCtrl(const std::shared_ptr<platform::ui::View>& view, float cornerRadius, float red, float green,
                         float blue, float borderWidth);

 private:
  void load(const platform::base::Record& config);

  std::map<std::string, std::string, std::less<>> values_;
  bool loaded_ = false;
  std::string serverTime_;
  int32_t trainSaleDays_ = 10;
  std::unique_ptr<platform::base::Record> trainCities_;
  std::unique_ptr<platform::base::Record> airCities_;
  std::unique_ptr<platform::base::Record> mainControllers_;
};
