#pragma once
// "Daily schedule": the logged-in user's commute, kept on the server. Four
// fixed rows: the trips "Go to work" (tripType "A") and "Go home" ("B"), the
// places "My home" (roadType "A") and "My office" ("B"). A tap unfolds a row
// with "Delete" and "Settings": a place's Settings opens the address picker
// in home or office mode, a trip's opens the trip set-up (presented in its
// own navigation controller) once both places are known.
//
// Every appearance folds the rows and asks for both places again; the wait
// overlay stays until both answers are in, and the two queries show at most
// one network alert or logged-out prompt between them. A trip is asked for
// each time its row unfolds and kept for the page's life.
//
// The places' coordinates and cities are copied into the key-value table,
// where the set-up reads them: the home under the "company…" keys and the
// office under the "home…" keys (the names are swapped; readers agree). A
// confirmed place delete removes that place's three keys, and logging out
// (NoticeLoginOut) removes all six: the next user must not start from them.
// Replies reach a page that is still alive only. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/record.h"
#include "platform/net/response.h"
#include "platform/ui/index_path.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class WaitOverlay;

class DailyItineraryViewController : public platform::ui::ViewController,
                                     public platform::ui::TableViewDataSource,
                                     public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "DailyItineraryViewController";
  // Alert tags of the two questions about a missing place.
  static constexpr int kNoHomeTag = 99999;
  static constexpr int kNoOfficeTag = 88888;
  static constexpr int kDeleteTag = 100;
  static constexpr int kSettingsTag = 101;
  static constexpr double kFoldedHeight = 59;
  static constexpr double kUnfoldedHeight = 115;
  static constexpr const char* kTripDeleteRefusedText = "删除失败";

  // The key-value names of a place: longitude, latitude, city.
  struct PlaceKeys {
    const char* longitude;
    const char* latitude;
    const char* city;
  };
  // roadType "A" (home) or "B" (office); nothing for any other type.
  static std::optional<PlaceKeys> placeKeysOf(const std::string& roadType);
  // Removes the six keys whenever a user logs out. Called once at start-up.
  static void forgetPlacesOnLogout();

  DailyItineraryViewController();
  ~DailyItineraryViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ---- requests ----
  void getMyHomeAndCompanyMsg(const std::string& roadType);
  void getGoHomeOrJobMsg(const std::string& tripType);
  void getDelseteDailyDataResult();
  void getDeleteSettingData(const platform::base::Record& place);
  // Copies a place's coordinates and city into the key-value table.
  static void setMyHomeData(const platform::base::Record& place);

  // ---- actions ----
  // "Delete" (kDeleteTag) or "Settings" (kSettingsTag) of the unfolded row.
  void settingItinerar(int tag);
  // The address picker: 1 home, 2 office.
  void pushToLoctionMap(int mode);
  void deleteSettingData();
  void backToFatherView();

  // ---- what tests read ----
  std::shared_ptr<platform::ui::TableView> table() const { return m_pDailyItinerarTable; }
  const platform::base::Record& places() const { return *m_pDailyMyHomeDic; }
  const platform::base::Record& trips() const { return *m_pGoHomeAndJobDic; }
  std::optional<platform::ui::IndexPath> unfoldedRow() const { return selectIndex; }
  bool isWaiting() const;

  // ---- table ----
  int numberOfRowsInSection(platform::ui::TableView&, int) override { return 4; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

 private:
  void placeReply(const platform::base::Record& reply, const platform::net::Error& error);
  void tripReply(const platform::base::Record& reply, const platform::net::Error& error);
  void tripDeleteReply(const platform::base::Record& reply, const platform::net::Error& error);
  void placeDeleteReply(const std::string& roadType, const platform::base::Record& reply,
                        const platform::net::Error& error);
  void openTripSetup(int row);
  void askMissingPlace(int tag);
  void showProgress();
  void hideProgress();
  // The record a row stands for (its trip or its place), or null.
  const platform::base::Record* recordOfRow(int row) const;
  void reloadRow(int row);

  std::shared_ptr<platform::ui::TableView> m_pDailyItinerarTable;
  std::unique_ptr<platform::base::Record> m_pDailyMyHomeDic;
  std::unique_ptr<platform::base::Record> m_pGoHomeAndJobDic;
  int m_iControlLoginCount = 0;
  std::optional<platform::ui::IndexPath> selectIndex;
  std::unique_ptr<WaitOverlay> m_pProgressHUD;
  // Requests on their way that the overlay waits for.
  int pendingRequests_ = 0;
};
