// The feedback form, driven by a finger: the checks before sending, the type
// and category that go with a comment to the stand-in server, the form after
// a submission, and a form without categories.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/net/http_client.h"
#include "platform/ui/keyboard_avoiding_scroll_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/window.h"
#include "server/citysim.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/Widgets/RadioButton.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/FeedbackViewController.h"
#include "tests/src/app/support/form_test.h"
#include "tests/src/app/support/text_fit.h"
#include "tests/support/fake_http_server.h"

namespace hesha::test {
namespace {

// Shown while a submission is in flight: submit() waits for it to go, and the validation tests
// check that it never appears, so nothing was sent.
constexpr const char* kWait = "Please wait...";
// The address field is found by this text, both by fill() and by field().
constexpr const char* kAddressField = "Where we may answer you";

// What the server filed: type, category, comment and contact of the newest feedback.
struct Filed {
  // Each value is the column's text; category is empty when the row's category_id is NULL, because
  // the query wraps it in IFNULL.
  std::string qaType, category, content, contact;
};

// Every test starts logged in. It then shows the page with open(), and the helpers find its views
// by walking the view tree from page_->view().
class FeedbackTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    logIn();
  }
  void open(bool waitForCategories = true) {
    page_ = std::make_shared<FeedbackViewController>();
    nav_ = show(page_);
    if (!waitForCategories) return;
    ASSERT_TRUE(waitFor([&] { return page_->categories().size() == 6; }));
  }
  // A depth-first walk from the page's root view that keeps the last TextView it visits. It
  // returns null when the page has none.
  std::shared_ptr<platform::ui::TextView> comment() {
    std::shared_ptr<platform::ui::TextView> found;
    std::function<void(const std::shared_ptr<platform::ui::View>&)> walk = [&](const auto& view) {
      if (auto text = std::dynamic_pointer_cast<platform::ui::TextView>(view)) found = text;
      for (auto& sub : view->subviews()) walk(sub);
    };
    walk(page_->view());
    return found;
  }
  // Tapping focuses the box, and deleting until it is empty makes the new text replace the old one
  // rather than follow it. Typing an empty string therefore leaves the box empty, which the first
  // validation case relies on.
  void write(const std::string& text) {
    auto view = comment();
    ASSERT_TRUE(view);
    finger().tap(*view);
    while (!view->text().empty()) finger().backspace();
    finger().type(text);
  }
  // Finds the RadioButton whose index() matches. layout() runs before the tap so the button's
  // frame is current and the finger lands on it.
  void tapRadio(unsigned index) {
    std::shared_ptr<RadioButton> found;
    std::function<void(const std::shared_ptr<platform::ui::View>&)> walk = [&](const auto& view) {
      if (auto radio = std::dynamic_pointer_cast<RadioButton>(view); radio && radio->index() == index) found = radio;
      for (auto& sub : view->subviews()) walk(sub);
    };
    walk(page_->view());
    ASSERT_TRUE(found);
    layout();
    finger().tap(*found);
  }
  // The wait message going away means the request has finished, whether it succeeded or failed.
  void submit() {
    ASSERT_TRUE(tapButton("Submit"));
    ASSERT_TRUE(waitFor([&] { return !sees(kWait); }));
  }
  // Reads the newest feedback row under the store's lock. It returns nullopt when the table is
  // empty, which is how the validation test shows that nothing reached the server.
  std::optional<Filed> filed() {
    auto guard = server().store().lock();
    auto row = server().store().prepare(
        "SELECT qa_type, IFNULL(category_id, ''), content, contact FROM feedback ORDER BY id DESC LIMIT 1");
    if (!row.step()) return std::nullopt;
    return Filed{row.text(0), row.text(1), row.text(2), row.text(3)};
  }

  std::shared_ptr<FeedbackViewController> page_;
  std::shared_ptr<platform::ui::NavigationController> nav_;
};

