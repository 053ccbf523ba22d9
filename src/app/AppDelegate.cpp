/*
 * Acts as the application delegate. At launch it sets itself as the main delegate, builds the
 * window and creates ClassFactory from the optional configuration. Every later read of the
 * key-value table, map keys and push keys goes through ClassFactory. A stored bundle version and
 * database version then choose the loading page or the guide, and either one leads to addMainView,
 * which builds the side-menu deck around the main navigation controller. A push payload that
 * arrives before that controller exists is stored in pushNotificationKey_ and acted on once the
 * start page is gone. The delegate also runs the get-off location reminder and a repeating version
 * reminder.
 */
#include "src/app/AppDelegate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/base/clock.h"
#include "platform/base/color.h"
#include "platform/base/log.h"
#include "platform/device/application_state.h"
#include "platform/device/local_notifications.h"
#include "platform/device/share_service.h"
#include "platform/device/sounds.h"
#include "platform/device/usage_report.h"
#include "platform/map/map_view.h"
#include "platform/map/offline_map.h"
#include "platform/map/package_tile_source.h"
#include "platform/map/packages.h"
#include "platform/map/search_client.h"
#include "platform/render/image.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/side_menu_deck.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Network/ReplyOutcome.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/Utility/Customm/UICustommSystemTime.h"
#include "src/Utility/Customm/Widgets/MainNavigationController.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/ToolkitScreenServices.h"
#include "src/app/AppScreens.h"
#include "src/app/GuideViewController.h"
#include "src/app/LodaingViewController.h"
#include "src/app/PushJump.h"
#include "src/roles/StoredKeys.h"

using platform::base::isMissing;
using platform::base::isMissingText;
using platform::base::Record;
using platform::base::textOf;

namespace {

// These keys live in the key-value table, which is the version-message file, and are read and
// written through keyValue and setKeyValue.
constexpr const char* kKeyBundleVersion = "SAVE_BUNDLE_VERSION";
constexpr const char* kKeyDatabaseVersion = "DataBaseVersion";
constexpr const char* kKeyTileCount = "MainPage_TotalNum";

// The sound passed to playSystemSound for the ring reminder types.
constexpr int kRingSound = 1007;

// pushNotification uses this to choose between a local notification and an in-app alert.
bool applicationIsActive() {
  return platform::ui::Application::shared().state() == platform::ui::ApplicationState::Active;
}

}  // namespace

// ---- the tiles ----

const std::vector<HomeTile>& AppDelegate::homeTiles() {
  // Built once. Each entry holds a class name, a title localised later by initAllView, a tag
  // stored as "tip", and a position. There are 13 entries, the same as the literal "13" that
  // initMainList stores as the tile count.
  static const std::vector<HomeTile> tiles = {
      {"WeatherSecretary", "小秘书", "100", "1"},
      {"BusRootViewController", "Bus", "101", "3"},
      {"ParkingViewController", "Parking", "105", "4"},
      {"BestTrickCarViewController", "Taxi", "102", "7"},
      {"PublicBicycleViewController", "Bicycle", "103", "6"},
      {"ExpressWebViewController", "Parcel", "110", "13"},
      {"DriversTrainingViewController", "Service Station", "111", "9"},
      {"TravelPlanningRootViewController", "Journey Plan", "112", "2"},
      {"TrainEnquiryViewController", "Train", "108", "8"},
      {"TrafficAlertsViewController", "交通快讯", "123", "12"},
      {"CongestionStateViewController", "Traffic Warning", "127", "5"},
      {"AirQueryRootViewController", "Flight", "109", "11"},
      {"ConvenienceViewController", "Around Me", "115", "10"},
  };
  return tiles;
}

// ---- creation and launch ----

std::shared_ptr<AppDelegate> AppDelegate::create() { return std::shared_ptr<AppDelegate>(new AppDelegate(nullptr)); }

// The configuration is copied. The parameterless create leaves it null, so initData falls back to
// ClassFactory's default init.
std::shared_ptr<AppDelegate> AppDelegate::create(const Record& configuration) {
  return std::shared_ptr<AppDelegate>(new AppDelegate(std::make_unique<Record>(configuration)));
}

// pushNotificationKey_ starts as an empty object, so it can be dereferenced before any push
// arrives.
AppDelegate::AppDelegate(std::unique_ptr<Record> configuration)
    : configuration_(std::move(configuration)), pushNotificationKey_(std::make_unique<Record>(Record::object())) {}

// Removes the state observers, any pending login observer and the version timer, so none of them
// calls back into a delegate that is gone.
AppDelegate::~AppDelegate() {
  auto& center = platform::base::NotificationCenter::defaultCenter();
  for (auto token : stateObservers_) center.removeObserver(token);
  if (loginWait_) center.removeObserver(*loginWait_);
  if (m_tVersionTimer) m_tVersionTimer->invalidate();
}

