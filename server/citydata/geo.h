#pragma once
// Small geographic helpers shared by the package builder and the server.
#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace citydata {

// Great-circle distance in metres.
inline double metres(double lon1, double lat1, double lon2, double lat2) {
  constexpr double kEarthRadius = 6371000.0;
  constexpr double kRad = std::numbers::pi / 180.0;
  double dLat = (lat2 - lat1) * kRad, dLon = (lon2 - lon1) * kRad;
  double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
             std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(a)));
}

// Appends "lon,lat" with six decimals, after a ";" unless the text is empty.
inline void appendPoint(std::string& polyline, double lon, double lat) {
  if (!polyline.empty()) polyline += ';';
  // fmt::format rather than format_to into the string: clang names that
  // template's instance in the shared fmt library differently from g++, and
  // the link fails.
  polyline += fmt::format("{:.6f},{:.6f}", lon, lat);
}

}  // namespace citydata
