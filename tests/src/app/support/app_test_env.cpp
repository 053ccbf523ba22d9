/*
 * Sets up the shared fixture for app-level tests. SetUp clears every device singleton and points
 * the store's sandbox and bundle at two scratch folders. It then starts the in-process city server
 * and builds a ClassFactory from the shipped configuration, rewritten to that server's port. Last,
 * it opens a key window with a touch driver on it. Tests drive the UI by tapping labels found by
 * text or alert buttons found by index, and move time with drain() and the virtual clock. TearDown
 * undoes this in roughly reverse order, so pending callbacks run before the objects they touch go
 * away.
 */
#include "tests/src/app/support/app_test_env.h"

#include <nlohmann/json.hpp>
#include <random>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/device/application_state.h"
#include "platform/device/local_notifications.h"
#include "platform/device/location.h"
#include "platform/device/open_url.h"
#include "platform/device/push_service.h"
#include "platform/device/share_service.h"
#include "platform/device/sounds.h"
#include "platform/device/usage_report.h"
#include "platform/net/http_client.h"
#include "platform/store/plist.h"
#include "platform/store/sandbox.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "server/citysim.h"
#include "src/Network/Account.h"
#include "src/Network/ApiClient.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/ToolkitScreenServices.h"

namespace hesha::test {

using platform::base::Record;

namespace {

// Used by both SetUp and TearDown so no test inherits another's device state; it also clears the
// application-state provider, so SetUp must install its own afterwards.
void resetDevice() {
  platform::ui::cancelAllAnimations();
  platform::ui::Application::shared().reset();
  platform::device::PushService::shared().reset();
  platform::device::LocalNotifications::shared().reset();
  platform::device::SoundRecorder::reset();
  platform::device::URLOpener::reset();
  platform::device::LocationServices::reset();
  platform::device::LocationSimulator::reset();
  platform::device::ShareService::shared().reset();
  platform::device::UsageReport::reset();
  platform::device::setApplicationStateProvider({});
}

// The return after the switch covers any value outside the three listed cases, answering Active.
platform::device::ApplicationState deviceState() {
  switch (platform::ui::Application::shared().state()) {
    case platform::ui::ApplicationState::Active: return platform::device::ApplicationState::Active;
    case platform::ui::ApplicationState::Inactive: return platform::device::ApplicationState::Inactive;
    case platform::ui::ApplicationState::Background: return platform::device::ApplicationState::Background;
  }
  return platform::device::ApplicationState::Active;
}

// Whether view and all its ancestors are shown.
bool shown(const platform::ui::View& view) {
  // Walks the superview chain up to the root; an alpha under 0.01 counts as transparent.
  for (const platform::ui::View* v = &view; v; v = v->superview().get())
    if (v->isHidden() || v->alpha() < 0.01) return false;
  return true;
}

void collectLabels(const std::shared_ptr<platform::ui::View>& view,
                   std::vector<std::shared_ptr<platform::ui::Label>>& out) {
  // Prunes whole hidden or transparent subtrees and gathers labels with non-empty text in
  // pre-order, so later entries come later in tree order.
  if (!view || view->isHidden() || view->alpha() < 0.01) return;
  if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(view); label && !label->text().empty())
    out.push_back(label);
  for (auto& sub : view->subviews()) collectLabels(sub, out);
}

}  // namespace