bool AppDelegate::didFinishLaunchingWithOptions(const Record& launchOptions) {
  // This must come first. shared_from_this needs the delegate to be owned by a shared_ptr, which
  // both create overloads ensure.
  ExamplesOfobjects::setMainDelegate(shared_from_this());
  observeApplicationState();
  // The core's alerts, login pages and badges are drawn by the toolkit from here on.
  auto weak = weakSelf();
  // The navigation getter captures a weak reference and returns null until addMainView has built
  // the navigation controller.
  installToolkitScreenServices([weak]() -> std::shared_ptr<platform::ui::NavigationController> {
    auto self = weak.lock();
    return self ? self->getMianNav() : nullptr;
  });

  auto& app = platform::ui::Application::shared();
  window_ = std::make_shared<platform::ui::Window>(app.screenBounds());
  window_->setBackgroundColor(platform::base::Color::rgba(227, 230, 230));
  window_->setOpaque(true);

  // initData must run first: every later step here reaches m_pClassFactory. The launch payload is
  // read before the start page is chosen, so the waiting flag is set by the time the main view
  // appears.
  initData();
  ExamplesOfobjects::getLBSAKorTable();
  getVersionUpdateTime();
  ExamplesOfobjects::getDESKey();
  readOffLineNotice(launchOptions);
  initPush(launchOptions);
  initShareAndAnalytics();
  initMap();
  addLoadingPage();
  initCLLocation();
  window_->makeKeyAndVisible();
  return true;
}

void AppDelegate::observeApplicationState() {
  auto& center = platform::base::NotificationCenter::defaultCenter();
  std::weak_ptr<const void> owner = std::static_pointer_cast<const void>(shared_from_this());
  auto weak = weakSelf();
  // The tokens are kept so the destructor can remove these observers. Each closure holds the
  // delegate weakly.
  stateObservers_.push_back(center.addObserver(
      platform::ui::kApplicationDidEnterBackground,
      [weak](const platform::base::Notification&) {
        if (auto self = weak.lock()) self->applicationDidEnterBackground();
      },
      owner));
  stateObservers_.push_back(center.addObserver(
      platform::ui::kApplicationDidBecomeActive,
      [weak](const platform::base::Notification&) {
        if (auto self = weak.lock()) self->applicationDidBecomeActive();
      },
      owner));
}

// The screens kept for push jumps, then the service locator with the configuration.
void AppDelegate::initData() {
  m_iPushType = 0;
  m_iSelectPageStyle = 0;
  m_iPushPage = 0;
  auto& registry = ScreenRegistry::shared();
  // The pages that push jumps open are created once here and reused by pushKeptPage, so each jump
  // reaches the same instance.
  m_pBusRootViewController = registry.create("BusRootViewController");
  m_pSecretaryViewController = registry.create("SecretaryViewController");
  m_pMessageBoxViewController = registry.create("MessageBoxViewController");
  m_pRealBusTimeViewController = registry.create("RealBusTimeViewController");
  m_pClassFactory =
      configuration_ ? ClassFactory::init(std::make_shared<LocalCfg>(*configuration_)) : ClassFactory::init();
}

void AppDelegate::initShareAndAnalytics() {
  auto cfg = m_pClassFactory->getLocalCfg();
  // A missing app key becomes an empty string, and the share service and usage report both start
  // with it.
  auto key = cfg->getPlatformAppKey().value_or("");
  platform::device::ShareService::shared().startWithAppKey(key, cfg->getShareAuthorizeAddress().value_or(""));
  platform::device::UsageReport::startWithAppKey(key, 0);
}

// Every search client of the app asks the geographic service with the map key.
void AppDelegate::initMap() {
  auto cfg = m_pClassFactory->getLocalCfg();
  const std::string address = cfg->getHttpServerGeoAddr().value_or("");
  const std::string key = cfg->getMapSdkFormalAppKey().value_or("");
  // The bundled city must be known before the map or the offline service first lists what is installed.
  if (auto bundled = UICustommFile::getBundleFilePath("maps/hesha.citypack", ""))
    platform::map::setBundledPackagePath(*bundled);
  platform::map::MapView::setDefaultTileSource(std::make_shared<platform::map::PackageTileSource>());
  platform::map::MapView::setServiceKey(key);
  platform::map::MapView::setGeoServiceAddress(address);
  platform::map::SearchClient::setDefaultServiceAddress(address);
  platform::map::SearchClient::setDefaultKey(key);
  platform::map::OfflineMapService::setDefaults(address, key);
}

void AppDelegate::initCLLocation() {
  // With location services off, a stored reminder is deleted now instead of being left to wait.
  if (!platform::device::LocationServices::enabled()) {
    // No manager will watch a reminder left from an earlier run: it must not wait forever.
    removeGetOffStop();
    return;
  }
  makeLocationManager();
  // A get-off reminder set before the app last ended still waits for its stop.
  auto latitude = keyValue(kRemindLat);
  auto longitude = keyValue(kRemindLong);
  // Updates start only when both reminder coordinates are stored and non-empty.
  if (latitude && !isMissingText(*latitude) && longitude && !isMissingText(*longitude)) startCLLocationUpdating();
}

