#pragma once
// The headless run: the app plays on a virtual clock (every animation has
// ended when a picture is taken) while its requests go to the in-process
// city server in real time. The tour is a table of steps (steps()), each
// going where a user's finger would: taps on the real controls, found by
// their text, placeholder or screen class rather than by position, and
// typing into the focused field. Each step that names a picture leaves it
// as a PNG in the output folder once it has reached its screen.
//
// Pictures are named NNN-name, the hundreds by subsystem: 2 the frame and
// the user center, 3 the map, 4 bus, 5 trip, 6 driving, 7 nearby, 8
// intercity. A new screen adds its step to the table (and its name to the
// headless run's test). Main thread.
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
class HeadlessTour;
class FaultSweep;

// One stop of the tour.
struct TourStep {
  // The picture the step leaves ("NNN-name"); empty for a step that only
  // moves on (logging in, going back).
  std::string shot;
  // Starts from the home screen with nothing over it; otherwise from where
  // the step before left the app.
  bool fromHome = false;
  // Does what a user would; true once the step's screen shows with its data.
  std::function<bool(HeadlessTour&)> go;
};

class HeadlessTour {
 public:
  // The stops in order.
  static const std::vector<TourStep>& steps();
  // The pictures every tour must leave, by file name (without ".png"), in tour order.
  static std::vector<std::string> requiredShots();

  // Installs the virtual clock; make the tour before the app starts.
  explicit HeadlessTour(std::filesystem::path outDir);
  ~HeadlessTour();
  HeadlessTour(const HeadlessTour&) = delete;
  HeadlessTour& operator=(const HeadlessTour&) = delete;

  // 0 when every step reached its screen and every picture was written.
  // With a sweep: 0 when the sweep found no fault; steps that a failed reply
  // stops are tried again and then left, and no picture is written.
  int run(SimApp& app);

  // Plays the tour as a fault sweep (simulator/fault_sweep.h); before run().
  void setSweep(FaultSweep* sweep) { sweep_ = sweep; }

 private:
  friend class FaultSweep;

  enum class Side { Left, Right };
  using ViewPtr = std::shared_ptr<platform::ui::View>;
  using ScreenPtr = std::shared_ptr<platform::ui::ViewController>;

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

  // ---- the stops that take more than a few taps ----
  bool leaveGuide();
  bool fillRegistration();
  bool askForResetCode();
  bool logIn();
  // A sweep's login after a lapsed (or missed) one, as an attempt of its own.
  void logInAgain();
  // tab: its index (bus stops, places, roads); waits for its own rows.
  bool openFavouritesTab(int tab, const std::string& tabTitleKey, bool unfoldFirstRow);
  bool fillFeedback();
  bool editLauncher();
  // Show in Map with a bus line drawn.
  bool addressPicker();
  bool showInMap();
  // Traffic: the congestion map (its first fix marked, its tiles drawn), a
  // typed place picked there, the alerts list and its next page pulled up,
  // and the road picker over the window with a route's points.
  // A service-point map opened by class name with one category's points shown, then its first point's card.
  bool servicePointsOf(const std::string& screenClass, int categoryTag);
  bool firstServicePointCard();
  bool congestionMap();
  bool congestionPlace();
  bool trafficAlerts();
  bool trafficAlertsMore();
  bool roadPicker();
  void tryTiles();
  // Taps a tab of the flight home in front; true once it is selected.
  bool flightTab(int index);
  // The car owner's pages and the parcel page, opened by class name.
  bool addSampleVehicle();
  bool sampleViolations();
  bool carRemovalSheet();
  bool lookupPage();
  // A page of the courier site (relative to its folder), once its title shows.
  bool parcelPage(const std::string& page, const std::string& title);

  bool shoot(const std::string& name);
  // A sweep's go at one step, from the home screen when the step starts there; true once it reached its screen.
  bool sweepStep(const TourStep& step, const std::string& what);

  SimApp* app_ = nullptr;
  std::filesystem::path out_;
  std::shared_ptr<platform::base::VirtualClock> clock_;
  std::shared_ptr<platform::base::Clock> previousClock_;
  std::shared_ptr<platform::ui::Window> window_;
  std::unique_ptr<platform::ui::TouchDriver> finger_;
  std::vector<std::string> written_;
  // The road picker while it lies over the window (the step after its picture takes it off).
  std::shared_ptr<platform::ui::ViewController> roadPicker_;
  FaultSweep* sweep_ = nullptr;
  // The sweep has played the login step: the steps from here on want the sample user.
  bool pastLogin_ = false;
};

}  // namespace hesha::sim
