/*
 * Core View. Geometry is stored as centre, bounds and transform, and the frame is derived from
 * them. Hierarchy changes go through attach and removeFromSuperview with will/did hooks and window
 * notifications. Coordinate conversion walks the superview chain, and hit testing goes front to
 * back. Layout requests are batched into one main-loop pass that calls layoutIfNeeded on every
 * window. The animatable setters record the old value while animation capture is active, and
 * presentation values override model values when set. applyProperty maps interface-file keys to
 * setters.
 */
#include "platform/ui/view.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/base/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/nib_values.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Point;
using platform::base::Rect;
using platform::base::Size;

namespace {

// One layout pass per turn of the main loop, whatever number of views asked.
// A view that asks again while being laid out gets a few more passes; one
// that keeps asking waits for the next outside cause instead of spinning the loop.
struct LayoutPasses {
  // pending is the timer of the scheduled pass, and running is true while a pass walks the
  // windows. askedDuringPass records a request made during that walk, and chained counts
  // consecutive passes triggered that way.
  platform::base::TimerRef pending;
  bool running = false;
  bool askedDuringPass = false;
  int chained = 0;
};

LayoutPasses& passes() {
  // The state lives on the heap and is never destroyed, so it stays usable during static
  // destruction.
  static LayoutPasses* p = new LayoutPasses();
  return *p;
}

// Declared ahead because the pass and the scheduler call each other.
void scheduleLayoutPass();

void runLayoutPass() {
  auto& p = passes();
  p.running = true;
  p.askedDuringPass = false;
  for (auto& window : Application::shared().windows()) window->layoutIfNeeded();
  p.running = false;
  if (!p.askedDuringPass) {
    p.chained = 0;
  } else if (++p.chained < 8) {
    scheduleLayoutPass();
  } else {
    p.chained = 0;
    platform::base::logWarning("View: a view asks for layout on every pass; passes stop until the next change");
  }
}

void scheduleLayoutPass() {
  auto& p = passes();
  auto& loop = platform::base::RunLoop::main();
  // Off the main thread no pass is scheduled. The flag setNeedsLayout set waits for the next
  // request made on the main thread.
  if (!loop.isMainThread()) return;
  if (p.running) {
    // Views the running pass has already visited will not be visited again, so the request is
    // remembered for a follow-up pass.
    p.askedDuringPass = true;
    return;
  }
  // At most one pass is pending at a time.
  if (p.pending && p.pending->isValid()) return;
  p.pending = loop.postAfter(0, runLayoutPass);
}

Rect frameOf(Point center, const Rect& bounds, const Transform& t) {
  // A quarter turn lays the bounds' height along the x axis.
  double bw = t.swapsAxes() ? bounds.height() : bounds.width(), bh = t.swapsAxes() ? bounds.width() : bounds.height();
  // Bounds of 100×40 with one quarter turn and sx 2 give w = 40·2 = 80 and h = 100. About a centre
  // of (50,50) the frame is then (10, 0, 80, 100). The scale applies after the turn, so sx
  // stretches screen x.
  double w = bw * std::abs(t.sx), h = bh * std::abs(t.sy);
  return {center.x + t.tx - w / 2, center.y + t.ty - h / 2, w, h};
}

}  // namespace

Rect ViewPresentation::frame() const { return frameOf(center, bounds, transform); }

// Every new view asks for a layout pass.
View::View() { scheduleLayoutPass(); }

View::View(const Rect& frame) : View() { setFrame(frame); }

View::~View() = default;

// ---- Geometry

Rect View::frame() const { return frameOf(center_, bounds_, transform_); }

void View::setFrame(const Rect& frame) {
  Point c = frame.center();
  Size size = frame.size;
  // This inverts frameOf: the translation comes off the centre, the size is divided by the scale
  // and swapped back for an odd turn. The frame (10, 0, 80, 100) from the example above gives back
  // centre (50,50) and bounds 100×40. The bounds origin is kept.
  if (!transform_.isIdentity()) {
    c = {c.x - transform_.tx, c.y - transform_.ty};
    if (transform_.sx != 0) size.width = frame.width() / std::abs(transform_.sx);
    if (transform_.sy != 0) size.height = frame.height() / std::abs(transform_.sy);
    if (transform_.swapsAxes()) size = {size.height, size.width};
  }
  setCenter(c);
  setBounds({bounds_.origin, size});
}

