#pragma once
// The application delegate: the app's start, its hub, push messages and the
// get-off alarm.
//
// Launch (didFinishLaunchingWithOptions), in this order: the window; the
// screens kept for push jumps (made through the screen registry, so a
// feature not built yet leaves its slot empty) and the ClassFactory; the
// start-up fetches (map-cloud key, version reminder interval, DES key — not
// awaited); the push payload of the launch options; push registration
// unless the user switched push off; share service and usage reports; then
// the loading page, or on a first start or a raised database version the
// guide (with the main-page and key-value tables emptied, the push token and
// the push switch kept); the location manager, created but not started
// unless a get-off reminder survives from an earlier run.
//
// When the start page leaves, the main view is built: a side-menu deck whose
// centre is the home grid ("ViewController") inside the main navigation
// controller, with "LeftViewController" and "RightViewController" at its
// sides. Leaving the guide also writes the thirteen home tiles and the
// stored versions (DataBaseVersion, MainPage_TotalNum, SAVE_BUNDLE_VERSION),
// the only keys it resets: what the start-up fetches stored while the guide
// showed stays, so the first map after the guide has its cloud key.
//
// Push: the device token is stored as hex text under DEVICEIDTOKEN; a payload
// opened from outside jumps at once, one that arrives in front asks first
// ("通知"). Jump codes: 1 message box and 2 travel secretary (both after a
// login), 101 bus home, 298 a web address (http and https only). A kept page
// already on the stack is popped back to, never pushed twice; a payload that
// comes before the main view exists waits for it.
//
// The get-off alarm: while BUSREMIND_OFF_Lat/Long are stored and location
// updates run, a fix within 300 m (rounded to the metre) of the stop rings
// and/or vibrates as BUS_REMIND_TYPE says, raises a local notification (in
// the background) or an alert (in front), deletes the reminder's keys, posts
// busOff_Reminded and stops the updates. Starting the updates makes the
// location manager when services were off at launch; a reminder that no
// manager can serve at launch (services off) is deleted.
//
// One instance for the process, held by whoever starts the app; other code
// reaches it through ExamplesOfobjects::getMainDelegate(). Main thread only;
// replies and timers do nothing once the delegate has gone.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/base/notification_center.h"
#include "platform/base/record.h"
#include "platform/base/run_loop.h"
#include "platform/device/location.h"
#include "platform/device/push_service.h"
#include "src/roles/Notices.h"

namespace platform::ui {
class NavigationController;
class SideMenuDeck;
class View;
class ViewController;
class Window;
}  // namespace platform::ui

class ClassFactory;
class GuideViewController;
class LodaingViewController;

// What the delegate asks of the home screen (the home grid answers it).
class HomeScreenRole {
 public:
  virtual ~HomeScreenRole() = default;
  // Shows or hides the bus favourites strip of the weather card.
  virtual void refreshBusCollectionUI() = 0;
  // The one-time explanation overlay of the bus favourites strip, if made.
  virtual std::shared_ptr<platform::ui::View> getBusCollection() = 0;
};

// One of the thirteen home tiles.
struct HomeTile {
  const char* className;
  const char* title;  // a localisation key, or a Chinese title written as it stands
  const char* tag;    // the server's function id
  const char* position;
};

