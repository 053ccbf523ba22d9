/*
 * Draws map tiles from opened tile packages. For a valid key it picks the packages whose extent
 * meets the tile and gathers their features and administrative areas within the tile plus a
 * margin. It then paints back to front: land, area fills, waterways, buildings, district lines,
 * rails, roads, live traffic, one-way arrows and finally names. Names are chosen in map space from
 * candidates over a wider region by placeLabels, and each tile keeps those whose box meets it.
 * Packages open lazily under a mutex in a Shared block that sources made by withTraffic also use,
 * while each source keeps its own traffic snapshot under a second mutex.
 */
#include "platform/map/package_tile_source.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string_view>

#include "platform/base/color.h"
#include "platform/map/packages.h"
#include "platform/map/tile_labels.h"
#include "platform/map/tile_package.h"
#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"

namespace platform::map {

using platform::base::Color;
using platform::base::Point;
using platform::base::Rect;
using platform::render::Canvas;
using platform::render::Font;
using platform::render::Image;
using platform::render::LineCap;
using platform::render::LineJoin;
using platform::render::StrokeStyle;
using platform::render::TextLayout;

// A traffic road projected to map points, with its box for quick rejection; status selects the
// colour in trafficColor.
struct PackageTileSource::TrafficLine {
  MapPath points;
  MapRect box;
  int status = 1;
};

// An immutable list of opened packages. A draw holds it by shared_ptr, so reload cannot free the
// packages under it.
struct PackageTileSource::Packages {
  std::vector<std::shared_ptr<TilePackage>> list;
};

// Every source made by withTraffic shares one Shared, so the packages are opened once for all of
// them.
struct PackageTileSource::Shared {
  PackageList list;
  std::mutex mutex;  // guards packages only
  std::shared_ptr<const Packages> packages;
};

namespace {

// ---- Style ----

Color water() { return Color::rgba(170, 211, 240); }

struct RoadStyle {
  std::string_view cls;
  int minZoom;    // drawn from this zoom on
  int labelZoom;  // named from this zoom on
  double width;   // points at zoom 16
  Color fill, casing;
  bool path;  // a footpath: dashed, without casing
};

// The list is built once on first use; function-local static initialization is thread-safe in C++.
const std::vector<RoadStyle>& roadStyles() {
  // Most important first: the index is the class's rank.
  static const std::vector<RoadStyle> styles = [] {
    Color white = Color::white(), edge = Color::rgba(205, 197, 186);
    Color motorway = Color::rgba(240, 160, 90), motorwayEdge = Color::rgba(205, 120, 60);
    Color trunk = Color::rgba(250, 192, 120), trunkEdge = Color::rgba(214, 150, 80);
    Color primary = Color::rgba(252, 220, 140), primaryEdge = Color::rgba(212, 176, 92);
    Color secondary = Color::rgba(255, 244, 190), secondaryEdge = Color::rgba(205, 190, 130);
    Color foot = Color::rgba(222, 128, 110);
    return std::vector<RoadStyle>{
        {"motorway", 5, 12, 9, motorway, motorwayEdge, false},
        {"trunk", 5, 12, 8.5, trunk, trunkEdge, false},
        {"primary", 8, 12, 8, primary, primaryEdge, false},
        {"secondary", 10, 13, 7, secondary, secondaryEdge, false},
        {"motorway_link", 10, 15, 5, motorway, motorwayEdge, false},
        {"trunk_link", 10, 15, 5, trunk, trunkEdge, false},
        {"primary_link", 11, 15, 5, primary, primaryEdge, false},
        {"tertiary", 11, 14, 6, white, edge, false},
        {"secondary_link", 12, 15, 4.5, secondary, secondaryEdge, false},
        {"tertiary_link", 12, 15, 4.5, white, edge, false},
        {"unclassified", 13, 15, 4.5, white, edge, false},
        {"residential", 13, 15, 4.5, white, edge, false},
        {"road", 13, 15, 4.5, white, edge, false},
        {"living_street", 14, 16, 4, white, edge, false},
        {"pedestrian", 14, 16, 3.5, Color::rgba(236, 232, 240), edge, false},
        {"service", 14, 17, 3, white, edge, false},
        {"track", 14, 17, 2.5, white, edge, false},
        {"cycleway", 15, 16, 1.6, Color::rgba(90, 130, 220), white, true},
        {"footway", 15, 16, 1.6, foot, white, true},
        {"path", 15, 16, 1.6, foot, white, true},
        {"steps", 16, 17, 1.6, foot, white, true},
    };
  }();
  return styles;
}

// The style of a road class and its rank (0 the most important); null when not drawn.
const RoadStyle* roadStyle(std::string_view cls, int* rank = nullptr) {
  // This is a linear search that returns the first matching class. rank is written only on a
  // match.
  const auto& styles = roadStyles();
  for (size_t i = 0; i < styles.size(); ++i)
    if (styles[i].cls == cls) {
      if (rank) *rank = static_cast<int>(i);
      return &styles[i];
    }
  return nullptr;
}

// Widths grow with zoom, somewhat slower than the ground does.
double zoomFactor(int zoom) { return std::pow(2.0, (zoom - 16) * 0.6); }
// For example, a motorway at zoom 11 gets 9 × 2^(−3) = 1.125 points. At zoom 8 the factor is
// 2^(−4.8) ≈ 0.036, so 9 × 0.036 ≈ 0.32 is raised to the 0.8 floor.
double roadWidth(const RoadStyle& s, int zoom) { return std::max(s.path ? 1.0 : 0.8, s.width * zoomFactor(zoom)); }
double casingWidth(int zoom) { return zoom >= 13 ? 1.0 : 0.5; }
// Beyond the tile's edge, what may still reach into it: half the widest road with its casing, an arrow.
constexpr double kDrawMarginPoints = 24;

// Roads under live traffic.
Color plainFill() { return Color::white(); }
Color plainCasing() { return Color::rgba(190, 190, 190); }

// Live traffic is drawn from this zoom on.
constexpr int kTrafficMinZoom = 10;

// Statuses 1 to 3 have their own colours; any other value is drawn as blocked.
Color trafficColor(int status) {
  switch (status) {
    case 1:
      return Color::rgba(52, 168, 83);  // smooth
    case 2:
      return Color::rgba(246, 190, 0);  // slow
    case 3:
      return Color::rgba(230, 50, 40);  // congested
    default:
      return Color::rgba(140, 20, 20);  // blocked
  }
}

// Label styles, by LabelCandidate::style.
enum LabelStyle { kRoadLabel, kWaterLabel, kParkLabel, kCityLabel, kDistrictLabel, kTownshipLabel };
struct LabelLook {
  double size;
  bool bold;
  Color color;
};
// Road names, the default case, grow from 11 to 12 points at zoom 16.
LabelLook labelLook(int style, int zoom) {
  switch (style) {
    case kWaterLabel:
      return {11, false, Color::rgba(50, 105, 165)};
    case kParkLabel:
      return {11, false, Color::rgba(50, 115, 50)};
    case kCityLabel:
      return {15, true, Color::rgba(40, 40, 40)};
    case kDistrictLabel:
      return {13, true, Color::rgba(95, 75, 130)};
    case kTownshipLabel:
      return {12, false, Color::rgba(110, 100, 145)};
    default:
      return {zoom >= 16 ? 12.0 : 11.0, false, Color::rgba(70, 70, 70)};
  }
}
constexpr double kLabelPadding = 3;    // points kept clear around a name
constexpr double kLineHeight = 1.45;   // of the font size, as the system font lays out a line
constexpr double kLabelSpacing = 320;  // points between the names along one road

// ---- Geometry ----

// The tile's frame: map points to the tile's points.
struct Frame {
  MapRect rect;
  double mpp;  // map points per point
  // The offset from the tile's top-left corner is divided by map points per point, so the tile
  // spans 0 to kTilePoints.
  Point local(MapPoint p) const { return {(p.x - rect.minX()) / mpp, (p.y - rect.minY()) / mpp}; }
  // The path in tile points, points closer than half a point to the last kept one left out.
  std::vector<Point> local(const MapPath& path) const {
    std::vector<Point> out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
      Point p = local(path[i]);
      // The first point is always kept, and the last is kept too (i + 1 < size), so the path still
      // ends where it should.
      if (!out.empty() && i + 1 < path.size() && std::abs(p.x - out.back().x) < 0.5 &&
          std::abs(p.y - out.back().y) < 0.5)
        continue;
      out.push_back(p);
    }
    return out;
  }
  std::vector<std::vector<Point>> local(const std::vector<MapPath>& paths) const {
    std::vector<std::vector<Point>> out;
    for (const auto& p : paths) out.push_back(local(p));
    return out;
  }
};

// The rect grows by `by` on every side, so each dimension grows by 2 × by.
MapRect outset(const MapRect& r, double by) {
  return {{r.minX() - by, r.minY() - by}, {r.size.width + 2 * by, r.size.height + 2 * by}};
}

double length(const MapPath& path) {
  double total = 0;
  for (size_t i = 1; i < path.size(); ++i) total += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
  return total;
}

// The point at a distance along the path (clamped to its ends).
MapPoint pointAlong(const MapPath& path, double distance) {
  // Zero-length segments are passed over because step > 0 is required, and a negative distance
  // clamps to the start. For example, along (0,0), (10,0), (10,10) at distance 15, the first
  // segment uses 10 and leaves 5, so the result is (10,5).
  for (size_t i = 1; i < path.size(); ++i) {
    double step = std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    if (distance <= step && step > 0) {
      double t = std::max(0.0, distance) / step;
      return {path[i - 1].x + (path[i].x - path[i - 1].x) * t, path[i - 1].y + (path[i].y - path[i - 1].y) * t};
    }
    distance -= step;
  }
  return path.back();
}

// The direction (radians, clockwise from east) of the path around a distance along it.
double directionAt(const MapPath& path, double distance, double reach) {
  // The direction is sampled reach before and reach after the point, so a sharp bend within that
  // span is averaged out.
  MapPoint a = pointAlong(path, distance - reach), b = pointAlong(path, distance + reach);
  return std::atan2(b.y - a.y, b.x - a.x);
}

// A fixed, deterministic 64-bit scramble: nearby inputs give unrelated outputs, so tie values do
// not follow feature ids.
std::uint64_t mix(std::uint64_t h) {
  h += 0x9e3779b97f4a7c15ULL;
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
  return h ^ (h >> 31);
}

// The width a name takes, estimated the same way on every tile: Chinese
// characters are one em wide in the system font, others at most about 0.62.
double estimateWidth(std::string_view utf8, double size) {
  double width = 0;
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the UTF-8 sequence length, and sequences of three or more bytes count
    // one em. For example, one three-byte character plus "A" at size 12 gives (1 + 0.62) × 12 =
    // 19.44.
    int bytes = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    width += bytes >= 3 ? 1.0 : 0.62;
    i += static_cast<size_t>(bytes);
  }
  return width * size;
}

