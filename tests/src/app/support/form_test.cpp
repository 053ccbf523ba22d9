#include "tests/src/app/support/form_test.h"

#include <functional>
#include <nlohmann/json.hpp>

#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "server/citysim.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/Widgets/ToolkitScreenServices.h"

namespace hesha::test {

using platform::base::Record;

namespace {

bool shown(const platform::ui::View& view) {
  for (const platform::ui::View* v = &view; v; v = v->superview().get())
    if (v->isHidden() || v->alpha() < 0.01) return false;
  return true;
}

// Searches subviews last-first, and a view's subviews before the view itself, so the frontmost
// matching field that is shown wins.
std::shared_ptr<platform::ui::TextField> findField(const std::shared_ptr<platform::ui::View>& view,
                                                   const std::string& placeholder) {
  if (!view) return nullptr;
  // Later subviews lie in front: search them first.
  for (auto it = view->subviews().rbegin(); it != view->subviews().rend(); ++it)
    if (auto found = findField(*it, placeholder)) return found;
  auto field = std::dynamic_pointer_cast<platform::ui::TextField>(view);
  if (field && field->placeholder() == placeholder && shown(*field)) return field;
  return nullptr;
}

}  // namespace

void FormTest::SetUp() {
  AppTest::SetUp();
  platform::ui::setLanguage("en");
  installToolkitScreenServices();
}

void FormTest::TearDown() {
  // Alerts are removed before the base teardown so none stays in visibleAlerts for the next test.
  for (auto& alert : platform::ui::AlertView::visibleAlerts()) alert->removeFromSuperview();
  setScreenServices(nullptr);
  platform::ui::setLanguage("zh-Hans");
  AppTest::TearDown();
}

std::shared_ptr<platform::ui::NavigationController> FormTest::show(std::shared_ptr<platform::ui::ViewController> page) {
  // The page is pushed over a plain root controller without animation, so one drain and layout
  // leave it on screen with current frames.
  auto nav = std::make_shared<platform::ui::NavigationController>(std::make_shared<platform::ui::ViewController>());
  window()->setRootViewController(nav);
  nav->pushViewController(std::move(page), false);
  drain();
  layout();
  return nav;
}

std::shared_ptr<platform::ui::TextField> FormTest::field(const std::string& placeholder) {
  layout();
  return findField(window(), placeholder);
}

void FormTest::fill(const std::string& placeholder, const std::string& text) {
  auto target = field(placeholder);
  ASSERT_TRUE(target) << "no field \"" << placeholder << "\"";
  fill(target, text);
}

void FormTest::fill(const std::shared_ptr<platform::ui::TextField>& target, const std::string& text) {
  ASSERT_TRUE(target);
  layout();
  finger().tap(*target);
  // Typing needs the field to be first responder. The backspace loop stops at the field's starting
  // length or once it is empty; for "abc", three.
  ASSERT_TRUE(target->isFirstResponder()) << target->placeholder();
  for (size_t left = target->text().size(); left > 0 && !target->text().empty(); --left) finger().backspace();
  finger().type(text);
  drain();
}

bool FormTest::tapButton(const std::string& title) {
  layout();
  std::shared_ptr<platform::ui::Button> found;
  std::function<void(const std::shared_ptr<platform::ui::View>&)> walk = [&](const auto& view) {
    // A later match overwrites an earlier one, so the last in tree order, the frontmost, is
    // tapped.
    if (auto button = std::dynamic_pointer_cast<platform::ui::Button>(view);
        button && button->currentTitle() == title && shown(*button))
      found = button;
    for (auto& sub : view->subviews()) walk(sub);
  };
  walk(window());
  if (!found) return false;
  finger().tap(*found);
  drain();
  return true;
}

std::optional<std::string> FormTest::alertMessage() {
  auto alerts = platform::ui::AlertView::visibleAlerts();
  if (alerts.empty()) return std::nullopt;
  return alerts.back()->message();
}

bool FormTest::answerAlert(const std::string& buttonTitle) {
  auto alerts = platform::ui::AlertView::visibleAlerts();
  if (alerts.empty()) return false;
  auto& alert = alerts.back();
  layout();
  // Only the newest alert is searched, and its first button whose title matches exactly is tapped.
  for (int i = 0; i < alert->numberOfButtons(); ++i) {
    if (alert->buttonTitleAtIndex(i) != buttonTitle) continue;
    finger().tap(*alert->buttonAtIndex(i));
    drain();
    return true;
  }
  return false;
}

std::optional<std::string> FormTest::waitForAlert() {
  // If the wait gives up, alertMessage answers nullopt because no alert shows.
  waitFor([] { return !platform::ui::AlertView::visibleAlerts().empty(); });
  return alertMessage();
}

Record FormTest::callServer(const std::string& methodKey, const Record& parameters) {
  std::optional<Record> reply;
  // methodKey names a configuration entry whose value is the endpoint; on a timeout the failed
  // expectation is followed by an empty JSON object.
  Account::postRequestInfo(parameters, factory()->getLocalCfg()->value(methodKey),
                           [&reply](const Record& r, const platform::net::Error&) { reply = r; });
  EXPECT_TRUE(waitFor([&] { return reply.has_value(); })) << methodKey;
  return reply.value_or(Record::object());
}

std::string FormTest::mailedCode(const std::string& address) {
  // Only the newest mail to the address is searched; no mail gives an empty string.
  auto mails = server().mailbox().to(address);
  if (mails.empty()) return "";
  // The code is the body's run of sixteen digits.
  const std::string& body = mails.back().body;
  size_t run = 0;
  // Only a run of exactly sixteen digits matches, since a longer run is still continuing at
  // sixteen. In "code 1234567890123456.", run reaches 16 at the final 6, the next character is a
  // dot, and substr(i - 15, 16) returns the sixteen digits.
  for (size_t i = 0; i < body.size(); ++i) {
    run = (body[i] >= '0' && body[i] <= '9') ? run + 1 : 0;
    bool ends = i + 1 == body.size() || body[i + 1] < '0' || body[i + 1] > '9';
    if (run == 16 && ends) return body.substr(i - 15, 16);
  }
  return "";
}

}  // namespace hesha::test
