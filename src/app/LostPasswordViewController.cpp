/*
 * Recovers a password in two stages on one page. In the first stage the user gives an email
 * address; that requests a verification code and starts a countdown on the code button. In the
 * second stage, reached once a code has been typed, n_pVerificationView slides in and the new
 * password is posted as an MD5 hash together with the email and that code. m_pCodeTime is non-null
 * only while the countdown runs, and it also keeps a second code request from being sent. A server
 * refusal of the reset slides back to the code stage, and success pops the navigation stack to its
 * root.
 */
#include "src/app/LostPasswordViewController.h"

#include <nlohmann/json.hpp>

#include "platform/base/color.h"
#include "platform/base/record.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/app/AccountInputRules.h"

using platform::base::Record;
using platform::ui::localized;

namespace {

// offNSTimer puts this title back, through localized, whenever a countdown ends.
constexpr const char* kCodeButtonTitle = "获取验证码";
// The key both stage slides run under: a newer slide replaces a running one.
constexpr const char* kStageTransitionKey = "DDLocateView";

// The whole page slides in from the given side with a half-second push, easing in and out.
void slide(const std::shared_ptr<platform::ui::View>& view, platform::ui::TransitionSubtype from) {
  platform::ui::Transition transition;
  transition.type = platform::ui::TransitionType::Push;
  transition.subtype = from;
  transition.duration = 0.5;
  transition.curve = platform::ui::AnimationCurve::EaseInOut;
  view->addTransition(transition, kStageTransitionKey);
}

}  // namespace

// Each name must match an outlet in the interface file; the page checks most outlets for null
// before using them.
LostPasswordViewController::LostPasswordViewController() : BasicViewController("LostPasswordViewController") {
  outlets().bind("m_pEmailText", m_pEmailText);
  outlets().bind("n_pVerificationCodeBtn", n_pVerificationCodeBtn);
  outlets().bind("m_pVerifyPasswordText", m_pVerifyPasswordText);
  outlets().bind("n_pNextBtn", n_pNextBtn);
  outlets().bind("n_pVerificationView", n_pVerificationView);
  outlets().bind("m_pNewCodeText", m_pNewCodeText);
  outlets().bind("m_pSureCodeText", m_pSureCodeText);
  outlets().bind("submitBtn", submitBtn);
  outlets().bind("m_pVerificationNumImg", m_pVerificationNumImg);
  outlets().bind("m_pChangeCOdeImg", m_pChangeCOdeImg);
  actions().add("sendMsgToEmail", [this](platform::ui::Object&) { sendMsgToEmail(); });
  actions().add("restartSendEmail", [this](platform::ui::Object&) { restartSendEmail(); });
  actions().add("sendVerifyPassword", [this](platform::ui::Object&) { sendVerifyPassword(); });
  actions().add("getLostPasswordData", [this](platform::ui::Object&) { getLostPasswordData(); });
  actions().add("textFieldDoneEditing", [this](platform::ui::Object& sender) {
    if (auto* field = dynamic_cast<platform::ui::TextField*>(&sender)) textFieldDoneEditing(*field);
  });
}

LostPasswordViewController::~LostPasswordViewController() {
  // The repeating schedule is stopped here too, because a countdown may still be running when the
  // page goes away.
  if (m_pCodeTime) m_pCodeTime->invalidate();
}

void LostPasswordViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  // Texts are translated after the base class has loaded the view, and then the bar title is set.
  view()->setBackgroundColor(kPageGrey);
  usercenter::localizeTree(view());
  initNav(localized("Forgot password?"));
  // Each of the four fields gets this page as its delegate through a weak pointer.
  auto self = weakAs<LostPasswordViewController>();
  for (auto* field : {&m_pEmailText, &m_pVerifyPasswordText, &m_pNewCodeText, &m_pSureCodeText})
    if (*field) (*field)->setDelegate(self);
}

void LostPasswordViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  // Leaving the page stops the countdown and restores the button title, so a return to the page
  // can ask for a code at once.
  offNSTimer();
}

void LostPasswordViewController::touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::Event& event) {
  for (auto* field : {&m_pEmailText, &m_pVerifyPasswordText, &m_pNewCodeText, &m_pSureCodeText})
    if (*field) (*field)->resignFirstResponder();
  BasicViewController::touchesBegan(touches, event);
}

// ---- first stage: the code ----

