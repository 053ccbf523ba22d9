#pragma once
// "Journey Plan", the trip start page: the user names a start and an end
// (typed with keyword suggestions, "My location", home, office, a point
// picked on the map, a common address or a history row), chooses public
// transport or car, and searches. Same city on the transit tab opens the
// plan list, different cities the intercity results; the car tab opens the
// driving details. Each tab keeps its history of searched trips
// (history::transitTrips, drivingTrips).
//
// The map view stays hidden: it gives the first position fix only, which
// one reverse geocoding turns into the place "My location" (an answer
// without a city counts as none). A place (placeform::PlaceForm) stands
// behind each field; the field texts are what the user sees and what
// the histories and the address map are keyed by. Editing a field away from
// its place's name forgets the place, so a search never goes to a place the
// field no longer shows. Keyword hits are taken only while the page is in
// front: those another screen's search posts over it are not the page's.
// They are the hits of the text as it stands: an edit puts the earlier hits
// away (the history shows again), and hits for an earlier text are dropped.
//
// Main thread only. Replies and the pickers' answers hold the page weakly;
// the location-source pop-up lies over the window while it is open.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/map/search_types.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "src/map/BaseMapViewController.h"
#include "src/map/PlaceForm.h"
#include "src/trip/SelectLocationViewController.h"

namespace platform::ui {
class Button;
class TabBar;
}  // namespace platform::ui
namespace platform::net {
struct Error;
}
namespace history {
class Store;
}
class POIAnnotation;
class WaitOverlay;

class TravelPlanningRootViewController : public BaseMapViewController,
                                         public selectLocationDelegate,
                                         public platform::ui::TableViewDataSource,
                                         public platform::ui::TableViewDelegate,
                                         public platform::ui::TextFieldDelegate {
 public:
  static constexpr const char* kClassName = "TravelPlanningRootViewController";
  // Tags of the controls the user touches; m_iDownMark holds the last one.
  static constexpr int kStartField = 5001, kEndField = 5002;
  static constexpr int kStartSource = 5101, kEndSource = 5102;
  static constexpr int kStartFavourite = 5201, kEndFavourite = 5202;
  static constexpr int kTransitTab = 9920, kDrivingTab = 9921;
  static constexpr int kNoMark = 999;
  // m_iMarkShow: the pop-up is closed (9) or open (5).
  static constexpr int kPopUpClosed = 9, kPopUpOpen = 5;
  // Alerts whose "OK" acts.
  static constexpr int kLoginAlertTag = placeform::kLoginAlertTag, kNoHomeAlertTag = 888888, kNoOfficeAlertTag = 777777;

  static constexpr const char* kNotLoggedInText = "尚未登录，请登录后使用！";
  static constexpr const char* kCannotKeepText = "无法收藏";
  static constexpr const char* kNoStartText = "请输入起点！";
  static constexpr const char* kNoEndText = "请输入终点！";
  static constexpr const char* kNotFoundText = "抱歉，未找到结果";
  static constexpr const char* kHistoryTitle = "历史记录";
  static constexpr const char* kNoNameText = "This place has no name.";

  TravelPlanningRootViewController();
  ~TravelPlanningRootViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void showTextOnly(const AlertText& text) override;

  // ---- the form ----
  void selectTab(int index);
  void textFieldChanged(platform::ui::TextField& field);
  void receiveNoticeKeyWord(const std::vector<std::shared_ptr<POIAnnotation>>* hits);
  void swapBtnAction();
  void addFav(int buttonTag);
  void addFavWithRoadName(const std::string& text);
  void searchAction();

  // ---- the location sources ----
  void selectLocation(int buttonTag);
  void initSelectLocation();
  void sureSelectAction() override;
  void cancelSelectAction() override;
  void getMyHomeAndCompanyMsg(const std::string& roadType);
  void getUserSetting(const platform::base::Record& place, const std::string& sourceText);
  void pushToCommonMapView(int mode);
  void getSearchAddredd(const platform::base::Record& address);
  void getCommonAddress(const platform::base::Record& place);

  // ---- the histories ----
  void delBtnAction(int row);

  // ---- map and search callbacks ----
  void didUpdateUserLocation(platform::map::MapView&, platform::map::UserLocation& userLocation,
                             bool updatingLocation) override;
  void onReGeocodeSearchDone(const platform::map::ReGeocodeRequest& request,
                             const platform::map::ReGeocodeResponse& response) override;
  void onPOISearchDone(const platform::map::SearchRequest& request,
                       const platform::map::PoiSearchResponse& response) override;

  // ---- text fields ----
  void textFieldDidBeginEditing(platform::ui::TextField& field) override;
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

  // ---- table: the history of the chosen tab, or the keyword hits ----
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  double heightForHeaderInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView&, int section) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

  // ---- what tests read ----
  const std::shared_ptr<platform::ui::TextField>& startField() const { return startTextField; }
  const std::shared_ptr<platform::ui::TextField>& endField() const { return endTextField; }
  const std::shared_ptr<platform::ui::TableView>& table() const { return listTable; }
  const std::shared_ptr<platform::ui::TabBar>& tabs() const { return tabBar; }
  const std::shared_ptr<SelectLocationViewController>& sourcePopUp() const { return selectLVC; }
  const platform::map::Poi& startPlace() const { return form_.place(placeform::Start); }
  const platform::map::Poi& endPlace() const { return form_.place(placeform::End); }
  int downMark() const { return m_iDownMark; }
  bool showsHistory() const { return isHistory; }
  int selectedTab() const { return selectIndex; }
  const history::Store& history(int tab) const;
  const platform::base::Record& addressMap() const { return *mapAddressDic; }
  bool isWaiting() const;

 private:
  void writePlace(placeform::Side side, const std::string& name, const std::string& city, platform::map::Coordinate at);
  // The side of a tag (5001/5101/5201 start, 5002/5102/5202 end) and its field.
  static std::optional<placeform::Side> sideOfMark(int mark);
  std::shared_ptr<platform::ui::TextField> fieldOfMark(int mark) const;
  void handleHomeOfficeReply(const std::string& roadType, const platform::base::Record& reply,
                             const platform::net::Error& error);
  void handleFavouriteReply(const platform::base::Record& reply, const platform::net::Error& error);
  void openPlanList();
  void openIntercityResults();
  void openDrivingDetails();
  bool push(const std::shared_ptr<platform::ui::ViewController>& screen);
  history::Store& currentHistory();
  void reloadTable();

  std::shared_ptr<platform::ui::TableView> listTable;
  std::shared_ptr<platform::ui::TabBar> tabBar;
  std::shared_ptr<platform::ui::TextField> startTextField, endTextField;
  std::shared_ptr<SelectLocationViewController> selectLVC;
  // Where the user is, once found: millionths of degrees as texts, and the place's name and city.
  struct Here {
    std::string latitude, longitude, name, city;
  } here_;
  placeform::PlaceForm form_;
  bool m_bOnlyLocate = true;
  int m_iDownMark = kNoMark;
  std::unique_ptr<WaitOverlay> waitOverlay_;
  int selectIndex = 0;
  bool isHistory = true;
  std::vector<std::shared_ptr<POIAnnotation>> searchDic, searchDicCopy;
  bool hitsArrived_ = false;
  // The text of the latest keyword search: only its hits are shown.
  std::string keywordsAsked_;
  // Between viewWillAppear and viewWillDisappear: keyword hits are taken only then.
  bool inFront_ = false;
  std::unique_ptr<history::Store> historyArr_Bus, historyArr_Car;
  int m_iMarkShow = kPopUpClosed;
  std::unique_ptr<platform::base::Record> mapAddressDic;
};
