#include "src/map/CallOutAnnotationVifew.h"

#include <algorithm>

#include "platform/render/canvas.h"
#include "src/map/BubblePath.h"

using platform::base::Color;

CallOutAnnotationVifew::CallOutAnnotationVifew(std::shared_ptr<platform::map::Annotation> annotation,
                                               std::string reuseIdentifier, const platform::base::Rect& frame)
    : AnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
  setBackgroundColor(Color::clear());
  setCanShowCallout(false);
  setFrame(frame);
  // A card over its place is read over the pins about it.
  setZPriority(1);
}

std::shared_ptr<CallOutAnnotationVifew> CallOutAnnotationVifew::create(
    std::shared_ptr<platform::map::Annotation> annotation, std::string reuseIdentifier,
    const platform::base::Rect& frame) {
  auto bubble = std::make_shared<CallOutAnnotationVifew>(std::move(annotation), std::move(reuseIdentifier), frame);
  // The pointer stays clear of the card.
  auto content = std::make_shared<platform::ui::View>(
      platform::base::Rect{0, 0, frame.size.width, frame.size.height - kArrowHeight});
  content->setBackgroundColor(Color::clear());
  bubble->setContentView(std::move(content));
  return bubble;
}

void CallOutAnnotationVifew::getMark(int mark) {
  switch (mark) {
    case 2:
      setCenterOffset({0, -40});
      break;
    case 4:
      setCenterOffset({0, -30});
      break;
    case 5:
      setCenterOffset({0, -80});
      break;
    default:
      break;
  }
}

double CallOutAnnotationVifew::maxShift() const {
  return std::max(0.0, bounds().width() / 2 - kArrowHeight - kCornerRadius);
}

void CallOutAnnotationVifew::standClear(double gap, bool below, double shift) {
  shift = std::clamp(shift, -maxShift(), maxShift());
  if (shift != shift_) {
    shift_ = shift;
    setNeedsDisplay();
  }
  if (below != below_) {
    below_ = below;
    // The content keeps clear of the pointer, now at the other edge.
    if (contentView_) {
      auto f = contentView_->frame();
      contentView_->setFrame({f.x(), below ? kArrowHeight : 0, f.width(), f.height()});
    }
    setNeedsDisplay();
  }
  const double half = bounds().height() / 2;
  setCenterOffset({shift, below ? gap + half : -(gap + half)});
}

void CallOutAnnotationVifew::setContentView(std::shared_ptr<platform::ui::View> view) {
  if (contentView_) contentView_->removeFromSuperview();
  contentView_ = std::move(view);
  if (contentView_) addSubview(contentView_);
}

std::vector<platform::base::Point> CallOutAnnotationVifew::getDrawPath() const {
  // A bubble moved sideways keeps its pointer on its point.
  auto path = mapbubble::bubblePath(bounds(), {kArrowHeight, kArrowHeight, -shift_}, kCornerRadius);
  // Below its point the bubble is the same outline upside down: the pointer on top.
  if (below_)
    for (auto& p : path) p.y = bounds().minY() + bounds().maxY() - p.y;
  return path;
}

void CallOutAnnotationVifew::setDrawsPanel(bool draws) {
  if (draws == drawsPanel_) return;
  drawsPanel_ = draws;
  setNeedsDisplay();
}

void CallOutAnnotationVifew::draw(platform::render::Canvas& canvas, const platform::base::Rect&) {
  if (!drawsPanel_) return;
  const auto path = getDrawPath();
  canvas.fillPolygon(path, Color::white());
  // The toolkit draws no layer shadows: a dark edge sets the panel off the map instead.
  auto closed = path;
  closed.push_back(path.front());
  canvas.strokePolyline(closed, Color::black().withAlpha(0.35), 1);
}
