#pragma once
// What the core services ask of the toolkit: alerts, the login page, popping
// a screen, opening an address, the unread badges, map buttons and view
// borders. The core decides what to show and when; the toolkit draws it. The
// app installs the toolkit's implementation at start-up; until then every
// call does nothing, and tests install a recording one.
//
// All calls come on the main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/color.h"
#include "platform/base/geometry.h"

namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

using ScreenRef = std::shared_ptr<platform::ui::ViewController>;
using ViewRef = std::shared_ptr<platform::ui::View>;

// A text an alert shows, saying where it comes from. The app's own texts are
// localisation keys and are looked up (a key without an entry shows as it
// is); a server's or a push's text, or what the user typed, is shown exactly
// as it comes: a message "Logout" from the server must not turn into a
// translation. There is no conversion from a bare string: a caller says which.
struct AlertText {
  static AlertText key(std::string key) { return {std::move(key), true}; }
  // A text shown exactly as it is: one this screen has already worded.
  static AlertText asIs(std::string text) { return {std::move(text), false}; }
  // A server's text; when it is missing (absent, empty, "(null)", ...) the fallback key instead ("" for none).
  static AlertText fromServer(std::string text, std::string fallbackKey = "");
  std::string text;
  bool isKey = true;
};

// A modal alert. The title and the button texts are localisation keys; the
// message says what it is. Button 0 is the cancel button. onButton gets the
// index of the button pressed.
struct AlertRequest {
  std::string title;
  AlertText message;
  std::vector<std::string> buttons;
  int tag = 0;
  std::function<void(int buttonIndex)> onButton;
};

// A custom-type button with a background image for the normal state, sending
// action on touch up inside.
struct MapButtonRequest {
  platform::base::Rect frame;
  std::string imageName;
  std::function<void()> action;
};

// A view's layer: corner radius, clipping to bounds, border colour and width.
struct BorderStyle {
  double cornerRadius = 0;
  platform::base::Color borderColor;
  double borderWidth = 0;
  bool masksToBounds = true;
};

// A badge for unread counts, centred in a container view of the given frame.
struct BadgeViews {
  ViewRef container;
  ViewRef badge;
};

class ScreenServices {
 public:
  virtual ~ScreenServices() = default;

  virtual void showAlert(AlertRequest alert) { (void)alert; }
  // An alert with this tag is on screen.
  virtual bool isAlertShowing(int tag) const {
    (void)tag;
    return false;
  }
  // A new login page pushed, animated, on the main navigation controller.
  virtual void pushLoginPage() {}
  // A new login page in its own navigation wrapper, presented modally over screen.
  virtual void presentLoginPage(const ScreenRef& over) { (void)over; }
  // Pops the screen's navigation controller, animated.
  virtual void popScreen(const ScreenRef& screen) { (void)screen; }
  // Hands an address to the system (telephone, store page, browser); false when nothing opened it.
  virtual bool openURL(const std::string& address) {
    (void)address;
    return false;
  }
  // The main screen's current mode in pixels (640 x 1136 is the tall layout).
  virtual platform::base::Size mainScreenPixelSize() const { return {}; }
  virtual void addMapButton(const ScreenRef& screen, MapButtonRequest button) {
    (void)screen;
    (void)button;
  }
  // A line (a label with this background colour) on the screen's view.
  virtual void addLine(const ScreenRef& screen, platform::base::Rect frame, platform::base::Color color) {
    (void)screen;
    (void)frame;
    (void)color;
  }
  virtual BadgeViews makeBadge(platform::base::Rect containerFrame) {
    (void)containerFrame;
    return {};
  }
  // Sets a badge's text ("" hides it); a badge made by makeBadge.
  virtual void setBadgeText(const ViewRef& badge, const std::string& text) {
    (void)badge;
    (void)text;
  }
  virtual void setBorder(const ViewRef& view, const BorderStyle& style) {
    (void)view;
    (void)style;
  }
};

// An alert with a title and buttons (keys) and a handler of the button
// pressed: the start-up's and the push's questions. Plain "Alert"/"OK"
// alerts are ExamplesOfobjects::showMessageAlert.
void showQuestion(std::string title, AlertText message, std::vector<std::string> buttons, int tag = 0,
                  std::function<void(int buttonIndex)> onButton = {});

// The installed services (a do-nothing one until the app installs its own).
std::shared_ptr<ScreenServices> screenServices();
// Installing returns the previous services; nullptr goes back to doing nothing.
std::shared_ptr<ScreenServices> setScreenServices(std::shared_ptr<ScreenServices> services);
