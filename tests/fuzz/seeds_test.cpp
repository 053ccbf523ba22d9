// The screen target's replay must open every screen: each registered screen
// has a seed named after it.
#include <gtest/gtest.h>

#include <filesystem>

#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/startup/AllScreens.h"

TEST(ScreenRepliesSeeds, EveryRegisteredScreenHasOne) {
  registerAllScreens();
  const std::filesystem::path corpus = std::filesystem::path(HESHA_SOURCE_DIR) / "tests/fuzz/corpus/screen_replies";
  auto names = ScreenRegistry::shared().names();
  EXPECT_GT(names.size(), 50u);
  for (const auto& name : names) EXPECT_TRUE(std::filesystem::exists(corpus / name)) << name;
}
