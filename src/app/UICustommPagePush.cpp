/*
 * Pushes pages onto the navigation controller held by the main delegate, closing a side menu first
 * for the left and right variants.
 */
#include "src/app/UICustommPagePush.h"

#include "platform/ui/navigation_controller.h"
#include "platform/ui/side_menu_deck.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/app/AppDelegate.h"

namespace {

// Null when there is no main delegate; callers then push nothing.
std::shared_ptr<platform::ui::NavigationController> mainNavigation() {
  auto delegate = ExamplesOfobjects::getMainDelegate();
  return delegate ? delegate->getMianNav() : nullptr;
}

}  // namespace

void UICustommPagePush::pushLeftPage(const std::shared_ptr<platform::ui::ViewController>& page,
                                     const std::shared_ptr<platform::ui::SideMenuDeck>& deck) {
  if (!page) return;
  // The menu is toggled before the push; with a null deck only the push happens.
  if (deck) deck->toggleLeftView();
  if (auto nav = mainNavigation()) nav->pushViewController(page, false);
}

void UICustommPagePush::pushRightPage(const std::shared_ptr<platform::ui::ViewController>& page,
                                      const std::shared_ptr<platform::ui::SideMenuDeck>& deck) {
  if (!page) return;
  if (deck) deck->toggleRightView();
  if (auto nav = mainNavigation()) nav->pushViewController(page, false);
}

void UICustommPagePush::pushMainPage(const std::shared_ptr<platform::ui::ViewController>& page) {
  if (!page) return;
  if (auto nav = mainNavigation()) nav->pushViewController(page, true);
}
