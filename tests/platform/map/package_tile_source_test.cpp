/*
 * Renders tiles from the generated 禾沙 city package and checks what comes out. It samples pixel
 * colours at known places and zooms, and checks traffic overlays, label placement across tile
 * edges, and which tiles return null. It also covers redrawing into a used buffer, picking up
 * installed packages on reload, and drawing from several threads. spotOf turns a coordinate into a
 * tile key plus a point offset inside that tile, and colourAt draws that tile at a scale and reads
 * the pixel there. The fixture's source gets its package list from a callback that names only the
 * generated package, so places outside 禾沙 have no data.
 */
#include "platform/map/package_tile_source.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/map/packages.h"
#include "platform/render/image.h"
#include "platform/store/sandbox.h"
#include "tests/support/test_env.h"

using namespace platform::map;
using platform::base::Color;
namespace fs = std::filesystem;

namespace {

// Only the first drawing test asserts that this file exists, so a missing generated package shows
// up there with its path instead of as colour mismatches everywhere.
fs::path heshaPackage() { return hesha::test::generatedDir() / "maps" / "hesha.citypack"; }

// 禾沙 is a grid of blocks from 120.095° E, 30.224° N, 0.0025° a step.
Coordinate grid(double x, double y) { return {30.224 + 0.0025 * y, 120.095 + 0.0025 * x}; }

// The tile under a coordinate, and where in it (points) the coordinate lies.
struct Spot {
  // The tile that contains the coordinate at the chosen zoom.
  TileKey key;
  // Offset from the tile's top-left corner, in points from 0 up to kTilePoints. Multiplying by the
  // draw scale gives the pixel.
  double x, y;
};
// The world is split into 2^zoom tiles per side, each `side` map points wide. The truncating casts
// floor the tile index because map points are never negative. For example, at zoom 1 a point three
// quarters of the way across the world falls in tile x = 1, at 0.5 × kTilePoints into it.
Spot spotOf(Coordinate c, int zoom) {
  MapPoint p = mapPointForCoordinate(c);
  // ldexp(1.0, zoom) is exactly 2^zoom, so tile edges land on exact multiples of side.
  double side = kWorldMapPoints / std::ldexp(1.0, zoom);
  TileKey key{static_cast<int>(p.x / side), static_cast<int>(p.y / side), zoom};
  return {key, (p.x - key.x * side) / side * kTilePoints, (p.y - key.y * side) / side * kTilePoints};
}

bool near(const Color& a, const Color& b) {
  // Alpha is not compared, so a translucent overlay is judged only by the colour it blends to.
  return std::abs(a.r - b.r) < 0.04 && std::abs(a.g - b.g) < 0.04 && std::abs(a.b - b.b) < 0.04;
}

// Fill colours the tile style is expected to use. Each test compares sampled pixels against these
// with near().
const Color kWater = Color::rgba(170, 211, 240);
const Color kPark = Color::rgba(196, 230, 176);
const Color kPrimaryRoad = Color::rgba(252, 220, 140);
const Color kBuilding = Color::rgba(222, 216, 206);
const Color kLand = Color::rgba(244, 241, 234);
// The colour a road takes under traffic status 3, as TrafficColoursTheRoadsItNames sets it.
const Color kCongested = Color::rgba(230, 50, 40);

class PackageTileSourceTest : public ::testing::Test {
 protected:
  // Built from a callback, so the package list is only read when the source opens its packages,
  // and again on reload.
  PackageTileSource source{[] { return std::vector<fs::path>{heshaPackage()}; }};

  // Draws the whole tile for each sample. Scale 2 doubles the pixel grid, so the point offset is
  // multiplied by the scale before reading the pixel.
  Color colourAt(Coordinate c, int zoom, double scale = 2) {
    Spot s = spotOf(c, zoom);
    auto image = source.drawTile(s.key, scale);
    // With no tile drawn, the caller gets a colour to compare instead of a null image to
    // dereference.
    if (!image) return Color::clear();
    return image->pixel(static_cast<int>(s.x * scale), static_cast<int>(s.y * scale));
  }

  // A point on 中山路 (north-south, primary) that no name covers at that zoom.
  Coordinate unlabelledZhongshanRoad(int zoom) {
    // Walks north along x = 24 in steps of 0.1 block. For example, y = 21.3 is latitude 30.224 +
    // 0.05325 = 30.27725. It stops at the first point that no label box, grown by a margin,
    // contains.
    for (double y = 21.3; y < 23.9; y += 0.1) {
      // Longitude 120.095 + 24 × 0.0025 = 120.155°, where 中山路 runs.
      Coordinate c = grid(24, y);
      MapPoint p = mapPointForCoordinate(c);
      bool covered = false;
      // Each box is grown by 8 points, taking one point as kWorldMapPoints / (256 · 2^zoom) map
      // points. This keeps the sample clear of the text and of any halo drawn around it.
      for (const auto& label : source.labelsForTile(spotOf(c, zoom).key))
        covered =
            covered || rectContainsPoint(outsetForTest(label.box, 8 * kWorldMapPoints / std::ldexp(256.0, zoom)), p);
      if (!covered) return c;
    }
    // Records the failure but still returns a point on the road, so the calling test runs on and
    // reports its own checks as well.
    ADD_FAILURE() << "every point of the road is under a name";
    return grid(24, 22);
  }

