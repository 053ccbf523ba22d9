#pragma once
// "Common address": places the user picks one side of a trip from on the
// trip start page. A logged-in user sees the road favourites kept on the
// server ("我的收藏", each with a delete button) above the city's hot spots
// ("热门景点"); a logged-out user sees the hot spots only. One server method
// returns both lists; nothing is stored on the device.
//
// Picking a row hands {name, geoLat, geoLon, cityName} (degrees as texts)
// to getInfo and pops the screen. A place without numeric coordinates is
// not handed back: a trip cannot start or end nowhere. Main thread only;
// replies reach the screen only while it is alive.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/record.h"
#include "platform/ui/nib.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"

namespace platform::ui {
class Label;
}
namespace platform::net {
struct Error;
}
class WaitOverlay;

// A hot-spot row (interface file "UsualAddressCell"): name over address.
class UsualAddressCell : public platform::ui::TableViewCell, public platform::ui::NibOwner {
 public:
  static constexpr const char* kReuseIdentifier = "UsualAddressCell";
  UsualAddressCell();
  std::string className() const override { return "UsualAddressCell"; }
  std::shared_ptr<platform::ui::Label> scenicNameLab, scenicAddrLab;
};

class UsualAddressViewController : public BasicViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "UsualAddressViewController";
  static constexpr const char* kDefaultCity = "禾沙市";
  static constexpr const char* kFavouritesTitle = "我的收藏";
  static constexpr const char* kHotSpotsTitle = "热门景点";
  static constexpr const char* kDeletedText = "取消收藏成功";
  static constexpr const char* kDeleteFailedText = "取消收藏失败";
  static constexpr const char* kNoPositionText = "This place has no position.";
  static constexpr double kHeaderHeight = 44;
  static constexpr double kFavouriteRowHeight = 44;
  static constexpr double kMinHotSpotRowHeight = 64;

  using PlaceCallback = std::function<void(const platform::base::Record& place)>;

  UsualAddressViewController();
  ~UsualAddressViewController() override;
  std::string className() const override { return kClassName; }

  void setGetInfo(PlaceCallback callback) { getInfo = std::move(callback); }

  void viewDidLoad() override;
  void requestData();
  // The delete button of a favourite row.
  void delAction(int row);
  void deleteDataBy(const std::string& favouriteId);

  // ---- what tests read ----
  const platform::base::Record& favourites() const { return *favArray; }
  const platform::base::Record& hotSpots() const { return *addressArray; }
  const std::shared_ptr<platform::ui::TableView>& table() const { return listTable; }
  bool isWaiting() const;
  // The place a row hands back; null when it has none to give.
  std::optional<platform::base::Record> placeOfRow(const platform::ui::IndexPath& indexPath) const;

  // ---- table ----
  int numberOfSectionsInTableView(platform::ui::TableView&) override;
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  double heightForHeaderInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView&, int section) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

 private:
  void handleReply(const platform::base::Record& reply, const platform::net::Error& error);
  void handleDeleteReply(const std::string& favouriteId, const platform::base::Record& reply,
                         const platform::net::Error& error);
  bool isFavouriteSection(int section) const;
  std::shared_ptr<platform::ui::TableViewCell> favouriteCell(platform::ui::TableView& table, int row);
  std::shared_ptr<platform::ui::TableViewCell> hotSpotCell(platform::ui::TableView& table, int row);
  double hotSpotHeight(int row) const;

  std::shared_ptr<platform::ui::TableView> listTable;
  std::unique_ptr<platform::base::Record> favArray;
  std::unique_ptr<platform::base::Record> addressArray;
  std::unique_ptr<WaitOverlay> m_pProgressHUD;
  PlaceCallback getInfo;
  // Logged in when the screen loaded: the sections stay as they were asked for.
  bool loggedIn_ = false;
};
