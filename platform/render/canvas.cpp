/*
 * Draws shapes, images and text onto an Image through a cairo context that writes straight into
 * the image's pixels. Impl holds the context and a stack of alpha entries kept in step with
 * cairo's save/restore and group push/pop. Fill and stroke colours, and image and group paints,
 * are multiplied by the alpha on top. save and beginGroup are meant to be matched by restore and
 * endGroup, and whatever stays open is unwound by the destructor.
 */
#include "platform/render/canvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/render/text_layout.h"

namespace platform::render {

using platform::base::Color;
using platform::base::Point;
using platform::base::Rect;

// Alpha lives beside cairo's own state stack: each save and each group pushes
// an entry, restore and endGroup pop it. An entry remembers whether a group
// opened it, so that restore never closes a group nor endGroup a save.
struct Canvas::Impl {
  std::shared_ptr<Image> target;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  struct State {
    double alpha = 1.0;
    bool group = false;
  };
  // Never empty: the bottom entry is the canvas's base state, and no call pops it.
  std::vector<State> stack{State{}};

  double alpha() const { return stack.back().alpha; }

  // Shape fills and strokes get their colour here, so setAlpha reaches all of them: a colour alpha
  // of 0.5 under an alpha of 0.5 draws at 0.25.
  void setColor(const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha()); }

  void roundedRectPath(const Rect& r, double radius) {
    double x = r.minX(), y = r.minY(), w = r.maxX() - x, h = r.maxY() - y;
    // The radius may not exceed half the shorter side: a 40 by 20 rect asked for 15 gets 10, which
    // makes the short ends full half circles.
    radius = std::clamp(radius, 0.0, std::min(w, h) / 2);
    if (radius <= 0) {
      cairo_rectangle(cr, x, y, w, h);
      return;
    }
    // A new sub-path keeps the first arc from joining a line from any current point. The four arcs
    // run clockwise from the top right corner.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
  }

  void polyPath(const std::vector<Point>& points) {
    cairo_new_path(cr);
    // With no current point after new_path, cairo treats the first line_to as a move_to, so the
    // path starts at points[0].
    for (const auto& p : points) cairo_line_to(cr, p.x, p.y);
  }

  // The ellipse inside rect; false (no path) when the rect has no area.
  bool ellipsePath(const Rect& rect) {
    double w = rect.maxX() - rect.minX(), h = rect.maxY() - rect.minY();
    if (w <= 0 || h <= 0) return false;
    cairo_new_path(cr);
    // The translate and scale turn a unit circle into the ellipse. Restoring before any stroke
    // keeps the line width from being scaled with it, while the path already built stays as drawn.
    cairo_save(cr);
    cairo_translate(cr, rect.midX(), rect.midY());
    cairo_scale(cr, w / 2, h / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    return true;
  }

  // Each ring of at least minPoints points, closed.
  void ringsPath(const std::vector<std::vector<Point>>& rings, size_t minPoints) {
    cairo_new_path(cr);
    for (const auto& ring : rings) {
      // Fills ask for 3 points and strokes for 2, so a ring too short to show is left out.
      if (ring.size() < minPoints) continue;
      cairo_move_to(cr, ring[0].x, ring[0].y);
      for (size_t i = 1; i < ring.size(); ++i) cairo_line_to(cr, ring[i].x, ring[i].y);
      cairo_close_path(cr);
    }
  }
};

Canvas::Canvas(std::shared_ptr<Image> target) : impl_(std::make_unique<Impl>()) {
  // A null target draws into a 0 by 0 image, so every later call still has a context.
  if (!target) target = Image::create(0, 0, 1.0);
  impl_->target = std::move(target);
  Image& image = *impl_->target;
  impl_->surface =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.data()), CAIRO_FORMAT_ARGB32,
                                          image.pixelWidth(), image.pixelHeight(), image.stride());
  impl_->cr = cairo_create(impl_->surface);
  // Coordinates are in points: an image of scale 2 has two pixels per unit.
  cairo_scale(impl_->cr, image.scale(), image.scale());
}

Canvas::~Canvas() {
  // Close what the caller left open; open groups are dropped, not drawn.
  while (impl_->stack.size() > 1) {
    if (impl_->stack.back().group)
      cairo_pattern_destroy(cairo_pop_group(impl_->cr));
    else
      cairo_restore(impl_->cr);
    impl_->stack.pop_back();
  }
  cairo_destroy(impl_->cr);
  // The flush makes all drawing reach the image's pixels before the surface is released.
  cairo_surface_flush(impl_->surface);
  cairo_surface_destroy(impl_->surface);
}

void Canvas::save() {
  cairo_save(impl_->cr);
  // The new entry starts with the current alpha, so a setAlpha after save lasts until the matching
  // restore.
  impl_->stack.push_back({impl_->alpha(), false});
}

void Canvas::restore() {
  // An unmatched restore (or one that would close a group) is ignored.
  if (impl_->stack.size() <= 1 || impl_->stack.back().group) return;
  cairo_restore(impl_->cr);
  impl_->stack.pop_back();
}

