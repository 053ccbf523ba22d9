#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/localization.h"
#include "tests/support/test_env.h"

using namespace platform::ui;

TEST(LocalizationTest, LooksUpTheCurrentLanguageAndShowsMissingKeysAsThemselves) {
  hesha::test::TempDir dir;
  std::ofstream(dir.path() / "zh-Hans.json") << R"({"Back": "返回", "OK": "确定"})";
  std::ofstream(dir.path() / "en.json") << R"({"Back": "Back"})";
  setLocalizationDirectory(dir.path());
  EXPECT_EQ(currentLanguage(), "zh-Hans");
  EXPECT_EQ(localized("Back"), "返回");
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
