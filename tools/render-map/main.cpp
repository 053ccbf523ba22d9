// hesha-render-map [--centre LON,LAT] [--zoom Z] [--size WxH] [--route MODE A B] [--traffic] out.png
//
// Composes the map tiles of one view from 禾沙's package (the one the app
// bundles) and, on request, draws a route that the stand-in server's
// geographic service plans in-process (walking, driving or transit; A and B
// as lon,lat) and the service's congestion over the view. The picture is at
// two pixels a point, as on the phone.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/color.h"
#include "platform/map/package_tile_source.h"
#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "server/geo/geo_service.h"

namespace fs = std::filesystem;
namespace geo = citysim::geo;
using platform::base::Color;
using platform::base::Point;
using platform::base::Rect;
using namespace platform::map;
using namespace platform::render;

namespace {

// Two pixels a point: it sets the tiles' pixel density, the output image's size and the pixel grid
// the view's corner is snapped to.
constexpr double kScale = 2;
const char* kUsage =
    "usage: hesha-render-map [--centre LON,LAT] [--zoom Z] [--size WxH] [--route walking|driving|transit A B] "
    "[--traffic] out.png\n";

// HESHA_GENERATED wins when it is set and not empty; otherwise the path fixed at build time.
fs::path generatedDir() {
  if (const char* env = std::getenv("HESHA_GENERATED"); env && *env) return env;
  return HESHA_DEFAULT_GENERATED;
}

// An empty `mode` means no route is drawn; without `centre`, main picks one.
struct Options {
  std::optional<geo::LonLat> centre;
  int zoom = 14;
  int width = 320, height = 568;
  std::string mode;
  geo::LonLat from{}, to{};
  bool traffic = false;
  fs::path out;
};

// Returns none on any unknown flag, missing or bad value, or second bare argument. `next` advances
// `i`, so consumed values are not read again as flags.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--centre") {
      const char* v = next();
      if (!v || !(o.centre = geo::parseLonLat(v))) return std::nullopt;
    } else if (a == "--zoom") {
      const char* v = next();
      if (!v) return std::nullopt;
      // atoi gives 0 for text that is not a number, and the range check below then decides whether
      // that passes.
      o.zoom = std::atoi(v);
      if (o.zoom < kMinTileZoom || o.zoom > kMaxTileZoom) return std::nullopt;
    } else if (a == "--size") {
      const char* v = next();
      // "375x667" gives width 375 and height 667; each side must be 1 to 4096 points.
      if (!v || std::sscanf(v, "%dx%d", &o.width, &o.height) != 2 || o.width < 1 || o.height < 1 || o.width > 4096 ||
          o.height > 4096)
        return std::nullopt;
    } else if (a == "--route") {
      // Takes the next three arguments in order; each declarator is its own full-expression, so
      // mode, from and to are read left to right.
      const char *mode = next(), *from = next(), *to = next();
      if (!mode || !from || !to) return std::nullopt;
      o.mode = mode;
      auto a1 = geo::parseLonLat(from), b1 = geo::parseLonLat(to);
      if ((o.mode != "walking" && o.mode != "driving" && o.mode != "transit") || !a1 || !b1) return std::nullopt;
      o.from = *a1, o.to = *b1;
    } else if (a == "--traffic") {
      o.traffic = true;
    } else if (!a.starts_with("--") && o.out.empty()) {
      o.out = argv[i];
    } else {
      return std::nullopt;
    }
  }
  if (o.out.empty()) return std::nullopt;
  return o;
}

// The package's own centre, from its metadata.
std::optional<geo::LonLat> packageCentre(const geo::CityPackage& package) {
  auto reader = package.reader();
  double lon = 0, lat = 0;
  int found = 0;
  // Each row goes to `lon` when its key is centre_lon, else to `lat`; `found` counts rows, so both
  // keys must come back.
  auto* stmt = reader.statement("SELECT key, value FROM metadata WHERE key IN ('centre_lon', 'centre_lat')");
  if (!stmt) return std::nullopt;
  // Reset before stepping and after, so the statement starts at its first row and is left
  // unstepped.
  stmt->reset();
  while (stmt->step()) {
    (stmt->textView(0) == "centre_lon" ? lon : lat) = std::atof(stmt->text(1).c_str());
    ++found;
  }
  stmt->reset();
  if (found != 2) return std::nullopt;
  return geo::LonLat{lon, lat};
}

// The view: a map rect shown at the zoom's scale.
struct View {
  MapPoint origin;  // top-left
  double mpp;       // map points per point
  // Map point minus the view's corner, divided by map points per point; the conversion takes
  // latitude first.
  Point local(geo::LonLat p) const {
    MapPoint m = mapPointForCoordinate({p.lat, p.lon});
    return {(m.x - origin.x) / mpp, (m.y - origin.y) / mpp};
  }
  std::vector<Point> local(std::string_view polyline) const {
    std::vector<Point> out;
    for (auto p : geo::parsePolyline(polyline)) out.push_back(local(p));
    return out;
  }
};