void View::setBounds(const Rect& bounds) {
  // Equal bounds do nothing at all: no animation record and no redraw.
  if (bounds == bounds_) return;
  // The old value is recorded before the change, so an animation can start from it.
  if (detail::animationCaptureActive()) detail::recordAnimatable(*this, AnimatableProperty::Bounds, bounds_);
  Size old = bounds_.size;
  bounds_ = bounds;
  // Only a size change autoresizes the subviews and asks for layout. A change of origin alone only
  // redraws.
  if (old != bounds.size) {
    if (autoresizesSubviews_) resizeSubviews(old);
    setNeedsLayout();
  }
  setNeedsDisplay();
}

void View::setCenter(Point center) {
  if (center == center_) return;
  if (detail::animationCaptureActive()) detail::recordAnimatable(*this, AnimatableProperty::Center, center_);
  center_ = center;
}

void View::setTransform(const Transform& transform) {
  if (transform == transform_) return;
  if (detail::animationCaptureActive()) detail::recordAnimatable(*this, AnimatableProperty::Transform, transform_);
  transform_ = transform;
}

void View::resizeSubviews(Size oldSize) {
  // Iterates over a copy, so subviews added or removed by the callbacks cannot break the loop.
  auto subs = subviews_;
  for (auto& s : subs) s->autoresize(oldSize, bounds_.size);
}

// Flexible parts of an axis share the change in proportion to their sizes,
// or equally when they are all zero.
void View::autoresize(Size oldSuper, Size newSuper) {
  uint32_t m = autoresizingMask_;
  if (m == Autoresizing::None) return;
  Rect f = frame();
  // Say the superview grows from 100 to 150 (delta 50) with x 10 and width 30, so the right margin
  // is 60. With flexible width and right margin the sum is 90, so the width gains 50·30/90 ≈ 16.7.
  // The right margin takes the rest implicitly, and x stays put.
  auto axis = [](double& pos, double& len, double oldTotal, double newTotal, bool flexMin, bool flexLen, bool flexMax) {
    double delta = newTotal - oldTotal;
    int n = int(flexMin) + int(flexLen) + int(flexMax);
    if (delta == 0 || n == 0) return;
    double minMargin = pos, maxMargin = oldTotal - pos - len;
    double sum = (flexMin ? minMargin : 0) + (flexLen ? len : 0) + (flexMax ? maxMargin : 0);
    double dMin, dLen;
    if (sum > 0) {
      dMin = flexMin ? delta * minMargin / sum : 0;
      dLen = flexLen ? delta * len / sum : 0;
    } else {
      // When every flexible part is zero, each of the n parts gets an equal share.
      dMin = flexMin ? delta / n : 0;
      dLen = flexLen ? delta / n : 0;
    }
    pos += dMin;
    // A shrinking superview never drives the length below zero.
    len = std::max(0.0, len + dLen);
  };
  double x = f.x(), y = f.y(), w = f.width(), h = f.height();
  axis(x, w, oldSuper.width, newSuper.width, m & Autoresizing::FlexibleLeftMargin, m & Autoresizing::FlexibleWidth,
       m & Autoresizing::FlexibleRightMargin);
  axis(y, h, oldSuper.height, newSuper.height, m & Autoresizing::FlexibleTopMargin, m & Autoresizing::FlexibleHeight,
       m & Autoresizing::FlexibleBottomMargin);
  // Goes through setFrame, so the view's transform is taken into account.
  setFrame({x, y, w, h});
}

// ---- Appearance

void View::setAlpha(double alpha) {
  // Clamping before the comparison makes an out-of-range value that clamps to the current alpha a
  // no-op.
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alpha == alpha_) return;
  if (detail::animationCaptureActive()) detail::recordAnimatable(*this, AnimatableProperty::Alpha, alpha_);
  alpha_ = alpha;
}

void View::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  // A view that becomes hidden gives up first responder.
  if (hidden && isFirstResponder()) resignFirstResponder();
}

void View::setBackgroundColor(const Color& color) {
  if (color == backgroundColor_) return;
  if (detail::animationCaptureActive())
    detail::recordAnimatable(*this, AnimatableProperty::BackgroundColor, backgroundColor_);
  backgroundColor_ = color;
  setNeedsDisplay();
}

