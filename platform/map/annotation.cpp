/*
 * Implements the annotation view, its standard callout and the default pin. An AnnotationView
 * places itself by its centre plus centerOffset, adds a CalloutView as a subview while selected,
 * and turns raw touches into taps or drags. It reports these to the MapView it holds weakly, and
 * changeDragState tells the map of each change of drag state. PinAnnotationView draws from a cache
 * of pin pictures unless it has an image.
 */
#include "platform/map/annotation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/map/map_view.h"
#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/label.h"

namespace platform::map {

using platform::base::Color;
using platform::base::Point;
using platform::base::Rect;

namespace {

// A touch must move this many points from where it began to count as a move; below that it can
// still end as a tap.
constexpr double kDragSlop = 4;

// The standard callout: a white rounded panel with the title and, when there
// is one, the subtitle, its tip at the middle of its bottom edge.
class CalloutView : public platform::ui::View {
 public:
  // Made shared first: subviews need a superview held by shared_ptr.
  static std::shared_ptr<CalloutView> make(const std::string& title, const std::string& subtitle) {
    auto view = std::make_shared<CalloutView>();
    view->fill(title, subtitle);
    return view;
  }
  void fill(const std::string& title, const std::string& subtitle) {
    double width = 60;
    // Each label sits 10 points in from the left. The panel is at least 60 wide and grows to the
    // widest label plus 20, with each label counted at 260 at most: a title 100 wide gives 120.
    auto addLine = [&](const std::string& text, double size, double y, Color color) {
      auto label = std::make_shared<platform::ui::Label>();
      label->setText(text);
      label->setFont(platform::render::Font::system(size));
      label->setTextColor(color);
      label->sizeToFit();
      auto f = label->frame();
      label->setFrame({10, y, f.width(), f.height()});
      width = std::max(width, std::min(f.width(), 260.0) + 20);
      addSubview(label);
      return f.height();
    };
    double y = 6;
    y += addLine(title, 15, y, Color::black());
    if (!subtitle.empty()) y += addLine(subtitle, 12, y, Color::darkGray());
    // The height is 6 above, the lines, 6 below and the tip: a title 18 high alone gives 6+18+6+8
    // = 38.
    setFrame({0, 0, width, y + 6 + kTip});
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(false);
  }
  std::string className() const override { return "CalloutView"; }
  void draw(platform::render::Canvas& canvas, const Rect&) override {
    auto b = bounds();
    Rect panel{0, 0, b.width(), b.height() - kTip};
    canvas.fillRoundedRect(panel, 6, Color::white());
    canvas.strokeRoundedRect(panel, 6, Color::white(0.7), 1);
    double mid = b.width() / 2;
    canvas.fillPolygon({{mid - kTip, panel.maxY()}, {mid, b.height()}, {mid + kTip, panel.maxY()}}, Color::white());
  }
  static constexpr double kTip = 8;
};

}  // namespace

AnnotationView::AnnotationView(std::shared_ptr<Annotation> annotation, std::string reuseIdentifier)
    : annotation_(std::move(annotation)), reuseIdentifier_(std::move(reuseIdentifier)) {
  setBackgroundColor(Color::clear());
}

void AnnotationView::setAnnotation(std::shared_ptr<Annotation> annotation) { annotation_ = std::move(annotation); }

void AnnotationView::setImage(std::shared_ptr<platform::render::Image> image) {
  image_ = std::move(image);
  if (image_) {
    // The centre is saved and restored, so the new size changes the bounds around the same point.
    auto c = center();
    auto s = image_->size();
    setBounds({0, 0, s.width, s.height});
    setCenter(c);
  }
  setNeedsDisplay();
}

void AnnotationView::setCenterOffset(Point offset) {
  Point c = center();
  // The old offset is taken out before the new one goes in, so offsets never add up: going from
  // (0,-16) to (0,-10) moves the centre 6 points down.
  setCenter({c.x - centerOffset_.x + offset.x, c.y - centerOffset_.y + offset.y});
  centerOffset_ = offset;
}

std::shared_ptr<MapView> AnnotationView::mapView() const { return map_.lock(); }

void AnnotationView::setSelected(bool selected, bool /*animated*/) {
  selected_ = selected;
  // A callout needs selection, canShowCallout and an annotation with a non-empty title; otherwise
  // any callout is removed.
  bool show = selected && canShowCallout_ && annotation_ && !annotation_->title().empty();
  if (!show) {
    if (callout_) callout_->removeFromSuperview();
    callout_.reset();
    return;
  }
  if (callout_) return;
  callout_ = CalloutView::make(annotation_->title(), annotation_->subtitle());
  auto f = callout_->frame();
  // Puts the callout's bottom, where its tip is, at the middle of the view's top edge plus
  // calloutOffset: for a view 16 wide and a callout 120 wide, x = 8 - 60 = -52.
  callout_->setFrame(
      {bounds().width() / 2 + calloutOffset_.x - f.width() / 2, calloutOffset_.y - f.height(), f.width(), f.height()});
  addSubview(callout_);
}

void AnnotationView::setDragState(DragState state, bool /*animated*/) {
  // The lift and the drop are instant here: Starting goes on to Dragging and
  // Canceling and Ending come back to None, as the platform's drag does once its animations end.
  changeDragState(state);
  if (state == DragState::Starting) changeDragState(DragState::Dragging);
  if (state == DragState::Canceling || state == DragState::Ending) changeDragState(DragState::None);
}

void AnnotationView::changeDragState(DragState state) {
  DragState old = dragState_;
  // Setting the current state again does nothing, so the map hears each change only once.
  if (old == state) return;
  dragState_ = state;
  if (auto map = mapView()) map->annotationViewDragChanged(*this, state, old);
}

void AnnotationView::draw(platform::render::Canvas& canvas, const Rect&) {
  if (image_) canvas.drawImage(*image_, bounds());
}

bool AnnotationView::pointInside(Point point, const platform::ui::Event* event) const {
  // Touches on the callout, which lies outside the view's bounds, still land on this view.
  if (callout_ && callout_->frame().contains(point)) return true;
  return View::pointInside(point, event);
}

void AnnotationView::touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::Event&) {
  touchStart_ = touches.front()->locationInView(nullptr);
  touchMoved_ = false;
}

