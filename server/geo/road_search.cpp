#include "server/geo/road_search.h"

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <tuple>

#include "server/citydata/geo.h"

namespace citysim::geo::routing {

namespace {

double bearing(LonLat a, LonLat b) {
  double dx = (b.lon - a.lon) * std::cos(a.lat * std::numbers::pi / 180), dy = b.lat - a.lat;
  double deg = std::atan2(dx, dy) * 180 / std::numbers::pi;
  return deg < 0 ? deg + 360 : deg;
}

const char* orientation(double deg) {
  static const char* kNames[] = {"北", "东北", "东", "东南", "南", "西南", "西", "西北"};
  return kNames[static_cast<int>(std::floor((deg + 22.5) / 45)) % 8];
}

std::string distanceText(double m) {
  if (m < 1000) return fmt::format("{}米", std::lround(m));
  return fmt::format("{:.1f}公里", std::round(m / 100) / 10);
}

// A straight walk along no street, as a step.
StepOut offStreet(LonLat from, LonLat to) {
  const double d = metres(from, to);
  return {"", d, d / kWalkSpeed, false, {from, to}, 0, 0, true};
}

// Search state reused between searches on one thread: a vertex's mark
// tells whether the current search has seen it (twice the search's stamp) or
// settled it (one more), so nothing is cleared in between. The marks sit
// apart from the labels: the search reads a mark for every arc it looks at.
struct Label {
  double dist;
  float estimate;  // of what is left, worked out once per search, rounded down
  int via;         // the arc that reached the vertex; -1 for a start
};

// A lower bound in single precision, still a lower bound.
float below(double bound) {
  float f = static_cast<float>(bound);
  if (!(static_cast<double>(f) > bound)) return f;
  // The float just below: one step of the bits towards minus infinity.
  if (f == 0) return -std::numeric_limits<float>::denorm_min();
  const auto bits = std::bit_cast<std::uint32_t>(f);
  return std::bit_cast<float>(f > 0 ? bits - 1 : bits + 1);
}

// A vertex waiting in the queue, by the estimated weight of the whole way
// through it. Wholes within a hundredth (of a metre or a second) count as
// equal: the landmarks' weights are single precision, and on a street grid
// many ways are equally good. Of equal wholes the one with less left (the
// nearest the end) goes on first: the fraction added to the whole says that.
struct Queued {
  double key;
  int vertex;
  Queued(double whole, double left, int v) : key(std::floor(whole * 100) + left / (left + 1) * 0.5), vertex(v) {}
  bool operator>(const Queued& o) const { return key > o.key; }
};

}  // namespace

struct Scratch {
  std::vector<Label> labels;
  std::vector<unsigned> marks;
  std::vector<Queued> heap;
  unsigned stamp = 0;

  void begin(std::size_t n) {
    if (labels.size() < n) labels.resize(n, Label{0, 0, 0}), marks.resize(n, 0);
    if (++stamp >= 0x7fffffffu) {
      std::fill(marks.begin(), marks.end(), 0u);
      stamp = 1;
    }
    heap.clear();
  }
  // The queue is a four-way heap, least key on top: half as deep as a binary one, and the
  // four children of an entry share a cache line.
  void push(const Queued& q) {
    std::size_t i = heap.size();
    heap.push_back(q);
    while (i > 0) {
      const std::size_t parent = (i - 1) / 4;
      if (!(heap[parent].key > q.key)) break;
      heap[i] = heap[parent], i = parent;
    }
    heap[i] = q;
  }
  int pop() {
    const int top = heap.front().vertex;
    const Queued last = heap.back();
    heap.pop_back();
    const std::size_t n = heap.size();
    if (n == 0) return top;
    std::size_t i = 0;
    for (;;) {
      const std::size_t child = 4 * i + 1;
      if (child >= n) break;
      std::size_t least = child;
      if (child + 3 < n) {
        const std::size_t a = heap[child + 1].key < heap[child].key ? child + 1 : child;
        const std::size_t b = heap[child + 3].key < heap[child + 2].key ? child + 3 : child + 2;
        least = heap[b].key < heap[a].key ? b : a;
      } else {
        for (std::size_t c = child + 1; c < n; ++c)
          if (heap[c].key < heap[least].key) least = c;
      }
      if (!(heap[least].key < last.key)) break;
      heap[i] = heap[least], i = least;
    }
    heap[i] = last;
    return top;
  }
  bool seen(int v) const { return marks[v] >= 2 * stamp; }
  bool done(int v) const { return marks[v] == 2 * stamp + 1; }
  // The same questions of a search that has ended, by its stamp.
  bool seenBy(int v, unsigned of) const { return marks[v] == 2 * of || marks[v] == 2 * of + 1; }
  bool doneBy(int v, unsigned of) const { return marks[v] == 2 * of + 1; }

