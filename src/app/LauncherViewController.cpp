/*
 * Builds the launcher screen around a LauncherView grid restored from the user defaults, and acts
 * as that grid's delegate. loadView reads the stored immovable-item count and the stored pages,
 * hands both to the grid, and marks the screen ready. Only after that does a tapped tile report
 * its tag and push a screen that the ScreenRegistry makes from the tile's controller name. The
 * edit-mode callbacks swap the right bar item between a Done button that ends editing and a "more"
 * button that toggles the side menu's right view. An optional inner navigation controller with an
 * overlay can be set and is faded away by closeView, while the static helpers read, write and
 * clear the stored record.
 */
#include "src/app/LauncherViewController.h"

#include <nlohmann/json.hpp>

#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/store/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/side_menu_deck.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/AdvertisementViewController.h"

namespace ui = platform::ui;
using platform::base::Color;
using platform::base::Record;
using platform::base::Rect;
using platform::store::UserDefaults;

LauncherViewController::LauncherViewController() : BasicViewController("") {}

// ---- loading ----

void LauncherViewController::loadView() {
  BasicViewController::loadView();
  // A missing key reads as zero immovable items.
  int64_t immovable = UserDefaults::standard()->integer(LauncherView::kImmovableKey).value_or(0);

  // The grid takes the bounds of the view that the base loadView has just made, so the base call
  // has to come first.
  launcherView_ = LauncherView::create(view()->bounds());
  launcherView_->setBackgroundColor(Color::rgba(234, 237, 250));
  launcherView_->setDeckView(ui::SideMenuDeck::deckOf(*this));
  launcherView_->setParent(sharedAs<ui::ViewController>());
  launcherView_->setDelegate(std::static_pointer_cast<LauncherViewDelegate>(sharedAs<LauncherViewController>()));
  setView(launcherView_);

  // The stored count goes on the grid before the pages, whose layout saves
  // the record: the count read must be the count written back.
  launcherView_->setNumberOfImmovableItems(immovable);
  // When no pages are stored, or the stored value is not an array, savedLauncherItems gives
  // nothing and the grid starts with an empty page list.
  launcherView_->setPages(savedLauncherItems().value_or(LauncherView::Pages{}), false);

  // The screens' own back item: the bar's default one would name the screen
  // below in the toolkit's blue, which the teal bar swallows.
  initNav(title());

  // Until this flag is set, launcherViewItemSelected ignores every tap.
  registryReady_ = true;
  auto& app = ui::Application::shared();
  // This is kept so that viewWillLayoutSubviews can tell when the screen width or the status bar
  // height has changed.
  statusBarFrame_ = {{0, 0}, {app.screenSize().width, app.statusBarHeight()}};
}

