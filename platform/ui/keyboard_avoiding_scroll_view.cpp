#include "platform/ui/keyboard_avoiding_scroll_view.h"

#include <algorithm>
#include <any>

#include "platform/base/run_loop.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/window.h"

namespace platform::ui {

using platform::base::Notification;
using platform::base::NotificationCenter;
using platform::base::Rect;

namespace {

constexpr double kBottomPadding = 10;

// The view a text notification is about, when it lies inside within.
std::shared_ptr<View> fieldInside(const Notification& n, const View& within) {
  auto object = std::any_cast<std::shared_ptr<Object>>(&n.object);
  if (!object || !*object) return nullptr;
  auto view = std::dynamic_pointer_cast<View>(*object);
  return view && view->isDescendantOf(&within) ? view : nullptr;
}

}  // namespace

KeyboardAvoidingScrollView::KeyboardAvoidingScrollView() = default;

KeyboardAvoidingScrollView::~KeyboardAvoidingScrollView() {
  for (auto token : observers_) NotificationCenter::defaultCenter().removeObserver(token);
}

// Listening starts once the view is owned and on screen: fields only edit there.
void KeyboardAvoidingScrollView::didMoveToWindow() {
  ScrollView::didMoveToWindow();
  if (!observers_.empty()) return;
  auto self = sharedAs<KeyboardAvoidingScrollView>();
  if (!self) return;
  std::weak_ptr<KeyboardAvoidingScrollView> weak = self;
  auto began = [weak](const Notification& n) {
    auto me = weak.lock();
    if (!me) return;
    if (auto field = fieldInside(n, *me)) me->editingBegan(field);
  };
  // Focus may move on to another field inside: look again once the move is over.
  auto ended = [weak](const Notification& n) {
    auto me = weak.lock();
    if (!me || !fieldInside(n, *me)) return;
    platform::base::postMain([weak] {
      if (auto later = weak.lock()) later->editingEnded();
    });
  };
  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(kTextFieldTextDidBeginEditing, began, self));
  observers_.push_back(center.addObserver(kTextViewTextDidBeginEditing, began, self));
  observers_.push_back(center.addObserver(kTextFieldTextDidEndEditing, ended, self));
  observers_.push_back(center.addObserver(kTextViewTextDidEndEditing, ended, self));
}

std::shared_ptr<View> KeyboardAvoidingScrollView::activeField() const {
  auto view = std::dynamic_pointer_cast<View>(Responder::firstResponder());
  return view && view->isDescendantOf(this) ? view : nullptr;
}

// How much of this view the keyboard covers.
double KeyboardAvoidingScrollView::keyboardOverlap() const {
  auto w = window();
  if (!w) return 0;
  if (w->keyboardHeight() <= 0) return 0;
  double keyboardTop = w->bounds().height() - w->keyboardHeight();
  Rect inWindow = convert(bounds(), nullptr);
  return std::clamp(inWindow.maxY() - keyboardTop, 0.0, bounds().height());
}

void KeyboardAvoidingScrollView::editingBegan(const std::shared_ptr<View>&) {
  // Only a keyboard that shows over the form moves it.
  if (!avoiding_ && keyboardOverlap() <= 0) return;
  if (!avoiding_) {
    avoiding_ = true;
    priorInset_ = contentInset();
    priorContentSize_ = contentSize();
  }
  // A form often sets no content size: its subviews say how far it reaches
  // (with a little room below the last, so it does not touch the keyboard).
  double reach = priorContentSize_.height;
  for (auto& sub : subviews())
    if (!sub->isHidden() && sub->className() != "ScrollIndicator")
      reach = std::max(reach, sub->frame().maxY() + kBottomPadding);
  setContentSize({std::max(priorContentSize_.width, bounds().width()), reach});
  auto inset = priorInset_;
  inset.bottom = std::max(inset.bottom, keyboardOverlap());
  setContentInset(inset);
  scrollToActiveTextField();
}

void KeyboardAvoidingScrollView::scrollToActiveTextField() {
  auto field = activeField();
  if (!field) return;
  Rect rect = field->convert(field->bounds(), this);
  double top = contentInset().top;
  double band = std::max(0.0, bounds().height() - keyboardOverlap() - top);
  double y = rect.midY() - (top + band / 2);
  y = std::clamp(y, minContentOffset().y, maxContentOffset().y);
  setContentOffset({contentOffset().x, y}, true);
}

void KeyboardAvoidingScrollView::editingEnded() {
  if (!avoiding_ || activeField()) return;
  avoiding_ = false;
  setContentInset(priorInset_);
  setContentSize(priorContentSize_);
  auto at = contentOffset();
  double y = std::clamp(at.y, minContentOffset().y, maxContentOffset().y);
  if (y != at.y) setContentOffset({at.x, y}, true);
}

void KeyboardAvoidingScrollView::endEditing() {
  if (auto field = activeField()) field->resignFirstResponder();
}

void KeyboardAvoidingScrollView::touchesBegan(const TouchSet& touches, const Event& event) {
  auto keep = sharedAs<KeyboardAvoidingScrollView>();
  endEditing();
  if (auto d = touchDelegate()) d->scrollViewTouchesBegan(*this, touches, event);
}

}  // namespace platform::ui
