#pragma once
// Draws the device's cues (notification banners, sound and vibration, opened
// addresses) over a frame of the app, the way a phone shows them above
// whatever app is in front. Main thread.
#include <vector>

#include "simulator/sim_app.h"

namespace platform::render {
class Image;
}

namespace hesha::sim {

// Paints the cues onto frame (an image of the 320 x 568 point screen); while
// the app is in the background a veil says so. The device's cues are dark
// banners at the top, as a phone shows them; the simulator's own notes are
// amber strips at the bottom, so that nobody takes them for the app's.
void drawCues(platform::render::Image& frame, const std::vector<Cue>& cues, bool inBackground);

}  // namespace hesha::sim
