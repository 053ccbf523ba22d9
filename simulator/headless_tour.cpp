#include "simulator/headless_tour.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/base/clock.h"
#include "platform/base/run_loop.h"
#include "platform/render/image.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/text_field.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/window.h"
#include "simulator/sim_app.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/app/AppDelegate.h"
#include "src/app/LoginViewController.h"

namespace hesha::sim {

namespace fs = std::filesystem;
using platform::ui::localized;
using platform::ui::View;

namespace {

constexpr double kFrame = 1.0 / 30;
// A sample account of the stand-in server.
constexpr const char* kSampleLogin = "hesha";
constexpr const char* kSamplePassword = "hesha2024";

bool shown(const View& view) {
  for (const View* v = &view; v; v = v->superview().get())
    if (v->isHidden() || v->alpha() < 0.01) return false;
  return true;
}

// Whether a finger on the view's centre lands on it (or on the control around
// it): the view lies on screen and nothing covers it.
bool reachable(platform::ui::Window& window, const View& view) {
  auto centre = platform::ui::TouchDriver::centerOf(view);
  if (!window.bounds().contains(centre)) return false;
  auto hit = window.hitTest(centre);
  return hit && (hit.get() == &view || view.isDescendantOf(hit.get()) || hit->isDescendantOf(&view));
}

// Depth first, front to back: the last match in drawing order is the frontmost.
void collect(const std::shared_ptr<View>& view, const std::function<bool(const View&)>& pred,
             std::vector<std::shared_ptr<View>>& out) {
  if (!view || view->isHidden() || view->alpha() < 0.01) return;
  if (pred(*view)) out.push_back(view);
  for (const auto& sub : view->subviews()) collect(sub, pred, out);
}

std::shared_ptr<platform::ui::NavigationController> mainNav(SimApp& app) {
  auto delegate = app.delegate();
  return delegate ? delegate->getMianNav() : nullptr;
}

std::shared_ptr<platform::ui::ViewController> homeScreen(SimApp& app) {
  auto nav = mainNav(app);
  return nav && !nav->viewControllers().empty() ? nav->viewControllers().front() : nullptr;
}

}  // namespace

const std::vector<std::string>& HeadlessTour::requiredShots() {
  static const std::vector<std::string> shots = {"01-guide", "02-home",    "03-left-menu", "04-right-menu",
                                                 "05-about", "06-qr-code", "07-login",     "08-logged-in"};
  return shots;
}

HeadlessTour::HeadlessTour(fs::path outDir)
    : out_(std::move(outDir)), clock_(std::make_shared<platform::base::VirtualClock>()) {
  previousClock_ = platform::base::setClock(clock_);
}

HeadlessTour::~HeadlessTour() {
  finger_.reset();
  platform::base::setClock(previousClock_);
}

// ---- time ----

void HeadlessTour::settle(double seconds) {
  auto& loop = platform::base::RunLoop::main();
  for (double passed = 0; passed < seconds; passed += kFrame) {
    // A moment of real time for replies on their way from the server.
    loop.runUntil([] { return false; }, 0.002);
    clock_->advance(kFrame);
  }
  loop.runUntilIdle();
}

bool HeadlessTour::settleUntil(const std::function<bool()>& pred, double realSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    settle(kFrame * 3);
  }
  return true;
}

// ---- the finger and the eye ----

std::shared_ptr<View> HeadlessTour::findText(const std::string& text, const std::shared_ptr<View>& within) {
  std::vector<std::shared_ptr<View>> found;
  collect(
      within ? within : window_,
      [&text](const View& v) {
        auto* label = dynamic_cast<const platform::ui::Label*>(&v);
        return label && label->text() == text;
      },
      found);
  for (auto it = found.rbegin(); it != found.rend(); ++it)
    if (shown(**it) && reachable(*window_, **it)) return *it;
  return nullptr;
}

void HeadlessTour::tap(const View& view) {
  finger_->tap(platform::ui::TouchDriver::centerOf(view));
  settle(0.1);
}

bool HeadlessTour::tapText(const std::string& text, const std::shared_ptr<View>& within) {
  auto view = findText(text, within);
  if (!view) {
    std::fprintf(stderr, "hesha-sim: nothing shows \"%s\"\n", text.c_str());
    return false;
  }
  tap(*view);
  return true;
}

bool HeadlessTour::shoot(const std::string& name) {
  auto image = platform::ui::snapshot(*window_, 2);
  fs::path file = out_ / (name + ".png");
  if (!image || !image->writePng(file)) {
    std::fprintf(stderr, "hesha-sim: cannot write %s\n", file.c_str());
    return false;
  }
  written_.push_back(name);
  std::printf("hesha-sim: %s\n", file.c_str());
  return true;
}

// ---- the tour ----

