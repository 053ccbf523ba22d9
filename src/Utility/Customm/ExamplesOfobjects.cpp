/*
 * Keeps the app's one shared state object and the helpers screens call through it. Login lapses
 * run through showLoginOutPrompt, which forgets the login, keeps the user name and shows at most
 * one alert whose buttons land in alertView. The DES key and the map-cloud keys are fetched from
 * the server into the key-value table. The map-cloud fetch is numbered so that concurrent callers
 * wait on one request. The remaining accessors read and write screen and flag state under one
 * mutex, holding screens weakly.
 */
#include "src/Utility/Customm/ExamplesOfobjects.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Network/ReplyOutcome.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ClassFactory.h"

using platform::base::isMissing;
using platform::base::Record;

namespace {

// Names in the key-value table: the DES key, the map-cloud key, and the table ids for parking,
// bicycle and service searches.
constexpr std::string_view kDesKey = "DESKEY";
constexpr std::string_view kLbsKey = "LBS_AK";
constexpr std::string_view kParkingTable = "LBS_PARKING_TABLE";
constexpr std::string_view kBicycleTable = "LBS_BICYCLE_TABLE";
constexpr std::string_view kServiceTable = "LBS_SERVICE_TABLE";

std::mutex gDelegateMutex;
// Held weakly: getMainDelegate answers null once the delegate's owners have let it go.
std::weak_ptr<AppDelegate> gMainDelegate;

// The map-cloud key fetch now out, for the service locator it writes to:
// whoever needs the key meanwhile waits for its reply instead of sending
// another fetch, which would drop what the first one is about to store.
struct MapCloudKeyFetch {
  long number = 0;  // of the fetch out; 0 when none
  std::weak_ptr<ClassFactory> store;
  // Callbacks queued while the fetch is out; they run in queue order when its reply arrives.
  std::vector<std::function<void()>> waiting;
};
MapCloudKeyFetch& mapCloudKeyFetch() {
  static MapCloudKeyFetch fetch;
  return fetch;
}

bool storedValueMissing(std::string_view key) {
  auto value = appKeyValues().get(key);
  return !value || platform::base::isMissingText(*value);
}

}  // namespace

std::shared_ptr<ExamplesOfobjects> ExamplesOfobjects::isCanCommit() {
  // Created once on the first call; every later call, and ClassFactory::getExamplesOfobjects, gets
  // the same object.
  static std::shared_ptr<ExamplesOfobjects> shared = std::make_shared<ExamplesOfobjects>();
  return shared;
}

// ---- login ----

bool ExamplesOfobjects::getUserLogin() { return !getUserVQJUserID().empty(); }

std::string ExamplesOfobjects::getUserVQJUserID() {
  // LocalCfg::getUserID already answers "" for a missing value.
  return LocalCfg::getUserID();
}

std::optional<std::string> ExamplesOfobjects::getUserLoginName() { return LocalCfg::getUserName(); }

void ExamplesOfobjects::pushToLoginPage(const ScreenRef& screen) { screenServices()->presentLoginPage(screen); }

void ExamplesOfobjects::LoginPageMehtod(const ScreenRef&) { screenServices()->pushLoginPage(); }

void ExamplesOfobjects::forgetLoginOnThisDevice() {
  // The login is forgotten first, so showNotReadNotice finds nobody logged in and sets both badges
  // to "" before observers hear kNoticeLoginOut.
  Account::forgetLogin();
  // The badges follow the user: nobody is logged in, so they show nothing.
  ClassFactory::getInstance()->showNotReadNotice();
  platform::base::NotificationCenter::defaultCenter().post(kNoticeLoginOut);
}

void ExamplesOfobjects::userLoginOutState(const ScreenRef& screen) { showLoginOutPrompt(screen, kLoginOutLeaveTag); }

void ExamplesOfobjects::userLoginOutPromtState(const ScreenRef& screen) {
  showLoginOutPrompt(screen, kLoginOutStayTag);
}

void ExamplesOfobjects::showLoginOutPrompt(const ScreenRef& screen, int tag) {
  auto shared = isCanCommit();
  // The server no longer knows the login, so neither does the app: screens
  // that follow then ask for a login instead of meeting the lapse again.
  if (getUserLogin()) {
    // The name is read before the login is forgotten, so it can be written back afterwards.
    auto name = getUserLoginName();
    forgetLoginOnThisDevice();
    // Only the user's name stays, for the login page to offer again: the password is all there is to type.
    if (name && !platform::base::isMissingText(*name)) LocalCfg::saveUserCode("", "", *name, "", "", "");
  }
  // Several requests out at once all come back lapsed: one prompt answers them.
  auto services = screenServices();
  if (services->isAlertShowing(kLoginOutLeaveTag) || services->isAlertShowing(kLoginOutStayTag)) return;
  // Only the prompt actually shown records its screen, because the duplicate check above returns
  // first; Cancel later pops this screen.
  shared->setM_pLoginOutPage(screen);
  AlertRequest alert;
  alert.title = "Alert";
  alert.message = AlertText::key(std::string(kLoginOutMessage));
  alert.buttons = {"OK", "Cancel"};
  alert.tag = tag;
  // The button handler holds the shared object weakly and does nothing once it is gone.
  alert.onButton = [weak = std::weak_ptr<ExamplesOfobjects>(shared), tag](int index) {
    if (auto self = weak.lock()) self->alertView(tag, index);
  };
  screenServices()->showAlert(std::move(alert));
}

