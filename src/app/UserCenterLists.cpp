/*
 * Adds the message box and favourites screens to the shared screen registry; each factory makes a
 * new controller and ignores the interface-file name it is handed.
 */
#include "src/app/UserCenterLists.h"

#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/FavoriteViewController.h"
#include "src/app/MessageBoxViewController.h"

void registerUserCenterListScreens() {
  // Both load their own interface file whatever the caller names.
  auto& registry = ScreenRegistry::shared();
  registry.add(MessageBoxViewController::kClassName,
               [](const std::string&) { return std::make_shared<MessageBoxViewController>(); });
  registry.add(FavoriteViewController::kClassName,
               [](const std::string&) { return std::make_shared<FavoriteViewController>(); });
}