int HeadlessTour::run(SimApp& app) {
  std::error_code ec;
  fs::create_directories(out_, ec);
  window_ = app.window();
  if (!window_) return 1;
  finger_ = std::make_unique<platform::ui::TouchDriver>(window_);

  settle(1.5);
  shoot("01-guide");
  if (leaveGuide(app)) {
    settle(1.5);
    shoot("02-home");
    if (openMenu(app, true)) shoot("03-left-menu");
    closeMenu(app);
    if (openMenu(app, false)) shoot("04-right-menu");
    openRightMenuPage(app, "About Us", "05-about");
    if (openMenu(app, false)) openRightMenuPage(app, "QR Code", "06-qr-code");
    if (logIn(app)) shoot("08-logged-in");
    closeMenu(app);
    tryTiles(app);
  }

  int missing = 0;
  for (const auto& shot : requiredShots()) {
    if (std::find(written_.begin(), written_.end(), shot) != written_.end()) continue;
    std::fprintf(stderr, "hesha-sim: the tour did not reach %s\n", shot.c_str());
    ++missing;
  }
  return missing == 0 ? 0 : 1;
}

bool HeadlessTour::leaveGuide(SimApp& app) {
  // The guide's pages end with the start button; swipe on until it shows.
  std::string start = localized("Start Loading");
  for (int page = 0; page < 8 && !mainNav(app); ++page) {
    if (auto button = findText(start)) {
      tap(*button);
      settle(1);
      break;
    }
    finger_->drag({290, 300}, {30, 300}, 10, 0.2);
    settle(0.6);
  }
  return settleUntil([&] { return mainNav(app) != nullptr; });
}

bool HeadlessTour::openMenu(SimApp& app, bool left) {
  auto home = homeScreen(app);
  if (!home) return false;
  auto item = left ? home->navigationItem().leftBarButtonItem() : home->navigationItem().rightBarButtonItem();
  if (!item || !item->customView()) {
    std::fprintf(stderr, "hesha-sim: the home screen has no %s menu button\n", left ? "left" : "right");
    return false;
  }
  tap(*item->customView());
  settle(0.6);
  return true;
}

void HeadlessTour::closeMenu(SimApp& app) {
  auto home = homeScreen(app);
  if (!home) return;
  // The centre's visible edge closes an open side; a closed deck takes it as a tap on the home screen's bar.
  auto centre = home->view();
  auto origin = centre->convert(platform::base::Point{0, 0}, nullptr);
  if (origin.x > 1)
    finger_->tap({origin.x + 20, 40});
  else if (origin.x < -1)
    finger_->tap({origin.x + centre->bounds().size.width - 20, 40});
  settle(0.6);
}

bool HeadlessTour::openRightMenuPage(SimApp& app, const std::string& rowKey, const std::string& shot) {
  auto nav = mainNav(app);
  size_t before = nav ? nav->viewControllers().size() : 0;
  if (!tapText(localized(rowKey))) return false;
  settle(1);
  if (!nav || nav->viewControllers().size() <= before) {
    std::fprintf(stderr, "hesha-sim: \"%s\" opened nothing\n", rowKey.c_str());
    return false;
  }
  shoot(shot);
  nav->popViewControllerAnimated(true);
  settle(1);
  return true;
}

bool HeadlessTour::logIn(SimApp& app) {
  if (!openMenu(app, true)) return false;
  // While nobody is logged in, the menu's first row is "Login" and opens the login page over the menu.
  if (!tapText(localized("Login"))) return false;
  settle(1);
  std::shared_ptr<LoginViewController> page;
  std::vector<std::shared_ptr<View>> roots;
  collect(
      window_, [](const View& v) { return dynamic_cast<LoginViewController*>(v.viewController().get()); }, roots);
  if (!roots.empty()) page = std::dynamic_pointer_cast<LoginViewController>(roots.back()->viewController());
  if (!page) {
    std::fprintf(stderr, "hesha-sim: no login page\n");
    return false;
  }
  shoot("07-login");

  tap(*page->userNameField());
  finger_->type(kSampleLogin);
  tap(*page->passwordField());
  finger_->type(kSamplePassword);
  finger_->returnKey();
  settle(0.1);
  // The page's own button, not the title in its bar.
  std::shared_ptr<View> button;
  std::vector<std::shared_ptr<View>> buttons;
  collect(
      page->view(),
      [](const View& v) {
        auto* b = dynamic_cast<const platform::ui::Button*>(&v);
        return b && b->currentTitle() == localized("Login");
      },
      buttons);
  if (buttons.empty()) return false;
  tap(*buttons.back());
  if (!settleUntil([] { return ExamplesOfobjects::getUserLogin(); })) {
    std::fprintf(stderr, "hesha-sim: the sample account did not log in\n");
    return false;
  }
  settle(1);
  return true;
}

void HeadlessTour::tryTiles(SimApp& app) {
  auto home = homeScreen(app);
  auto nav = mainNav(app);
  if (!home || !nav) return;
  std::vector<std::shared_ptr<View>> tiles;
  collect(
      home->view(), [](const View& v) { return v.className() == "HomeGridCell"; }, tiles);
  int n = 0;
  for (const auto& tile : tiles) {
    ++n;
    if (!shown(*tile)) continue;
    size_t before = nav->viewControllers().size();
    tap(*tile);
    settle(1);
    bool opened = nav->viewControllers().size() > before;
    if (opened) {
      char name[32];
      std::snprintf(name, sizeof name, "10-tile-%02d", n);
      shoot(name);
      nav->popToRootViewControllerAnimated(false);
      settle(0.5);
    }
  }
}

}  // namespace hesha::sim