Color View::tintColor() const {
  // The tint is inherited up the superview chain, with the system tint when nothing sets one.
  if (tintColor_) return *tintColor_;
  if (auto s = superview()) return s->tintColor();
  return Color::rgba(0, 122, 255);
}

void View::setTintColor(std::optional<Color> color) {
  tintColor_ = color;
  setNeedsDisplay();
}

void View::setContentMode(ContentMode mode) {
  contentMode_ = mode;
  setNeedsDisplay();
}

void View::setCornerRadius(double radius) {
  cornerRadius_ = std::max(0.0, radius);
  setNeedsDisplay();
}

void View::setBorderWidth(double width) {
  borderWidth_ = std::max(0.0, width);
  setNeedsDisplay();
}

void View::setBorderColor(std::optional<Color> color) {
  borderColor_ = color;
  setNeedsDisplay();
}

std::shared_ptr<View> View::viewWithTag(int tag) {
  // Depth-first, checking this view first and then its subviews in order. The first match wins.
  if (tag_ == tag) return sharedAs<View>();
  for (auto& s : subviews_)
    if (auto found = s->viewWithTag(tag)) return found;
  return nullptr;
}

// ---- Hierarchy

void View::attach(std::shared_ptr<View> view, size_t index) {
  // Refuses null, the view itself, and any ancestor of this view, which would make a cycle.
  if (!view || view.get() == this || isDescendantOf(view.get())) {
    platform::base::logWarning("View: refused to add a view to itself or to its own descendant");
    return;
  }
  auto self = sharedAs<View>();
  // The child's superview_ is weak, so this view must already be owned by a shared_ptr.
  if (!self) {
    platform::base::logError("View: subviews need a superview made with make_shared");
    return;
  }
  auto old = view->superview();
  // Adding to the same superview only reorders, with no hooks and no layout request. The index is
  // corrected for the erase. With [A,B,C] and A added at 3, pos 0 < 3 gives index 2, so the result
  // is [B,C,A].
  if (old.get() == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    size_t pos = size_t(it - subviews_.begin());
    subviews_.erase(it);
    if (pos < index) --index;
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    return;
  }
  // Measured before the move, so a view that leaves a window or joins one is notified either way.
  bool hadWindow = view->window() != nullptr;
  view->willMoveToSuperview(this);
  if (old) {
    old->willRemoveSubview(view.get());
    old->detachChild(view.get());
  }
  subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
  view->superview_ = self;
  view->didMoveToSuperview();
  didAddSubview(view.get());
  // The whole subtree hears when it joins a window, leaves one or moves between windows.
  if (hadWindow || window()) view->notifyMovedToWindow();
  setNeedsLayout();
}

void View::detachChild(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
  if (it != subviews_.end()) subviews_.erase(it);
}

void View::addSubview(std::shared_ptr<View> view) { attach(std::move(view), subviews_.size()); }

void View::insertSubview(std::shared_ptr<View> view, size_t index) { attach(std::move(view), index); }

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
  attach(std::move(view), it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()));
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
  attach(std::move(view), it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()) + 1);
}

void View::removeFromSuperview() {
  auto parent = superview();
  if (!parent) return;
  auto keep = sharedAs<View>();  // the superview held the last reference, maybe
  bool hadWindow = window() != nullptr;
  // The hooks run before the detach, while the view is still a subview.
  parent->willRemoveSubview(this);
  willMoveToSuperview(nullptr);
  parent->detachChild(this);
  superview_.reset();
  didMoveToSuperview();
  // The view had a window and now has none, so its subtree is told.
  if (hadWindow) notifyMovedToWindow();
  parent->setNeedsLayout();
}

void View::notifyMovedToWindow() {
  // A view that leaves the window can no longer take keys.
  if (isFirstResponder() && !window()) resignFirstResponder();
  didMoveToWindow();
  // Iterates over a copy in case a callback changes the subviews.
  auto subs = subviews_;
  for (auto& s : subs) s->notifyMovedToWindow();
}

void View::bringSubviewToFront(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
  // The last subview is the frontmost: drawn last and hit-tested first.
  if (it != subviews_.end()) std::rotate(it, it + 1, subviews_.end());
}

