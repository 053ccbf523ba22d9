/*
 * Runs the home grid. At load it reads the main-page table's rows into photosArray_, sorts them by
 * position and feeds them to the collection view as two sections: one header cell, and one tile
 * per row. It answers HomeGridLayout's spacing and size questions, and it sends a tile tap through
 * kTileTargets to a ScreenRegistry factory. It makes the weather card controller on first need and
 * keeps it in whichever cell shows tile 0. The side-menu deck is this screen's own deck or,
 * failing that, the main delegate's main view, and it decides what the bar buttons, taps and badge
 * do. Login and logout notifications are observed weakly, removed in the destructor, and refresh
 * the unread count and the weather card.
 */
#include "src/app/ViewController.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/base/notification_center.h"
#include "platform/device/location.h"
#include "platform/device/usage_report.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/badge_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/side_menu_deck.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/app/BusCollectionOption.h"
#include "src/app/DeckTouchRule.h"
#include "src/app/HomeGridCell.h"
#include "src/app/HomeScreens.h"
#include "src/app/MessageBoxViewController.h"
#include "src/roles/StoredKeys.h"

using platform::base::EdgeInsets;
using platform::base::Record;
using platform::base::Size;
using platform::ui::CollectionView;
using platform::ui::IndexPath;
using platform::ui::localized;
using platform::ui::SideMenuDeck;

namespace {

// Section 0 holds the single header cell; section 1 holds one tile per row of photosArray_, the
// weather card being tile 0.
constexpr int kHeaderSection = 0;
constexpr int kTileSection = 1;

// A position number as the integer it starts with (0 when it starts with none).
long positionOf(const Record& row) { return std::strtol(platform::base::textOf(row, "jsonData").c_str(), nullptr, 10); }

// Each tile's screen, in the order the names are tried.
constexpr std::pair<const char*, ViewController::TileTarget> kTileTargets[] = {
    {"BusRootViewController", {"BusRootViewController", ""}},
    {"PublicBicycleViewController", {"PublicBicycleViewController", "PublicBicycleViewController"}},
    {"DriversTrainingViewController", {"DriversTrainingViewController", ""}},
    {"ParkingViewController", {"ParkingViewController", "ParkingViewController"}},
    {"BestTrickCarViewController", {"BestTrickCarViewController", ""}},
    {"ExpressWebViewController", {"ExpressWebViewController", ""}},
    {"TravelPlanningRootViewController", {"TravelPlanningRootViewController", ""}},
    {"TrainEnquiryViewController", {"TrainEnquiryViewController", ""}},
    {"TrafficAlertsViewController", {"TrafficAlertsViewController", ""}},
    {"CongestionStateViewController", {"CongestionStateViewController", "CongestionStateViewController"}},
    {"AirQueryRootViewController", {"AirQueryRootViewController", ""}},
    {"ConvenienceViewController", {"ConvenienceViewController", "ConvenienceViewController"}},
    // The weather card's tile opens the travel secretary.
    {"WeatherSecretary", {"SecretaryViewController", ""}},
};

}  // namespace

// Binds the outlet name so the interface file's grid lands in collectionView, and makes the home
// widget classes known before the file is used.
ViewController::ViewController() : BasicViewController("ViewController") {
  outlets().bind("collectionView", collectionView);
  registerHomeViewClasses();
}

// Drops the two observers added in viewDidLoad; the weak captures already keep a late notification
// from reaching a destroyed screen.
ViewController::~ViewController() { platform::base::NotificationCenter::defaultCenter().removeObserver(this); }

// ---- loading

void ViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  initNav();
  // Reads and sorts the tiles before the grid gets its data source, so the counts the grid asks
  // for already see every row.
  addChildFuction();
  if (collectionView) {
    // This screen as a shared pointer, cast in turn to each base it implements: the layout's
    // delegate and the grid's data source and delegate.
    auto self = sharedAs<ViewController>();
    // Kept in layout_, so the layout lives as long as the screen and can be read back through
    // layout().
    layout_ = std::make_shared<HomeGridLayout>();
    layout_->setDelegate(std::static_pointer_cast<HomeGridLayoutDelegate>(self));
    collectionView->setCollectionViewLayout(layout_);
    // The cells come from the file's prototypes; the grid holds the file
    // weakly, as the file holds the grid's own tree.
    std::weak_ptr<const platform::ui::Nib> prototypes = nib();
    // Each call makes a header cell from the file's prototype; once the file has gone the factory
    // returns null.
    collectionView->registerCellClass(kHeaderCell, [prototypes]() -> std::shared_ptr<platform::ui::CollectionViewCell> {
      auto file = prototypes.lock();
      return file ? std::dynamic_pointer_cast<platform::ui::CollectionViewCell>(
                        file->instantiatePrototype(kHeaderCell).view)
                  : nullptr;
    });
    // Tiles come through HomeGridCell::fromPrototype, which links the prototype's picture and
    // title to the cell's members.
    collectionView->registerCellClass(kTileCell, [prototypes]() -> std::shared_ptr<platform::ui::CollectionViewCell> {
      auto file = prototypes.lock();
      return file ? HomeGridCell::fromPrototype(*file, kTileCell) : nullptr;
    });
    collectionView->setDataSource(std::static_pointer_cast<platform::ui::CollectionViewDataSource>(self));
    collectionView->setDelegate(std::static_pointer_cast<platform::ui::CollectionViewDelegate>(self));
  }
  // Runs after the grid is in place, because the explanation view is added to collectionView and
  // is skipped when there is none.
  busCollectionOption();
  if (collectionView) collectionView->setScrollEnabled(true);
  openLocation();
  // Puts the unread badge on the bar; if there is no navigation controller yet, viewWillAppear
  // adds it later.
  notReadNoticeBadge();
  // The stored count is the box's as it was when last opened: messages that
  // came since would show only once the box is opened again.
  MessageBoxViewController::refreshUnreadCount();
  // Both observers capture a weak pointer and use it as the owner token, so a notification that
  // arrives after the screen is gone locks nothing and does nothing.
  std::weak_ptr<ViewController> weak = sharedAs<ViewController>();
  platform::base::NotificationCenter::defaultCenter().addObserver(
      kNoticeLoginOut,
      [weak](const platform::base::Notification&) {
        // Logout: the unread count is reread, the explanation is hidden and the weather card
        // redraws its bus part.
        if (auto self = weak.lock()) self->refreshAction();
      },
      weak);
  // A login from the menu closes onto the home without its appearing again:
  // the new user's count and favourites come now, not at the next visit.
  platform::base::NotificationCenter::defaultCenter().addObserver(
      kNoticeLoginSuccess,
      [weak](const platform::base::Notification&) {
        if (auto self = weak.lock()) self->loginArrived();
      },
      weak);
}

// Left person button opens or closes the left menu, right "more" button the right one; both hold
// the screen weakly, so the bar does not keep it alive.
void ViewController::initNav() {
  std::weak_ptr<ViewController> weak = sharedAs<ViewController>();
  navigationItem().setLeftBarButtonItem(
      CustomView::leftBarButton(weak, std::nullopt, platform::render::imageNamed("person"), [weak] {
        if (auto self = weak.lock()) self->toggleSide(true);
      }));
  navigationItem().setRightBarButtonItem(CustomView::rightBarButton(weak, std::nullopt, platform::base::Color::white(),
                                                                    platform::render::imageNamed("more"), [weak] {
                                                                      if (auto self = weak.lock())
                                                                        self->toggleSide(false);
                                                                    }));
  setTitle(localized("Pelundra"));
}

// Clears first, so a second call yields only the table's current rows; a missing file name reads
// as "", and a missing or non-array result leaves no tiles at all.
void ViewController::readDateBasDate() {
  photosArray_.clear();
  auto rows = appStore().readSqliteFile(appConfig().getMainPageSqliteFile().value_or(""), 1);
  if (!rows || !rows->is_array()) return;
  for (const auto& row : *rows) photosArray_.push_back(row);
}

// Sorts by the integer each row's jsonData starts with: rows with "3", "10" and "x" read as 3, 10
// and 0, so the order is x, 3, 10, and "12abc" counts as 12.
void ViewController::addChildFuction() {
  readDateBasDate();
  // Rows with equal positions keep the table's order.
  std::stable_sort(photosArray_.begin(), photosArray_.end(),
                   [](const Record& a, const Record& b) { return positionOf(a) < positionOf(b); });
}