  // Estimates kept between the searches back from the end that one guide leads: each of them
  // would work out the same ones again.
  std::vector<float> kept;
  std::vector<unsigned> keptBy;
  unsigned keeping = 0;
  void keepAnew(std::size_t n) {
    if (kept.size() < n) kept.resize(n), keptBy.resize(n, 0);
    if (++keeping == 0) std::fill(keptBy.begin(), keptBy.end(), 0u), keeping = 1;
  }
};

namespace {

std::uint64_t nextSerial() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

// Slot 0 for searches from the start, 1 for searches back from the end
// (which read slot 0's labels as their guide).
Scratch& scratch(int slot) {
  thread_local Scratch s[2];
  return s[slot];
}

}  // namespace

std::string polylineOf(const std::vector<LonLat>& points) {
  std::string out;
  for (auto p : points) citydata::appendPoint(out, p.lon, p.lat);
  return out;
}

RoadSearch::RoadSearch(const CityPackage& p) : package(p), serial(nextSerial()) {
  const auto& nodes = package.nodes();
  double maxLat = 0;
  for (auto n : nodes) maxLat = std::max(maxLat, std::abs(n.lat));
  constexpr double kMetresPerDegree = 6371000.0 * std::numbers::pi / 180;
  // A hair under the ground's metres, for the rounding of the two formulas.
  northScale = kMetresPerDegree * 0.9999;
  eastScale = northScale * std::cos(std::min(89.0, maxLat) * std::numbers::pi / 180);
  plane.reserve(nodes.size());
  for (auto n : nodes) plane.push_back(toPlane(n));

  const auto& edges = package.edges();
  build(car, [](const RoadEdge& e) { return std::pair{e.carForward, e.carBackward}; });
  build(foot, [](const RoadEdge& e) { return std::pair{e.foot, e.foot}; });
  double maxSpeed = 30;  // m/s
  for (const auto& e : edges)
    if (e.carForward || e.carBackward) maxSpeed = std::max(maxSpeed, e.speed / 3.6);
  auto weigh = [&](const Mode& mode, auto weight, double scale, const Landmarks* landmarks) {
    Weighing w{std::vector<double>(mode.head.size()), scale, landmarks};
    for (std::size_t a = 0; a < w.weights.size(); ++a) w.weights[a] = weight(edges[mode.edge[a]]);
    return w;
  };
  carTime = weigh(
      car, [](const RoadEdge& e) { return e.length / (e.speed / 3.6); }, 1 / maxSpeed, &carTimeMarks);
  // Cheapest: toll roads only when nothing else gets there; never cheaper than the time.
  carCheap = weigh(
      car, [](const RoadEdge& e) { return e.length / (e.speed / 3.6) + (e.toll ? 1e6 : 0); }, 1 / maxSpeed,
      &carTimeMarks);
  // Shortest: metres, and of ways about as short the quickest, so that the shortest tab never
  // shows a way as long as another tab's and slower (a street grid has many of one length).
  carLength = weigh(
      car, [](const RoadEdge& e) { return e.length + kShortestSecond * e.length / (e.speed / 3.6); },
      1 + kShortestSecond / maxSpeed, &carLengthMarks);
  footLength = weigh(
      foot, [](const RoadEdge& e) { return e.length; }, 1, &footMarks);
  carTimeMarks = landmarks(car, carTime.weights);
  carLengthMarks = landmarks(car, carLength.weights);
  footMarks = landmarks(foot, footLength.weights);
}

LonLat RoadSearch::pointAt(int edge, double t) const {
  const RoadEdge& e = package.edges()[edge];
  LonLat a = package.nodes()[e.source], b = package.nodes()[e.target];
  return {a.lon + (b.lon - a.lon) * t, a.lat + (b.lat - a.lat) * t};
}

template <typename Directions>
void RoadSearch::build(Mode& mode, Directions directions) {
  const auto& edges = package.edges();
  const std::size_t n = package.nodes().size();
  mode.arcs.assign(edges.size(), {-1, -1});
  std::vector<int> count(n + 1, 0);
  for (const auto& e : edges) {
    auto [along, against] = directions(e);
    if (along) ++count[e.source];
    if (against) ++count[e.target];
  }
  mode.first.assign(n + 1, 0);
  for (std::size_t v = 0; v < n; ++v) mode.first[v + 1] = mode.first[v] + count[v];
  mode.head.resize(static_cast<std::size_t>(mode.first[n]));
  mode.edge.resize(mode.head.size());
  std::vector<int> next(mode.first.begin(), mode.first.end() - 1);
  for (std::size_t e = 0; e < edges.size(); ++e) {
    auto [along, against] = directions(edges[e]);
    for (int d = 0; d < 2; ++d) {
      if (!(d == 0 ? along : against)) continue;
      int from = d == 0 ? edges[e].source : edges[e].target, to = d == 0 ? edges[e].target : edges[e].source;
      int a = next[from]++;
      mode.head[a] = to, mode.edge[a] = static_cast<int>(e), mode.arcs[e][d] = a;
    }
  }

  mode.branches.assign(n, 0);
  for (std::size_t e = 0; e < edges.size(); ++e)
    if (mode.arcs[e][0] >= 0 || mode.arcs[e][1] >= 0)
      ++mode.branches[edges[e].source], ++mode.branches[edges[e].target];
  mode.reverseFirst.assign(n + 1, 0);
  for (int h : mode.head) ++mode.reverseFirst[static_cast<std::size_t>(h) + 1];
  for (std::size_t v = 0; v < n; ++v) mode.reverseFirst[v + 1] += mode.reverseFirst[v];
  mode.reverseHead.resize(mode.head.size()), mode.reverseArc.resize(mode.head.size());
  std::vector<int> at(mode.reverseFirst.begin(), mode.reverseFirst.end() - 1);
  for (std::size_t v = 0; v < n; ++v)
    for (int a = mode.first[v]; a < mode.first[v + 1]; ++a) {
      int i = at[mode.head[a]]++;
      mode.reverseHead[i] = static_cast<int>(v), mode.reverseArc[i] = a;
    }

  // Strongly connected parts (Tarjan's, without recursion).
  std::vector<int> index(n, -1), low(n, 0), part(n, -1), stack, partSize;
  std::vector<char> onStack(n, 0);
  std::vector<std::pair<int, int>> calls;  // vertex, next arc to look at
  int counter = 0;
  for (std::size_t root = 0; root < n; ++root) {
    if (index[root] >= 0 || mode.first[root] == mode.first[root + 1]) continue;
    calls.push_back({static_cast<int>(root), mode.first[root]});
    index[root] = low[root] = counter++;
    stack.push_back(static_cast<int>(root)), onStack[root] = 1;
    while (!calls.empty()) {
      auto& [v, a] = calls.back();
      if (a < mode.first[v + 1]) {
        int w = mode.head[a++];
        if (index[w] < 0) {
          index[w] = low[w] = counter++;
          stack.push_back(w), onStack[w] = 1;
          calls.push_back({w, mode.first[w]});
        } else if (onStack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      int done = v;
      calls.pop_back();
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
      if (low[done] != index[done]) continue;
      int id = static_cast<int>(partSize.size());
      partSize.push_back(0);
      for (int w = -1; w != done;) {
        w = stack.back();
        stack.pop_back(), onStack[w] = 0, part[w] = id, ++partSize[id];
      }
    }
  }
  const int largest =
      partSize.empty() ? -1 : static_cast<int>(std::max_element(partSize.begin(), partSize.end()) - partSize.begin());
  for (std::size_t v = 0; v < n; ++v)
    if (part[v] == largest) mode.main.push_back(static_cast<int>(v));

  // The grid: each edge of the largest part in every cell its box touches.
  std::vector<int> snappable;
  XY lo{kInf, kInf}, hi{-kInf, -kInf};
  for (std::size_t e = 0; e < edges.size(); ++e) {
    const RoadEdge& edge = edges[e];
    if ((mode.arcs[e][0] < 0 && mode.arcs[e][1] < 0) || part[edge.source] != largest || part[edge.target] != largest)
      continue;
    snappable.push_back(static_cast<int>(e));
    for (int v : {edge.source, edge.target}) {
      lo = {std::min(lo.x, plane[v].x), std::min(lo.y, plane[v].y)};
      hi = {std::max(hi.x, plane[v].x), std::max(hi.y, plane[v].y)};
    }
  }
  if (snappable.empty()) return;
  mode.origin = lo;
  mode.columns = static_cast<int>((hi.x - lo.x) / kSnapCell) + 1;
  mode.rows = static_cast<int>((hi.y - lo.y) / kSnapCell) + 1;
  std::vector<std::vector<int>> cells(static_cast<std::size_t>(mode.columns) * static_cast<std::size_t>(mode.rows));
  for (int e : snappable) {
    XY a = plane[edges[e].source], b = plane[edges[e].target];
    int c0 = column(mode, std::min(a.x, b.x)), c1 = column(mode, std::max(a.x, b.x));
    int r0 = row(mode, std::min(a.y, b.y)), r1 = row(mode, std::max(a.y, b.y));
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) cells[static_cast<std::size_t>(r * mode.columns + c)].push_back(e);
  }
  mode.cellFirst.assign(cells.size() + 1, 0);
  for (std::size_t c = 0; c < cells.size(); ++c) {
    mode.cellFirst[c + 1] = mode.cellFirst[c] + static_cast<int>(cells[c].size());
    mode.cellEdges.insert(mode.cellEdges.end(), cells[c].begin(), cells[c].end());
  }
}

int RoadSearch::column(const Mode& mode, double x) {
  return std::clamp(static_cast<int>(std::floor((x - mode.origin.x) / kSnapCell)), 0, mode.columns - 1);
}

int RoadSearch::row(const Mode& mode, double y) {
  return std::clamp(static_cast<int>(std::floor((y - mode.origin.y) / kSnapCell)), 0, mode.rows - 1);
}

void RoadSearch::dijkstra(int from, const std::vector<int>& first, const std::vector<int>& head,
                          const std::vector<int>& arcAt, const std::vector<double>& weights,
                          std::vector<double>& dist) {
  std::fill(dist.begin(), dist.end(), kInf);
  std::vector<std::pair<double, int>> heap{{0.0, from}};
  dist[from] = 0;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>());
    auto [d, v] = heap.back();
    heap.pop_back();
    if (d > dist[v]) continue;
    for (int i = first[v]; i < first[v + 1]; ++i) {
      double dw = d + weights[arcAt[i]];
      if (dw < dist[head[i]]) {
        dist[head[i]] = dw;
        heap.push_back({dw, head[i]});
        std::push_heap(heap.begin(), heap.end(), std::greater<>());
      }
    }
  }
}

