/*
 * Builds once per package the tables that transit searches read, and the order of the steps
 * matters. First come the per-line calls, ride seconds, service hours and polyline text, then each
 * stop's snap onto the foot graph. Next are the junction lists of street metres to nearby stops,
 * and the change walks between stops, which read those lists through streetMetres. The route
 * groups follow, and last the rides that walking beats. At request time, stopsNearOf and
 * streetMetres answer street distances inside the reach from these lists without searching the
 * streets.
 */
#include "server/geo/transit_index.h"

#include <algorithm>
#include <map>

#include "server/citydata/geo.h"

namespace citysim::geo::routing {

TransitIndex::TransitIndex(const CityPackage& p) : RoadSearch(p) {
  const auto& stops = package.stops();
  const auto& lines = package.lines();
  linesAt.assign(stops.size(), {});
  for (std::size_t l = 0; l < lines.size(); ++l) {
    std::vector<double> times;
    for (std::size_t i = 0; i < lines[l].stops.size(); ++i) {
      linesAt[lines[l].stops[i]].push_back({static_cast<int>(l), static_cast<int>(i)});
      // Each later call adds its track metres at kBusSpeed plus one kDwell. The list therefore
      // never falls, and a ride's seconds are the difference of two entries.
      times.push_back(i == 0 ? 0
                             : times.back() + (lines[l].distances[i] - lines[l].distances[i - 1]) / kBusSpeed + kDwell);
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
    // A stop more than 500 m from the foot graph gets no snap. streetMetres then gives it straight
    // metres, and it appears in no junction list.
    stopSnap.push_back(snap(foot, stop.at, 500));
    stopJoin.push_back(stopSnap.back() ? metres(stopSnap.back()->at, stop.at) : 0);
    stopPlane.push_back(toPlane(stop.at));
  }
  // This must follow the snaps, which it reads, and precede the change walks below, which read its
  // lists.
  stopsNearVertices();
  stopWait.assign(stops.size(), kInf);
  for (std::size_t s = 0; s < stops.size(); ++s)
    for (auto [l, i] : linesAt[s]) stopWait[s] = std::min(stopWait[s], lines[static_cast<std::size_t>(l)].headway / 2.0);
  for (double wait : stopWait) leastWait = std::min(leastWait, wait);
  near.assign(stops.size(), {});
  std::vector<int> close;
  std::vector<double> street;
  // Changes come from a quadratic scan over every pair of stops. Each stop's partners within
  // kChangeMetres then get their street metres in a single streetMetres call.
  for (std::size_t a = 0; a < stops.size(); ++a) {
    close.clear();
    for (std::size_t b = 0; b < stops.size(); ++b)
      if (a != b && metres(stops[a].at, stops[b].at) <= kChangeMetres) close.push_back(static_cast<int>(b));
    if (close.empty()) continue;
    streetMetres(stops[a].at, stopSnap[a], close, street);
    for (std::size_t i = 0; i < close.size(); ++i) near[a].push_back({close[i], street[i]});
  }
  // beatenRides runs last because it needs rideTime, through rideSeconds, and walks over the
  // finished graph.
  routeOf = routes();
  beatenRides();
}

// For each pair of calls i < j on a line, this compares the expected bus time (half the headway
// plus the ride seconds) with walking between the two stops. Because i runs down from j − 1,
// beatenFrom[j] ends at the earliest beaten call, and the beaten calls need not be contiguous. A
// call with none keeps its own index.
void TransitIndex::beatenRides() {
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
        // With a headway of 600 s and a ride of 240 s, the bus costs 300 + 240 = 540 s.
        const double bus = lines[l].headway / 2.0 + static_cast<double>(rideSeconds(r));
        const LonLat a = stops[static_cast<std::size_t>(seq[static_cast<std::size_t>(i)])].at,
                     b = stops[static_cast<std::size_t>(seq[static_cast<std::size_t>(j)])].at;
        // If even 0.99 of the straight-line walk is more than a second slower than the bus, the
        // pair is skipped without searching the streets. Only the pairs left pay for a full walk.
        if (0.99 * metres(a, b) / kWalkSpeed > bus + 1) continue;
        // Ties go to walking: the ride counts as beaten when the walk's seconds are at most the
        // bus's.
        if (static_cast<double>(figuresOf(walk(a, b)).second) > bus) continue;
        beaten[l][static_cast<std::size_t>(i * calls + j)] = 1;
        beatenFrom[l][static_cast<std::size_t>(j)] = i;
      }
    }
  }
}