// The factory owns the badge views; this screen keeps both and adds the shown one to the bar only
// when the navigation controller already exists.
void ViewController::notReadNoticeBadge() {
  auto factory = ClassFactory::getInstance();
  m_pTempBadgeView = factory->getView();
  n_pBadgeView = factory->getBadgeView();
  factory->showNotReadNotice();
  if (auto nav = navigationController(); nav && m_pTempBadgeView) nav->navigationBar()->addSubview(m_pTempBadgeView);
}

// The same factory call as at load, repeated on each appearance, on logout and on login, so the
// count follows the current user.
void ViewController::restNoticeNum() { ClassFactory::getInstance()->showNotReadNotice(); }

// Does nothing when the store holds a non-missing shown flag, when the view already exists or when
// there is no grid; so at most one view is ever made.
void ViewController::busCollectionOption() {
  auto shown = appKeyValues().get(kBusExplanationKey);
  if (shown && !platform::base::isMissingText(*shown)) return;
  if (m_pBusCollectionOption || !collectionView) return;
  // Hidden on the grid until the favourites strip shows it once.
  m_pBusCollectionOption = BusCollectionOption::create({0, 170, 320, 106});
  m_pBusCollectionOption->setHidden(true);
  collectionView->addSubview(m_pBusCollectionOption);
}

// True only when the stored value under kBusTileTag is exactly "A"; a missing file or value gives
// false.
bool ViewController::isNoFunBus() {
  return appStore().getFileData(appConfig().getMainPageSqliteFile().value_or(""), kBusTileTag, 1) ==
         std::optional<std::string>("A");
}

void ViewController::refreshAction() {
  restNoticeNum();
  // The favourites strip is the user's: it goes with the login, and so does its explanation.
  if (m_pBusCollectionOption) m_pBusCollectionOption->setHidden(true);
  refreshBusCollectionUI();
}

// The unread count is refreshed from the box first, then shown on the badge, then the weather card
// reloads its data for the new user.
void ViewController::loginArrived() {
  MessageBoxViewController::refreshUnreadCount();
  restNoticeNum();
  refreshBusCollectionData();
}

// Nothing happens when location services are off. An undetermined status on system version 8.0 or
// later asks the main delegate to request access, a denied one shows the alert, and every other
// status is left alone.
void ViewController::openLocation() {
  using platform::device::AuthorizationStatus;
  using platform::device::LocationServices;
  if (!LocationServices::enabled()) return;
  const auto status = LocationServices::authorizationStatus();
  if (status == AuthorizationStatus::NotDetermined && platform::ui::Application::shared().systemVersionAtLeast("8.0")) {
    if (auto delegate = ExamplesOfobjects::getMainDelegate()) delegate->accepetLocation();
  } else if (status == AuthorizationStatus::Denied) {
    showQuestion("", AlertText::key(kLocationOffMessage), {"OK"});
  }
}

// ---- appearing and leaving

void ViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(true);
  (void)animated;
  // The bar image is set on every appearance, since the screens pushed on top of this one share
  // the same bar.
  UICustomNavImage::changeNavigationImg(navigationController(), UICustomNavImage::barImage(), true);
  // Tried on each appearance until a deck is found, because the deck may not exist when the screen
  // first loads.
  adoptDeckTouchRule();
  // The weather card's data is refreshed on every return to the home.
  refreshBusCollectionData();
  restNoticeNum();
  if (m_pTempBadgeView) {
    // The bar may have been made after the screen loaded.
    if (auto nav = navigationController(); nav && m_pTempBadgeView->superview() != nav->navigationBar())
      nav->navigationBar()->addSubview(m_pTempBadgeView);
    m_pTempBadgeView->setHidden(false);
  }
  // Paired with endLogPageView in viewWillDisappear under the same page name.
  platform::device::UsageReport::beginLogPageView(kPageName);
}

void ViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  // A pushed page hides the badge; a menu sliding in leaves it on the bar.
  auto menus = deck();
  // Closed when there is no deck, or when both sides are shut: the case of a pushed page, which
  // hides the badge.
  const bool closed = !menus || (menus->isSideClosed(platform::ui::DeckSide::Left) &&
                                 menus->isSideClosed(platform::ui::DeckSide::Right));
  if (closed && m_pTempBadgeView) m_pTempBadgeView->setHidden(true);
  platform::device::UsageReport::endLogPageView(kPageName);
}

