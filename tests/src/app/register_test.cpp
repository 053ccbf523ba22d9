// Registration, driven by a finger: the form's checks in their order, the
// phone field's filter, and the registration with the login that follows it
// against the stand-in server (and a scripted one where the login fails).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/window.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/Utility/Customm/Widgets/CustomTextField.h"
#include "src/app/LoginViewController.h"
#include "src/app/RegisterViewController.h"
#include "src/app/UserCenterForms.h"
#include "tests/src/app/support/form_test.h"
#include "tests/support/fake_http_server.h"

namespace hesha::test {
namespace {

// The text the page shows while a request is out; submit waits for it to go.
constexpr const char* kPleaseWait = "Please wait...";

// The page below registration: a login page as far as registration can tell.
class LoginStandIn : public platform::ui::ViewController, public RegisterDelegate {
 public:
  // Counts each hand-back and pops the registration page, as a login page below would.
  void backToFatherView() override {
    ++handedBack;
    if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
  }
  int handedBack = 0;
};

struct Form {
  std::string name, password, again, phone, email;
};

class RegisterTest : public FormTest {
 protected:
  void open(bool withDelegate = true) {
    login_ = std::make_shared<LoginStandIn>();
    page_ = std::make_shared<RegisterViewController>();
    if (withDelegate) page_->setRegisterdelegate(login_);
    nav_ = std::make_shared<platform::ui::NavigationController>(login_);
    window()->setRootViewController(nav_);
    nav_->pushViewController(page_, false);
    drain();
    layout();
  }
  void enter(const Form& form) {
    fill(page_->userNameField(), form.name);
    fill(page_->passwordField(), form.password);
    fill(page_->confirmationField(), form.again);
    fill(page_->phoneField(), form.phone);
    fill(page_->emailField(), form.email);
  }
  // Both ASSERTs end only this helper, so a caller keeps going after a failed tap or a request
  // that never finishes.
  void submit() {
    ASSERT_TRUE(tapButton("Register"));
    ASSERT_TRUE(waitFor([&] { return !sees(kPleaseWait); }));
  }

