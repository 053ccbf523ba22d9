/*
 * Builds and runs the launcher grid: pages of LauncherItem tiles inside a scroll view, under an
 * advert banner and an optional bus favourites strip. layoutItems places every tile from the
 * layout settings and, while itemsAdded_ is false (at first and after each setPages), wires each
 * tile's touch events to the item* handlers through weak references. A touch-down starts a hold
 * timer that enters edit mode. From then on touchesMoved drives moveTile, which reorders pages_,
 * renumbers the stored home-tile positions and lets organizePages push overflow onward, while
 * animateItems keeps movable tiles pulsing until endEditing. pages_, immovable_ and draggingItem_
 * are shared by layout, moves, deletion and saving, and savePages writes them to the user
 * defaults.
 */
#include "src/app/LauncherView.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/store/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/side_menu_deck.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "platform/ui/touch.h"
#include "platform/ui/view_controller.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/AdvertisementViewController.h"
#include "src/app/BusCollectionOption.h"
#include "src/roles/StoredKeys.h"

namespace ui = platform::ui;
using platform::base::Point;
using platform::base::Record;
using platform::base::Rect;

namespace {

// Empty text when the config names no main-page file, so lookups then go to a table named by the
// empty string.
std::string mainPageTable() { return appConfig().getMainPageSqliteFile().value_or(""); }

// Reads a stored number: a missing value or one std::stoll cannot parse gives 0, and only leading
// digits count, so "1x" reads as 1.
int64_t toInteger(const std::optional<std::string>& text) {
  if (!text) return 0;
  try {
    return std::stoll(*text);
  } catch (...) {
    return 0;
  }
}

// Slot a drag is given when the finger is above or left of the grid; it is at least as large as
// any page's tile count, so moveTile treats it as past the end.
constexpr int64_t kPastEveryPage = std::numeric_limits<int32_t>::max();
// Set in the key-value table once the strip's explanation has been shown.

}  // namespace

// ---- creation ----

std::shared_ptr<LauncherView> LauncherView::create(const Rect& frame) {
  auto view = std::make_shared<LauncherView>(frame);
  // init hands out sharedAs<LauncherView>() as the scroll view's delegate, so it runs only once
  // the grid is owned by the shared_ptr.
  view->init();
  return view;
}

LauncherView::LauncherView(const Rect& frame) : ui::View(frame) {}

void LauncherView::init() {
  setupCurrentViewLayoutSettings();
  auto& app = ui::Application::shared();
  auto screen = app.screenSize();
  // Systems older than 7.0 get the older background image; either one fills the screen less 64
  // points of height.
  bool before7 = !app.systemVersionAtLeast("7.0");
  background_ = std::make_shared<ui::ImageView>(
      platform::render::imageNamed(before7 ? "Home_main_background" : "Home_main_background_ios7"));
  background_->setFrame({{0, 0}, {screen.width, screen.height - 64}});
  addSubview(background_);

  scrollView_ = std::make_shared<LauncherScrollView>();
  scrollView_->setFrame({{0, 0}, bounds().size});
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setAlwaysBounceVertical(true);
  scrollView_->setScrollsToTop(false);
  scrollView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
  scrollView_->setMultipleTouchEnabled(false);
  // The grid itself receives the scroll view's callbacks.
  scrollView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(sharedAs<LauncherView>()));
  addSubview(scrollView_);
}

void LauncherView::setupCurrentViewLayoutSettings() {
  // Tablet: orientations 3 and 4 count as landscape (5 columns × 4 rows of 112-point tiles); every
  // other orientation gives 4 × 5 of 122 points.
  if (LauncherItem::tabletIdiom()) {
    bool landscape = orientation_ == 3 || orientation_ == 4;
    minX_ = 58;
    minY_ = 30;
    paddingX_ = landscape ? 80 : 50;
    paddingY_ = landscape ? 30 : 50;
    columnCount_ = landscape ? 5 : 4;
    rowCount_ = landscape ? 4 : 5;
    itemWidth_ = itemHeight_ = landscape ? 112 : 122;
  } else {
    // Phone: four 80-point columns with no margins or padding. Resetting minX_ and rowCount_ here
    // matters, because layoutItems advances both as it goes.
    minX_ = minY_ = paddingX_ = paddingY_ = 0;
    columnCount_ = 4;
    rowCount_ = 0;
    itemWidth_ = itemHeight_ = 80;
  }
}