// Prefers the deck this screen sits in; otherwise the main delegate's main view, or null when
// there is no delegate.
std::shared_ptr<SideMenuDeck> ViewController::deck() const {
  if (auto deck = SideMenuDeck::deckOf(*this)) return deck;
  auto delegate = ExamplesOfobjects::getMainDelegate();
  return delegate ? delegate->getMainView() : nullptr;
}

// Without a deck a tap on either bar button does nothing.
void ViewController::toggleSide(bool left) {
  auto menus = deck();
  if (!menus) return;
  if (left)
    menus->toggleLeftView();
  else
    menus->toggleRightView();
}

// Done once: touchRuleAdopted_ stops a second rule from being made, and touchRule_ keeps the rule
// that the deck was given.
void ViewController::adoptDeckTouchRule() {
  if (touchRuleAdopted_) return;
  if (auto menus = deck()) {
    touchRule_ = std::make_shared<DeckTouchRule>();
    menus->setPanDelegate(touchRule_);
    touchRuleAdopted_ = true;
  }
}

// ---- the weather card and the bus favourites

void ViewController::refreshBusCollectionData() {
  // Acts only when the weather controller exists and implements WeatherCardRole; before tile 0 has
  // been drawn it does nothing.
  if (auto card = std::dynamic_pointer_cast<WeatherCardRole>(m_pWeatherSecretary)) card->refreshData();
}

void ViewController::refreshBusCollectionUI() {
  // The same condition as refreshBusCollectionData, but it asks the card to redraw its bus part
  // rather than reload.
  if (auto card = std::dynamic_pointer_cast<WeatherCardRole>(m_pWeatherSecretary)) card->isShowBusUI();
}

// Null until busCollectionOption has made the explanation view.
std::shared_ptr<platform::ui::View> ViewController::getBusCollection() { return m_pBusCollectionOption; }

// ---- the grid

int ViewController::numberOfSectionsInCollectionView(CollectionView&) { return 2; }

// Any section other than the header reports one item per row.
int ViewController::numberOfItemsInSection(CollectionView&, int section) {
  return section == kHeaderSection ? 1 : int(photosArray_.size());
}

std::shared_ptr<platform::ui::CollectionViewCell> ViewController::cellForItemAtIndexPath(CollectionView& grid,
                                                                                         const IndexPath& indexPath) {
  if (indexPath.section == kHeaderSection) return grid.dequeueReusableCellWithReuseIdentifier(kHeaderCell, indexPath);
  auto cell =
      std::dynamic_pointer_cast<HomeGridCell>(grid.dequeueReusableCellWithReuseIdentifier(kTileCell, indexPath));
  // A dequeued cell that is not a HomeGridCell leaves this item without a cell.
  if (!cell) return nullptr;
  auto content = cell->contentView();
  const bool weatherTile = indexPath.item() == 0;
  // Made on the first draw of tile 0; if the registry returns null, the next draw of tile 0 tries
  // again.
  if (weatherTile && !m_pWeatherSecretary) {
    m_pWeatherSecretary = ScreenRegistry::shared().create("WeatherSecretary");
    // The grid places a cell after this returns: the content frame is the
    // tile's as the layout gives it, not the prototype's, whose smaller size
    // would squeeze the card's margins away before it grows to the tile.
    if (auto tile = grid.layoutAttributesForItemAtIndexPath(indexPath)) {
      cell->setFrame(tile->frame);
      cell->layoutIfNeeded();
    }
    if (m_pWeatherSecretary) m_pWeatherSecretary->view()->setFrame(content->frame());
  }
  // A card whose view is not loaded is not placed.
  auto card = m_pWeatherSecretary && m_pWeatherSecretary->isViewLoaded() ? m_pWeatherSecretary->view() : nullptr;
  if (weatherTile) {
    // The card rides in whichever cell shows the first tile; that cell shows no picture or title.
    if (card && card->superview() != content) content->addSubview(card);
    // Picture and title are taken out here and added back at the image and title steps below when
    // this cell is reused for another tile.
    if (cell->imageView) cell->imageView->removeFromSuperview();
    if (cell->titleLab) cell->titleLab->removeFromSuperview();
    return cell;
  }
  // A reused cell that carried the card gives it up before showing an ordinary tile.
  if (card && card->superview() == content) card->removeFromSuperview();
  // at() throws on a bad index; the item count comes from photosArray_, so the indices match.
  const Record& row = photosArray_.at(size_t(indexPath.item()));
  if (cell->imageView) {
    // The row's itemClassName names both the tile's picture and, through targetOf, the screen it
    // opens.
    cell->imageView->setImage(platform::render::imageNamed(platform::base::textOf(row, "itemClassName")));
    content->addSubview(cell->imageView);
  }
  if (cell->titleLab) {
    cell->titleLab->setText(platform::base::textOf(row, "itemTitle"));
    content->addSubview(cell->titleLab);
  }
  return cell;
}

