#include "src/map/MapSearchHistory.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/store/plist.h"
#include "src/Utility/Customm/UICustommFile.h"

namespace map_history {
namespace {

bool write(const std::vector<std::string>& entries) {
  platform::base::Record array = platform::base::Record::array();
  for (const auto& entry : entries) array.push_back(entry);
  return platform::store::writePlist(historyFile(), array);
}

}  // namespace

std::filesystem::path historyFile() { return UICustommFile::dataFilePath("driversearch.plist"); }

std::vector<std::string> read() {
  std::vector<std::string> entries;
  auto record = platform::store::readPlist(historyFile());
  if (!record || !record->is_array()) return entries;
  for (const auto& item : *record)
    if (item.is_string()) entries.push_back(item.get<std::string>());
  return entries;
}

std::vector<std::string> store(const std::string& text) {
  auto entries = read();
  if (auto it = std::find(entries.begin(), entries.end(), text); it != entries.end()) entries.erase(it);
  if (entries.size() >= kMaxEntries) entries.resize(kMaxEntries - 1);
  entries.insert(entries.begin(), text);
  write(entries);  // a failed write goes unnoticed: the screen keeps the new order
  return entries;
}

std::vector<std::string> narrow(const std::vector<std::string>& shown, const std::string& typed) {
  if (typed.empty()) return shown;
  std::vector<std::string> hits;
  for (const auto& entry : shown)
    if (entry.find(typed) != std::string::npos) hits.push_back(entry);
  return hits.empty() ? shown : hits;
}

std::vector<std::string> moveToFront(const std::string& picked) {
  auto entries = read();
  auto mid = std::stable_partition(entries.begin(), entries.end(), [&](const auto& e) { return e == picked; });
  if (mid != entries.begin()) write(entries);
  return entries;
}

}  // namespace map_history
