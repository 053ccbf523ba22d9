// Password recovery, driven by a finger against the stand-in server: the
// mailed code, the countdown on the code button, the server's judgement of
// the code at the reset, and the checks that stop a request before it goes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_field.h"
#include "server/citysim.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/app/LoginViewController.h"
#include "src/app/LostPasswordViewController.h"
#include "src/app/UserCenterForms.h"
#include "tests/src/app/support/form_test.h"
#include "tests/support/fake_http_server.h"

namespace hesha::test {
namespace {

using platform::base::Record;

constexpr const char* kMail = "citizen@hesha-city.cn";
// Text shown while a request is on its way; waitForReply takes its disappearance as the reply
// having come, and the check tests assert it never shows when a request is stopped early.
constexpr const char* kWait = "Please wait...";

class LostPasswordTest : public FormTest {
 protected:
  // Each test starts on an open recovery page; tests that need another route (through the login
  // page, or a fake server) replace page_ and nav_ afterwards.
  void SetUp() override {
    FormTest::SetUp();
    open();
  }
  void open() {
    page_ = std::make_shared<LostPasswordViewController>();
    nav_ = show(page_);
  }
  // Taps the code button with the address typed and waits for the server's answer.
  void askForCode(const std::string& address = kMail) {
    // The address is typed only while its field is on screen, so a later call on the second stage
    // taps with what the page already holds.
    if (field("Registered e-mail address")) fill("Registered e-mail address", address);
    ASSERT_TRUE(tapText("Get code"));
    waitForReply();
  }
  // A reply that never clears the waiting text fails the test here, through the assertion.
  void waitForReply() { ASSERT_TRUE(waitFor([&] { return !sees(kWait); })); }
  // Types the code, goes on, types the new password twice and submits.
  void reset(const std::string& code, const std::string& password) {
    fill("Verification code", code);
    ASSERT_TRUE(tapText("Next"));
    // The half second lets the page move to the second stage before its fields are looked up.
    clock().advance(0.5);
    ASSERT_TRUE(field("New password")) << "the second stage should show";
    fill("New password", password);
    fill("New password again", password);
    ASSERT_TRUE(tapText("Submit"));
    waitForReply();
  }
  bool logsIn(const std::string& password) {
    // The password goes hashed through the same MD5 helper the app uses, so a true result means
    // the server now holds that password for the user "hesha".
    return Account::isSuccess(
        callServer("Hesha_User_Login", {{"loginName", "hesha"}, {"password", UICustommMd5::md5(password)}}));
  }

