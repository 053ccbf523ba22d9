// The simulator's cues over a frame of the app: the device's banners at the
// top as a phone shows them, the simulator's own notes apart at the bottom.
#include "simulator/sim_cues.h"

#include <gtest/gtest.h>

#include "platform/render/image.h"

namespace hesha::sim {
namespace {

bool amber(const platform::base::Color& c) { return c.r > 0.9 && c.g > 0.6 && c.g < 0.9 && c.b < 0.2 && c.a > 0.9; }
bool dark(const platform::base::Color& c) { return c.r < 0.2 && c.g < 0.2 && c.b < 0.2 && c.a > 0.8; }

TEST(SimCues, TheSimulatorsNotesLookNothingLikeTheDevicesBanners) {
  struct Case {
    Cue::Kind kind;
    bool darkAtTop, amberAtBottom;
  };
  for (const auto& c : {Case{Cue::Kind::Banner, true, false}, Case{Cue::Kind::Simulator, false, true}}) {
    SCOPED_TRACE(int(c.kind));
    auto frame = platform::render::Image::create(640, 1136, 2);
    drawCues(*frame, {Cue{c.kind, "推送未送达", 0, 3}}, false);
    // A point inside a banner's box, right of its text; and the bottom of the screen.
    EXPECT_EQ(dark(frame->pixel(2 * 200, 2 * 30)), c.darkAtTop);
    EXPECT_EQ(amber(frame->pixel(2 * 300, 2 * 562)), c.amberAtBottom);
  }
}

}  // namespace
}  // namespace hesha::sim
