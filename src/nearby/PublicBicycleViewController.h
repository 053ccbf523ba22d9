#pragma once
// The public bicycle map: the stations within 1,000 m of a search point, a
// pin each (green with live figures, red without; the nearest one blinks), a
// card in a bubble over a tapped pin, a walking route to it, a search field
// with place suggestions, a list page of the stations and a locate button.
//
// The search point follows the map: after the user has moved it, the map is
// cleared and, 1.0 s after the last move, the stations around the new centre
// are asked of the map-cloud table, then their live figures (the decoded
// reply of Hesha_PublicBicycle_RealData). The first location fix starts the
// same search around the user.
//
// Each search has a generation: the cloud and live replies of a superseded
// one are dropped, and so is any reply once the screen has left the
// navigation stack. Every index (pin tag, m_iMarkAnnotation, list row) is
// checked against the current station list; replacing or emptying the list
// closes the card and clears the pins. Main thread only.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/base/run_loop.h"
#include "platform/ui/text_field.h"
#include "src/Utility/Customm/Widgets/PopListViewController.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/map/BaseMapViewController.h"
#include "src/map/CustommKeyWord.h"
#include "src/nearby/BicycleMapCell.h"
#include "src/roles/FavoritePlaceTarget.h"

namespace platform::net {
struct Error;
}
namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui
class CalloutMapAnnotation;
class MYTextField;
class POIAnnotation;

class PublicBicycleViewController : public BaseMapViewController,
                                    public FavoritePlaceTarget,
                                    public BicycleCellDelegate,
                                    public CustommKeyWordDelegate,
                                    public PopListDelegate,
                                    public platform::ui::TextFieldDelegate {
 public:
  static constexpr const char* kClassName = "PublicBicycleViewController";
  static constexpr double kMapTop = 91;
  static constexpr double kSearchDelay = 1.0;
  // How long the screen waits for a first fix before it asks for a drag.
  static constexpr double kFixTimeout = 10;
  static constexpr const char* kPageName = "公共自行车";
  static constexpr const char* kNotFoundStation = "未搜索到此自行车点";
  static constexpr const char* kLocatingText = "正在定位地点，请稍后！";
  static constexpr const char* kEnterPlaceText = "请输入查询地点";

  explicit PublicBicycleViewController(std::string interfaceFile = kClassName);
  ~PublicBicycleViewController() override;
  std::string className() const override { return kClassName; }

  // ---- the preset hand-over (FavoritePlaceTarget) ----
  void setM_iComprehensive(int mark) override { m_iComprehensive = mark; }
  void setSearchGPS(double latitude, double longitude) override { searchGPS = {latitude, longitude}; }
  // Readers take `_address`, else `address` (the key the favourites screen writes).
  void addBicycleStation(const platform::base::Record& station) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ---- actions ----
  void searchAction();
  void textFieldDidChange();
  void rightListAction();
  void locateAction();
  // Cloud search around searchGPS, then the live figures.
  void searchBicycle();

  // ---- delegates ----
  void userRoutePlanning() override;
  void noticeUserLoginOutState() override;
  std::shared_ptr<platform::map::Annotation> routeCallout() const override;
  void returnSelectData(int row) override;
  void returnBackSelectAdd(long row) override;
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

  std::shared_ptr<platform::map::AnnotationView> viewForAnnotation(
      platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation) override;
  void didSelectAnnotationView(platform::map::MapView&, platform::map::AnnotationView& view) override;
  void didDeselectAnnotationView(platform::map::MapView&, platform::map::AnnotationView& view) override;
  void didUpdateUserLocation(platform::map::MapView&, platform::map::UserLocation& location, bool) override;
  void regionWillChange(platform::map::MapView&, bool animated) override;
  void regionDidChange(platform::map::MapView& mapView, bool animated) override;

  // ---- the pure steps (tests hold them to the rules) ----
  // Ascending by the integer value of `_distance`; equal distances keep their order.
  static std::vector<platform::base::Record> sortedStations(std::vector<platform::base::Record> stations);
  // The stations with their live figures: with a list, the first entry whose
  // `servPosCode` matches a station's `bike_site_code` gives its figures and
  // stations nobody names are dropped; without one every station gets `realCount` "-1".
  static std::vector<platform::base::Record> mergedStations(const std::vector<platform::base::Record>& stations,
                                                            const std::optional<platform::base::Record>& list);

  // ---- state ----
  std::vector<platform::base::Record> m_pBicycleDataAry;
  platform::map::Coordinate searchGPS;
  int m_iComprehensive = 0;
  bool m_bOnlyLocate = false;
  long m_iMarkAnnotation = 9999;

  // ---- what tests read ----
  const std::shared_ptr<MYTextField>& searchField() const { return searchText; }
  const std::shared_ptr<platform::ui::Button>& locateButton() const { return locateBtn_; }
  const std::shared_ptr<PopListViewController>& listPage() const { return m_pPopListViewController; }
  const std::shared_ptr<CustommKeyWord>& keyWordList() const { return m_pCustommKeyWord; }
  const std::shared_ptr<CalloutMapAnnotation>& calloutAnnotation() const { return _calloutAnnotation; }
  // The card in the open bubble, if its view has been made.
  std::shared_ptr<BicycleMapCell> openCard() const;
  bool isWaiting() const { return waitOverlay_.isShowing(); }
  bool searchPending() const { return m_pSearchTimer != nullptr; }

 private:
  std::shared_ptr<PublicBicycleViewController> self() { return sharedAs<PublicBicycleViewController>(); }
  void observeSearchWords();
  // The overlay, and the next fix becomes the search point; after kFixTimeout a toast asks for a drag.
  void waitForFix();
  void receiveNoticeKeyWord(const std::vector<std::shared_ptr<POIAnnotation>>* hits);
  void initKeyWorkPage();
  void startSearchTimer();
  void cancelSearchTimer();
  void cancelFixTimer();
  void askLiveFigures(long generation);
  void handleCloudReply(long generation, const platform::base::Record& reply, const platform::net::Error& error);
  void handleLiveReply(long generation, const platform::base::Record& reply, const platform::net::Error& error);
  // Replaces the station list: the card closes and the pins go with the old list.
  void replaceStations(std::vector<platform::base::Record> stations);
  void drawPins();
  void closeCard();
  bool holdsIndex(long index) const;
  // A reply that comes after the screen has left the stack, or for a superseded search, is dropped.
  bool isCurrent(long generation) const;
  void showToast(const AlertText& text);

  std::shared_ptr<MYTextField> searchText;
  std::shared_ptr<platform::ui::Label> liveLegend, deadLegend;
  std::shared_ptr<platform::ui::Button> locateBtn_;
  std::shared_ptr<CustommKeyWord> m_pCustommKeyWord;
  std::shared_ptr<PopListViewController> m_pPopListViewController;
  std::shared_ptr<CalloutMapAnnotation> _calloutAnnotation;
  std::vector<std::shared_ptr<POIAnnotation>> m_pSearchKeyWordAry;
  platform::base::TimerRef m_pSearchTimer;
  platform::base::TimerRef fixTimer_;
  WaitOverlay waitOverlay_;
  long generation_ = 0;
  std::shared_ptr<int> observerToken_;
};
