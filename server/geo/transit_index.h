#pragma once
// What readying works out once per package for transit (TransitIndex's
// constructor): each line's calls, ride times and polyline text, its route,
// each stop's way onto the streets and the least wait for a bus there, the
// street metres from every junction of the streets to each stop within the
// reach (2,500 m on foot), the changes between stops within 300 m and the
// rides that walking beats; and reading those metres for a point (a request's
// ends, a stop's changes). What one request searches past the reach is its
// own (transit_search.h). Routing's own: included by the routing files only.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/geo/road_search.h"

namespace citysim::geo::routing {

// One ride of a journey: a line from one position to a later one.
struct Ride {
  int line, board, alight;
};

struct TransitIndex : RoadSearch {
  explicit TransitIndex(const CityPackage& package);

  std::vector<std::vector<std::pair<int, int>>> linesAt;  // per stop: (line, position)
  std::vector<std::vector<std::pair<int, double>>> near;  // per stop: stops within 300 m, street metres
  std::vector<std::optional<Snap>> stopSnap;              // per stop: where its walks join the foot graph
  std::vector<double> stopJoin;                           // per stop: straight metres to where it joins
  std::vector<XY> stopPlane;                              // per stop: where it stands in the plane
  std::vector<double> stopWait;                           // per stop: half the least headway of its lines
  double leastWait = kInf;                                // the least of those
  std::vector<std::vector<double>> rideTime;              // per line: seconds from stop 0 to stop i
  std::vector<std::vector<LonLat>> linePoints;            // per line: its polyline
  std::vector<std::vector<double>> lineAlong;             // per line: metres along, per point

  // Per line: its polyline as the reply writes it, and where each point's text begins in it
  // (a ride's part of the line is a piece of that text).
  std::vector<std::string> lineText;
  std::vector<std::vector<std::size_t>> lineTextAt;
  std::vector<int> routeOf;                // per line: its route (the first line of it)
  std::vector<std::pair<int, int>> hours;  // per line: first and last bus, seconds of the day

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

  // The rides of each line that walking between their two stops beats, as walkBeaten() tells
  // them: the search rides none of them. Only stops the rider could walk between within the
  // wait and the ride need their walk.
  void beatenRides();

  // Whether a vertex lies between two streets only: two arcs of two edges, to other vertices.
  bool shaping(int v) const;

  // The junctions: every vertex but those shaping a street, and one of each ring of shaping
  // vertices (which no stretch from a junction reaches).
  void markJunctions();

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
  // walks of a request to the stops within its ends' reach read them, rather than searching the
  // streets; a stop further on foot is a walk of over half an hour, which a request searches the
  // streets for only when a plan through it could be the quickest (transit_search.h).
  static constexpr double kNearReach = kFarAccessMetres;

  void stopsNearVertices();

  // The lines of one route: those of one ref, and a line that runs another's way back under a
  // ref of its own (exports may number a route's two directions differently, "6" one way and
  // "C.A.M. 6" the other): at least two thirds of the shorter one's stops are the other's, in
  // the reverse order. One direction's stop may stand across the street from the other's.
  std::vector<int> routes() const;

  // The metres of the walks from a point to some stops, as walk() walks them: the least way
  // along the foot graph between where the two join it, with the straight ways to and from the
  // graph; straight where walk() goes straight. They are read from the metres worked out at
  // load, exact up to kNearReach along the streets. A stop further than that gets a walk of its
  // own (readying's changes: stops within 300 m in a straight line); or, with `reachOnly`, kInf:
  // it is out of the reach, and no street is searched.
  void streetMetres(LonLat from, const std::optional<Snap>& fromSnap, const std::vector<int>& to,
                    std::vector<double>& out, bool reachOnly = false) const;

  // The metres of a point's walk along its own edge to a stop that joins the streets on the same
  // edge, when the edge may be walked that way; kInf otherwise.
  double alongEdge(const Snap& from, const Snap& to) const;

  // The seconds of a walk of so many metres, as the reply gives them.
  static double walkSeconds(double metres) { return std::round(metres / kWalkSpeed); }

  static int minutesOf(const std::string& hhmm) { return std::atoi(hhmm.c_str()) * 60 + std::atoi(hhmm.c_str() + 3); }

  // Lines of one ref are one line to a rider, whichever way they run.
  const std::string& refOf(int l) const;

  // A walk's metres and seconds as the reply gives them.
  static std::pair<long, long> figuresOf(const Walk& w);

  // The seconds of a ride as the reply gives them.
  // (Rounded half up as lround does: the times only grow along a line. The search asks this for
  // most calls it passes, and a cast is far cheaper than lround.)
  long rideSeconds(const Ride& r) const;
};

}  // namespace citysim::geo::routing