Landmarks RoadSearch::landmarks(const Mode& mode, const std::vector<double>& weights) const {
  Landmarks out;
  if (mode.main.empty()) return out;
  const std::size_t n = package.nodes().size();
  std::vector<int> chosen;
  std::vector<double> nearest(mode.main.size(), kInf);
  int next = mode.main.front();
  for (std::size_t round = 0; round <= kLandmarks && round < mode.main.size(); ++round) {
    // The first round only finds a far start; it is no landmark itself.
    if (round > 0) chosen.push_back(next);
    const XY last = plane[next];
    double farthest = -1;
    for (std::size_t i = 0; i < mode.main.size(); ++i) {
      nearest[i] = std::min(nearest[i], planeMetres(plane[mode.main[i]], last));
      if (nearest[i] > farthest) farthest = nearest[i], next = mode.main[i];
    }
    if (round == 0) std::fill(nearest.begin(), nearest.end(), kInf);
  }
  out.count = chosen.size();
  const std::size_t count = chosen.size();
  out.weights.assign(n * count * 2, kFar);
  std::vector<int> forwardArc(mode.head.size());
  for (std::size_t a = 0; a < forwardArc.size(); ++a) forwardArc[a] = static_cast<int>(a);
  std::vector<double> dist(n);
  for (std::size_t k = 0; k < count; ++k) {
    dijkstra(chosen[k], mode.first, mode.head, forwardArc, weights, dist);
    for (std::size_t v = 0; v < n; ++v)
      if (dist[v] < kInf) out.weights[(v * count + k) * 2] = static_cast<float>(dist[v]);
    dijkstra(chosen[k], mode.reverseFirst, mode.reverseHead, mode.reverseArc, weights, dist);
    for (std::size_t v = 0; v < n; ++v)
      if (dist[v] < kInf) out.weights[(v * count + k) * 2 + 1] = static_cast<float>(dist[v]);
  }
  return out;
}