TEST_F(FeedbackTest, AUserWhoIsNotLoggedInIsSentToTheLoginPage) {
  // An empty screen registered under the login page's class name, so the cast on the top
  // controller shows which screen the form pushed.
  struct LoginPage : platform::ui::ViewController {};
  ScreenRegistry::shared().add<LoginPage>("LoginViewController");
  logOut();
  open();
  write("路灯坏了");
  ASSERT_TRUE(tapButton("Submit"));
  EXPECT_TRUE(sees("Please log in first."));
  EXPECT_FALSE(sees(kWait));
  // The fake clock moves one second, which is the time the message stays up before the login page
  // is pushed.
  clock().advance(1.0);
  EXPECT_FALSE(sees("Please log in first.")) << "the message goes after about a second";
  EXPECT_TRUE(std::dynamic_pointer_cast<LoginPage>(nav_->topViewController()));
  ScreenRegistry::shared().remove("LoginViewController");
}

TEST_F(FeedbackTest, TheCommentAndTheAddressAreCheckedBeforeSending) {
  struct Case {
    const char* comment;
    const char* address;
    const char* message;
  };
  // The comment is checked before the address. Blank text and the literal "null" count as no
  // comment. An address is first checked for presence, then for form, and "a@b" fails the form
  // check.
  const Case cases[] = {
      {"", "a@b.cn", "Please input your comments."},
      {"   ", "a@b.cn", "Please input your comments."},
      {"null", "a@b.cn", "Please input your comments."},
      {"站牌看不清", "", "Please input your registered email address."},
      {"站牌看不清", "a@b", "Please input a correct E-mail address."},
  };
  open();
  // One form serves every case: write() clears the comment each time, and fill() replaces the
  // address.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.comment) + "/" + c.address);
    write(c.comment);
    fill(kAddressField, c.address);
    ASSERT_TRUE(tapButton("Submit"));
    EXPECT_FALSE(sees(kWait));
    EXPECT_EQ(alertMessage(), c.message);
    // The alert must be dismissed, or the next case's tap on Submit would not reach the form.
    ASSERT_TRUE(answerAlert());
  }
  // None of the refused attempts left a row on the server.
  EXPECT_FALSE(filed());
}

TEST_F(FeedbackTest, UntouchedSelectorsSendTheFirstTypeAndCategory) {
  open();
  write("公交站台的顶棚漏雨");
  // The address is accepted even with other words around it.
  fill(kAddressField, "reply to me at walker@hesha-city.cn please");  // an address inside other words
  submit();
  EXPECT_TRUE(sees("Success! We value your feedback."));
  auto row = filed();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->qaType, "A");
  EXPECT_EQ(row->category, "1");
  EXPECT_EQ(row->content, "公交站台的顶棚漏雨");
  // The form stays: the comment is emptied (its hint shows again), the address stays.
  EXPECT_EQ(nav_->topViewController(), page_);
  // The comment box is emptied after a successful send.
  EXPECT_EQ(comment()->text(), "");
  EXPECT_TRUE(sees("Tell us what you think, or what is broken and where (up to 500 characters)."));
  EXPECT_EQ(field(kAddressField)->text(), "reply to me at walker@hesha-city.cn please");
}

TEST_F(FeedbackTest, TheChosenTypeAndCategoryGoWithTheComment) {
  open();
  tapRadio(2);
  EXPECT_EQ(page_->markIndex(), 2);
  ASSERT_TRUE(tapText("Choose a category"));
  // Half a second lets the category list finish opening before the finger taps an entry.
  clock().advance(0.5);
  ASSERT_TRUE(tapText("公共自行车"));
  clock().advance(0.5);
  EXPECT_TRUE(sees("公共自行车")) << "the chosen category shows on its button";
  EXPECT_FALSE(sees("停车诱导")) << "the list has closed";
  write("还车点满了");
  fill(kAddressField, "walker@hesha-city.cn");
  submit();
  auto row = filed();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->qaType, "Z");
  EXPECT_EQ(row->category, "3");
}

