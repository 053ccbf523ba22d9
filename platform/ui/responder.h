#pragma once
// Objects that take touches and key input. A touch a view does not handle
// goes up the responder chain (view → its screen → superview → … → window);
// the default handlers here do just that. One responder at a time is the
// first responder: the one that typed keys go to.
#include <memory>

#include "platform/ui/object.h"
#include "platform/ui/touch.h"

namespace platform::ui {

class Responder : public Object {
 public:
  std::string className() const override { return "Responder"; }

  virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

  virtual void touchesBegan(const TouchSet& touches, const Event& event);
  virtual void touchesMoved(const TouchSet& touches, const Event& event);
  virtual void touchesEnded(const TouchSet& touches, const Event& event);
  virtual void touchesCancelled(const TouchSet& touches, const Event& event);

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // Asks the current first responder to resign first; false when it refuses
  // or when this one cannot become first responder.
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  static std::shared_ptr<Responder> firstResponder();

 protected:
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}
};

}  // namespace platform::ui
