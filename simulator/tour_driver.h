#pragma once
// The tour's eye and finger: the app plays on a virtual clock (every
// animation has ended when a picture is taken) while its requests go to the
// in-process city server in real time. A step goes where a user's finger
// would: taps on the real controls, found by their text, placeholder or
// screen class rather than by position, and typing into the focused field.
// The steps themselves live by subsystem in simulator/tour/; the runner
// (headless_tour.h) plays them in order. Main thread.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::base {
class Clock;
class VirtualClock;
}  // namespace platform::base

namespace platform::ui {
class Button;
class NavigationController;
class TextField;
class View;
class ViewController;
class Window;
class TouchDriver;
}  // namespace platform::ui

namespace hesha::sim {

class SimApp;
class TourDriver;

// The morning the tour plays: 08:00 in the city (GMT+8) on Wednesday 7
// January 2026, a working day. Its weekday's name is the longest in English
// ("Wednesday") and as long as any in Chinese (星期三), so that the days the
// forms show are as wide as they get.
inline constexpr std::chrono::sys_seconds kTourMorning{std::chrono::seconds(1'767'744'000)};

// One stop of the tour.
struct TourStep {
  // The picture the step leaves ("NNN-name"); empty for a step that only
  // moves on (logging in, going back).
  std::string shot;
  // Starts from the home screen with nothing over it; otherwise from where
  // the step before left the app.
  bool fromHome = false;
  // Does what a user would; true once the step's screen shows with its data.
  std::function<bool(TourDriver&)> go;
};

// What a fault sweep hears of the tour as it plays.
class TourWatcher {
 public:
  virtual ~TourWatcher() = default;
  // A touch, a key or a call a finger stands for.
  virtual void userAction() = 0;
  // Each time the tour has let time pass.
  virtual void noteFront(TourDriver& tour) = 0;
};

class TourDriver {
 public:
  enum class Side { Left, Right };
  using ViewPtr = std::shared_ptr<platform::ui::View>;
  using ScreenPtr = std::shared_ptr<platform::ui::ViewController>;

  // Installs the virtual clock; make the driver before the app starts.
  explicit TourDriver(std::filesystem::path outDir);
  ~TourDriver();
  TourDriver(const TourDriver&) = delete;
  TourDriver& operator=(const TourDriver&) = delete;

  // Takes the app's window in hand; false when it has none.
  bool begin(SimApp& app);
  // A sweep plays the tour for what the app does, not for pictures: its
  // waits give up sooner and no picture is written.
  void watch(TourWatcher* watcher) { watcher_ = watcher; }
  bool sweeping() const { return watcher_ != nullptr; }
  SimApp& app() { return *app_; }
  const std::shared_ptr<platform::ui::Window>& window() const { return window_; }

  // ---- time ----
  // Lets seconds pass on the virtual clock, in frames, taking in replies on the way.
  void settle(double seconds, double frame = 1.0 / 30);
  // Settles until pred holds, for at most realSeconds of real time (in a
  // sweep, a few seconds on the virtual clock).
  bool settleUntil(const std::function<bool()>& pred, double realSeconds = 10);
  // Settles until pred holds while the device moves along a track: for at
  // most clockSeconds on the virtual clock, however long they take.
  bool settleWhileTravelling(const std::function<bool()>& pred, double clockSeconds);

  // ---- the eye ----
  // The frontmost shown view that a finger can reach and that pred accepts.
  ViewPtr find(const std::function<bool(const platform::ui::View&)>& pred, const ViewPtr& within = nullptr);
  ViewPtr findText(const std::string& text, const ViewPtr& within = nullptr);
  // The text field whose placeholder is the localised key.
  std::shared_ptr<platform::ui::TextField> field(const std::string& placeholderKey);
  // The button whose title is the localised key.
  std::shared_ptr<platform::ui::Button> button(const std::string& titleKey);
  // The screen under the middle of the window (no container, no alert).
  ScreenPtr frontScreen();
  // What names the front screen: its navigation bar's title, or on a screen
  // shown without one (the guide) the topmost text in the window.
  std::string caption();
  // Whether the front screen is of that class; waits for it a moment.
  bool shows(const std::string& screenClass);
  std::shared_ptr<platform::ui::NavigationController> mainNav();
  ScreenPtr homeScreen();
  bool atHome();

  // ---- the finger ----
  // The finger for gestures beyond a tap (counted as a user action by a sweep).
  platform::ui::TouchDriver& finger();
  // Tells a sweep that what the app sends next follows a user action (for
  // a step that calls a screen directly, as a finger on it would).
  void act();
  bool tap(const ViewPtr& view);
  bool tapText(const std::string& text);
  // Taps the field and types into it.
  bool typeInto(const std::shared_ptr<platform::ui::TextField>& field, const std::string& text);
  // The front screen's back item.
  bool goBack();
  bool openMenu(Side side);
  void closeMenu();
  // Opens a menu and taps one of its rows; true once a screen of the class shows.
  bool openFromMenu(Side side, const std::string& rowText, const std::string& screenClass);
  // A screen that nothing in the frame opens, pushed by class name as a push jump would.
  // fullWindow: presented over everything, else pushed onto the main navigation.
  bool openByClassName(const std::string& screenClass, bool fullWindow = false);
  // Back to the home screen with nothing over it: alerts answered, pages
  // closed with their back items, menus shut.
  void toHome();
  void answerAlerts();

  // ---- pictures ----
  // Leaves the window as NAME.png in the output folder (a sweep writes none)
  // and says so on the standard output with the screen's caption:
  //   hesha-sim: OUT/NAME.png "caption"
  bool shoot(const std::string& name);
  // A picture taken inside its step while the alert the step waited for is
  // still up (the tour answers alerts before the pictures it takes itself).
  bool shootWithAlert(const std::string& name);
  // A picture taken while a note (a text-only overlay, a toast) shows, once
  // it has faded in: the tour's own pictures come after notes have gone.
  bool shootWithNote(const std::string& name);
  // Each picture's texts that are cut or run into each other are said on the
  // error stream, one a line:
  //   hesha-sim: NAME: cut "TEXT": ...   /   hesha-sim: NAME: overlap "TEXT" / "OTHER": ...
  // How many the pictures so far had.
  int textFaults() const { return textFaults_; }

  // A screen a step laid over the window itself, held until a later step takes it off.
  void holdOverWindow(ScreenPtr screen) { overWindow_ = std::move(screen); }
  ScreenPtr takeOverWindow() { return std::move(overWindow_); }

 private:
  // Settles until the front screen is the one isIt knows, for a few seconds;
  // says on the error stream when it never comes.
  bool frontBecomes(const std::string& screenClass, const std::function<bool(const ScreenPtr&)>& isIt);

  SimApp* app_ = nullptr;
  std::filesystem::path out_;
  std::shared_ptr<platform::base::VirtualClock> clock_;
  std::shared_ptr<platform::base::Clock> previousClock_;
  std::shared_ptr<platform::ui::Window> window_;
  std::unique_ptr<platform::ui::TouchDriver> finger_;
  std::vector<std::string> written_;
  int textFaults_ = 0;
  ScreenPtr overWindow_;
  TourWatcher* watcher_ = nullptr;
};

// ---- what the steps of every subsystem look with ----

// Whether the view and everything it lies in are shown.
bool shown(const platform::ui::View& view);
// Whether a finger on the view's centre lands on it (or on the control around
// it): the view lies on screen and nothing covers it.
bool reachable(platform::ui::Window& window, const platform::ui::View& view);
// Depth first, front to back: the last match in drawing order is the frontmost.
void collect(const std::shared_ptr<platform::ui::View>& view,
             const std::function<bool(const platform::ui::View&)>& pred,
             std::vector<std::shared_ptr<platform::ui::View>>& out);

template <class T>
std::shared_ptr<T> as(const std::shared_ptr<platform::ui::ViewController>& screen) {
  return std::dynamic_pointer_cast<T>(screen);
}

}  // namespace hesha::sim
