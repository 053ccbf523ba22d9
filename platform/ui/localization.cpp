#include "platform/ui/localization.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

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

// The top-level texts of one table file, read straight from the parser's
// events: the tables are read at launch, and a whole JSON tree of them only
// to copy its strings out would cost more than the rest of the reading.
class TableReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<std::pair<std::string, std::string>> texts;
  bool isObject = false;

  bool key(string_t& k) override {
    if (depth_ == 1) key_ = std::move(k);
    return true;
  }
  bool string(string_t& v) override {
    if (depth_ == 1) texts.emplace_back(std::move(key_), std::move(v));
    return true;
  }
  bool start_object(std::size_t) override {
    if (depth_ == 0) isObject = true;
    ++depth_;
    return true;
  }
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override { return ++depth_, true; }
  bool end_array() override { return --depth_, true; }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  int depth_ = 0;
  string_t key_;
};

void readTable(const std::filesystem::path& path, std::map<std::string, std::string>& t) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TableReader reader;
  if (!nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json) || !reader.isObject) {
    platform::base::logError("localized: {} is not a JSON object", path.string());
    return;
  }
  // A key given twice keeps its last text, in a file as across files.
  for (auto& [key, value] : reader.texts) t[std::move(key)] = std::move(value);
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
  if (!std::filesystem::exists(main))
    platform::base::logWarning("localized: no table for {} at {}", language, main.string());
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

std::string localized(const std::string& key, std::initializer_list<std::string> figures) {
  std::string text = localized(key);
  size_t from = 0;
  for (const std::string& figure : figures) {
    const size_t at = text.find("%@", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, figure);
    from = at + figure.size();
  }
  return text;
}

const std::string& currentLanguage() { return state().language; }

void setLanguage(const std::string& language) { state().language = language; }

std::string languageOfLocale(const std::string& locale) {
  const std::string language = locale.substr(0, locale.find_first_of("_.@-"));
  if (language == "en") return "en";
  return "zh-Hans";
}

std::string languageOfEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return languageOfLocale(value);
  return languageOfLocale("");
}

void setLocalizationDirectory(const std::filesystem::path& folder) {
  state().folder = folder;
  state().tables.clear();
}

}  // namespace platform::ui
