/*
 * Default responder behaviour: each touch handler passes the touch on to nextResponder(). Focus is
 * one process-wide first responder held through a weak pointer, so a destroyed responder stops
 * being first on its own. becomeFirstResponder asks the current holder to resign before it takes
 * the place. Both transitions post keyboard changes for responders that take keys, and a flag
 * suppresses the hide when focus passes straight to another key-taking responder.
 */
#include "platform/ui/responder.h"

#include "platform/ui/keyboard.h"
#include "platform/ui/text_input.h"

namespace platform::ui {

namespace {
// Weak, so focus never keeps a responder alive; lock() gives null once it is gone.
std::weak_ptr<Responder> gFirstResponder;
// True while focus moves from one text input to another: the keyboard stays up.
bool gKeysHandedOver = false;

// A responder takes keys when it also derives from KeyInput.
bool takesKeys(const Responder& responder) { return dynamic_cast<const KeyInput*>(&responder) != nullptr; }
}  // namespace

// The chain ends where nextResponder() returns null, and the touch goes no further.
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

// An expired pointer locks to null and so matches no responder.
bool Responder::isFirstResponder() const { return gFirstResponder.lock().get() == this; }

std::shared_ptr<Responder> Responder::firstResponder() { return gFirstResponder.lock(); }

// Needs a shared self, so a responder not owned by a shared_ptr cannot take focus. The flag is set
// only while the old holder resigns, so that resign skips hiding the keyboard when the newcomer
// takes keys; it is cleared even when the resign is refused.
bool Responder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  auto self = sharedAs<Responder>();
  if (!self || !canBecomeFirstResponder()) return false;
  if (auto current = gFirstResponder.lock()) {
    gKeysHandedOver = takesKeys(*self);
    const bool resigned = current->resignFirstResponder();
    gKeysHandedOver = false;
    if (!resigned) return false;
  }
  gFirstResponder = self;
  didBecomeFirstResponder();
  // Checked again because didBecomeFirstResponder may already have given focus away.
  if (takesKeys(*self) && isFirstResponder()) postKeyboardChange(true);
  return true;
}

bool Responder::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  // Focus is cleared before the hook runs, so didResignFirstResponder sees isFirstResponder() as
  // false.
  gFirstResponder.reset();
  didResignFirstResponder();
  if (takesKeys(*this) && !gKeysHandedOver) postKeyboardChange(false);
  return true;
}

}  // namespace platform::ui
