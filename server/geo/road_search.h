#pragma once
// The road graph of one city package and the searches over it. Readied once
// per package (RoadSearch's constructor): the arcs of each way of travelling,
// its largest connected part, a grid for joining points to it, and landmarks
// for the searches. Paid per request: the A* searches of walking and driving
// paths and of the walks of transit plans. Routing's own: included by the
// routing files only.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "server/geo/package.h"

namespace citysim::geo::routing {

using platform::base::Record;

constexpr double kWalkSpeed = 1.2;         // m/s
constexpr double kBusSpeed = 5.0;          // m/s between stops
constexpr double kDwell = 20;              // s at each stop passed
constexpr double kAccessMetres = 1000;     // walk to or from a stop, straight line
constexpr double kFarAccessMetres = 2500;  // the reach: walks to stops readying knows the metres of
constexpr double kChangeMetres = 300;      // walk between stops of a change
constexpr double kJoinSpeed = 5.0;         // m/s driving from an end to the road graph
constexpr double kShortestSecond = 0.1;    // metres a second of driving weighs on the shortest way
constexpr double kOffStreetStep = 20;      // metres: on foot, a straight way to an end this long is a step
constexpr double kStraightWalk = 60;       // metres: a walk this short goes straight, not by the streets
constexpr double kSnapCell = 250;          // metres: the side of a cell of the snapping grid
constexpr double kAtVertex = 1e-9;         // a point this near an end of its edge is at that end
constexpr double kInf = std::numeric_limits<double>::infinity();

// A point of the package's plane, in metres east and north. East-west
// metres are taken at the package's latitude farthest from the equator, so
// a distance in the plane never exceeds the one on the ground: the search's
// estimate of what is left stays a lower bound.
struct XY {
  double x = 0, y = 0;
};

inline double planeMetres(XY a, XY b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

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

// A walk of a transit journey along the streets, or straight where they give no way.
struct Walk {
  LonLat from, to;
  std::vector<StepOut> steps;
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

// Search state reused between searches on one thread (road_search.cpp).
struct Scratch;

// A polyline's text (docs/city-package.md).
std::string polylineOf(const std::vector<LonLat>& points);

struct RoadSearch {
  explicit RoadSearch(const CityPackage& package);

  const CityPackage& package;

  // Tells this routing's weights from those of one that lived at the same address before.
  const std::uint64_t serial;
  Mode car, foot;
  std::vector<XY> plane;  // per vertex
  double eastScale = 0, northScale = 0;

  // Arc weights: seconds, seconds with tolls kept for when nothing else gets there, metres (with
  // a little for the time, so that of equally short ways the quickest wins).
  Weighing carTime, carCheap, carLength, footLength;
  Landmarks carTimeMarks, carLengthMarks, footMarks;

  XY toPlane(LonLat p) const { return {p.lon * eastScale, p.lat * northScale}; }

  LonLat pointAt(int edge, double t) const;

  // The arcs of a mode, its largest strongly connected part and the snapping grid over it.
  template <typename Directions>
  void build(Mode& mode, Directions directions);

  static int column(const Mode& mode, double x);

  static int row(const Mode& mode, double y);

  // The least weights from one vertex to every other over arcs (first, head, arc index per position).
  static void dijkstra(int from, const std::vector<int>& first, const std::vector<int>& head,
                       const std::vector<int>& arcAt, const std::vector<double>& weights, std::vector<double>& dist);

  // Landmarks far apart on the rim of the largest part (each the vertex farthest from those
  // chosen before), and the least weights to and from each of them.
  Landmarks landmarks(const Mode& mode, const std::vector<double>& weights) const;

  // The nearest point of the mode's largest connected part within maxMetres,
  // on an edge rather than at its end: a place in mid-block joins the street
  // beside it, not a crossing down the road. A point on the map stands on
  // the ground: it joins a way on the surface when one lies at most
  // kSurfaceReach further than the nearest edge, rather than a tunnel or an
  // underground way below it.
  std::optional<Snap> snap(const Mode& mode, LonLat p, double maxMetres) const;

  // The weights between a point on an edge and each landmark, both ways, by
  // way of the edge's ends (exact: no way reaches the point otherwise).
  void pointMarks(const Mode& mode, const Weighing& weighing, const Snap& p, std::array<double, kLandmarks>& to,
                  std::array<double, kLandmarks>& from) const;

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

  Links links(const Mode& mode, const Snap& p, const std::vector<double>& weights, bool leaving) const;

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
                                  const Guide* guide = nullptr) const;

  // Up to `count` paths: the best, then others found by making the earlier ones dearer.
  std::vector<PathResult> paths(const Mode& mode, const Snap& from, const Snap& to, const Weighing& weighing,
                                int count) const;

  // The steps of a path between two snapped points; origin and destination are the ends asked
  // for: the straight way from each to where it joins the graph belongs to the first and the last
  // step, in its length and its line, so that a drawn route meets both ends.
  std::vector<StepOut> steps(const PathResult& path, const Snap& from, const Snap& to, LonLat origin,
                             LonLat destination, bool walking) const;

  Record stepsRecord(const std::vector<StepOut>& steps, bool walking, double* tollDistance) const;

  Record pathRecord(const std::vector<StepOut>& steps, bool walking, int strategy) const;

  // A walk between two points: its steps, or one straight step when the graph has no way.
  Walk walk(LonLat from, LonLat to) const;
};

}  // namespace citysim::geo::routing