  // Grows the rect by `by` on every side, so width and height each gain 2 × by while the origin
  // moves back by `by`.
  static MapRect outsetForTest(const MapRect& r, double by) {
    return {{r.minX() - by, r.minY() - by}, {r.size.width + 2 * by, r.size.height + 2 * by}};
  }
};

}  // namespace

TEST_F(PackageTileSourceTest, DrawsWaterParksRoadsAndBuildingsWhereTheCityHasThem) {
  // Streams the path into the failure message, so a missing generated package is named directly.
  ASSERT_TRUE(fs::exists(heshaPackage())) << heshaPackage();
  EXPECT_TRUE(near(colourAt(grid(9.3, 13.3), 16), kWater)) << "the lake";
  EXPECT_TRUE(near(colourAt(grid(8.7, 12.7), 16), kPark)) << "the park around the lake";
  EXPECT_TRUE(near(colourAt(unlabelledZhongshanRoad(16), 16), kPrimaryRoad)) << "中山路";
  EXPECT_TRUE(near(colourAt(grid(15, 10.95), 16), kBuilding)) << "a building";
  EXPECT_TRUE(near(colourAt(grid(6, 6), 16), kLand)) << "bare land between roads";
}

TEST_F(PackageTileSourceTest, BuildingsAppearFromZoomFifteen) {
  // At zoom 13 and 14 the same spot must not look like a building. From 15 up, including 19, it
  // must.
  for (int zoom : {13, 14, 15, 16, 19})
    EXPECT_EQ(near(colourAt(grid(15, 10.95), zoom), kBuilding), zoom >= 15) << "zoom " << zoom;
}

TEST_F(PackageTileSourceTest, TrafficColoursTheRoadsItNames) {
  Coordinate on = unlabelledZhongshanRoad(16);
  EXPECT_FALSE(near(colourAt(on, 16), kCongested));
  // One traffic entry: a line from grid(24, 20) to grid(24, 24) along 中山路 with status 3. The probe
  // point found above lies between y = 21.3 and 23.9, so it lies on that stretch.
  source.setTraffic({{{grid(24, 20), grid(24, 24)}, 3}});
  EXPECT_TRUE(near(colourAt(on, 16), kCongested));
  // x = 28 is a different road, and the traffic list does not include it.
  EXPECT_FALSE(near(colourAt(grid(28, 22), 16), kCongested)) << "a road the traffic does not name";
  // An empty list removes all traffic, and the road returns to its primary-road fill.
  source.setTraffic({});
  EXPECT_TRUE(near(colourAt(on, 16), kPrimaryRoad));
}