void AppDelegate::makeLocationManager() {
  locationManager_ = platform::device::LocationManager::create();
  // The delegate registers itself as the location delegate, so didUpdateLocations receives the
  // fixes.
  locationManager_->setDelegate(
      std::static_pointer_cast<platform::device::LocationManagerDelegate>(shared_from_this()));
  locationManager_->setDesiredAccuracy(kLocationAccuracy);
  locationManager_->setDistanceFilter(kLocationDistanceFilter);
}

void AppDelegate::removeGetOffStop() const {
  // This does nothing before initData has made the factory. Otherwise, each key in kRemindStopKeys
  // is deleted from the key-value table.
  if (!m_pClassFactory) return;
  const std::string table = m_pClassFactory->getLocalCfg()->getVersionMsgFile().value_or("");
  for (const char* key : kRemindStopKeys) m_pClassFactory->getReadSqliteData()->deleteMessage(table, key);
}

// ---- the loading-or-guide choice ----

int AppDelegate::getLocalVersion() const {
  // Returns 1 when no bundle version is stored, 2 when compareVersions ranks the bundle's version
  // above the stored one, and 3 otherwise. For example, a bundle "2.1" against a stored "2.0"
  // gives a positive result and so 2.
  auto stored = keyValue(kKeyBundleVersion);
  if (!stored || isMissingText(*stored)) return 1;
  return LodaingViewController::compareVersions(LocalCfg::getVersions().value_or(""), *stored) > 0 ? 2 : 3;
}

void AppDelegate::addLoadingPage() {
  // Only 3 goes straight to the loading page; 1 and 2 go on to the database check.
  if (getLocalVersion() == 3) {
    m_pLodaingViewController = std::make_shared<LodaingViewController>();
    window_->setRootViewController(m_pLodaingViewController);
    return;
  }
  updataVersionWithDataBase();
}

void AppDelegate::updataVersionWithDataBase() {
  auto stored = keyValue(kKeyDatabaseVersion);
  auto configured = m_pClassFactory->getLocalCfg()->getDataBaseVersion().value_or("");
  // The versions are compared as integers, and text that does not parse counts as 0. A stored "3"
  // against a configured "2" gives the loading page. A missing stored value gives the guide.
  if (stored && !isMissingText(*stored) &&
      std::strtol(stored->c_str(), nullptr, 10) >= std::strtol(configured.c_str(), nullptr, 10)) {
    m_pLodaingViewController = std::make_shared<LodaingViewController>();
    window_->setRootViewController(m_pLodaingViewController);
    return;
  }
  auto cfg = m_pClassFactory->getLocalCfg();
  // The guide path empties the home-tile table and the key-value table before the guide becomes
  // the window's root.
  m_pClassFactory->getReadSqliteData()->eraseTable(cfg->getMainPageSqliteFile().value_or(""));
  eraseKeyValueTable();
  m_pGuideViewController = std::make_shared<GuideViewController>();
  window_->setRootViewController(m_pGuideViewController);
}

void AppDelegate::eraseKeyValueTable() {
  auto table = m_pClassFactory->getLocalCfg()->getVersionMsgFile().value_or("");
  auto store = m_pClassFactory->getReadSqliteData();
  // The device token and the push switch are read before the erase and written back only if they
  // were present, so those two survive it.
  auto token = store->getFileData(table, kDeviceTokenKey, 0);
  auto pushSwitch = store->getFileData(table, kPushOffKey, 0);
  store->eraseTable(table);
  if (token) store->insertVersionData(table, kDeviceTokenKey, *token);
  if (pushSwitch) store->insertVersionData(table, kPushOffKey, *pushSwitch);
}

// ---- leaving the start pages ----

void AppDelegate::bringMainViewToFrontFromLoading() {
  // The call does nothing unless the loading page is up and the main navigation controller does
  // not exist yet. A second call therefore does nothing.
  if (!m_pLodaingViewController || nav) return;
  updateFromeLoading();
}

void AppDelegate::updateFromeLoading() {
  // The main deck becomes the root first. The loading view is then put back on the window above
  // it, so the fade reveals the main view.
  addMainView();
  auto loadingView = m_pLodaingViewController->view();
  window_->addSubview(loadingView);
  auto weak = weakSelf();
  platform::ui::View::animate(
      kLoadingFadeDuration,
      [loadingView] {
        // The loading view fades to 0.1 alpha while growing to 1.5 times its size.
        loadingView->setAlpha(0.1);
        loadingView->setTransform(platform::ui::Transform::scale(1.5, 1.5));
      },
      [weak](bool) {
        if (auto self = weak.lock()) self->loadingViewAnimationDone();
      });
}