// layoutItems does not use this limit; it caps each page only in organizePages.
int LauncherView::maxItemsPerPage() const { return LauncherItem::tabletIdiom() ? 20 : 30; }

void LauncherView::setCurrentOrientation(int orientation) {
  // Unknown, face up and face down say nothing about the layout.
  if (orientation == orientation_ || orientation == 0 || orientation == 5 || orientation == 6) return;
  // Only stored: the layout changes on the next layoutItems, which reads orientation_ again.
  orientation_ = orientation;
}

// ---- pages ----

void LauncherView::setPages(Pages pages, bool animated) {
  // Equal pages change nothing; otherwise the old tiles leave the scroll view and itemsAdded_ is
  // cleared so the next layout wires up the new ones.
  if (pages == pages_) return;
  for (const auto& page : pages_) {
    for (const auto& item : page) item->removeFromSuperview();
  }
  pages_ = std::move(pages);
  itemsAdded_ = false;
  layoutLauncherAnimated(animated);
}

void LauncherView::setPages(Pages pages, int64_t numberOfImmovableItems, bool animated) {
  setPages(std::move(pages), animated);
  // The count is stored after the layout and save that setPages starts have been requested.
  immovable_ = numberOfImmovableItems;
}

void LauncherView::layoutLauncher() { layoutLauncherAnimated(false); }

void LauncherView::layoutLauncherAnimated(bool animated) {
  // The animation block holds the grid weakly, so a grid released meanwhile is neither laid out
  // nor saved.
  std::weak_ptr<LauncherView> weak = sharedAs<LauncherView>();
  ui::View::animate(animated ? kLayoutSeconds : 0, [weak] {
    if (auto self = weak.lock()) {
      self->layoutItems();
      self->savePages();
    }
  });
}

// Relayout without saving, used after drags, drops and deletions.
void LauncherView::animateLayout() {
  std::weak_ptr<LauncherView> weak = sharedAs<LauncherView>();
  ui::View::animate(kLayoutSeconds, [weak] {
    if (auto self = weak.lock()) self->layoutItems();
  });
}

bool LauncherView::showsBusStrip() const {
  if (!ExamplesOfobjects::getUserLogin()) return false;
  // A missing or unparsable showBusData reads as 0 and hides the strip.
  if (toInteger(appKeyValues().get("showBusData")) != 1) return false;
  // The bus tile must be in service.
  return appStore().getFileData(mainPageTable(), "101", 1).value_or("") == "A";
}

void LauncherView::setContentHeight(int rows) {
  // Rows of tiles plus the banner, the strip if it shows, and 40 points more.
  scrollView_->setContentSize({scrollView_->frame().size.width, rows * itemHeight_ + topBand() + 40});
}

