#pragma once
// The login page: with an account of the city service (login name and
// password) or with a social-network account (Sina Weibo, QQ, Tencent Weibo)
// through ShareHelper; from here the user also opens registration and
// password recovery.
//
// A successful login stores the account record in the keychain (never the
// password: the server only ever sees its MD5), tells waiting screens with
// NoticeLoginSuccess and closes the page. A social-network login is only
// believed by the server with the network's access token: an account id
// alone logs nobody in.
//
// The page is either presented in a navigation controller of its own (the
// left menu) or pushed onto the main one (push jumps, lapsed logins);
// backToFatherView closes it either way. Its layout comes from
// resources/ui/LoginViewController.json. Main thread; replies and the share
// service's answers arrive on the main loop and reach the page only while it lives.
#include <memory>
#include <string>

#include "platform/base/record.h"
#include "platform/ui/text_field.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ShareHelper.h"
#include "src/roles/Notices.h"

namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui
struct SignedInUser;

// Every successful login on this page posts kNoticeLoginSuccess (src/roles/Notices.h).

// What the registration page calls back once it has logged the new user in.
class RegisterDelegate {
 public:
  virtual ~RegisterDelegate() = default;
  virtual void backToFatherView() = 0;
};

// A screen that reports to a RegisterDelegate (the registration page).
class RegisterDelegateTarget {
 public:
  virtual ~RegisterDelegateTarget() = default;
  virtual void setRegisterDelegate(std::weak_ptr<RegisterDelegate> delegate) = 0;
};

class LoginViewController : public BasicViewController, public RegisterDelegate, public ShareHelperDelegate {
 public:
  // Social-network buttons of the interface file, by tag.
  static constexpr int kSinaWeiboTag = 300;
  static constexpr int kQQTag = 301;
  static constexpr int kTencentWeiboTag = 302;

  LoginViewController();
  ~LoginViewController() override;
  std::string className() const override { return "LoginViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  // A touch on the page's background puts the keyboard away.
  void touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

  // ---- actions (the interface file connects the controls) ----

  // The account login.
  void getLoginData();
  void pushToRegisterPage();
  void pushToLostPasswordPage();
  // Starts the social-network login for the button's tag; other tags do nothing.
  void getOtherLogin(int tag);
  void textFieldDoneEditing(platform::ui::TextField& field);

  // Closes the page: a presented page goes with its navigation controller
  // (and whatever is stacked on it); a pushed one pops the top page. The
  // registration page calls it after its own login.
  void backToFatherView() override;

  // The score fetch through the dispatch method; kept for the score screen,
  // which nothing opens yet.
  void getTotalScore();

  // ---- ShareHelperDelegate ----
  void snsOauthSucceedData(const platform::base::Record& account, int platformMark) override;
  void snsOauthFailed() override;

  // The text fields (tests type into them through the finger).
  std::shared_ptr<platform::ui::TextField> userNameField() const { return m_pUserNameText; }
  std::shared_ptr<platform::ui::TextField> passwordField() const { return m_pPassWordText; }
  std::shared_ptr<ShareHelper> shareHelper() const { return shareHelper_; }

 private:
  // The parameters both logins send: device, platform, version and push channel.
  platform::base::Record deviceParameters() const;
  void getUserName();
  void saveUserLoginMsg(const SignedInUser& user);
  void saveOauthUserLoginMsg(const SignedInUser& user, const std::string& networkUserName);
  void showProgress();
  void hideProgress();
  void resignFields();
  std::weak_ptr<LoginViewController> weakSelf();

  std::shared_ptr<ShareHelper> shareHelper_;
  std::shared_ptr<platform::ui::TextField> m_pUserNameText;
  std::shared_ptr<platform::ui::TextField> m_pPassWordText;
  std::shared_ptr<platform::ui::Label> n_pNameLab, n_pCodeLab, n_pUpLineLab, n_pDownLineLab;
  std::shared_ptr<platform::ui::Button> n_pLoginBtn, n_pRegisterBtn;
  std::unique_ptr<WaitOverlay> m_pProgressHUD = std::make_unique<WaitOverlay>();
};
