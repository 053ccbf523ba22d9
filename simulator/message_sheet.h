#pragma once
// The phone's text-message composer as the window shows it: a full-window
// page over whatever is in front, with the recipient, the message and the
// Send and Cancel buttons, its bar in the draft's tint. Send and Cancel
// finish the composer (platform::device::MessageComposer), which writes a
// sent message to the sandbox's outbox; the app then takes the page away.
// Main thread only.
#include <functional>
#include <memory>

namespace platform::ui {
class ViewController;
}

namespace hesha::sim {

// front: the screen in front, which presents the sheet.
void installMessageSheet(std::function<std::shared_ptr<platform::ui::ViewController>()> front);
void removeMessageSheet();

}  // namespace hesha::sim