void LauncherView::layoutItems() {
  double w = scrollView_->frame().size.width;
  // Settings are reset on every pass, because x, minX_ and rowCount_ are advanced below.
  setupCurrentViewLayoutSettings();
  bool strip = showsBusStrip();
  double band = kBannerHeight + (strip ? kStripHeight : 0);

  if (addBtn_) addBtn_->removeFromSuperview();
  // A fresh add button is made on every layout, replacing the one removed just above.
  addBtn_ = ui::Button::create(ui::ButtonType::Custom);
  addBtn_->setBackgroundImage(platform::render::imageNamed("mainpage_add"));
  scrollView_->addSubview(addBtn_);

  std::weak_ptr<LauncherView> weakSelf = sharedAs<LauncherView>();
  for (const auto& page : pages_) {
    double x = minX_, y = minY_;
    int n = 0;
    for (const auto& item : page) {
      ++n;
      double itemY = y + band;
      // After the first pass tiles are only moved back into their slots; the dragged one is
      // skipped so it stays under the finger.
      if (itemsAdded_) {
        if (item != draggingItem_) {
          item->setTransform(ui::Transform::identity());
          item->setFrame({{x, itemY}, {itemWidth_, itemHeight_}});
        }
      } else {
        item->setFrame({{x, itemY}, {itemWidth_, itemHeight_}});
        item->setDelegate(std::static_pointer_cast<LauncherItemDelegate>(sharedAs<LauncherView>()));
        item->layoutItem();
        item->removeAllTargets();
        std::weak_ptr<LauncherItem> weakItem = item;
        // Builds one handler per control event; it holds the grid and the tile weakly and calls
        // nothing once either is gone.
        auto on = [weakSelf, weakItem](void (LauncherView::*handler)(LauncherItem&)) {
          return [weakSelf, weakItem, handler](ui::Control&, const ui::Event*) {
            auto self = weakSelf.lock();
            auto tile = weakItem.lock();
            if (self && tile) ((*self).*handler)(*tile);
          };
        };
        item->addTarget(weakSelf, on(&LauncherView::itemTouchedDown), ui::ControlEvent::TouchDown);
        item->addTarget(weakSelf, on(&LauncherView::itemTouchedUpInside), ui::ControlEvent::TouchUpInside);
        item->addTarget(weakSelf, on(&LauncherView::itemTouchedUpOutside), ui::ControlEvent::TouchUpOutside);
        item->addTarget(weakSelf, on(&LauncherView::itemTouchCancelled), ui::ControlEvent::TouchCancel);
        scrollView_->addSubview(item);
      }
      if (item->closeButton()) item->closeButton()->setHidden(!editing_);
      // Wraps after every columnCount_-th tile. Phone example: tiles 1–3 step x by 80, and tile 4
      // resets x to 0, adds 80 to y and counts one row.
      if (n % columnCount_ != 0) {
        x += itemWidth_ + paddingX_;
      } else {
        x = minX_;
        y += itemHeight_ + paddingY_;
        ++rowCount_;
      }
    }
    // The add button sits in the slot after the last tile of the page. Example: phone, no strip, 5
    // tiles: x = 80 and y = 80, so the button is at (100, 245) and 45 points square.
    double addX = x + (itemWidth_ - 40) / 2 - (strip ? 10 : 0);
    double addY = y + (itemHeight_ - 20) / 2 - 10 + band;
    addBtn_->setFrame({{addX, addY}, {45, 45}});
    // Each page starts one scroll-view width further right; setupCurrentViewLayoutSettings resets
    // minX_ on the next pass.
    minX_ += w;
  }

  // rowCount_ counts full rows on all pages, plus one row for a partly filled last row.
  scrollView_->setContentSize({w, (rowCount_ + 1) * itemHeight_ + band + 40});

  if (editing_) {
    addBtn_->removeFromSuperview();
    addBtn_->setHidden(true);
  } else {
    // A button left at the exact origin is moved down to the top of the grid and made 62 points
    // square.
    if (addBtn_->frame().origin.x == 0 && addBtn_->frame().origin.y == 0) {
      addBtn_->setFrame({{5, band}, {62, 62}});
    }
    scrollView_->addSubview(addBtn_);
    addBtn_->setHidden(false);
  }
  itemsAdded_ = true;
}

// ---- banner and strip ----

void LauncherView::viewWillAppear() {
  // The layout comes first, so the banner and strip below are added above the tiles already in the
  // scroll view.
  layoutItems();
  addADpage();
}

