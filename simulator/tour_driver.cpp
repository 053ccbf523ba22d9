#include "simulator/tour_driver.h"

#include <chrono>
#include <cstdio>

#include "platform/base/clock.h"
#include "platform/base/run_loop.h"
#include "platform/net/http_client.h"
#include "platform/render/image.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/side_menu_deck.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_report.h"
#include "platform/ui/text_field.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/window.h"
#include "simulator/sim_app.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/AppDelegate.h"

namespace hesha::sim {

namespace fs = std::filesystem;
using platform::ui::localized;
using platform::ui::View;

namespace {

constexpr double kFrame = 1.0 / 30;
// What a sweep waits for what a step expects: seconds on the virtual clock
// (replies come in before it moves on), and at least this much real time for
// work off the main thread that the clock does not wait for.
constexpr double kSweepPatience = 6;
constexpr double kSweepRealPatience = 0.5;

const platform::ui::TableViewCell* enclosingCell(const View& view) {
  for (const View* v = &view; v; v = v->superview().get())
    if (auto* cell = dynamic_cast<const platform::ui::TableViewCell*>(v)) return cell;
  return nullptr;
}

bool isContainer(const platform::ui::ViewController& screen) {
  return dynamic_cast<const platform::ui::NavigationController*>(&screen) ||
         dynamic_cast<const platform::ui::SideMenuDeck*>(&screen);
}

}  // namespace

bool shown(const View& view) {
  for (const View* v = &view; v; v = v->superview().get())
    if (v->isHidden() || v->alpha() < 0.01) return false;
  return true;
}

bool reachable(platform::ui::Window& window, const View& view) {
  auto centre = platform::ui::TouchDriver::centerOf(view);
  if (!window.bounds().contains(centre)) return false;
  auto hit = window.hitTest(centre);
  if (!hit) return false;
  if (hit.get() == &view || view.isDescendantOf(hit.get()) || hit->isDescendantOf(&view)) return true;
  // A row takes a tap anywhere on it that no control of its own takes (a badge over its title, say).
  auto* row = enclosingCell(view);
  return row && row == enclosingCell(*hit) && !dynamic_cast<platform::ui::Control*>(hit.get());
}

void collect(const std::shared_ptr<View>& view, const std::function<bool(const View&)>& pred,
             std::vector<std::shared_ptr<View>>& out) {
  if (!view || view->isHidden() || view->alpha() < 0.01) return;
  if (pred(*view)) out.push_back(view);
  for (const auto& sub : view->subviews()) collect(sub, pred, out);
}

TourDriver::TourDriver(fs::path outDir)
    : out_(std::move(outDir)), clock_(std::make_shared<platform::base::VirtualClock>(kTourMorning)) {
  previousClock_ = platform::base::setClock(clock_);
}

TourDriver::~TourDriver() {
  finger_.reset();
  platform::base::setClock(previousClock_);
}

bool TourDriver::begin(SimApp& app) {
  std::error_code ec;
  fs::create_directories(out_, ec);
  app_ = &app;
  window_ = app.window();
  if (!window_) return false;
  finger_ = std::make_unique<platform::ui::TouchDriver>(window_);
  return true;
}

// ---- time ----

void TourDriver::settle(double seconds, double frame) {
  auto& loop = platform::base::RunLoop::main();
  // Replies come back before time moves on, however busy the machine: a
  // reply that came a frame late would leave a spinner over the screen that
  // the next tap meets. A request that never ends stops the wait after a while.
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto noneInFlight = [] { return platform::net::requestsInFlightEverywhere() == 0; };
  for (double passed = 0; passed < seconds; passed += frame) {
    loop.runUntil([] { return false; }, 0.002);
    while (!noneInFlight() && std::chrono::steady_clock::now() < patience) {
      loop.runUntil(noneInFlight, 0.02);
      loop.runUntilIdle();
    }
    clock_->advance(frame);
  }
  loop.runUntilIdle();
  if (watcher_) watcher_->noteFront(*this);
}

bool TourDriver::settleUntil(const std::function<bool()>& pred, double realSeconds) {
  // A sweep's failed replies leave many waits unmet: each gives up sooner, and the step is played again.
  if (watcher_) {
    const double until = clock_->now() + std::min(realSeconds, kSweepPatience);
    const auto realEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSweepRealPatience);
    while (!pred()) {
      if (clock_->now() > until && std::chrono::steady_clock::now() > realEnd) return false;
      settle(kFrame * 3);
    }
    return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    settle(kFrame * 3);
  }
  return true;
}