std::optional<Snap> RoadSearch::snap(const Mode& mode, LonLat p, double maxMetres) const {
  constexpr double kSurfaceReach = 200;  // metres
  if (mode.columns == 0) return std::nullopt;
  const auto& edges = package.edges();
  XY q = toPlane(p);
  // Cells around the point, ring by ring, until no nearer edge can be further out.
  int c0 = static_cast<int>(std::floor((q.x - mode.origin.x) / kSnapCell));
  int r0 = static_cast<int>(std::floor((q.y - mode.origin.y) / kSnapCell));
  double best = kInf, bestSurface = kInf;
  Snap found, surface;
  const int maxRing = static_cast<int>(maxMetres / kSnapCell) + 2;
  for (int ring = 0; ring <= maxRing; ++ring) {
    if (std::min(bestSurface, best + kSurfaceReach) <= (ring - 1) * kSnapCell) break;
    for (int r = r0 - ring; r <= r0 + ring; ++r) {
      if (r < 0 || r >= mode.rows) continue;
      for (int c = c0 - ring; c <= c0 + ring; ++c) {
        if (c < 0 || c >= mode.columns || (std::abs(r - r0) != ring && std::abs(c - c0) != ring)) continue;
        std::size_t cell = static_cast<std::size_t>(r * mode.columns + c);
        for (int i = mode.cellFirst[cell]; i < mode.cellFirst[cell + 1]; ++i) {
          int e = mode.cellEdges[static_cast<std::size_t>(i)];
          XY a = plane[edges[e].source], b = plane[edges[e].target];
          double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
          double t = len > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len, 0.0, 1.0) : 0;
          double d = planeMetres(q, {a.x + t * dx, a.y + t * dy});
          if (d < best || (d == best && e < found.edge)) best = d, found = {e, t, {}};
          if (edges[e].surface && (d < bestSurface || (d == bestSurface && e < surface.edge)))
            bestSurface = d, surface = {e, t, {}};
        }
      }
    }
  }
  auto within = [&](Snap& snapped) {
    snapped.at = pointAt(snapped.edge, snapped.t);
    return metres(p, snapped.at) <= maxMetres;
  };
  if (surface.edge >= 0 && bestSurface <= best + kSurfaceReach && within(surface)) return surface;
  if (found.edge < 0 || !within(found)) return std::nullopt;
  return found;
}

