/*
 * Paints a view tree into a canvas. drawContent fills the background, clips when the view masks,
 * runs the view's own draw, recurses into subviews, then strokes the border outside the clip;
 * drawSubview first places each child from its presentation centre, transform and bounds. snapshot
 * sizes an image from the view's bounds and draws the view into it.
 */
#include "platform/ui/snapshot.h"

#include <cmath>

#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/view.h"

namespace platform::ui {

using platform::base::Rect;

namespace {

void drawSubview(View& view, platform::render::Canvas& canvas);

void drawContent(View& view, platform::render::Canvas& canvas) {
  auto p = view.presentation();
  Rect local = p.bounds;
  double radius = view.cornerRadius();
  if (!p.backgroundColor.isClear()) {
    if (radius > 0) canvas.fillRoundedRect(local, radius, p.backgroundColor);
    else canvas.fillRect(local, p.backgroundColor);
  }
  canvas.save();
  if (view.masksToBounds()) {
    if (radius > 0) canvas.clipRoundedRect(local, radius);
    else canvas.clipRect(local);
  }
  view.draw(canvas, local);
  view.clearNeedsDisplay();
  auto subs = view.subviews();
  for (auto& s : subs) drawSubview(*s, canvas);
  canvas.restore();
  if (view.borderWidth() > 0) {
    auto color = view.borderColor().value_or(platform::base::Color::black());
    if (radius > 0) canvas.strokeRoundedRect(local, radius, color, view.borderWidth());
    else canvas.strokeRect(local, color, view.borderWidth());
  }
}

void drawSubview(View& view, platform::render::Canvas& canvas) {
  auto p = view.presentation();
  // Hidden, fully transparent or zero-scaled views and their subviews are skipped.
  if (view.isHidden() || p.alpha <= 0 || p.transform.sx == 0 || p.transform.sy == 0) return;
  canvas.save();
  // Moves to the view's centre plus translation, scales and rotates there, then shifts so the
  // bounds' centre sits at that point.
  canvas.translate(p.center.x + p.transform.tx, p.center.y + p.transform.ty);
  if (p.transform.sx != 1 || p.transform.sy != 1) canvas.scale(p.transform.sx, p.transform.sy);
  if (p.transform.turns != 0) canvas.rotate(p.transform.radians());
  canvas.translate(-(p.bounds.x() + p.bounds.width() / 2), -(p.bounds.y() + p.bounds.height() / 2));
  // Partial alpha draws the view into a group faded as one, so overlapping subviews do not show
  // through each other.
  bool group = p.alpha < 1;
  if (group) canvas.beginGroup();
  drawContent(view, canvas);
  if (group) canvas.endGroup(p.alpha);
  canvas.restore();
}

}  // namespace

void drawHierarchy(View& view, platform::render::Canvas& canvas) { drawContent(view, canvas); }

std::shared_ptr<platform::render::Image> snapshot(View& view, double scale) {
  if (scale <= 0) scale = Application::shared().screenScale();
  view.layoutIfNeeded();
  auto p = view.presentation();
  Rect b = p.bounds;
  // Pixels are rounded up: 100.5 points at scale 2 gives 201, and a negative size gives 0.
  auto image = platform::render::Image::create(int(std::ceil(std::max(0.0, b.width()) * scale)),
                                               int(std::ceil(std::max(0.0, b.height()) * scale)), scale);
  // A hidden or transparent view yields a blank image of full size.
  if (view.isHidden() || p.alpha <= 0) return image;
  platform::render::Canvas canvas(image);
  canvas.translate(-b.x(), -b.y());
  bool group = p.alpha < 1;
  if (group) canvas.beginGroup();
  drawContent(view, canvas);
  if (group) canvas.endGroup(p.alpha);
  return image;
}

}  // namespace platform::ui