bool TourDriver::settleWhileTravelling(const std::function<bool()>& pred, double clockSeconds) {
  const double until = clock_->now() + clockSeconds;
  // A position a quarter of a second: the track moves by tens of metres a second.
  while (!pred()) {
    if (clock_->now() > until) return false;
    settle(0.5, 0.25);
  }
  return true;
}

// ---- the eye ----

TourDriver::ViewPtr TourDriver::find(const std::function<bool(const View&)>& pred, const ViewPtr& within) {
  std::vector<ViewPtr> found;
  collect(within ? within : window_, pred, found);
  for (auto it = found.rbegin(); it != found.rend(); ++it)
    if (shown(**it) && reachable(*window_, **it)) return *it;
  return nullptr;
}

TourDriver::ViewPtr TourDriver::findText(const std::string& text, const ViewPtr& within) {
  return find(
      [&text](const View& v) {
        auto* label = dynamic_cast<const platform::ui::Label*>(&v);
        return label && label->text() == text;
      },
      within);
}

std::shared_ptr<platform::ui::TextField> TourDriver::field(const std::string& placeholderKey) {
  std::string placeholder = localized(placeholderKey);
  return std::dynamic_pointer_cast<platform::ui::TextField>(find([&placeholder](const View& v) {
    auto* f = dynamic_cast<const platform::ui::TextField*>(&v);
    return f && f->placeholder() == placeholder;
  }));
}

std::shared_ptr<platform::ui::Button> TourDriver::button(const std::string& titleKey) {
  std::string title = localized(titleKey);
  auto found = std::dynamic_pointer_cast<platform::ui::Button>(find([&title](const View& v) {
    auto* b = dynamic_cast<const platform::ui::Button*>(&v);
    return b && b->currentTitle() == title;
  }));
  if (!found) std::fprintf(stderr, "hesha-sim: no button \"%s\" shows\n", title.c_str());
  return found;
}

TourDriver::ScreenPtr TourDriver::frontScreen() {
  auto bounds = window_->bounds();
  window_->layoutIfNeeded();
  auto hit = window_->hitTest({bounds.midX(), bounds.midY()});
  for (auto v = hit; v; v = v->superview()) {
    auto screen = v->viewController();
    if (!screen || isContainer(*screen)) continue;
    // A page shown inside another screen counts as that screen.
    while (auto parent = screen->parentViewController()) {
      if (isContainer(*parent)) break;
      screen = parent;
    }
    // So does a screen laid on another's view (the weather card, the favourites strip).
    for (auto up = screen->isViewLoaded() ? screen->view()->superview() : nullptr; up; up = up->superview()) {
      auto owner = up->viewController();
      if (!owner) continue;
      if (isContainer(*owner)) break;
      screen = owner;
    }
    return screen;
  }
  return nullptr;
}

std::string TourDriver::caption() {
  if (auto screen = frontScreen()) {
    auto nav = screen->navigationController();
    const std::string& title = screen->navigationItem().title();
    if (nav && !nav->isNavigationBarHidden() && !title.empty()) return title;
  }
  std::vector<ViewPtr> texts;
  const auto inWindow = window_->bounds();
  collect(
      window_,
      [&inWindow](const View& v) {
        auto* label = dynamic_cast<const platform::ui::Label*>(&v);
        return label && !label->text().empty() && inWindow.contains(v.convert(v.bounds(), nullptr).center());
      },
      texts);
  const platform::ui::Label* top = nullptr;
  double topY = 0;
  for (const auto& view : texts) {
    const double y = view->convert(view->bounds(), nullptr).minY();
    if (!top || y < topY) top = static_cast<const platform::ui::Label*>(view.get()), topY = y;
  }
  return top ? top->text() : "";
}

bool TourDriver::shows(const std::string& screenClass) {
  return frontBecomes(screenClass,
                      [&screenClass](const ScreenPtr& front) { return front->className() == screenClass; });
}