void RoadSearch::pointMarks(const Mode& mode, const Weighing& weighing, const Snap& p,
                            std::array<double, kLandmarks>& to, std::array<double, kLandmarks>& from) const {
  const Landmarks& marks = *weighing.landmarks;
  auto mark = [](float w) { return w >= kFar ? kInf : static_cast<double>(w); };
  const auto leaving = links(mode, p, weighing.weights, true), coming = links(mode, p, weighing.weights, false);
  for (std::size_t k = 0; k < marks.count; ++k) {
    to[k] = from[k] = kInf;
    for (const Link& l : leaving) to[k] = std::min(to[k], l.cost + mark(marks.row(l.vertex)[k * 2 + 1]));
    for (const Link& l : coming) from[k] = std::min(from[k], mark(marks.row(l.vertex)[k * 2]) + l.cost);
  }
}

RoadSearch::Links RoadSearch::links(const Mode& mode, const Snap& p, const std::vector<double>& weights,
                                    bool leaving) const {
  const RoadEdge& e = package.edges()[p.edge];
  const auto& arcs = mode.arcs[p.edge];
  Links out;
  if (p.t <= kAtVertex) {
    out.add({e.source, 0});
  } else if (p.t >= 1 - kAtVertex) {
    out.add({e.target, 0});
  } else {
    // Leaving: along the edge to its target, against it to its source; coming: the other way round.
    if (arcs[0] >= 0) out.add({leaving ? e.target : e.source, (leaving ? 1 - p.t : p.t) * weights[arcs[0]]});
    if (arcs[1] >= 0) out.add({leaving ? e.source : e.target, (leaving ? p.t : 1 - p.t) * weights[arcs[1]]});
  }
  return out;
}

