/*
 * Implements the ScreenServices interface on the UI toolkit and installs it for the core through
 * setScreenServices. Most methods return without effect when their screen or view is null;
 * otherwise they create, show or style toolkit views. Navigation goes through mainNavigation,
 * which asks the injected lookup first and falls back to a breadth-first search from the root view
 * controller. The login page is made by name through the screen registry, so both login methods do
 * nothing when it creates nothing for kLoginScreen.
 */
#include "src/Utility/Customm/Widgets/ToolkitScreenServices.h"


#include <cmath>
#include <cstdlib>
#include <deque>

#include "platform/base/log.h"
#include "platform/device/open_url.h"
#include "platform/render/image.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/badge_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"

using platform::base::Rect;
using platform::ui::Application;
using platform::ui::NavigationController;
using platform::ui::ViewController;

ScreenServicesImpl::ScreenServicesImpl(MainNavigationLookup mainNavigation) : lookup_(std::move(mainNavigation)) {}

// The search is breadth first, so a navigation controller near the root wins over a deeper one. It
// returns null when there is no root or no navigation controller under it.
std::shared_ptr<NavigationController> ScreenServicesImpl::findMainNavigation() {
  auto root = Application::shared().rootViewController();
  std::deque<std::shared_ptr<ViewController>> queue;
  if (root) queue.push_back(root);
  while (!queue.empty()) {
    auto screen = queue.front();
    queue.pop_front();
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(screen)) return nav;
    for (const auto& child : screen->childViewControllers()) queue.push_back(child);
  }
  return nullptr;
}

std::shared_ptr<NavigationController> ScreenServicesImpl::mainNavigation() const {
  // An empty lookup, or one that returns null, falls back to the search.
  if (lookup_) {
    if (auto nav = lookup_()) return nav;
  }
  return findMainNavigation();
}

// ---- alerts ----

void ScreenServicesImpl::showAlert(AlertRequest request) {
  using platform::ui::localized;
  std::string cancel;
  std::vector<std::string> others;
  // The first button becomes the cancel button and the rest become other buttons, all localized.
  // With no buttons the cancel title stays empty.
  for (size_t i = 0; i < request.buttons.size(); ++i) {
    if (i == 0)
      cancel = localized(request.buttons[i]);
    else
      others.push_back(localized(request.buttons[i]));
  }
  // The title is always localized; the message only when it is marked as a key.
  auto alert = std::make_shared<platform::ui::AlertView>(
      localized(request.title), request.message.isKey ? localized(request.message.text) : request.message.text,
      std::weak_ptr<platform::ui::AlertViewDelegate>{}, cancel, others);
  // The tag is what isAlertShowing later matches this alert by.
  alert->setTag(request.tag);
  // Without onButton no handler is set, so a button press reaches no code here.
  if (request.onButton) {
    alert->setHandler(
        [onButton = std::move(request.onButton)](platform::ui::AlertView&, int index) { onButton(index); });
  }
  alert->show();
}

// This checks only the alerts the toolkit reports as visible, and is true if any of them has the
// tag.
bool ScreenServicesImpl::isAlertShowing(int tag) const {
  for (const auto& alert : platform::ui::AlertView::visibleAlerts())
    if (alert->tag() == tag) return true;
  return false;
}

// ---- pages ----

void ScreenServicesImpl::pushLoginPage() {
  auto login = ScreenRegistry::shared().create(kLoginScreen);
  if (!login) return;
  auto nav = mainNavigation();
  // With no navigation controller a warning is logged and the page just created is dropped.
  if (!nav) {
    platform::base::logWarning("ScreenServices: no navigation controller to open the login page on");
    return;
  }
  nav->pushViewController(login, true);
}

void ScreenServicesImpl::presentLoginPage(const ScreenRef& over) {
  if (!over) return;
  auto login = ScreenRegistry::shared().create(kLoginScreen);
  if (!login) return;
  // The page is presented inside the wrapper that addNavgationWithPushPage returns, not on its
  // own.
  over->presentViewController(UICustomNavImage::addNavgationWithPushPage(login), true);
}

void ScreenServicesImpl::popScreen(const ScreenRef& screen) {
  if (!screen) return;
  // This pops the top of the screen's navigation stack, which need not be the screen itself. A
  // screen outside a navigation controller is left alone.
  if (auto nav = screen->navigationController()) nav->popViewControllerAnimated(true);
}

bool ScreenServicesImpl::openURL(const std::string& address) { return platform::device::openURL(address); }

platform::base::Size ScreenServicesImpl::mainScreenPixelSize() const {
  auto& app = Application::shared();
  auto size = app.screenSize();
  // The size in points is multiplied by the scale: 375 by 667 points at scale 2 gives 750 by 1334
  // pixels.
  return {size.width * app.screenScale(), size.height * app.screenScale()};
}

// ---- views ----

void ScreenServicesImpl::addMapButton(const ScreenRef& screen, MapButtonRequest request) {
  if (!screen) return;
  auto button = platform::ui::Button::create(platform::ui::ButtonType::Custom);
  button->setFrame(request.frame);
  button->setBackgroundImage(platform::render::imageNamed(request.imageName));
  if (request.action) {
    // The screen is the target: the button does nothing once it has gone.
    button->addTarget(
        std::weak_ptr<const void>(screen),
        [action = std::move(request.action)](platform::ui::Control&, const platform::ui::Event*) { action(); },
        platform::ui::ControlEvent::TouchUpInside);
  }
  screen->view()->addSubview(button);
}

void ScreenServicesImpl::addLine(const ScreenRef& screen, Rect frame, platform::base::Color color) {
  if (!screen) return;
  // The line is a label with no text, seen only through its background colour.
  auto line = platform::ui::makeView<platform::ui::Label>(frame);
  line->setBackgroundColor(color);
  screen->view()->addSubview(line);
}

BadgeViews ScreenServicesImpl::makeBadge(Rect containerFrame) {
  // Whole points, as the badge's container is drawn on the bar.
  Rect integral{std::floor(containerFrame.origin.x), std::floor(containerFrame.origin.y),
                std::ceil(containerFrame.maxX()) - std::floor(containerFrame.origin.x),
                std::ceil(containerFrame.maxY()) - std::floor(containerFrame.origin.y)};
  // The integral frame still covers the original: x 10.4 with width 20.3 becomes x 10 with width
  // ceil(30.7) - 10 = 21.
  auto container = platform::ui::makeView<platform::ui::View>(integral);
  // The pair holds the container for the caller to place and the badge that setBadgeText later
  // changes.
  auto badge = platform::ui::BadgeView::attach(container, platform::ui::BadgeAlignment::Center);
  return {container, badge};
}

void ScreenServicesImpl::setBadgeText(const ViewRef& badge, const std::string& text) {
  // A view that is not a badge view is ignored.
  if (auto view = std::dynamic_pointer_cast<platform::ui::BadgeView>(badge)) view->setBadgeText(text);
}

void ScreenServicesImpl::setBorder(const ViewRef& view, const BorderStyle& style) {
  if (!view) return;
  view->setCornerRadius(style.cornerRadius);
  view->setBorderColor(style.borderColor);
  view->setBorderWidth(style.borderWidth);
  view->setMasksToBounds(style.masksToBounds);
}

void installToolkitScreenServices(ScreenServicesImpl::MainNavigationLookup mainNavigation) {
  // Each call makes a new instance that holds the given lookup.
  setScreenServices(std::make_shared<ScreenServicesImpl>(std::move(mainNavigation)));
}
