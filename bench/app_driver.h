#pragma once
// The app started headless for the app benchmarks: a virtual clock (every
// animation ends at once, nothing waits on a frame timer) while requests go
// to the city server in real time: its own in-process one, or one the caller
// already runs (serverPort), so that a start times the app alone. start() runs from SimApp's
// construction through the start page (the guide on a fresh sandbox, the
// loading page when the sandbox has seen a start before) to the home grid on
// screen. Main thread.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/run_loop.h"
#include "platform/net/http_client.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "simulator/sim_app.h"
#include "src/app/AppDelegate.h"

namespace hesha::bench {

class AppDriver {
 public:
  explicit AppDriver(std::filesystem::path sandbox, int serverPort = 0)
      : sandbox_(std::move(sandbox)),
        serverPort_(serverPort),
        clock_(std::make_shared<platform::base::VirtualClock>()) {
    previous_ = platform::base::setClock(clock_);
  }
  ~AppDriver() {
    finger_.reset();
    app_.reset();
    platform::base::setClock(previous_);
  }
  AppDriver(const AppDriver&) = delete;
  AppDriver& operator=(const AppDriver&) = delete;

  // The stages of start(), in order, with the real seconds each took.
  struct Stage {
    const char* name;
    double seconds;
  };

  // False (with a message) when the app does not reach its home grid.
  bool start() {
    stages_.clear();
    auto mark = std::chrono::steady_clock::now();
    auto stage = [this, &mark](const char* name) {
      auto now = std::chrono::steady_clock::now();
      stages_.push_back({name, std::chrono::duration<double>(now - mark).count()});
      mark = now;
    };
    sim::SimOptions options;
    options.resources = HESHA_RESOURCES_DIR;
    options.sandbox = sandbox_;
    options.serverPort = serverPort_;
    app_ = std::make_unique<sim::SimApp>(options);
    if (!app_->start()) return false;
    stage(serverPort_ ? "launch" : "server and launch");
    finger_ = std::make_unique<platform::ui::TouchDriver>(app_->window());
    frames(3);
    stage("first frames of the start page");
    if (!leaveStartPage()) {
      std::fprintf(stderr, "bench: the app did not leave its start page\n");
      return false;
    }
    stage("start page to the home screen");
    if (!until([this] { return homeGridShown(); })) {
      std::fprintf(stderr, "bench: the home grid did not show\n");
      return false;
    }
    stage("home grid shown");
    return true;
  }
  const std::vector<Stage>& stages() const { return stages_; }

  // Runs the main loop until every request the start made has its reply in
  // (at most realSeconds), so that a frame taken next shows what the replies
  // bring, however fast the app got there. False when some are still out.
  bool awaitReplies(double realSeconds = 5) {
    auto& loop = platform::base::RunLoop::main();
    auto noneInFlight = [] { return platform::net::requestsInFlightEverywhere() == 0; };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!noneInFlight() && std::chrono::steady_clock::now() < deadline) {
      loop.runUntil(noneInFlight, 0.02);
      loop.runUntilIdle();
    }
    frames(1);
    return noneInFlight();
  }

  sim::SimApp& app() { return *app_; }
  std::shared_ptr<platform::ui::NavigationController> nav() const {
    return app_ && app_->delegate() ? app_->delegate()->getMianNav() : nullptr;
  }

  // Frames of virtual time with the main loop run in between; no real waiting.
  void frames(int count) {
    auto& loop = platform::base::RunLoop::main();
    for (int i = 0; i < count; ++i) {
      loop.runUntilIdle();
      clock_->advance(kFrame);
    }
    loop.runUntilIdle();
  }

  // Frames until pred holds. Once the animations have had their time, each
  // frame also gives the server's replies a moment of real time.
  bool until(const std::function<bool()>& pred, double realSeconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    auto& loop = platform::base::RunLoop::main();
    for (int frame = 0; !pred(); ++frame) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (frame > kAnimationFrames) loop.runUntil([&pred] { return pred(); }, 0.001);
      frames(1);
    }
    return true;
  }

 private:
  static constexpr double kFrame = 1.0 / 30;
  static constexpr int kAnimationFrames = 60;

  // The guide's pages end with the start button (swipe on until it shows);
  // the loading page leaves by itself.
  bool leaveStartPage() {
    const std::string startTitle = platform::ui::localized("Start Loading");
    for (int page = 0; page < 8 && !nav(); ++page) {
      if (auto button = shownLabel(app_->window(), startTitle)) {
        finger_->tap(*button);
        break;
      }
      finger_->drag({290, 300}, {30, 300}, 10, 0.2);
      frames(18);
    }
    return until([this] { return nav() != nullptr; });
  }

  static bool visible(const platform::ui::View& view) {
    for (const platform::ui::View* v = &view; v; v = v->superview().get())
      if (v->isHidden() || v->alpha() < 0.01) return false;
    return true;
  }

  static std::shared_ptr<platform::ui::View> find(const std::shared_ptr<platform::ui::View>& view,
                                                  const std::function<bool(const platform::ui::View&)>& pred) {
    if (!view || view->isHidden() || view->alpha() < 0.01) return nullptr;
    if (pred(*view)) return view;
    for (const auto& sub : view->subviews())
      if (auto found = find(sub, pred)) return found;
    return nullptr;
  }

  std::shared_ptr<platform::ui::View> shownLabel(const std::shared_ptr<platform::ui::View>& root,
                                                 const std::string& text) {
    auto label = find(root, [&text](const platform::ui::View& v) {
      auto* l = dynamic_cast<const platform::ui::Label*>(&v);
      return l && l->text() == text;
    });
    if (!label || !app_->window()->bounds().contains(platform::ui::TouchDriver::centerOf(*label))) return nullptr;
    return label;
  }

  // The home screen is the navigation's root, in front, with a tile shown
  // and the loading page's fade over.
  bool homeGridShown() {
    auto n = nav();
    if (!n || n->viewControllers().empty() || app_->window()->subviews().size() > 1) return false;
    auto tile = find(n->viewControllers().front()->view(),
                     [](const platform::ui::View& v) { return v.className() == "HomeGridCell"; });
    return tile && visible(*tile);
  }

  std::filesystem::path sandbox_;
  int serverPort_ = 0;
  std::shared_ptr<platform::base::VirtualClock> clock_;
  std::shared_ptr<platform::base::Clock> previous_;
  std::unique_ptr<sim::SimApp> app_;
  std::unique_ptr<platform::ui::TouchDriver> finger_;
  std::vector<Stage> stages_;
};

}  // namespace hesha::bench