bool TourDriver::frontBecomes(const std::string& screenClass, const std::function<bool(const ScreenPtr&)>& isIt) {
  const bool ok = settleUntil(
      [&] {
        auto front = frontScreen();
        return front && isIt(front);
      },
      5);
  if (!ok) {
    auto front = frontScreen();
    std::fprintf(stderr, "hesha-sim: %s does not show (in front: %s)\n", screenClass.c_str(),
                 front ? front->className().c_str() : "nothing");
  }
  return ok;
}

std::shared_ptr<platform::ui::NavigationController> TourDriver::mainNav() {
  auto delegate = app_ ? app_->delegate() : nullptr;
  return delegate ? delegate->getMianNav() : nullptr;
}

TourDriver::ScreenPtr TourDriver::homeScreen() {
  auto nav = mainNav();
  return nav && !nav->viewControllers().empty() ? nav->viewControllers().front() : nullptr;
}

bool TourDriver::atHome() {
  auto deck = app_->delegate()->getMainView();
  return platform::ui::AlertView::visibleAlerts().empty() && (!deck || !deck->isAnySideOpen()) && homeScreen() &&
         frontScreen() == homeScreen();
}

// ---- the finger ----

platform::ui::TouchDriver& TourDriver::finger() {
  act();
  return *finger_;
}

void TourDriver::act() {
  if (watcher_) watcher_->userAction();
}

bool TourDriver::tap(const ViewPtr& view) {
  if (!view) return false;
  finger().tap(platform::ui::TouchDriver::centerOf(*view));
  settle(0.1);
  return true;
}

bool TourDriver::tapText(const std::string& text) {
  auto view = findText(text);
  // A toast over the screen takes the touches until it goes.
  if (!view) settleUntil([&] { return (view = findText(text)) != nullptr; }, 3);
  if (!view) std::fprintf(stderr, "hesha-sim: nothing shows \"%s\"\n", text.c_str());
  return tap(view);
}

bool TourDriver::typeInto(const std::shared_ptr<platform::ui::TextField>& field, const std::string& text) {
  if (!field) {
    std::fprintf(stderr, "hesha-sim: no field to type \"%s\" into\n", text.c_str());
    return false;
  }
  if (!tap(field) || !field->isFirstResponder()) {
    std::fprintf(stderr, "hesha-sim: the field \"%s\" takes no keys\n", field->placeholder().c_str());
    return false;
  }
  // Whatever the page filled in goes first, as a user would delete it.
  for (int i = 0; i < 64 && !field->text().empty(); ++i) finger().backspace();
  // Key by key, each a user action of its own: a search sent as the text changes is sent once a key.
  for (size_t at = 0; at < text.size();) {
    size_t next = at + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    finger().type(std::string_view(text).substr(at, next - at));
    // A sweep lets each key's request reach the server before the next key.
    if (watcher_) settle(kFrame);
    at = next;
  }
  settle(0.1);
  if (field->text() == text) return true;
  std::fprintf(stderr, "hesha-sim: the field \"%s\" reads \"%s\"\n", field->placeholder().c_str(),
               field->text().c_str());
  return false;
}

bool TourDriver::goBack() {
  auto screen = frontScreen();
  if (!screen) return false;
  auto item = screen->navigationItem().leftBarButtonItem();
  if (!item || !item->customView() || !tap(item->customView())) return false;
  settle(0.8);
  return frontScreen() != screen;
}

bool TourDriver::openMenu(Side side) {
  auto home = homeScreen();
  if (!home) return false;
  auto item =
      side == Side::Left ? home->navigationItem().leftBarButtonItem() : home->navigationItem().rightBarButtonItem();
  if (!item || !tap(item->customView())) {
    std::fprintf(stderr, "hesha-sim: the home screen has no %s menu button\n", side == Side::Left ? "left" : "right");
    return false;
  }
  settle(0.6);
  auto deck = app_->delegate()->getMainView();
  return deck && deck->isSideOpen(side == Side::Left ? platform::ui::DeckSide::Left : platform::ui::DeckSide::Right);
}

void TourDriver::closeMenu() {
  auto home = homeScreen();
  if (!home) return;
  // The centre's visible edge closes an open side.
  auto centre = home->view();
  auto origin = centre->convert(platform::base::Point{0, 0}, nullptr);
  if (origin.x > 1)
    finger().tap({origin.x + 20, 40});
  else if (origin.x < -1)
    finger().tap({origin.x + centre->bounds().size.width - 20, 40});
  settle(0.6);
}

