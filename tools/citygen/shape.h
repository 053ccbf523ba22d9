#pragma once
// Generated cities shaped for measuring routes: 禾沙 with its streets cut as
// dense as a real export, with outskirts its bus lines do not reach, with
// streets that wind, and with a hill above a cliff beside a fenced port.
#include <cstdint>

#include "server/citydata/city.h"

namespace citygen {

// The city's streets cut into pieces of equal length until the graph has about `nodes` nodes: as
// dense as a real export, whose ways carry a node every few metres. Nothing else changes.
citydata::OsmData cutDense(citydata::OsmData data, int nodes);

// 禾沙 grown by `outskirtsKm` kilometres of streets to the east and north, where no line goes,
// then cut as dense as `nodes` street nodes: as a real city, whose lines cover only part of its
// streets, so that a share of the places a rider asks from lie 1 to 2.5 km from every stop.
citydata::OsmData realShaped(std::uint32_t seed, int nodes, int outskirtsKm = 1);

// 禾沙 where the streets wind as a hilly town's do, cut as dense as `nodes` street nodes: a river
// runs east-west through the middle of the city, crossed by three of its north-south streets
// only, and north of it the north-south streets climb a hillside in switchbacks. A walk to a stop
// a few hundred metres away in a straight line may take two or three times that on foot.
citydata::OsmData winding(std::uint32_t seed, int nodes);

// 禾沙 with a hill north of 北环路, cut as dense as `nodes` street nodes: a hilltop of lanes above a
// cliff, whose one way down is a road of switchbacks about 3 km long to 北环路, where a line runs
// under the cliff; a hilltop place 800 m from its nearest stops in a straight line walks 3 to 3.5 km
// to them, and no place up there has a stop within 2.5 km on foot. West of the cliff a fenced port,
// which buses reach by two one-way ramps closed to walkers and walkers only by its gate on
// 环城西路's north end: its stops, 500 m to 2 km from the hilltop and the city's north edge in a
// straight line, are 6 km and more from them on foot.
citydata::OsmData hill(std::uint32_t seed, int nodes);

}  // namespace citygen