TEST_F(FeedbackTest, TheCommentViewEndsEditingOnReturnAndTheHintFollowsTheText) {
  open();
  const std::string hint = "Tell us what you think, or what is broken and where (up to 500 characters).";
  auto view = comment();
  finger().tap(*view);
  EXPECT_TRUE(sees(hint));
  finger().type("好");
  EXPECT_FALSE(sees(hint));
  finger().backspace();
  EXPECT_TRUE(sees(hint));
  finger().type("ab");
  // Return ends editing instead of adding a line break to the text.
  finger().returnKey();
  EXPECT_EQ(view->text(), "ab") << "the line end is not typed";
  EXPECT_FALSE(view->isFirstResponder());

  // A touch on the form's background closes the category list.
  ASSERT_TRUE(tapText("Choose a category"));
  clock().advance(0.5);
  EXPECT_TRUE(sees("公交服务"));
  // A point on the form's background, outside the list and the fields.
  finger().tap({300, 520});
  clock().advance(0.5);
  EXPECT_FALSE(sees("公交服务"));
}

// Each type's name stands right of its button, whole and clear of every
// button, in either language.
TEST_F(FeedbackTest, TheTypeLabelsStandBesideTheirButtonsClearOfThem) {
  // English keys, shown through localized() in the language being tested.
  const char* types[] = {"Suggestions", "Faulty facilities", "Other"};
  for (const char* language : {"zh-Hans", "en"}) {
    SCOPED_TRACE(language);
    // The language is set before open() so the page is built in it.
    platform::ui::setLanguage(language);
    open();
    // Indexed by the radio's index(); a radio whose index is beyond the three slots is ignored by
    // the walk.
    std::vector<std::shared_ptr<RadioButton>> radios(std::size(types));
    std::vector<std::shared_ptr<platform::ui::Label>> labels(std::size(types));
    std::function<void(const std::shared_ptr<platform::ui::View>&)> walk = [&](const auto& view) {
      if (auto radio = std::dynamic_pointer_cast<RadioButton>(view); radio && radio->index() < radios.size())
        radios[radio->index()] = radio;
      for (size_t i = 0; i < std::size(types); ++i)
        if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(view);
            label && label->text() == platform::ui::localized(types[i]))
          labels[i] = label;
      for (auto& sub : view->subviews()) walk(sub);
    };
    walk(page_->view());
    for (size_t i = 0; i < std::size(types); ++i) {
      SCOPED_TRACE(types[i]);
      ASSERT_TRUE(radios[i]);
      ASSERT_TRUE(labels[i]);
      // Converting to window coordinates (nullptr) lets the label and the buttons be compared even
      // when they sit in different superviews.
      const auto label = labels[i]->convert(labels[i]->bounds(), nullptr);
      EXPECT_GE(label.minX(), radios[i]->convert(radios[i]->bounds(), nullptr).maxX()) << "right of its button";
      for (const auto& radio : radios)
        EXPECT_FALSE(label.intersects(radio->convert(radio->bounds(), nullptr))) << "under button " << radio->index();
      EXPECT_TRUE(showsNoCutText(*labels[i]));
      // Side by side, in one size: none shrinks on its own.
      EXPECT_EQ(labels[i]->effectiveFont(labels[i]->bounds().width()).size,
                labels[0]->effectiveFont(labels[0]->bounds().width()).size);
    }
  }
}

// The form's captions look alike: the type's beside the category's and the address's.
TEST_F(FeedbackTest, TheCaptionsShareOneLook) {
  open();
  std::vector<std::shared_ptr<platform::ui::Label>> captions;
  for (const char* key : {"Type:", "Category:", "E-mail:"}) {
    // findText returns null when the localized caption is not on the page, and the ASSERT reports
    // which key was missing.
    auto caption = findText(platform::ui::localized(key));
    ASSERT_TRUE(caption) << key;
    captions.push_back(caption);
  }
  for (const auto& caption : captions) {
    SCOPED_TRACE(caption->text());
    EXPECT_EQ(caption->textColor(), captions[0]->textColor());
    EXPECT_EQ(caption->font().size, captions[0]->font().size);
  }
}