void Canvas::translate(double dx, double dy) { cairo_translate(impl_->cr, dx, dy); }

void Canvas::scale(double sx, double sy) {
  // A zero scale would make cairo's matrix singular and put the context in error for good.
  if (sx == 0 || sy == 0) sx = sy = 1e-9;
  cairo_scale(impl_->cr, sx, sy);
}

void Canvas::clipRect(const Rect& rect) {
  cairo_new_path(impl_->cr);
  cairo_rectangle(impl_->cr, rect.minX(), rect.minY(), rect.maxX() - rect.minX(), rect.maxY() - rect.minY());
  cairo_clip(impl_->cr);
}

void Canvas::clipRoundedRect(const Rect& rect, double radius) {
  cairo_new_path(impl_->cr);
  impl_->roundedRectPath(rect, radius);
  cairo_clip(impl_->cr);
}

// Alpha multiplies into the top entry: 0.5 twice gives 0.25, and restore or endGroup brings back
// the value from before.
void Canvas::setAlpha(double alpha) { impl_->stack.back().alpha *= std::clamp(alpha, 0.0, 1.0); }

void Canvas::beginGroup() {
  cairo_push_group(impl_->cr);
  // Inside the group drawing is opaque; the outer alpha applies once, at endGroup.
  impl_->stack.push_back({1.0, true});
}

void Canvas::endGroup(double alpha) {
  // Only an open group is closed; if a save is left open on top, this does nothing.
  if (!impl_->stack.back().group) return;
  // The entry is popped first so that alpha() is the outer one: a group ended with 0.5 under an
  // outer alpha of 0.8 paints at 0.4.
  impl_->stack.pop_back();
  cairo_pop_group_to_source(impl_->cr);
  cairo_paint_with_alpha(impl_->cr, std::clamp(alpha, 0.0, 1.0) * impl_->alpha());
  // Replaces the group pattern as the source, so the context does not keep holding it after the
  // paint.
  cairo_set_source_rgb(impl_->cr, 0, 0, 0);
}

void Canvas::fillRect(const Rect& rect, const Color& color) {
  cairo_new_path(impl_->cr);
  cairo_rectangle(impl_->cr, rect.minX(), rect.minY(), rect.maxX() - rect.minX(), rect.maxY() - rect.minY());
  impl_->setColor(color);
  cairo_fill(impl_->cr);
}

void Canvas::fillRoundedRect(const Rect& rect, double radius, const Color& color) {
  cairo_new_path(impl_->cr);
  impl_->roundedRectPath(rect, radius);
  impl_->setColor(color);
  cairo_fill(impl_->cr);
}

void Canvas::strokeRect(const Rect& rect, const Color& color, double width) {
  strokeRoundedRect(rect, 0, color, width);
}

void Canvas::strokeRoundedRect(const Rect& rect, double radius, const Color& color, double width) {
  if (width <= 0) return;
  double w = rect.maxX() - rect.minX(), h = rect.maxY() - rect.minY();
  // A stroke at least half as wide as the shorter side covers the whole shape: a 10 by 30 rect
  // stroked 5 wide is filled.
  if (width * 2 >= std::min(w, h)) {
    // The stroke fills the whole shape.
    fillRoundedRect(rect, radius, color);
    return;
  }
  cairo_new_path(impl_->cr);
  // The rect is inset by half the width so the stroke stays inside it. The radius is cut by the
  // same amount so the outer edge still follows the radius asked for.
  impl_->roundedRectPath(rect.insetBy(width / 2, width / 2), std::max(0.0, radius - width / 2));
  impl_->setColor(color);
  cairo_set_line_width(impl_->cr, width);
  cairo_stroke(impl_->cr);
}

void Canvas::fillEllipse(const Rect& rect, const Color& color) {
  if (!impl_->ellipsePath(rect)) return;
  impl_->setColor(color);
  cairo_fill(impl_->cr);
}

void Canvas::strokeEllipse(const Rect& rect, const Color& color, double width) {
  if (width <= 0 || !impl_->ellipsePath(rect)) return;
  impl_->setColor(color);
  cairo_set_line_width(impl_->cr, width);
  cairo_stroke(impl_->cr);
}

void Canvas::rotate(double radians) { cairo_rotate(impl_->cr, radians); }

namespace {
void applyStroke(cairo_t* cr, const StrokeStyle& style) {
  cairo_set_line_width(cr, style.width);
  static constexpr cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
  static constexpr cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
  // The arrays are indexed by the enums' integer values, so they must stay in the order of LineCap
  // and LineJoin.
  cairo_set_line_cap(cr, caps[static_cast<int>(style.cap)]);
  cairo_set_line_join(cr, joins[static_cast<int>(style.join)]);
  // cairo refuses a dash pattern of only zeros or with a negative length.
  bool usable = !style.dash.empty();
  double sum = 0;
  for (double d : style.dash) {
    if (d < 0) usable = false;
    sum += d;
  }
  // An empty pattern, or one that sums to zero or has a negative length, falls back to a solid
  // line.
  if (usable && sum > 0)
    cairo_set_dash(cr, style.dash.data(), static_cast<int>(style.dash.size()), 0);
  else
    cairo_set_dash(cr, nullptr, 0, 0);
}
}  // namespace