void LauncherView::addADpage() {
  // controlAsk_ makes the banner, strip and explanation build only on the first appearance; the
  // strip's visibility is checked every time.
  if (controlAsk_) {
    controlAsk_ = false;
    addAdvertisementViewController();
    addBusCollectionPage();
    busCollectionOption();
  }
  isShowBusUI();
}

void LauncherView::addAdvertisementViewController() {
  if (!advertisement_) {
    advertisement_ = std::make_shared<AdvertisementViewController>();
  } else {
    // The controller is reused; only its view is taken out and added back with the screen's width
    // and the banner's height.
    advertisement_->view()->removeFromSuperview();
  }
  auto bannerView = advertisement_->view();
  bannerView->setFrame({{0, 0}, {ui::Application::shared().screenSize().width, kBannerHeight}});
  scrollView_->addSubview(bannerView);
}

void LauncherView::addBusCollectionPage() {
  if (busCollection_ && busCollection_->isViewLoaded()) busCollection_->view()->removeFromSuperview();
  // Every call makes a new strip controller by its registered name; when the registry returns
  // none, the strip and its ground are left out.
  busCollection_ = ScreenRegistry::shared().create("BusCollectionViewController");
  if (!busCollection_) return;
  auto stripView = busCollection_->view();
  stripView->setFrame({{10, 155}, {300, 126}});
  // The strip writes in white, for the home's weather card: here it gets a
  // ground of the card's deeper teal under it, not the grid's pale one.
  if (!stripBand_) {
    stripBand_ = std::make_shared<ui::View>();
    stripBand_->setBackgroundColor(kStripGround);
    stripBand_->setCornerRadius(6);
  }
  // As far down as the strip's lines go, short of the tiles below the band.
  const auto strip = stripView->frame();
  stripBand_->setFrame(
      {strip.x(), strip.y(), strip.width(), kBannerHeight + kStripHeight - kStripGroundGap - strip.y()});
  scrollView_->addSubview(stripBand_);
  scrollView_->addSubview(stripView);
  // Both start hidden; isShowBusUI shows them when showsBusStrip holds.
  stripView->setHidden(true);
  stripBand_->setHidden(true);
  // A recogniser that triggers nothing: it only lets a tap on the strip's
  // list close an open side menu first (see the touch filter).
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  tap->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(sharedAs<LauncherView>()));
  stripView->addGestureRecognizer(tap);
}

// The strip's explanation, made once unless it was already shown; hidden
// here, for whoever asks for it (getBusCollection) to show.
void LauncherView::busCollectionOption() {
  auto shown = appStore().getFileData(appConfig().getVersionMsgFile().value_or(""), kBusExplanationKey, 0);
  // A stored value that is not missing text means the explanation has been shown, so it is not
  // made again.
  if (shown && !platform::base::isMissingText(*shown)) return;
  if (busCollectionOption_) return;
  busCollectionOption_ = BusCollectionOption::create({0, 85, 320, 106});
  busCollectionOption_->setHidden(true);
  scrollView_->addSubview(busCollectionOption_);
}

void LauncherView::isShowBusUI() {
  const bool shows = showsBusStrip();
  // The strip's view is touched only once loaded, so checking visibility never loads it.
  if (busCollection_ && busCollection_->isViewLoaded()) busCollection_->view()->setHidden(!shows);
  if (stripBand_) stripBand_->setHidden(!shows);
}

void LauncherView::refreshData() {
  // Only a strip controller that implements BusCollectionRole is asked to reload.
  if (auto strip = std::dynamic_pointer_cast<BusCollectionRole>(busCollection_)) strip->askBusCollectionData();
}

void LauncherView::advertisementTimer(int start) {
  if (!advertisement_) return;
  // Values other than 1 and 0 do nothing.
  if (start == 1) advertisement_->startTimer();
  if (start == 0) advertisement_->stopTimer();
}

