/*
 * Paints the device's cues over a snapshot of the app in three layers: a translucent veil with a
 * centred note while the app is in the background, then each cue of another kind as a dark rounded
 * box stacked down from the top, then the simulator's own cues as amber strips stacked up from the
 * bottom edge. heading() gives each box or strip its title from the cue's kind.
 */
#include "simulator/sim_cues.h"

#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"

namespace hesha::sim {

using platform::base::Color;
using platform::base::Rect;
using platform::render::Font;
using platform::render::TextLayout;

namespace {

constexpr double kMargin = 8;
constexpr double kScreenWidth = 320;
constexpr double kScreenHeight = 568;
const Color kSimulatorAmber = Color::rgba(255, 193, 7);

std::string heading(Cue::Kind kind) {
  switch (kind) {
    case Cue::Kind::Banner:
      return "通知 · 悦程禾沙";
    case Cue::Kind::Simulator:
      return "模拟器";
    case Cue::Kind::Sound:
      return "声音";
    case Cue::Kind::OpenURL:
      return "打开链接";
  }
  // Reached only when kind holds a value outside the listed enumerators.
  return "";
}

}  // namespace

void drawCues(platform::render::Image& frame, const std::vector<Cue>& cues, bool inBackground) {
  // With no cues and the app in front, nothing is drawn and no canvas is made.
  if (cues.empty() && !inBackground) return;
  // The deleter does nothing, so the canvas draws straight into the caller's frame and never frees
  // it.
  auto target = std::shared_ptr<platform::render::Image>(&frame, [](platform::render::Image*) {});
  platform::render::Canvas canvas(target);
  if (inBackground) {
    canvas.fillRect(Rect{0, 0, kScreenWidth, kScreenHeight}, Color{0, 0, 0, 0.55});
    TextLayout note("在后台运行 · F2 回到前台", Font::system(15), Color::white(), kScreenWidth, 1,
                    platform::render::TextAlignment::Center);
    note.draw(canvas, {0, kScreenHeight / 2 - note.size().height / 2});
  }
  double y = 24;  // below the status bar
  double width = kScreenWidth - 2 * kMargin;
  for (const auto& cue : cues) {
    if (cue.kind == Cue::Kind::Simulator) continue;
    TextLayout title(heading(cue.kind), Font::boldSystem(12), Color::white(0.75), width - 24, 1);
    TextLayout body(cue.text, Font::system(14), Color::white(), width - 24, 3);
    // For example, a title 15 high and a body 40 high give 12 + 15 + 4 + 40 + 12 = 83; the next
    // box then starts 89 lower, after the 6 added below.
    double height = 12 + title.size().height + 4 + body.size().height + 12;
    Rect box{kMargin, y, width, height};
    canvas.fillRoundedRect(box, 12, Color{0.12, 0.12, 0.14, 0.92});
    title.draw(canvas, {box.origin.x + 12, box.origin.y + 12});
    // The 16 is the box's top padding of 12 plus the gap of 4 under the title.
    body.draw(canvas, {box.origin.x + 12, box.origin.y + 16 + title.size().height});
    y += height + 6;
  }
  // The simulator's own notes stand apart: square amber strips from the bottom up.
  double bottom = kScreenHeight;
  // Walking backwards puts the last simulator cue lowest, with earlier ones stacked above it.
  for (auto it = cues.rbegin(); it != cues.rend(); ++it) {
    if (it->kind != Cue::Kind::Simulator) continue;
    TextLayout body("【" + heading(it->kind) + "】" + it->text, Font::system(13), Color::black(), kScreenWidth - 16, 3);
    double height = body.size().height + 12;
    Rect strip{0, bottom - height, kScreenWidth, height};
    canvas.fillRect(strip, kSimulatorAmber);
    // Draws a 2-point black rule along the top edge of each strip.
    canvas.fillRect(Rect{0, strip.y(), kScreenWidth, 2}, Color::black());
    body.draw(canvas, {8, strip.y() + 7});
    bottom = strip.y();
  }
}

}  // namespace hesha::sim
