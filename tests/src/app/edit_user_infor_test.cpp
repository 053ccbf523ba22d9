// The profile page, driven by a finger with a logged-in session on the
// stand-in server: the checks of "Done", the change the server accepts or
// refuses, and the question before leaving with unsent changes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/render/text_layout.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/window.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/app/DragBackGuard.h"
#include "src/app/EditUserInforViewController.h"
#include "tests/src/app/support/form_test.h"

namespace hesha::test {
namespace {

// The number has 11 digits, the length Done accepts.
constexpr const char* kPhone = "13800571001";
constexpr const char* kMail = "citizen@hesha-city.cn";
// This question is the one compared verbatim wherever leaving is expected to ask first.
constexpr const char* kAsk = "您已修改了个人信息，确定不提交离开吗？";

class EditUserInforTest : public FormTest {
 protected:
  // The login sends the MD5 of the password, then saveUserCode writes the record the page shows:
  // login name, user name, id 1001, phone and mail.
  void SetUp() override {
    FormTest::SetUp();
    // A session on the server and the record a login leaves on the device.
    ASSERT_TRUE(Account::isSuccess(
        callServer("Hesha_User_Login", {{"loginName", "hesha"}, {"password", UICustommMd5::md5("hesha2024")}})));
    LocalCfg::saveUserCode("", "hesha", "禾沙市民", "1001", kPhone, kMail);
  }
  // Each call builds a new page in a new navigation controller, so every loop case starts again
  // from the stored record.
  void open() {
    page_ = std::make_shared<EditUserInforViewController>();
    nav_ = show(page_);
  }
  // "Please wait..." stays up while the request runs. Waiting for it to go makes the reply's alert
  // the next one to read.
  void done() {
    ASSERT_TRUE(tapButton("Done"));
    ASSERT_TRUE(waitFor([&] { return !sees("Please wait..."); }));
  }
  // Half a second lets the pop animation finish before the stack is counted; one controller left
  // means the page has gone.
  bool left() {
    clock().advance(0.5);
    return nav_->viewControllers().size() == 1;
  }