  std::shared_ptr<LoginStandIn> login_;
  std::shared_ptr<RegisterViewController> page_;
  std::shared_ptr<platform::ui::NavigationController> nav_;
};

// Every row shows its separator alike: no field, white or clear, paints over it.
TEST_F(RegisterTest, EveryRowShowsItsWholeSeparator) {
  open();
  const std::shared_ptr<CustomTextField> fields[] = {page_->userNameField(), page_->passwordField(),
                                                     page_->confirmationField(), page_->phoneField(),
                                                     page_->emailField()};
  for (const auto& field : fields) {
    ASSERT_TRUE(field);
    SCOPED_TRACE(field->placeholder());
    std::shared_ptr<platform::ui::TableViewCell> cell;
    // Climbs from the field to the nearest enclosing cell, then from that cell to its table.
    for (auto up = field->superview(); up && !cell; up = up->superview())
      cell = std::dynamic_pointer_cast<platform::ui::TableViewCell>(up);
    ASSERT_TRUE(cell);
    auto table = std::dynamic_pointer_cast<platform::ui::TableView>(cell->superview());
    for (auto up = cell->superview(); up && !table; up = up->superview())
      table = std::dynamic_pointer_cast<platform::ui::TableView>(up);
    ASSERT_TRUE(table);
    // What of the field shows: its frame within every view on the way up that clips.
    auto shown = field->convert(field->bounds(), cell.get());
    // Intersects the field's frame with the bounds of each clipping view between it and the cell,
    // all in the cell's coordinates.
    for (auto up = field->superview(); up && up != cell; up = up->superview())
      if (up->clipsToBounds()) shown = shown.intersection(up->convert(up->bounds(), cell.get()));
    const auto b = cell->bounds();
    // The separator is the 0.5-point band at the cell's foot, running from the table's inset to
    // the right edge less that inset.
    const platform::base::Rect separator{table->separatorInset(), b.height() - 0.5, b.width() - table->separatorInset(),
                                         0.5};
    EXPECT_FALSE(shown.intersects(separator)) << "the field reaches " << shown.maxY() << " of " << b.height();
  }
}

// The five placeholders start at one column, past every caption, and the
// fields end within the row.
TEST_F(RegisterTest, ThePlaceholdersStartAtOneColumnPastEveryCaption) {
  open();
  const std::shared_ptr<CustomTextField> fields[] = {page_->userNameField(), page_->passwordField(),
                                                     page_->confirmationField(), page_->phoneField(),
                                                     page_->emailField()};
  // The first field's placeholder start sets the column that every other field must match.
  std::optional<double> column;
  for (const auto& field : fields) {
    ASSERT_TRUE(field);
    SCOPED_TRACE(field->placeholder());
    std::shared_ptr<platform::ui::TableViewCell> cell;
    for (auto up = field->superview(); up && !cell; up = up->superview())
      cell = std::dynamic_pointer_cast<platform::ui::TableViewCell>(up);
    ASSERT_TRUE(cell);
    const double starts = field->convert(field->placeholderRectForBounds(field->bounds()), nullptr).minX();
    if (!column) column = starts;
    EXPECT_DOUBLE_EQ(starts, *column);
    const auto caption = cell->textLabel();
    const auto captionAt = caption->convert(caption->bounds(), nullptr);
    // The caption is measured as it would fit unwrapped in 1000 points, so the field must begin
    // past the caption's text, not just past its label frame.
    const double captionEnds = captionAt.minX() + caption->sizeThatFits({1000, captionAt.height()}).width;
    EXPECT_GT(field->convert(field->bounds(), nullptr).minX(), captionEnds) << caption->text();
    EXPECT_LE(field->convert(field->bounds(), nullptr).maxX(), cell->convert(cell->bounds(), nullptr).maxX());
  }
}

TEST_F(RegisterTest, TheFormIsCheckedInOrderAndNothingIsSentUntilItIsSound) {
  struct Case {
    Form form;
    const char* message;
  };
  // The cases show the order: name present, password present, password form, confirmation present,
  // the two passwords alike, then the phone number; the name's length and the e-mail are checked
  // after the phone. "abc_12" passes the form check, while "abc-123" and a 17-character password
  // fail it.
  const Case cases[] = {
      {{"", "", "", "", ""}, "Please input user name."},
      {{"null", "", "", "", ""}, "Please input a password."},  // "null" is a name like any other
      {{"walker", "abc-123", "", "", ""}, "Password allows 6~16 digits or letters."},
      {{"walker", "abcdefghij1234567", "", "", ""}, "Password allows 6~16 digits or letters."},
      {{"walker", "abc_12", "", "", ""}, "Please input password again to confirm."},
      {{"walker", "abc_12", "abc_13", "", ""}, "Password inputs not identical."},
      // The length of the name is checked only after the phone number.
      {{"abcdefghijk", "abc_12", "abc_12", "", ""}, "Wrong mobile number."},
      {{"abcdefghijk", "abc_12", "abc_12", "13700000001", "a@b.cn"}, "用户名太长，请输入1~10个字符"},
      {{"walker", "abc_12", "abc_12", "13700000001", ""}, "Please input a correct E-mail address."},
      {{"walker", "abc_12", "abc_12", "1370000000", "a@b.cn"}, "Wrong mobile number."},
      {{"walker", "abc_12", "abc_12", "13700000001", "a@b"}, "Please input a correct E-mail address."},
  };
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    enter(c.form);
    ASSERT_TRUE(tapButton("Register"));
    // No request goes out for a form that fails a check.
    EXPECT_FALSE(sees(kPleaseWait));
    EXPECT_EQ(alertMessage(), c.message);
    // Dismisses the alert before the next case types over the same form.
    ASSERT_TRUE(answerAlert());
  }
}

TEST_F(RegisterTest, ThePhoneFieldTakesDigitsOnly) {
  open();
  fill(page_->phoneField(), "138");
  // A letter typed into the phone field is refused with an alert, and the text stays as it was.
  finger().type("a");
  EXPECT_EQ(alertMessage(), "Wrong mobile number.");
  ASSERT_TRUE(answerAlert());
  EXPECT_EQ(page_->phoneField()->text(), "138");
  fill(page_->userNameField(), "a b");  // other fields take anything
  EXPECT_EQ(page_->userNameField()->text(), "a b");
  EXPECT_FALSE(alertMessage());
}

TEST_F(RegisterTest, ARegisteredAccountIsLoggedInAndKeptWithTheTypedPhoneAndAddress) {
  // Another user is logged in first, so the test can see the session switch to the new account.
  logIn("1002");  // whoever was logged in before
  open();
  // Ten characters is the longest name there is room for.
  enter({"walker2025", "walk_2025", "walk_2025", "13700000001", "walker@hesha-city.cn"});
  submit();
  ASSERT_TRUE(waitFor([&] { return login_->handedBack == 1; }));
  EXPECT_FALSE(alertMessage());
  EXPECT_TRUE(ExamplesOfobjects::getUserLogin());
  EXPECT_NE(LocalCfg::getUserID(), "1002");
  EXPECT_EQ(LocalCfg::getLoginName(), "walker2025");
  EXPECT_EQ(LocalCfg::getUserName(), "walker2025");
  EXPECT_EQ(LocalCfg::getUserLoginPhone(), "13700000001");
  EXPECT_EQ(LocalCfg::getUserLoginEmail(), "walker@hesha-city.cn");
  // After registration the new account is logged in, and its name, phone and e-mail are stored,
  // but not its password.
  EXPECT_FALSE(LocalCfg::getUserCode()) << "no password is kept on the device";

  // The session is the new account's: its profile can be changed.
  EXPECT_TRUE(Account::isSuccess(
      callServer("Hesha_User_EditUser", {{"TEL", "13700000002"}, {"email", "walker@hesha-city.cn"}})));
  // And it logs in again with its password.
  EXPECT_TRUE(Account::isSuccess(
      callServer("Hesha_User_Login", {{"loginName", "walker2025"}, {"password", UICustommMd5::md5("walk_2025")}})));
}

TEST_F(RegisterTest, WithoutADelegateTheLoginPageBelowIsToldAllTheSame) {
  open(false);
  enter({"walker", "walk_2025", "walk_2025", "13700000001", "walker@hesha-city.cn"});
  submit();
  ASSERT_TRUE(waitFor([&] { return login_->handedBack == 1; }));
}

TEST_F(RegisterTest, ARefusedRegistrationShowsTheServersReasonAndChangesNothing) {
  logIn("1002");
  open();
  enter({"hesha", "walk_2025", "walk_2025", "13700000001", "walker@hesha-city.cn"});
  submit();
  EXPECT_EQ(waitForAlert(), "该用户名已被注册");
  EXPECT_EQ(LocalCfg::getUserID(), "1002");
  EXPECT_EQ(login_->handedBack, 0);
}

TEST_F(RegisterTest, WhenTheLoginAfterRegistrationFailsNobodyIsLoggedIn) {
  FakeHttpServer fake;
  auto path = [&](const char* key) { return "/hesha/" + platform::base::textOf(config(), key); };
  // Registration always succeeds here; only the login reply changes from case to case.
  fake.on(path("Hesha_User_Register"), FakeReply::json(R"({"success":1,"message":"ok"})"));
  config_["HttpServerUserAddr"] = fake.baseUrl() + "hesha";
  // Rebuilt after the address changes, so that requests go to the fake server.
  reinstallFactory();
  struct Case {
    const char* login;
    const char* alert;
  } cases[] = {
      {R"({"success":false,"message":"no"})", "Wrong password, or this account does not exist."},
      // A success that names no account the app can keep logs nobody in either.
      {R"({"success":1,"result":{"userId":"四〇四"}})", "Network failure. Please try later."},
      {R"({"success":1,"message":"账号数据异常","result":null})", "账号数据异常"},
  };
  // Each case logs user 1002 in and opens a fresh page; afterwards nobody may be logged in, not
  // even 1002.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.login);
    fake.on(path("Hesha_User_Login"), FakeReply::json(c.login));
    logIn("1002");
    open();
    enter({"walker", "walk_2025", "walk_2025", "13700000001", "walker@hesha-city.cn"});
    submit();
    // Waits for both the end of the request and the alert, since the alert follows the login
    // reply.
    ASSERT_TRUE(waitFor([&] { return !sees(kPleaseWait) && alertMessage().has_value(); }));
    EXPECT_EQ(alertMessage(), c.alert);
    EXPECT_FALSE(ExamplesOfobjects::getUserLogin());
    EXPECT_EQ(nav_->topViewController(), page_) << "the page stays with its texts";
    EXPECT_EQ(page_->userNameField()->text(), "walker");
    ASSERT_TRUE(answerAlert());
  }