std::optional<PathResult> RoadSearch::astar(const Mode& mode, const Snap& from, const Snap& to,
                                            const Weighing& weighing, const std::vector<double>& weights, bool backward,
                                            const Guide* guide) const {
  const auto& edges = package.edges();
  const int n = static_cast<int>(package.nodes().size());
  const int goal = n;  // the point searched for, one past the vertices
  Scratch& s = scratch(backward ? 1 : 0);
  s.begin(static_cast<std::size_t>(n) + 1);
  const Snap& aim = backward ? from : to;
  // A lower bound of the weight between a vertex and a point: from the vertex to it (forward),
  // or from it to the vertex (backward).
  auto bound = [&](const Snap& point, bool towards) {
    const Landmarks& marks = *weighing.landmarks;
    const std::size_t count = marks.count;
    std::array<double, kLandmarks> pointTo{}, pointFrom{};
    pointMarks(mode, weighing, point, pointTo, pointFrom);
    // The landmarks that bound the way from the other end best do most of the work: the
    // search reads those alone (fewer, it still bounds from below).
    const Snap& other = &point == &to ? from : to;
    const int otherVertex = links(mode, other, weighing.weights, true).front().vertex;
    std::array<std::pair<double, std::size_t>, kLandmarks> gain{};
    for (std::size_t k = 0; k < count; ++k) {
      const float* r = marks.row(otherVertex);
      double ahead = towards ? r[k * 2 + 1] - pointTo[k] : r[k * 2] - pointFrom[k];
      double behind = towards ? pointFrom[k] - r[k * 2] : pointTo[k] - r[k * 2 + 1];
      gain[k] = {-std::max(ahead, behind), k};
    }
    std::sort(gain.begin(), gain.begin() + static_cast<std::ptrdiff_t>(count));
    // Each active landmark as two terms, h >= row[ahead] - past and h >= before - row[behind]:
    // v to the point (forward) is at least v to the landmark less the point to it, and at least
    // the landmark to the point less the landmark to v; backward the other way round. A term
    // the point cannot give (no way between it and the landmark) never wins. A vertex that
    // cannot reach a landmark the point reaches cannot reach the point: its term is huge.
    struct Active {
      std::size_t ahead, behind;  // indices in a vertex's row
      double past, before;
    };
    std::array<Active, kActiveLandmarks> active{};
    const std::size_t used = std::min(count, kActiveLandmarks);
    for (std::size_t i = 0; i < used; ++i) {
      const std::size_t k = gain[i].second;
      const double aheadWeight = towards ? pointTo[k] : pointFrom[k],
                   behindWeight = towards ? pointFrom[k] : pointTo[k];
      active[i] = {k * 2 + (towards ? 1 : 0), k * 2 + (towards ? 0 : 1), aheadWeight < kInf ? aheadWeight : 1e300,
                   behindWeight < kInf ? behindWeight : -1e300};
    }
    return [this, &marks, used, active, scale = weighing.scale, target = toPlane(point.at)](int v) {
      double h = planeMetres(plane[v], target) * scale;
      const float* r = marks.row(v);
      for (std::size_t i = 0; i < used; ++i)
        h = std::max({h, r[active[i].ahead] - active[i].past, active[i].before - r[active[i].behind]});
      return h;
    };
  };
  const auto lowerBound = bound(aim, !backward);
  // Searching backward with a guide: the guide's forward estimate to the end, for what it left unsettled.
  const auto guideBound = guide ? bound(to, true) : lowerBound;
  auto estimate = [&](int v) {
    if (!guide) return lowerBound(v);
    const Scratch& g = *guide->scratch;
    if (g.doneBy(v, guide->stamp)) return g.labels[v].dist;
    return std::max(lowerBound(v), guide->cost - (g.seenBy(v, guide->stamp) ? g.labels[v].estimate : guideBound(v)));
  };
  auto push = [&](int v, double d, int via) {
    Label& l = s.labels[v];
    if (!s.seen(v)) {
      s.marks[v] = 2 * s.stamp;
      if (v == goal)
        l.estimate = 0.0f;
      else if (!guide)
        l.estimate = below(estimate(v));
      else {
        if (s.keptBy[v] != s.keeping) s.kept[v] = below(estimate(v)), s.keptBy[v] = s.keeping;
        l.estimate = s.kept[v];
      }
    } else if (l.dist <= d) {
      return;
    }
    l.dist = d, l.via = via;
    s.push(Queued(d + l.estimate, l.estimate, v));
  };
  // Seeds: the vertices next to where the search starts; the goal's links: those next to where it ends.
  for (const Link& l : links(mode, backward ? to : from, weights, !backward)) push(l.vertex, l.cost, -1);
  const Links ends = links(mode, aim, weights, backward);
  // Along one edge from the start point to the end point, when both lie on it.
  int goalVia = -1;
  if (from.edge == to.edge) {
    int d = to.t >= from.t ? 0 : 1;
    if (mode.arcs[to.edge][d] >= 0) push(goal, std::abs(to.t - from.t) * weights[mode.arcs[to.edge][d]], -2);
  }
  const std::vector<int>& first = backward ? mode.reverseFirst : mode.first;
  const std::vector<int>& head = backward ? mode.reverseHead : mode.head;
  while (!s.heap.empty()) {
    const int v = s.pop();
    if (s.done(v)) continue;
    s.marks[v] = 2 * s.stamp + 1;
    const Label& label = s.labels[v];
    if (v == goal) break;
    const double d = label.dist;
    for (int i = first[v]; i < first[v + 1]; ++i) {
      const int a = backward ? mode.reverseArc[i] : i;
      if (!s.done(head[i])) push(head[i], d + weights[a], a);
    }
    for (const Link& l : ends)
      if (l.vertex == v) {
        if (!s.seen(goal) || d + l.cost < s.labels[goal].dist) push(goal, d + l.cost, -3), goalVia = v;
      }
  }
  if (!s.done(goal) || !std::isfinite(s.labels[goal].dist)) return std::nullopt;

  PathResult result;
  result.cost = s.labels[goal].dist;
  if (s.labels[goal].via == -2) {
    result.pieces.push_back({from.edge, from.t, to.t});
    return result;
  }
  auto endOf = [&](int edge, int v) { return v == edges[edge].source ? 0.0 : 1.0; };
  // The arcs from the vertex the goal was reached from to a seed, in the order searched.
  std::vector<Piece> middle;
  int v = goalVia;
  for (; s.labels[v].via >= 0;) {
    const int a = s.labels[v].via;
    const int e = mode.edge[a];
    const bool along = mode.arcs[e][0] == a;
    middle.push_back({e, along ? 0.0 : 1.0, along ? 1.0 : 0.0});
    // Forward the arc came into v; backward it leaves v.
    const int tail = along ? edges[e].source : edges[e].target, tip = along ? edges[e].target : edges[e].source;
    v = backward ? tip : tail;
  }
  const int seed = v;
  if (!backward) {
    result.pieces.push_back({from.edge, from.t, endOf(from.edge, seed)});
    result.pieces.insert(result.pieces.end(), middle.rbegin(), middle.rend());
    result.pieces.push_back({to.edge, endOf(to.edge, goalVia), to.t});
  } else {
    result.pieces.push_back({from.edge, from.t, endOf(from.edge, goalVia)});
    result.pieces.insert(result.pieces.end(), middle.begin(), middle.end());
    result.pieces.push_back({to.edge, endOf(to.edge, seed), to.t});
  }
  return result;
}