// True for a vertex with exactly two arcs, on two different edges, neither of which loops back to
// it. Such a vertex only bends a street.
bool TransitIndex::shaping(int v) const {
  const int a = foot.first[v];
  return foot.first[v + 1] - a == 2 && foot.edge[a] != foot.edge[a + 1] && foot.head[a] != v && foot.head[a + 1] != v;
}

// Marks every non-shaping vertex as a junction, then follows each stretch of shaping vertices out
// from the junctions, marking what it reaches. Shaping vertices still unreached lie on rings with
// no junction. The first one found on such a ring becomes its junction and marks the rest, so a
// ring of five gets one junction and four reached vertices.
void TransitIndex::markJunctions() {
  const int n = static_cast<int>(package.nodes().size());
  junction.assign(static_cast<std::size_t>(n), 0);
  for (int v = 0; v < n; ++v) junction[static_cast<std::size_t>(v)] = !shaping(v);
  std::vector<char> reached(static_cast<std::size_t>(n), 0);
  auto stretches = [&](int from) {
    for (int a = foot.first[from]; a < foot.first[from + 1]; ++a)
      for (int arc = a, v = foot.head[a];
           !junction[static_cast<std::size_t>(v)] && !reached[static_cast<std::size_t>(v)]; v = foot.head[arc]) {
        reached[static_cast<std::size_t>(v)] = 1;
        // The walk leaves v by whichever of its two arcs is not on the edge it arrived along.
        arc = foot.edge[foot.first[v]] == foot.edge[arc] ? foot.first[v] + 1 : foot.first[v];
      }
  };
  for (int v = 0; v < n; ++v)
    if (junction[static_cast<std::size_t>(v)]) stretches(v);
  for (int v = 0; v < n; ++v)
    if (!junction[static_cast<std::size_t>(v)] && !reached[static_cast<std::size_t>(v)])
      junction[static_cast<std::size_t>(v)] = 1, stretches(v);
}

// For each snapped stop, runs a Dijkstra search over foot lengths from the links of its snap, cut
// off at kNearReach. It records every junction settled, with its metres, then packs the results
// into per-junction lists addressed by stopsNearFirst.
void TransitIndex::stopsNearVertices() {
  const std::size_t n = package.nodes().size();
  const std::vector<double>& weights = footLength.weights;
  markJunctions();
  for (std::size_t stop = 0; stop < stopSnap.size(); ++stop)
    if (stopSnap[stop]) stopsOnEdge.push_back({stopSnap[stop]->edge, static_cast<int>(stop)});
  // Sorting by edge lets stopsNearOf lower_bound straight to an edge's stops.
  std::sort(stopsOnEdge.begin(), stopsOnEdge.end());
  edgeHasStop.assign(package.edges().size(), 0);
  for (auto [edge, stop] : stopsOnEdge) edgeHasStop[static_cast<std::size_t>(edge)] = 1;
  std::vector<std::pair<int, std::pair<int, float>>> found;  // junction, (stop, metres)
  std::vector<double> dist(n, kInf);
  std::vector<int> touched;
  std::vector<std::pair<double, int>> heap;
  for (std::size_t stop = 0; stop < stopSnap.size(); ++stop) {
    if (!stopSnap[stop]) continue;
    // Only the entries the previous search set are reset, so each search costs what it touches,
    // not the vertex count.
    for (int v : touched) dist[static_cast<std::size_t>(v)] = kInf;
    touched.clear();
    heap.clear();
    auto relax = [&](int v, double d) {
      // Only a strictly shorter distance is pushed. Together with the stale check below, this
      // means each vertex is expanded once.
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
      // This is a stale entry: v was already settled at a shorter distance.
      if (d > dist[static_cast<std::size_t>(v)]) continue;
      if (junction[static_cast<std::size_t>(v)]) found.push_back({v, {static_cast<int>(stop), static_cast<float>(d)}});
      for (int i = foot.first[v]; i < foot.first[v + 1]; ++i) relax(foot.head[i], d + weights[i]);
    }
  }
  // The lists are built by counting per junction, prefix-summing into offsets, then placing
  // entries with a cursor. Since found is in stop order, each junction's list comes out by
  // ascending stop.
  stopsNearFirst.assign(n + 1, 0);
  for (const auto& f : found) ++stopsNearFirst[static_cast<std::size_t>(f.first) + 1];
  for (std::size_t v = 0; v < n; ++v) stopsNearFirst[v + 1] += stopsNearFirst[v];
  stopsNear.resize(found.size());
  std::vector<int> at(stopsNearFirst.begin(), stopsNearFirst.end() - 1);
  for (const auto& f : found) stopsNear[static_cast<std::size_t>(at[static_cast<std::size_t>(f.first)]++)] = f.second;
}

