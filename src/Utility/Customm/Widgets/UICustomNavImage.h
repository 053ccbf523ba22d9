#pragma once
// The navigation bar's look: its background picture and the title style of
// every bar in the app, and the wrapper that puts a page into a navigation
// controller of its own for modal presentation. Main thread only.
#include <memory>

namespace platform::render {
class Image;
}
namespace platform::ui {
class NavigationController;
class ViewController;
}  // namespace platform::ui

class UICustomNavImage {
 public:
  // The picture, scaled to 320 by 44 (below 7.0) or 320 by 64, becomes the
  // background of nav's bar; every bar's title becomes "Helvetica" 18 with a
  // soft white shadow, white when whiteTitles, else blue (0, 108, 227).
  static void changeNavigationImg(const std::shared_ptr<platform::ui::NavigationController>& nav,
                                  const std::shared_ptr<platform::render::Image>& image, bool whiteTitles);
  // The bar picture of this system version: "TabBar_main" below 7.0, else "TabBar_main_ios7".
  static std::shared_ptr<platform::render::Image> barImage();
  // A new navigation controller (makeMainNavigationController) with page as
  // its root, white titles and the bar picture; the caller presents it.
  static std::shared_ptr<platform::ui::NavigationController> addNavgationWithPushPage(
      std::shared_ptr<platform::ui::ViewController> page);
};