std::vector<PathResult> RoadSearch::paths(const Mode& mode, const Snap& from, const Snap& to, const Weighing& weighing,
                                          int count) const {
  const std::vector<double>& base = weighing.weights;
  // The edges a path travels, sorted (a start or an end at a vertex travels none of its edge).
  auto travelled = [](const PathResult& path) {
    std::vector<int> out;
    for (const Piece& piece : path.pieces)
      if (piece.to != piece.from) out.push_back(piece.edge);
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<PathResult> out;
  std::vector<std::vector<int>> outEdges;
  // The dearer weights of the later searches, kept per thread between routes: a route puts
  // back only what it made dearer, rather than copying every weight.
  thread_local struct {
    std::uint64_t routing = 0;
    const Weighing* weighing = nullptr;
    std::vector<double> weights;
    std::vector<int> changed;
  } dearer;
  if (dearer.routing != serial || dearer.weighing != &weighing)
    dearer.weights = base, dearer.routing = serial, dearer.weighing = &weighing;
  dearer.changed.clear();
  std::optional<Guide> guide;
  for (int attempt = 0; attempt < count + 3 && static_cast<int>(out.size()) < count; ++attempt) {
    // The first search runs from the start and guides the later ones, which run back from the
    // end with the dearer weights: its labels are exact near the best path, where the
    // alternatives part from it.
    std::optional<PathResult> path =
        guide ? astar(mode, from, to, weighing, dearer.weights, true, &*guide) : astar(mode, from, to, weighing, base);
    if (!path) break;
    if (!guide) {
      guide = Guide{&scratch(0), scratch(0).stamp, path->cost};
      scratch(1).keepAnew(package.nodes().size() + 1);
    }
    double real = 0;
    for (const Piece& piece : path->pieces)
      if (piece.to != piece.from)
        real += std::abs(piece.to - piece.from) * base[mode.arcs[piece.edge][piece.to > piece.from ? 0 : 1]];
    path->cost = real;
    std::vector<int> edgesOf = travelled(*path);
    bool distinct = std::all_of(outEdges.begin(), outEdges.end(), [&](const std::vector<int>& earlier) {
      std::size_t shared = 0;
      for (int e : earlier) shared += std::binary_search(edgesOf.begin(), edgesOf.end(), e) ? 1 : 0;
      return shared < 0.8 * static_cast<double>(std::max(earlier.size(), edgesOf.size()));
    });
    bool reasonable = out.empty() || real <= out.front().cost * 2.0;
    if (!reasonable) break;
    if (distinct) out.push_back(*path), outEdges.push_back(edgesOf);
    if (static_cast<int>(out.size()) >= count) break;
    // The next search pays more for every edge of this one, both ways, but for the stretches
    // from each end to the first place the streets branch: every way shares them, and making
    // them dearer would only make every way dearer.
    const auto& pieces = path->pieces;
    auto branchesAfter = [&](const Piece& p) {  // where a piece ends (a vertex, but for the last piece)
      const RoadEdge& e = package.edges()[p.edge];
      return mode.branches[p.to == 0 ? e.source : e.target] > 2;
    };
    std::size_t first = 1, last = pieces.size() - 1;
    while (first < pieces.size() && !branchesAfter(pieces[first - 1])) ++first;
    while (last > first && !branchesAfter(pieces[last - 1])) --last;
    for (std::size_t i = first; i < last; ++i)
      for (int a : mode.arcs[pieces[i].edge])
        if (a >= 0) dearer.weights[a] *= 1.6, dearer.changed.push_back(a);
  }
  for (int a : dearer.changed) dearer.weights[a] = base[a];
  // The later searches find their ways in no order of their own cost: a rider reads the list
  // as best first, so the shortest tab lists the shortest way first, then the next.
  std::stable_sort(out.begin(), out.end(), [](const PathResult& a, const PathResult& b) { return a.cost < b.cost; });
  return out;
}

std::vector<StepOut> RoadSearch::steps(const PathResult& path, const Snap& from, const Snap& to, LonLat origin,
                                       LonLat destination, bool walking) const {
  std::vector<StepOut> out;
  for (const Piece& piece : path.pieces) {
    const RoadEdge& e = package.edges()[piece.edge];
    double length = std::abs(piece.to - piece.from) * e.length;
    // The stretch of the edge before the start point or after the end point can be nothing.
    if (length < 0.01) continue;
    if (out.empty() || out.back().road != e.name) {
      LonLat start = out.empty() ? pointAt(piece.edge, piece.from) : out.back().points.back();
      out.push_back({e.name, 0, 0, false, {start}});
    }
    out.back().distance += length;
    out.back().duration += length / (walking ? kWalkSpeed : e.speed / 3.6);
    out.back().toll = out.back().toll || e.toll;
    out.back().points.push_back(pointAt(piece.edge, piece.to));
  }
  // Both ends at one point of the graph.
  const bool onePoint = out.empty();
  if (onePoint) out.push_back({package.edges()[from.edge].name, 0, 0, false, {from.at, to.at}});
  // On foot a straight way to an end of kOffStreetStep or more is a step of its own, told by
  // its own heading: a walk that leaves the street through a block to a door says so. A
  // shorter one, and a car's, belongs to the street's step, whose heading stays the street's.
  const double startJoin = metres(origin, from.at), endJoin = metres(destination, to.at);
  const bool ownStart = walking && startJoin >= kOffStreetStep, ownEnd = walking && endJoin >= kOffStreetStep;
  for (auto [d, own, step] : {std::tuple{startJoin, ownStart, &out.front()}, {endJoin, ownEnd, &out.back()}}) {
    if (own) continue;
    step->distance += d;
    step->duration += d / (walking ? kWalkSpeed : kJoinSpeed);
  }
  // A hair off the graph is on it: no point of its own.
  constexpr double kJoinedMetres = 0.01;
  if (!ownStart && metres(origin, out.front().points.front()) > kJoinedMetres)
    out.front().points.insert(out.front().points.begin(), origin), out.front().joinFirst = 1;
  if (!ownEnd && metres(destination, out.back().points.back()) > kJoinedMetres)
    out.back().points.push_back(destination), out.back().joinLast = 1;
  // A walk that only touches the street on its way from one end to the other has no street step.
  if (onePoint && (ownStart || ownEnd) && out.front().distance < 1) out.clear();
  if (ownStart) out.insert(out.begin(), offStreet(origin, from.at));
  if (ownEnd) out.push_back(offStreet(to.at, destination));
  return out;
}

Record RoadSearch::stepsRecord(const std::vector<StepOut>& steps, bool walking, double* tollDistance) const {
  Record list = Record::array();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const StepOut& s = steps[i];
    const std::size_t last = s.points.size() - 1;
    double heading = s.joinFirst + s.joinLast < last ? bearing(s.points[s.joinFirst], s.points[last - s.joinLast])
                                                     : bearing(s.points.front(), s.points.back());
    std::string action;
    if (i + 1 < steps.size() && steps[i + 1].points.size() >= 2 && s.points.size() >= 2) {
      double out = bearing(s.points[s.points.size() - 2], s.points.back());
      double in = bearing(steps[i + 1].points[0], steps[i + 1].points[1]);
      double turn = std::fmod(in - out + 540, 360) - 180;
      action = turn > 30 ? "右转" : turn < -30 ? "左转" : "直行";
    }
    std::string road = s.road.empty() ? "无名道路" : s.road;
    if (tollDistance && s.toll) *tollDistance += s.distance;
    const std::string words =
        fmt::format("向{}{}{}", orientation(heading), walking ? "步行" : "行驶", distanceText(s.distance));
    list.push_back({{"instruction", s.offStreet ? words : fmt::format("沿{}{}", road, words)},
                    {"road", s.road},
                    {"orientation", orientation(heading)},
                    {"action", action},
                    {"distance", std::lround(s.distance)},
                    {"duration", std::lround(s.duration)},
                    {"tolls", s.toll ? std::round(s.distance / 1000 * 0.5 * 10) / 10 : 0.0},
                    {"polyline", polylineOf(s.points)}});
  }
  return list;
}

Record RoadSearch::pathRecord(const std::vector<StepOut>& steps, bool walking, int strategy) const {
  double distance = 0, duration = 0, tollDistance = 0;
  for (const auto& s : steps) distance += s.distance, duration += s.duration;
  Record list = stepsRecord(steps, walking, &tollDistance);
  return {{"distance", std::lround(distance)},
          {"duration", std::lround(duration)},
          {"strategy", strategy},
          {"tolls", std::round(tollDistance / 1000 * 0.5 * 10) / 10},
          {"tollDistance", std::lround(tollDistance)},
          {"steps", std::move(list)}};
}

Walk RoadSearch::walk(LonLat from, LonLat to) const {
  double straight = metres(from, to);
  Walk out{from, to, {}};
  // Joining the graph must not be longer than walking straight there.
  if (straight > 60) {
    auto a = snap(foot, from, 500), b = snap(foot, to, 500);
    if (a && b)
      if (auto path = astar(foot, *a, *b, footLength, footLength.weights))
        out.steps = steps(*path, *a, *b, from, to, true);
  }
  if (out.steps.empty()) out.steps = {offStreet(from, to)};
  return out;
}

}  // namespace citysim::geo::routing