void ExamplesOfobjects::alertView(int tag, int buttonIndex) {
  // OK (index 0) opens the login page for either tag; Cancel (index 1) pops the remembered screen
  // only for the leave prompt, and the stay prompt's Cancel does nothing more.
  if (buttonIndex == 0) {
    LoginPageMehtod(nullptr);
  } else if (buttonIndex == 1 && tag == kLoginOutLeaveTag) {
    if (auto screen = m_pLoginOutPage()) screenServices()->popScreen(screen);
  }
}

// ---- app delegate ----

void ExamplesOfobjects::setMainDelegate(const std::shared_ptr<AppDelegate>& delegate) {
  std::lock_guard lock(gDelegateMutex);
  gMainDelegate = delegate;
}

std::shared_ptr<AppDelegate> ExamplesOfobjects::getMainDelegate() {
  std::lock_guard lock(gDelegateMutex);
  return gMainDelegate.lock();
}

// ---- screens ----

void ExamplesOfobjects::showMessageAlert(const AlertText& message) {
  // An empty text logs a warning and shows no alert.
  if (message.text.empty()) {
    platform::base::logWarning("showMessageAlert: Message is nil...[{}]", message.text);
    return;
  }
  AlertRequest alert;
  alert.title = "Alert";
  alert.message = message;
  alert.buttons = {"OK"};
  screenServices()->showAlert(std::move(alert));
}

namespace {
bool isTallScreen() {
  auto size = screenServices()->mainScreenPixelSize();
  // Only a 640 by 1136 pixel screen counts as tall; every other size takes the shorter layout.
  return size.width == 640 && size.height == 1136;
}
}  // namespace

void ExamplesOfobjects::zoomMapBtn(const ScreenRef& screen, std::function<void()> action) {
  const bool tall = isTallScreen();
  auto services = screenServices();
  // On a tall screen the zoom button sits 88 points lower (389 against 301). The 1-point divider
  // at 439 or 351 lies just above the minus button, which starts 52 below the zoom button, at 441
  // or 353.
  services->addMapButton(screen, {{265, tall ? 389.0 : 301.0, 52, 52}, "map_big", std::move(action)});
  services->addLine(screen, {270, tall ? 439.0 : 351.0, 42, 1}, platform::base::Color::lightGray());
}

void ExamplesOfobjects::minusMapBtn(const ScreenRef& screen, std::function<void()> action) {
  screenServices()->addMapButton(screen,
                                 {{265, isTallScreen() ? 441.0 : 353.0, 52, 52}, "map_small", std::move(action)});
}

// ---- key fetches ----

void ExamplesOfobjects::getDESKey(std::function<void()> done) {
  // Dropped before asking: while the fetch runs, and after a failed one, no key is cached.
  appKeyValues().remove(kDesKey);
  // The key is stored only when the reply judges Ok and carries a `result` object with
  // `currentValue`. done runs whether or not it was stored, so callers must look the key up again.
  Account::postRequestInfo(Record{{"paramName", "DES_KEY"}}, appConfig().getSystemParamDESkKey(),
                           [done = std::move(done)](const Record& reply, const platform::net::Error&) {
                             auto result = reply.find("result");
                             if (ReplyOutcome::of(reply, {}).ok() && result != reply.end() && result->is_object() &&
                                 !isMissing(*result, "currentValue"))
                               appKeyValues().set(kDesKey, platform::base::textOf(*result, "currentValue"));
                             if (done) done();
                           });
}

bool ExamplesOfobjects::isDesKey(std::function<void()> done) {
  // Answers false without calling done when a key is cached; true means a fetch has started and
  // done will run after its reply.
  if (!storedValueMissing(kDesKey)) return false;
  getDESKey(std::move(done));
  return true;
}