bool LauncherView::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) {
  auto view = touch.view();
  if (!view) return true;
  auto name = view->className();
  // Touches outside table cells always pass; a tap on a cell passes only when both side menus are
  // open.
  if (name != "TableViewCellContentView" && name != "TableViewCell") return true;
  auto deck = deck_.lock();
  if (!deck) return false;
  bool leftOpen = deck->isSideOpen(ui::DeckSide::Left);
  bool rightOpen = deck->isSideOpen(ui::DeckSide::Right);
  if (leftOpen && rightOpen) return true;
  if (leftOpen) {
    // An open side menu is closed and the tap is refused, so the first tap on the list only closes
    // the menu.
    deck->toggleLeftView();
    return false;
  }
  if (rightOpen) {
    deck->toggleRightView();
    return false;
  }
  // No side menu is open: the tap is refused.
  return false;
}

// ---- holding and edit mode ----

void LauncherView::cancelHold() {
  if (holdTimer_) holdTimer_->invalidate();
  holdTimer_.reset();
}

void LauncherView::itemTouchedDown(LauncherItem& item) {
  auto tile = item.sharedAs<LauncherItem>();
  if (!editing_) {
    // With editing switched off a touch-down starts no hold timer, so edit mode cannot begin.
    if (!editingAllowed_) return;
    cancelHold();
    std::weak_ptr<LauncherView> weak = sharedAs<LauncherView>();
    std::weak_ptr<LauncherItem> weakItem = tile;
    // One-shot timer; the grid and the tile are held weakly, so a tile removed before it fires is
    // ignored.
    holdTimer_ = platform::base::RunLoop::main().schedule(kHoldSeconds, false, [weak, weakItem] {
      auto self = weak.lock();
      auto held = weakItem.lock();
      if (self && held) self->itemHoldTimerFired(held);
    });
  } else if (!draggingItem_ && itemMovable(item)) {
    // In edit mode a touch-down picks the tile up at once, unless another tile is already being
    // dragged.
    pickUp(tile);
  }
}

void LauncherView::itemHoldTimerFired(const std::shared_ptr<LauncherItem>& item) {
  // The fired timer is released before edit mode starts, so cancelHold has nothing left to
  // invalidate.
  holdTimer_.reset();
  beginEditing();
  if (itemMovable(*item)) {
    item->setSelected(false);
    item->setHighlighted(false);
    pickUp(item);
  }
  // Scrolling stops so the finger moves the tile instead of the pages.
  scrollView_->setScrollEnabled(false);
}

void LauncherView::pickUp(const std::shared_ptr<LauncherItem>& item) {
  draggingItem_ = item;
  item->setDragging(true);
  // On top of the other tiles while it moves.
  scrollView_->addSubview(item);
  // dragging_ together with draggingItem_ is what touchesMoved requires before it moves anything.
  dragging_ = true;
}

void LauncherView::beginEditing() {
  // The add button goes even when edit mode is already on.
  if (addBtn_) addBtn_->removeFromSuperview();
  if (editing_) return;
  editing_ = true;
  setContentHeight(rowCount_);
  // Starts the pulse loop, which runs until editing_ is cleared.
  animateItems();
  if (auto d = delegate()) d->launcherViewDidBeginEditing(*this);
}

void LauncherView::schedulePulse() {
  if (pulseTimer_) pulseTimer_->invalidate();
  std::weak_ptr<LauncherView> weak = sharedAs<LauncherView>();
  pulseTimer_ = platform::base::RunLoop::main().schedule(kPulseSeconds, false, [weak] {
    if (auto self = weak.lock()) self->animateItems();
  });
}