size_t codePoints(std::string_view utf8) {
  // This counts every byte that is not a continuation byte (10xxxxxx), which gives the number of
  // code points.
  return static_cast<size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// ---- Labels ----

struct LabelContext {
  int zoom;
  double mpp;
  std::vector<LabelCandidate> out;

  // A name centred at anchor, along angle or upright in a column; false when too long to show.
  bool add(const std::string& text, MapPoint anchor, double angle, int style, int rank, std::uint64_t tie,
           bool column = false) {
    LabelLook look = labelLook(style, zoom);
    double lineHeight = look.size * kLineHeight;
    // A column holds one character a line.
    double w = column ? look.size * 1.05 : estimateWidth(text, look.size);
    double h = column ? lineHeight * static_cast<double>(codePoints(text)) : lineHeight;
    w += 2 * kLabelPadding, h += 2 * kLabelPadding;
    double c = std::abs(std::cos(angle)), s = std::abs(std::sin(angle));
    // These are the half extents of the box rotated by angle. For example, w = 40 and h = 20 at
    // 90° give hx = 10 and hy = 20.
    double hx = (c * w + s * h) / 2, hy = (s * w + c * h) / 2;
    if (std::max(hx, hy) > kMaxLabelHalfExtent) return false;
    LabelCandidate candidate;
    candidate.text = text;
    candidate.anchor = anchor;
    candidate.angle = angle;
    // The box is measured in map points: point half extents times mpp, centred on the anchor.
    candidate.box = {{anchor.x - hx * mpp, anchor.y - hy * mpp}, {2 * hx * mpp, 2 * hy * mpp}};
    candidate.rank = rank;
    candidate.tie = tie;
    candidate.style = style;
    candidate.column = column;
    out.push_back(std::move(candidate));
    return true;
  }

  // Names along a line at fixed distances from its start, so every tile finds the same places.
  void addAlong(const TileFeature& f, int style, int rank) {
    for (size_t part = 0; part < f.parts.size(); ++part) {
      const MapPath& path = f.parts[part];
      double total = length(path) / mpp;  // points
      // The part must be at least 1.2 times the name's width to carry it. This value also sets how
      // far around the anchor the direction is sampled.
      double needed = estimateWidth(f.name, labelLook(style, zoom).size) * 1.2;
      if (total < needed) continue;
      // One name goes in per kLabelSpacing points, with at least one. For example, 1000 points
      // gives 3 names, at about 166.7, 500 and 833.3 points.
      int count = std::max(1, static_cast<int>(total / kLabelSpacing));
      for (int k = 0; k < count; ++k) {
        double at = (k + 0.5) * total / count;
        double angle = directionAt(path, at * mpp, needed / 2 * mpp);
        // The angle is folded into (−π/2, π/2], so text never reads upside down.
        if (angle > std::numbers::pi / 2) angle -= std::numbers::pi;
        if (angle <= -std::numbers::pi / 2) angle += std::numbers::pi;
        // Chinese reads well upright down a steep road.
        bool column = std::abs(angle) > std::numbers::pi / 4;
        add(f.name, pointAlong(path, at * mpp), column ? 0 : angle, style, rank,
            mix(static_cast<std::uint64_t>(f.id) * 131 + part * 17 + static_cast<std::uint64_t>(k)), column);
      }
    }
  }
};

// Every candidate near the tile, then the map-space choice among them.
std::vector<LabelCandidate> labelsNear(const std::vector<std::shared_ptr<TilePackage>>& all, const MapRect& tile,
                                       int zoom) {
  // The region is outset so that names from features just outside the tile, whose boxes may reach
  // in, become candidates too.
  double mpp = tile.size.width / kTilePoints;
  MapRect region = outset(tile, labelMargin() * mpp);
  // Every package near the tile, also one that does not reach the tile itself: its names may.
  std::vector<TilePackage*> packages;
  for (const auto& p : all)
    if (rectsIntersect(p->extent(), region)) packages.push_back(p.get());
  LabelContext context{zoom, mpp, {}};
  auto wanted = [&](std::string_view kind, std::string_view cls, const MapRect& box) {
    if (kind == "road") {
      const RoadStyle* style = roadStyle(cls);
      return style && style->labelZoom <= zoom;
    }
    if (kind == "waterway") return zoom >= 12 && (cls == "river" || cls == "canal");
    // Water and park areas need a box at least 24 points wide before their names are considered.
    if (kind == "water" || kind == "park") return zoom >= 13 && box.size.width / mpp >= 24;
    return false;
  };
  for (TilePackage* package : packages) {
    for (const TileFeature& f : package->features(region, wanted, true)) {
      if (f.kind == "road") {
        int rank = 0;
        roadStyle(f.cls, &rank);
        // Lower ranks get higher priority. The motorway, at rank 0, gets 60, and steps, at rank
        // 20, get 40.
        context.addAlong(f, kRoadLabel, 60 - rank);
      } else if (f.kind == "waterway") {
        context.addAlong(f, kWaterLabel, 55);
      } else {
        int style = f.kind == "water" ? kWaterLabel : kParkLabel;
        // A name inside its area only when it fits there.
        if (estimateWidth(f.name, labelLook(style, zoom).size) + 2 * kLabelPadding > f.box.size.width / mpp) continue;
        context.add(f.name, {f.box.midX(), f.box.midY()}, 0, style, style == kWaterLabel ? 45 : 40,
                    mix(static_cast<std::uint64_t>(f.id)));
      }
    }
    for (const TileArea& a : package->areas(region, 5)) {
      // Level 5 is a city, level 6 a district, and any other level a township. Each is shown in
      // its own zoom band: 8–10, 11–13 and 14–15.
      int style = a.level == 5 ? kCityLabel : a.level == 6 ? kDistrictLabel : kTownshipLabel;
      bool shown = (a.level == 5 && zoom >= 8 && zoom <= 10) || (a.level == 6 && zoom >= 11 && zoom <= 13) ||
                   (a.level == 8 && zoom >= 14 && zoom <= 15);
      if (!shown) continue;
      context.add(a.name, {a.box.midX(), a.box.midY()}, 0, style, 100 - a.level,
                  mix(static_cast<std::uint64_t>(a.id) + 0x5a5a));
    }
  }
  // The box test keeps a name that straddles the tile edge, so each tile it meets draws its part
  // of it.
  std::vector<LabelCandidate> placed = placeLabels(std::move(context.out), mpp);
  std::erase_if(placed, [&](const LabelCandidate& c) { return !rectsIntersect(c.box, tile); });
  return placed;
}

void drawLabel(Canvas& canvas, const Frame& frame, const LabelCandidate& c, int zoom) {
  LabelLook look = labelLook(c.style, zoom);
  Font font = look.bold ? Font::boldSystem(look.size) : Font::system(look.size);
  auto layoutIn = [&](const Color& color) {
    // A column is laid out in a box one character wide with character wrapping, which puts one
    // character on each line.
    return c.column ? TextLayout(c.text, font, color, look.size * 1.05, 0, platform::render::TextAlignment::Center,
                                 platform::render::LineBreak::CharWrap)
                    : TextLayout(c.text, font, color);
  };
  TextLayout layout = layoutIn(look.color), halo = layoutIn(Color::white());
  auto size = layout.size();
  Point at = frame.local(c.anchor);
  canvas.save();
  canvas.translate(at.x, at.y);
  if (c.angle != 0) canvas.rotate(c.angle);
  Point origin{-size.width / 2, -size.height / 2};
  // A white halo keeps the name readable over lines: the text in white all around its place, then itself.
  for (int i = 0; i < 8; ++i) {
    double a = i * std::numbers::pi / 4;
    halo.draw(canvas, {origin.x + 1.2 * std::cos(a), origin.y + 1.2 * std::sin(a)});
  }
  layout.draw(canvas, origin);
  canvas.restore();
}

// ---- Drawing ----

struct TileDrawing {
  Canvas& canvas;
  Frame frame;
  int zoom;
  // Under live traffic the roads are drawn plain, so that every colour on a
  // road is the traffic's: yellow for slow would vanish on a yellow main road.
  bool plainRoads = false;

  void fillArea(const TileFeature& f, const Color& fill) { canvas.fillRings(frame.local(f.parts), fill); }

  void stroke(const MapPath& path, const Color& color, const StrokeStyle& style) {
    canvas.strokePolyline(frame.local(path), color, style);
  }

  // The outer loop runs over kinds, so every landuse fill lies under every green fill, and so on.
  // Only features whose shape is 3 are filled.
  void areas(const std::vector<TileFeature>& features) {
    // Back to front: land use, then green, then water, then buildings.
    static constexpr std::string_view order[] = {"landuse", "aeroway", "green", "park", "water"};
    for (std::string_view kind : order)
      for (const auto& f : features) {
        if (f.kind != kind || f.shape != 3) continue;
        Color fill = kind == "landuse"   ? Color::rgba(236, 232, 224)
                     : kind == "aeroway" ? Color::rgba(228, 224, 238)
                     : kind == "green"   ? Color::rgba(214, 236, 200)
                     : kind == "park"    ? Color::rgba(196, 230, 176)
                                         : water();
        fillArea(f, fill);
      }
    for (const auto& f : features) {
      if (f.kind != "waterway") continue;
      // Rivers and canals are drawn wider than other waterways, with at least 1 point.
      double width = std::max(1.0, (f.cls == "river" || f.cls == "canal" ? 4.0 : 1.5) * zoomFactor(zoom));
      for (const auto& part : f.parts) stroke(part, water(), {width, {}, LineCap::Round, LineJoin::Round});
    }
    if (zoom < 15) return;
    StrokeStyle edge{0.6, {}, LineCap::Butt, LineJoin::Miter};
    for (const auto& f : features) {
      if (f.kind != "building") continue;
      auto rings = frame.local(f.parts);
      canvas.fillRings(rings, Color::rgba(222, 216, 206));
      canvas.strokeRings(rings, Color::rgba(200, 190, 178), edge);
    }
  }

  void districtLines(const std::vector<TileArea>& areas) {
    // Deeper levels appear as the zoom rises. Level 4 is always drawn, since it never exceeds
    // deepest.
    int deepest = zoom >= 13 ? 8 : zoom >= 10 ? 6 : 5;
    // Townships first, so the wider district and city lines lie over the lines they share.
    for (int level : {8, 6, 5, 4}) {
      if (level > deepest) continue;
      double width = level == 8 ? 0.8 : level == 6 ? 1.4 : 2.0;
      Color color = level == 8 ? Color::rgba(200, 185, 218) : Color::rgba(165, 140, 195);
      for (const auto& a : areas)
        if (a.level == level)
          for (const auto& ring : a.rings) stroke(ring, color, {width, {}, LineCap::Round, LineJoin::Round});
    }
  }

  void rails(const std::vector<TileFeature>& features) {
    double width = std::max(1.0, 2.5 * zoomFactor(zoom));
    for (const auto& f : features) {
      if (f.kind != "rail") continue;
      for (const auto& part : f.parts) {
        stroke(part, Color::rgba(150, 150, 150), {width, {}, LineCap::Butt, LineJoin::Round});
        // From zoom 13 on, white dashes at half width over the grey line give the rail its ties.
        if (zoom >= 13) stroke(part, Color::white(), {width * 0.5, {6, 6}, LineCap::Butt, LineJoin::Round});
      }
    }
  }

  // Footpaths keep their dashes: traffic never runs on them.
  bool plain(const RoadStyle& style) const { return plainRoads && !style.path; }

  void roads(const std::vector<TileFeature>& features) {
    struct Road {
      const TileFeature* f;
      const RoadStyle* style;
      int rank;
    };
    std::vector<Road> list;
    for (const auto& f : features) {
      int rank = 0;
      if (f.kind != "road") continue;
      if (const RoadStyle* s = roadStyle(f.cls, &rank); s && s->minZoom <= zoom) list.push_back({&f, s, rank});
    }
    // By layer, and within a layer the minor roads under the major ones.
    std::stable_sort(list.begin(), list.end(), [](const Road& a, const Road& b) {
      if (a.f->layer != b.f->layer) return a.f->layer < b.f->layer;
      return a.rank > b.rank;
    });
    // All casings of a layer are drawn before its fills, so crossing roads join without casing
    // lines across each other. A higher layer's casings then cover the lower fills, as on a
    // bridge.
    for (size_t begin = 0; begin < list.size();) {
      size_t end = begin;
      while (end < list.size() && list[end].f->layer == list[begin].f->layer) ++end;
      for (size_t i = begin; i < end; ++i) {
        const Road& r = list[i];
        double width = roadWidth(*r.style, zoom);
        // For example, a primary road at zoom 16 has an 8-point fill and a 10-point casing. Paths
        // get only 1 point more.
        StrokeStyle casing{width + 2 * casingWidth(zoom), {}, LineCap::Round, LineJoin::Round};
        if (r.style->path) casing.width = width + 1;
        // Below zoom 12, ordinary roads have no casing.
        if (zoom >= 12 || r.style->path)
          for (const auto& part : r.f->parts) stroke(part, plain(*r.style) ? plainCasing() : r.style->casing, casing);
      }
      for (size_t i = begin; i < end; ++i) {
        const Road& r = list[i];
        double width = roadWidth(*r.style, zoom);
        StrokeStyle fill{width, {}, LineCap::Round, LineJoin::Round};
        // A footpath's dash is 2.5 times the width and its gap 1.5 times.
        if (r.style->path) fill = {width, {width * 2.5, width * 1.5}, LineCap::Butt, LineJoin::Round};
        for (const auto& part : r.f->parts) stroke(part, plain(*r.style) ? plainFill() : r.style->fill, fill);
      }
      begin = end;
    }
  }

  void traffic(const std::vector<PackageTileSource::TrafficLine>& lines, const MapRect& reach) {
    if (zoom < kTrafficMinZoom) return;
    // At zoom 16 the width is 4.5 points. At zoom 10, 4.5 × 2^(−3.6) ≈ 0.37 is raised to the
    // 2-point floor.
    double width = std::max(2.0, 4.5 * zoomFactor(zoom));
    for (const auto& line : lines)
      if (rectsIntersect(line.box, reach))
        stroke(line.points, trafficColor(line.status), {width, {}, LineCap::Round, LineJoin::Round});
  }

  // Arrows along one-way roads, at fixed distances from the road's start.
  void onewayArrows(const std::vector<TileFeature>& features) {
    if (zoom < 16) return;
    constexpr double spacing = 160, half = 5;  // points
    StrokeStyle style{1.2, {}, LineCap::Round, LineJoin::Round};
    for (const auto& f : features) {
      if (f.kind != "road" || !f.oneway) continue;
      const RoadStyle* s = roadStyle(f.cls);
      if (!s || s->path || s->minZoom > zoom) continue;
      for (const auto& part : f.parts) {
        double total = length(part) / frame.mpp;
        // The first arrow sits 80 points from the start, and an arrow is drawn only where its
        // whole 10-point length fits before the end.
        for (double at = spacing / 2; at + half < total; at += spacing) {
          Point p = frame.local(pointAlong(part, at * frame.mpp));
          // Arrows whose centre lies beyond the tile plus its margin cannot reach the tile, so
          // they are skipped.
          if (p.x < -kDrawMarginPoints || p.y < -kDrawMarginPoints || p.x > kTilePoints + kDrawMarginPoints ||
              p.y > kTilePoints + kDrawMarginPoints)
            continue;
          canvas.save();
          canvas.translate(p.x, p.y);
          canvas.rotate(directionAt(part, at * frame.mpp, half * frame.mpp));
          Color color = Color::rgba(120, 120, 120);
          canvas.strokePolyline({{-half, 0}, {half, 0}}, color, style);
          canvas.strokePolyline({{half - 3, -2.5}, {half, 0}, {half - 3, 2.5}}, color, style);
          canvas.restore();
        }
      }
    }
  }
};

// This filter is for the drawing pass; labelsNear applies its own filter for names.
bool drawnAt(std::string_view kind, std::string_view cls, const MapRect& box, int zoom, double mpp) {
  if (kind == "road") {
    const RoadStyle* s = roadStyle(cls);
    return s && s->minZoom <= zoom;
  }
  if (kind == "rail") return zoom >= 10;
  if (kind == "waterway") return zoom >= 11;
  if (kind == "building") return zoom >= 15;
  if (kind == "water" || kind == "park" || kind == "green" || kind == "landuse" || kind == "aeroway")
    // Areas smaller than a point are left out: the first of the simplifications by zoom.
    return std::max(box.size.width, box.size.height) >= mpp;
  return false;
}

// For example, zoom 3 allows x and y from 0 to 7.
bool validKey(TileKey key) {
  if (key.zoom < kMinTileZoom || key.zoom > kMaxTileZoom) return false;
  int n = 1 << key.zoom;
  return key.x >= 0 && key.y >= 0 && key.x < n && key.y < n;
}

std::vector<TilePackage*> packagesUnder(const std::vector<std::shared_ptr<TilePackage>>& all, const MapRect& rect) {
  std::vector<TilePackage*> out;
  for (const auto& p : all)
    if (rectsIntersect(p->extent(), rect)) out.push_back(p.get());
  return out;
}

}  // namespace

