/*
 * Tests a scroll view that moves its content out from under an on-screen keyboard. The fixture
 * puts the form 64 points down the window, gives it five subviews at different heights and sets a
 * phone-sized keyboard height. onScreen and keyboardTop compare a view's window rect with where
 * the keyboard starts. Tests tap with the finger, advance the clock 0.3 s so animations finish,
 * then check the content offset, the bottom inset and isAvoidingKeyboard. A TouchCount delegate
 * counts the touches the form reports and notes whether anything was still first responder when
 * each was reported.
 */
#include "platform/ui/keyboard_avoiding_scroll_view.h"

#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Rect;

namespace {

class TouchCount : public KeyboardAvoidingScrollViewDelegate {
 public:
  int touches = 0;
  bool editingWhenTold = true;
  void scrollViewTouchesBegan(KeyboardAvoidingScrollView&, const TouchSet&, const Event&) override {
    ++touches;
    // This is taken at the moment of the report, so a test can tell whether editing had already
    // ended.
    editingWhenTold = Responder::firstResponder() != nullptr;
  }
};

// A form below the navigation bar: a field near the top, a submit button, a
// label, a comment box and a field low down.
class KeyboardAvoidingScrollViewTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window->setKeyboardHeight(Window::kPhoneKeyboardHeight);
    // The form runs from y 64 to 568, which is the window bottom given its 504-point height.
    form = makeView<KeyboardAvoidingScrollView>(Rect{0, 64, 320, 504});
    window->addSubview(form);
    top = makeView<TextField>(Rect{20, 20, 280, 30});
    comment = makeView<TextView>(Rect{20, 300, 280, 80});
    low = makeView<TextField>(Rect{20, 440, 280, 30});
    submit = makeView<Button>(Rect{20, 200, 280, 40});
    caption = makeView<Label>(Rect{20, 255, 280, 30});
    for (std::shared_ptr<View> v : {std::shared_ptr<View>(top), std::shared_ptr<View>(comment),
                                    std::shared_ptr<View>(low), std::shared_ptr<View>(submit),
                                    std::shared_ptr<View>(caption)})
      form->addSubview(v);
    told = std::make_shared<TouchCount>();
    // The form reports background touches to told.
    form->setTouchDelegate(told);
  }
  // Where a view lies in the window, and where the keyboard begins.
  Rect onScreen(const View& v) const { return v.convert(v.bounds(), nullptr); }
  // The keyboard rests on the window's bottom edge, so its top is the window height minus the
  // keyboard height.
  double keyboardTop() const { return window->bounds().height() - Window::kPhoneKeyboardHeight; }

  std::shared_ptr<KeyboardAvoidingScrollView> form;
  std::shared_ptr<TextField> top, low;
  std::shared_ptr<TextView> comment;
  std::shared_ptr<Button> submit;
  std::shared_ptr<Label> caption;
  std::shared_ptr<TouchCount> told;
};

}  // namespace

TEST_F(KeyboardAvoidingScrollViewTest, EditingAFieldLowDownSlidesItAboveTheKeyboard) {
  struct Case {
    const char* name;
    std::shared_ptr<View> field;
  };
  for (auto& c : {Case{"low field", low}, Case{"comment box", comment}}) {
    SCOPED_TRACE(c.name);
    // This precondition makes sure the field starts under the keyboard; otherwise the check after
    // the tap would prove nothing.
    ASSERT_GT(onScreen(*c.field).maxY(), keyboardTop());
    ASSERT_TRUE(finger->tap(*c.field));
    ASSERT_TRUE(c.field->isFirstResponder());
    clock().advance(0.3);
    EXPECT_LE(onScreen(*c.field).maxY(), keyboardTop());
    // The field must not be pushed above the form's top edge at y 64.
    EXPECT_GE(onScreen(*c.field).y(), 64);
    EXPECT_TRUE(form->isAvoidingKeyboard());
    form->endEditing();
    // Pending main-loop work runs before the hide animation is timed.
    platform::base::RunLoop::main().runUntilIdle();
    clock().advance(0.3);
    EXPECT_FALSE(form->isAvoidingKeyboard());
    EXPECT_DOUBLE_EQ(form->contentOffset().y, 0);
  }

  // A field already in sight stays where it is.
  finger->tap(*top);
  clock().advance(0.3);
  EXPECT_DOUBLE_EQ(form->contentOffset().y, 0);
}

TEST_F(KeyboardAvoidingScrollViewTest, MovingFromFieldToFieldKeepsTheKeyboardRoom) {
  finger->tap(*low);
  clock().advance(0.3);
  // The bottom inset the form added to make room for the keyboard.
  double bottom = form->contentInset().bottom;
  EXPECT_GT(bottom, 0);
  ASSERT_TRUE(finger->tap(*comment));
  clock().advance(0.3);
  EXPECT_TRUE(form->isAvoidingKeyboard());
  // Moving focus between fields keeps the same inset, with no hide and show in between.
  EXPECT_DOUBLE_EQ(form->contentInset().bottom, bottom);
  EXPECT_LE(onScreen(*comment).maxY(), keyboardTop());
}

TEST_F(KeyboardAvoidingScrollViewTest, ATouchOnTheBackgroundEndsEditingAndIsReported) {
  finger->tap(*low);
  clock().advance(0.3);
  finger->tap(onScreen(*caption).center());  // a label takes no touches: this is background
  EXPECT_FALSE(low->isFirstResponder());
  EXPECT_EQ(told->touches, 1);
  EXPECT_FALSE(told->editingWhenTold);  // editing ended before the report
  clock().advance(0.3);
  // Ending editing also slid the content back.
  EXPECT_DOUBLE_EQ(form->contentOffset().y, 0);

  // A control keeps its touch.
  finger->tap(*submit);
  // The count is unchanged: the button's touch was not reported as background.
  EXPECT_EQ(told->touches, 1);
}

TEST_F(KeyboardAvoidingScrollViewTest, KeysFromAHardwareKeyboardMoveNothing) {
  // With no on-screen keyboard height, no room is needed, so the offset and inset must stay at 0.
  window->setKeyboardHeight(0);
  for (std::shared_ptr<View> field : {std::shared_ptr<View>(low), std::shared_ptr<View>(comment)}) {
    ASSERT_TRUE(finger->tap(*field));
    ASSERT_TRUE(field->isFirstResponder());
    clock().advance(0.3);
    EXPECT_FALSE(form->isAvoidingKeyboard());
    EXPECT_DOUBLE_EQ(form->contentOffset().y, 0);
    EXPECT_DOUBLE_EQ(form->contentInset().bottom, 0);
  }
}