void drawTiles(Canvas& canvas, PackageTileSource& source, const View& view, const Options& o) {
  canvas.fillRect({0, 0, static_cast<double>(o.width), static_cast<double>(o.height)}, Color::rgba(244, 241, 234));
  // A tile's side in map points. At zoom 14 there are n = 16384 tiles a side, and only those the
  // view covers are drawn, clamped to 0..n-1.
  double side = kTilePoints * view.mpp;
  int n = 1 << o.zoom;
  int x0 = std::max(0, static_cast<int>(std::floor(view.origin.x / side)));
  int y0 = std::max(0, static_cast<int>(std::floor(view.origin.y / side)));
  int x1 = std::min(n - 1, static_cast<int>(std::floor((view.origin.x + o.width * view.mpp) / side)));
  int y1 = std::min(n - 1, static_cast<int>(std::floor((view.origin.y + o.height * view.mpp) / side)));
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y)
      if (auto tile = source.drawTile({x, y, o.zoom}, kScale))
        canvas.drawImage(*tile, {(x * side - view.origin.x) / view.mpp, (y * side - view.origin.y) / view.mpp,
                                 kTilePoints, kTilePoints});
}

void drawLine(Canvas& canvas, const std::vector<Point>& points, const Color& color, double width, bool dashed) {
  if (points.size() < 2) return;
  // A white casing 3 points wider goes under the line so it stands out from the tiles.
  canvas.strokePolyline(points, Color::white(), {width + 3, {}, LineCap::Round, LineJoin::Round});
  StrokeStyle style{width, {}, LineCap::Round, LineJoin::Round};
  // A dash of 0.1 with round caps draws dots; at width 5 they are 10 points apart.
  if (dashed) style = {width, {0.1, width * 2}, LineCap::Round, LineJoin::Round};
  canvas.strokePolyline(points, color, style);
}

void drawMark(Canvas& canvas, Point at, const Color& color, const std::string& text) {
  constexpr double r = 11;
  // A white ring 1.5 points wide around the 11-point disc, the label centred on it.
  canvas.fillEllipse({at.x - r - 1.5, at.y - r - 1.5, 2 * r + 3, 2 * r + 3}, Color::white());
  canvas.fillEllipse({at.x - r, at.y - r, 2 * r, 2 * r}, color);
  TextLayout layout(text, Font::boldSystem(12), Color::white());
  auto size = layout.size();
  layout.draw(canvas, {at.x - size.width / 2, at.y - size.height / 2});
}