// How far apart two colours look: the distance in CIE L*a*b* (1976), the
// number of just-noticeable differences between them, about.
double lookApart(const Color& a, const Color& b) {
  // Converts sRGB to linear light, then to CIE XYZ scaled by the D65 white point, then to L*a*b*.
  // For example, white (1, 1, 1) gives L* = 100 with a* and b* near 0, and black gives L* = 116 ×
  // 16/116 − 16 = 0.
  auto lab = [](const Color& c) {
    auto linear = [](double u) { return u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4); };
    double r = linear(c.r), g = linear(c.g), bl = linear(c.b);
    double x = (0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047, y = 0.2126 * r + 0.7152 * g + 0.0722 * bl,
           z = (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883;
    // The cube root above the 0.008856 threshold and the linear segment below it meet there, so
    // very dark colours do not blow up.
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    return std::array<double, 3>{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
  };
  auto p = lab(a), q = lab(b);
  // The straight-line L*a*b* distance, which is the 1976 colour difference ΔE*ab.
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

TEST_F(PackageTileSourceTest, EveryTrafficColourStandsApartFromTheRoadItRunsOn) {
  // 中山路 runs north-south: 3 points east of its middle lies its fill, beside the traffic's line.
  Coordinate on = unlabelledZhongshanRoad(16);
  Spot s = spotOf(on, 16);
  const double scale = 2;
  for (int status : {1, 2, 3, 4}) {
    // Each call passes the whole traffic list, so every status is drawn alone on the same stretch
    // of road.
    source.setTraffic({{{grid(24, 20), grid(24, 24)}, status}});
    auto tile = source.drawTile(s.key, scale);
    ASSERT_TRUE(tile);
    const Color line = tile->pixel(int(s.x * scale), int(s.y * scale));
    const Color road = tile->pixel(int((s.x + 3) * scale), int(s.y * scale));
    // A ΔE of 50 is far above the few units needed for a difference to be just noticeable.
    EXPECT_GE(lookApart(line, road), 50) << "status " << status;
  }
}

TEST_F(PackageTileSourceTest, NamesNeverOverlapAndAgreeAcrossTileEdges) {
  int crossingsChecked = 0;
  // Five zooms, each over a 3 × 3 block of tiles around one spot near 中山路, so many names come
  // close to tile edges.
  for (int zoom : {13, 14, 15, 16, 17}) {
    Spot centre = spotOf(grid(24.3, 20.3), zoom);
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        TileKey key{centre.key.x + dx, centre.key.y + dy, zoom};
        auto labels = source.labelsForTile(key);
        // Checks every unordered pair once, since j runs below i.
        for (size_t i = 0; i < labels.size(); ++i)
          for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(rectsIntersect(labels[i].box, labels[j].box))
                << labels[i].text << " and " << labels[j].text << " at zoom " << zoom;
        // The east neighbour shows every name that crosses the shared edge, in the same place.
        TileKey east{key.x + 1, key.y, zoom};
        MapRect tile = mapRectForTile(key), eastTile = mapRectForTile(east);
        auto eastLabels = source.labelsForTile(east);
        for (const auto& label : labels) {
          // Only names whose box runs past this tile's east edge need to show up in the neighbour.
          if (label.box.maxX() <= tile.maxX()) continue;
          bool found = false;
          // Boxes are in map points, so the same place in both tiles means exactly equal boxes,
          // not just the same text.
          for (const auto& other : eastLabels) found = found || (other.text == label.text && other.box == label.box);
          EXPECT_TRUE(found) << label.text << " is cut at the edge at zoom " << zoom;
          // Ink on both sides of the edge where the name reaches well into both tiles.
          double mpp = tile.size.width / kTilePoints;
          // Skips names that reach less than 12 points into either tile, where a sliver of text
          // may hold no dark pixel.
          if (label.box.minX() > tile.maxX() - 12 * mpp || label.box.maxX() < tile.maxX() + 12 * mpp) continue;
          auto west = source.drawTile(key, 1), eastImage = source.drawTile(east, 1);
          ASSERT_TRUE(west && eastImage);
          // Maps the box into pixel columns and rows of a scale-1 tile, clamps them to 0–255, and
          // reports whether any pixel there is dark.
          auto inked = [](const platform::render::Image& image, const MapRect& t, const MapRect& box) {
            double m = t.size.width / kTilePoints;
            int x0 = std::max(0, static_cast<int>((box.minX() - t.minX()) / m));
            int x1 = std::min(255, static_cast<int>((box.maxX() - t.minX()) / m));
            int y0 = std::max(0, static_cast<int>((box.minY() - t.minY()) / m));
            int y1 = std::min(255, static_cast<int>((box.maxY() - t.minY()) / m));
            for (int x = x0; x <= x1; ++x)
              for (int y = y0; y <= y1; ++y)
                if (image.pixel(x, y).r < 0.5) return true;  // text is dark; no fill of the map is
            return false;
          };
          EXPECT_TRUE(inked(*west, tile, label.box)) << label.text;
          EXPECT_TRUE(inked(*eastImage, eastTile, label.box)) << label.text;
          ++crossingsChecked;
        }
      }
  }
  // Guards against the loop passing with no name ever crossing an edge.
  EXPECT_GT(crossingsChecked, 0) << "no name crossed a tile edge: the check above proved nothing";
}

TEST_F(PackageTileSourceTest, TilesOutsideEveryPackageAreNull) {
  // Proves the package does cover this spot, so the nulls below come from the key and not from a
  // missing file.
  ASSERT_NE(source.drawTile(spotOf(grid(24, 20), 14).key, 2), nullptr);
  // A coordinate far from 禾沙, in tile range but outside every package.
  EXPECT_EQ(source.drawTile(spotOf({51.5, -0.12}, 14).key, 2), nullptr) << "another city";
  EXPECT_EQ(source.drawTile(spotOf(grid(24, 20), 20).key, 2), nullptr) << "closer than zoom 19";
  EXPECT_EQ(source.drawTile(spotOf(grid(24, 20), 2).key, 2), nullptr) << "farther than zoom 3";
  // A negative tile index.
  EXPECT_EQ(source.drawTile({-1, 0, 5}, 2), nullptr);
  // At zoom 5 there are 2^5 = 32 rows, numbered 0–31, so y = 32 is one past the last row.
  EXPECT_EQ(source.drawTile({0, 32, 5}, 2), nullptr);
}

// A recycled buffer still holds its last tile: drawn into, it must come out
// as the tile drawn afresh, every pixel of it.
TEST_F(PackageTileSourceTest, DrawingIntoARecycledTileCoversAllItHeld) {
  TileKey key = spotOf(grid(24, 20), 15).key;
  auto fresh = source.drawTile(key, 1);
  ASSERT_TRUE(fresh);
  // A buffer of the same size at scale 1, to be drawn into instead of a freshly made image.
  auto used = platform::render::Image::create(fresh->pixelWidth(), fresh->pixelHeight(), 1);
  // Fills every byte, including row padding up to the stride, with one pattern, so any pixel the
  // draw skips still holds it.
  std::memset(used->data(), 0x5a, size_t(used->stride()) * size_t(used->pixelHeight()));
  auto drawn = source.drawTileInto(key, used);
  EXPECT_EQ(drawn, used) << "drawn into the buffer given";
  // Compares raw bytes over stride × height, so even a single untouched pixel fails the check.
  EXPECT_EQ(std::memcmp(drawn->data(), fresh->data(), size_t(fresh->stride()) * size_t(fresh->pixelHeight())), 0);
  // An existing buffer does not make a tile appear where no package is.
  EXPECT_EQ(source.drawTileInto(spotOf({51.5, -0.12}, 15).key, used), nullptr) << "no package: no tile";
}

TEST(PackageTileSourceReload, DrawsAPackageInstalledBeforeTheReloadAndRefusesDamagedOnes) {
  hesha::test::TempDir dir;
  // A temporary sandbox root, so installed packages come from an empty folder this test controls.
  platform::store::Sandbox::setRoot(dir.path());
  // With no bundled package, the only packages are the ones installed below.
  setBundledPackagePath({});
  PackageTileSource source;
  TileKey key = spotOf(grid(24, 20), 14).key;
  EXPECT_EQ(source.drawTile(key, 1), nullptr);

  fs::create_directories(installedPackagesFolder());
  // A file with the package extension but not a package's content. The draw after the next reload
  // shows that it is skipped without keeping the good package from opening.
  std::ofstream(installedPackagesFolder() / "broken.citypack") << "not a package";
  fs::copy_file(heshaPackage(), installedPackagesFolder() / "hesha.citypack");
  // Packages are read when the source opens them and again on reload, not each time a tile is
  // drawn.
  EXPECT_EQ(source.drawTile(key, 1), nullptr) << "the packages reopen on reload only";
  source.reload();
  EXPECT_NE(source.drawTile(key, 1), nullptr);

  fs::remove(installedPackagesFolder() / "hesha.citypack");
  source.reload();
  EXPECT_EQ(source.drawTile(key, 1), nullptr);
  // Resets the sandbox root, so later tests do not write into this test's temporary directory.
  platform::store::Sandbox::setRoot({});
}

TEST_F(PackageTileSourceTest, DrawsTheSameTilesFromSeveralThreadsAtOnce) {
  std::vector<TileKey> keys;
  Spot centre = spotOf(grid(24.3, 20.3), 15);
  // Six keys, 3 across by 2 down, around one spot at zoom 15.
  for (int dx = 0; dx < 3; ++dx)
    for (int dy = 0; dy < 2; ++dy) keys.push_back({centre.key.x + dx, centre.key.y + dy, 15});
  std::vector<std::shared_ptr<platform::render::Image>> serial;
  // Drawn one after another first, as the reference each thread's output must match byte for byte.
  for (auto key : keys) serial.push_back(source.drawTile(key, 1));

  source.reload();  // the threads race to reopen the packages too
  constexpr int kThreads = 4;
  std::vector<std::vector<std::shared_ptr<platform::render::Image>>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Thread t starts at key t and wraps around, so the threads ask for different tiles at first
      // and the same tiles later. Each thread writes only its own drawn[t].
      for (size_t i = 0; i < keys.size(); ++i) drawn[t].push_back(source.drawTile(keys[(i + t) % keys.size()], 1));
    });
  // Changes the traffic while the threads draw. The list stays empty, so the reference images
  // still hold.
  source.setTraffic({});
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t)
    for (size_t i = 0; i < keys.size(); ++i) {
      const auto& a = drawn[t][i];
      // drawn[t][i] was drawn for key (i + t) mod 6, so it is compared with that key's serial
      // image.
      const auto& b = serial[(i + t) % keys.size()];
      ASSERT_TRUE(a && b);
      EXPECT_EQ(std::memcmp(a->data(), b->data(), static_cast<size_t>(a->stride() * a->pixelHeight())), 0)
          << "thread " << t << " tile " << i;
    }
}