class AppDelegate : public std::enable_shared_from_this<AppDelegate>,
                    public platform::device::LocationManagerDelegate,
                    public platform::device::PushServiceDelegate {
 public:
  static constexpr int kPushAlertTag = 9999;
  static constexpr int kVersionReminderTag = 8888;
  static constexpr double kVersionReminderPeriod = 30;
  static constexpr double kGetOffDistance = 300;
  static constexpr double kLocationAccuracy = 5;
  static constexpr double kLocationDistanceFilter = 5;
  static constexpr double kLoadingFadeDuration = 1.0;
  static constexpr double kPushAfterFadeDelay = 0.1;
  static constexpr const char* kGetOffBody = "车辆接近设置的下车站点，请准备好下车";
  static constexpr const char* kGetOffInfo = "下车提醒";

  // The thirteen home tiles in list order (nameKey 0 to 12).
  static const std::vector<HomeTile>& homeTiles();

  // The bundle's "LocalCfg" is read at launch, unless a configuration is
  // given (the simulator and tests point it at their server).
  static std::shared_ptr<AppDelegate> create();
  static std::shared_ptr<AppDelegate> create(const platform::base::Record& configuration);
  ~AppDelegate() override;

  // ---- the platform's application callbacks ----

  bool didFinishLaunchingWithOptions(const platform::base::Record& launchOptions);
  // A page that a push message opened closes.
  void applicationDidEnterBackground();
  void applicationDidBecomeActive();
  void applicationWillResignActive() {}
  void applicationWillEnterForeground() {}
  void applicationWillTerminate() {}
  // Links back from the share service's networks.
  bool openURL(const std::string& url);
  bool openURL(const std::string& url, const std::string& sourceApplication, const platform::base::Record& annotation);

  void didRegisterForRemoteNotifications(const platform::device::DeviceToken& token) override;
  void didReceiveRemoteNotification(const platform::base::Record& payload,
                                    platform::device::ApplicationState state) override;
  void didUpdateLocations(platform::device::LocationManager& manager,
                          const std::vector<platform::device::Location>& locations) override;

  // ---- what screens ask of the delegate ----

  std::shared_ptr<platform::ui::NavigationController> getMianNav() const { return nav; }
  std::shared_ptr<platform::ui::SideMenuDeck> getMainView() const { return deckController; }
  // A full-window overlay: the view gets the frame and lies above everything.
  void addHomePage(const std::shared_ptr<platform::ui::View>& view, const platform::base::Rect& frame);
  void refreshMainPage();
  std::shared_ptr<platform::ui::View> getBusOptionPage();
  void pushTopMessageBox();
  void pushToSecretaryPage();
  // What the share sheet says once a network has answered a share (localisation keys).
  static constexpr const char* kSharedText = "Shared.";
  static constexpr const char* kShareFailedText = "Sharing failed. Please try later.";
  // The share sheet over the deck: Sina Weibo, Tencent Weibo, Qzone, WeChat chat and timeline;
  // a short text says whether a share went (nothing when the user backed out).
  void showShareList(const std::string& text, const std::string& imageName,
                     const std::shared_ptr<platform::ui::ViewController>& presenting = nullptr);
  void startCLLocationUpdating();
  void stopCLLocationUpdating();
  void accepetLocation();

  // ---- leaving the start pages ----

  void bringMainViewToFrontFromLoading();
  void bringMainViewToFrontFromGuide();
  void bringSelectHomePageToFrontFromGuide(int64_t style);
  // Starts the 30-second version reminder (once); downloadAddress is what "To update" opens.
  void onNotification(const std::string& downloadAddress = "");

  // ---- push handling ----

  void pushAction(const platform::base::Record& payload);
  void receiveLoginSuccessNotice();
  void showPushV();
  // Sound, then a local notification (not in front) or an alert (in front).
  void pushNotification(const std::string& body, const std::string& info);

  // ---- the version reminder ----

  void getVersionUpdateTime();
  void showVersion();
  void updateVersionTime();
  void showVersionAlter();

  // ---- the start-up choice ----

  // 1: no stored version, 2: the running version is newer, 3: otherwise.
  int getLocalVersion() const;

  // ---- state ----

  std::shared_ptr<platform::ui::Window> window() const { return window_; }
  std::shared_ptr<platform::ui::ViewController> centerViewController() const { return centerViewController_; }
  std::shared_ptr<LodaingViewController> loadingPage() const { return m_pLodaingViewController; }
  std::shared_ptr<GuideViewController> guidePage() const { return m_pGuideViewController; }
  std::shared_ptr<platform::ui::ViewController> keptMessageBox() const { return m_pMessageBoxViewController; }
  std::shared_ptr<platform::ui::ViewController> keptSecretaryPage() const { return m_pSecretaryViewController; }
  std::shared_ptr<platform::ui::ViewController> keptBusRoot() const { return m_pBusRootViewController; }
  std::shared_ptr<platform::ui::ViewController> keptRealBusTime() const { return m_pRealBusTimeViewController; }
  std::shared_ptr<platform::device::LocationManager> locationManager() const { return locationManager_; }
  int pushPage() const { return m_iPushPage; }
  int pushType() const { return m_iPushType; }
  const platform::base::Record& pushNotificationKey() const { return *pushNotificationKey_; }
  bool isPushWaiting() const { return pushWaiting_; }
  bool isVersionReminderRunning() const { return m_tVersionTimer != nullptr; }
  int64_t selectedPageStyle() const { return m_iSelectPageStyle; }
  const std::vector<platform::base::Record>& tileRecords() const { return m_pAllClssMsgAry; }

 private:
  explicit AppDelegate(std::unique_ptr<platform::base::Record> configuration);

  void initData();
  void readOffLineNotice(const platform::base::Record& launchOptions);
  void initPush(const platform::base::Record& launchOptions);
  void initShareAndAnalytics();
  void initMap();
  void addLoadingPage();
  void updataVersionWithDataBase();
  void initCLLocation();
  void makeLocationManager();
  // Deletes the five keys of the get-off reminder.
  void removeGetOffStop() const;
  void observeApplicationState();

  void addMainView();
  void updateFromeLoading();
  void loadingViewAnimationDone();
  void removeGuidePage();
  void updateFromeGuid();
  void initAllView();
  void initMainList();
  void saveVersion();
  void actOnWaitingPush();

  void pushKeptPage(const std::shared_ptr<platform::ui::ViewController>& page);
  std::shared_ptr<platform::ui::ViewController> keptPageFor(int jumpCode) const;
  void waitForLogin();
  void closeSideMenus();
  void showPushAlert(const platform::base::Record& payload);

  // The key-value table emptied but for the push token and the push switch
  // (when the guide is chosen: a new install or a new database).
  void eraseKeyValueTable();
  std::optional<std::string> keyValue(const std::string& key) const;
  void setKeyValue(const std::string& key, const std::string& value) const;
  std::weak_ptr<AppDelegate> weakSelf() { return weak_from_this(); }

  std::unique_ptr<platform::base::Record> configuration_;  // null: the bundle's
  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<platform::ui::SideMenuDeck> deckController;
  std::shared_ptr<platform::ui::ViewController> centerViewController_;
  std::shared_ptr<platform::ui::NavigationController> nav;
  std::shared_ptr<LodaingViewController> m_pLodaingViewController;
  std::shared_ptr<GuideViewController> m_pGuideViewController;
  std::shared_ptr<platform::ui::ViewController> m_pMessageBoxViewController;
  std::shared_ptr<platform::ui::ViewController> m_pSecretaryViewController;
  std::shared_ptr<platform::ui::ViewController> m_pBusRootViewController;
  std::shared_ptr<platform::ui::ViewController> m_pRealBusTimeViewController;
  std::shared_ptr<ClassFactory> m_pClassFactory;
  int m_iPushPage = 0;
  std::shared_ptr<platform::device::LocationManager> locationManager_;
  std::vector<platform::base::Record> m_pAllClssMsgAry;
  int64_t m_iSelectPageStyle = 0;
  platform::base::TimerRef m_tVersionTimer;
  std::string downloadAddress_;
  std::unique_ptr<platform::base::Record> pushNotificationKey_;
  bool pushWaiting_ = false;      // a payload waits for the main view
  bool pushWaitingAsks_ = false;  // it arrived in front: ask before jumping
  int m_iPushType = 0;
  std::optional<platform::base::ObserverToken> loginWait_;
  std::vector<platform::base::ObserverToken> stateObservers_;
};
