// The Chinese tables read as Chinese: one name for the app, and full-width
// punctuation wherever a text is written in Chinese.
#include <gtest/gtest.h>

#include <fstream>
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

}  // namespace
