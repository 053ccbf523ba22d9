#pragma once
// The user-center form tests' fixture: the app test environment in English,
// with what these tests do with a finger and read back — fields by their
// placeholder, the alert in front and its buttons, the short message over a
// page — and a server method called the way the app calls it, to check what
// a form left behind on the server.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/record.h"
#include "tests/src/app/support/app_test_env.h"

namespace platform::ui {
class NavigationController;
class TextField;
class View;
class ViewController;
}  // namespace platform::ui

namespace hesha::test {

class FormTest : public AppTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A navigation controller in the window: a plain root page with page pushed over it.
  std::shared_ptr<platform::ui::NavigationController> show(std::shared_ptr<platform::ui::ViewController> page);
  // The shown text field whose placeholder is placeholder.
  std::shared_ptr<platform::ui::TextField> field(const std::string& placeholder);
  // Taps the field and types text into it (after clearing what it held).
  void fill(const std::string& placeholder, const std::string& text);
  void fill(const std::shared_ptr<platform::ui::TextField>& target, const std::string& text);
  // The finger taps the frontmost shown button with that title; false when there is none.
  bool tapButton(const std::string& title);
  // The message of the alert in front, or nothing.
  std::optional<std::string> alertMessage();
  // The finger taps the alert's button of that title; false when there is none.
  bool answerAlert(const std::string& buttonTitle = "OK");
  // Runs the main loop until the alert shows or the wait times out; its message.
  std::optional<std::string> waitForAlert();
  // Posts to a server method through Account, as the app does, and waits for the reply.
  platform::base::Record callServer(const std::string& methodKey, const platform::base::Record& parameters);
  // The newest verification code mailed to the address, or "".
  std::string mailedCode(const std::string& address);
};

}  // namespace hesha::test