  auto sent = fake.requests();
  // Each case sends one registration and one login, six requests in all. Only the first pair is
  // checked: the registration at index 0 and its login at index 1.
  ASSERT_EQ(sent.size(), 2 * std::size(cases));
  EXPECT_EQ(sent[0].formValue("loginName"), "walker");
  // Both requests carry the MD5 of the password, not the password itself.
  EXPECT_EQ(sent[0].formValue("password"), UICustommMd5::md5("walk_2025"));
  EXPECT_EQ(sent[0].formValue("TEL"), "13700000001");
  EXPECT_EQ(sent[0].formValue("email"), "walker@hesha-city.cn");
  EXPECT_EQ(sent[1].formValue("platType"), "I");
  EXPECT_EQ(sent[1].formValue("deviceId"), LocalCfg::getUUID_MD5());
  EXPECT_EQ(sent[1].formValue("password"), UICustommMd5::md5("walk_2025"));
}

TEST_F(RegisterTest, ALoginPagePushedOnTheMainStackStaysInFrontWithTheNewUserLoggedIn) {
  registerUserCenterFormScreens();
  auto login = std::make_shared<LoginViewController>();
  nav_ = show(login);
  // Uses the real login page, whose Register button opens registration with that login page as its
  // delegate.
  ASSERT_TRUE(tapButton("Register"));
  clock().advance(0.5);
  page_ = std::dynamic_pointer_cast<RegisterViewController>(nav_->topViewController());
  ASSERT_TRUE(page_) << "the login page opens registration";
  EXPECT_EQ(page_->registerdelegate(), login);
  enter({"walker", "walk_2025", "walk_2025", "13700000001", "walker@hesha-city.cn"});
  submit();
  // Once the new user is logged in, registration pops back to the login page, which stays in
  // front.
  ASSERT_TRUE(waitFor([&] { return nav_->topViewController() == login; }));
  EXPECT_TRUE(ExamplesOfobjects::getUserLogin());
  EXPECT_EQ(LocalCfg::getLoginName(), "walker");
}

}  // namespace
}  // namespace hesha::test
