#include "server/geo/routing.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <set>
#include <tuple>

#include "server/citydata/geo.h"

namespace citysim::geo {

using platform::base::Record;

namespace {

constexpr double kWalkSpeed = 1.2;         // m/s
constexpr double kBusSpeed = 5.0;          // m/s between stops
constexpr double kDwell = 20;              // s at each stop passed
constexpr double kAccessMetres = 1000;     // walk to or from a stop, straight line
constexpr double kFarAccessMetres = 2500;  // the same for a quicker plan, or when nothing nearer joins the ends
constexpr double kChangeMetres = 300;      // walk between stops of a change
constexpr double kJoinSpeed = 5.0;         // m/s driving from an end to the road graph
constexpr double kShortestSecond = 0.1;    // metres a second of driving weighs on the shortest way
constexpr double kOffStreetStep = 20;      // metres: on foot, a straight way to an end this long is a step
constexpr double kStraightWalk = 60;       // metres: a walk this short goes straight, not by the streets
constexpr double kSnapCell = 250;          // metres: the side of a cell of the snapping grid
constexpr double kAtVertex = 1e-9;         // a point this near an end of its edge is at that end
constexpr double kInf = std::numeric_limits<double>::infinity();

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

std::string polylineOf(const std::vector<LonLat>& points) {
  std::string out;
  for (auto p : points) citydata::appendPoint(out, p.lon, p.lat);
  return out;
}

// A point of the package's plane, in metres east and north. East-west
// metres are taken at the package's latitude farthest from the equator, so
// a distance in the plane never exceeds the one on the ground: the search's
// estimate of what is left stays a lower bound.
struct XY {
  double x = 0, y = 0;
};

double planeMetres(XY a, XY b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

// A point on the road graph: a fraction of the way along one edge.
struct Snap {
  int edge = -1;
  double t = 0;  // 0 at the edge's source, 1 at its target
  LonLat at;
};

// A stretch of one edge travelled one way: from fraction `from` to fraction `to`.
struct Piece {
  int edge;
  double from, to;
};

// One ride of a journey: a line from one position to a later one.
struct Ride {
  int line, board, alight;
};

struct PathResult {
  std::vector<Piece> pieces;
  double cost = 0;
};

struct StepOut {
  std::string road;
  double distance = 0, duration = 0;
  bool toll = false;
  std::vector<LonLat> points;
  // Points at either end that join an asked end to the street rather than follow the street:
  // the step's heading is the street's.
  std::size_t joinFirst = 0, joinLast = 0;
  bool offStreet = false;  // a straight walk along no street: told by its heading alone
};

// A straight walk along no street, as a step.
StepOut offStreet(LonLat from, LonLat to) {
  const double d = metres(from, to);
  return {"", d, d / kWalkSpeed, false, {from, to}, 0, 0, true};
}

// A transit journey as the search finds it: its rides.
struct Journey {
  std::vector<Ride> rides;
  bool farther = false;  // found only by walking further than the near stops: a plan only when quicker
};

// A walk of a transit journey along the streets, or straight where they give no way.
struct Walk {
  LonLat from, to;
  std::vector<StepOut> steps;
};

// One ride of a plan: the walk to the stop (none when the rider is there already), the line
// ridden, and the other lines between the same two stops a rider may take instead.
struct TransitLeg {
  const Walk* walk;
  Ride ride;
  std::vector<Ride> others;
};

// A plan as the reply tells it, with its figures as the reply gives them: the seconds of its walks,
// of a wait of half a headway at each boarding and of its rides, and the metres of its walks. A
// plan without legs walks all the way.
struct TransitJourney {
  std::vector<TransitLeg> legs;
  const Walk* walkToEnd = nullptr;  // none when the last stop is the end
  long duration = 0, walking = 0;
  long arrival = 0;      // seconds from the time asked: the wait for the plan's service, then its duration
  bool takeable = true;  // every line boarded runs when the rider reaches its stop
};

// The graph one way of travelling sees: an arc for each direction of each
// edge it may use, grouped by the vertex they leave.
struct Mode {
  std::vector<int> first;                // arcs of vertex v: first[v] .. first[v + 1]
  std::vector<int> head;                 // per arc: the vertex it reaches
  std::vector<int> edge;                 // per arc: its road edge
  std::vector<std::array<int, 2>> arcs;  // per road edge: its arc along and against the edge, -1 when none
  // Edges of the largest connected part, by cell of the plane: ends are
  // snapped to them, so a route never starts on a path that leads nowhere.
  XY origin;
  int columns = 0, rows = 0;
  std::vector<int> cellFirst, cellEdges;
  std::vector<int> main;      // the vertices of the largest part
  std::vector<int> branches;  // per vertex: the edges the mode uses that meet there
  // The arcs again, grouped by the vertex they reach: reverseHead the vertex they leave,
  // reverseArc the arc itself.
  std::vector<int> reverseFirst, reverseHead, reverseArc;
};

// Least weights to and from a few landmarks on the edge of the city, for
// every vertex: by the triangle inequality they bound what is left of a way
// from below far more closely than the straight line does (unreachable:
// kFar). Weights that are never less than the ones measured (the dearer
// weights of an alternative, tolls) keep the bounds true.
constexpr float kFar = 1e30f;
constexpr int kLandmarks = 8;
constexpr std::size_t kActiveLandmarks = 4;
struct Landmarks {
  std::size_t count = 0;
  // Per vertex and landmark, side by side: the landmark to the vertex, the vertex to the landmark.
  std::vector<float> weights;
  const float* row(int v) const { return weights.data() + static_cast<std::size_t>(v) * count * 2; }
};

// One way of weighing a mode's arcs, and what the search estimates what is left from.
struct Weighing {
  std::vector<double> weights;  // per arc
  double scale = 1;             // the least weight per plane metre
  const Landmarks* landmarks = nullptr;
};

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

struct Routing::Impl {
  const CityPackage& package;
  // Tells this routing's weights from those of one that lived at the same address before.
  const std::uint64_t serial = nextSerial();
  Mode car, foot;
  std::vector<XY> plane;  // per vertex
  double eastScale = 0, northScale = 0;
  // Arc weights: seconds, seconds with tolls kept for when nothing else gets there, metres (with
  // a little for the time, so that of equally short ways the quickest wins).
  Weighing carTime, carCheap, carLength, footLength;
  Landmarks carTimeMarks, carLengthMarks, footMarks;
  // Transit
  std::vector<std::vector<std::pair<int, int>>> linesAt;  // per stop: (line, position)
  std::vector<std::vector<std::pair<int, double>>> near;  // per stop: stops within 300 m, street metres
  std::vector<std::optional<Snap>> stopSnap;              // per stop: where its walks join the foot graph
  std::vector<double> stopJoin;                           // per stop: straight metres to where it joins
  std::vector<XY> stopPlane;                              // per stop: where it stands in the plane
  std::vector<std::vector<double>> rideTime;              // per line: seconds from stop 0 to stop i
  std::vector<std::vector<LonLat>> linePoints;            // per line: its polyline
  std::vector<std::vector<double>> lineAlong;             // per line: metres along, per point
  // Per line: its polyline as the reply writes it, and where each point's text begins in it
  // (a ride's part of the line is a piece of that text).
  std::vector<std::string> lineText;
  std::vector<std::vector<std::size_t>> lineTextAt;
  std::vector<int> routeOf;                            // per line: its route (the first line of it)
  std::vector<std::pair<int, int>> hours;              // per line: first and last bus, seconds of the day
  mutable std::atomic<std::uint64_t> searches{0};      // rounds of rides searched so far
  mutable std::atomic<std::uint64_t> walkSearches{0};  // walks of transit plans worked out so far
  // Per junction of the foot graph (a vertex where other than two streets meet, and one vertex of
  // each ring of streets without one): the stops whose way onto the streets lies within kNearReach
  // street metres of it, with those metres; junction v's are stopsNear[stopsNearFirst[v]] to
  // stopsNear[stopsNearFirst[v + 1]]. The vertices between two junctions, which only shape a street
  // (most of a real export's), read the lists of the junctions at the ends of their stretch
  // (stopsNearOf()): kept for every vertex, the lists were most of a dense package's memory.
  std::vector<char> junction;
  std::vector<int> stopsNearFirst;
  std::vector<std::pair<int, float>> stopsNear;
  std::vector<std::pair<int, int>> stopsOnEdge;  // (edge, stop) of each stop's way onto the streets, by edge
  std::vector<char> edgeHasStop;                 // per edge: whether a stop joins the streets on it
  // Per line: whether walking from call i to call j beats waiting for the line and riding
  // (beaten[l][i * calls + j]), and per call j the first call i whose ride to it walking beats (j: none).
  std::vector<std::vector<char>> beaten;
  std::vector<std::vector<int>> beatenFrom;

  explicit Impl(const CityPackage& p) : package(p) {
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

    const auto& stops = package.stops();
    const auto& lines = package.lines();
    linesAt.assign(stops.size(), {});
    for (std::size_t l = 0; l < lines.size(); ++l) {
      std::vector<double> times;
      for (std::size_t i = 0; i < lines[l].stops.size(); ++i) {
        linesAt[lines[l].stops[i]].push_back({static_cast<int>(l), static_cast<int>(i)});
        times.push_back(
            i == 0 ? 0 : times.back() + (lines[l].distances[i] - lines[l].distances[i - 1]) / kBusSpeed + kDwell);
      }
      rideTime.push_back(std::move(times));
      hours.push_back({minutesOf(lines[l].firstBus) * 60, minutesOf(lines[l].lastBus) * 60});
      linePoints.push_back(parsePolyline(lines[l].polyline));
      std::vector<double> along{0};
      for (std::size_t i = 1; i < linePoints.back().size(); ++i)
        along.push_back(along.back() + metres(linePoints.back()[i - 1], linePoints.back()[i]));
      lineAlong.push_back(std::move(along));
      std::string text;
      std::vector<std::size_t> textAt;
      for (auto p : linePoints.back()) {
        textAt.push_back(text.empty() ? 0 : text.size() + 1);
        citydata::appendPoint(text, p.lon, p.lat);
      }
      lineText.push_back(std::move(text));
      lineTextAt.push_back(std::move(textAt));
    }
    // The walks of changes as the plans walk them, along the streets: one search from each stop.
    stopSnap.reserve(stops.size());
    for (const auto& stop : stops) {
      stopSnap.push_back(snap(foot, stop.at, 500));
      stopJoin.push_back(stopSnap.back() ? metres(stopSnap.back()->at, stop.at) : 0);
      stopPlane.push_back(toPlane(stop.at));
    }
    stopsNearVertices();
    near.assign(stops.size(), {});
    std::vector<int> close;
    std::vector<double> street;
    for (std::size_t a = 0; a < stops.size(); ++a) {
      close.clear();
      for (std::size_t b = 0; b < stops.size(); ++b)
        if (a != b && metres(stops[a].at, stops[b].at) <= kChangeMetres) close.push_back(static_cast<int>(b));
      if (close.empty()) continue;
      streetMetres(stops[a].at, stopSnap[a], close, street);
      for (std::size_t i = 0; i < close.size(); ++i) near[a].push_back({close[i], street[i]});
    }
    routeOf = routes();
    beatenRides();
  }

  // The rides of each line that walking between their two stops beats, as walkBeaten() tells
  // them: the search rides none of them. Only stops the rider could walk between within the
  // wait and the ride need their walk.
  void beatenRides() {
    const auto& lines = package.lines();
    const auto& stops = package.stops();
    beaten.resize(lines.size());
    beatenFrom.resize(lines.size());
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const auto& seq = lines[l].stops;
      const int calls = static_cast<int>(seq.size());
      beaten[l].assign(seq.size() * seq.size(), 0);
      beatenFrom[l].resize(seq.size());
      for (int j = 0; j < calls; ++j) {
        beatenFrom[l][static_cast<std::size_t>(j)] = j;
        for (int i = j - 1; i >= 0; --i) {
          const Ride r{static_cast<int>(l), i, j};
          const double bus = lines[l].headway / 2.0 + static_cast<double>(rideSeconds(r));
          const LonLat a = stops[static_cast<std::size_t>(seq[static_cast<std::size_t>(i)])].at,
                       b = stops[static_cast<std::size_t>(seq[static_cast<std::size_t>(j)])].at;
          if (0.99 * metres(a, b) / kWalkSpeed > bus + 1) continue;
          if (static_cast<double>(figuresOf(walk(a, b)).second) > bus) continue;
          beaten[l][static_cast<std::size_t>(i * calls + j)] = 1;
          beatenFrom[l][static_cast<std::size_t>(j)] = i;
        }
      }
    }
  }

  // Whether a vertex lies between two streets only: two arcs of two edges, to other vertices.
  bool shaping(int v) const {
    const int a = foot.first[v];
    return foot.first[v + 1] - a == 2 && foot.edge[a] != foot.edge[a + 1] && foot.head[a] != v && foot.head[a + 1] != v;
  }

  // The junctions: every vertex but those shaping a street, and one of each ring of shaping
  // vertices (which no stretch from a junction reaches).
  void markJunctions() {
    const int n = static_cast<int>(package.nodes().size());
    junction.assign(static_cast<std::size_t>(n), 0);
    for (int v = 0; v < n; ++v) junction[static_cast<std::size_t>(v)] = !shaping(v);
    std::vector<char> reached(static_cast<std::size_t>(n), 0);
    auto stretches = [&](int from) {
      for (int a = foot.first[from]; a < foot.first[from + 1]; ++a)
        for (int arc = a, v = foot.head[a];
             !junction[static_cast<std::size_t>(v)] && !reached[static_cast<std::size_t>(v)]; v = foot.head[arc]) {
          reached[static_cast<std::size_t>(v)] = 1;
          arc = foot.edge[foot.first[v]] == foot.edge[arc] ? foot.first[v] + 1 : foot.first[v];
        }
    };
    for (int v = 0; v < n; ++v)
      if (junction[static_cast<std::size_t>(v)]) stretches(v);
    for (int v = 0; v < n; ++v)
      if (!junction[static_cast<std::size_t>(v)] && !reached[static_cast<std::size_t>(v)])
        junction[static_cast<std::size_t>(v)] = 1, stretches(v);
  }

  // Calls f(stop, metres) for the stops whose way onto the streets lies within kNearReach street
  // metres of vertex v, with those metres (a stop may come twice: the least counts). A vertex
  // shaping a street follows its stretch both ways to the junctions at its ends, meeting on the
  // way the stops that join the streets along it: any way further passes one of the two.
  template <typename F>
  void stopsNearOf(int v, F&& f) const {
    auto listed = [&](int j, double along) {
      for (int i = stopsNearFirst[static_cast<std::size_t>(j)]; i < stopsNearFirst[static_cast<std::size_t>(j) + 1];
           ++i)
        if (const auto [stop, metres] = stopsNear[static_cast<std::size_t>(i)]; along + metres <= kNearReach)
          f(stop, along + static_cast<double>(metres));
    };
    if (junction[static_cast<std::size_t>(v)]) return listed(v, 0);
    const auto& edges = package.edges();
    const std::vector<double>& weights = footLength.weights;
    for (int side = 0; side < 2; ++side) {
      double along = 0;
      for (int at = v, arc = foot.first[v] + side;;) {
        const int e = foot.edge[arc];
        for (auto on = edgeHasStop[static_cast<std::size_t>(e)]
                           ? std::lower_bound(stopsOnEdge.begin(), stopsOnEdge.end(), std::pair{e, -1})
                           : stopsOnEdge.end();
             on != stopsOnEdge.end() && on->first == e; ++on) {
          const double t = stopSnap[static_cast<std::size_t>(on->second)]->t;
          const double metres = along + (edges[static_cast<std::size_t>(e)].source == at ? t : 1 - t) * weights[arc];
          if (metres <= kNearReach) f(on->second, metres);
        }
        along += weights[arc];
        at = foot.head[arc];
        if (along > kNearReach) break;
        if (junction[static_cast<std::size_t>(at)]) {
          listed(at, along);
          break;
        }
        arc = foot.edge[foot.first[at]] == e ? foot.first[at] + 1 : foot.first[at];
      }
    }
  }

  // The street metres every junction has to each stop within kNearReach, worked out once: one
  // search from each stop's way onto the streets (the foot graph is the same both ways). The
  // walks of a request to the stops near its ends read them, rather than searching the streets.
  // As far along the streets as the ends walk in a straight line: a stop further than that is a
  // walk of over half an hour, walked only for a plan that would take it.
  static constexpr double kNearReach = kFarAccessMetres;
  void stopsNearVertices() {
    const std::size_t n = package.nodes().size();
    const std::vector<double>& weights = footLength.weights;
    markJunctions();
    for (std::size_t stop = 0; stop < stopSnap.size(); ++stop)
      if (stopSnap[stop]) stopsOnEdge.push_back({stopSnap[stop]->edge, static_cast<int>(stop)});
    std::sort(stopsOnEdge.begin(), stopsOnEdge.end());
    edgeHasStop.assign(package.edges().size(), 0);
    for (auto [edge, stop] : stopsOnEdge) edgeHasStop[static_cast<std::size_t>(edge)] = 1;
    std::vector<std::pair<int, std::pair<int, float>>> found;  // junction, (stop, metres)
    std::vector<double> dist(n, kInf);
    std::vector<int> touched;
    std::vector<std::pair<double, int>> heap;
    for (std::size_t stop = 0; stop < stopSnap.size(); ++stop) {
      if (!stopSnap[stop]) continue;
      for (int v : touched) dist[static_cast<std::size_t>(v)] = kInf;
      touched.clear();
      heap.clear();
      auto relax = [&](int v, double d) {
        if (d > kNearReach || d >= dist[static_cast<std::size_t>(v)]) return;
        if (dist[static_cast<std::size_t>(v)] == kInf) touched.push_back(v);
        dist[static_cast<std::size_t>(v)] = d;
        heap.push_back({d, v});
        std::push_heap(heap.begin(), heap.end(), std::greater<>());
      };
      for (const Link& l : links(foot, *stopSnap[stop], weights, true)) relax(l.vertex, l.cost);
      while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), std::greater<>());
        auto [d, v] = heap.back();
        heap.pop_back();
        if (d > dist[static_cast<std::size_t>(v)]) continue;
        if (junction[static_cast<std::size_t>(v)])
          found.push_back({v, {static_cast<int>(stop), static_cast<float>(d)}});
        for (int i = foot.first[v]; i < foot.first[v + 1]; ++i) relax(foot.head[i], d + weights[i]);
      }
    }
    stopsNearFirst.assign(n + 1, 0);
    for (const auto& f : found) ++stopsNearFirst[static_cast<std::size_t>(f.first) + 1];
    for (std::size_t v = 0; v < n; ++v) stopsNearFirst[v + 1] += stopsNearFirst[v];
    stopsNear.resize(found.size());
    std::vector<int> at(stopsNearFirst.begin(), stopsNearFirst.end() - 1);
    for (const auto& f : found) stopsNear[static_cast<std::size_t>(at[static_cast<std::size_t>(f.first)]++)] = f.second;
  }

  // The lines of one route: those of one ref, and a line that runs another's way back under a
  // ref of its own (exports may number a route's two directions differently, "6" one way and
  // "C.A.M. 6" the other): at least two thirds of the shorter one's stops are the other's, in
  // the reverse order. One direction's stop may stand across the street from the other's.
  std::vector<int> routes() const {
    constexpr double kAcrossMetres = 100, kSameNameMetres = 500;
    const auto& lines = package.lines();
    const auto& stops = package.stops();
    std::vector<int> group(lines.size());
    for (std::size_t l = 0; l < lines.size(); ++l) group[l] = static_cast<int>(l);
    auto find = [&](int l) {
      while (group[l] != l) l = group[l] = group[group[l]];
      return l;
    };
    auto unite = [&](int a, int b) {
      a = find(a), b = find(b);
      group[std::max(a, b)] = std::min(a, b);
    };
    std::map<std::string, int> byRef;
    for (std::size_t l = 0; l < lines.size(); ++l)
      if (auto [at, added] = byRef.try_emplace(refOf(static_cast<int>(l)), static_cast<int>(l)); !added)
        unite(at->second, static_cast<int>(l));
    std::vector<XY> at(stops.size());
    for (std::size_t s = 0; s < stops.size(); ++s) at[s] = toPlane(stops[s].at);
    auto same = [&](int s, int t) {
      if (s == t) return true;
      const double d = planeMetres(at[s], at[t]);
      return d <= kAcrossMetres || (d <= kSameNameMetres && stops[s].name == stops[t].name);
    };
    std::vector<std::pair<XY, XY>> box(lines.size(), {{kInf, kInf}, {-kInf, -kInf}});
    for (std::size_t l = 0; l < lines.size(); ++l)
      for (int s : lines[l].stops)
        box[l] = {{std::min(box[l].first.x, at[s].x), std::min(box[l].first.y, at[s].y)},
                  {std::max(box[l].second.x, at[s].x), std::max(box[l].second.y, at[s].y)}};
    std::vector<int> common;  // per stop of the other line: the most stops in common up to it
    for (std::size_t a = 0; a < lines.size(); ++a)
      for (std::size_t b = a + 1; b < lines.size(); ++b) {
        if (find(static_cast<int>(a)) == find(static_cast<int>(b))) continue;
        const auto& ba = box[a];
        const auto& bb = box[b];
        if (ba.first.x > bb.second.x + kSameNameMetres || bb.first.x > ba.second.x + kSameNameMetres ||
            ba.first.y > bb.second.y + kSameNameMetres || bb.first.y > ba.second.y + kSameNameMetres)
          continue;
        // The longest common subsequence of a's stops and b's read backwards.
        const auto& one = lines[a].stops;
        const auto& other = lines[b].stops;
        const std::size_t n = other.size();
        common.assign(n + 1, 0);
        for (int s : one) {
          int diagonal = 0;
          for (std::size_t k = 1; k <= n; ++k) {
            const int above = common[k];
            common[k] = same(s, other[n - k]) ? diagonal + 1 : std::max(common[k], common[k - 1]);
            diagonal = above;
          }
        }
        const std::size_t shorter = std::min(one.size(), n);
        if (common[n] >= 2 && 3 * static_cast<std::size_t>(common[n]) >= 2 * shorter)
          unite(static_cast<int>(a), static_cast<int>(b));
      }
    for (std::size_t l = 0; l < lines.size(); ++l) group[l] = find(static_cast<int>(l));
    return group;
  }

  XY toPlane(LonLat p) const { return {p.lon * eastScale, p.lat * northScale}; }
  LonLat pointAt(int edge, double t) const {
    const RoadEdge& e = package.edges()[edge];
    LonLat a = package.nodes()[e.source], b = package.nodes()[e.target];
    return {a.lon + (b.lon - a.lon) * t, a.lat + (b.lat - a.lat) * t};
  }

  // The arcs of a mode, its largest strongly connected part and the snapping grid over it.
  template <typename Directions>
  void build(Mode& mode, Directions directions) {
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

  static int column(const Mode& mode, double x) {
    return std::clamp(static_cast<int>(std::floor((x - mode.origin.x) / kSnapCell)), 0, mode.columns - 1);
  }
  static int row(const Mode& mode, double y) {
    return std::clamp(static_cast<int>(std::floor((y - mode.origin.y) / kSnapCell)), 0, mode.rows - 1);
  }

  // The least weights from one vertex to every other over arcs (first, head, arc index per position).
  static void dijkstra(int from, const std::vector<int>& first, const std::vector<int>& head,
                       const std::vector<int>& arcAt, const std::vector<double>& weights, std::vector<double>& dist) {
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

  // Landmarks far apart on the rim of the largest part (each the vertex farthest from those
  // chosen before), and the least weights to and from each of them.
  Landmarks landmarks(const Mode& mode, const std::vector<double>& weights) const {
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

  // The nearest point of the mode's largest connected part within maxMetres,
  // on an edge rather than at its end: a place in mid-block joins the street
  // beside it, not a crossing down the road. A point on the map stands on
  // the ground: it joins a way on the surface when one lies at most
  // kSurfaceReach further than the nearest edge, rather than a tunnel or an
  // underground way below it.
  std::optional<Snap> snap(const Mode& mode, LonLat p, double maxMetres) const {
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

  // The weights between a point on an edge and each landmark, both ways, by
  // way of the edge's ends (exact: no way reaches the point otherwise).
  void pointMarks(const Mode& mode, const Weighing& weighing, const Snap& p, std::array<double, kLandmarks>& to,
                  std::array<double, kLandmarks>& from) const {
    const Landmarks& marks = *weighing.landmarks;
    auto mark = [](float w) { return w >= kFar ? kInf : static_cast<double>(w); };
    const auto leaving = links(mode, p, weighing.weights, true), coming = links(mode, p, weighing.weights, false);
    for (std::size_t k = 0; k < marks.count; ++k) {
      to[k] = from[k] = kInf;
      for (const Link& l : leaving) to[k] = std::min(to[k], l.cost + mark(marks.row(l.vertex)[k * 2 + 1]));
      for (const Link& l : coming) from[k] = std::min(from[k], mark(marks.row(l.vertex)[k * 2]) + l.cost);
    }
  }

  // The ends of a point's edge joined to the point, with the weight of the stretch between:
  // leaving the point for them, or coming from them to it. A point at an end of its edge is
  // at that vertex, whatever way the edge may be used.
  struct Link {
    int vertex;
    double cost;
  };
  struct Links {
    std::array<Link, 2> at;
    std::size_t size = 0;
    void add(Link l) { at[size++] = l; }
    const Link* begin() const { return at.data(); }
    const Link* end() const { return at.data() + size; }
    const Link& front() const { return at[0]; }
  };
  Links links(const Mode& mode, const Snap& p, const std::vector<double>& weights, bool leaving) const {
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

  // An earlier search from the start point with the weighing's own weights:
  // its settled labels are the least weights from the start, and what it left
  // unsettled lies at least `cost` minus its estimate from the start.
  struct Guide {
    const Scratch* scratch;
    unsigned stamp;
    double cost;
  };

  // The cheapest way from one snapped point to another by A*, over the given
  // arc weights (the weighing's own or dearer ones), forward from the start
  // or backward from the end. What is left is estimated from the plane and
  // the weighing's landmarks, and, searching backward, from a guide.
  std::optional<PathResult> astar(const Mode& mode, const Snap& from, const Snap& to, const Weighing& weighing,
                                  const std::vector<double>& weights, bool backward = false,
                                  const Guide* guide = nullptr) const {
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

  // Up to `count` paths: the best, then others found by making the earlier ones dearer.
  std::vector<PathResult> paths(const Mode& mode, const Snap& from, const Snap& to, const Weighing& weighing,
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
      std::optional<PathResult> path = guide ? astar(mode, from, to, weighing, dearer.weights, true, &*guide)
                                             : astar(mode, from, to, weighing, base);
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

  // The steps of a path between two snapped points; origin and destination are the ends asked
  // for: the straight way from each to where it joins the graph belongs to the first and the last
  // step, in its length and its line, so that a drawn route meets both ends.
  std::vector<StepOut> steps(const PathResult& path, const Snap& from, const Snap& to, LonLat origin,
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

  Record stepsRecord(const std::vector<StepOut>& steps, bool walking, double* tollDistance) const {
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

  Record pathRecord(const std::vector<StepOut>& steps, bool walking, int strategy) const {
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

  // A walk between two points: its steps, or one straight step when the graph has no way.
  Walk walk(LonLat from, LonLat to) const {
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

  // The metres of the walks from a point to some stops, as walk() walks them: the least way
  // along the foot graph between where the two join it, with the straight ways to and from the
  // graph; straight where walk() goes straight. They are read from the metres worked out at
  // load, exact up to kNearReach along the streets. A stop further than that gets a walk of its
  // own; or, with `reachOnly`, kInf: it is out of the ends' reach, and no street is searched.
  void streetMetres(LonLat from, const std::optional<Snap>& fromSnap, const std::vector<int>& to,
                    std::vector<double>& out, bool reachOnly = false) const {
    const auto& stops = package.stops();
    const std::vector<double>& weights = footLength.weights;
    thread_local struct {
      std::vector<double> stopDist;
      std::vector<int> stopsTouched;
    } s;
    // Another package's search leaves marks of its own: start afresh.
    if (s.stopDist.size() != stops.size()) s.stopDist.assign(stops.size(), kInf), s.stopsTouched.clear();
    for (int t : s.stopsTouched) s.stopDist[static_cast<std::size_t>(t)] = kInf;
    s.stopsTouched.clear();
    if (fromSnap) {
      // The metres from the vertices next to the point: exact wherever the least of them is
      // within the reach (a missing one is further than that).
      for (const Link& l : links(foot, *fromSnap, weights, true))
        stopsNearOf(l.vertex, [&](int stop, double metres) {
          if (s.stopDist[static_cast<std::size_t>(stop)] == kInf) s.stopsTouched.push_back(stop);
          s.stopDist[static_cast<std::size_t>(stop)] =
              std::min(s.stopDist[static_cast<std::size_t>(stop)], l.cost + metres);
        });
    }
    out.assign(to.size(), kInf);
    const double fromJoin = fromSnap ? metres(from, fromSnap->at) : 0;
    for (std::size_t k = 0; k < to.size(); ++k) {
      const auto& stop = stops[static_cast<std::size_t>(to[k])];
      const auto& stopAt = stopSnap[static_cast<std::size_t>(to[k])];
      const double straight = metres(from, stop.at);
      if (straight <= kStraightWalk || !fromSnap || !stopAt) {
        out[k] = straight;
        continue;
      }
      double best = kInf;
      if (fromSnap->edge == stopAt->edge) {
        const int d = stopAt->t >= fromSnap->t ? 0 : 1;
        if (foot.arcs[stopAt->edge][d] >= 0)
          best = std::abs(stopAt->t - fromSnap->t) * weights[foot.arcs[stopAt->edge][d]];
      }
      const double listedMetres = s.stopDist[static_cast<std::size_t>(to[k])];
      best = std::min(best, listedMetres <= kNearReach ? listedMetres : kInf);
      if (best < kInf)
        out[k] = fromJoin + stopJoin[static_cast<std::size_t>(to[k])] + best;
      else if (!reachOnly)
        out[k] = static_cast<double>(figuresOf(walk(from, stop.at)).first);
    }
  }

  // The seconds of a walk of so many metres, as the reply gives them.
  static double walkSeconds(double metres) { return std::round(metres / kWalkSpeed); }

  // Transit

  static constexpr int kDayMinutes = 24 * 60;

  static int minutesOf(const std::string& hhmm) { return std::atoi(hhmm.c_str()) * 60 + std::atoi(hhmm.c_str() + 3); }

  // The lines running at a minute of the city's day; a last bus before the first runs past midnight.
  std::vector<bool> runningAt(int minuteOfDay) const {
    const auto& lines = package.lines();
    std::vector<bool> running(lines.size());
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const int first = minutesOf(lines[l].firstBus), last = minutesOf(lines[l].lastBus);
      running[l] =
          last >= first ? minuteOfDay >= first && minuteOfDay <= last : minuteOfDay >= first || minuteOfDay <= last;
    }
    return running;
  }

  // The minutes after the given one at which lines begin to run, soonest first, a day round.
  std::vector<int> startsAfter(int minuteOfDay) const {
    std::set<std::pair<int, int>> starts;  // (minutes to wait, minute of the day)
    for (const auto& line : package.lines()) {
      const int first = minutesOf(line.firstBus);
      starts.insert({((first - minuteOfDay) % kDayMinutes + kDayMinutes) % kDayMinutes, first});
    }
    std::vector<int> out;
    for (auto [wait, minute] : starts) out.push_back(minute);
    return out;
  }

  // When a plan starts, in seconds of the city's day; a search for any hour reads no line's hours.
  struct When {
    double start = 0;
    bool anyHour = false;
  };

  // Whether a line's buses run when the rider reaches its stop, `elapsed` seconds after the plan
  // starts: from its first bus to its last, past midnight when the last is earlier than the first.
  bool open(int l, const When& when, double elapsed) const {
    if (when.anyHour) return true;
    // The search asks this at most calls it passes: fmod only past midnight.
    double t = when.start + elapsed;
    if (t >= kDayMinutes * 60.0) t = std::fmod(t, kDayMinutes * 60.0);
    const auto [first, last] = hours[static_cast<std::size_t>(l)];
    return last >= first ? t >= first && t <= last : t >= first || t <= last;
  }

  // The lines running when the rider is at one stop that call there and later at another, each
  // by its shortest ride between them: a line calling at a stop twice is boarded at the call
  // nearer the other.
  std::vector<Ride> serving(int board, int alight, const When& when, double elapsed) const {
    std::vector<Ride> out;
    for (auto [l, i] : linesAt[board]) {
      if (!open(l, when, elapsed)) continue;
      const auto& seq = package.lines()[l].stops;
      auto a = std::find(seq.begin() + i + 1, seq.end(), alight);
      if (a == seq.end()) continue;
      const Ride ride{l, i, static_cast<int>(a - seq.begin())};
      auto same = std::find_if(out.begin(), out.end(), [l = l](const Ride& r) { return r.line == l; });
      if (same == out.end())
        out.push_back(ride);
      else if (ride.alight - ride.board < same->alight - same->board)
        *same = ride;
    }
    return out;
  }

  // Lines of one ref are one line to a rider, whichever way they run.
  const std::string& refOf(int l) const {
    const Line& line = package.lines()[static_cast<std::size_t>(l)];
    return line.ref.empty() ? line.name : line.ref;
  }

  // The stops each end may walk to, with the metres of the walk the plan would take there along
  // the streets: those whose walk is at most kFarAccessMetres (readying knows every such walk's
  // metres, so no street is searched here).
  struct Access {
    std::vector<std::pair<int, double>> from, to;
  };
  Access accessWithin(LonLat from, LonLat to) const {
    const auto& stops = package.stops();
    constexpr double radius = kFarAccessMetres;
    Access out;
    std::vector<int> nearFrom, nearTo;
    // No walk is shorter than the straight line: only stops about within the radius in the plane
    // need their metres on the ground (the plane is drawn for the streets' latitudes: an end
    // beyond them gets a margin).
    const double planeRadius = radius * 1.01 + 1;
    const XY fromAt = toPlane(from), toAt = toPlane(to);
    for (std::size_t s = 0; s < stops.size(); ++s) {
      if (planeMetres(fromAt, stopPlane[s]) <= planeRadius && metres(from, stops[s].at) <= radius)
        nearFrom.push_back(static_cast<int>(s));
      if (planeMetres(toAt, stopPlane[s]) <= planeRadius && metres(to, stops[s].at) <= radius)
        nearTo.push_back(static_cast<int>(s));
    }
    std::vector<double> walked;
    for (auto [point, near, into] : {std::tuple{from, &nearFrom, &out.from}, {to, &nearTo, &out.to}}) {
      streetMetres(point, snap(foot, point, 500), *near, walked, true);
      for (std::size_t k = 0; k < near->size(); ++k)
        if (walked[k] <= radius) into->push_back({(*near)[k], walked[k]});
    }
    return out;
  }

  // The walks of one request, each worked out once: plans share their first and last walks, and
  // walks between the same stops.
  static constexpr int kStart = -1, kEnd = -2;
  struct Walks {
    LonLat from, to;
    std::map<std::pair<int, int>, Walk> known;  // by their ends: stops, kStart or kEnd
    std::optional<Access> all, near;            // the same for every time searched
  };
  // The stops within kFarAccessMetres of the ends, or (near) within kAccessMetres.
  Access& accessOf(Walks& walks, bool near) const {
    if (!walks.all) walks.all = accessWithin(walks.from, walks.to);
    if (!near) return *walks.all;
    if (!walks.near) {
      const auto& stops = package.stops();
      walks.near.emplace();
      for (auto [point, all, into] :
           {std::tuple{walks.from, &walks.all->from, &walks.near->from}, {walks.to, &walks.all->to, &walks.near->to}})
        for (const auto& entry : *all)
          if (metres(point, stops[static_cast<std::size_t>(entry.first)].at) <= kAccessMetres) into->push_back(entry);
    }
    return *walks.near;
  }
  const Walk& walkOf(Walks& walks, int from, int to) const {
    auto pointOf = [&](int end) {
      return end == kStart ? walks.from : end == kEnd ? walks.to : package.stops()[static_cast<std::size_t>(end)].at;
    };
    auto [at, added] = walks.known.try_emplace({from, to});
    if (added) at->second = walk(pointOf(from), pointOf(to)), ++walkSearches;
    return at->second;
  }

  // A walk's metres and seconds as the reply gives them.
  static std::pair<long, long> figuresOf(const Walk& w) {
    double distance = 0, duration = 0;
    for (const auto& s : w.steps) distance += s.distance, duration += s.duration;
    return {std::lround(distance), std::lround(duration)};
  }

  // The seconds of a ride as the reply gives them.
  // (Rounded half up as lround does: the times only grow along a line. The search asks this for
  // most calls it passes, and a cast is far cheaper than lround.)
  long rideSeconds(const Ride& r) const {
    return static_cast<long>(rideTime[r.line][r.alight] - rideTime[r.line][r.board] + 0.5);
  }

  // Rounds of rides: in round k the best cost of reaching each stop with k rides, by bus (ride) or
  // by a change walk after it (walk), with the seconds it takes the rider to get there. Cost is
  // seconds, walking weighed by walkFactor. A line is boarded only while it runs as the rider
  // reaches its stop. The best journey with exactly k rides, for each k.
  std::vector<Journey> rounds(const Access& access, const When& when, double walkFactor, double changePenalty,
                              const std::set<int>& banned) const {
    constexpr int kRounds = 3;
    if (access.from.empty() || access.to.empty()) return {};
    ++searches;
    const auto& lines = package.lines();
    const std::size_t n = package.stops().size();
    // A stop's label in round k keeps the routes of its k rides: no line of them is boarded from
    // it, so a label that could only go on by boarding a route twice never takes a stop from
    // another route's arrival there.
    struct Reached {
      double cost = kInf, seconds = kInf;
      std::array<int, kRounds> routes{};
    };
    // A boarding at a call: its cost, when the bus leaves, the label boarded from, and whether
    // that is the stop's change walk rather than its ride.
    struct Boarding {
      double cost = kInf, seconds = kInf;
      const Reached* from = nullptr;
      bool walked = false;
    };
    std::vector<std::vector<Reached>> ride(kRounds + 1, std::vector<Reached>(n)), walk = ride;
    std::vector<std::vector<Ride>> rideFrom(kRounds + 1, std::vector<Ride>(n, {-1, -1, -1}));
    std::vector<std::vector<char>> rideAfterWalk(kRounds + 1, std::vector<char>(n, 0));
    std::vector<std::vector<int>> walkFrom(kRounds + 1, std::vector<int>(n, -1));
    std::vector<Boarding> boardings;
    std::vector<int> bestUpTo;
    // Per line: its first call at a stop the round before reached. A line calling at none can be
    // boarded nowhere this round, and the calls before that one board nothing.
    std::vector<int> firstReached(lines.size());
    for (auto [s, d] : access.from) ride[0][s] = {walkSeconds(d) * walkFactor, walkSeconds(d), {}};
    for (int k = 1; k <= kRounds; ++k) {
      std::fill(firstReached.begin(), firstReached.end(), std::numeric_limits<int>::max());
      for (std::size_t s = 0; s < n; ++s)
        if (ride[k - 1][s].cost < kInf || walk[k - 1][s].cost < kInf)
          for (auto [l, i] : linesAt[s])
            firstReached[static_cast<std::size_t>(l)] = std::min(firstReached[static_cast<std::size_t>(l)], i);
      for (std::size_t l = 0; l < lines.size(); ++l) {
        const int start = firstReached[l];
        if (start == std::numeric_limits<int>::max() || banned.count(static_cast<int>(l))) continue;
        const auto& seq = lines[l].stops;
        const double wait = lines[l].headway / 2.0;
        const int route = routeOf[l];
        auto rode = [&](const Reached& r) {
          return std::find(r.routes.begin(), r.routes.begin() + k - 1, route) != r.routes.begin() + k - 1;
        };
        // The boardings at each call, their cost as if the rider had boarded at the line's first
        // stop and the seconds at which the bus leaves there, and the best of them up to each call.
        // A ride that walking beats is none: a call passes over the boardings it would beat.
        const int calls = static_cast<int>(seq.size());
        const auto& beatenRide = beaten[l];
        const auto& firstBeaten = beatenFrom[l];
        if (boardings.size() < seq.size()) boardings.resize(seq.size()), bestUpTo.resize(seq.size());
        int boardAt = -1;
        for (int i = start; i < calls; ++i) {
          const int s = seq[static_cast<std::size_t>(i)];
          int from = boardAt;
          if (from >= 0 && firstBeaten[static_cast<std::size_t>(i)] < i) {
            const int lowest = std::max(firstBeaten[static_cast<std::size_t>(i)], start);
            from = lowest > start ? bestUpTo[static_cast<std::size_t>(lowest - 1)] : -1;
            for (int j = lowest; j < i; ++j)
              if (!beatenRide[static_cast<std::size_t>(j * calls + i)] &&
                  boardings[static_cast<std::size_t>(j)].cost <
                      (from >= 0 ? boardings[static_cast<std::size_t>(from)].cost : kInf))
                from = j;
          }
          if (from >= 0) {
            const Boarding& boarded = boardings[static_cast<std::size_t>(from)];
            const double cost = boarded.cost + rideTime[l][static_cast<std::size_t>(i)];
            if (cost < ride[k][s].cost) {
              ride[k][s] = {cost, boarded.seconds + static_cast<double>(rideSeconds({static_cast<int>(l), from, i})),
                            boarded.from->routes};
              ride[k][s].routes[static_cast<std::size_t>(k - 1)] = route;
              rideFrom[k][s] = {static_cast<int>(l), from, i};
              rideAfterWalk[k][s] = boarded.walked;
            }
          }
          const Reached &byWalk = walk[k - 1][s], &byRide = ride[k - 1][s];
          const bool walkFits = byWalk.cost < kInf && !rode(byWalk), rideFits = byRide.cost < kInf && !rode(byRide);
          const bool walked = walkFits && (!rideFits || byWalk.cost < byRide.cost);
          const Reached& here = walked ? byWalk : byRide;
          boardings[static_cast<std::size_t>(i)].cost = kInf;
          if ((walked || rideFits) && open(static_cast<int>(l), when, here.seconds)) {
            const double cost =
                here.cost + wait + (k > 1 ? changePenalty : 0) - rideTime[l][static_cast<std::size_t>(i)];
            boardings[static_cast<std::size_t>(i)] = {cost, here.seconds + wait, &here, walked};
            if (boardAt < 0 || cost < boardings[static_cast<std::size_t>(boardAt)].cost) boardAt = i;
          }
          bestUpTo[static_cast<std::size_t>(i)] = boardAt;
        }
      }
      for (std::size_t s = 0; s < n; ++s) {
        if (ride[k][s].cost == kInf) continue;
        for (auto [t, d] : near[s]) {
          const double seconds = walkSeconds(d), cost = ride[k][s].cost + seconds * walkFactor;
          if (cost < walk[k][t].cost && cost < ride[k][t].cost)
            walk[k][t] = {cost, ride[k][s].seconds + seconds, ride[k][s].routes}, walkFrom[k][t] = static_cast<int>(s);
        }
      }
    }
    std::vector<Journey> found;
    for (int k = 1; k <= kRounds; ++k) {
      double best = kInf;
      int at = -1;
      for (auto [s, d] : access.to) {
        double cost = ride[k][s].cost + walkSeconds(d) * walkFactor;
        if (cost < best) best = cost, at = s;
      }
      if (at < 0) continue;
      Journey j;
      int s = at;
      for (int r = k; r >= 1; --r) {
        Ride rd = rideFrom[r][s];
        if (rd.line < 0) break;
        const bool walked = rideAfterWalk[r][s];
        j.rides.push_back(rd);
        s = lines[rd.line].stops[rd.board];
        if (walked) s = walkFrom[r - 1][s];
      }
      if (static_cast<int>(j.rides.size()) != k) continue;
      std::reverse(j.rides.begin(), j.rides.end());
      found.push_back(std::move(j));
    }
    return found;
  }

  // A change is no change when the line just left goes on to where the next
  // ride ends (the rider stays on), or when the next line already called at
  // the stop where the first ride began (the rider boards it there). What is
  // left boards a route at most once, and never next a route with a line between the two stops
  // of the ride just taken (whatever the hour: the rider would have stayed on that line): a line
  // is known by its route.
  bool settle(Journey& j) const {
    const auto& lines = package.lines();
    for (std::size_t i = 0; i + 1 < j.rides.size();) {
      Ride& a = j.rides[i];
      const Ride& b = j.rides[i + 1];
      const auto& first = lines[a.line].stops;
      const auto& next = lines[b.line].stops;
      auto on = std::find(first.begin() + a.alight, first.end(), next[b.board]);
      auto off = on == first.end() ? first.end() : std::find(on + 1, first.end(), next[b.alight]);
      auto early = std::find(next.begin(), next.begin() + b.board, first[a.board]);
      if (off != first.end())
        a.alight = static_cast<int>(off - first.begin());
      else if (early != next.begin() + b.board)
        a = {b.line, static_cast<int>(early - next.begin()), b.alight};
      else {
        ++i;
        continue;
      }
      j.rides.erase(j.rides.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    std::set<int> boarded;
    for (std::size_t i = 0; i < j.rides.size(); ++i) {
      if (!boarded.insert(routeOf[j.rides[i].line]).second) return false;
      if (i + 1 == j.rides.size()) break;
      const Ride& a = j.rides[i];
      const auto& seq = lines[a.line].stops;
      for (const Ride& other : serving(seq[a.board], seq[a.alight], When{0, true}, 0))
        if (routeOf[other.line] == routeOf[j.rides[i + 1].line]) return false;
    }
    return true;
  }

  // Rides that walking between their two stops beats (no slower than the wait and the ride) are
  // walked instead: nobody waits five minutes to ride across the street. Whether any was.
  bool walkBeaten(Journey& j, Walks& walks) const {
    const auto& lines = package.lines();
    const auto& stops = package.stops();
    const std::size_t before = j.rides.size();
    std::erase_if(j.rides, [&](const Ride& r) {
      const Line& line = lines[r.line];
      const int a = line.stops[r.board], b = line.stops[r.alight];
      const double bus = line.headway / 2.0 + static_cast<double>(rideSeconds(r));
      // No street walk is shorter than the straight line, give or take the rounding.
      if (0.99 * metres(stops[a].at, stops[b].at) / kWalkSpeed > bus + 1) return false;
      return static_cast<double>(figuresOf(walkOf(walks, a, b)).second) <= bus;
    });
    return j.rides.size() != before;
  }

  // The journeys between the two ends from a time: candidates from several weighings, and with
  // the best journey's lines left out in turn, each between the same stops once.
  std::vector<Journey> journeys(Walks& walks, const When& when) const {
    const auto& lines = package.lines();
    std::vector<Journey> pool;
    std::set<std::vector<int>> seen;
    auto add = [&](std::vector<Journey> found) {
      for (auto& j : found) {
        if (!settle(j)) continue;
        // A ride walked instead may leave two rides to join, or nothing to ride.
        if (walkBeaten(j, walks) && (j.rides.empty() || !settle(j))) continue;
        std::vector<int> key;
        for (const auto& r : j.rides)
          key.push_back(lines[r.line].stops[r.board]), key.push_back(lines[r.line].stops[r.alight]);
        if (seen.insert(std::move(key)).second) pool.push_back(std::move(j));
      }
    };
    auto candidates = [&](const Access& access) {
      add(rounds(access, when, 1, 0, {}));
      add(rounds(access, when, 4, 0, {}));
      add(rounds(access, when, 1, 900, {}));
      if (!pool.empty()) {
        std::vector<Ride> first = pool.front().rides;
        for (const auto& r : first) add(rounds(access, when, 1, 0, {r.line}));
      }
    };
    Access& near = accessOf(walks, true);
    Access& all = accessOf(walks, false);
    candidates(near);
    // A farther stop whenever it makes a plan quicker; every weighing when nothing nearer joins the ends.
    if (pool.empty()) {
      candidates(all);
    } else if (near.from.size() < all.from.size() || near.to.size() < all.to.size()) {
      long quickest = std::numeric_limits<long>::max();
      for (const auto& j : pool)
        if (TransitJourney plan = legsOf(j, walks, when); plan.takeable) quickest = std::min(quickest, plan.duration);
      if (std::optional<Access> quicker = quickerAccess(walks, quickest)) {
        const std::size_t before = pool.size();
        add(rounds(*quicker, when, 1, 0, {}));
        for (std::size_t k = before; k < pool.size(); ++k) pool[k].farther = true;
        // What the search found no quicker needs no walks worked out.
        pool.erase(std::remove_if(pool.begin() + static_cast<std::ptrdiff_t>(before), pool.end(),
                                  [&](const Journey& j) { return leastSeconds(j, *quicker) >= quickest + 3; }),
                   pool.end());
      }
    }
    return pool;
  }

  // The least seconds a journey's plan can take: its waits and rides, and the walks the search
  // weighed at its ends and changes (one it did not weigh, as none; the plan's own walks may
  // differ from those by the rounding).
  double leastSeconds(const Journey& j, const Access& access) const {
    const auto& lines = package.lines();
    auto walkAt = [](const std::vector<std::pair<int, double>>& ends, int stop) {
      for (auto [s, d] : ends)
        if (s == stop) return walkSeconds(d);
      return 0.0;
    };
    double seconds = walkAt(access.from, lines[j.rides.front().line].stops[j.rides.front().board]) +
                     walkAt(access.to, lines[j.rides.back().line].stops[j.rides.back().alight]);
    for (std::size_t i = 0; i < j.rides.size(); ++i) {
      const Ride& r = j.rides[i];
      seconds += lines[r.line].headway / 2.0 + static_cast<double>(rideSeconds(r));
      if (i + 1 == j.rides.size()) break;
      const int a = lines[r.line].stops[r.alight], b = lines[j.rides[i + 1].line].stops[j.rides[i + 1].board];
      for (auto [t, d] : near[static_cast<std::size_t>(a)])
        if (t == b) seconds += walkSeconds(d);
    }
    return seconds;
  }

  // The stops of the ends through which a plan walking to or from a farther one (beyond
  // kAccessMetres) could arrive before `quickest` seconds, if any: a plan walks to its first stop,
  // waits at least half the least headway there, rides at most the bus's speed in a straight line
  // to its last stop (less a tenth, for stops standing off their line's way) and walks from there
  // (a second or two spared for the rounding of the plan's walks).
  std::optional<Access> quickerAccess(const Walks& walks, long quickest) const {
    const Access& all = *walks.all;
    // Per entry of each end: the least seconds from the start to the stop with a bus about to leave
    // (from), and from the stop to the end (to); then, through each stop, the least of a whole plan.
    std::vector<double> boarded(all.from.size()), left(all.to.size());
    for (std::size_t k = 0; k < all.from.size(); ++k) {
      double wait = kInf;
      for (auto [l, i] : linesAt[static_cast<std::size_t>(all.from[k].first)])
        wait = std::min(wait, package.lines()[static_cast<std::size_t>(l)].headway / 2.0);
      boarded[k] = walkSeconds(all.from[k].second) + wait;
    }
    for (std::size_t k = 0; k < all.to.size(); ++k) left[k] = walkSeconds(all.to[k].second);
    auto ride = [&](std::size_t f, std::size_t t) {
      return 0.9 *
             planeMetres(stopPlane[static_cast<std::size_t>(all.from[f].first)],
                         stopPlane[static_cast<std::size_t>(all.to[t].first)]) /
             kBusSpeed;
    };
    const double before = static_cast<double>(quickest) + 2;
    // The stops of the pairs, one of them farther, through which a plan could be quicker.
    const auto& stops = package.stops();
    std::vector<char> fromFar(all.from.size()), toFar(all.to.size()), fromTaken(all.from.size()),
        toTaken(all.to.size());
    for (std::size_t f = 0; f < all.from.size(); ++f)
      fromFar[f] = metres(walks.from, stops[static_cast<std::size_t>(all.from[f].first)].at) > kAccessMetres;
    for (std::size_t t = 0; t < all.to.size(); ++t)
      toFar[t] = metres(walks.to, stops[static_cast<std::size_t>(all.to[t].first)].at) > kAccessMetres;
    bool any = false;
    for (std::size_t f = 0; f < all.from.size(); ++f)
      for (std::size_t t = 0; t < all.to.size(); ++t)
        if ((fromFar[f] || toFar[t]) && boarded[f] + ride(f, t) + left[t] < before)
          fromTaken[f] = toTaken[t] = 1, any = true;
    if (!any) return std::nullopt;
    Access out;
    for (std::size_t f = 0; f < all.from.size(); ++f)
      if (fromTaken[f]) out.from.push_back(all.from[f]);
    for (std::size_t t = 0; t < all.to.size(); ++t)
      if (toTaken[t]) out.to.push_back(all.to[t]);
    return out;
  }

  // Whether any journey joins the two ends at some hour: if none does, no later service is worth a search.
  bool joinedAtAnyHour(Walks& walks) const { return !rounds(accessOf(walks, false), When{0, true}, 1, 0, {}).empty(); }

  // A journey as a rider takes it: the walks along the streets, and beside each ride the other
  // lines between its two stops, with the figures of what the reply tells. A line of a route the
  // ride before offered is not offered again: a rider on it stays on rather than boarding it anew.
  // The rider reaches each stop after the walks, waits and rides before it; a line that does not
  // run then makes the plan one nobody can take.
  TransitJourney legsOf(const Journey& j, Walks& walks, const When& when) const {
    const auto& stops = package.stops();
    const auto& lines = package.lines();
    TransitJourney out;
    double seconds = 0;
    int at = kStart;
    LonLat atPoint = walks.from;
    auto walkTo = [&](int end, LonLat endPoint) -> const Walk* {
      if (metres(atPoint, endPoint) < 1) return nullptr;
      const Walk& w = walkOf(walks, at, end);
      auto [distance, duration] = figuresOf(w);
      out.walking += distance, seconds += static_cast<double>(duration);
      return &w;
    };
    std::set<int> before;  // the routes of the lines the ride before offered
    for (const auto& r : j.rides) {
      const Line& line = lines[r.line];
      int boardStop = line.stops[r.board], alightStop = line.stops[r.alight];
      TransitLeg leg{walkTo(boardStop, stops[boardStop].at), r, {}};
      out.takeable = out.takeable && open(r.line, when, seconds);
      std::set<int> offered{routeOf[r.line]};
      for (const Ride& other : serving(boardStop, alightStop, when, seconds)) {
        if (other.line == r.line || before.count(routeOf[other.line])) continue;
        leg.others.push_back(other);
        offered.insert(routeOf[other.line]);
      }
      seconds += line.headway / 2.0 + static_cast<double>(rideSeconds(r));
      out.legs.push_back(std::move(leg));
      at = alightStop, atPoint = stops[alightStop].at;
      before = std::move(offered);
    }
    out.walkToEnd = walkTo(kEnd, walks.to);
    // Half a headway makes half seconds: the plan never claims less than its legs.
    out.duration = std::lround(std::ceil(seconds));
    return out;
  }

  // The plans a rider can take from a minute of the day.
  std::vector<TransitJourney> plansAt(Walks& walks, int minute) const {
    const When when{minute * 60.0};
    std::vector<TransitJourney> out;
    std::vector<char> farther;
    long quickestNear = std::numeric_limits<long>::max();
    for (const auto& j : journeys(walks, when))
      if (TransitJourney plan = legsOf(j, walks, when); plan.takeable) {
        if (!j.farther) quickestNear = std::min(quickestNear, plan.duration);
        out.push_back(std::move(plan)), farther.push_back(j.farther);
      }
    for (std::size_t k = out.size(); k-- > 0;)
      if (farther[k] && out[k].duration >= quickestNear) out.erase(out.begin() + static_cast<std::ptrdiff_t>(k));
    return out;
  }

  // The reply's transit plan for a journey.

  Record walkRecord(const Walk& w) const {
    auto [distance, duration] = figuresOf(w);
    return {{"origin", pointRecord(w.from)},
            {"destination", pointRecord(w.to)},
            {"distance", distance},
            {"duration", duration},
            {"steps", stepsRecord(w.steps, true, nullptr)}};
  }

  Record stopRecord(int s) const {
    const auto& stop = package.stops()[static_cast<std::size_t>(s)];
    return Record{{"uid", stop.uid}, {"name", stop.name}, {"location", pointRecord(stop.at)}};
  }

  Record lineRecord(const Ride& r) const {
    const auto& stops = package.stops();
    const Line& line = package.lines()[static_cast<std::size_t>(r.line)];
    Record via = Record::array();
    for (int i = r.board + 1; i < r.alight; ++i) via.push_back(stopRecord(line.stops[i]));
    // The part of the line's way between the two stops.
    double d0 = line.distances[r.board], d1 = line.distances[r.alight];
    // The points along the way within half a metre of that stretch (the metres along only grow).
    const auto& along = lineAlong[r.line];
    const auto first = static_cast<std::size_t>(std::lower_bound(along.begin(), along.end(), d0 - 0.5) - along.begin());
    const auto last = static_cast<std::size_t>(std::upper_bound(along.begin(), along.end(), d1 + 0.5) - along.begin());
    std::string part;
    if (last >= first + 2) {
      const auto& text = lineText[r.line];
      const auto& at = lineTextAt[r.line];
      part = text.substr(at[first], (last < at.size() ? at[last] - 1 : text.size()) - at[first]);
    } else {
      part = polylineOf({stops[line.stops[r.board]].at, stops[line.stops[r.alight]].at});
    }
    return Record{{"uid", line.uid},
                  {"name", line.name},
                  {"type", "普通公交"},
                  {"departureStop", stopRecord(line.stops[r.board])},
                  {"arrivalStop", stopRecord(line.stops[r.alight])},
                  {"viaBusStops", std::move(via)},
                  {"viaNum", r.alight - r.board - 1},
                  {"distance", std::round((d1 - d0) * 10) / 10},
                  {"duration", rideSeconds(r)},
                  {"headway", line.headway},
                  {"polyline", std::move(part)}};
  }

  Record transitRecord(const TransitJourney& j) const {
    const auto& lines = package.lines();
    Record segments = Record::array();
    double rideDistance = 0;
    for (const auto& leg : j.legs) {
      Record segment = Record::object();
      if (leg.walk) segment["walking"] = walkRecord(*leg.walk);
      Record buslines = Record::array();
      buslines.push_back(lineRecord(leg.ride));
      for (const Ride& other : leg.others) buslines.push_back(lineRecord(other));
      segment["buslines"] = std::move(buslines);
      const Line& line = lines[leg.ride.line];
      rideDistance += line.distances[leg.ride.alight] - line.distances[leg.ride.board];
      segments.push_back(std::move(segment));
    }
    if (j.walkToEnd) segments.push_back({{"walking", walkRecord(*j.walkToEnd)}, {"buslines", Record::array()}});
    return {{"duration", j.duration},
            {"walkingDistance", j.walking},
            {"distance", std::lround(rideDistance + static_cast<double>(j.walking))},
            {"changes", changesOf(j)},
            {"segments", std::move(segments)}};
  }

  static int changesOf(const TransitJourney& j) { return std::max(0, static_cast<int>(j.legs.size()) - 1); }

  // One plan beats or equals another: it arrives no later, walks no further and changes no more.
  static bool beats(const TransitJourney& a, const TransitJourney& b) {
    return a.arrival <= b.arrival && a.walking <= b.walking && changesOf(a) <= changesOf(b);
  }

  // The plans between two points at a minute of the city's day, the best first by the strategy,
  // and the minute they are for: when none can be taken then, the first plans of the next service.
  std::pair<std::vector<TransitJourney>, int> plans(Walks& walks, int strategy, int minuteOfDay) const {
    int minute = minuteOfDay;
    std::vector<TransitJourney> found = plansAt(walks, minute);
    // Each time more lines begin to run, until plans are found; ends that no journey joins at any
    // hour search no further, and a time that runs no line the times before did not run finds
    // nothing new.
    if (found.empty() && joinedAtAnyHour(walks)) {
      std::vector<std::vector<bool>> tried;
      auto within = [](const std::vector<bool>& some, const std::vector<bool>& all) {
        for (std::size_t l = 0; l < some.size(); ++l)
          if (some[l] && !all[l]) return false;
        return true;
      };
      for (int start : startsAfter(minuteOfDay)) {
        std::vector<bool> then = runningAt(start);
        if (std::any_of(tried.begin(), tried.end(), [&](const auto& t) { return within(then, t); })) continue;
        tried.push_back(std::move(then));
        found = plansAt(walks, start);
        if (!found.empty()) {
          minute = start;
          break;
        }
      }
    }
    // Plans of a later service arrive after the wait for it.
    const long wait = (minute - minuteOfDay + kDayMinutes) % kDayMinutes * 60L;
    long latest = 0;
    for (auto& j : found) {
      j.arrival = wait + j.duration;
      latest = std::max(latest, j.arrival);
    }

    // Walking there. A plan that walks further and arrives later is no plan. The walk is a plan
    // itself when no plan shown arrives before it and it takes at most an hour, or no longer than
    // the quickest plan shown takes once aboard (without its wait): before the first buses every
    // walk would arrive first, and a rider walks up to about an hour rather than wait for them,
    // with buses or without. Whatever its length when every plan walked further. It is worked out
    // only when it may matter: no street walk is shorter than the straight line, give or take
    // the rounding.
    constexpr long kHourWalk = 3600;
    std::optional<TransitJourney> walking;
    bool anyLength = false;  // every plan walked further than the walk and arrived later
    const double straight = metres(walks.from, walks.to);
    if (0.99 * straight / kWalkSpeed <= static_cast<double>(found.empty() ? kHourWalk : latest) + 1) {
      const bool anyPlan = !found.empty();
      const Walk& direct = walkOf(walks, kStart, kEnd);
      const auto [distance, duration] = figuresOf(direct);
      std::erase_if(found, [distance = distance, duration = duration](const TransitJourney& j) {
        return j.walking > distance && j.arrival > duration;
      });
      anyLength = anyPlan && found.empty();
      walking = TransitJourney{{}, &direct, duration, distance, duration};
    }

    // No plan that another beats or equals on arrival, walking and changes (of equal ones the first stays).
    std::vector<bool> beaten(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
      for (std::size_t k = 0; k < found.size() && !beaten[i]; ++k)
        beaten[i] = k != i && beats(found[k], found[i]) && (k < i || !beats(found[i], found[k]));
    std::vector<TransitJourney> front;
    for (std::size_t i = 0; i < found.size(); ++i)
      if (!beaten[i]) front.push_back(std::move(found[i]));

    // Fewest changes and least walking choose among the plans not much slower than the quickest;
    // the slower ones follow, soonest first.
    long quickest = std::numeric_limits<long>::max();
    for (const auto& j : front) quickest = std::min(quickest, j.duration);
    const double bound = std::max(static_cast<double>(quickest) * 1.5, static_cast<double>(quickest) + 600);
    std::stable_sort(front.begin(), front.end(), [strategy, bound](const TransitJourney& a, const TransitJourney& b) {
      bool aFits = strategy == 0 || static_cast<double>(a.duration) <= bound,
           bFits = strategy == 0 || static_cast<double>(b.duration) <= bound;
      if (aFits != bFits) return aFits;
      if (aFits && strategy == 2 && a.legs.size() != b.legs.size()) return a.legs.size() < b.legs.size();
      if (aFits && strategy == 3 && a.walking != b.walking) return a.walking < b.walking;
      return a.arrival < b.arrival;
    });
    // Plans riding the same lines in the same order are one plan to a rider: the best of them stays.
    std::set<std::vector<std::string>> riddenBefore;
    std::vector<TransitJourney> out;
    for (auto& j : front) {
      std::vector<std::string> refs;
      for (const auto& leg : j.legs) refs.push_back(refOf(leg.ride.line));
      if (riddenBefore.insert(std::move(refs)).second) out.push_back(std::move(j));
    }
    // Up to five; walking there, when it arrives no later than every one of them, comes first in
    // every strategy, and what it beats goes. The hour's alternative is the quickest of the plans
    // shown: a strategy that shows only a slower one judges the walk against that one.
    constexpr std::size_t kMost = 5;
    if (out.size() > kMost) out.resize(kMost);
    long quickestShown = std::numeric_limits<long>::max();
    for (const auto& j : out) quickestShown = std::min(quickestShown, j.duration);
    if (walking &&
        (anyLength || walking->duration <= kHourWalk || (!out.empty() && walking->duration <= quickestShown)) &&
        std::all_of(out.begin(), out.end(),
                    [&](const TransitJourney& j) { return walking->arrival <= j.arrival && !beats(j, *walking); })) {
      std::erase_if(out, [&](const TransitJourney& j) { return beats(*walking, j); });
      out.insert(out.begin(), std::move(*walking));
      if (out.size() > kMost) out.resize(kMost);
    }
    // Walking there alone is for now.
    if (std::all_of(out.begin(), out.end(), [](const TransitJourney& j) { return j.legs.empty(); }))
      minute = minuteOfDay;
    return {std::move(out), minute};
  }
};

Routing::Routing(const CityPackage& package) : impl_(std::make_unique<Impl>(package)) {}
Routing::~Routing() = default;

namespace {

Record routeShell(LonLat from, LonLat to) {
  double d = metres(from, to);
  return {{"origin", pointRecord(from)},
          {"destination", pointRecord(to)},
          {"distance", std::lround(d)},
          {"taxiCost", std::round((10 + std::max(0.0, d * 1.3 - 3000) / 1000 * 2.5) * 10) / 10}};
}

}  // namespace

Record Routing::walking(LonLat from, LonLat to, int most) const {
  Record route = routeShell(from, to);
  route["paths"] = Record::array();
  auto a = impl_->snap(impl_->foot, from, 1000), b = impl_->snap(impl_->foot, to, 1000);
  if (!a || !b) return route;
  for (const auto& path : impl_->paths(impl_->foot, *a, *b, impl_->footLength, most))
    route["paths"].push_back(impl_->pathRecord(impl_->steps(path, *a, *b, from, to, true), true, 0));
  return route;
}

Record Routing::driving(LonLat from, LonLat to, int strategy, int most) const {
  Record route = routeShell(from, to);
  route["paths"] = Record::array();
  const Mode& car = impl_->car;
  auto a = impl_->snap(car, from, 1000), b = impl_->snap(car, to, 1000);
  if (!a || !b) return route;
  const auto& weighing = strategy == 2 ? impl_->carLength : strategy == 1 ? impl_->carCheap : impl_->carTime;
  for (const auto& path : impl_->paths(car, *a, *b, weighing, most))
    route["paths"].push_back(impl_->pathRecord(impl_->steps(path, *a, *b, from, to, false), false, strategy));
  return route;
}

std::uint64_t Routing::transitSearches() const { return impl_->searches; }
std::uint64_t Routing::transitWalks() const { return impl_->walkSearches; }

Record Routing::transit(LonLat from, LonLat to, int strategy, int minuteOfDay) const {
  Impl::Walks walks{from, to, {}, {}, {}};
  auto [plans, minute] = impl_->plans(walks, strategy, minuteOfDay);
  Record route = routeShell(from, to);
  route["time"] = fmt::format("{:02d}:{:02d}", minute / 60, minute % 60);
  route["transits"] = Record::array();
  for (const auto& j : plans) route["transits"].push_back(impl_->transitRecord(j));
  return route;
}

}  // namespace citysim::geo