  std::shared_ptr<EditUserInforViewController> page_;
  std::shared_ptr<platform::ui::NavigationController> nav_;
};

TEST_F(EditUserInforTest, ShowsTheRecordAndIsThePageInFrontWhileItShows) {
  open();
  EXPECT_TRUE(sees("hesha"));
  EXPECT_EQ(page_->phoneField()->text(), kPhone);
  EXPECT_EQ(page_->emailField()->text(), kMail);
  // While the page shows, it is held as m_pPushpage, the page in front, and leaving clears it back
  // to nullptr.
  EXPECT_EQ(ExamplesOfobjects::isCanCommit()->m_pPushpage(), page_);
  ASSERT_TRUE(tapButton("Back"));
  EXPECT_TRUE(left());
  EXPECT_EQ(ExamplesOfobjects::isCanCommit()->m_pPushpage(), nullptr);
}

// The three values start at one column, clear of the longest caption.
TEST_F(EditUserInforTest, TheValuesStartAtOneColumnAfterTheCaptions) {
  open();
  // layout() settles the cells so their frames can be read.
  layout();
  auto table = std::dynamic_pointer_cast<platform::ui::TableView>(page_->view()->subviews().front());
  ASSERT_TRUE(table);
  const int tags[] = {EditUserInforViewController::kLoginNameTag, EditUserInforViewController::kPhoneTag,
                      EditUserInforViewController::kEmailTag};
  std::vector<double> starts;
  double captionsEnd = 0;
  for (int row = 0; row < 3; ++row) {
    auto cell = table->cellForRowAtIndexPath({0, row});
    ASSERT_TRUE(cell) << row;
    auto value = cell->contentView()->viewWithTag(tags[row]);
    ASSERT_TRUE(value) << row;
    // Converting to nullptr gives window coordinates, so rows at different heights are compared by
    // x alone.
    starts.push_back(value->convert(value->bounds(), nullptr).minX());
    auto caption = cell->textLabel();
    const auto at = caption->convert(caption->bounds(), nullptr);
    captionsEnd =
        std::max(captionsEnd, at.minX() + platform::render::measureText(caption->text(), caption->font()).width);
  }
  EXPECT_EQ(starts[1], starts[0]) << "the mobile number under the login name";
  EXPECT_EQ(starts[2], starts[0]) << "the e-mail address under the login name";
  EXPECT_LT(captionsEnd, starts[0]);
}

TEST_F(EditUserInforTest, DoneChecksBothValuesBeforeAnythingIsSent) {
  struct Case {
    const char* storedPhone;
    const char* phone;
    const char* email;
    const char* message;
  };
  // An unchanged valid record gets the "not yet edited" message, but an unchanged 5-digit stored
  // number still fails the number check. Ten digits and an empty number fail too, and the mail
  // check rejects an empty address and one with no dot after the @.
  const Case cases[] = {
      {kPhone, kPhone, kMail, "您尚未修改个人资料，请先编辑，谢谢！"},
      {"12345", "12345", kMail, "Wrong mobile number."},  // a stored number that is not 11 digits
      {kPhone, "", kMail, "Wrong mobile number."},
      {kPhone, "1390000000", kMail, "Wrong mobile number."},
      {kPhone, kPhone, "", "Please input a correct E-mail address."},
      {kPhone, kPhone, "citizen@hesha", "Please input a correct E-mail address."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.phone) + " " + c.email);
    LocalCfg::saveUserCode("", "hesha", "禾沙市民", "1001", c.storedPhone, kMail);
    open();
    fill(page_->phoneField(), c.phone);
    fill(page_->emailField(), c.email);
    ASSERT_TRUE(tapButton("Done"));
    // The wait indicator never appears, which shows that nothing was sent.
    EXPECT_FALSE(sees("Please wait..."));
    EXPECT_EQ(alertMessage(), c.message);
    // Dismissing the alert lets the next case open its page with no alert up.
    ASSERT_TRUE(answerAlert());
  }
}

TEST_F(EditUserInforTest, AnAcceptedChangeIsKeptAndLeavingNoLongerAsks) {
  open();
  fill(page_->phoneField(), "13900000009");
  done();
  EXPECT_EQ(waitForAlert(), "个人资料修改成功");
  ASSERT_TRUE(answerAlert());
  // Only the phone changes; the rest of the saved record stays as the login left it.
  EXPECT_EQ(LocalCfg::getUserLoginPhone(), "13900000009");
  EXPECT_EQ(LocalCfg::getUserLoginEmail(), kMail);
  EXPECT_EQ(LocalCfg::getLoginName(), "hesha");
  EXPECT_EQ(LocalCfg::getUserName(), "禾沙市民");
  EXPECT_EQ(LocalCfg::getUserID(), "1001");
  EXPECT_EQ(nav_->topViewController(), page_) << "the page stays open";

  ASSERT_TRUE(tapButton("Back"));
  // After an accepted change the fields match the saved record again, so Back leaves without the
  // question.
  EXPECT_FALSE(alertMessage());
  EXPECT_TRUE(left());
}

TEST_F(EditUserInforTest, ARefusedChangeLeavesTheRecordAndLeavingAsksAgain) {
  open();
  fill(page_->emailField(), "xiaoming@hesha-city.cn");  // another account's address
  done();
  EXPECT_EQ(waitForAlert(), "该邮箱已被其他账号使用");
  ASSERT_TRUE(answerAlert());
  // The record keeps the old mail, so the typed address still differs and Back asks.
  EXPECT_EQ(LocalCfg::getUserLoginEmail(), kMail);
  ASSERT_TRUE(tapButton("Back"));
  EXPECT_EQ(alertMessage(), kAsk);
}

TEST_F(EditUserInforTest, LeavingWithUnsentChangesAsksFirst) {
  struct Case {
    const char* what;
    const char* phone;
    const char* email;
    bool asks;
  };
  // Only a real change asks. Retyping the stored number does not, and an emptied address is not
  // counted as a change.
  const Case cases[] = {
      {"a new number", "13900000009", kMail, true},
      {"the stored number typed again", kPhone, kMail, false},
      {"an emptied address", kPhone, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    fill(page_->phoneField(), c.phone);
    fill(page_->emailField(), c.email);
    ASSERT_TRUE(tapButton("Back"));
    if (!c.asks) {
      EXPECT_FALSE(alertMessage());
      EXPECT_TRUE(left());
      continue;
    }
    EXPECT_EQ(alertMessage(), kAsk);
    // Choosing "离开" pops the page without sending, so the stored number stays as it was.
    ASSERT_TRUE(answerAlert("离开"));
    EXPECT_TRUE(left());
    EXPECT_EQ(LocalCfg::getUserLoginPhone(), kPhone) << "the typed change is dropped";
  }

  // "Submit" sends the change instead.
  open();
  fill(page_->phoneField(), "13900000009");
  ASSERT_TRUE(tapButton("Back"));
  // Answering "Submit" sends the change as Done would, with the same wait and the same success
  // alert.
  ASSERT_TRUE(answerAlert("Submit"));
  ASSERT_TRUE(waitFor([&] { return !sees("Please wait..."); }));
  EXPECT_EQ(waitForAlert(), "个人资料修改成功");
  EXPECT_EQ(LocalCfg::getUserLoginPhone(), "13900000009");
}

TEST_F(EditUserInforTest, UnsentChangesHoldADragBack) {
  // The drag-back controller asks the page in front before a drag begins.
  open();
  // The page in front is reached through the shared object as a DragBackGuard, the same way the
  // drag-back controller reaches it.
  auto guard = std::dynamic_pointer_cast<DragBackGuard>(ExamplesOfobjects::isCanCommit()->m_pPushpage());
  ASSERT_NE(guard, nullptr);
  EXPECT_FALSE(guard->isChangeMessage());
  fill(page_->phoneField(), "13900000009");
  EXPECT_TRUE(guard->isChangeMessage());
  // isCharge puts up the same question that Back shows.
  guard->isCharge();
  EXPECT_EQ(alertMessage(), kAsk);
}

TEST_F(EditUserInforTest, TheQuestionReadsTheFieldsEvenWhenTheirRowsAreOutOfSight) {
  open();
  fill(page_->phoneField(), "13900000009");
  // A table one row high shows only the login name.
  auto table = std::dynamic_pointer_cast<platform::ui::TableView>(page_->view()->subviews().front());
  ASSERT_TRUE(table);
  auto frame = table->frame();
  // A table only one row high leaves the phone and mail rows without cells.
  frame.size.height = EditUserInforViewController::kRowHeight;
  table->setFrame(frame);
  layout();
  ASSERT_FALSE(table->cellForRowAtIndexPath({0, 1}));
  // The typed phone is still seen, so the check reads the page's fields rather than the cells on
  // screen.
  EXPECT_TRUE(page_->isChangeMessage());
  ASSERT_TRUE(tapButton("Back"));
  EXPECT_EQ(alertMessage(), kAsk);
}

}  // namespace
}  // namespace hesha::test