// Groups lines with union-find. Lines sharing refOf are merged first. Then each pair not yet
// joined is compared by the longest common subsequence of one's stops against the other's
// reversed. The pair is merged when that subsequence is at least 2 and at least two thirds of the
// shorter line. unite hangs the larger root under the smaller, so each group's root is its least
// line index, and the last pass flattens the groups for direct reads.
std::vector<int> TransitIndex::routes() const {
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
    // Two stops match when they are the same stop, within 100 m of each other, or within 500 m
    // under the same name.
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
      // Boxes more than 500 m apart on either axis cannot hold a matching pair of stops, so the
      // subsequence is not computed.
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
          // The table keeps one rolling row: diagonal holds the previous row's k − 1 value before
          // this row overwrote it. other is read from its end, which gives the reverse order.
          common[k] = same(s, other[n - k]) ? diagonal + 1 : std::max(common[k], common[k - 1]);
          diagonal = above;
        }
      }
      const std::size_t shorter = std::min(one.size(), n);
      // For example, lines of 9 and 12 stops need 6 in common, and two 2-stop lines need both
      // stops.
      if (common[n] >= 2 && 3 * static_cast<std::size_t>(common[n]) >= 2 * shorter)
        unite(static_cast<int>(a), static_cast<int>(b));
    }
  for (std::size_t l = 0; l < lines.size(); ++l) group[l] = find(static_cast<int>(l));
  return group;
}

void TransitIndex::streetMetres(LonLat from, const std::optional<Snap>& fromSnap, const std::vector<int>& to,
                                std::vector<double>& out, bool reachOnly) const {
  const auto& stops = package.stops();
  const std::vector<double>& weights = footLength.weights;
  // This scratch is per thread and indexed by stop. It is reset through the touched list, so a
  // call costs what it touches rather than the number of stops.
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
        // Stops are seeded from the links of the point's snap. A stop met through both links keeps
        // the lesser sum.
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
    // Within kStraightWalk, or with either end off the graph, the straight metres stand.
    if (straight <= kStraightWalk || !fromSnap || !stopAt) {
      out[k] = straight;
      continue;
    }
    double best = alongEdge(*fromSnap, *stopAt);
    const double listedMetres = s.stopDist[static_cast<std::size_t>(to[k])];
    // A listed sum can pass kNearReach through the seed's own link cost. Such sums are not exact
    // and are dropped.
    best = std::min(best, listedMetres <= kNearReach ? listedMetres : kInf);
    if (best < kInf)
      out[k] = fromJoin + stopJoin[static_cast<std::size_t>(to[k])] + best;
    else if (!reachOnly)
      out[k] = static_cast<double>(figuresOf(walk(from, stop.at)).first);
  }
}

double TransitIndex::alongEdge(const Snap& from, const Snap& to) const {
  if (from.edge != to.edge) return kInf;
  // Direction 0 applies when the stop lies further along the edge than the point. The arc that way
  // is −1 when the edge cannot be walked in that direction, which gives kInf. On a 100 m arc, t
  // from 0.2 to 0.7 gives 50 m.
  const int d = to.t >= from.t ? 0 : 1;
  const int arc = foot.arcs[static_cast<std::size_t>(to.edge)][static_cast<std::size_t>(d)];
  return arc >= 0 ? std::abs(to.t - from.t) * footLength.weights[static_cast<std::size_t>(arc)] : kInf;
}

const std::string& TransitIndex::refOf(int l) const {
  const Line& line = package.lines()[static_cast<std::size_t>(l)];
  return line.ref.empty() ? line.name : line.ref;
}

std::pair<long, long> TransitIndex::figuresOf(const Walk& w) {
  double distance = 0, duration = 0;
  // The totals are rounded once, after summing, not step by step.
  for (const auto& s : w.steps) distance += s.distance, duration += s.duration;
  return {std::lround(distance), std::lround(duration)};
}

long TransitIndex::rideSeconds(const Ride& r) const {
  return static_cast<long>(rideTime[r.line][r.alight] - rideTime[r.line][r.board] + 0.5);
}

}  // namespace citysim::geo::routing
