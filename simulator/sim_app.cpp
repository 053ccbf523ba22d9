/*
 * Runs the app inside the simulator together with its own city server. start sets up the sandbox
 * folders and reads the shipped LocalCfg.plist. Unless a port is given, it starts CitySim
 * in-process and rewrites the configuration for the port in use. It then closes API connections
 * after each request, calls beforeLaunch, installs the device hooks and screens, and launches
 * AppDelegate. The device hooks turn notifications, sounds and opened addresses into timed Cues,
 * which cuesAt prunes and returns. The destructor undoes start: it clears the hooks, releases the
 * delegate, stops the server and removes a sandbox it created.
 */
#include "simulator/sim_app.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/base/clock.h"
#include "platform/device/application_state.h"
#include "platform/device/local_notifications.h"
#include "platform/device/open_url.h"
#include "platform/device/push_service.h"
#include "platform/device/sounds.h"
#include "platform/store/plist.h"
#include "platform/store/sandbox.h"
#include "platform/ui/application.h"
#include "platform/ui/bundle.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "server/citysim.h"
#include "server/mailbox.h"
#include "simulator/message_sheet.h"
#include "src/Network/ApiClient.h"
#include "src/Utility/Customm/Widgets/ShareHelper.h"
#include "src/app/AppDelegate.h"
#include "src/startup/AllScreens.h"

namespace hesha::sim {

namespace fs = std::filesystem;
using platform::base::Record;

namespace {

// The jump codes a push message may carry, in the order the key sends them.
constexpr int kJumpCodes[] = {1, 2, 101, 298};

// create_directory returns false when the path already exists, so the loop draws random suffixes
// until it makes a new folder. Other filesystem errors throw.
fs::path makeTemporaryFolder() {
  std::random_device rd;
  for (;;) {
    auto path = fs::temp_directory_path() / ("hesha-sim-" + std::to_string(rd()));
    if (fs::create_directory(path)) return path;
  }
}

// Translates the toolkit's application state into the device layer's. A value outside the three
// cases reports Active.
platform::device::ApplicationState deviceState() {
  switch (platform::ui::Application::shared().state()) {
    case platform::ui::ApplicationState::Active:
      return platform::device::ApplicationState::Active;
    case platform::ui::ApplicationState::Inactive:
      return platform::device::ApplicationState::Inactive;
    case platform::ui::ApplicationState::Background:
      return platform::device::ApplicationState::Background;
  }
  return platform::device::ApplicationState::Active;
}

std::string soundText(const platform::device::SoundEvent& event) {
  switch (event.kind) {
    case platform::device::SoundKind::Vibration:
      return "〰 vibrate";
    case platform::device::SoundKind::SystemSound:
      // A system sound whose name is the vibrate sound's number is shown as vibration, the same as
      // a Vibration event.
      return event.name == std::to_string(platform::device::kSystemSoundVibrate) ? "〰 vibrate"
                                                                                 : "♪ system sound " + event.name;
    case platform::device::SoundKind::NamedSound:
      return "♪ " + event.name;
  }
  return "♪";
}

}  // namespace

SimApp::SimApp(SimOptions options) : options_(std::move(options)) {}

// The hooks are cleared first because they capture this. The delegate is then released before the
// server stops, and the temporary sandbox goes last. The error_code overload keeps a failed
// removal from throwing in a destructor.
SimApp::~SimApp() {
  platform::device::LocalNotifications::shared().setPresentationHook({});
  platform::device::SoundRecorder::setHook({});
  platform::device::URLOpener::setHook({});
  removeMessageSheet();
  delegate_.reset();
  if (server_) server_->stop();
  server_.reset();
  if (!ownSandbox_.empty()) {
    std::error_code ec;
    fs::remove_all(ownSandbox_, ec);
  }
}

bool SimApp::start() {
  fs::path sandbox = options_.sandbox;
  // Only a sandbox made here is recorded in ownSandbox_, so a folder the caller gave is never
  // removed.
  if (sandbox.empty()) sandbox = ownSandbox_ = makeTemporaryFolder();
  fs::create_directories(sandbox);
  // The app's files go under sandbox/app, and the server's data under sandbox/citysim.
  platform::store::Sandbox::setRoot(sandbox / "app");
  platform::store::Sandbox::setBundle(options_.resources);
  platform::ui::setResourcesPath(options_.resources);

  auto shipped = platform::store::readPlist(options_.resources / "LocalCfg.plist");
  if (!shipped) {
    std::fprintf(stderr, "hesha-sim: cannot read %s\n", (options_.resources / "LocalCfg.plist").c_str());
    return false;
  }
  int port = options_.serverPort;
  // A serverPort of 0 means the simulator starts its own server. start(0) takes whatever free port
  // is given, and port() then reports it.
  if (port == 0) {
    try {
      server_ = std::make_unique<citysim::CitySim>(*shipped, citysim::CitySimOptions{.dataDir = sandbox / "citysim"});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "hesha-sim: the city server cannot start: %s\n", e.what());
      return false;
    }
    if (!server_->start(0)) {
      std::fprintf(stderr, "hesha-sim: the city server cannot listen on loopback\n");
      return false;
    }
    port = server_->port();
  }
  // This single port-specific configuration feeds both beforeLaunch and the delegate.
  Record config = citysim::configForPort(*shipped, port);
  // Kept-alive connections would hold the server's stop at exit for seconds;
  // on loopback a connection per request costs nothing.
  for (auto [key, server] : {std::pair{"HttpServerUserAddr", ApiClient::Server::User},
                             std::pair{"HttpServerMapAddr", ApiClient::Server::Map},
                             std::pair{"HttpSeverMapTrafficAddr", ApiClient::Server::Traffic}})
    if (auto address = platform::base::textOf(config, key); !address.empty())
      ApiClient::sharedFor(address, server)->setDefaultHeader("Connection", "close");
  // When the caller supplied a port, server_ is null and beforeLaunch gets a null server.
  if (options_.beforeLaunch) options_.beforeLaunch(server_.get(), config);