// The default source reads its package list from packagesToDraw.
PackageTileSource::PackageTileSource() : PackageTileSource(packagesToDraw) {}

PackageTileSource::PackageTileSource(PackageList list) : shared_(std::make_shared<Shared>()) {
  shared_->list = std::move(list);
}

// A source sharing another's packages, with traffic of its own.
PackageTileSource::PackageTileSource(std::shared_ptr<Shared> shared, std::vector<TrafficRoad> roads)
    : shared_(std::move(shared)) {
  setTraffic(std::move(roads));
}

PackageTileSource::~PackageTileSource() = default;

// The mutex is held through the opening, so concurrent callers wait and the packages are opened
// only once. Files that fail to open are skipped.
std::shared_ptr<const PackageTileSource::Packages> PackageTileSource::packages() {
  auto& shared = *shared_;
  std::lock_guard lock(shared.mutex);
  if (!shared.packages) {
    auto opened = std::make_shared<Packages>();
    for (const auto& file : shared.list()) {
      if (auto package = TilePackage::open(file)) opened->list.push_back(std::move(package));
      // Read here, off the main loop, for the picker's question of which cities are drawn.
      cachedPackageMeta(file);
    }
    shared.packages = std::move(opened);
  }
  return shared.packages;
}

void PackageTileSource::reload() {
  std::lock_guard lock(shared_->mutex);
  // Draws under way keep the old packages until they finish.
  shared_->packages.reset();
}

