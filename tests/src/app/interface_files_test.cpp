// Every interface file in resources/ui/ loads against its screen: a missing
// or unknown outlet or action, an unknown class or a type mismatch fails here
// rather than when a user opens the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/ui/nib.h"
#include "platform/ui/view_controller.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/startup/AllScreens.h"
#include "tests/src/app/support/app_test_env.h"

namespace {

class InterfaceFilesTest : public hesha::test::AppTest {};

TEST_F(InterfaceFilesTest, EveryInterfaceFileLoadsAgainstItsScreen) {
  registerAllScreens();
  auto& registry = ScreenRegistry::shared();
  int checked = 0;
  std::set<std::string> withoutScreen;
  for (auto& entry : std::filesystem::directory_iterator(hesha::test::resourcesDir() / "ui")) {
    if (entry.path().extension() != ".json") continue;
    auto name = entry.path().stem().string();
    if (!registry.contains(name)) {
      withoutScreen.insert(name);
      continue;
    }
    auto screen = registry.create(name, name);
    ASSERT_NE(screen, nullptr) << name;
    screen->view();
    EXPECT_EQ(screen->loadError(), "") << name;
    ++checked;
  }
  EXPECT_GT(checked, 0);
  // A file that belongs to no screen holds only cells, which their screens
  // load themselves: each prototype builds and fills its own outlets.
  for (auto& name : withoutScreen) {
    platform::ui::NibOwner nobody;
    auto cells = platform::ui::Nib::load(name, nobody);
    if (!cells.ok() || cells.nib->root() || cells.nib->prototypeIds().empty()) {
      ADD_FAILURE() << name << ".json has no screen registered under its name " << cells.error;
      continue;
    }
    for (const auto& id : cells.nib->prototypeIds())
      EXPECT_EQ(cells.nib->instantiatePrototype(id).error, "") << name << " " << id;
  }
}

}  // namespace
