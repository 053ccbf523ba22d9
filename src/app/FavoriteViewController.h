#pragma once
// "My Favourites": the favourites the user saved elsewhere in the app, kept
// on the user server and shown in three tabs (bus stops, places, road
// sections). Each tab pages through its server list ten at a time with a
// "more" row. A tap unfolds a row: a bus stop shows its line, a road section
// its traffic state, a place offers to open its feature (public bicycles,
// service stations, "Around Me" or parking, while that feature's home tile
// is on). "Clear" on an unfolded row deletes the favourite on the server when
// the finger lifts over it (no confirmation).
//
// A tab switch cancels every outstanding user-server request and starts the
// new tab from its first page, scrolled to its top; a reply meant for the list as it was before a
// switch is dropped. A page that fails takes its page number back; only one
// page loads at a time; while nobody is logged in no list is asked for and
// the screen says so. A favourite without an identity is never sent for deletion.
//
// The left menu makes a new instance for a logged-in user each time. Replies
// reach a screen that is still alive only. Main thread only.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/net/response.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/app/FavoriteCell.h"
#include "src/app/PagedListMoreRow.h"

class CommSelectOption;
class CustommButton;
class WaitOverlay;
namespace platform::ui {
class ActivityIndicator;
}  // namespace platform::ui

class FavoriteViewController : public BasicViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate {
 public:
  using Tab = FavoriteCell::Tab;
  static constexpr const char* kClassName = "FavoriteViewController";
  static constexpr const char* kPageName = "我的收藏";
  static constexpr const char* kNoMoreFavourites = "没有更多收藏数据";
  static constexpr const char* kFeatureStoppedText = "此功能已停用，给您带来不便请谅解！";
  static constexpr const char* kMaintenanceText = "功能正在维护中暂时不能使用，给您带来不便敬请谅解 ！";

  // Loads its own interface file (the table).
  FavoriteViewController();
  ~FavoriteViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initNav();
  // The three tabs, reporting to targetOptionEvent.
  void addSelectCtrl();
  void initList() {}
  void addLoading();
  // Tab switch with the chosen index as text ("0", "1", "2").
  void targetOptionEvent(const std::string& index);
  // The request of each tab's list at the page the more row stands at.
  void getBusCollection();
  void inquiryFavLocation();
  void getFavRoadInquary();
  // The action of an unfolded row's buttons.
  void settingLocation(CustommButton& button);
  void deleteBusCollection(const std::string& identity);
  void locationDelete(const std::string& identity);
  void getFavRoadDelete(const std::string& identity);
  // Opening a place's feature.
  void pushToPublicBicycleView(const FavoritePlace& place);
  void pushToDriversTraining(const FavoritePlace& place);
  void pushToConvenienceView(const FavoritePlace& place);
  void pushToParkingView(const FavoritePlace& place);
  void loadMore();
  void loadFinish(const std::string& key);

  // ---- what tests read ----
  Tab shownTab() const { return Tab(m_pTagMark); }
  const std::vector<FavoriteStop>& stops() const { return stops_; }
  const std::vector<FavoritePlace>& places() const { return places_; }
  const std::vector<FavoriteRoad>& roads() const { return roads_; }
  // How many favourites the tab's list holds.
  std::size_t count(Tab tab) const;
  std::optional<int> unfoldedRow() const { return selectIndex; }
  const PagedListMoreRow& moreRow() const { return *moreRow_; }
  std::shared_ptr<platform::ui::TableView> table() const { return m_pFavoriteTable; }
  std::shared_ptr<platform::ui::ActivityIndicator> indicator() const { return actIndicator; }

  // ---- table ----
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) override;

 private:
  using Ticket = PagedListMoreRow::Ticket;
  // Starts the shown tab afresh from its first page.
  void reloadShownTab();
  void requestPage(Tab tab, std::optional<Ticket> ticket);
  void handleListReply(Tab tab, const Ticket& ticket, const platform::base::Record& reply,
                       const platform::net::Error& error);
  void unfoldRow(int row);
  // visit(the tab's list), const with a const self.
  template <typename Self, typename Visit>
  static decltype(auto) onList(Self& self, Tab tab, Visit visit);
  // The identity of the tab's favourite at row ("" for none).
  std::string identityAt(Tab tab, std::size_t row) const;
  void sendDelete(Tab tab, const std::string& identity);
  void handleDeleteReply(Tab tab, const std::string& identity, const platform::base::Record& reply);
  void openPlaceFeature(const FavoritePlace& place);
  void pushFeature(const std::shared_ptr<platform::ui::ViewController>& screen, bool onMainNavigation);
  void showProgress();
  void hideProgress();

  std::shared_ptr<platform::ui::TableView> m_pFavoriteTable;
  int m_pTagMark = 0;
  std::vector<FavoriteStop> stops_;
  std::vector<FavoritePlace> places_;
  std::vector<FavoriteRoad> roads_;
  std::optional<int> selectIndex;
  int m_iMarkInitData = 0;
  std::shared_ptr<CommSelectOption> m_pCommSelectOption;
  std::shared_ptr<platform::ui::ActivityIndicator> actIndicator;
  std::unique_ptr<PagedListMoreRow> moreRow_;
  std::unique_ptr<WaitOverlay> waitOverlay_;
  int totalNum = 0;
};