std::shared_ptr<TileSource> PackageTileSource::withTraffic(std::vector<TrafficRoad> roads) {
  return std::shared_ptr<PackageTileSource>(new PackageTileSource(shared_, std::move(roads)));
}

void PackageTileSource::setTraffic(std::vector<TrafficRoad> roads) {
  // The lines are built outside the lock, and only the pointer swap is guarded. Roads with fewer
  // than two points are skipped.
  auto lines = std::make_shared<std::vector<TrafficLine>>();
  for (const auto& road : roads) {
    TrafficLine line;
    for (const auto& c : road.points) line.points.push_back(mapPointForCoordinate(c));
    if (line.points.size() < 2) continue;
    // Outset: the box of a straight north-south or east-west road has no area, and would meet nothing.
    line.box = outset(rectForPoints(line.points), 1);
    line.status = road.status;
    lines->push_back(std::move(line));
  }
  std::lock_guard lock(mutex_);
  // With no lines the snapshot is null, and draw then neither draws traffic nor draws roads plain.
  traffic_ = lines->empty() ? nullptr : std::move(lines);
}

std::shared_ptr<Image> PackageTileSource::drawTile(TileKey key, double scale) {
  // The pixel size is kTilePoints × scale, rounded to the nearest integer.
  int pixels = static_cast<int>(std::lround(kTilePoints * scale));
  return draw(key, scale, [&] { return Image::create(pixels, pixels, scale); });
}

