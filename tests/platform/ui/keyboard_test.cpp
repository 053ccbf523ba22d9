/*
 * Tests the keyboard show and hide notifications posted as inputs gain and lose first responder,
 * and the KeyboardChange that keyboardChangeOf reads from them. SetUp registers one observer for
 * both notification names under owner_, which TearDown passes to removeObserver. Each announcement
 * is stored in heard, and names() reduces that to "show" and "hide". The tests check the order of
 * announcements as focus moves, and the end frame and duration each one carries.
 */
#include "platform/ui/keyboard.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/base/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::NotificationCenter;
using platform::base::Rect;

namespace {

struct Announcement {
  std::string name;
  KeyboardChange change;
};

class KeyboardTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    for (const char* name : {kKeyboardWillShowNotification, kKeyboardWillHideNotification})
      NotificationCenter::defaultCenter().addObserver(
          name,
          [this](const platform::base::Notification& n) {
            auto change = keyboardChangeOf(n);
            // An ASSERT inside the lambda only returns from the lambda, so a notification without
            // a change fails the test and adds nothing to heard.
            ASSERT_TRUE(change) << n.name;
            heard.push_back({n.name, *change});
          },
          owner_);
  }
  void TearDown() override {
    NotificationCenter::defaultCenter().removeObserver(owner_.get());
    UiTest::TearDown();
  }
  template <class T>
  std::shared_ptr<T> input(double y) {
    auto view = makeView<T>(Rect{20, y, 200, 30});
    window->addSubview(view);
    return view;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    // Only the two keyboard names are observed, so any name other than will-show is counted as a
    // hide.
    for (const auto& a : heard) out.push_back(a.name == kKeyboardWillShowNotification ? "show" : "hide");
    return out;
  }

  std::vector<Announcement> heard;
  // The key under which SetUp registers the observers and which TearDown uses to remove them.
  std::shared_ptr<int> owner_ = std::make_shared<int>(0);
};

}  // namespace

TEST_F(KeyboardTest, InputsTakingAndGivingUpTheKeysAnnounceTheKeyboardOnce) {
  auto first = input<TextField>(100);
  auto second = input<TextView>(150);
  auto button = input<Button>(200);

  finger->tap(*first);
  ASSERT_TRUE(first->isFirstResponder());
  // Focus moving between inputs keeps the keyboard up: a show for the new one, no hide.
  ASSERT_TRUE(second->becomeFirstResponder());
  first->becomeFirstResponder();
  first->resignFirstResponder();
  first->resignFirstResponder();  // not the first responder any more: nothing
  // The tap on first gives a show, second gives a show, first again gives a show, and the first
  // resign gives a hide; the second resign adds nothing.
  EXPECT_EQ(names(), (std::vector<std::string>{"show", "show", "show", "hide"}));

  // A responder that takes no keys says nothing of the keyboard.
  heard.clear();
  struct Plain : Responder {
    bool canBecomeFirstResponder() const override { return true; }
  };
  auto plain = std::make_shared<Plain>();
  // Plain can become first responder but is not an input, so taking focus announces nothing.
  ASSERT_TRUE(plain->becomeFirstResponder());
  EXPECT_TRUE(heard.empty());
  // An input taking over from it shows the keyboard; giving the keys back to it hides it.
  ASSERT_TRUE(second->becomeFirstResponder());
  ASSERT_TRUE(plain->becomeFirstResponder());
  EXPECT_EQ(names(), (std::vector<std::string>{"show", "hide"}));
  plain->resignFirstResponder();
  (void)button;
}

TEST_F(KeyboardTest, TheFrameRestsOnTheBottomEdgeWhenShownAndBelowItWhenHidden) {
  const auto screen = Application::shared().screenSize();
  struct Case {
    double keyboardHeight;
  };
  for (Case c : {Case{Window::kPhoneKeyboardHeight}, Case{0}}) {
    heard.clear();
    window->setKeyboardHeight(c.keyboardHeight);
    auto field = input<TextField>(100);
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(field->resignFirstResponder());
    ASSERT_EQ(heard.size(), 2u);
    const Rect shown = heard[0].change.frameEnd, hidden = heard[1].change.frameEnd;
    // A shown keyboard's frame starts at the screen height minus its height; with a height of 0 it
    // sits at the bottom edge with no height.
    EXPECT_EQ(shown.y(), screen.height - c.keyboardHeight) << c.keyboardHeight;
    EXPECT_EQ(shown.width(), screen.width);
    EXPECT_EQ(shown.height(), c.keyboardHeight);
    // A hidden keyboard's frame starts at the bottom of the screen.
    EXPECT_EQ(hidden.y(), screen.height);
    EXPECT_EQ(heard[0].change.animationDuration, kKeyboardAnimationDuration);
    EXPECT_EQ(heard[1].change.animationDuration, kKeyboardAnimationDuration);
  }
  // Other notifications, or a keyboard one without its user info, carry no change.
  EXPECT_FALSE(keyboardChangeOf({kKeyboardWillShowNotification, {}, nullptr}));
  // The user info has only the end-frame key, with a three-number value, so it is treated as
  // incomplete.
  const platform::base::Record partial = {{kKeyboardFrameEndUserInfoKey, {0, 0, 320}}};
  EXPECT_FALSE(keyboardChangeOf({kKeyboardWillHideNotification, {}, &partial}));
  EXPECT_FALSE(keyboardChangeOf({"Other", {}, &partial}));
}
