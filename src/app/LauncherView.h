#pragma once
// The launcher grid: tiles (LauncherItem) in pages, laid out four to a row on
// a phone under the advert banner (145 points) and, for a logged-in user
// whose bus favourites exist and whose bus tile is in service, the bus
// favourites strip (126 points more). Holding a tile for 1.0 s enters edit
// mode: the close buttons show, movable tiles pulse every 0.05 s, a held tile
// follows the finger and takes the slot under it, a close button deletes its
// tile. The first numberOfImmovableItems tiles cannot be moved. Each change
// of the pages, each layout and the end of edit mode write the pages to the
// user defaults (LauncherPages, LauncherImmovableItems).
//
// Moving a tile also renumbers the home tiles' positions in the local store
// and in LocalCfg's main-page list; deleting one leaves them alone.
// Main thread only; timers and animations hold the grid weakly.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/record.h"
#include "platform/base/run_loop.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"
#include "src/app/LauncherItem.h"
#include "src/roles/BusCollectionRole.h"

class AdvertisementViewController;
namespace platform::ui {
class Button;
class ImageView;
class SideMenuDeck;
class ViewController;
}  // namespace platform::ui

class LauncherView;

class LauncherViewDelegate {
 public:
  virtual ~LauncherViewDelegate() = default;
  virtual void launcherViewItemSelected(LauncherItem& /*item*/) {}
  virtual void launcherViewDidBeginEditing(LauncherView& /*view*/) {}
  virtual void launcherViewDidEndEditing(LauncherView& /*view*/) {}
};

// The grid's scroll view: touches it does not use go on to the grid.
class LauncherScrollView : public platform::ui::ScrollView {
 public:
  std::string className() const override { return "LauncherScrollView"; }
};

