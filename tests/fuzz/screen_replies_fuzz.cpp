// Every screen's reply handlers over any JSON. The app starts headless once,
// on a virtual clock, with every server address pointing at a loopback
// server of this target; at start the stand-in city server answers through
// it, and a sample user logs in. Then each input opens a registered screen
// and every request the screen sends, and each one that follows, gets the
// input as its reply (200, JSON); the clock runs on until the screen is quiet
// (a poll or two), its alerts are answered with their cancel buttons, its
// window is drawn, and the screen goes back to the home screen.
//
// The input: a first line that names the screen by its class name (anything
// else picks one by a hash of the line), then the reply body.
//
// HESHA_FUZZ_SHOTS=DIR: each screen's picture goes to DIR/CLASSNAME.png
// (to see what the target reaches).
// HESHA_FUZZ_CAPTURE=DIR: instead of fuzzing, open every screen with the
// stand-in server answering and write DIR/screen_replies/CLASSNAME, a seed of the screen's
// largest reply (under 12 KB) while it shows, and DIR/server_requests/, a few of the
// app's requests of each server method as seeds of that target; then exit.
#include <httplib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/background_queue.h"
#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/base/run_loop.h"
#include "platform/net/http_client.h"
#include "platform/render/image.h"
#include "platform/store/plist.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "server/citysim.h"
#include "simulator/sim_app.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/AppDelegate.h"

namespace {

namespace fs = std::filesystem;
using platform::base::Record;

constexpr std::size_t kLargestSeed = 12 * 1024;

// Answers every request with the body it is given, or passes it to the
// stand-in city server in-process.
class ReplyServer {
 public:
  explicit ReplyServer(citysim::CitySim& city) : city_(city) {
    auto handler = [this](const httplib::Request& in, httplib::Response& out) { answer(in, out); };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~ReplyServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

  void answerWith(std::string body) {
    std::lock_guard lock(mutex_);
    fromCity_ = false;
    body_ = std::move(body);
  }
  void answerFromCity() {
    std::lock_guard lock(mutex_);
    fromCity_ = true;
  }
  // The city's JSON replies since the last call, by path (capturing seeds).
  std::map<std::string, std::string> takeReplies() {
    std::lock_guard lock(mutex_);
    return std::exchange(replies_, {});
  }
  // Requests passed to the city, as seeds of the server's target: the
  // endpoint's name, flags (L: with the session), the parameters. A few of each.
  std::map<std::string, std::vector<std::string>> takeRequests() {
    std::lock_guard lock(mutex_);
    return std::exchange(requests_, {});
  }

 private:
  void answer(const httplib::Request& in, httplib::Response& out) {
    std::unique_lock lock(mutex_);
    if (!fromCity_) {
      out.set_content(body_, "application/json;charset=UTF-8");
      return;
    }
    lock.unlock();
    citysim::Reply reply =
        city_.serve(citysim::RawRequest{in.method, in.target, in.get_header_value("Content-Type"), in.body,
                                        in.get_header_value("Cookie"), in.get_header_value("Host"), in.remote_addr});
    out.status = reply.status;
    for (const auto& cookie : reply.setCookies) out.set_header("Set-Cookie", cookie);
    for (const auto& [name, value] : reply.headers) out.set_header(name.c_str(), value);
    const bool json = reply.contentType.empty();
    out.set_content(reply.file ? reply.file->readAll() : reply.body,
                    json ? std::string(citysim::kJsonContentType).c_str() : reply.contentType.c_str());
    lock.lock();
    record(in);
    if (json && reply.body.size() <= kLargestSeed && reply.body.size() > replies_[in.path].size())
      replies_[in.path] = reply.body;
  }

  void record(const httplib::Request& in) {
    std::string name = in.path;
    for (const auto& endpoint : city_.endpoints())
      if (endpoint.path == in.path) name = endpoint.key;
    if (in.has_param("method") && in.has_param("SERVICE_NAME"))
      name = in.get_param_value("method") + " " + in.get_param_value("SERVICE_NAME");
    auto question = in.target.find('?');
    std::string params =
        in.method == "GET" ? (question == std::string::npos ? "" : in.target.substr(question + 1)) : in.body;
    std::string flags = in.get_header_value("Cookie").find("HESHASESSION=") != std::string::npos ? "L" : "";
    auto& kept = requests_[name];
    std::string seed = name + "\n" + flags + "\n\n" + params;
    if (kept.size() < 3 && std::find(kept.begin(), kept.end(), seed) == kept.end()) kept.push_back(seed);
  }

  citysim::CitySim& city_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  bool fromCity_ = true;
  std::string body_;
  std::map<std::string, std::string> replies_;  // the largest of each path
  std::map<std::string, std::vector<std::string>> requests_;
};

class HeadlessApp {
 public:
  HeadlessApp() : clock_(std::make_shared<platform::base::VirtualClock>()) {
    // Quiet: every message is still formatted, only errors printed.
    platform::base::setLogLevel(platform::base::LogLevel::Error);
    previousClock_ = platform::base::setClock(clock_);
    platform::base::RunLoop::main();
    const char* resources = std::getenv("HESHA_RESOURCES");
    fs::path resourcesDir = resources ? resources : "resources";
    auto config = platform::store::readPlist(resourcesDir / "LocalCfg.plist");
    if (!config) fail("cannot read LocalCfg.plist");
    // A fixed time: what a run finds, a rerun finds again.
    city_ = std::make_unique<citysim::CitySim>(*config, citysim::CitySimOptions{.now = [] { return 1767225600; }});
    server_ = std::make_unique<ReplyServer>(*city_);
    hesha::sim::SimOptions options;
    options.resources = resourcesDir;
    options.serverPort = server_->port();
    app_ = std::make_unique<hesha::sim::SimApp>(options);
    if (!app_->start()) fail("the app does not start");
    // Built beside the targets; without it the city pickers open on nothing.
    if (!UICustommFile::getBundleFilePath("CitySql", "s3db")) fail("no city database (CitySql.s3db)");
    settle(2);
    app_->delegate()->bringMainViewToFrontFromGuide();
    settle(2);
    logIn();
    screens_ = ScreenRegistry::shared().names();
    if (screens_.empty() || !nav()) fail("no screens, or no home screen");
  }

