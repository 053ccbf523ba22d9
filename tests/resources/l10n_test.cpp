// The Chinese tables read as Chinese: one name for the app, and full-width
// punctuation wherever a text is written in Chinese. A key reads the same in every table.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> chineseTables() {
  fs::path dir = hesha::test::resourcesDir() / "l10n";
  std::vector<fs::path> out{dir / "zh-Hans.json"};
  for (const auto& entry : fs::directory_iterator(dir / "zh-Hans"))
    if (entry.path().extension() == ".json") out.push_back(entry.path());
  return out;
}

// CJK ideographs are three UTF-8 bytes starting E3..E9.
bool hasHan(const std::string& s) {
  for (size_t i = 0; i + 2 < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0xE4 && c <= 0xE9) return true;
  }
  return false;
}

TEST(ChineseTables, OneAppNameAndFullWidthPunctuation) {
  for (const auto& path : chineseTables()) {
    std::ifstream in(path);
    auto table = nlohmann::json::parse(in);
    for (const auto& [key, value] : table.items()) {
      if (!value.is_string()) continue;
      std::string text = value.get<std::string>();
      SCOPED_TRACE(path.filename().string() + ": " + key);
      EXPECT_EQ(text.find("禾沙出行"), std::string::npos);
      if (!hasHan(text)) continue;
      EXPECT_EQ(text.find_first_of(",!?;"), std::string::npos) << text;
      EXPECT_EQ(text.find("..."), std::string::npos) << text;
    }
  }
}

// The tables of one language are merged into one: a key that two tables hold
// must read the same in both, or which text shows depends on load order.
TEST(Tables, AKeyInTwoTablesOfOneLanguageReadsTheSame) {
  fs::path dir = hesha::test::resourcesDir() / "l10n";
  for (const std::string lang : {"en", "zh-Hans"}) {
    std::map<std::string, std::pair<std::string, std::string>> seen;  // key -> (table, text)
    for (const auto& entry : fs::directory_iterator(dir / lang)) {
      if (entry.path().extension() != ".json") continue;
      std::ifstream in(entry.path());
      const auto table = nlohmann::json::parse(in);
      for (const auto& [key, value] : table.items()) {
        if (!value.is_string()) continue;
        auto [it, fresh] = seen.emplace(key, std::pair{entry.path().filename().string(), value.get<std::string>()});
        if (!fresh) {
          EXPECT_EQ(it->second.second, value.get<std::string>())
              << lang << ": " << key << " in " << it->second.first << " and " << entry.path().filename().string();
        }
      }
    }
  }
}

// The app's name is a key ("Pelundra") that each table gives its own text: an
// English text names the app by the English name, never by the key.
TEST(EnglishTables, NameTheAppByItsEnglishName) {
  fs::path dir = hesha::test::resourcesDir() / "l10n";
  std::ifstream first(dir / "en.json");
  const auto mainTable = nlohmann::json::parse(first);
  const std::string appName = mainTable.at("Pelundra").get<std::string>();
  ASSERT_EQ(appName.find("Pelundra"), std::string::npos);
  std::vector<fs::path> tables{dir / "en.json"};
  for (const auto& entry : fs::directory_iterator(dir / "en"))
    if (entry.path().extension() == ".json") tables.push_back(entry.path());
  for (const auto& path : tables) {
    std::ifstream in(path);
    const auto table = nlohmann::json::parse(in);
    for (const auto& [key, value] : table.items()) {
      if (!value.is_string()) continue;
      EXPECT_EQ(value.get<std::string>().find("Pelundra"), std::string::npos)
          << path.filename().string() << ": " << key << " reads \"" << value.get<std::string>() << "\"";
    }
  }
  EXPECT_NE(mainTable.at("Scan to download Pelundra.").get<std::string>().find(appName), std::string::npos);
}

}  // namespace