// Rebuilds tiles from the stored JSON, which is an array of pages, each an array of tile objects.
// A page entry that is not an array still yields an empty page, so the page count matches the
// stored array. For example, [[{…}], 5] gives two pages and the second is empty. Non-object tiles
// are dropped.
std::optional<LauncherView::Pages> LauncherViewController::savedLauncherItems() {
  auto stored = retrieveFromUserDefaults(LauncherView::kPagesKey);
  if (!stored || !stored->is_array()) return std::nullopt;
  LauncherView::Pages pages;
  for (const auto& storedPage : *stored) {
    LauncherView::Page page;
    if (storedPage.is_array()) {
      for (const auto& tile : storedPage) {
        if (!tile.is_object()) continue;
        // Reads one text field of the current tile by key.
        auto text = [&](const char* key) { return platform::base::textOf(tile, key); };
        bool deletable = platform::base::isTrueFlag(tile, "deletable");
        // Tiles without a version key use the older create overload, which has no iPadImage and no
        // controllerTitle.
        if (!tile.contains(LauncherView::kItemVersionKey)) {
          page.push_back(LauncherItem::create(text("title"), text("image"), text("controller"), text("controllerTag"),
                                              text("controllerState"), deletable));
        } else if (tile[LauncherView::kItemVersionKey] == 2) {
          page.push_back(LauncherItem::create(
              LauncherItem::Spec{text("title"), text("image"), text("iPadImage"), text("controller"),
                                 text("controllerTitle"), text("controllerTag"), text("controllerState"), deletable}));
        }
      }
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

// ---- appearing ----

void LauncherViewController::viewDidAppear(bool animated) {
  BasicViewController::viewDidAppear(animated);
  // The grid's own appear hook runs after the base's, and only once the grid exists.
  if (launcherView_) launcherView_->viewWillAppear();
}

void LauncherViewController::viewWillLayoutSubviews() {
  auto& app = ui::Application::shared();
  Rect now{{0, 0}, {app.screenSize().width, app.statusBarHeight()}};
  // If the frame is the same as last time, there is nothing to move.
  if (now == statusBarFrame_) return;
  if (innerNav_ && innerNav_->isViewLoaded()) {
    auto container = innerNav_->view();
    // The bounds are read before the animation, so the frame set inside it is the container's
    // current bounds.
    Rect bounds = container->bounds();
    auto bar = innerNav_->navigationBar();
    // The animation holds the container weakly, so a container closed in the meantime is skipped
    // rather than kept alive.
    std::weak_ptr<ui::NavigationController> weakNav = innerNav_;
    double height = now.size.height;
    ui::View::animate(
        0.3,
        [weakNav, bar, bounds, height] {
          auto nav = weakNav.lock();
          if (!nav) return;
          if (bar) {
            Rect f = bar->frame();
            // Only y changes, so the bar ends up right below a status bar of the new height.
            bar->setFrame({{f.origin.x, height}, f.size});
          }
          nav->view()->setFrame(bounds);
        },
        [weakNav](bool) {
          // A relayout is requested once the frames have settled.
          if (auto nav = weakNav.lock()) nav->view()->setNeedsLayout();
        });
  }
  // The new frame is stored even without a loaded inner container, so the next check compares
  // against the current bar.
  statusBarFrame_ = now;
}

// ---- rotation ----

void LauncherViewController::willRotateToInterfaceOrientation(int orientation) {
  // The orientation reaches the grid before the rotation, and the inner bar stays hidden, without
  // animation, until didRotate shows it again.
  if (launcherView_) launcherView_->setCurrentOrientation(orientation);
  if (innerNav_) innerNav_->setNavigationBarHidden(true, false);
}

void LauncherViewController::didRotateFromInterfaceOrientation(int) {
  if (innerNav_) innerNav_->setNavigationBarHidden(false, false);
  // The overlay is matched to the grid's new frame before the grid lays its tiles out again.
  if (overlayView_ && launcherView_) overlayView_->setFrame(launcherView_->frame());
  if (launcherView_) launcherView_->layoutLauncher();
}

// ---- a tapped tile ----

void LauncherViewController::launcherViewItemSelected(LauncherItem& item) {
  if (!registryReady_) return;
  // A tile in state "B" only shows the maintenance alert; it sends no report and opens no screen.
  if (item.controllerstate() == "B") {
    ExamplesOfobjects::showMessageAlert(AlertText::key(kMaintenanceMessage));
    return;
  }
  // The click is reported before the screen is made, so a tile whose controller name is not
  // registered is still counted.
  reportTagClass(item.controllertag());
  auto screen = ScreenRegistry::shared().create(item.controllerStr());
  if (!screen) return;
  screen->setTitle(item.controllerTitle());
  // The screen is pushed, animated, on the outer navigation controller; without one, the screen is
  // made and then dropped.
  if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void LauncherViewController::reportTagClass(const std::string& tag) {
  // The method name comes from the app config, and the null completion means the reply goes
  // nowhere.
  Record parameters = {{"appId", tag}, {"deviceId", LocalCfg::getUUID_MD5()}};
  Account::postRequestInfo(parameters, appConfig().getUserClickCount(), nullptr);
}

// ---- edit mode ----

void LauncherViewController::launcherViewDidBeginEditing(LauncherView&) {
  auto done = ui::Button::create(ui::ButtonType::Custom);
  done->setBackgroundImage(platform::render::imageNamed("main_done"));
  done->setTitle(ui::localized("Done"));
  done->setTitleColor(Color::white());
  // The Done button has a fixed 58 x 32 frame at (200, 10), and its target holds the grid weakly,
  // so the bar item does not keep a released grid alive.
  done->setFrame({{200, 10}, {58, 32}});
  std::weak_ptr<LauncherView> grid = launcherView_;
  done->addTarget(
      grid,
      [grid](ui::Control&, const ui::Event*) {
        // Once the grid is gone, the tap does nothing.
        if (auto view = grid.lock()) view->endEditing();
      },
      ui::ControlEvent::TouchUpInside);
  auto item = ui::BarButtonItem::withCustomView(done);
  item->setStyle(ui::BarButtonStyle::Plain);
  navigationItem().setRightBarButtonItem(item);
}

void LauncherViewController::launcherViewDidEndEditing(LauncherView&) {
  auto more = ui::Button::create(ui::ButtonType::System);
  more->setFrame({{0, 0}, {30, 30}});
  more->setBackgroundImage(platform::render::imageNamed("more"));
  std::weak_ptr<LauncherViewController> weak = sharedAs<LauncherViewController>();
  more->addTarget(
      weak,
      [weak](ui::Control&, const ui::Event*) {
        auto self = weak.lock();
        if (!self) return;
        // The deck is looked up at tap time rather than when the button is made; outside a deck,
        // the tap does nothing.
        if (auto deck = ui::SideMenuDeck::deckOf(*self)) deck->toggleRightView();
      },
      ui::ControlEvent::TouchUpInside);
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(more));
}

// ---- the inner container ----

void LauncherViewController::setLauncherNavigationController(std::shared_ptr<ui::NavigationController> nav,
                                                             std::shared_ptr<ui::View> overlay) {
  innerNav_ = std::move(nav);
  overlayView_ = std::move(overlay);
  // The top view controller is taken only here, so a later push on the inner container leaves
  // currentViewController_ as it was.
  currentViewController_ = innerNav_ ? innerNav_->topViewController() : nullptr;
}

// Fades and shrinks the inner container's top view, and the overlay, over 0.3 s. Afterwards it
// removes the container's view, drops the container and calls the parent's appearance methods by
// hand, both unanimated. Nothing happens without a container or while the top view is not loaded.
void LauncherViewController::closeView() {
  if (!innerNav_) return;
  auto top = innerNav_->topViewController();
  if (!top || !top->isViewLoaded()) return;
  auto topView = top->view();
  // The transform is reset first, so the shrink starts from full size even if an earlier transform
  // was left on the view.
  topView->setTransform(ui::Transform::identity());
  std::weak_ptr<LauncherViewController> weak = sharedAs<LauncherViewController>();
  auto overlay = overlayView_;
  ui::View::animate(
      0.3, 0, {ui::AnimationCurve::EaseOut},
      [topView, overlay] {
        topView->setAlpha(0);
        // A tiny nonzero scale keeps the transform invertible, which a scale of exactly zero would
        // not.
        topView->setTransform(ui::Transform::scale(0.00001, 0.00001));
        if (overlay) overlay->setAlpha(0);
      },
      [weak](bool) {
        auto self = weak.lock();
        // A released screen, or a container already reset by an earlier close, stops here.
        if (!self || !self->innerNav_) return;
        if (self->innerNav_->isViewLoaded()) self->innerNav_->view()->removeFromSuperview();
        self->innerNav_.reset();
        self->currentViewController_.reset();
        if (auto parent = self->parentViewController()) {
          parent->viewWillAppear(false);
          parent->viewDidAppear(false);
        }
      });
}

// ---- the stored record ----

std::optional<Record> LauncherViewController::retrieveFromUserDefaults(const std::string& key) {
  return UserDefaults::standard()->record(key);
}

void LauncherViewController::saveToUserDefaults(const Record& value, const std::string& key) {
  auto defaults = UserDefaults::standard();
  // A null record is the way to delete a key.
  if (value.is_null()) {
    defaults->remove(key);
  } else {
    defaults->setRecord(key, value);
  }
  // The defaults are synchronised straight after each write or removal.
  defaults->synchronize();
}

bool LauncherViewController::hasSavedLauncherItems() {
  // This is true whenever the key exists, whatever its content; savedLauncherItems may still give
  // nothing for a value that is not an array.
  return UserDefaults::standard()->contains(LauncherView::kPagesKey);
}

void LauncherViewController::clearSavedLauncherItems() {
  auto defaults = UserDefaults::standard();
  defaults->remove(LauncherView::kPagesKey);
  // The immovable count is cleared together with the pages, so a fresh grid does not inherit a
  // count meant for pages it no longer has.
  defaults->remove(LauncherView::kImmovableKey);
  defaults->synchronize();
}

std::shared_ptr<platform::render::Image> LauncherViewController::defaultImage() {
  // The image is drawn once and shared by every call. It is sized in pixels as points times screen
  // scale, for example 40 x 26 at scale 2, while the rects use the 20 x 13 point size. Rows 3–4
  // and 8–9 are left unfilled.
  static std::shared_ptr<platform::render::Image> image = [] {
    double scale = ui::Application::shared().screenScale();
    auto made = platform::render::Image::create(int(20 * scale), int(13 * scale), scale);
    platform::render::Canvas canvas(made);
    for (double y : {0.0, 5.0, 10.0}) canvas.fillRect({{0, y}, {20, 1}}, Color::rgba(0, 0, 0));
    for (double y : {1.0, 6.0, 11.0}) canvas.fillRect({{0, y}, {20, 2}}, Color::white());
    return made;
  }();
  return image;
}

void registerLauncherScreens() {
  // Both screens become creatable by class name, which is how tiles' controller names are
  // resolved.
  ScreenRegistry::shared().add<LauncherViewController>("LauncherViewController");
  ScreenRegistry::shared().add<AdvertisementViewController>("AdvertisementViewController");
}
