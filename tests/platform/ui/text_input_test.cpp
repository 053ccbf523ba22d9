/*
 * Text entry on fields, text views and a search bar is driven through the test window's simulated
 * finger. A tap makes a control first responder, and typed strings arrive one character at a time.
 * Each edit goes to the control's delegate first, then to its control actions and to
 * notifications. FieldDelegate logs each delegate call and answers from public flags, so a test
 * can change an answer between steps and compare the log with the exact call order. The field
 * helper puts a 200×30 field on the window, because only views in the window receive keys.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/base/notification_center.h"
#include "platform/render/image.h"
#include "platform/ui/button.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;

namespace {

struct FieldDelegate : TextFieldDelegate {
  std::string log;
  // These answer the should-begin, should-end and should-return questions. All three start true,
  // so a fresh delegate lets every step through.
  bool begin = true, end = true, ret = true;
  std::string refuse;  // characters refused
  bool textFieldShouldBeginEditing(TextField&) override { return begin; }
  void textFieldDidBeginEditing(TextField&) override { log += "begin "; }
  bool textFieldShouldEndEditing(TextField&) override { return end; }
  void textFieldDidEndEditing(TextField&) override { log += "end "; }
  // The range is logged before the answer. The edit is allowed when s is empty (a deletion) or
  // does not occur in refuse. The empty test is needed because find of an empty string returns 0,
  // which would refuse every deletion. With refuse "b", typing "b" finds it at 0 and is refused.
  bool textFieldShouldChangeCharacters(TextField& f, TextRange range, const std::string& s) override {
    log += "change(" + std::to_string(range.location) + "," + std::to_string(range.length) + ") ";
    (void)f;
    return refuse.find(s) == std::string::npos || s.empty();
  }
  bool textFieldShouldReturn(TextField&) override {
    log += "return ";
    return ret;
  }
};

class TextInputTest : public hesha::test::UiTest {
 protected:
  std::shared_ptr<TextField> field(double y) {
    auto f = makeView<TextField>({20, y, 200, 30});
    window->addSubview(f);
    return f;
  }
};

}  // namespace

TEST_F(TextInputTest, TypingGoesThroughTheDelegateOneCharacterAtATime) {
  auto f = field(100);
  auto d = std::make_shared<FieldDelegate>();
  d->refuse = "b";
  f->setDelegate(d);
  int changed = 0, notified = 0;
  f->addAction([&](Control&, const Event*) { ++changed; }, ControlEvent::EditingChanged);
  platform::base::NotificationCenter::defaultCenter().addObserver(
      kTextFieldTextDidChange, [&](const platform::base::Notification& n) {
        // The notification carries its sender as a shared_ptr<Object> inside std::any. The default
        // center is shared, so the pointer comparison counts only this field's posts.
        auto sender = std::any_cast<std::shared_ptr<Object>>(n.object);
        if (sender.get() == static_cast<Object*>(f.get())) ++notified;
      });
  // type reports false when no first responder takes the keys.
  EXPECT_FALSE(finger->type("x")) << "no first responder yet";
  finger->tap(*f);
  EXPECT_TRUE(f->isFirstResponder());
  EXPECT_TRUE(finger->type("abc"));
  EXPECT_EQ(f->text(), "ac");
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(notified, 2);
  // "b" is refused, so "c" is asked for at location 1 again. Only the two accepted edits reach the
  // actions and the notification.
  EXPECT_EQ(d->log, "begin change(0,0) change(1,0) change(1,0) ");
  // Backspace removes one whole character of this multibyte UTF-8 text, not one byte, which leaves
  // the first of the two.
  EXPECT_TRUE(finger->type("禾沙"));
  EXPECT_TRUE(finger->backspace());
  EXPECT_EQ(f->text(), "ac禾");
  f->setText("set in code");  // asks and tells nobody
  // 2 accepted letters, plus 2 characters, plus 1 backspace makes 5; setText adds nothing.
  EXPECT_EQ(changed, 5);
  EXPECT_EQ(notified, 5);
}

TEST_F(TextInputTest, ReturnKeyAsksTheDelegateAndEndsEditingWhenSomeoneListens) {
  auto f = field(100);
  auto d = std::make_shared<FieldDelegate>();
  f->setDelegate(d);
  finger->tap(*f);
  // Set after the tap, so "begin" is already logged. A refused return keeps editing and sends no
  // exit action.
  d->ret = false;
  int exits = 0;
  f->addAction([&](Control&, const Event*) { ++exits; }, ControlEvent::EditingDidEndOnExit);
  finger->returnKey();
  EXPECT_EQ(exits, 0);
  EXPECT_TRUE(f->isFirstResponder());
  d->ret = true;
  finger->returnKey();
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(f->isFirstResponder());
  EXPECT_EQ(d->log, "begin return return end ");
}

// The caret is drawn in the system tint: a mostly blue pixel at its middle.
bool caretDrawnAt(View& view, const platform::base::Rect& caret) {
  // The snapshot is at scale 2, so a point in the view's own coordinates maps to pixel coordinates
  // times 2; a caret centred at x 0.5 is read at pixel 1.
  auto picture = snapshot(view, 2);
  auto c = picture->pixel(int(caret.midX() * 2), int(caret.midY() * 2));
  return c.b > 0.9 && c.r < 0.2 && c.a > 0.9;
}

TEST_F(TextInputTest, ACaretStandsWhereTheNextCharacterGoes) {
  auto f = field(100);
  f->setFont(platform::render::Font::system(17));
  EXPECT_TRUE(f->caretRect().isEmpty()) << "no caret before editing";
  finger->tap(*f);
  auto empty = f->caretRect();
  EXPECT_FALSE(empty.isEmpty());
  EXPECT_NEAR(empty.x(), 0, 1);
  EXPECT_TRUE(caretDrawnAt(*f, empty));
  finger->type("ab");
  auto after = f->caretRect();
  EXPECT_NEAR(after.x(), platform::render::measureText("ab", f->font()).width, 1.5);
  EXPECT_TRUE(caretDrawnAt(*f, after));
  // Sixty 'w's are far wider than the 200-point field, yet the caret must stay inside the bounds.
  finger->type(std::string(60, 'w'));
  EXPECT_LE(f->caretRect().maxX(), f->bounds().width()) << "a long text keeps the caret in the field";
  f->resignFirstResponder();
  EXPECT_TRUE(f->caretRect().isEmpty());

  auto tv = makeView<TextView>({0, 200, 300, 100});
  window->addSubview(tv);
  finger->tap(*tv);
  auto first = tv->caretRect();
  EXPECT_TRUE(caretDrawnAt(*tv, first));
  finger->type("a");
  // In a text view, return inserts a line end instead of ending editing.
  finger->returnKey();
  auto second = tv->caretRect();
  EXPECT_GT(second.y(), first.y()) << "after a line end the caret starts the next line";
  EXPECT_NEAR(second.x(), first.x(), 1);
}

TEST_F(TextInputTest, KeysAfterReturnGoBackToTheFieldInsteadOfBeingLost) {
  auto a = field(100), b = field(200);
  int exits = 0;
  a->addAction([&](Control&, const Event*) { ++exits; }, ControlEvent::EditingDidEndOnExit);
  finger->tap(*a);
  finger->type("hes");
  finger->returnKey();
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(a->isFirstResponder());
  // With no field editing, return has nothing to end and reports false.
  EXPECT_FALSE(finger->returnKey()) << "a second return opens no editing";
  // Keys with no first responder go back to the field that last ended on return, not to b, and are
  // appended to its text.
  EXPECT_TRUE(finger->type("ha"));
  EXPECT_TRUE(a->isFirstResponder());
  EXPECT_EQ(a->text(), "hesha");
  EXPECT_EQ(b->text(), "");
  // A field that has left the screen takes nothing.
  a->resignFirstResponder();
  a->removeFromSuperview();
  EXPECT_FALSE(finger->type("x"));
  EXPECT_EQ(a->text(), "hesha");
}

TEST_F(TextInputTest, FirstResponderMovesBetweenFieldsUnlessOneRefuses) {
  auto a = field(100), b = field(200);
  auto da = std::make_shared<FieldDelegate>(), db = std::make_shared<FieldDelegate>();
  a->setDelegate(da);
  b->setDelegate(db);
  finger->tap(*a);
  finger->tap(*b);
  EXPECT_TRUE(b->isFirstResponder());
  EXPECT_EQ(da->log, "begin end ");
  EXPECT_EQ(db->log, "begin ");
  db->end = false;  // b will not let go
  // Refused by b's should-end, so b stays first responder and a never begins.
  finger->tap(*a);
  EXPECT_TRUE(b->isFirstResponder());
  EXPECT_FALSE(a->isEditing());
  db->end = true;
  da->begin = false;  // a will not take it
  // a is asked before b is let go, so b logs no "end" for this tap. Its one "end" comes from the
  // removal below.
  finger->tap(*a);
  EXPECT_TRUE(b->isFirstResponder());
  b->removeFromSuperview();  // leaving the window ends editing
  EXPECT_EQ(Responder::firstResponder(), nullptr);
  EXPECT_EQ(db->log, "begin end ");
}

TEST_F(TextInputTest, TextViewTakesLinesAndAsksBeforeEachChange) {
  struct Delegate : TextViewDelegate {
    int changes = 0;
    bool textViewShouldChangeText(TextView&, TextRange, const std::string& s) override { return s != "#"; }
    void textViewDidChange(TextView&) override { ++changes; }
  };
  auto d = std::make_shared<Delegate>();
  auto tv = makeView<TextView>({0, 100, 300, 100});
  tv->setDelegate(d);
  window->addSubview(tv);
  finger->tap(*tv);
  finger->type("a#b");
  finger->returnKey();
  finger->type("c");
  EXPECT_EQ(tv->text(), "ab\nc");
  // "#" is refused, so 4 changes remain: a, b, the line end and c.
  EXPECT_EQ(d->changes, 4);
  tv->setEditable(false);
  EXPECT_FALSE(tv->isFirstResponder());
  finger->tap(*tv);
  EXPECT_FALSE(finger->type("x"));
}

TEST_F(TextInputTest, ClearButtonEmptiesTheFieldWhileEditing) {
  auto f = field(100);
  f->setClearButtonMode(TextFieldViewMode::WhileEditing);
  f->setText("abc");
  finger->tap(*f);
  ASSERT_TRUE(f->isClearButtonShowing());
  auto r = f->clearButtonRectForBounds(f->bounds());
  // The clear button's rect is in the field's own coordinates. Converting with nullptr gives
  // window coordinates for the finger.
  finger->tap(f->convert(r.center(), nullptr));
  EXPECT_EQ(f->text(), "");
  EXPECT_TRUE(f->isFirstResponder());
}

namespace {

struct SearchLog : SearchBarDelegate {
  std::string log;
  void searchBarTextDidChange(SearchBar&, const std::string& text) override { log += "text(" + text + ") "; }
  void searchBarSearchButtonClicked(SearchBar&) override { log += "search "; }
  void searchBarCancelButtonClicked(SearchBar&) override { log += "cancel "; }
};

}  // namespace

TEST_F(TextInputTest, SearchBarReportsTypingTheSearchKeyAndCancel) {
  auto bar = makeView<SearchBar>({0, 64, 320, 44});
  window->addSubview(bar);
  auto d = std::make_shared<SearchLog>();
  bar->setDelegate(d);
  window->layoutIfNeeded();
  EXPECT_FALSE(bar->cancelButton()->isHidden());
  EXPECT_LT(bar->textField()->frame().maxX(), bar->cancelButton()->frame().minX());

  finger->tap(*bar->textField());
  finger->type("sh");
  // Each accepted character reports the whole text so far.
  EXPECT_EQ(d->log, "text(s) text(sh) ");
  bar->setText("");  // code tells nobody
  finger->returnKey();
  EXPECT_EQ(d->log, "text(s) text(sh) search ");
  finger->tap(*bar->cancelButton());
  EXPECT_EQ(d->log, "text(s) text(sh) search cancel ");

  bar->setShowsCancelButton(false);
  window->layoutIfNeeded();
  EXPECT_TRUE(bar->cancelButton()->isHidden());
  // With the cancel button hidden, the field ends 8 points short of the bar's 320-point width.
  EXPECT_DOUBLE_EQ(bar->textField()->frame().maxX(), 312);

  // From an interface file.
  auto fromFile = ClassRegistry::shared().create("SearchBar");
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(fromFile->applyProperty("showsCancelButton", platform::base::Record(false)), PropertyResult::Applied);
  // A property value of the wrong type is reported Invalid rather than applied.
  EXPECT_EQ(fromFile->applyProperty("placeholder", platform::base::Record(3)), PropertyResult::Invalid);
}
