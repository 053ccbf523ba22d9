#include "src/app/UserCenterLists.h"

#include "platform/ui/class_registry.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/FavoriteViewController.h"
#include "src/app/MessageBoxViewController.h"

void registerUserCenterListScreens() {
  registerUserCenterListViewClasses();
  // Both load their own interface file whatever the caller names.
  auto& registry = ScreenRegistry::shared();
  registry.add(MessageBoxViewController::kClassName,
               [](const std::string&) { return std::make_shared<MessageBoxViewController>(); });
  registry.add(FavoriteViewController::kClassName,
               [](const std::string&) { return std::make_shared<FavoriteViewController>(); });
}

void registerUserCenterListViewClasses() {
  auto& classes = platform::ui::ClassRegistry::shared();
  // The toolkit may know the table already; its own registration then stands.
  if (!classes.contains("TableView")) classes.add<platform::ui::TableView>("TableView");
}