  ~HeadlessApp() {
    app_.reset();
    server_.reset();
    city_.reset();
    platform::base::setClock(previousClock_);
  }

  const std::vector<std::string>& screens() const { return screens_; }
  ReplyServer& server() { return *server_; }

  // Opens the screen (none for a name nobody registered) and lets it take
  // its replies.
  void show(const std::string& name) {
    if (auto screen = ScreenRegistry::shared().create(name)) {
      nav()->pushViewController(screen, false);
      app_->window()->layoutIfNeeded();
    }
    // Long enough for a ten-second poll to come round once.
    settle(12);
    answerAlerts();
    auto picture = platform::ui::snapshot(*app_->window(), 1);
    if (const char* dir = std::getenv("HESHA_FUZZ_SHOTS"); dir && picture)
      picture->writePng(fs::path(dir) / (name + ".png"));
  }

  // Back to the home screen with nothing over it.
  void toHome() {
    for (int i = 0; i < 16; ++i) {
      answerAlerts();
      auto root = nav();
      std::shared_ptr<platform::ui::ViewController> front = root;
      while (front->presentedViewController()) front = front->presentedViewController();
      if (front != root) {
        front->presentingViewController()->dismissViewController(false);
      } else if (root->viewControllers().size() > 1) {
        root->popViewControllerAnimated(false);
      } else {
        break;
      }
      settle(0.5);
    }
    settle(1);
    answerAlerts();
  }

 private:
  [[noreturn]] static void fail(const char* why) {
    std::fprintf(stderr, "fuzz_screen_replies: %s\n", why);
    std::abort();
  }

  std::shared_ptr<platform::ui::NavigationController> nav() const { return app_->delegate()->getMianNav(); }

