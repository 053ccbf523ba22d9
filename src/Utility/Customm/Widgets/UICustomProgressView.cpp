#include "src/Utility/Customm/Widgets/UICustomProgressView.h"

#include <algorithm>

#include "platform/render/canvas.h"

using platform::base::Color;
using platform::base::Rect;

UICustomProgressView::UICustomProgressView() {
  View::setBackgroundColor(Color::clear());
  setTrackTintColor(Color::clear());
}

UICustomProgressView::UICustomProgressView(const Rect& frame) : UICustomProgressView() { setFrame(frame); }

void UICustomProgressView::setProgress(double progress, bool animated) {
  ProgressView::setProgress(std::clamp(progress, 0.0, 1.0), animated);
}

void UICustomProgressView::setFrame(const Rect& frame) {
  if (applyingHeight_) return View::setFrame(frame);
  frameTemp_ = {frame.x(), frame.y(), frame.width(), kHeight};
  View::setFrame(frameTemp_);
  boundsTemp_ = View::bounds();
}

void UICustomProgressView::setBounds(const Rect& bounds) {
  if (applyingHeight_) return View::setBounds(bounds);
  boundsTemp_ = {bounds.x(), bounds.y(), bounds.width(), kHeight};
  View::setBounds(boundsTemp_);
}

void UICustomProgressView::setHeight(double height) {
  frameTemp_.size.height = height;
  boundsTemp_.size.height = height;
  applyingHeight_ = true;
  View::setFrame(frameTemp_);
  View::setBounds(boundsTemp_);
  applyingHeight_ = false;
}

// Every shape is a rounded rectangle whose ends are semicircles; the fill is
// never narrower than it is high, so an empty bar still shows a dot.
void UICustomProgressView::draw(platform::render::Canvas& canvas, const Rect&) {
  const Rect outline = bounds().insetBy(1, 1);
  const Rect track = outline.insetBy(3, 3);
  // The outline's 2-pt line is centred on the outline, so it covers the
  // bounds' outer 2 pt (the canvas strokes inside the rectangle it is given).
  if (outline.height() > 0 && outline.width() > 0)
    canvas.strokeRoundedRect(bounds(), outline.height() / 2 + 1, outerColor_, 2);
  if (track.height() <= 0 || track.width() <= 0) return;
  canvas.fillRoundedRect(track, track.height() / 2, emptyColor_);
  Rect fill = track;
  fill.size.width = std::max(track.width() * progress(), track.height());
  canvas.fillRoundedRect(fill, fill.height() / 2, innerColor_);
}
