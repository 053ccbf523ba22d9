#include "platform/ui/responder.h"

namespace platform::ui {

namespace {
std::weak_ptr<Responder> gFirstResponder;
}

void Responder::touchesBegan(const TouchSet& touches, const Event& event) {
  if (auto next = nextResponder()) next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const TouchSet& touches, const Event& event) {
  if (auto next = nextResponder()) next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const TouchSet& touches, const Event& event) {
  if (auto next = nextResponder()) next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const TouchSet& touches, const Event& event) {
  if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

bool Responder::isFirstResponder() const { return gFirstResponder.lock().get() == this; }

std::shared_ptr<Responder> Responder::firstResponder() { return gFirstResponder.lock(); }

bool Responder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  auto self = sharedAs<Responder>();
  if (!self || !canBecomeFirstResponder()) return false;
  if (auto current = gFirstResponder.lock()) {
    if (!current->resignFirstResponder()) return false;
  }
  gFirstResponder = self;
  didBecomeFirstResponder();
  return true;
}

bool Responder::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  gFirstResponder.reset();
  didResignFirstResponder();
  return true;
}

}  // namespace platform::ui
