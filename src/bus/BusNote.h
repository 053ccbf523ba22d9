#pragma once
// The bus screens' short notes (the app's one-second toast) are laid over a
// part of the screen where they hide nothing the user is reading: the
// real-time arrivals over their bottom buttons, the transfer form at the foot
// of its list, never over a stop or the band of past trips. The note lies on
// the screen's navigation view, as every note does, so that it stays while
// the screen changes below it. Main thread only.
#include "platform/base/geometry.h"
#include "src/Utility/Customm/ScreenServices.h"

namespace platform::ui {
class ViewController;
}

namespace bus {

// Shows the note at the height of area's middle (area in the screen's view),
// across the middle of the screen.
void showNoteOver(platform::ui::ViewController& screen, const AlertText& text, const platform::base::Rect& area);

}  // namespace bus