void View::sendSubviewToBack(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
  if (it != subviews_.end()) std::rotate(subviews_.begin(), it, it + 1);
}

bool View::isDescendantOf(const View* view) const {
  if (!view) return false;
  for (const View* v = this; v;) {
    if (v == view) return true;
    auto s = v->superview_.lock();
    v = s.get();
  }
  return false;
}

std::shared_ptr<Window> View::window() const {
  std::shared_ptr<const View> root;
  const View* v = this;
  // Walks up to the root, holding each ancestor while it does. The result is a Window only when
  // the root is one, so a Window with no superview returns itself.
  while (auto s = v->superview_.lock()) {
    root = s;
    v = s.get();
  }
  if (auto w = dynamic_cast<const Window*>(v)) return w->sharedAs<Window>();
  return nullptr;
}

// ---- Coordinates and hit testing

Point View::toSuperview(Point p) const {
  // The bounds centre maps to center_, and the offset from it goes through the transform.
  Point bc{bounds_.origin.x + bounds_.width() / 2, bounds_.origin.y + bounds_.height() / 2};
  Point d = transform_.apply({p.x - bc.x, p.y - bc.y});
  return {center_.x + d.x, center_.y + d.y};
}

Point View::fromSuperview(Point p) const {
  Point bc{bounds_.origin.x + bounds_.width() / 2, bounds_.origin.y + bounds_.height() / 2};
  Point d = transform_.invert({p.x - center_.x, p.y - center_.y});
  return {bc.x + d.x, bc.y + d.y};
}

Point View::convert(Point point, const View* toView) const {
  Point p = point;
  const View* v = this;
  // Climbs the chain applying toSuperview until toView or the root is reached. A null toView
  // leaves the point in the root's coordinates. A toView that is not an ancestor is reached
  // through the root with convertFrom.
  while (auto s = v->superview_.lock()) {
    if (v == toView) return p;
    p = v->toSuperview(p);
    v = s.get();
  }
  if (!toView || v == toView) return p;
  return toView->convertFrom(p, nullptr);
}

Point View::convertFrom(Point point, const View* fromView) const {
  // The point is first brought into root coordinates. fromSuperview is then applied from the
  // topmost ancestor down to this view; the root itself is not in the chain.
  Point p = fromView ? fromView->convert(point, nullptr) : point;
  std::vector<const View*> chain;
  for (const View* v = this;;) {
    auto s = v->superview_.lock();
    if (!s) break;
    chain.push_back(v);
    v = s.get();
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
  return p;
}

Rect View::convert(const Rect& rect, const View* toView) const {
  Point a = convert(rect.origin, toView);
  Point b = convert({rect.maxX(), rect.maxY()}, toView);
  // Maps two opposite corners and takes their box, since a turn or a negative scale can swap them.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Rect View::convertFrom(const Rect& rect, const View* fromView) const {
  Point a = convertFrom(rect.origin, fromView);
  Point b = convertFrom({rect.maxX(), rect.maxY()}, fromView);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// An alpha below 0.01 counts as invisible for touches.
bool View::isInteractive() const { return !hidden_ && alpha_ >= 0.01 && userInteractionEnabled_; }

bool View::pointInside(Point point, const Event*) const { return bounds_.contains(point); }

std::shared_ptr<View> View::hitTest(Point point, const Event* event) {
  // A point outside this view's bounds also skips its subviews, even those that stick out.
  if (!isInteractive() || !pointInside(point, event)) return nullptr;
  auto subs = subviews_;
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    // A subview with a zero scale cannot map the point back, so it is skipped.
    if (!(*it)->transform_.isInvertible()) continue;
    if (auto hit = (*it)->hitTest((*it)->fromSuperview(point), event)) return hit;
  }
  // When no subview takes the point, this view is the hit.
  return sharedAs<View>();
}

std::shared_ptr<Responder> View::nextResponder() const {
  // The view's controller comes before its superview in the responder chain.
  if (auto vc = viewController_.lock()) return vc;
  return superview();
}

// ---- Gesture recognisers

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
  if (!recognizer) return;
  // A recogniser sits on one view at a time, so it is moved off its old view first.
  if (auto old = recognizer->view()) old->removeGestureRecognizer(recognizer.get());
  recognizer->attachTo(sharedAs<View>());
  recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
  auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](auto& r) { return r.get() == recognizer; });
  if (it == recognizers_.end()) return;
  // The local reference keeps the recogniser alive for attachTo(nullptr) after the erase.
  auto keep = *it;
  recognizers_.erase(it);
  keep->attachTo(nullptr);
}