void ExamplesOfobjects::getLBSAKorTable(std::function<void()> done) {
  auto& fetch = mapCloudKeyFetch();
  const auto factory = ClassFactory::getInstance();
  // A fetch for another service locator (an app that has gone) answers nobody here.
  if (fetch.number != 0 && fetch.store.lock() != factory) {
    fetch.number = 0;
    fetch.waiting.clear();
  }
  // done joins the queue even when a fetch is already out: that is how a second caller waits for
  // the first reply.
  if (done) fetch.waiting.push_back(std::move(done));
  if (fetch.number != 0) return;
  // Numbers only grow, so a reply from an abandoned fetch carries an old number and is ignored in
  // the callback.
  static long numbers = 0;
  const long number = ++numbers;
  fetch.number = number;
  fetch.store = factory;
  auto keyValues = appKeyValues();
  // All four keys are removed before asking, so readers see no stale key while the fetch runs, and
  // any key the reply omits stays missing.
  for (auto key : {kLbsKey, kParkingTable, kServiceTable, kBicycleTable}) keyValues.remove(key);
  Account::postRequestInfo(Record{{"gisType", "2"}}, appConfig().getLBSQuery(),
                           [number](const Record& reply, const platform::net::Error&) {
                             auto& out = mapCloudKeyFetch();
                             if (out.number != number) return;
                             storeMapCloudKeys(reply);
                             // The fetch is marked finished and the queue moved out before any
                             // waiter runs, so a waiter that calls getLBSAKorTable again starts a
                             // new fetch with a fresh queue.
                             out.number = 0;
                             auto waiting = std::move(out.waiting);
                             out.waiting.clear();
                             for (auto& then : waiting) then();
                           });
}

void ExamplesOfobjects::storeMapCloudKeys(const Record& reply) {
  if (!reply.is_object()) return;
  auto keyValues = appKeyValues();
  if (!isMissing(reply, "ak")) keyValues.set(kLbsKey, platform::base::textOf(reply, "ak"));
  auto list = reply.find("tableList");
  if (list == reply.end() || !list->is_array()) return;
  for (const auto& entry : *list) {
    // An entry without a table id is skipped: a map must not search a table named by nothing.
    if (isMissing(entry, "lbsId")) continue;
    const std::string type = platform::base::textOf(entry, "tabType");
    // tabType E fills the parking table id, C the bicycle one and F the service one. Any other
    // type is ignored, and a later entry of the same type overwrites an earlier one.
    std::string_view key = type == "E" ? kParkingTable : type == "C" ? kBicycleTable : type == "F" ? kServiceTable : "";
    if (!key.empty()) keyValues.set(key, platform::base::textOf(entry, "lbsId"));
  }
}

bool ExamplesOfobjects::isLBSKey(std::function<void()> done) {
  if (!storedValueMissing(kLbsKey)) return false;
  getLBSAKorTable(std::move(done));
  return true;
}

void ExamplesOfobjects::whenLBSKey(std::function<void()> done) {
  // Runs done now when the map-cloud key is cached, otherwise after the fetch's reply, so callers
  // need not branch on isLBSKey.
  if (isLBSKey(done)) return;
  if (done) done();
}

// ---- state ----

ScreenRef ExamplesOfobjects::m_pPushpage() const {
  // Each state accessor takes mutex_. Screens are held as weak references, so a screen that has
  // gone reads back as null.
  std::lock_guard lock(mutex_);
  return pushPage_.lock();
}
void ExamplesOfobjects::setM_pPushpage(const ScreenRef& screen) {
  std::lock_guard lock(mutex_);
  pushPage_ = screen;
}
int ExamplesOfobjects::m_iPushPage() const {
  std::lock_guard lock(mutex_);
  return pushPageNumber_;
}
void ExamplesOfobjects::setM_iPushPage(int page) {
  std::lock_guard lock(mutex_);
  pushPageNumber_ = page;
}
int ExamplesOfobjects::m_iMarkDailyIterary() const {
  std::lock_guard lock(mutex_);
  return markDailyItinerary_;
}
void ExamplesOfobjects::setM_iMarkDailyIterary(int mark) {
  std::lock_guard lock(mutex_);
  markDailyItinerary_ = mark;
}
ExamplesOfobjects::Coordinate ExamplesOfobjects::detectedGPS() const {
  std::lock_guard lock(mutex_);
  return detectedGPS_;
}
void ExamplesOfobjects::setDetectedGPS(Coordinate coordinate) {
  std::lock_guard lock(mutex_);
  detectedGPS_ = coordinate;
}
std::string ExamplesOfobjects::fromHTML() const {
  std::lock_guard lock(mutex_);
  return fromHTML_;
}
void ExamplesOfobjects::setFromHTML(std::string text) {
  std::lock_guard lock(mutex_);
  fromHTML_ = std::move(text);
}
ScreenRef ExamplesOfobjects::m_pLoginOutPage() const {
  std::lock_guard lock(mutex_);
  return loginOutPage_.lock();
}
void ExamplesOfobjects::setM_pLoginOutPage(const ScreenRef& screen) {
  std::lock_guard lock(mutex_);
  loginOutPage_ = screen;
}
int ExamplesOfobjects::isCancelNetwork() const {
  std::lock_guard lock(mutex_);
  return cancelNetwork_;
}
void ExamplesOfobjects::setIsCancelNetwork(int value) {
  std::lock_guard lock(mutex_);
  cancelNetwork_ = value;
}
