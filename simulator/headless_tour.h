#pragma once
// The headless run: the app plays on a virtual clock (every animation has
// ended when a picture is taken) while its requests go to the in-process
// city server in real time. The tour goes where a user's finger would: it
// leaves the guide, opens the left and right menus, the about and QR-code
// pages and the login page, logs in with a sample account, and tries every
// home tile (one that opens nothing is skipped). Each screen it reaches is
// written as a PNG to the output folder. Main thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/geometry.h"

namespace platform::base {
class Clock;
class VirtualClock;
}  // namespace platform::base

namespace platform::ui {
class View;
class Window;
class TouchDriver;
}  // namespace platform::ui

namespace hesha::sim {

class SimApp;

class HeadlessTour {
 public:
  // The screens every tour must reach, by file name (without ".png").
  static const std::vector<std::string>& requiredShots();

  // Installs the virtual clock; make the tour before the app starts.
  explicit HeadlessTour(std::filesystem::path outDir);
  ~HeadlessTour();
  HeadlessTour(const HeadlessTour&) = delete;
  HeadlessTour& operator=(const HeadlessTour&) = delete;

  // 0 when every required screen was reached and written.
  int run(SimApp& app);

 private:
  // ---- time ----
  // Lets seconds pass on the virtual clock, in frames, taking in replies on the way.
  void settle(double seconds);
  // Settles until pred holds, for at most realSeconds of real time.
  bool settleUntil(const std::function<bool()>& pred, double realSeconds = 10);

  // ---- the finger and the eye ----
  std::shared_ptr<platform::ui::View> findText(const std::string& text,
                                               const std::shared_ptr<platform::ui::View>& within = nullptr);
  bool tapText(const std::string& text, const std::shared_ptr<platform::ui::View>& within = nullptr);
  void tap(const platform::ui::View& view);
  bool shoot(const std::string& name);

  // ---- the steps ----
  bool leaveGuide(SimApp& app);
  bool openMenu(SimApp& app, bool left);
  void closeMenu(SimApp& app);
  bool openRightMenuPage(SimApp& app, const std::string& rowKey, const std::string& shot);
  bool logIn(SimApp& app);
  void tryTiles(SimApp& app);

  std::filesystem::path out_;
  std::shared_ptr<platform::base::VirtualClock> clock_;
  std::shared_ptr<platform::base::Clock> previousClock_;
  std::shared_ptr<platform::ui::Window> window_;
  std::unique_ptr<platform::ui::TouchDriver> finger_;
  std::vector<std::string> written_;
};

}  // namespace hesha::sim