bool LostPasswordViewController::checkEmail() {
  // A missing address and a malformed one get separate alerts, in that order.
  if (!m_pEmailText || platform::base::isMissingText(m_pEmailText->text())) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("Please input your registered email address."));
    return false;
  }
  if (!sureEmailStyle()) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("Please input a correct E-mail address."));
    return false;
  }
  return true;
}

void LostPasswordViewController::sendMsgToEmail() {
  if (!checkEmail()) return;
  // One request per countdown: the button asks again only once it has run out.
  if (m_pCodeTime) return;
  // The countdown starts before the request goes out, so a second tap while the request is still
  // in flight already stops at the check above.
  openNSTimer();
  Record parameters = {{"email", m_pEmailText->text()}};
  m_pProgressHUD.show(view());
  auto weak = weakAs<LostPasswordViewController>();
  Account::postRequestInfo(parameters, appConfig().getUserSendValidationCode(),
                           [weak](const Record& reply, const platform::net::Error&) {
                             if (auto self = weak.lock()) self->codeReplied(reply);
                           });
}

void LostPasswordViewController::restartSendEmail() {
  m_pRestartSend = 1;
  // The resend path goes through the same checks, so during a countdown it does nothing.
  sendMsgToEmail();
}

void LostPasswordViewController::codeReplied(const Record& reply) {
  m_pProgressHUD.hide();
  // The outcome is worked out once, and every case below reads it.
  const auto outcome = ReplyOutcome::of(reply, {});
  // No answer: the mail may still have gone out, and the countdown goes on.
  if (outcome.kind == ReplyOutcome::Case::Empty) return Account::showNetworkAlert();
  // Each reply replaces what an earlier one carried; the server normally sends no code at all.
  m_pRandomCode.reset();
  // With no randomCode in the reply the optional stays empty, and sendVerifyPassword then leaves
  // the code to the server.
  if (!platform::base::isMissing(reply, "randomCode")) m_pRandomCode = platform::base::textOf(reply, "randomCode");
  // Every refusal says so: a silent one leaves the user waiting for a mail that never comes.
  const auto refused = ReplyShow::run([this] {
    // Stopping the countdown here lets the user ask again at once after a refusal.
    offNSTimer();
    ExamplesOfobjects::showMessageAlert(AlertText::key("This entry errors or registered mail does not exist"));
  });
  // An empty reply was already handled above, and a successful one needs no further step.
  showReply(outcome, nullptr, {.lapsed = refused, .refused = refused});
}

// ---- the countdown ----

void LostPasswordViewController::openNSTimer() {
  // A running countdown is never restarted from the top.
  if (m_pCodeTime) return;
  m_iTimeCount = kCountdownSeconds;
  auto weak = weakAs<LostPasswordViewController>();
  // Ticks every second on the main run loop; the closure holds only a weak pointer to the page.
  m_pCodeTime = platform::base::RunLoop::main().schedule(1.0, true, [weak] {
    if (auto self = weak.lock()) self->startAnimation();
  });
}

void LostPasswordViewController::startAnimation() {
  // Starting from N, the first tick shows N-1. At 1 the tick shows "0s", and offNSTimer at once
  // puts the code title back, so "1s" is the last number seen.
  --m_iTimeCount;
  if (n_pVerificationCodeBtn) n_pVerificationCodeBtn->setTitle(std::to_string(m_iTimeCount) + "s");
  if (m_iTimeCount <= 0) offNSTimer();
}

void LostPasswordViewController::offNSTimer() {
  // Calling this again does nothing, so the page may call it on every exit path.
  if (!m_pCodeTime) return;
  m_pCodeTime->invalidate();
  m_pCodeTime.reset();
  // Stopped early (a refusal, the page leaving, the code accepted) or run
  // out: either way the next tap may ask again.
  m_iTimeCount = 0;
  if (n_pVerificationCodeBtn) n_pVerificationCodeBtn->setTitle(localized(kCodeButtonTitle));
}

void LostPasswordViewController::sendVerifyPassword() {
  std::string code = m_pVerifyPasswordText ? m_pVerifyPasswordText->text() : std::string();
  if (platform::base::isMissingText(code)) {
    ExamplesOfobjects::showMessageAlert(AlertText::asIs("请输入验证码"));
    return;
  }
  // The code is compared here only if the server sent one; otherwise any non-missing code passes,
  // and the server judges it at the reset.
  if (m_pRandomCode && *m_pRandomCode != code) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("Wrong verification code."));
    return;
  }
  // The typed code is kept for the reset request, since the field is cleared on the way back.
  m_pTypedCode = code;
  m_pEmailText->resignFirstResponder();
  m_pVerifyPasswordText->resignFirstResponder();
  // Moving on stops the countdown, so going back to this stage may request a new code at once.
  offNSTimer();
  pushToChangeCode();
}

