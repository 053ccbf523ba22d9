#include "platform/ui/localization.h"

#include <fstream>
#include <map>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>
#include <optional>

#include "platform/base/log.h"
#include "platform/ui/bundle.h"

namespace platform::ui {

namespace {

struct State {
  std::string language = "zh-Hans";
  std::optional<std::filesystem::path> folder;
  std::map<std::string, std::map<std::string, std::string>> tables;
};

State& state() {
  static State* s = new State();
  return *s;
}

void readTable(const std::filesystem::path& path, std::map<std::string, std::string>& t) {
  std::ifstream in(path);
  if (!in) return;
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) {
    platform::base::logError("localized: {} is not a JSON object", path.string());
    return;
  }
  for (auto& [key, value] : j.items())
    if (value.is_string()) t[key] = value.get<std::string>();
}

// A language's table is l10n/<language>.json plus every l10n/<language>/*.json
// (one file per part of the app, read in name order), so parts add their
// texts without touching each other's files.
const std::map<std::string, std::string>& table(const std::string& language) {
  auto& s = state();
  if (auto it = s.tables.find(language); it != s.tables.end()) return it->second;
  auto& t = s.tables[language];
  auto folder = s.folder ? *s.folder : resourcesPath() / "l10n";
  auto main = folder / (language + ".json");
  if (!std::filesystem::exists(main)) platform::base::logWarning("localized: no table for {} at {}", language, main.string());
  readTable(main, t);
  std::error_code ec;
  std::vector<std::filesystem::path> parts;
  for (auto& entry : std::filesystem::directory_iterator(folder / language, ec))
    if (entry.path().extension() == ".json") parts.push_back(entry.path());
  std::sort(parts.begin(), parts.end());
  for (auto& part : parts) readTable(part, t);
  return t;
}

}  // namespace

std::string localized(const std::string& key) {
  auto& t = table(state().language);
  auto it = t.find(key);
  return it == t.end() ? key : it->second;
}

const std::string& currentLanguage() { return state().language; }

void setLanguage(const std::string& language) { state().language = language; }

void setLocalizationDirectory(const std::filesystem::path& folder) {
  state().folder = folder;
  state().tables.clear();
}

}  // namespace platform::ui