void LauncherView::animateItems() {
  if (!editing_) return;
  std::vector<std::pair<std::shared_ptr<LauncherItem>, bool>> changes;
  int position = 0;
  for (const auto& page : pages_) {
    for (const auto& item : page) {
      if (item->closeButton()) item->closeButton()->setHidden(!item->deletable());
      // Positions count every tile on every page, so neighbours pulse in turn; the dragged tile
      // and immovable ones stay still.
      if (item != draggingItem_ && itemMovable(*item)) {
        bool odd = position % 2 == 1;
        // pulseOdd_ flips after each round, so odd-positioned tiles shrink to 0.9 in one round and
        // even ones in the next.
        changes.emplace_back(item, pulseOdd_ ? odd : !odd);
      }
      ++position;
    }
  }
  if (changes.empty()) {
    // With no movable tile the loop keeps ticking on the 0.05 s clock, ready for tiles to become
    // movable.
    schedulePulse();
    return;
  }
  std::weak_ptr<LauncherView> weak = sharedAs<LauncherView>();
  ui::View::animate(
      kPulseSeconds,
      [changes] {
        for (const auto& [item, shrink] : changes) {
          item->setTransform(shrink ? ui::Transform::scale(0.9, 0.9) : ui::Transform::identity());
        }
      },
      [weak](bool finished) {
        auto self = weak.lock();
        if (!self) return;
        self->pulseOdd_ = !self->pulseOdd_;
        // An animation cut short (a layout took the tiles over) pulses again on the clock.
        if (finished) {
          self->animateItems();
        } else {
          self->schedulePulse();
        }
      });
}

void LauncherView::endEditing() {
  editing_ = false;
  scrollView_->setScrollEnabled(true);
  // Restores full-view panning of the side deck, which touchesMoved limited to the navigation bar
  // during drags.
  if (auto deck = deck_.lock()) deck->setPanningMode(ui::DeckPanningMode::FullView);
  if (pulseTimer_) pulseTimer_->invalidate();
  pulseTimer_.reset();
  for (size_t i = 0; i < pages_.size();) {
    if (pages_[i].empty()) {
      // Empty pages are removed; i is not advanced so the page that slides into slot i is checked
      // too.
      pages_.erase(pages_.begin() + long(i));
      continue;
    }
    for (const auto& item : pages_[i]) item->setTransform(ui::Transform::identity());
    ++i;
  }
  setContentHeight(rowCount_);
  layoutItems();
  savePages();
  // The delegate hears of the end only after the pages are laid out and saved.
  if (auto d = delegate()) d->launcherViewDidEndEditing(*this);
}

bool LauncherView::itemMovable(const LauncherItem& item) {
  int64_t count = 0;
  for (const auto& page : pages_) {
    auto it = std::find_if(page.begin(), page.end(), [&](const auto& p) { return p.get() == &item; });
    // Found: the tile moves only if its overall index is at least immovable_. Example: immovable_
    // = 3 and the tile at index 2 of page 0 gives 2 ≥ 3, false; index 3 gives true.
    if (it != page.end()) return count + int64_t(it - page.begin()) >= immovable_;
    count += int64_t(page.size());
    // Once the pages passed hold immovable_ tiles, every later tile is movable; with the initial
    // −1 every tile is.
    if (count >= immovable_) return true;
    if (page.size() <= 29) {
      // Otherwise a page of at most 29 tiles sets immovable_ to its own size, and the tile counts
      // as movable.
      immovable_ = int64_t(page.size());
      return true;
    }
  }
  return true;
}

std::pair<size_t, size_t> LauncherView::itemLocation() const {
  for (size_t p = 0; p < pages_.size(); ++p) {
    for (size_t i = 0; i < pages_[p].size(); ++i) {
      if (pages_[p][i] == draggingItem_) return {p, i};
    }
  }
  // Also returned when nothing is being dragged, so callers cannot tell that case from the first
  // slot.
  return {0, 0};
}

// ---- releases ----

void LauncherView::drop() {
  dragging_ = false;
  if (draggingItem_) draggingItem_->setDragging(false);
  // Clearing the dragged tile lets the animated layout slide it back into its slot.
  draggingItem_.reset();
  scrollView_->setScrollEnabled(true);
  animateLayout();
}