bool ViewController::shouldSelectItemAtIndexPath(CollectionView&, const IndexPath&) { return true; }

// Linear search returning the first match: "WeatherSecretary" gives SecretaryViewController with
// an empty interface file, and an unknown name gives nothing.
std::optional<ViewController::TileTarget> ViewController::targetOf(const std::string& itemClassName) {
  for (const auto& [name, target] : kTileTargets)
    if (itemClassName == name) return target;
  return std::nullopt;
}

void ViewController::didSelectItemAtIndexPath(CollectionView&, const IndexPath& indexPath) {
  // With a menu open, a tap on the grid only closes it.
  if (auto menus = deck()) {
    // Left is checked before right; a tap that closes a menu never opens a tile.
    if (!menus->isSideClosed(platform::ui::DeckSide::Left)) {
      menus->toggleLeftView();
      return;
    }
    if (!menus->isSideClosed(platform::ui::DeckSide::Right)) {
      menus->toggleRightView();
      return;
    }
  }
  // Header taps and items beyond the rows are ignored.
  if (indexPath.section != kTileSection || indexPath.item() >= int(photosArray_.size())) return;
  auto target = targetOf(platform::base::textOf(photosArray_[size_t(indexPath.item())], "itemClassName"));
  if (!target) return;
  // A feature that is not built has no factory and opens nothing.
  auto screen = ScreenRegistry::shared().create(target->screen, target->interfaceFile);
  // Without a navigation controller the made screen is dropped.
  if (auto nav = navigationController(); screen && nav) nav->pushViewController(screen, true);
}

// ---- the layout's questions

double ViewController::sectionSpacingForCollectionView(CollectionView&) { return 5; }

double ViewController::minimumInteritemSpacingForCollectionView(CollectionView&) { return 5; }

double ViewController::minimumLineSpacingForCollectionView(CollectionView&) { return 4; }

EdgeInsets ViewController::insetsForCollectionView(CollectionView&) { return {5, 4, 0, 4}; }

// Only the header section gets a large size; the others report an empty size.
Size ViewController::sizeForLargeItemsInSection(CollectionView&, int section) {
  if (section != kHeaderSection) return {};
  // Example: a 320-wide view gives a header 310 wide and 151.9 high.
  const double width = view()->frame().width() - 10;
  return {width, width * 0.49};
}

EdgeInsets ViewController::autoScrollTrigerEdgeInsets(CollectionView&) { return {50, 0, 50, 0}; }

EdgeInsets ViewController::autoScrollTrigerPadding(CollectionView&) { return {64, 0, 0, 0}; }

double ViewController::reorderingItemAlpha(CollectionView&) { return 0.3; }

// Reloads after a drag so every cell redraws from photosArray_.
void ViewController::didEndDraggingItemAtIndexPath(CollectionView& grid, const IndexPath&) { grid.reloadData(); }

// Moves outside the rows are ignored.
void ViewController::itemAtIndexPathDidMoveToIndexPath(CollectionView&, const IndexPath& from, const IndexPath& to) {
  if (from.item() < 0 || to.item() < 0 || from.item() >= int(photosArray_.size()) ||
      to.item() >= int(photosArray_.size()))
    return;
  // Copied before erase, which would invalidate a reference; moving item 1 to 3 in [a,b,c,d] gives
  // [a,c,d] and then [a,c,d,b].
  Record row = photosArray_[size_t(from.item())];
  photosArray_.erase(photosArray_.begin() + from.item());
  photosArray_.insert(photosArray_.begin() + to.item(), row);
}

// Every move target is refused.
bool ViewController::itemAtIndexPathCanMoveToIndexPath(CollectionView&, const IndexPath&, const IndexPath&) {
  return false;
}

// No item can start a move.
bool ViewController::canMoveItemAtIndexPath(CollectionView&, const IndexPath&) { return false; }