void AppDelegate::loadingViewAnimationDone() {
  // The loading page is removed and released before any waiting push is acted on.
  if (m_pLodaingViewController) m_pLodaingViewController->view()->removeFromSuperview();
  m_pLodaingViewController.reset();
  actOnWaitingPush();
}

void AppDelegate::bringMainViewToFrontFromGuide() { bringSelectHomePageToFrontFromGuide(1); }

void AppDelegate::bringSelectHomePageToFrontFromGuide(int64_t style) {
  // The same guard as the loading path: no guide, or a main view already built, means nothing
  // happens.
  if (!m_pGuideViewController || nav) return;
  m_iSelectPageStyle = style;
  updateFromeGuid();
}

void AppDelegate::removeGuidePage() {
  if (m_pGuideViewController && m_pGuideViewController->isViewLoaded())
    m_pGuideViewController->view()->removeFromSuperview();
  m_pGuideViewController.reset();
}

void AppDelegate::updateFromeGuid() {
  removeGuidePage();
  // The table was emptied when this start chose the guide: all it holds now
  // is what this start has fetched since (the cloud and DES keys, the
  // version-reminder interval, the push token). Leaving the guide keeps it
  // and resets only what it writes itself, below.
  setKeyValue(kKeyDatabaseVersion, m_pClassFactory->getLocalCfg()->getDataBaseVersion().value_or(""));
  // Order matters here. The tile records must exist before initMainList writes their rows. Saving
  // the bundle version makes the next start's getLocalVersion compare equal and return 3, which
  // opens the loading page.
  initAllView();
  initMainList();
  saveVersion();
  addMainView();
  actOnWaitingPush();
}

void AppDelegate::initAllView() {
  // The list is rebuilt from homeTiles, with titles localised in the current language.
  m_pAllClssMsgAry.clear();
  for (const auto& tile : homeTiles())
    m_pAllClssMsgAry.push_back(
        {{"class", tile.className}, {"title", platform::ui::localized(tile.title)}, {"tip", tile.tag}});
}

void AppDelegate::initMainList() {
  auto table = m_pClassFactory->getLocalCfg()->getMainPageSqliteFile().value_or("");
  auto store = m_pClassFactory->getReadSqliteData();
  for (size_t i = 0; i < m_pAllClssMsgAry.size(); ++i) {
    const Record& record = m_pAllClssMsgAry[i];
    std::string className = textOf(record, "class");
    auto tile = std::find_if(homeTiles().begin(), homeTiles().end(),
                             [&](const HomeTile& t) { return className == t.className; });
    // A record whose class is not in homeTiles is skipped, but i still counts, so the stored row
    // indices can have gaps.
    if (tile == homeTiles().end()) continue;
    store->insertData(table, std::to_string(i), tile->position, className, textOf(record, "title"),
                      textOf(record, "tip"), "A");
  }
  setKeyValue(kKeyTileCount, "13");
}

void AppDelegate::saveVersion() { setKeyValue(kKeyBundleVersion, LocalCfg::getVersions().value_or("")); }

void AppDelegate::addMainView() {
  auto& registry = ScreenRegistry::shared();
  auto left = registry.create("LeftViewController");
  auto right = registry.create("RightViewController");
  centerViewController_ = registry.create("ViewController");
  // A non-null nav marks that the main view exists. The start-page guards and the push code both
  // check it.
  nav = makeMainNavigationController(centerViewController_);
  deckController = std::make_shared<platform::ui::SideMenuDeck>(nav, left, right);
  platform::ui::TabBar::setDefaultBackgroundImage(platform::render::imageNamed("TabBarBg"));
  window_->setRootViewController(deckController);
}

// ---- background, foreground, links ----

void AppDelegate::applicationDidEnterBackground() {
  // m_iPushPage is positive only after a push opened a kept page, and it is cleared here whether
  // or not anything is popped.
  if (m_iPushPage <= 0) return;
  auto page = keptPageFor(m_iPushPage);
  m_iPushPage = 0;
  // Only the page the push opened closes; whatever the user opened since stays.
  if (nav && page && nav->topViewController() == page && nav->viewControllers().size() > 1)
    nav->popViewControllerAnimated(false);
}

// The share service's stand-in needs no hand-over when the app comes back.
void AppDelegate::applicationDidBecomeActive() {}

// No network of the share service's stand-in calls back through a link.
bool AppDelegate::openURL(const std::string&) { return false; }

// Forwards to the single-argument overload, which returns false.
bool AppDelegate::openURL(const std::string& url, const std::string&, const Record&) { return openURL(url); }

// ---- what screens ask of the delegate ----

void AppDelegate::addHomePage(const std::shared_ptr<platform::ui::View>& view, const platform::base::Rect& frame) {
  // A null view, or a window not made yet, is ignored.
  if (!view || !window_) return;
  view->setFrame(frame);
  window_->addSubview(view);
}

void AppDelegate::refreshMainPage() {
  // The refresh runs only when the centre screen implements HomeScreenRole.
  if (auto home = std::dynamic_pointer_cast<HomeScreenRole>(centerViewController_)) home->refreshBusCollectionUI();
}