bool TourDriver::openFromMenu(Side side, const std::string& rowText, const std::string& screenClass) {
  return openMenu(side) && tapText(rowText) && shows(screenClass);
}

bool TourDriver::openByClassName(const std::string& screenClass, bool fullWindow) {
  auto nav = mainNav();
  auto screen = ScreenRegistry::shared().create(screenClass);
  if (!nav || !screen) {
    std::fprintf(stderr, "hesha-sim: no screen %s\n", screenClass.c_str());
    return false;
  }
  if (fullWindow)
    nav->presentViewController(screen, true);
  else
    nav->pushViewController(screen, true);
  settle(0.8);
  // A home of tabs is never in front itself: the page of its chosen tab is, and counts as it.
  return frontBecomes(screenClass, [&screen](const ScreenPtr& front) {
    for (auto shown = front; shown; shown = shown->parentViewController())
      if (shown == screen) return true;
    return false;
  });
}

void TourDriver::answerAlerts() {
  for (int i = 0; i < 4; ++i) {
    auto alerts = platform::ui::AlertView::visibleAlerts();
    if (alerts.empty()) return;
    auto& alert = *alerts.back();
    std::fprintf(stderr, "hesha-sim: an alert says \"%s\" \"%s\"\n", alert.title().c_str(), alert.message().c_str());
    int index = alert.cancelButtonIndex() >= 0 ? alert.cancelButtonIndex() : 0;
    window_->layoutIfNeeded();
    if (!tap(alert.buttonAtIndex(index))) return;
    settle(0.5);
  }
}

void TourDriver::toHome() {
  for (int i = 0; i < 10 && !atHome(); ++i) {
    answerAlerts();
    auto screen = frontScreen();
    if (screen && screen != homeScreen() && goBack()) continue;
    // A full-window screen without a back item.
    if (screen && screen->presentingViewController()) {
      screen->dismissViewController(true);
      settle(0.8);
      continue;
    }
    auto deck = app_->delegate()->getMainView();
    if (deck && deck->isAnySideOpen()) {
      closeMenu();
      continue;
    }
    // A pushed page without a back item of its own.
    auto nav = mainNav();
    if (!nav || nav->viewControllers().size() <= 1) break;
    nav->popViewControllerAnimated(true);
    settle(0.8);
  }
  if (!atHome()) std::fprintf(stderr, "hesha-sim: cannot get back to the home screen\n");
}

// ---- pictures ----

bool TourDriver::shoot(const std::string& name) {
  if (watcher_) return true;  // a sweep looks at what the app did, not at pictures
  auto image = platform::ui::snapshot(*window_, 2);
  fs::path file = out_ / (name + ".png");
  if (!image || !image->writePng(file)) {
    std::fprintf(stderr, "hesha-sim: cannot write %s\n", file.c_str());
    return false;
  }
  written_.push_back(name);
  // The snapshot has just drawn every label: each knows whether it cut its text.
  for (const auto& fault : platform::ui::textFaults(*window_)) {
    ++textFaults_;
    std::fprintf(stderr, "hesha-sim: %s: %s\n", name.c_str(), platform::ui::describe(fault).c_str());
  }
  std::printf("hesha-sim: %s \"%s\"\n", file.c_str(), caption().c_str());
  // Whoever reads the run sees each picture as it is written.
  std::fflush(stdout);
  return true;
}

bool TourDriver::shootWithNote(const std::string& name) {
  auto noteShows = [this] {
    std::vector<ViewPtr> notes;
    collect(
        window_,
        [](const View& v) {
          auto* hud = dynamic_cast<const platform::ui::ProgressHUD*>(&v);
          return hud && hud->isShowing() && hud->mode() == platform::ui::ProgressHUDMode::Text;
        },
        notes);
    return !notes.empty();
  };
  if (!settleUntil(noteShows, 3)) {
    std::fprintf(stderr, "hesha-sim: no note shows for %s\n", name.c_str());
    return false;
  }
  settle(platform::ui::ProgressHUD::kFadeDuration);
  return shoot(name);
}

bool TourDriver::shootWithAlert(const std::string& name) {
  settle(1);
  if (platform::ui::AlertView::visibleAlerts().empty()) {
    std::fprintf(stderr, "hesha-sim: no alert shows for %s\n", name.c_str());
    return false;
  }
  return shoot(name);
}

}  // namespace hesha::sim
