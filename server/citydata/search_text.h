#pragma once
// The form in which place texts are indexed and keywords are looked up:
// case folded and without the accents of Latin, Greek and Cyrillic letters,
// so "hotel" finds "Hôtel" and "a" finds "A". Chinese and Japanese text comes
// out as it went in (composed).
#include <string>
#include <string_view>

namespace citydata {

std::string searchText(std::string_view utf8);

}  // namespace citydata