std::shared_ptr<platform::ui::View> AppDelegate::getBusOptionPage() {
  auto home = std::dynamic_pointer_cast<HomeScreenRole>(centerViewController_);
  return home ? home->getBusCollection() : nullptr;
}

void AppDelegate::pushTopMessageBox() { pushKeptPage(m_pMessageBoxViewController); }

void AppDelegate::pushToSecretaryPage() { pushKeptPage(m_pSecretaryViewController); }

void AppDelegate::showShareList(const std::string& text, const std::string& imageName,
                                const std::shared_ptr<platform::ui::ViewController>& presenting) {
  // The button order in the sheet follows this array, and the handler uses the button index to
  // pick from it.
  static const int kPlatforms[] = {platform::device::kShareSinaWeibo, platform::device::kShareTencentWeibo,
                                   platform::device::kShareQzone, platform::device::kShareWeChatSession,
                                   platform::device::kShareWeChatTimeline};
  std::vector<std::string> names;
  for (int type : kPlatforms) {
    auto* p = platform::device::ShareService::platformForType(type);
    // A platform the service does not know is listed by its type number.
    names.push_back(p ? p->displayName : std::to_string(type));
  }
  auto sheet = std::make_shared<platform::ui::ActionSheet>("", std::weak_ptr<platform::ui::ActionSheetDelegate>{},
                                                           platform::ui::localized("Cancel"), "", names);
  // The share text goes without a title, whatever the network's default one.
  platform::device::ShareContent content{text, "", "", imageName};
  std::shared_ptr<platform::ui::View> over =
      presenting ? presenting->view() : (deckController ? deckController->view() : nullptr);
  std::weak_ptr<platform::ui::View> weakOver = over;
  sheet->setHandler([content, weakOver](platform::ui::ActionSheet& s, int index) {
    // The cancel index and any index outside the five platforms end the tap without sharing.
    if (index == s.cancelButtonIndex() || index < 0 || index >= int(std::size(kPlatforms))) return;
    platform::device::ShareService::shared().share(
        kPlatforms[index], content, [weakOver](const platform::device::ShareResponse& response) {
          // The user hears how it went; one who backed out knows already.
          if (response.code == platform::device::kShareCodeCancelled) return;
          auto view = weakOver.lock();
          if (!view) return;
          // Not over the menu it came from: the note goes where it covers none of its rows.
          platform::ui::ProgressHUD::showText(
              view, platform::ui::localized(response.code == platform::device::kShareCodeSuccess ? kSharedText
                                                                                                 : kShareFailedText))
              ->moveClearOfContent();
        });
  });
  sheet->showInView(over.get());
}

void AppDelegate::startCLLocationUpdating() {
  // Services switched on after launch: the reminder still needs a manager to watch it.
  if (!locationManager_ && platform::device::LocationServices::enabled()) makeLocationManager();
  if (locationManager_) locationManager_->startUpdatingLocation();
}

void AppDelegate::stopCLLocationUpdating() {
  if (locationManager_) locationManager_->stopUpdatingLocation();
}

void AppDelegate::accepetLocation() {
  if (locationManager_) locationManager_->requestAlwaysAuthorization();
}

// ---- push: the payload at launch, registration, the token ----

void AppDelegate::readOffLineNotice(const Record& launchOptions) {
  // Options that are not an object, or that are empty, leave the stored payload as it is.
  if (!launchOptions.is_object() || launchOptions.empty()) return;
  // A start by another application's link carries no message.
  if (launchOptions.contains(platform::device::kLaunchSourceApplicationKey) &&
      launchOptions.contains(platform::device::kLaunchUrlKey))
    return;
  auto it = launchOptions.find(platform::device::kLaunchRemoteNotificationKey);
  *pushNotificationKey_ = (it != launchOptions.end() && it->is_object()) ? *it : Record::object();
  pushWaiting_ = !pushNotificationKey_->empty();
  pushWaitingAsks_ = false;
}

void AppDelegate::initPush(const Record& launchOptions) {
  auto& push = platform::device::PushService::shared();
  push.setDelegate(std::static_pointer_cast<platform::device::PushServiceDelegate>(shared_from_this()));
  push.startWithAppKey(m_pClassFactory->getLocalCfg()->getPlatformAppKey().value_or(""), launchOptions);
  push.setAutoAlert(false);
  // With the push-off key stored, no registration is made; only logging is switched on.
  auto pushOff = keyValue(kPushOffKey);
  if (pushOff && !isMissingText(*pushOff)) {
    push.setLogEnabled(true);
    return;
  }
  constexpr int kTypes = platform::device::kNotificationBadge | platform::device::kNotificationSound |
                         platform::device::kNotificationAlert;
  // Versions before 8.0 register the notification types alone. Later ones also register one
  // category with two actions.
  if (!platform::ui::Application::shared().systemVersionAtLeast("8.0")) {
    push.registerForRemoteNotifications(kTypes);
  } else {
    using Action = platform::device::NotificationAction;
    Action accept{"action1_identifier", "Accept", Action::Activation::Foreground, false, false};
    Action reject{"action2_identifier", "Reject", Action::Activation::Background, true, true};
    platform::device::NotificationSettings settings{kTypes, {{"category1", {accept, reject}}}};
    push.registerForRemoteNotifications(settings);
  }
  push.setLogEnabled(true);
}

