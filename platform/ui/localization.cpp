#include "platform/ui/localization.h"

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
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

const std::map<std::string, std::string>& table(const std::string& language) {
  auto& s = state();
  if (auto it = s.tables.find(language); it != s.tables.end()) return it->second;
  auto& t = s.tables[language];
  auto path = (s.folder ? *s.folder : resourcesPath() / "l10n") / (language + ".json");
  std::ifstream in(path);
  if (!in) {
    platform::base::logWarning("localized: no table for {} at {}", language, path.string());
    return t;
  }
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) {
    platform::base::logError("localized: {} is not a JSON object", path.string());
    return t;
  }
  for (auto& [key, value] : j.items())
    if (value.is_string()) t[key] = value.get<std::string>();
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