  auto& app = platform::ui::Application::shared();
  // The screen size and the state provider are set before any screen is registered or launched.
  app.setScreen({320, 568}, 2);
  platform::device::setApplicationStateProvider(deviceState);
  installDeviceHooks();

  registerAllScreens();
  // The delegate's launch installs the toolkit's screen services; the share
  // service asks the user in the window (which account, confirm a share).
  ShareHelper::installSheetHooks();
  delegate_ = AppDelegate::create(config);
  delegate_->didFinishLaunchingWithOptions(Record::object());
  // A start that ran through but produced no window still counts as a failure.
  return window() != nullptr;
}

std::shared_ptr<platform::ui::Window> SimApp::window() const { return delegate_ ? delegate_->window() : nullptr; }

// With an external server, this reports the port the caller configured.
int SimApp::serverPort() const { return server_ ? server_->port() : options_.serverPort; }

std::filesystem::path SimApp::mailboxFile() const {
  return server_ ? server_->mailbox().file() : std::filesystem::path();
}

void SimApp::installDeviceHooks() {
  platform::device::LocalNotifications::shared().setPresentationHook(
      [this](const platform::device::DeliveredNotification& delivered) {
        // Banners stay up 4 seconds, sounds 1.5, opened addresses 3.
        addCue(Cue::Kind::Banner, delivered.notification.alertBody, 4);
      });
  platform::device::SoundRecorder::setHook(
      [this](const platform::device::SoundEvent& event) { addCue(Cue::Kind::Sound, soundText(event), 1.5); });
  platform::device::URLOpener::setHook([this](const std::string& url) { addCue(Cue::Kind::OpenURL, url, 3); });
  // The composer shows over whatever is in front, as the phone's own does.
  installMessageSheet([this]() -> std::shared_ptr<platform::ui::ViewController> {
    auto w = window();
    auto front = w ? w->rootViewController() : nullptr;
    while (front && front->presentedViewController()) front = front->presentedViewController();
    return front;
  });
}

void SimApp::addCue(Cue::Kind kind, std::string text, double seconds) {
  // shownAt comes from the process clock, so under a virtual clock cues expire in virtual time.
  cues_.push_back(Cue{kind, std::move(text), platform::base::clock().now(), seconds});
}

std::vector<Cue> SimApp::cuesAt(double now) {
  // A cue stays while now <= shownAt + seconds. Shown at 10 for 4 seconds, it is still up at 14
  // and gone at 14.01. A copy of the remaining cues is returned.
  std::erase_if(cues_, [now](const Cue& cue) { return now > cue.shownAt + cue.seconds; });
  return cues_;
}

void SimApp::enterBackground() {
  platform::ui::Application::shared().setState(platform::ui::ApplicationState::Background);
}

void SimApp::enterForeground() { platform::ui::Application::shared().setState(platform::ui::ApplicationState::Active); }

int SimApp::injectPush() {
  // The counter wraps with the modulo, so five calls send 1, 2, 101, 298, then 1 again.
  int code = kJumpCodes[nextJump_++ % std::size(kJumpCodes)];
  Record payload = {{"aps", {{"alert", "悦程禾沙：一条新消息"}, {"sound", "default"}}}, {"jumpId", code}};
  // Only code 298 carries a jumpVal address.
  if (code == 298) payload["jumpVal"] = "https://www.hesha-city.cn/news";
  // An undelivered push leaves a simulator note, and the code is still returned as sent.
  if (!platform::device::PushService::shared().deliver(payload))
    addCue(Cue::Kind::Simulator, "推送未送达：应用尚未注册推送", 3);
  return code;
}

}  // namespace hesha::sim