void AppDelegate::didRegisterForRemoteNotifications(const platform::device::DeviceToken& token) {
  platform::device::PushService::shared().registerDeviceToken(token);
  std::string text = token.description();
  // Strips angle brackets and spaces, so "<ab12 cd34>" is stored as "ab12cd34".
  std::erase_if(text, [](char c) { return c == '<' || c == '>' || c == ' '; });
  setKeyValue(kDeviceTokenKey, text);
}

// ---- push: payloads and jumps ----

void AppDelegate::didReceiveRemoteNotification(const Record& payload, platform::device::ApplicationState state) {
  // Every payload goes to the push service first, whatever happens next.
  platform::device::PushService::shared().handleRemoteNotification(payload);
  bool inFront = state == platform::device::ApplicationState::Active;
  // With no main view yet, the payload waits. It asks first only if the app was in front when the
  // push arrived.
  if (!nav) {
    // No main view to jump in yet: the message waits for it.
    *pushNotificationKey_ = payload;
    pushWaiting_ = true;
    pushWaitingAsks_ = inFront;
    return;
  }
  // A push received while the app was not active jumps at once; one received while active asks
  // first.
  if (!inFront) {
    pushAction(payload);
    return;
  }
  showPushAlert(payload);
}

void AppDelegate::showPushAlert(const Record& payload) {
  // A click report is sent whenever the question is shown, before the user answers.
  platform::device::PushService::shared().sendClickReport(payload);
  *pushNotificationKey_ = payload;
  // The message is payload.aps.alert, or empty when there is no "aps" member.
  std::string message = payload.is_object() && payload.contains("aps") ? textOf(payload["aps"], "alert") : "";
  auto weak = weakSelf();
  // The push's text is the server's: shown as it comes, never looked up.
  showQuestion("通知", AlertText::fromServer(message), {"确定", "取消"}, kPushAlertTag, [weak](int index) {
    auto self = weak.lock();
    // Only the first button acts. It reads pushNotificationKey_ at tap time, so if a later push
    // has overwritten it, that later push is the one acted on.
    if (!self || index != 0) return;
    Record stored = *self->pushNotificationKey_;
    self->pushAction(stored);
  });
}

void AppDelegate::actOnWaitingPush() {
  if (!pushWaiting_) return;
  auto weak = weakSelf();
  // showPushV checks the flag again when the delay ends, so a payload handled in the meantime is
  // not acted on twice.
  platform::base::afterDelay(kPushAfterFadeDelay, [weak] {
    if (auto self = weak.lock()) self->showPushV();
  });
}

void AppDelegate::showPushV() {
  if (!pushWaiting_) return;
  // The flag is cleared before acting, so a second scheduled call does nothing.
  pushWaiting_ = false;
  Record payload = *pushNotificationKey_;
  if (pushWaitingAsks_) {
    pushWaitingAsks_ = false;
    showPushAlert(payload);
  } else {
    pushAction(payload);
  }
}

void AppDelegate::pushAction(const Record& payload) {
  // The type is stored before the nav check because receiveLoginSuccessNotice reads it after a
  // login wait.
  m_iPushType = PushJump::codeOf(payload, "jumpId");
  if (!nav) {
    *pushNotificationKey_ = payload;
    pushWaiting_ = true;
    pushWaitingAsks_ = false;
    return;
  }
  closeSideMenus();
  const int pageInFront = ExamplesOfobjects::isCanCommit()->m_iPushPage();
  switch (m_iPushType) {
    case PushJump::kMessageBox:
      // The message box needs a logged-in user. A logged-out user is sent to login, and the page
      // opens when the login notice arrives.
      if (!ExamplesOfobjects::getUserLogin()) {
        waitForLogin();
      } else if (pageInFront != PushJump::kMessageBox) {
        m_iPushPage = PushJump::kMessageBox;
        pushTopMessageBox();
      }
      break;
    case PushJump::kSecretary:
      // The secretary page checks for a stored user ID, not the login flag.
      if (isMissingText(ExamplesOfobjects::getUserVQJUserID())) {
        waitForLogin();
      } else if (pageInFront != PushJump::kSecretary) {
        m_iPushPage = PushJump::kSecretary;
        pushToSecretaryPage();
      }
      break;
    case PushJump::kBusHome:
      // The bus page needs no login; like the others, it is not pushed again when the reported
      // front page is already the bus page.
      if (pageInFront != PushJump::kBusHome) {
        m_iPushPage = PushJump::kBusHome;
        pushKeptPage(m_pBusRootViewController);
      }
      break;
    case PushJump::kWebAddress: {
      // A missing or empty jumpVal opens nothing.
      std::string address = payload.contains("jumpVal") ? textOf(payload, "jumpVal") : "";
      // The address came from a push: the one outside-address rule decides (and logs a refusal).
      if (!address.empty()) LocalCfg::goDownLoadPage(address);
      break;
    }
    default:
      break;
  }
}

