#pragma once
// The app in a desktop window (SDL2): 320 x 568 points at scale 2. The mouse
// is the finger (press, drag, hold for a long press), the keyboard types into
// the first responder; F1 sends the app to the background, F2 brings it back,
// F3 delivers a push message (jump codes 1, 2, 101, 298 in turn); Escape or
// closing the window quits. Main thread.
#include "simulator/sim_app.h"

namespace hesha::sim {

// Whether a display is there to open a window on.
bool displayAvailable();

// Runs until the window closes; the exit status (1 when no window opens).
int runWindow(SimApp& app);

}  // namespace hesha::sim
