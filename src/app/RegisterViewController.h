#pragma once
// The registration form: user name, password twice, mobile number and e-mail
// address in a table of three sections, checked on the device, then sent. A
// registration the server accepts logs out whoever was logged in and logs in
// with the new account at once; the account record then goes to the keychain
// and the page hands back to the login page that opened it (its
// RegisterDelegate), which closes the login flow or pops this page.
//
// The table and the submit button come from the interface file named after
// the class; the page makes the five fields itself, each with its row's cell,
// and keeps them while it lives. The login page pushes a new page onto its own
// navigation controller each time. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/record.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"
#include "src/app/LoginViewController.h"
#include "src/app/UserCenterForms.h"

namespace platform::ui {
class Button;
}
class CustomTextField;

class RegisterViewController : public platform::ui::ViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate,
                               public platform::ui::TextFieldDelegate,
                               public RegisterDelegateTarget {
 public:
  static constexpr double kRowHeight = 45;
  // The longest user name the form takes, in characters.
  static constexpr size_t kMaxUserNameLength = 10;

  RegisterViewController();
  std::string className() const override { return "RegisterViewController"; }

  void viewDidLoad() override;

  // The submit button: checks the form in order, the first failing check
  // says why; a sound form is registered.
  void getRegisterData();
  bool sureUserCodeStyle() const;
  bool sureEmailStyle() const;
  // A mainland mobile number; the form itself checks only its length.
  bool surePhoneNumStyle() const;
  // Sends the registration, then (accepted) the login.
  void getRegister();
  void loginData();
  // Keeps the new account in the keychain with the typed phone and address.
  void writeRegisterData(const std::string& userId);
  // The back item: pops this page.
  void backToFatherView();
  void textFieldDoneEditing(platform::ui::TextField& field);

  // The login page that opened registration (RegisterDelegate, declared with
  // the login page): told once the new account is logged in.
  std::shared_ptr<RegisterDelegate> registerdelegate() const { return registerdelegate_.lock(); }
  void setRegisterdelegate(std::weak_ptr<RegisterDelegate> delegate) { registerdelegate_ = std::move(delegate); }
  void setRegisterDelegate(std::weak_ptr<RegisterDelegate> delegate) override { setRegisterdelegate(std::move(delegate)); }

  // The fields, made with their cells (null until the table has asked for their row).
  std::shared_ptr<CustomTextField> userNameField() const { return m_pUserNameText; }
  std::shared_ptr<CustomTextField> passwordField() const { return m_pUserCodeText; }
  std::shared_ptr<CustomTextField> confirmationField() const { return m_pSureCodeText; }
  std::shared_ptr<CustomTextField> phoneField() const { return m_pPhoneNumText; }
  std::shared_ptr<CustomTextField> emailField() const { return m_pEmailAddText; }

  // ---- the form's table ----
  int numberOfSectionsInTableView(platform::ui::TableView& table) override;
  int numberOfRowsInSection(platform::ui::TableView& table, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                     const platform::ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(platform::ui::TableView& table, const platform::ui::IndexPath& indexPath) override;

  // ---- the fields ----
  // The phone field takes digits only (and the line feed): anything else is refused with a message.
  bool textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                       const std::string& replacement) override;
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

 private:
  std::shared_ptr<CustomTextField>& fieldForRow(const platform::ui::IndexPath& indexPath);
  std::string textOf(const std::shared_ptr<CustomTextField>& field) const;
  void registerReplied(const platform::base::Record& reply);
  void loginReplied(const platform::base::Record& reply);
  // The login page goes back; with no delegate the page closes the login flow itself.
  void handBack();

  std::shared_ptr<platform::ui::TableView> m_pRegisterTable;
  std::shared_ptr<platform::ui::Button> n_pSubmitBtn;
  std::shared_ptr<CustomTextField> m_pUserNameText;
  std::shared_ptr<CustomTextField> m_pUserCodeText;
  std::shared_ptr<CustomTextField> m_pSureCodeText;
  std::shared_ptr<CustomTextField> m_pPhoneNumText;
  std::shared_ptr<CustomTextField> m_pEmailAddText;
  std::weak_ptr<RegisterDelegate> registerdelegate_;
  usercenter::WaitOverlay m_pProgressHUD;
};
