#pragma once
// The home favourites strip: the logged-in user's favourite bicycle stations,
// then favourite bus stops, in one row across the weather card (or the
// launcher grid), each with its live figures. The card makes it by class
// name and lays its view where it wants it.
//
// The two lists are asked for when the view loads (for a logged-in user) and
// on askBusCollectionData; live data for the first two items of each list
// when the lists come, then for two rows at a time as the strip scrolls
// (200 points a page); a stop's arrivals are kept by its line, direction and
// stop, those of a station by its name and code. The lists' replies keep
// `showBusData` ("1" with favourites, "0" without) for the home screen, which
// shows the strip only then, and show the home's one-time help the first
// time there are any.
//
// A tap opens the bicycle map at the station or the real-time arrivals of
// the stop's line, on the main navigation controller. A press of 1.0 s over
// an item puts every item's close mark up (delete mode); a touch anywhere on
// the strip takes them down. A close mark deletes its favourite on the
// server by the id the strip sent, whatever the lists hold by the time the
// reply comes; an item without an id is refused here.
// The list runs the whole length of the place the card gives the strip,
// following it when it changes: an item's title shows whole where the place
// has room for it, and is shortened with an ellipsis where it has not.
// Main thread only; replies do nothing once the strip has gone.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/TouchTableView.h"
#include "src/bus/BusCollectionItem.h"
#include "src/bus/BusValues.h"
#include "src/bus/DeleteBusItem.h"
#include "src/roles/BusCollectionRole.h"
#include "src/roles/StoredKeys.h"

namespace platform::ui {
class ActivityIndicator;
class Button;
class ImageView;
}  // namespace platform::ui
namespace platform::net {
struct Error;
}

class BusCollectionViewController : public BasicViewController,
                                    public BusCollectionRole,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate,
                                    public TouchTableViewDelegate,
                                    public platform::ui::GestureRecognizerDelegate,
                                    public bus::DeleteBusItemsDelegate {
 public:
  static constexpr const char* kClassName = "BusCollectionViewController";
  static constexpr const char* kShowKey = "showBusData";
  static constexpr const char* kExplanationKey = kBusExplanationKey;
  static constexpr double kPressSeconds = 1.0;
  // Scrolling asks live data for two rows per page of this many points.
  static constexpr double kPageLength = 200;
  static constexpr const char* kDeleteFailed = "删除失败";

  BusCollectionViewController();
  ~BusCollectionViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  // ---- the lists ----
  void askBusCollectionData() override;
  void askFavBicycleData();
  void refeshCollection();
  void showTable();

  // ---- live data of one item ----
  void askBicycleData(const bus::BicycleFavourite& favourite);
  void getTimeMsg(const bus::StopFavourite& favourite);

  // The bicycle map's record of a station favourite.
  static platform::base::Record resetBicycleData(const bus::BicycleFavourite& favourite);

  // ---- two views the strip can have; nothing in the app asks for them ----
  // A bordered picture frame over the whole strip.
  void addBackgroundImg();
  // A refresh button at the strip's right edge, 70 points down, that asks both lists again.
  void addRefesh();

  // ---- delete mode ----
  void longPressToDo(platform::ui::GestureRecognizer& recognizer);
  void didDeleteItem(DeleteBusItem& item) override;
  void tableViewTouchesBegan(TouchTableView&, const platform::ui::TouchSet&, const platform::ui::Event&) override;
  // The press runs beside the creator's own gestures (the home grid's hold to reorder).
  bool gestureRecognizerShouldRecognizeSimultaneously(platform::ui::GestureRecognizer&,
                                                      platform::ui::GestureRecognizer&) override {
    return true;
  }

  // ---- the table ----
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void scrollViewDidScroll(platform::ui::ScrollView&) override;

  // ---- what tests and the tour read ----
  std::shared_ptr<TouchTableView> table() const { return m_pBusCollectionTable; }
  const std::vector<bus::BicycleFavourite>& bicycles() const { return bicycles_; }
  const std::vector<bus::StopFavourite>& busStops() const { return stops_; }
  // How many items have live data.
  size_t liveCount() const { return counts_.size() + arrivals_.size(); }
  const std::map<std::string, bus::BicycleCounts>& stationCounts() const { return counts_; }
  const std::map<std::string, std::vector<bus::Arrival>>& stopArrivals() const { return arrivals_; }
  bool isDeleteMode() const { return !m_bLongDelete; }
  bool isBusy() const;
  std::shared_ptr<platform::ui::ImageView> backgroundImage() const { return backgroundImg_; }
  std::shared_ptr<platform::ui::Button> refreshButton() const { return refreshBtn_; }

 private:
  int bicycleCount() const;
  // What the item of a row shows.
  bus::StripItemInput itemInput(int row) const;
  int itemCount() const;
  // Asks the live data of a row; rows past the lists ask nothing.
  void askRow(int row);
  void reload();
  // Lays the list along the view's whole length.
  void layoutList();
  // Both lists emptied by deletions: back to normal mode, and the home hides the strip.
  void afterDeletion();
  void deleteBicycle(const bus::BicycleFavourite& favourite);
  void deleteBusStop(const bus::StopFavourite& favourite);
  void startIndicator();
  void stopIndicator();
  std::weak_ptr<BusCollectionViewController> weakSelf();

  std::shared_ptr<TouchTableView> m_pBusCollectionTable;
  std::vector<bus::StopFavourite> stops_;
  // Live data by item: a station's by its name and code, a stop's by its line, direction and stop.
  std::map<std::string, bus::BicycleCounts> counts_;
  std::map<std::string, std::vector<bus::Arrival>> arrivals_;
  int m_iMarkAskData = 0;
  std::shared_ptr<platform::ui::ActivityIndicator> actIndicator;
  bool m_bLongDelete = true;
  std::vector<bus::BicycleFavourite> bicycles_;
  std::shared_ptr<platform::ui::ImageView> backgroundImg_;
  std::shared_ptr<platform::ui::Button> refreshBtn_;
};
