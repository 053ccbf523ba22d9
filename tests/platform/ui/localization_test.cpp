#include "platform/ui/localization.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tests/support/test_env.h"

using namespace platform::ui;

TEST(LocalizationTest, LooksUpTheCurrentLanguageAndShowsMissingKeysAsThemselves) {
  hesha::test::TempDir dir;
  std::ofstream(dir.path() / "zh-Hans.json") << R"({"Back": "返回", "OK": "确定"})";
  std::ofstream(dir.path() / "en.json") << R"({"Back": "Back"})";
  // A part of the app adds its own texts in a file of its own.
  std::filesystem::create_directory(dir.path() / "zh-Hans");
  std::ofstream(dir.path() / "zh-Hans" / "login.json") << R"({"Login": "登录"})";
  setLocalizationDirectory(dir.path());
  EXPECT_EQ(currentLanguage(), "zh-Hans");
  EXPECT_EQ(localized("Back"), "返回");
  EXPECT_EQ(localized("Login"), "登录");
  EXPECT_EQ(localized("Press collection box"), "Press collection box");
  setLanguage("en");
  EXPECT_EQ(localized("Back"), "Back");
  EXPECT_EQ(localized("OK"), "OK");
  setLanguage("fr");  // no table at all
  EXPECT_EQ(localized("Back"), "Back");
  setLanguage("zh-Hans");
  setLocalizationDirectory(hesha::test::resourcesDir() / "l10n");
}

TEST(LocalizationTest, ShippedTablesHaveTheToolkitsKeys) {
  setLocalizationDirectory(hesha::test::resourcesDir() / "l10n");
  for (auto* lang : {"zh-Hans", "en"}) {
    setLanguage(lang);
    for (auto* key : {"Back", "OK", "Cancel", "Done"}) EXPECT_FALSE(localized(key).empty()) << lang << " " << key;
  }
  setLanguage("zh-Hans");
  EXPECT_NE(localized("Back"), "Back");
}

// Only a table's top-level texts count, and a damaged file adds none of its texts.
TEST(LocalizationTest, ReadsTopLevelTextsAndNothingFromADamagedFile) {
  struct Case {
    const char* file;
    const char* key;
    const char* shown;
  } cases[] = {
      {R"({"A": "甲", "A": "乙"})", "A", "乙"},                    // the last of a key given twice
      {R"({"N": {"B": "丙"}, "B2": ["丁"]})", "B", "B"},           // nested texts are not the table's
      {R"({"N": {"B": "丙"}, "C": "戊"})", "C", "戊"},             // and do not hide the next key
      {R"({"D": 1, "E": true, "F": null, "G": "己"})", "D", "D"},  // numbers are no texts
      {R"({"H": "庚", "I": )", "H", "H"},                          // cut short
      {R"({"J": "辛"} trailing)", "J", "J"},                       // trailing bytes
      {R"(["K", "壬"])", "K", "K"},                                // not an object
      {"{\"L\": \"\\u7678\\n\"}", "L", "癸\n"},                    // escapes
  };
  hesha::test::TempDir dir;
  for (const auto& c : cases) {
    std::ofstream(dir.path() / "zh-Hans.json", std::ios::trunc) << c.file;
    setLocalizationDirectory(dir.path());
    EXPECT_EQ(localized(c.key), c.shown) << c.file;
  }
  // A part's file overrides the main table's text for the same key.
  std::ofstream(dir.path() / "zh-Hans.json", std::ios::trunc) << R"({"M": "主", "O": "留"})";
  std::filesystem::create_directory(dir.path() / "zh-Hans");
  std::ofstream(dir.path() / "zh-Hans" / "part.json") << R"({"M": "部分"})";
  setLocalizationDirectory(dir.path());
  EXPECT_EQ(localized("M"), "部分");
  EXPECT_EQ(localized("O"), "留");
  setLocalizationDirectory(hesha::test::resourcesDir() / "l10n");
}

// The language comes from the locale variables' text, LC_ALL first, then
// LC_MESSAGES, then LANG; an empty one counts as unset. Whether the machine
// has the locale's data installed plays no part.
TEST(LocalizationTest, TheEnvironmentsLocaleVariablesChooseTheLanguage) {
  const char* const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : names)
    saved[name] = std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt;
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    const char* language;
  };
  const Case cases[] = {
      {"en_US.UTF-8", nullptr, nullptr, "en"},
      {nullptr, nullptr, "en_US.UTF-8", "en"},
      {nullptr, nullptr, "en", "en"},
      {nullptr, "en_GB.UTF-8", "zh_CN.UTF-8", "en"},
      {"", "", "en_US.UTF-8", "en"},
      {"C", nullptr, "en_US.UTF-8", "zh-Hans"},
      {"zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "zh-Hans"},
      {nullptr, nullptr, "de_DE.UTF-8", "zh-Hans"},
      {nullptr, nullptr, "C.UTF-8", "zh-Hans"},
      {nullptr, nullptr, nullptr, "zh-Hans"},
  };
  for (const auto& c : cases) {
    const char* values[] = {c.all, c.messages, c.lang};
    for (int i = 0; i < 3; ++i)
      if (values[i])
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
    EXPECT_EQ(languageOfEnvironment(), c.language)
        << (c.all ? c.all : "-") << " / " << (c.messages ? c.messages : "-") << " / " << (c.lang ? c.lang : "-");
  }
  for (const auto& [name, value] : saved)
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
}