// The route's legs as the server planned them; false when it found none.
bool drawRoute(Canvas& canvas, const geo::GeoService& service, const View& view, const Options& o) {
  geo::RouteQuery q{o.from, o.to, 0, "禾沙市", 8 * 60};
  const Color walk = Color::rgba(60, 140, 230), drive = Color::rgba(40, 110, 220), bus = Color::rgba(20, 150, 90);
  // Joins all of a leg's step polylines into one line, so its casing is stroked once with no joins
  // showing.
  auto steps = [&](const platform::base::Record& leg, const Color& color, bool dashed) {
    std::vector<Point> line;
    if (!leg.contains("steps")) return;
    for (const auto& step : leg["steps"]) {
      auto part = view.local(step.value("polyline", std::string()));
      line.insert(line.end(), part.begin(), part.end());
    }
    drawLine(canvas, line, color, 5, dashed);
  };
  if (o.mode == "transit") {
    auto r = service.transit(q);
    const auto& transits = r["route"]["transits"];
    // Only the first plan is drawn.
    if (!transits.is_array() || transits.empty()) return false;
    // The walks dotted, the bus rides solid in the bus colour.
    if (!transits[0].contains("segments")) return false;
    for (const auto& segment : transits[0]["segments"]) {
      if (segment.contains("walking")) steps(segment["walking"], walk, true);
      if (segment.contains("buslines") && !segment["buslines"].empty()) {
        // Only the first bus line of a segment is drawn, with a ring at its boarding and alighting
        // stops.
        const auto& line = segment["buslines"][0];
        drawLine(canvas, view.local(line.value("polyline", std::string())), bus, 6, false);
        for (const char* stop : {"departureStop", "arrivalStop"}) {
          if (!line.contains(stop) || !line[stop].contains("location")) continue;
          const auto& at = line[stop]["location"];
          // A stop missing a coordinate takes 0 for it.
          Point p = view.local({at.value("longitude", 0.0), at.value("latitude", 0.0)});
          canvas.fillEllipse({p.x - 5, p.y - 5, 10, 10}, Color::white());
          canvas.strokeEllipse({p.x - 5, p.y - 5, 10, 10}, bus, 2.5);
        }
      }
    }
  } else {
    auto r = o.mode == "walking" ? service.walking(q) : service.driving(q);
    const auto& paths = r["route"]["paths"];
    if (!paths.is_array() || paths.empty()) return false;
    // Walking is drawn dotted in the walk colour, driving solid.
    steps(paths[0], o.mode == "walking" ? walk : drive, o.mode == "walking");
  }
  // The marks come last so they sit above every line.
  drawMark(canvas, view.local(o.from), Color::rgba(40, 170, 80), "起");
  drawMark(canvas, view.local(o.to), Color::rgba(225, 60, 50), "终");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Options& o = *options;
  fs::path maps = generatedDir() / "maps";
  fs::path package = maps / "hesha.citypack";
  // The server's clock at 08:15 city time, so that traffic and buses are those of a morning rush.
  geo::GeoService service(maps, 1, [] { return std::int64_t{1700000000} + 2 * 3600 + 2 * 60; });
  if (service.packages().empty()) {
    std::fprintf(stderr, "hesha-render-map: no city package in %s\n", maps.c_str());
    return 1;
  }
  if (!o.centre) {
    // A route is shown around its middle, else the city around its own centre.
    o.centre = o.mode.empty() ? packageCentre(*service.packages().front())
                              : geo::LonLat{(o.from.lon + o.to.lon) / 2, (o.from.lat + o.to.lat) / 2};
    // Used when neither a route nor the package's metadata gives a centre.
    if (!o.centre) o.centre = geo::LonLat{120.155, 30.274};
  }

  // Map points per screen point: the world's width over the tile side times 2^zoom.
  double mpp = kWorldMapPoints / (kTilePoints * std::ldexp(1.0, o.zoom));
  MapPoint centre = mapPointForCoordinate({o.centre->lat, o.centre->lon});
  // The view's corner on a whole pixel, so that the tiles meet without a seam.
  double pixel = mpp / kScale;
  // The corner is the centre less half the view, rounded to a multiple of one pixel (mpp / 2);
  // otherwise tiles at fractional pixels leave seams.
  View view{{std::round((centre.x - o.width / 2.0 * mpp) / pixel) * pixel,
             std::round((centre.y - o.height / 2.0 * mpp) / pixel) * pixel},
            mpp};

  // The tile source reads the single package file.
  PackageTileSource source([&] { return std::vector<fs::path>{package}; });
  if (o.traffic) {
    Coordinate nw = coordinateForMapPoint(view.origin);
    Coordinate se = coordinateForMapPoint({view.origin.x + o.width * mpp, view.origin.y + o.height * mpp});
    // The service answers at most 0.2 degrees a side: the middle of a wider view.
    auto clampSpan = [](double lo, double hi) {
      // Keeps a span at most 0.2 degrees wide around its middle: 120.0..120.3 becomes
      // 120.05..120.25.
      double mid = (lo + hi) / 2, half = std::min(0.1, (hi - lo) / 2);
      return std::pair{mid - half, mid + half};
    };
    auto [minLon, maxLon] = clampSpan(nw.longitude, se.longitude);
    // Map y grows southward, so the south-east corner holds the lower latitude.
    auto [minLat, maxLat] = clampSpan(se.latitude, nw.latitude);
    auto reply = service.traffic({minLon, minLat}, {maxLon, maxLat}, 5);
    std::vector<TrafficRoad> roads;
    for (const auto& road : reply["roads"]) {
      TrafficRoad t;
      // Traffic points are stored latitude first, so each parsed point is swapped.
      for (auto p : geo::parsePolyline(road.value("polyline", std::string()))) t.points.push_back({p.lat, p.lon});
      // A road with no status is given 1.
      t.status = road.value("status", 1);
      roads.push_back(std::move(t));
    }
    source.setTraffic(std::move(roads));
  }

  // Pixels are points times the scale: 320×568 points make 640×1136 pixels.
  auto image = Image::create(static_cast<int>(o.width * kScale), static_cast<int>(o.height * kScale), kScale);
  Canvas canvas(image);
  drawTiles(canvas, source, view, o);
  // A failed route only warns; the map is still written.
  if (!o.mode.empty() && !drawRoute(canvas, service, view, o))
    std::fprintf(stderr, "hesha-render-map: the service found no %s route\n", o.mode.c_str());
  // A write failure is the only error after parsing that exits 1.
  if (!image->writePng(o.out)) {
    std::fprintf(stderr, "hesha-render-map: cannot write %s\n", o.out.c_str());
    return 1;
  }
  return 0;
}