class LauncherView : public platform::ui::View,
                     public LauncherItemDelegate,
                     public platform::ui::GestureRecognizerDelegate,
                     public platform::ui::ScrollViewDelegate {
 public:
  using Page = std::vector<std::shared_ptr<LauncherItem>>;
  using Pages = std::vector<Page>;

  static constexpr double kBannerHeight = 145;
  static constexpr double kStripHeight = 126;
  // Under the favourites strip's white texts, ending this far above the tiles.
  static constexpr platform::base::Color kStripGround{14 / 255.0, 124 / 255.0, 114 / 255.0, 1};
  static constexpr double kStripGroundGap = 6;
  static constexpr double kHoldSeconds = 1.0;
  static constexpr double kPulseSeconds = 0.05;
  static constexpr double kLayoutSeconds = 0.3;
  static constexpr const char* kPagesKey = "LauncherPages";
  static constexpr const char* kImmovableKey = "LauncherImmovableItems";
  static constexpr const char* kItemVersionKey = "LauncherItemVersion";

  // Made with make_shared, then init() (the scroll view's delegate is the grid).
  static std::shared_ptr<LauncherView> create(const platform::base::Rect& frame);
  explicit LauncherView(const platform::base::Rect& frame);
  std::string className() const override { return "LauncherView"; }

  // ---- pages ----
  const Pages& pages() const { return pages_; }
  void setPages(Pages pages, bool animated = false);
  void setPages(Pages pages, int64_t numberOfImmovableItems, bool animated = false);
  int64_t numberOfImmovableItems() const { return immovable_; }
  void setNumberOfImmovableItems(int64_t count) { immovable_ = count; }
  int maxItemsPerPage() const;

  // ---- layout ----
  // layoutItems and then savePages inside one animation (0.3 s when animated).
  void layoutLauncher();
  void layoutLauncherAnimated(bool animated);
  void layoutItems();
  // The owner calls this each time its screen has appeared: layout, then banner and strip.
  void viewWillAppear();
  void setCurrentOrientation(int orientation);
  int currentLayoutOrientation() const { return orientation_; }
  // Whether the bus favourites strip shows (and the top band is 271 points).
  bool showsBusStrip() const;
  double topBand() const { return kBannerHeight + (showsBusStrip() ? kStripHeight : 0); }

  // ---- edit mode ----
  bool editingAllowed() const { return editingAllowed_; }
  void setEditingAllowed(bool allowed) { editingAllowed_ = allowed; }
  bool editing() const { return editing_; }
  bool dragging() const { return dragging_; }
  std::shared_ptr<LauncherItem> draggingItem() const { return draggingItem_; }
  void beginEditing();
  void endEditing();
  bool itemMovable(const LauncherItem& item);
  // (page, index) of the dragged tile; (0, 0) when no page holds it.
  std::pair<size_t, size_t> itemLocation() const;

  // ---- stored record ----
  void savePages();
  // The record of the pages as savePages writes it.
  platform::base::Record pagesRecord() const;

  // ---- banner and strip ----
  void refreshData();
  // 1 starts and 0 stops the banner's page timer.
  void advertisementTimer(int start);
  std::shared_ptr<platform::ui::View> getBusCollection() const { return busCollectionOption_; }
  std::shared_ptr<AdvertisementViewController> advertisement() const { return advertisement_; }
  std::shared_ptr<platform::ui::ViewController> busCollection() const { return busCollection_; }

  // ---- parts ----
  std::shared_ptr<LauncherScrollView> pagesScrollView() const { return scrollView_; }
  std::shared_ptr<platform::ui::Button> addButton() const { return addBtn_; }
  int rowCount() const { return rowCount_; }
  double itemWidth() const { return itemWidth_; }
  double itemHeight() const { return itemHeight_; }

  std::shared_ptr<LauncherViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LauncherViewDelegate> delegate) { delegate_ = std::move(delegate); }
  void setParent(std::weak_ptr<platform::ui::ViewController> parent) { parent_ = std::move(parent); }
  void setDeckView(std::weak_ptr<platform::ui::SideMenuDeck> deck) { deck_ = std::move(deck); }

  // Tile events.
  void itemTouchedDown(LauncherItem& item);
  void itemTouchedUpInside(LauncherItem& item);
  void itemTouchedUpOutside(LauncherItem& item);
  void itemTouchCancelled(LauncherItem& item);
  void didDeleteItem(LauncherItem& item) override;

  void touchesMoved(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  bool gestureRecognizerShouldReceiveTouch(platform::ui::GestureRecognizer& recognizer,
                                           const platform::ui::Touch& touch) override;

 private:
  void init();
  void setupCurrentViewLayoutSettings();
  void itemHoldTimerFired(const std::shared_ptr<LauncherItem>& item);
  void pickUp(const std::shared_ptr<LauncherItem>& item);
  void drop();
  void cancelHold();
  void animateItems();
  void schedulePulse();
  void organizePages();
  void moveTile(platform::base::Point touchInGrid);
  void renumber(size_t from, size_t to);
  void addADpage();
  void addAdvertisementViewController();
  void addBusCollectionPage();
  void busCollectionOption();
  void isShowBusUI();
  void animateLayout();
  void setContentHeight(int rows);

  Pages pages_;
  int64_t immovable_ = -1;
  bool editingAllowed_ = true;
  bool editing_ = false;
  bool dragging_ = false;
  bool itemsAdded_ = false;
  bool controlAsk_ = true;
  int orientation_ = 1;
  int columnCount_ = 4, rowCount_ = 0;
  double itemWidth_ = 80, itemHeight_ = 80, minX_ = 0, minY_ = 0, paddingX_ = 0, paddingY_ = 0;
  std::shared_ptr<platform::ui::Button> addBtn_;
  std::shared_ptr<platform::ui::ImageView> background_;
  std::shared_ptr<LauncherScrollView> scrollView_;
  platform::base::TimerRef holdTimer_;
  platform::base::TimerRef pulseTimer_;
  bool pulseOdd_ = false;
  std::shared_ptr<LauncherItem> draggingItem_;
  std::weak_ptr<LauncherViewDelegate> delegate_;
  std::weak_ptr<platform::ui::SideMenuDeck> deck_;
  std::weak_ptr<platform::ui::ViewController> parent_;
  std::shared_ptr<AdvertisementViewController> advertisement_;
  std::shared_ptr<platform::ui::ViewController> busCollection_;
  std::shared_ptr<platform::ui::View> busCollectionOption_;
  // The ground under the strip.
  std::shared_ptr<platform::ui::View> stripBand_;
};
