#pragma once
// The home screen: a scrolling grid of the thirteen feature tiles under a
// header, at the root of the main navigation controller in the centre of the
// side-menu deck. The first tile holds the weather card (with the bus
// favourites strip); every other tile shows its picture and title and opens
// its feature. The bar carries the button of the left menu with the unread
// badge, the button of the right menu and the product title.
//
// The tiles are the rows of the main-page table, read once when the screen
// loads and kept in the order of their position numbers; no tile can be
// moved. A tap while a side menu is open only closes the menu. The grid, the
// header and tile prototypes come from the interface file "ViewController".
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/collection_view.h"
#include "src/Utility/Customm/ScreenServices.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/app/AppDelegate.h"
#include "src/app/HomeGridLayout.h"
#include "src/roles/WeatherCardRole.h"

namespace platform::ui {
class SideMenuDeck;
}
class BusCollectionOption;
class DeckTouchRule;

class ViewController : public BasicViewController,
                       public platform::ui::CollectionViewDataSource,
                       public platform::ui::CollectionViewDelegate,
                       public HomeGridLayoutDelegate,
                       public HomeScreenRole {
 public:
  static constexpr const char* kPageName = "主页面";
  static constexpr const char* kHeaderCell = "headerCell";
  static constexpr const char* kTileCell = "cellID";
  static constexpr const char* kBusTileTag = "101";
  static constexpr const char* kLocationOffMessage =
      "您的定位服务已关闭，可能会影响悦程禾沙的正常使用，请在设置-隐私-定位服务中开启";

  ViewController();
  ~ViewController() override;
  std::string className() const override { return "ViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initNav();
  // The tiles: every row of the main-page table, then sorted by position.
  void readDateBasDate();
  void addChildFuction();
  // The unread badge on the bar: the stored count, logged in or not (at load) ...
  void notReadNoticeBadge();
  // ... and only a logged-in user's (each appearance, after logout).
  void restNoticeNum();
  // Makes the bus favourites explanation when it was never shown.
  void busCollectionOption();
  // Whether the bus tile is available.
  bool isNoFunBus();
  void refreshAction();
  // A user has logged in: their unread count and their favourites strip.
  void loginArrived();
  void openLocation();

  // HomeScreenRole: what the application delegate asks.
  void refreshBusCollectionUI() override;
  std::shared_ptr<platform::ui::View> getBusCollection() override;
  void refreshBusCollectionData();

  // The grid's data source and delegate.
  int numberOfSectionsInCollectionView(platform::ui::CollectionView& grid) override;
  int numberOfItemsInSection(platform::ui::CollectionView& grid, int section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& grid, const platform::ui::IndexPath& indexPath) override;
  bool shouldSelectItemAtIndexPath(platform::ui::CollectionView& grid,
                                   const platform::ui::IndexPath& indexPath) override;
  void didSelectItemAtIndexPath(platform::ui::CollectionView& grid, const platform::ui::IndexPath& indexPath) override;

  // The layout's questions.
  double sectionSpacingForCollectionView(platform::ui::CollectionView& grid) override;
  double minimumInteritemSpacingForCollectionView(platform::ui::CollectionView& grid) override;
  double minimumLineSpacingForCollectionView(platform::ui::CollectionView& grid) override;
  platform::base::EdgeInsets insetsForCollectionView(platform::ui::CollectionView& grid) override;
  platform::base::Size sizeForLargeItemsInSection(platform::ui::CollectionView& grid, int section) override;
  platform::base::EdgeInsets autoScrollTrigerEdgeInsets(platform::ui::CollectionView& grid) override;
  platform::base::EdgeInsets autoScrollTrigerPadding(platform::ui::CollectionView& grid) override;
  double reorderingItemAlpha(platform::ui::CollectionView& grid) override;
  void didEndDraggingItemAtIndexPath(platform::ui::CollectionView& grid,
                                     const platform::ui::IndexPath& indexPath) override;
  void itemAtIndexPathDidMoveToIndexPath(platform::ui::CollectionView& grid, const platform::ui::IndexPath& from,
                                         const platform::ui::IndexPath& to) override;
  bool itemAtIndexPathCanMoveToIndexPath(platform::ui::CollectionView& grid, const platform::ui::IndexPath& from,
                                         const platform::ui::IndexPath& to) override;
  bool canMoveItemAtIndexPath(platform::ui::CollectionView& grid, const platform::ui::IndexPath& indexPath) override;

  // The tile rows in display order.
  const std::vector<platform::base::Record>& photosArray() const { return photosArray_; }
  std::shared_ptr<HomeGridLayout> layout() const { return layout_; }
  // The screen class a tile's class name opens and the interface file it is
  // made with; nothing for a name the grid does not know.
  struct TileTarget {
    const char* screen;
    const char* interfaceFile;
  };
  static std::optional<TileTarget> targetOf(const std::string& itemClassName);

  // Outlet of the interface file.
  std::shared_ptr<platform::ui::CollectionView> collectionView;

 private:
  std::shared_ptr<platform::ui::SideMenuDeck> deck() const;
  void toggleSide(bool left);
  // Puts the deck's touch rule in place once the grid sits in a deck.
  void adoptDeckTouchRule();

  std::vector<platform::base::Record> photosArray_;
  std::shared_ptr<BusCollectionOption> m_pBusCollectionOption;
  std::shared_ptr<platform::ui::ViewController> m_pWeatherSecretary;
  ViewRef m_pTempBadgeView;
  ViewRef n_pBadgeView;
  std::shared_ptr<HomeGridLayout> layout_;
  std::shared_ptr<DeckTouchRule> touchRule_;
  bool touchRuleAdopted_ = false;
};
