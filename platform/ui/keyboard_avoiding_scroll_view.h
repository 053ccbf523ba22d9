#pragma once
// A scroll view for forms. When a text field or text view inside it starts
// editing and the window shows an on-screen keyboard (Window::keyboardHeight),
// the scroll view extends its bottom inset by the part the keyboard covers
// and slides the field into the middle of what stays in sight; with keys from
// a hardware keyboard nothing covers the form and nothing moves. When editing
// ends inside it, the inset and the content come back.
// A touch on its background (not taken by a control) ends editing and is
// then reported to the touch delegate (weak). Main thread only.
#include <memory>

#include "platform/base/notification_center.h"
#include "platform/ui/scroll_view.h"

namespace platform::ui {

class KeyboardAvoidingScrollView;

class KeyboardAvoidingScrollViewDelegate {
 public:
  virtual ~KeyboardAvoidingScrollViewDelegate() = default;
  virtual void scrollViewTouchesBegan(KeyboardAvoidingScrollView&, const TouchSet&, const Event&) {}
};

class KeyboardAvoidingScrollView : public ScrollView {
 public:
  KeyboardAvoidingScrollView();
  ~KeyboardAvoidingScrollView() override;
  std::string className() const override { return "KeyboardAvoidingScrollView"; }

  std::shared_ptr<KeyboardAvoidingScrollViewDelegate> touchDelegate() const { return touchDelegate_.lock(); }
  void setTouchDelegate(std::weak_ptr<KeyboardAvoidingScrollViewDelegate> delegate) {
    touchDelegate_ = std::move(delegate);
  }

  // Slides the field being edited inside this view into sight (editing that
  // starts does this by itself; a form may ask again after a change of layout).
  void scrollToActiveTextField();
  // Makes a field inside that is being edited give up editing.
  void endEditing();
  bool isAvoidingKeyboard() const { return avoiding_; }

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet&, const Event&) override {}
  void touchesEnded(const TouchSet&, const Event&) override {}
  void touchesCancelled(const TouchSet&, const Event&) override {}

 protected:
  void didMoveToWindow() override;

 private:
  std::shared_ptr<View> activeField() const;
  void editingBegan(const std::shared_ptr<View>& field);
  void editingEnded();
  double keyboardOverlap() const;

  std::weak_ptr<KeyboardAvoidingScrollViewDelegate> touchDelegate_;
  std::vector<platform::base::ObserverToken> observers_;
  bool avoiding_ = false;
  platform::base::EdgeInsets priorInset_;
  platform::base::Size priorContentSize_;
};

}  // namespace platform::ui