bool View::gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }

// ---- Layout

void View::setNeedsLayout() {
  needsLayout_ = true;
  scheduleLayoutPass();
}

void View::layoutIfNeeded() {
  if (needsLayout_) {
    // The flag is cleared before layoutSubviews, so a request made inside it sets the flag again.
    needsLayout_ = false;
    layoutSubviews();
  }
  // Parents are laid out before their children, iterating over a copy.
  auto subs = subviews_;
  for (auto& s : subs) s->layoutIfNeeded();
}

void View::layoutSubviews() {
  if (auto vc = viewController_.lock()) {
    vc->viewWillLayoutSubviews();
    vc->viewDidLayoutSubviews();
  }
}

// The default size that fits is the current bounds size.
Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
  Rect f = frame();
  // Keeps the origin and takes the new size from sizeThatFits.
  setFrame({f.origin, sizeThatFits(bounds_.size)});
}

void View::draw(platform::render::Canvas&, const Rect&) {}

// ---- Presentation

ViewPresentation View::presentation() const {
  ViewPresentation p;
  // Each presentation value that is set overrides the model value, and unset ones fall back to it.
  p.center = presentation_.center.value_or(center_);
  p.bounds = presentation_.bounds.value_or(bounds_);
  p.transform = presentation_.transform.value_or(transform_);
  p.alpha = presentation_.alpha.value_or(alpha_);
  p.backgroundColor = presentation_.backgroundColor.value_or(backgroundColor_);
  return p;
}

// ---- Interface files

PropertyResult View::applyProperty(const std::string& key, const platform::base::Record& value) {
  namespace nv = nibvalue;
  // Each helper returns Invalid without calling the setter when the value does not parse.
  auto flag = [&](auto setter) {
    auto b = nv::flag(value);
    if (!b) return PropertyResult::Invalid;
    setter(*b);
    return PropertyResult::Applied;
  };
  auto number = [&](auto setter) {
    auto n = nv::number(value);
    if (!n) return PropertyResult::Invalid;
    setter(*n);
    return PropertyResult::Applied;
  };
  auto color = [&](auto setter) {
    auto c = nv::color(value);
    if (!c) return PropertyResult::Invalid;
    setter(*c);
    return PropertyResult::Applied;
  };
  if (key == "backgroundColor") return color([&](Color c) { setBackgroundColor(c); });
  if (key == "tintColor") return color([&](Color c) { setTintColor(c); });
  if (key == "borderColor") return color([&](Color c) { setBorderColor(c); });
  if (key == "alpha") return number([&](double a) { setAlpha(a); });
  // The tag is truncated to an int.
  if (key == "tag") return number([&](double t) { setTag(int(t)); });
  if (key == "cornerRadius") return number([&](double r) { setCornerRadius(r); });
  if (key == "borderWidth") return number([&](double w) { setBorderWidth(w); });
  if (key == "hidden") return flag([&](bool b) { setHidden(b); });
  if (key == "opaque") return flag([&](bool b) { setOpaque(b); });
  if (key == "masksToBounds" || key == "clipsToBounds") return flag([&](bool b) { setMasksToBounds(b); });
  if (key == "userInteractionEnabled") return flag([&](bool b) { setUserInteractionEnabled(b); });
  if (key == "multipleTouchEnabled") return flag([&](bool b) { setMultipleTouchEnabled(b); });
  if (key == "exclusiveTouch") return flag([&](bool b) { setExclusiveTouch(b); });
  if (key == "contentMode") {
    auto m = nv::contentMode(value);
    if (!m) return PropertyResult::Invalid;
    setContentMode(*m);
    return PropertyResult::Applied;
  }
  if (key == "autoresizing") {
    auto m = nv::autoresizing(value);
    if (!m) return PropertyResult::Invalid;
    setAutoresizingMask(*m);
    return PropertyResult::Applied;
  }
  // Unknown keeps an unrecognised key apart from a key whose value failed to parse.
  return PropertyResult::Unknown;
}

}  // namespace platform::ui