  // Lets seconds pass on the virtual clock in steps, taking in every reply
  // before time moves on; a request left unanswered for 10 s (real time)
  // is a hang.
  void settle(double seconds) {
    auto& loop = platform::base::RunLoop::main();
    auto quiet = [] { return platform::net::requestsInFlightEverywhere() == 0; };
    constexpr double kStep = 1;
    for (double passed = 0; passed < seconds; passed += kStep) {
      platform::base::drainBackground();
      loop.runUntilIdle();
      if (!loop.runUntil(quiet, 10)) fail("a request was never answered");
      clock_->advance(kStep);
    }
    platform::base::drainBackground();
    loop.runUntilIdle();
  }

  void answerAlerts() {
    for (int i = 0; i < 8; ++i) {
      auto alerts = platform::ui::AlertView::visibleAlerts();
      if (alerts.empty()) return;
      auto& alert = *alerts.back();
      alert.dismissWithClickedButtonIndex(alert.cancelButtonIndex() >= 0 ? alert.cancelButtonIndex() : 0, false);
      settle(0.5);
    }
  }

  void logIn() {
    bool done = false;
    Record reply;
    Account::postRequestInfo({{"loginName", "hesha"}, {"password", UICustommMd5::md5("hesha2024")}},
                             appConfig().getUserLogin(), [&](const Record& r, const platform::net::Error&) {
                               reply = r;
                               done = true;
                             });
    if (!platform::base::RunLoop::main().runUntil([&] { return done; }, 30) || !Account::isSuccess(reply))
      fail("the sample user cannot log in");
    LocalCfg::saveUserCode("", "hesha", platform::base::textOf(reply["result"], "name"),
                           platform::base::textOf(reply["result"], "userId"), "", "");
    settle(1);
  }

  std::shared_ptr<platform::base::VirtualClock> clock_;
  std::shared_ptr<platform::base::Clock> previousClock_;
  std::unique_ptr<citysim::CitySim> city_;
  std::unique_ptr<ReplyServer> server_;
  std::unique_ptr<hesha::sim::SimApp> app_;
  std::vector<std::string> screens_;
};

HeadlessApp* theApp = nullptr;

HeadlessApp& app() {
  if (!theApp) {
    theApp = new HeadlessApp;
    // Before the run loop's and the clients' own statics go.
    std::atexit([] {
      delete theApp;
      theApp = nullptr;
    });
  }
  return *theApp;
}

void capture(const fs::path& dir) {
  auto& a = app();
  fs::create_directories(dir / "screen_replies");
  fs::create_directories(dir / "server_requests");
  a.server().answerFromCity();
  for (const auto& name : a.screens()) {
    a.server().takeReplies();
    a.show(name);
    std::string body = R"({"success":true,"message":""})";
    for (const auto& [path, reply] : a.server().takeReplies())
      if (reply.size() > body.size()) body = reply;
    a.toHome();
    std::ofstream(dir / "screen_replies" / name, std::ios::binary) << name << '\n' << body;
    std::printf("%s: %zu bytes\n", name.c_str(), body.size());
  }
  // The start's requests (the login's among them) and every screen's.
  for (const auto& [endpoint, seeds] : a.server().takeRequests()) {
    std::string file = endpoint;
    for (char& c : file)
      if (c == '/' || c == ' ') c = '_';
    for (std::size_t i = 0; i < seeds.size(); ++i)
      std::ofstream(dir / "server_requests" / (file + "-" + std::to_string(i + 1)), std::ios::binary) << seeds[i];
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("HESHA_FUZZ_CAPTURE")) {
    capture(dir);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& a = app();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto newline = input.find('\n');
  std::string_view selector = input.substr(0, newline);
  std::string_view body = newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);

  const auto& screens = a.screens();
  std::string name;
  for (const auto& s : screens)
    if (s == selector) name = s;
  if (name.empty()) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : selector) hash = (hash ^ c) * 16777619u;
    name = screens[hash % screens.size()];
  }
  a.server().answerWith(std::string(body));
  a.show(name);
  a.toHome();
  return 0;
}
