#pragma once
// What the app-frame tests share: the stand-in city server in-process on a
// free loopback port, the app's configuration pointed at it, a private
// sandbox with a bundle of its own (so a test chooses the running version),
// the virtual clock, a ClassFactory made from that configuration, a key
// window of 320 x 568 points and a finger on it. Every device stand-in
// (push, notifications, sounds, location, open-URL, share, usage reports) and
// the application object start clean.
//
// Replies from the server arrive from its worker threads through the main
// loop: wait for them with waitFor(); timers and animations run on the
// virtual clock: clock().advance(seconds).
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/touch_driver.h"
#include "tests/support/test_env.h"

class ClassFactory;
class ReadSqliteData;

namespace citysim {
class CitySim;
struct AccountLimits;
}  // namespace citysim

namespace platform::ui {
class View;
class Window;
class Label;
class AlertView;
class ViewController;
}  // namespace platform::ui

namespace hesha::test {

// A fresh temporary folder, in memory where the machine offers one: the
// store and the server write SQLite with a sync per transaction, which on a
// disk makes each start of the app take half a second.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The first view under view (view itself left out) that pred takes: depth
// first, each subview before its own subviews, in subview order.
std::shared_ptr<platform::ui::View> findView(const platform::ui::View& view,
                                             const std::function<bool(const platform::ui::View&)>& pred);

class AppTest : public MainLoopTest {
 protected:
  AppTest();
  ~AppTest() override;
  void SetUp() override;
  void TearDown() override;

  // ---- the server and the configuration ----

  citysim::CitySim& server() { return *server_; }
  // The server again on the same data folder, with account limits a test
  // scales down; config() and the factory follow it to its new port. Before
  // the app starts.
  void restartServerWith(const citysim::AccountLimits& limits);
  // The shipped configuration with the user, map and traffic servers on the stand-in's port.
  const platform::base::Record& config() const { return config_; }
  // The ClassFactory made from config() in SetUp (screens reach it through getInstance()).
  std::shared_ptr<ClassFactory> factory() const { return factory_; }
  // Makes a new ClassFactory from config() on the same sandbox (after a
  // change to config_, such as a scripted server's address).
  std::shared_ptr<ClassFactory> reinstallFactory();
  std::shared_ptr<ReadSqliteData> store() const;

  // ---- the bundle ----

  // The running application version (Info.plist of the test's bundle); "1.0.0" unless set.
  void setRunningVersion(const std::string& version);

  // ---- the local store's key-value table ----

  std::optional<std::string> keyValue(const std::string& key) const;
  void setKeyValue(const std::string& key, const std::string& value);
  void removeKeyValue(const std::string& key);
  // Rows of the main-page table (all states), in table order.
  platform::base::Record mainPageRows() const;

  // ---- login ----

  // Writes the account record a login leaves behind (no server session).
  void logIn(const std::string& userId = "1001");
  void logOut();
  // Logs in on the stand-in server (its session cookie stays with the app's
  // client) and keeps the account record a login leaves. A refusal fails the
  // test unless refusalFails is false: then the record keeps what came back.
  void signIn(const std::string& loginName, const std::string& password, bool refusalFails = true);

  // ---- the window and the finger ----

  std::shared_ptr<platform::ui::Window> window() const { return window_; }
  // Drives another window from now on (the one the app's start-up made).
  void attachWindow(std::shared_ptr<platform::ui::Window> window);
  platform::ui::TouchDriver& finger() { return *finger_; }
  // Lays out the window's tree so that frames are current.
  void layout();
  // Texts a user can see in the window: labels (button titles included) that
  // are not hidden, not transparent and lie in visible ancestors, in tree order.
  std::vector<std::string> visibleTexts();
  bool sees(const std::string& text) { return findText(text) != nullptr; }
  // The frontmost visible label whose text is exactly text (a button's title label too).
  std::shared_ptr<platform::ui::Label> findText(const std::string& text);
  // Taps the frontmost visible text with the finger; false when nothing shows it.
  bool tapText(const std::string& text);

  // Alerts on screen now, oldest first.
  std::vector<std::shared_ptr<platform::ui::AlertView>> alerts() const;
  // The texts of the newest alert: title, message, then the buttons by index.
  std::vector<std::string> alertTexts() const;
  // Taps the newest alert's button with that index; false when no alert shows.
  bool tapAlertButton(int index);

  // ---- screens by class name ----

  // Registers a factory for the test; it is removed again when the test ends.
  void registerScreen(const std::string& className,
                      std::function<std::shared_ptr<platform::ui::ViewController>()> factory);

  // Runs what is due on the main loop now.
  void drain();
  // No request to the user, map or geographic server (the one at geoAddress) is out.
  bool networkIdle(const std::string& geoAddress) const;
  // Time goes by as on the phone, in tenths of a second: each reply may send
  // the next request; moves, fixes and notes run out.
  void settleAsOnThePhone(double seconds, const std::string& geoAddress);

  ScratchDir sandbox_;
  ScratchDir bundle_;
  platform::base::Record config_;

 private:
  std::unique_ptr<citysim::CitySim> server_;
  std::shared_ptr<ClassFactory> factory_;
  std::shared_ptr<platform::ui::Window> window_;
  std::unique_ptr<platform::ui::TouchDriver> finger_;
  std::vector<std::string> registeredScreens_;
};

}  // namespace hesha::test