ScratchDir::ScratchDir() {
  std::error_code ec;
  std::vector<std::filesystem::path> bases;
  // /dev/shm is used first only when it exists as a directory, with the system temp folder as
  // fallback; the error_code overloads keep a bad base from throwing.
  if (std::filesystem::is_directory("/dev/shm", ec)) bases.emplace_back("/dev/shm");
  bases.push_back(std::filesystem::temp_directory_path());
  std::random_device rd;
  for (const auto& base : bases) {
    // Sixteen random names per base: create_directory answers false when the name already exists,
    // so a clash just draws another number. If every attempt fails, the test is marked failed but
    // construction continues.
    for (int attempt = 0; attempt < 16; ++attempt) {
      path_ = base / ("hesha-app-test-" + std::to_string(rd()));
      if (std::filesystem::create_directory(path_, ec)) return;
    }
  }
  ADD_FAILURE() << "no temporary folder could be made";
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

AppTest::AppTest() = default;
AppTest::~AppTest() = default;

void AppTest::SetUp() {
  // Order matters here. The state provider must come after resetDevice, and the sandbox root must
  // be set before the server starts, since its data folder lives under the sandbox.
  MainLoopTest::SetUp();
  resetDevice();
  platform::device::setApplicationStateProvider(deviceState);
  installToolkitScreenServices();
  platform::store::Sandbox::setRoot(sandbox_.path());
  platform::store::Sandbox::setBundle(bundle_.path());
  setRunningVersion("1.0.0");

  restartServerWith({});

  // 320 x 568 points at scale 2, with a full-screen window made key so taps have a target.
  platform::ui::Application::shared().setScreen({320, 568}, 2);
  window_ = std::make_shared<platform::ui::Window>(platform::base::Rect{0, 0, 320, 568});
  window_->makeKeyAndVisible();
  finger_ = std::make_unique<platform::ui::TouchDriver>(window_);
}

void AppTest::restartServerWith(const citysim::AccountLimits& limits) {
  // ASSERT_TRUE in this void method returns early on failure, leaving config_ and the factory as
  // they were.
  if (server_) server_->stop();
  server_.reset();
  auto shipped = platform::store::readPlist(resourcesDir() / "LocalCfg.plist");
  ASSERT_TRUE(shipped.has_value()) << "resources/LocalCfg.plist";
  server_ = std::make_unique<citysim::CitySim>(
      *shipped, citysim::CitySimOptions{.dataDir = sandbox_.path() / "citysim", .accountLimits = limits});
  // Port 0 lets the server pick a free port; configForPort rewrites the shipped configuration to
  // it, and the factory is rebuilt so the clients follow.
  ASSERT_TRUE(server_->start(0));
  config_ = citysim::configForPort(*shipped, server_->port());
  reinstallFactory();
}

void AppTest::TearDown() {
  // Pending main-loop work runs first, while the window, factory and server still exist. The
  // finger goes before its window, and the factory singleton before the local pointer. The
  // main-loop fixture ends before the server stops, and the sandbox paths are cleared last.
  drain();
  for (auto& name : registeredScreens_) ScreenRegistry::shared().remove(name);
  ExamplesOfobjects::setMainDelegate(nullptr);
  finger_.reset();
  if (window_) window_->setRootViewController(nullptr);
  window_.reset();
  resetDevice();
  ClassFactory::resetInstance();
  factory_.reset();
  setScreenServices(nullptr);
  MainLoopTest::TearDown();
  if (server_) server_->stop();
  server_.reset();
  platform::store::Sandbox::setBundle({});
  platform::store::Sandbox::setRoot({});
}

std::shared_ptr<ClassFactory> AppTest::reinstallFactory() {
  // Rebuilt from config_ on every call, so a change to config_ takes effect only after this.
  factory_ = ClassFactory::init(std::make_shared<LocalCfg>(config_));
  // The app's clients would keep their connections open, and a server's
  // stop would wait out each one's keep-alive; closing after every reply
  // lets a test end at once.
  for (auto client : {ApiClient::sharedClient(), ApiClient::sharedMapClient(), ApiClient::sharedGetTrafficClient()})
    if (client) client->setDefaultHeader("Connection", "close");
  return factory_;
}

std::shared_ptr<ReadSqliteData> AppTest::store() const {
  // Asks the currently installed ClassFactory rather than factory_, so it follows whichever
  // factory is installed; nullptr when none is.
  auto current = ClassFactory::getInstance();
  return current ? current->getReadSqliteData() : nullptr;
}

void AppTest::setRunningVersion(const std::string& version) {
  Record info = {{"CFBundleIdentifier", "com.company.Hesha"},
                 {"CFBundleShortVersionString", version},
                 {"CFBundleVersion", "1"}};
  ASSERT_TRUE(platform::store::writePlist(bundle_.path() / "Info.plist", info));
}

namespace {
// The key-value table is whichever table the configuration names under VersionMsgFileName.
std::string keyValueTableOf(const Record& config) { return platform::base::textOf(config, "VersionMsgFileName"); }
}  // namespace

std::optional<std::string> AppTest::keyValue(const std::string& key) const {
  return store()->getFileData(keyValueTableOf(config_), key, 0);
}

void AppTest::setKeyValue(const std::string& key, const std::string& value) {
  store()->insertVersionData(keyValueTableOf(config_), key, value);
}

void AppTest::removeKeyValue(const std::string& key) { store()->deleteMessage(keyValueTableOf(config_), key); }

Record AppTest::mainPageRows() const {
  // A failed read yields an empty JSON array.
  return store()->readSqliteFile(platform::base::textOf(config_, "MainPageFileName"), 1).value_or(Record::array());
}

// Writes the account record straight through LocalCfg; no request reaches the server.
void AppTest::logIn(const std::string& userId) { LocalCfg::saveUserCode("", "hesha", "禾沙市民", userId, "", ""); }

void AppTest::logOut() { LocalCfg::deleteUserCode(); }

void AppTest::signIn(const std::string& loginName, const std::string& password, bool refusalFails) {
  Record reply;
  bool done = false;
  // The password is sent as its MD5 digest; the callback keeps the reply and drops the error
  // argument.
  Account::postRequestInfo({{"loginName", loginName}, {"password", UICustommMd5::md5(password)}},
                           factory()->getLocalCfg()->getUserLogin(), [&](const Record& r, const platform::net::Error&) {
                             reply = r;
                             done = true;
                           });
  // On a timeout, ASSERT_TRUE returns from signIn, so nothing is saved. With refusalFails false,
  // the name and userId are read from reply["result"] whatever came back.
  ASSERT_TRUE(waitFor([&] { return done; }));
  if (refusalFails) {
    ASSERT_TRUE(Account::isSuccess(reply)) << reply.dump();
  }
  LocalCfg::saveUserCode("", loginName, platform::base::textOf(reply["result"], "name"),
                         platform::base::textOf(reply["result"], "userId"), "", "");
}

void AppTest::layout() {
  // std::function lets the lambda call itself; each view lays out before its subviews.
  std::function<void(const std::shared_ptr<platform::ui::View>&)> walk = [&](const auto& view) {
    view->layoutIfNeeded();
    for (auto& sub : view->subviews()) walk(sub);
  };
  if (window_) walk(window_);
}

std::vector<std::string> AppTest::visibleTexts() {
  layout();
  std::vector<std::shared_ptr<platform::ui::Label>> labels;
  collectLabels(window_, labels);
  std::vector<std::string> texts;
  for (auto& label : labels) texts.push_back(label->text());
  return texts;
}

std::shared_ptr<platform::ui::View> findView(const platform::ui::View& view,
                                             const std::function<bool(const platform::ui::View&)>& pred) {
  // Pre-order: a match anywhere under an earlier subview wins over a later sibling.
  for (const auto& sub : view.subviews()) {
    if (pred(*sub)) return sub;
    if (auto found = findView(*sub, pred)) return found;
  }
  return nullptr;
}

std::shared_ptr<platform::ui::Label> AppTest::findText(const std::string& text) {
  layout();
  std::vector<std::shared_ptr<platform::ui::Label>> labels;
  collectLabels(window_, labels);
  // The last match in tree order is taken as frontmost; shown() rechecks the whole ancestor chain.
  for (auto it = labels.rbegin(); it != labels.rend(); ++it)
    if ((*it)->text() == text && shown(**it)) return *it;
  return nullptr;
}

bool AppTest::tapText(const std::string& text) {
  auto label = findText(text);
  if (!label) return false;
  // Drains after the tap so its handlers, and the work they queue, run before returning.
  finger().tap(platform::ui::TouchDriver::centerOf(*label));
  drain();
  return true;
}

void AppTest::attachWindow(std::shared_ptr<platform::ui::Window> window) {
  window_ = std::move(window);
  // A new driver is made because each TouchDriver is constructed for one window.
  finger_ = std::make_unique<platform::ui::TouchDriver>(window_);
}

std::vector<std::shared_ptr<platform::ui::AlertView>> AppTest::alerts() const {
  return platform::ui::AlertView::visibleAlerts();
}

std::vector<std::string> AppTest::alertTexts() const {
  auto shown = alerts();
  if (shown.empty()) return {};
  auto& alert = *shown.back();
  std::vector<std::string> texts{alert.title(), alert.message()};
  // Button titles follow the title and message, so texts[2] is the title of button 0.
  for (int i = 0; i < alert.numberOfButtons(); ++i) texts.push_back(alert.buttonTitleAtIndex(i));
  return texts;
}

bool AppTest::tapAlertButton(int index) {
  auto shown = alerts();
  if (shown.empty()) return false;
  auto button = shown.back()->buttonAtIndex(index);
  // Layout runs before the tap so the button's frame is current for centerOf.
  if (!button) return false;
  layout();
  finger().tap(platform::ui::TouchDriver::centerOf(*button));
  drain();
  return true;
}

void AppTest::registerScreen(const std::string& className,
                             std::function<std::shared_ptr<platform::ui::ViewController>()> factory) {
  // The wrapper drops the class-name argument the registry passes; the name is recorded so
  // TearDown removes exactly the screens this test added.
  ScreenRegistry::shared().add(className, [factory = std::move(factory)](const std::string&) { return factory(); });
  registeredScreens_.push_back(className);
}

void AppTest::drain() { platform::base::RunLoop::main().runUntilIdle(); }

bool AppTest::networkIdle(const std::string& geoAddress) const {
  auto user = ApiClient::sharedClient(), map = ApiClient::sharedMapClient();
  auto geo = platform::net::HttpClient::shared(geoAddress);
  // A shared client that does not exist counts as idle; the geographic client is looked up by its
  // address.
  return (!user || user->requestsInFlight() == 0) && (!map || map->requestsInFlight() == 0) &&
         geo->requestsInFlight() == 0;
}

void AppTest::settleAsOnThePhone(double seconds, const std::string& geoAddress) {
  const auto idle = [&] { return networkIdle(geoAddress); };
  // Each step waits until no request is out, drains, advances the virtual clock by 0.1, then
  // drains again so timers fired by the advance run. For seconds = 0.3, t takes 0, 0.1 and 0.2:
  // three steps.
  for (double t = 0; t < seconds; t += 0.1) {
    EXPECT_TRUE(waitFor(idle));
    drain();
    clock().advance(0.1);
    drain();
  }
  // A final wait, drain and layout leave replies handled and frames current for the checks that
  // follow.
  EXPECT_TRUE(waitFor(idle));
  drain();
  layout();
}

}  // namespace hesha::test
