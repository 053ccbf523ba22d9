#pragma once
// The bus screens' short notes (the app's one-second toast) are laid at the
// foot of the screen, where they hide nothing the user is reading: those of
// the real-time arrivals over its bottom buttons, never over a stop; those of
// the transfer form at the foot of its list, below the band of past trips and
// the first trips. A note lies on the screen's navigation view, as every note
// does, so that it stays while the screen changes below it (the screen's view
// ends where that view does), and keeps its place at the foot while that
// view takes its size; a newer note there takes the place of an older one.
// Main thread only.
#include "src/Utility/Customm/ScreenServices.h"

namespace platform::ui {
class ViewController;
}

namespace bus {

// Shows the note across the screen with the middle of its box aboveFoot
// points above the foot of the screen.
void showNoteAtFoot(platform::ui::ViewController& screen, const AlertText& text, double aboveFoot);

}  // namespace bus
