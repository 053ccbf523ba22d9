/*
 * Sets the look of navigation bars: a background picture on one controller's bar, and a title
 * style written into the bar class's defaults so that it reaches bars across the app.
 * addNavgationWithPushPage wraps a page in a new controller, then applies white titles and the bar
 * picture that barImage picks for the running system.
 */
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"

#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "src/Utility/Customm/Widgets/MainNavigationController.h"

using platform::base::Color;
using platform::ui::Application;
using platform::ui::NavigationBar;
using platform::ui::TitleTextAttributes;

namespace {

// True when the running system is at least "7.0"; barImage chooses its picture by it.
bool modernBars() { return Application::shared().systemVersionAtLeast("7.0"); }

void setTitleStyle(bool whiteTitles) {
  TitleTextAttributes attributes;
  // White, or opaque blue (0, 108, 227 out of 255) when whiteTitles is false.
  attributes.color = whiteTitles ? Color::white() : Color{0, 108.0 / 255, 227.0 / 255, 1};
  attributes.shadowColor = Color{1, 1, 1, 0.8};
  attributes.shadowOffset = {0, 0};
  attributes.font = platform::render::Font::named("Helvetica", 18);
  NavigationBar::setDefaultTitleTextAttributes(attributes);
}

// The bar stretches its background over itself (and over the status bar when
// joined to it); the picture is handed over at the bar's own size.
std::shared_ptr<platform::render::Image> barSized(const std::shared_ptr<platform::render::Image>& image) {
  return image;
}

}  // namespace

void UICustomNavImage::changeNavigationImg(const std::shared_ptr<platform::ui::NavigationController>& nav,
                                           const std::shared_ptr<platform::render::Image>& image, bool whiteTitles) {
  // With a null nav only the title style changes, and that change still reaches every bar.
  if (nav) nav->navigationBar()->setBackgroundImage(barSized(image));
  setTitleStyle(whiteTitles);
}

std::shared_ptr<platform::render::Image> UICustomNavImage::barImage() {
  return platform::render::imageNamed(modernBars() ? "TabBar_main_ios7" : "TabBar_main");
}

std::shared_ptr<platform::ui::NavigationController> UICustomNavImage::addNavgationWithPushPage(
    std::shared_ptr<platform::ui::ViewController> page) {
  auto nav = makeMainNavigationController(std::move(page));
  // The title defaults are set before the new bar gets its background.
  setTitleStyle(true);
  nav->navigationBar()->setBackgroundImage(barSized(barImage()));
  return nav;
}