void Canvas::strokePolyline(const std::vector<Point>& points, const Color& color, const StrokeStyle& style) {
  if (points.size() < 2 || style.width <= 0) return;
  impl_->polyPath(points);
  impl_->setColor(color);
  // Save and restore keep this stroke's width, caps, joins and dash from reaching later draws.
  cairo_save(impl_->cr);
  applyStroke(impl_->cr, style);
  cairo_stroke(impl_->cr);
  cairo_restore(impl_->cr);
}

void Canvas::fillRings(const std::vector<std::vector<Point>>& rings, const Color& color) {
  cairo_t* cr = impl_->cr;
  impl_->ringsPath(rings, 3);
  impl_->setColor(color);
  cairo_save(cr);
  // Even-odd makes a ring inside another cut a hole in it.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  cairo_restore(cr);
}

void Canvas::strokeRings(const std::vector<std::vector<Point>>& rings, const Color& color, const StrokeStyle& style) {
  if (style.width <= 0) return;
  cairo_t* cr = impl_->cr;
  impl_->ringsPath(rings, 2);
  impl_->setColor(color);
  cairo_save(cr);
  applyStroke(cr, style);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Goes through the width overload, so the line gets butt caps and round joins.
void Canvas::strokeLine(Point a, Point b, const Color& color, double width) { strokePolyline({a, b}, color, width); }

void Canvas::fillPolygon(const std::vector<Point>& points, const Color& color) {
  if (points.size() < 3) return;
  impl_->polyPath(points);
  cairo_close_path(impl_->cr);
  impl_->setColor(color);
  cairo_fill(impl_->cr);
}

void Canvas::strokePolyline(const std::vector<Point>& points, const Color& color, double width) {
  strokePolyline(points, color, StrokeStyle{width, {}, LineCap::Butt, LineJoin::Round});
}

void Canvas::drawImage(const Image& image, const Rect& dest, double alpha) {
  double w = dest.maxX() - dest.minX(), h = dest.maxY() - dest.minY();
  // Nothing is drawn from an empty image or into an empty rect.
  if (image.pixelWidth() == 0 || image.pixelHeight() == 0 || w <= 0 || h <= 0) return;
  // Nothing shows: leave the pixels alone (a deferred image stays unpainted).
  if (!clipBounds().intersects(dest)) return;
  cairo_t* cr = impl_->cr;
  cairo_surface_t* source =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.data())),
                                          CAIRO_FORMAT_ARGB32, image.pixelWidth(), image.pixelHeight(), image.stride());
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  double pw = image.pixelWidth(), ph = image.pixelHeight();
  // This branch needs a plain positive scale with no rotation or skew, where dest at the device
  // scale is within one pixel of the picture's size. At scale 2, a dest 50 wide and a 100 pixel
  // picture match.
  if (m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0 && std::abs(w * m.xx - pw) < 1 && std::abs(h * m.yy - ph) < 1) {
    // One picture pixel per target pixel, give or take less than one: the
    // picture goes on whole target pixels as a plain copy rather than being
    // resampled across a fraction of a pixel.
    double x = dest.minX(), y = dest.minY();
    cairo_user_to_device(cr, &x, &y);
    // Snaps the origin to a whole device pixel: 20.6 goes to 21, then back to user space.
    x = std::round(x);
    y = std::round(y);
    cairo_device_to_user(cr, &x, &y);
    cairo_rectangle(cr, x, y, pw / m.xx, ph / m.yy);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    // Undoing the device scale maps one picture pixel to one device pixel.
    cairo_scale(cr, 1 / m.xx, 1 / m.yy);
  } else {
    cairo_rectangle(cr, dest.minX(), dest.minY(), w, h);
    cairo_clip(cr);
    cairo_translate(cr, dest.minX(), dest.minY());
    // Otherwise the picture stretches to fill dest: 100 pixels into 200 units is a scale of 2.
    cairo_scale(cr, w / pw, h / ph);
  }
  cairo_set_source_surface(cr, source, 0, 0);
  // Pad so that scaled edges stay sharp instead of fading into transparency.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(cr, std::clamp(alpha, 0.0, 1.0) * impl_->alpha());
  cairo_restore(cr);
  cairo_surface_destroy(source);
}

void Canvas::drawText(const TextLayout& layout, Point origin) { layout.draw(*this, origin); }

std::shared_ptr<Image> Canvas::target() const { return impl_->target; }

Rect Canvas::clipBounds() const {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The extents are in user space; with no clip set, they cover the whole surface.
  cairo_clip_extents(impl_->cr, &x1, &y1, &x2, &y2);
  return Rect{x1, y1, x2 - x1, y2 - y1};
}

void* Canvas::cairoContext() const { return impl_->cr; }

double Canvas::currentAlpha() const { return impl_->alpha(); }

}  // namespace platform::render
