#pragma once
// What the user-center forms (registration, password recovery, profile,
// feedback) share: the "Alert" box with one "OK" that every refusal shows,
// the "Please wait..." overlay over a page while its request runs, the
// key-value entries a login sends along, and the forms' registration with
// the screen registry. Main thread only.
#include <memory>
#include <optional>
#include <string>

class LocalCfg;
namespace platform::ui {
class View;
class ProgressHUD;
}  // namespace platform::ui

// Registers the forms by class name; each loads the interface file named
// after its class. Called once at start-up.
void registerUserCenterFormScreens();

namespace usercenter {

// A modal alert titled "Alert" with the message and one "OK" button, no
// delegate. lookUp: the message goes through the localisation tables first
// (every text the forms show does, except a few written in Chinese).
void showAlert(const std::string& message, bool lookUp = true);

// Makes sure the widget classes the forms' interface files name (the
// side-margin text field) are known to the class registry; safe to call often.
void registerFormViewClasses();

// Interface files write their texts as localisation keys: this translates
// the labels, button titles (normal state) and field placeholders of a tree.
void localizeTree(const std::shared_ptr<platform::ui::View>& root);

// The path of a server method from the configuration (nothing before start-up has made the ClassFactory).
std::optional<std::string> methodPath(std::optional<std::string> (LocalCfg::*getter)() const);

// A short text over a view (the navigation controller's, usually), gone after about a second.
void showShortMessage(const std::shared_ptr<platform::ui::View>& over, const std::string& text);

// The value of a key-value table entry, or nothing (also before start-up has made the ClassFactory).
std::optional<std::string> keyValue(const std::string& key);

// The ring overlay with "Please wait..." over one page's view, made on first
// use and then shown and hidden around each request.
class WaitOverlay {
 public:
  WaitOverlay();
  ~WaitOverlay();
  void show(const std::shared_ptr<platform::ui::View>& over);
  void hide();
  bool isShowing() const;

 private:
  std::shared_ptr<platform::ui::ProgressHUD> hud_;
};

}  // namespace usercenter