std::shared_ptr<Image> PackageTileSource::drawTileInto(TileKey key, std::shared_ptr<Image> into) {
  if (!into) return nullptr;
  int pixels = static_cast<int>(std::lround(kTilePoints * into->scale()));
  // A recycled image of the wrong size is not used, and a fresh one is drawn instead.
  if (into->pixelWidth() != pixels || into->pixelHeight() != pixels) return drawTile(key, into->scale());
  return draw(key, into->scale(), [&] { return std::move(into); });
}

std::shared_ptr<Image> PackageTileSource::draw(TileKey key, double scale,
                                               const std::function<std::shared_ptr<Image>()>& canvas) {
  // scale must lie in (0, 8]. A NaN fails both comparisons, so it is rejected as well.
  if (!validKey(key) || !(scale > 0 && scale <= 8)) return nullptr;
  // all is held for the whole draw, because the raw TilePackage pointers below point into its
  // list.
  auto all = packages();
  MapRect rect = mapRectForTile(key);
  std::vector<TilePackage*> under = packagesUnder(all->list, rect);
  // Tiles where no package lies get no image at all.
  if (under.empty()) return nullptr;
  std::shared_ptr<const std::vector<TrafficLine>> traffic;
  {
    std::lock_guard lock(mutex_);
    // The traffic pointer is copied under the lock, so setTraffic can replace it while this draw
    // goes on.
    traffic = traffic_;
  }

  Frame frame{rect, rect.size.width / kTilePoints};
  // The margin lets roads and arrows whose centre line lies just outside the tile still draw the
  // part that reaches in.
  MapRect reach = outset(rect, kDrawMarginPoints * frame.mpp);
  std::vector<TileFeature> features;
  std::vector<TileArea> areas;
  for (TilePackage* package : under) {
    auto more = package->features(reach, [&](std::string_view kind, std::string_view cls, const MapRect& box) {
      return drawnAt(kind, cls, box, key.zoom, frame.mpp);
    });
    std::move(more.begin(), more.end(), std::back_inserter(features));
    auto moreAreas = package->areas(reach, 4);
    std::move(moreAreas.begin(), moreAreas.end(), std::back_inserter(areas));
  }

  // The image is created only once there is something to draw.
  auto image = canvas();
  Canvas painter(image);
  painter.fillRect({0, 0, kTilePoints, kTilePoints}, landColor());  // opaque: covers a recycled tile's pixels
  // Roads are drawn plain only when traffic is present and at zooms where traffic is drawn.
  TileDrawing drawing{painter, frame, key.zoom, traffic != nullptr && key.zoom >= kTrafficMinZoom};
  drawing.areas(features);
  drawing.districtLines(areas);
  drawing.rails(features);
  drawing.roads(features);
  if (traffic) drawing.traffic(*traffic, reach);
  drawing.onewayArrows(features);
  // Names are drawn last, over every other layer.
  for (const auto& label : labelsNear(all->list, rect, key.zoom)) drawLabel(painter, frame, label, key.zoom);
  return image;
}

// This gives the same names and map boxes that draw paints for the tile, and an empty list where
// draw would give no image.
std::vector<PackageTileSource::Label> PackageTileSource::labelsForTile(TileKey key) {
  std::vector<Label> out;
  if (!validKey(key)) return out;
  auto all = packages();
  MapRect rect = mapRectForTile(key);
  if (packagesUnder(all->list, rect).empty()) return out;
  for (auto& c : labelsNear(all->list, rect, key.zoom)) out.push_back({std::move(c.text), c.box});
  return out;
}

}  // namespace platform::map