void AnnotationView::touchesMoved(const platform::ui::TouchSet& touches, const platform::ui::Event&) {
  Point p = touches.front()->locationInView(nullptr);
  // Nothing happens until the touch passes the slop. After that touchMoved_ stays set for the rest
  // of the touch, which rules out a tap even on a view that cannot be dragged.
  if (!touchMoved_ && std::hypot(p.x - touchStart_.x, p.y - touchStart_.y) < kDragSlop) return;
  touchMoved_ = true;
  if (!draggable_) return;
  auto map = mapView();
  if (!map) return;
  // The first move past the slop starts the drag, which setDragState carries on to Dragging; each
  // move passes the point to the map in the map's coordinates.
  if (dragState_ == DragState::None) setDragState(DragState::Starting, true);
  map->annotationViewDragged(*this, map->convertFrom(p, nullptr));
}

void AnnotationView::touchesEnded(const platform::ui::TouchSet&, const platform::ui::Event&) {
  auto map = mapView();
  if (!map) return;
  // A drag in progress ends here instead of tapping; a tap needs an enabled view and no move past
  // the slop.
  if (dragState_ != DragState::None)
    setDragState(DragState::Ending, true);
  else if (!touchMoved_ && enabled_)
    map->annotationViewTapped(*this);
}

void AnnotationView::touchesCancelled(const platform::ui::TouchSet&, const platform::ui::Event&) {
  if (dragState_ != DragState::None) setDragState(DragState::Canceling, true);
}

// The default pin: a 32-point needle with a round head; its point stands on the coordinate.
PinAnnotationView::PinAnnotationView(std::shared_ptr<Annotation> annotation, std::string reuseIdentifier)
    : AnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
  // The view is 16 by 32 and shifted up by half its height, so the needle's tip at the bottom, not
  // the centre, stands on the coordinate.
  setBounds({0, 0, 16, 32});
  setCenterOffset({0, -16});
  setCalloutOffset({0, 0});
}

Color PinAnnotationView::color(PinColor color) {
  switch (color) {
    case PinColor::Green:
      return Color::rgba(46, 170, 70);
    case PinColor::Purple:
      return Color::rgba(150, 60, 200);
    case PinColor::Red:
      break;
  }
  return Color::rgba(230, 40, 40);
}

void PinAnnotationView::setPinColor(PinColor color) {
  pinColor_ = color;
  setNeedsDisplay();
}

namespace {
// The pin's picture, drawn once per colour, size and scale: a screen of pins
// then costs one image blit each.
std::shared_ptr<platform::render::Image> pinPicture(PinColor pinColor, platform::base::Size size, double scale) {
  // Keyed by colour, size and scale, so each combination is drawn once and kept for the life of
  // the process.
  static std::map<std::tuple<int, double, double, double>, std::shared_ptr<platform::render::Image>> pictures;
  auto& picture = pictures[{int(pinColor), size.width, size.height, scale}];
  if (picture) return picture;
  picture =
      platform::render::Image::create(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)), scale);
  platform::render::Canvas canvas(picture);
  double mid = size.width / 2;
  // For a pin 16 by 32, the needle runs from y 14, inside the round head, down to 32, and the head
  // is a circle 16 across with a small highlight.
  canvas.strokeLine({mid, size.width - 2}, {mid, size.height}, Color::darkGray(), 2);
  canvas.fillEllipse({0, 0, size.width, size.width}, PinAnnotationView::color(pinColor));
  canvas.fillEllipse({mid - 5, 3, 4, 4}, Color::white(1, 0.6));
  return picture;
}
}  // namespace

void PinAnnotationView::draw(platform::render::Canvas& canvas, const Rect& dirty) {
  if (image()) {
    AnnotationView::draw(canvas, dirty);
    return;
  }
  auto b = bounds();
  // Uses the target's scale so the cached picture matches its pixel density, or 1 when the canvas
  // has no target.
  double scale = canvas.target() ? canvas.target()->scale() : 1;
  canvas.drawImage(*pinPicture(pinColor_, b.size, scale), b);
}

}  // namespace platform::map
