#pragma once
// The bus screens' short notes (the app's one-second toast), laid where they
// hide nothing the user is reading: those of the real-time arrivals over the
// line's header, never over a stop nor over the bottom buttons, whose titles
// a note there would blend with; those of the transfer form at the foot of
// its list, below the band of past trips and the first trips. A note lies on
// the screen's navigation view, as every note does, so that it stays while
// the screen changes below it (the screen's view ends where that view
// does), and keeps its place while the views take their sizes; a newer note
// of a bus screen takes the place of an older one. Main thread only.
#include <memory>

#include "src/Utility/Customm/ScreenServices.h"

namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

namespace bus {

// Shows the note across the screen with the middle of its box aboveFoot
// points above the foot of the screen.
void showNoteAtFoot(platform::ui::ViewController& screen, const AlertText& text, double aboveFoot);
// Shows the note with the middle of its box on the middle of `over`, a view
// of the screen.
void showNoteOver(platform::ui::ViewController& screen, const AlertText& text,
                  const std::shared_ptr<platform::ui::View>& over);

}  // namespace bus