void AppDelegate::closeSideMenus() {
  if (!deckController) return;
  // Both sides are read before either is toggled, so closing one cannot change how the other
  // reads.
  bool leftOpen = !deckController->isSideClosed(platform::ui::DeckSide::Left);
  bool rightOpen = !deckController->isSideClosed(platform::ui::DeckSide::Right);
  if (leftOpen) deckController->toggleLeftView();
  if (rightOpen) deckController->toggleRightView();
}

// Unknown codes give null, so applicationDidEnterBackground pops nothing for them.
std::shared_ptr<platform::ui::ViewController> AppDelegate::keptPageFor(int jumpCode) const {
  switch (jumpCode) {
    case PushJump::kMessageBox:
      return m_pMessageBoxViewController;
    case PushJump::kSecretary:
      return m_pSecretaryViewController;
    case PushJump::kBusHome:
      return m_pBusRootViewController;
    default:
      return nullptr;
  }
}

// A kept page lives on one stack at most: already there, the stack goes back to it.
void AppDelegate::pushKeptPage(const std::shared_ptr<platform::ui::ViewController>& page) {
  if (!nav || !page) return;
  const auto& stack = nav->viewControllers();
  // When the page is already on the stack, the stack goes back to it. With [home, bus, detail] and
  // the bus page, only detail is popped.
  if (std::find(stack.begin(), stack.end(), page) != stack.end()) {
    if (nav->topViewController() != page) nav->popToViewController(page.get(), true);
    return;
  }
  nav->pushViewController(page, true);
}

void AppDelegate::waitForLogin() {
  // The login observer is added once, but each wait opens the login page again.
  if (!loginWait_) {
    auto weak = weakSelf();
    loginWait_ = platform::base::NotificationCenter::defaultCenter().addObserver(
        kNoticeLoginSuccess,
        [weak](const platform::base::Notification&) {
          if (auto self = weak.lock()) self->receiveLoginSuccessNotice();
        },
        std::static_pointer_cast<const void>(shared_from_this()));
  }
  ExamplesOfobjects::LoginPageMehtod(nullptr);
}

void AppDelegate::receiveLoginSuccessNotice() {
  // The observer is one-shot: it is removed before the deferred page is opened.
  if (loginWait_) platform::base::NotificationCenter::defaultCenter().removeObserver(*loginWait_);
  loginWait_.reset();
  if (m_iPushType == PushJump::kSecretary)
    pushToSecretaryPage();
  else if (m_iPushType == PushJump::kMessageBox)
    pushTopMessageBox();
}

// ---- the get-off alarm ----

void AppDelegate::didUpdateLocations(platform::device::LocationManager&,
                                     const std::vector<platform::device::Location>& locations) {
  if (locations.empty()) return;
  // Only the first location in the update is checked.
  const auto& here = locations.front();
  auto longitude = keyValue(kRemindLong);
  auto latitude = keyValue(kRemindLat);
  // With no reminder stored, updates are ignored.
  if (!longitude || isMissingText(*longitude) || !latitude || isMissingText(*latitude)) return;
  double meters = platform::device::distanceMeters(
      std::strtod(latitude->c_str(), nullptr), std::strtod(longitude->c_str(), nullptr), here.latitude, here.longitude);
  // The distance is rounded first, so 149.6 m counts as 150 against kGetOffDistance.
  if (std::round(meters) > kGetOffDistance) return;
  pushNotification(kGetOffBody, kGetOffInfo);
  // The reminder is spent whether or not a real-time screen is there to hear of it.
  removeGetOffStop();
  platform::base::NotificationCenter::defaultCenter().post(kNoticeBusOffReminded);
  stopCLLocationUpdating();
}

void AppDelegate::pushNotification(const std::string& body, const std::string& info) {
  auto type = keyValue(kRemindType).value_or("");
  // The stored reminder type picks the feedback: "ling" rings, "zhen" vibrates, "lingandzhen" does
  // both, and any other value plays nothing.
  if (type == "ling" || type == "lingandzhen") platform::device::playSystemSound(kRingSound);
  if (type == "zhen" || type == "lingandzhen") platform::device::playSystemSound(platform::device::kSystemSoundVibrate);

  // When the app is not active, a local notification fires now with badge 1, and the info is
  // stored under "key". In front, an alert with one button is shown instead.
  if (!applicationIsActive()) {
    platform::device::LocalNotification notification;
    notification.alertBody = body;
    notification.fireDate = platform::base::clock().wallNow();
    if (type == "ling" || type == "zhen" || type == "lingandzhen")
      notification.soundName = platform::device::kDefaultNotificationSound;
    notification.badgeNumber = 1;
    notification.setUserInfo({{"key", info}});
    platform::device::LocalNotifications::shared().schedule(notification);
    return;
  }
  showQuestion("提示", AlertText::key(kGetOffBody), {kGetOffInfo});
}

