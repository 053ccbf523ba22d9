#pragma once
// The app as the simulator runs it: a sandbox of its own, the stand-in city
// server in-process on a free loopback port with the sample city, the app's
// configuration pointed at that port, the toolkit's services, and the
// application delegate launched into a 320 x 568 point window at scale 2.
//
// The device stand-ins report to the simulator here: local-notification
// banners, sound and vibration cues and opened addresses become Cues that the
// window draws over the app for a moment. Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"

class AppDelegate;

namespace citysim {
class CitySim;
}

namespace platform::ui {
class Window;
}

namespace hesha::sim {

struct SimOptions {
  std::filesystem::path resources;  // the app's resources folder
  std::filesystem::path sandbox;    // empty: a fresh temporary one, removed at exit
  // Non-zero: the city server already listens on this loopback port (started
  // by the caller, as the start benchmark does, so that a start is the app's
  // alone); server() is then null.
  int serverPort = 0;
  // Runs once the server listens and the configuration points at it, just
  // before the app launches (a fault sweep sets its plan and time-outs here).
  std::function<void(citysim::CitySim* server, const platform::base::Record& config)> beforeLaunch;
};

// Something the device showed outside the app's own screens, or (Simulator)
// a note of the simulator itself about what it did.
struct Cue {
  enum class Kind { Banner, Sound, OpenURL, Simulator };
  Kind kind = Kind::Banner;
  std::string text;
  double shownAt = 0;  // on the process clock
  double seconds = 3;  // how long it stays up
};

class SimApp {
 public:
  explicit SimApp(SimOptions options);
  ~SimApp();
  SimApp(const SimApp&) = delete;
  SimApp& operator=(const SimApp&) = delete;

  // Starts the server and launches the app; false (with a message on
  // standard error) when something cannot start.
  bool start();

  std::shared_ptr<AppDelegate> delegate() const { return delegate_; }
  std::shared_ptr<platform::ui::Window> window() const;
  int serverPort() const;
  // The file the stand-in server writes its "sent" mail to (recovery codes).
  std::filesystem::path mailboxFile() const;
  // The in-process city server (null before start()).
  citysim::CitySim* server() const { return server_.get(); }

  // The application leaves for the background, or comes back to the front.
  void enterBackground();
  void enterForeground();
  // A push message arrives with the next jump code in turn (1, 2, 101, 298);
  // answers the code sent.
  int injectPush();

  // Cues still up at time now (process clock), oldest first.
  std::vector<Cue> cuesAt(double now);

 private:
  void installDeviceHooks();
  void addCue(Cue::Kind kind, std::string text, double seconds);

  SimOptions options_;
  std::filesystem::path ownSandbox_;  // removed at exit when we made it
  std::unique_ptr<citysim::CitySim> server_;
  std::shared_ptr<AppDelegate> delegate_;
  std::vector<Cue> cues_;
  size_t nextJump_ = 0;
};

}  // namespace hesha::sim
