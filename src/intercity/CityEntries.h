#pragma once
// City entry texts, "name#code#pinyin", as the city picker's lists, its
// history files and its pick carry them, and the picker's popular lists.
#include <string>
#include <string_view>
#include <vector>

// The service city: its codes and pinyin initials, alike in the popular
// lists, the flight query's default departure, the city tables and the server.
inline constexpr std::string_view kHomeCityName = "禾沙";
inline constexpr std::string_view kHomeTrainCode = "HSQ";
inline constexpr std::string_view kHomeAirCode = "HES";
inline constexpr std::string_view kHomeCityInitials = "hs";

// The picker's kinds of city.
inline constexpr int kTrainCities = 1;
inline constexpr int kAirCities = 2;

// The popular list of a kind: train cities for 1, air cities for any other.
const std::vector<std::string>& popularCities(int kind);

// The fields of an entry, split at every "#".
std::vector<std::string> splitCityEntry(std::string_view entry);
// The name of an entry: the text before its first "#".
std::string_view cityEntryName(std::string_view entry);