void LauncherView::itemTouchedUpInside(LauncherItem& item) {
  if (editing_) {
    drop();
    return;
  }
  cancelHold();
  // Outside edit mode a tap selects the tile: the hold is cancelled before the delegate hears of
  // it.
  if (auto d = delegate()) d->launcherViewItemSelected(item);
  scrollView_->setScrollEnabled(true);
}

void LauncherView::itemTouchedUpOutside(LauncherItem&) {
  cancelHold();
  if (editing_) drop();
}

void LauncherView::itemTouchCancelled(LauncherItem& item) {
  if (editing_) {
    drop();
  } else {
    // Outside edit mode a cancelled touch only cancels the hold.
    itemTouchedUpOutside(item);
  }
}

// ---- moving a tile ----

// Outside a drag a move changes nothing: the app's animations stay on.
void LauncherView::touchesMoved(const ui::TouchSet& touches, const ui::Event&) {
  if (!dragging_ || !draggingItem_) return;
  // The tile follows the finger: the deck slides only from the navigation bar meanwhile.
  if (auto deck = deck_.lock()) deck->setPanningMode(ui::DeckPanningMode::NavigationBar);
  // The tile follows the finger, taken in the grid's coordinates.
  for (const auto& touch : touches) moveTile(touch->locationInView(this));
}

void LauncherView::moveTile(Point p) {
  Point offset = scrollView_->contentOffset();
  // Touch point in the scroll view's content, where tiles are framed.
  Point centre{p.x + offset.x, p.y + offset.y};
  draggingItem_->setCenter(centre);

  setupCurrentViewLayoutSettings();
  auto [page, from] = itemLocation();
  if (page >= pages_.size()) return;
  bool strip = showsBusStrip();
  double dx = centre.x - offset.x;
  double dy;
  if (!strip) {
    // Rows are measured from content y 153 without the strip; with it, from 311 until the view
    // scrolls past 311, then from the visible top.
    dy = centre.y - 153;
  } else {
    dy = offset.y < 311 ? centre.y - 311 : centre.y - offset.y;
  }
  // Example: phone, no strip, no scrolling, centre (170, 250): column floor(170 / 80) = 2, row
  // floor(97 / 80) = 1, slot 2 + 1 × 4 = 6.
  int64_t to = int64_t(std::floor(dx / (itemWidth_ + paddingX_))) +
               int64_t(std::floor(dy / (itemHeight_ + paddingY_))) * columnCount_;
  if (to < 0) to = kPastEveryPage;
  double pageWidth = scrollView_->frame().size.width;
  // The page in view is the whole number of page widths scrolled: offset 640 with width 320 gives
  // page 2.
  size_t visible = pageWidth > 0 ? size_t(std::max(0.0, std::floor(offset.x / pageWidth))) : 0;
  if (visible >= pages_.size()) return;
  int64_t onPage = int64_t(pages_[page].size());

  // Dragged onto another page past that page's tiles, the tile goes to slot 0 there.
  if (visible != page && to >= onPage) to = 0;
  // No change while the slot stays the same, unless a page's only tile is dragged onto another
  // page.
  if (to == int64_t(from) && !(from == 0 && onPage == 1 && visible != page)) return;
  // The slot must exist on the tile's own page, and the tile it names must be movable.
  if (to >= onPage || !itemMovable(*pages_[page][size_t(to)])) return;

  auto item = pages_[page][from];
  pages_[page].erase(pages_[page].begin() + long(from));
  // A slot beyond the page in view appends the tile there with no renumbering or animation.
  if (to > int64_t(pages_[visible].size())) {
    pages_[visible].push_back(item);
    organizePages();
    return;
  }
  pages_[visible].insert(pages_[visible].begin() + long(to), item);
  renumber(from, size_t(to));
  organizePages();
  animateLayout();
}

