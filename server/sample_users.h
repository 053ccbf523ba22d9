#pragma once
// What the sample accounts have on the server: messages of every jump code,
// favourites of every kind (enough for more than one page), and the shared
// feedback categories and adverts. The same seed always gives the same data;
// only the times follow the clock of the first start.
#include <array>
#include <cstdint>
#include <string_view>

#include "server/sample_city.h"
#include "server/store.h"

namespace citysim {

// The sample account ids (server/README.md lists them with their passwords).
inline constexpr std::int64_t kCitizenId = 1001;  // "hesha": more than a page of favourites and messages
inline constexpr std::int64_t kWalkerId = 1002;   // "xiaoming": a few of each

// The home tiles' server ids in grid order: what the service-function list
// hands out and what click counts are kept for.
inline constexpr std::array<std::string_view, 13> kTileIds = {"100", "112", "101", "105", "127", "103", "102",
                                                              "108", "111", "115", "109", "123", "110"};

// Adds the data once (a kept data folder keeps what users changed since).
void seedSampleUsers(Store& store, const SampleCity& city, std::uint32_t seed, std::int64_t now);

}  // namespace citysim
