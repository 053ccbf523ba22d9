#pragma once
// Opening a page from a side menu, or over the whole frame from a screen
// inside a tab container: the page goes on the main navigation controller
// (the application delegate's), never on a navigation controller nearer the
// caller. Class-level operations; main thread only. A null page (a screen
// that is not built) opens nothing, and the menu stays as it is.
#include <memory>

namespace platform::ui {
class SideMenuDeck;
class ViewController;
}  // namespace platform::ui

class UICustommPagePush {
 public:
  // Closes the open left menu, then pushes page without animation.
  static void pushLeftPage(const std::shared_ptr<platform::ui::ViewController>& page,
                           const std::shared_ptr<platform::ui::SideMenuDeck>& deck);
  // Closes the open right menu, then pushes page without animation.
  static void pushRightPage(const std::shared_ptr<platform::ui::ViewController>& page,
                            const std::shared_ptr<platform::ui::SideMenuDeck>& deck);
  // Pushes page with animation, covering the whole frame.
  static void pushMainPage(const std::shared_ptr<platform::ui::ViewController>& page);
};