TEST_F(FeedbackTest, TheFormMovesOnlyForAKeyboardThatShowsAndComesBackAfterSending) {
  open();
  // The comment box sits directly inside the scroll view that moves the form clear of a keyboard.
  auto form = std::dynamic_pointer_cast<platform::ui::KeyboardAvoidingScrollView>(comment()->superview());
  ASSERT_TRUE(form);
  // Keys from a hardware keyboard: nothing covers the form, nothing moves.
  finger().tap(*comment());
  clock().advance(0.5);
  EXPECT_TRUE(comment()->isFirstResponder());
  // No keyboard height has been set yet, as with a hardware keyboard, so the form keeps its offset
  // of 0.
  EXPECT_DOUBLE_EQ(form->contentOffset().y, 0);
  finger().returnKey();

  // A phone's keyboard: the comment box rises above it, and sending puts both back.
  window()->setKeyboardHeight(platform::ui::Window::kPhoneKeyboardHeight);
  write("井盖松动");
  clock().advance(0.5);
  EXPECT_GT(form->contentOffset().y, 0);
  fill(kAddressField, "walker@hesha-city.cn");
  submit();
  clock().advance(0.5);
  EXPECT_TRUE(sees("Success! We value your feedback."));
  // After sending, the form no longer avoids the keyboard and scrolls back to the top.
  EXPECT_FALSE(form->isAvoidingKeyboard());
  EXPECT_DOUBLE_EQ(form->contentOffset().y, 0) << "the type row is in sight again";
}

TEST_F(FeedbackTest, TheAccountsAddressReplacesATypedOneWhenTheFormShowsAgain) {
  // The last argument is the account's address, which the form fills in when it shows.
  LocalCfg::saveUserCode("", "hesha", "禾沙市民", "1001", "13800571001", "citizen@hesha-city.cn");
  open();
  EXPECT_EQ(field(kAddressField)->text(), "citizen@hesha-city.cn");
  fill(kAddressField, "other@hesha-city.cn");
  // Pushing a screen and popping it back makes the form show again; drain() then runs the work
  // that showing posted.
  nav_->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
  nav_->popViewControllerAnimated(false);
  drain();
  EXPECT_EQ(field(kAddressField)->text(), "citizen@hesha-city.cn");
}

TEST_F(FeedbackTest, WithoutCategoriesASubmissionIsRefusedAndTheListAskedForAgain) {
  FakeHttpServer fake;
  // Builds a request path from the configured name under /hesha/, for example the path of the
  // category query.
  auto path = [&](const char* key) { return "/hesha/" + platform::base::textOf(config(), key); };
  fake.on(path("Hesha_FeedBackCate_Query"), FakeReply::json(R"({"success":1,"result":[]})"));
  // Points the user server at the fake one; reinstallFactory() makes the clients pick up the new
  // address.
  config_["HttpServerUserAddr"] = fake.baseUrl() + "hesha";
  reinstallFactory();
  // No wait for six categories, because this server answers with none.
  open(false);
  // The empty list has come back, not just been asked for: a list still on its way is not asked again.
  ASSERT_TRUE(waitFor([&] { return fake.requestCount() == 1 && platform::net::requestsInFlightEverywhere() == 0; }));
  drain();
  write("意见");
  fill(kAddressField, "walker@hesha-city.cn");

  // Changed before Submit, so the refetch that the refused submission starts gets one category.
  fake.on(path("Hesha_FeedBackCate_Query"),
          FakeReply::json(R"({"success":1,"result":[{"topicType":"9","topicTypeName":"其他"}]})"));
  ASSERT_TRUE(tapButton("Submit"));
  EXPECT_EQ(alertMessage(), "Feedback categories are not loaded yet. Please try again in a moment.");
  ASSERT_TRUE(answerAlert());
  // The refused submission asked for the list again, and that fetch brought the one category.
  ASSERT_TRUE(waitFor([&] { return page_->categories().size() == 1; }));

  // A dropped reply makes the sending request fail, and the page then shows its network-failure
  // message.
  FakeReply dropped;
  dropped.drop = true;
  fake.on(path("Hesha_User_FeedBack"), dropped);
  submit();
  EXPECT_TRUE(sees("Network failure. Please try later."));
  // The request that was sent carries the loaded category's id, together with a fixed title and
  // channel.
  EXPECT_EQ(fake.lastRequest().formValue("topicType"), "9");
  EXPECT_EQ(fake.lastRequest().formValue("qaTitle"), "意见反馈");
  EXPECT_EQ(fake.lastRequest().formValue("channelType"), "A");
  EXPECT_EQ(comment()->text(), "意见") << "the comment stays after a failure";
}

}  // namespace
}  // namespace hesha::test