  std::shared_ptr<LostPasswordViewController> page_;
  std::shared_ptr<platform::ui::NavigationController> nav_;
};

// Trace: 0.5 s after the reply the button still reads "Get code"; at 1.0 s it reads 8s, one less
// each second, 1s at 8.0 s, and "Get code" again at 9.0 s.
TEST_F(LostPasswordTest, CodeButtonCountsDownFromNineToZeroAndThenAsksAgain) {
  askForCode();
  EXPECT_EQ(server().mailbox().to(kMail).size(), 1u);
  clock().advance(0.5);
  EXPECT_TRUE(sees("Get code")) << "no change in the first second";
  for (int left = 8; left >= 1; --left) {
    // The first step is half a second so that every check falls on a whole second after the tap.
    clock().advance(left == 8 ? 0.5 : 1.0);
    EXPECT_TRUE(sees(std::to_string(left) + "s")) << left;
    if (left == 6) {
      ASSERT_TRUE(tapText("6s"));
      EXPECT_FALSE(sees(kWait)) << "a tap during the countdown sends nothing";
    }
  }
  clock().advance(1.0);
  EXPECT_TRUE(sees("Get code"));
  EXPECT_EQ(page_->timeCount(), 0);

  askForCode();
  EXPECT_EQ(server().mailbox().to(kMail).size(), 2u);
}

TEST_F(LostPasswordTest, TheMailedCodeResetsThePasswordAndThePageReturnsToTheRoot) {
  // Opened from a login page pushed on the main stack: the reset leaves both.
  registerUserCenterFormScreens();
  nav_ = show(std::make_shared<LoginViewController>());
  ASSERT_TRUE(tapButton("Forgot password?"));
  clock().advance(0.5);
  // The login page pushed the recovery page, so the test takes it from the top of the stack
  // instead of the one SetUp opened.
  page_ = std::dynamic_pointer_cast<LostPasswordViewController>(nav_->topViewController());
  ASSERT_TRUE(page_);
  askForCode();
  std::string code = mailedCode(kMail);
  ASSERT_EQ(code.size(), 16u);
  reset(code, "new_pass1");
  clock().advance(0.5);
  EXPECT_EQ(nav_->viewControllers().size(), 1u) << "back at the root page, the login page gone too";
  EXPECT_FALSE(alertMessage()) << "a successful reset says nothing";

  EXPECT_TRUE(logsIn("new_pass1"));
  EXPECT_FALSE(logsIn("hesha2024"));
  // The device's key-value store has no randomCode entry after the whole flow.
  EXPECT_FALSE(keyValue("randomCode")) << "no code is kept on the device";
}

TEST_F(LostPasswordTest, TheServerRefusesWrongAndExpiredCodesAndTheCodeStageComesBack) {
  struct Case {
    const char* what;
    double waitSeconds;  // between the mail and the reset
    std::string (*typed)(const std::string& mailed);
    const char* message;
  };
  // The first lambda always types a code unlike the mailed one; the second keeps the mailed code
  // as a prefix, so only a whole-text comparison refuses it; 3601 seconds is one second past an
  // hour.
  const Case cases[] = {
      {"wrong code", 0, [](const std::string& code) { return std::string(code == "000000" ? "111111" : "000000"); },
       "验证码错误"},
      {"code with more after it", 0, [](const std::string& code) { return code + "7"; }, "验证码错误"},
      {"expired code", 3601, [](const std::string& code) { return code; },
       "验证码无效或已过期，请重新获取"},  // the server's own text
  };
  fill("Registered e-mail address", kMail);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    askForCode();
    std::string code = mailedCode(kMail);
    ASSERT_EQ(code.size(), 16u);
    clock().advance(c.waitSeconds);
    reset(c.typed(code), "new_pass1");
    // Each refused code raises an alert carrying the server's text, which must match the case's
    // message exactly.
    EXPECT_EQ(waitForAlert(), c.message);
    ASSERT_TRUE(answerAlert("OK"));
    clock().advance(0.5);
    EXPECT_FALSE(field("New password")) << "the second stage has gone";
    auto codeField = field("Verification code");
    ASSERT_TRUE(codeField);
    EXPECT_EQ(codeField->text(), "");
    // The root and the recovery page are both still on the stack: a refusal leaves the page.
    EXPECT_EQ(nav_->viewControllers().size(), 2u);
  }
  // After three refused resets the seeded password still logs in.
  EXPECT_TRUE(logsIn("hesha2024")) << "the password is unchanged";
}

TEST_F(LostPasswordTest, ChecksStopARequestBeforeItIsSent) {
  struct Case {
    const char* email;
    const char* code;
    const char* button;
    const char* message;
  };
  // The literal texts "null" and "(null)" are refused just as empty fields are.
  const Case firstStage[] = {
      {"", "", "Get code", "Please input your registered email address."},
      {"null", "", "Get code", "Please input your registered email address."},
      {"citizen@hesha", "", "Get code", "Please input a correct E-mail address."},
      {kMail, "", "Next", "请输入验证码"},
      {kMail, "(null)", "Next", "请输入验证码"},
  };
  for (const auto& c : firstStage) {
    SCOPED_TRACE(std::string(c.button) + " " + c.email + "/" + c.code);
    fill("Registered e-mail address", c.email);
    fill("Verification code", c.code);
    ASSERT_TRUE(tapText(c.button));
    EXPECT_FALSE(sees(kWait));
    EXPECT_EQ(alertMessage(), c.message);
    ASSERT_TRUE(answerAlert());
  }

  // With no code from a reply, the device cannot judge one: the server will.
  // Next asks nothing of the address (the reset's reply speaks for it).
  fill("Registered e-mail address", "");
  // Any code passes Next when no reply carried one, even with the address emptied.
  fill("Verification code", "123456");
  ASSERT_TRUE(tapText("Next"));
  clock().advance(0.5);
  struct Password {
    const char* password;
    const char* again;
    const char* message;
  };
  // One case per check in the order the page makes them: empty, no repeat, mismatch, a character
  // other than a letter or digit, then five and seventeen characters, just outside the 6 to 16
  // range.
  const Password secondStage[] = {
      {"", "", "Please enter your new password."},
      {"abc_123", "", "Please re-enter your new password."},
      {"abc_123", "abc_124", "Password inputs not identical."},
      {"abc-123", "abc-123", "Password allows 6~16 digits or letters."},
      {"abc12", "abc12", "Password allows 6~16 digits or letters."},
      {"abcdefghij1234567", "abcdefghij1234567", "Password allows 6~16 digits or letters."},
  };
  for (const auto& c : secondStage) {
    SCOPED_TRACE(std::string(c.password) + "/" + c.again);
    fill("New password", c.password);
    fill("New password again", c.again);
    ASSERT_TRUE(tapText("Submit"));
    EXPECT_FALSE(sees(kWait));
    EXPECT_EQ(alertMessage(), c.message);
    ASSERT_TRUE(answerAlert());
  }
  // No case sent anything, so the server mailed no code at all.
  EXPECT_TRUE(server().mailbox().all().empty());
}

TEST_F(LostPasswordTest, ARefusedCodeRequestFreesTheButtonAndSaysWhyEveryTime) {
  const std::string refused = "This entry is wrong, or no account has this e-mail address.";
  // An address is sent only so many codes an hour (five), whether an account has it or not.
  for (int i = 0; i < 5; ++i) callServer("Hesha_User_SendValidationCode", {{"email", "nobody@hesha-city.cn"}});
  askForCode("nobody@hesha-city.cn");
  EXPECT_EQ(alertMessage(), refused) << "the first refusal speaks too";
  ASSERT_TRUE(answerAlert());
  EXPECT_TRUE(sees("Get code")) << "the countdown has stopped";
  // Asked again at once: the refusal left no countdown holding the button.
  askForCode();  // at once, to a known address
  EXPECT_FALSE(alertMessage());
  EXPECT_EQ(server().mailbox().to(kMail).size(), 1u);

  // Nine seconds outlasts the countdown the accepted request started, so the resend link sends
  // again.
  clock().advance(9);
  fill("Registered e-mail address", "nobody@hesha-city.cn");
  ASSERT_TRUE(tapText("No mail? Send the code again"));
  waitForReply();
  EXPECT_EQ(alertMessage(), refused);
}

TEST_F(LostPasswordTest, ACodeThatAReplyCarriesIsComparedOnTheDeviceAndNeverStored) {
  FakeHttpServer fake;
  fake.on("/hesha/" + platform::base::textOf(config(), "Hesha_User_SendValidationCode"),
          FakeReply::json(R"({"success":1,"randomCode":"482913"})"));
  // The page's user-service address points at the fake server, and the factory is rebuilt and the
  // page reopened so the new page sends there.
  config_["HttpServerUserAddr"] = fake.baseUrl() + "hesha";
  reinstallFactory();
  open();

  askForCode();
  // "4829130" starts with the right code, so it is refused only by a comparison of the whole text.
  for (const char* wrong : {"111111", "4829130"}) {
    SCOPED_TRACE(wrong);
    fill("Verification code", wrong);
    ASSERT_TRUE(tapText("Next"));
    EXPECT_EQ(alertMessage(), "Wrong verification code.");
    ASSERT_TRUE(answerAlert());
    EXPECT_FALSE(field("New password"));
  }

  fill("Verification code", "482913");
  ASSERT_TRUE(tapText("Next"));
  clock().advance(0.5);
  EXPECT_TRUE(field("New password"));
  // The matching code opened the second stage without leaving a randomCode entry on the device.
  EXPECT_FALSE(keyValue("randomCode"));
}

}  // namespace
}  // namespace hesha::test
