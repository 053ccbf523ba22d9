#pragma once
// Password recovery, in two stages on one page. First the user gives the
// account's e-mail address and asks for a verification code, which the server
// mails; the code button then counts down 9 seconds before it asks again.
// The user types the code from the mail and goes on to the second stage,
// which slides in over the first: the new password twice. The reset sends the
// new password's digest with the address and the typed code; the server alone
// judges the code (single use, expiring). Only when a code reply itself
// carries a code does the page compare it on the device, and it keeps such a
// code in memory for this page only. A refused reset brings the first stage
// back, so that the code can be typed again or a new one asked for.
//
// Fields, buttons and the second stage come from the interface file named
// after the class. The login page pushes the page onto its own navigation
// controller; no login is needed. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/run_loop.h"
#include "platform/ui/text_field.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/app/UserCenterForms.h"

namespace platform::ui {
class Button;
class ImageView;
}  // namespace platform::ui

class LostPasswordViewController : public BasicViewController, public platform::ui::TextFieldDelegate {
 public:
  // Seconds the code button waits after a request.
  static constexpr int kCountdownSeconds = 9;

  LostPasswordViewController();
  ~LostPasswordViewController() override;
  std::string className() const override { return "LostPasswordViewController"; }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  // A touch on the page's background puts the keyboard away.
  void touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

  // ---- actions of the interface file ----

  // Asks the server to mail a code to the address, unless a countdown runs.
  void sendMsgToEmail();
  // The same, remembering that the user asked again: a refusal is then shown.
  void restartSendEmail();
  // Checks the typed code (where the page can) and shows the second stage.
  void sendVerifyPassword();
  // Checks the new password twice and sends the reset.
  void getLostPasswordData();
  void textFieldDoneEditing(platform::ui::TextField& field);

  // ---- the countdown on the code button ----

  // Starts the 1-second timer from 9 unless one runs.
  void openNSTimer();
  // Stops the timer; the button reads "获取验证码" again.
  void offNSTimer();
  // One tick: the button shows the seconds left; at 0 the countdown stops.
  void startAnimation();
  int timeCount() const { return m_iTimeCount; }

  // The second stage slides in from the right over the page.
  void pushToChangeCode();
  // The first stage again, the typed code and passwords cleared.
  void backToCodeStage();
  bool isChangeCodeStage() const;

  bool sureEmailStyle() const;
  bool sureUserCodeStyle() const;
  // Leaves for the root of the navigation controller (the login page when it
  // was presented, the home grid when it was pushed on the main one).
  void backToFatherView() override;

 private:
  bool checkEmail();
  void codeReplied(const platform::base::Record& reply);
  void resetReplied(const platform::base::Record& reply);

  // From the interface file.
  std::shared_ptr<platform::ui::TextField> m_pEmailText;
  std::shared_ptr<platform::ui::Button> n_pVerificationCodeBtn;
  std::shared_ptr<platform::ui::TextField> m_pVerifyPasswordText;
  std::shared_ptr<platform::ui::Button> n_pNextBtn;
  std::shared_ptr<platform::ui::View> n_pVerificationView;
  std::shared_ptr<platform::ui::TextField> m_pNewCodeText;
  std::shared_ptr<platform::ui::TextField> m_pSureCodeText;
  std::shared_ptr<platform::ui::Button> submitBtn;
  std::shared_ptr<platform::ui::ImageView> m_pVerificationNumImg;
  std::shared_ptr<platform::ui::ImageView> m_pChangeCOdeImg;

  int m_iTimeCount = kCountdownSeconds;
  platform::base::TimerRef m_pCodeTime;
  int m_pRestartSend = 0;
  // A code that a code reply carried, if any: compared on the device, never stored.
  std::optional<std::string> m_pRandomCode;
  // The code the user typed when going on; the reset sends it.
  std::string m_pTypedCode;
  usercenter::WaitOverlay m_pProgressHUD;
};