// ---- the version reminder ----

void AppDelegate::getVersionUpdateTime() {
  auto weak = weakSelf();
  Account::postRequestInfo(Record::object(), m_pClassFactory->getLocalCfg()->getVersionUpdateTimeQuery(),
                           [weak](const Record& reply, const platform::net::Error&) {
                             auto self = weak.lock();
                             // The reply must be ok and carry currentValue. Otherwise the stored
                             // baseline and interval stay as they were.
                             if (!self || !ReplyOutcome::of(reply, {}).ok() || isMissing(reply, "currentValue")) return;
                             self->setKeyValue("VERSION_LOCAL_TIME", UICustommSystemTime::getSystemTimeMethod());
                             self->setKeyValue("VERSION_ALERT_INTERVAL_TIME", textOf(reply, "currentValue"));
                           });
}

void AppDelegate::onNotification(const std::string& downloadAddress) {
  // An empty address keeps the one given earlier.
  if (!downloadAddress.empty()) downloadAddress_ = downloadAddress;
  // Only one repeating timer runs; later calls only update the address.
  if (m_tVersionTimer) return;
  auto weak = weakSelf();
  m_tVersionTimer = platform::base::RunLoop::main().schedule(kVersionReminderPeriod, true, [weak] {
    if (auto self = weak.lock()) self->showVersion();
  });
}

void AppDelegate::showVersion() {
  auto baseline = keyValue("VERSION_LOCAL_TIME").value_or("");
  auto seconds = int64_t(UICustommSystemTime::getTimeInterval(baseline));
  auto interval = keyValue("VERSION_ALERT_INTERVAL_TIME");
  if (!interval || isMissingText(*interval)) return;
  // The interval is in minutes. With "30", nothing shows until more than 1800 seconds have passed
  // since the baseline.
  if (seconds <= std::strtoll(interval->c_str(), nullptr, 10) * 60) return;
  // The baseline is reset before the alert, so the next alert waits a full interval again.
  updateVersionTime();
  showVersionAlter();
}

void AppDelegate::updateVersionTime() { setKeyValue("VERSION_LOCAL_TIME", UICustommSystemTime::getSystemTimeMethod()); }

void AppDelegate::showVersionAlter() {
  auto weak = weakSelf();
  showQuestion("The new version of the Tip", AlertText::fromServer(keyValue("VERSION_UPDATE_CONTEN").value_or("")),
               {"不再提醒", "Temporarily update", "To update"}, kVersionReminderTag, [weak](int index) {
                 auto self = weak.lock();
                 if (!self) return;
                 // Index 0 stores "noprompt" if nothing is stored yet and stops the timer. Index 2
                 // opens the download address when one is known. Index 1 does nothing.
                 if (index == 0) {
                   // Never again: the optional prompt stays away and so do the reminders.
                   auto stored = self->keyValue("temporarily");
                   if (!stored || isMissingText(*stored)) self->setKeyValue("temporarily", "noprompt");
                   if (self->m_tVersionTimer) self->m_tVersionTimer->invalidate();
                   self->m_tVersionTimer.reset();
                 } else if (index == 2 && !self->downloadAddress_.empty()) {
                   LocalCfg::goDownLoadPage(self->downloadAddress_);
                 }
               });
}

// ---- the key-value table ----

std::optional<std::string> AppDelegate::keyValue(const std::string& key) const {
  // Before initData there is no factory: reads return nullopt and writes are dropped. A missing
  // table name is passed as an empty string.
  if (!m_pClassFactory) return std::nullopt;
  return m_pClassFactory->getReadSqliteData()->getFileData(
      m_pClassFactory->getLocalCfg()->getVersionMsgFile().value_or(""), key, 0);
}

void AppDelegate::setKeyValue(const std::string& key, const std::string& value) const {
  if (!m_pClassFactory) return;
  m_pClassFactory->getReadSqliteData()->insertVersionData(
      m_pClassFactory->getLocalCfg()->getVersionMsgFile().value_or(""), key, value);
}

// ---- the start screens by name ----

// The loading page made by name without a file name still loads its own.
void registerStartScreens() {
  // An empty interface-file name uses the default constructor.
  ScreenRegistry::shared().add("LodaingViewController", [](const std::string& interfaceFile) {
    return interfaceFile.empty() ? std::make_shared<LodaingViewController>()
                                 : std::make_shared<LodaingViewController>(interfaceFile);
  });
  ScreenRegistry::shared().add<GuideViewController>("GuideViewController");
}
