#pragma once
// "Offline Map Pack": the city packages of the offline-map service. It finds
// the user's city by reverse-geocoding the first location fix of its map view
// and then lists, under "Downloading", every package of the catalogue not yet
// fetched, partly downloaded or with an update, of any city (a place picked in
// another city draws its map only once that city is downloaded); under
// "Download management" every installed package. A row's button
// downloads, pauses, updates or deletes its package.
//
// Progress is kept per package (not per row): each download report, handed to
// the main loop, refreshes the row where that package stands now, and the
// button pauses or downloads by what the package is doing. Downloads run only
// while the screen shows: leaving cancels them all.
//
// The service is the app's one (OfflineMapService::shared()) unless one is
// handed in. Reports and search answers hold the screen weakly: a screen that
// has gone gets nothing. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/map/map_view.h"
#include "platform/map/offline_map.h"
#include "platform/map/search_client.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"

namespace platform::ui {
class ActivityIndicator;
class Control;
class Event;
}  // namespace platform::ui
class CustommButton;
class UICustomProgressView;

class OfflineMapViewController : public BasicViewController,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate,
                                 public platform::map::MapViewDelegate,
                                 public platform::map::SearchDelegate {
 public:
  static constexpr const char* kClassName = "OfflineMapViewController";
  // The usage-report page.
  static constexpr const char* kReportPage = "离线地图";
  // Tags of a row's parts.
  static constexpr int kNameTag = 1111;
  static constexpr int kSecondTag = 2222;
  static constexpr int kPercentTag = 2;
  static constexpr int kBarTag = 3;
  static constexpr int kButtonTagDownloading = 4;
  static constexpr int kButtonTagInstalled = 5;

  explicit OfflineMapViewController(std::shared_ptr<platform::map::OfflineMapService> service = nullptr);
  ~OfflineMapViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initNav();
  void initList();
  void addLoading();
  void backToFatherView() override;

  // Lists the packages once the user's city is known (see the header comment).
  void lookUpFailed();
  void getOfflineCity(const platform::map::AddressComponent& component);
  // A row button's touch: the row under the touch, when it lies on the button.
  void start(CustommButton& sender, const platform::ui::Event* event);
  std::optional<platform::ui::IndexPath> indexPathForSender(const platform::ui::View& sender,
                                                            const platform::ui::Event* event);
  void download(const platform::map::OfflinePackageRef& package, const platform::ui::IndexPath& indexPath);
  void pause(const platform::map::OfflinePackageRef& package);
  void deletePackage(const platform::map::OfflinePackageRef& package);
  void cancelAllAction();
  static void changeProgressView(bool finished, UICustomProgressView& bar);
  static void setProgressViewProcess(int percent, UICustomProgressView& bar);

  // ---- what tests read ----
  const std::vector<platform::map::OfflinePackageRef>& downloadList() const { return m_pDownUpdateAry; }
  const std::vector<platform::map::OfflinePackageRef>& installedList() const { return m_pDownLoadDataAry; }
  bool looksUpNextFix() const { return m_bMark; }
  bool needsReloadWhenDisappear() const { return needReloadWhenDisappear; }
  std::shared_ptr<platform::ui::TableView> table() const { return m_pDownLoadTable; }
  std::shared_ptr<platform::ui::ActivityIndicator> indicator() const { return actIndicator; }
  std::shared_ptr<platform::map::MapView> mapView() const { return mapView_; }

  // ---- table ----
  int numberOfSectionsInTableView(platform::ui::TableView&) override { return 2; }
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  std::string titleForHeaderInSection(platform::ui::TableView&, int section) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  double heightForHeaderInSection(platform::ui::TableView&, int) override { return 29; }

  // ---- map and search ----
  void didUpdateUserLocation(platform::map::MapView&, platform::map::UserLocation&, bool updatingLocation) override;
  void onReGeocodeSearchDone(const platform::map::ReGeocodeRequest&,
                             const platform::map::ReGeocodeResponse& response) override;
  void searchRequestDidFail(const platform::map::SearchRequest&, const platform::net::Error& error) override;

 private:
  // What a download started here has last reported, by package code.
  struct RowState {
    bool running = false;  // the button pauses
    std::string buttonTitle;
    std::string percentText;
    bool showsBar = false;
    bool finishedColour = false;
    int percent = 0;
  };
  void handleReport(const platform::map::OfflinePackageRef& package, platform::map::OfflineDownloadStatus status,
                    const platform::map::OfflineDownloadInfo& info);
  // Shows the package's state in the row where it stands now, if that row shows.
  void refreshRowOf(const platform::map::OfflinePackageRef& package);
  void fillDownloadingRow(platform::ui::TableViewCell& cell, const platform::map::OfflinePackageRef& package);
  void reloadTable();
  void reloadCatalogue();
  platform::map::OfflinePackageRef packageAt(const platform::ui::IndexPath& indexPath) const;

  std::shared_ptr<platform::map::OfflineMapService> service_;
  std::shared_ptr<platform::ui::ActivityIndicator> actIndicator;
  bool m_bMark = true;
  std::shared_ptr<platform::ui::TableView> m_pDownLoadTable;
  std::vector<platform::map::OfflinePackageRef> m_pDownLoadDataAry;
  std::vector<platform::map::OfflinePackageRef> m_pDownUpdateAry;
  bool needReloadWhenDisappear = false;
  std::vector<platform::map::OfflineProvince> provinces;

  std::shared_ptr<platform::map::MapView> mapView_;
  std::unique_ptr<platform::map::SearchClient> search_;
  std::optional<platform::map::AddressComponent> city_;
  std::map<std::string, RowState> rows_;
};