// ---- second stage: the new password ----

void LostPasswordViewController::pushToChangeCode() {
  if (!n_pVerificationView) return;
  // The second stage covers the page's bounds and is added on top, visible and opaque, before the
  // slide from the right.
  n_pVerificationView->setFrame(view()->bounds());
  n_pVerificationView->setHidden(false);
  n_pVerificationView->setAlpha(1);
  view()->addSubview(n_pVerificationView);
  slide(view(), platform::ui::TransitionSubtype::FromRight);
}

void LostPasswordViewController::backToCodeStage() {
  if (!n_pVerificationView) return;
  // The code and both password fields are emptied; the email stays, so the user may ask for a new
  // code.
  for (auto* field : {&m_pVerifyPasswordText, &m_pNewCodeText, &m_pSureCodeText})
    if (*field) {
      (*field)->resignFirstResponder();
      (*field)->setText("");
    }
  m_pTypedCode.clear();
  // The view is only hidden, not removed, which is why isChangeCodeStage also checks the hidden
  // flag.
  n_pVerificationView->setHidden(true);
  slide(view(), platform::ui::TransitionSubtype::FromLeft);
}

bool LostPasswordViewController::isChangeCodeStage() const {
  // Reports the second stage only when the view exists, is visible and has been added to a
  // superview.
  return n_pVerificationView && !n_pVerificationView->isHidden() && n_pVerificationView->superview();
}

void LostPasswordViewController::getLostPasswordData() {
  if (m_pNewCodeText) m_pNewCodeText->resignFirstResponder();
  if (m_pSureCodeText) m_pSureCodeText->resignFirstResponder();
  std::string password = m_pNewCodeText ? m_pNewCodeText->text() : std::string();
  std::string again = m_pSureCodeText ? m_pSureCodeText->text() : std::string();
  // The checks run in order: new password missing, repeat missing, mismatch, then format. The
  // format check reads only the new field, since both match by then.
  if (platform::base::isMissingText(password))
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Please enter your new password"));
  if (platform::base::isMissingText(again))
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Please re-enter your new password"));
  if (password != again) return ExamplesOfobjects::showMessageAlert(AlertText::key("Password inputs not identical."));
  if (!sureUserCodeStyle())
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Password allows 6~16 digits or letters."));

  // Only the MD5 of the new password is sent, along with the email as typed and the code kept from
  // the first stage.
  Record parameters = {{"password", UICustommMd5::md5(password)},
                       {"email", m_pEmailText ? m_pEmailText->text() : std::string()},
                       {"validationCode", m_pTypedCode}};
  m_pProgressHUD.show(view());
  auto weak = weakAs<LostPasswordViewController>();
  Account::postRequestInfo(parameters, appConfig().getUserResetUserPwd(),
                           [weak](const Record& reply, const platform::net::Error&) {
                             if (auto self = weak.lock()) self->resetReplied(reply);
                           });
}

void LostPasswordViewController::resetReplied(const Record& reply) {
  m_pProgressHUD.hide();
  // The server judged the code (wrong, spent or expired): say why, and let
  // the user type it again or ask for a new one.
  const auto refused = ReplyShow::run([this](const ReplyOutcome& outcome) {
    // Shows the server's message when it sent one and the fixed failure text otherwise, then
    // returns to the code stage.
    ExamplesOfobjects::showMessageAlert(AlertText::fromServer(outcome.message, "Failed to change password."));
    backToCodeStage();
  });
  // A reply that showReply accepts closes the page; an empty one shows the network alert.
  if (showReply(ReplyOutcome::of(reply, {}), nullptr,
                {.empty = ReplyShow::networkAlert(), .lapsed = refused, .refused = refused}))
    backToFatherView();
}

// ---- small operations ----

bool LostPasswordViewController::sureEmailStyle() const {
  return m_pEmailText && AccountInputRules::isEmail(m_pEmailText->text());
}

bool LostPasswordViewController::sureUserCodeStyle() const {
  return m_pNewCodeText && AccountInputRules::isPassword(m_pNewCodeText->text());
}

void LostPasswordViewController::textFieldDoneEditing(platform::ui::TextField& field) { field.resignFirstResponder(); }

void LostPasswordViewController::backToFatherView() {
  // Pops the whole stack to its root, so the login page that pushed this page goes too.
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}