// Keeps the home tiles' positions (from 1) in step with the grid's order.
void LauncherView::renumber(size_t from, size_t to) {
  auto& cfg = appConfig();
  auto& store = appStore();
  Record list = cfg.getMainPageController();
  // Skipped when the stored list is not an array or either index falls outside it.
  if (!list.is_array() || from >= list.size() || to >= list.size()) return;
  auto table = mainPageTable();
  auto write = [&](size_t index, int64_t position) {
    list[index]["tag"] = std::to_string(position);
    store.insertVersionData(table, platform::base::textOf(list[index], "name"), std::to_string(position));
  };
  // The moved record takes position to + 1, and the records between shift one place toward from.
  // Example: positions 1 2 3 4, from 1 to 3: index 1 gets 4, index 3 becomes 3 and index 2 becomes
  // 2.
  write(from, int64_t(to) + 1);
  auto positionOf = [&](size_t index) { return toInteger(platform::base::textOf(list[index], "tag")); };
  if (from < to) {
    for (size_t i = to; i > from; --i) write(i, positionOf(i) - 1);
  } else if (from > to) {
    for (size_t i = to; i < from; ++i) write(i, positionOf(i) + 1);
  }
  Record moved = list[from];
  list.erase(from);
  // The record then moves from index from to index to, giving the list in the new order with
  // positions 1 2 3 4 again.
  list.insert(list.begin() + long(to), moved);
  cfg.setMainpageController(list);
}

void LauncherView::organizePages() {
  size_t limit = size_t(maxItemsPerPage());
  for (size_t i = 0; i < pages_.size(); ++i) {
    // Only one tile leaves each overfull page: its last tile goes to the front of the next page,
    // which is checked in turn, so overflow cascades forward.
    if (pages_[i].size() <= limit) continue;
    auto last = pages_[i].back();
    pages_[i].pop_back();
    if (i + 1 == pages_.size()) {
      // The last page overflowing starts a new page with that tile.
      pages_.push_back({last});
      break;
    }
    pages_[i + 1].insert(pages_[i + 1].begin(), last);
  }
}

// ---- deleting ----

void LauncherView::didDeleteItem(LauncherItem& item) {
  for (auto& page : pages_) {
    auto it = std::find_if(page.begin(), page.end(), [&](const auto& p) { return p.get() == &item; });
    if (it == page.end()) continue;
    // The index within its page is compared with immovable_, and one fewer tile is held immovable
    // when the deleted tile was inside that count.
    if (int64_t(it - page.begin()) < immovable_) --immovable_;
    std::weak_ptr<LauncherItem> gone = *it;
    page.erase(it);
    // Off the screen once its shrink animation is over.
    platform::base::afterDelay(0.1, [gone] {
      if (auto tile = gone.lock()) tile->removeFromSuperview();
    });
    // The home tiles' positions belong to the home grid: a launcher tile's
    // deletion leaves them as they are. The record is saved when edit mode ends.
    animateLayout();
    return;
  }
}

// ---- the stored record ----

Record LauncherView::pagesRecord() const {
  Record pages = Record::array();
  for (const auto& page : pages_) {
    Record tiles = Record::array();
    for (const auto& item : page) {
      // Each tile is stored with deletable as text "1" or "0" and with item version 2.
      tiles.push_back({{"title", item->title()},
                       {"image", item->baseImage()},
                       {"iPadImage", item->baseIPadImage()},
                       {"deletable", item->deletable() ? "1" : "0"},
                       {"controller", item->controllerStr()},
                       {"controllerTitle", item->controllerTitle()},
                       {"controllerTag", item->controllertag()},
                       {"controllerState", item->controllerstate()},
                       {kItemVersionKey, 2}});
    }
    pages.push_back(std::move(tiles));
  }
  return pages;
}

void LauncherView::savePages() {
  auto defaults = platform::store::UserDefaults::standard();
  defaults->setRecord(kPagesKey, pagesRecord());
  defaults->setInteger(kImmovableKey, immovable_);
  // Writes the defaults out straight away rather than on the store's own schedule.
  defaults->synchronize();
}
