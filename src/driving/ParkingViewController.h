#pragma once
// The parking tile's map (tile 105): the car parks around one point as pins
// coloured by their live free spaces. The point is the user's position, a
// point tapped on the map and confirmed by selecting a pin (its pick pin, or a
// car park's: while a pick waits, a car-park pin opens no card), a favourite car park
// ("fromParkingFav,<lat>,<lon>,<name>,") or a point handed over by a driving
// plan ("fromParkingLocationSearch,<lat>,<lon>,<name>,"). Car parks come from
// the map-cloud parking table; where it has none, from an around search of
// the geographic service for "停车" (grey pins, no live data). The search
// field lists place suggestions; choosing one searches around it.
//
// A selected car-park pin opens the card under the search bar ("Favourite",
// "Route Here"); the list button lists the car parks of the last search;
// "Notes" opens the legend (ParkingNotes).
//
// Every search takes a number and a reply that is not the newest is dropped,
// so a slow early answer never draws over a later one; leaving the screen
// drops every reply still out (a reply to a screen that has left shows
// nothing, alerts included). Pins carry their record's index in contentsAry
// (the tag), and the card and the favourite read that record.
//
// The last position fix outlives the screen (myGPS): a new parking map
// measures distances from it until its own first fix. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/base/run_loop.h"
#include "platform/ui/text_field.h"
#include "src/Utility/Customm/Widgets/PopListViewController.h"
#include "src/driving/DrivingValues.h"
#include "src/driving/MapTap.h"
#include "src/driving/ParkingRules.h"
#include "src/map/BaseMapViewController.h"
#include "src/map/CustommKeyWord.h"
#include "src/roles/FavoritePlaceTarget.h"

namespace platform::ui {
class Button;
class Label;
class View;
}  // namespace platform::ui
namespace platform::net {
struct Error;
}
class BasicMapAnnotation;
class MYTextField;
class POIAnnotation;

class ParkingViewController : public BaseMapViewController,
                              public FavoritePlaceTarget,
                              public CustommKeyWordDelegate,
                              public PopListDelegate,
                              public platform::ui::TextFieldDelegate {
 public:
  static constexpr const char* kClassName = "ParkingViewController";
  static constexpr const char* kReportPage = "停车诱导";
  static constexpr double kSearchBarHeight = 55;
  // A favourite entry stops waiting for a fix after this long and searches around the favourite.
  static constexpr double kFavouriteFixWait = 10;
  // "Route Here" before any position fix.
  static constexpr const char* kNoFixForRouteText = "Your position is unknown. Tap the locate button, then try again.";
  // The span of the region that centring with zoom shows.
  static constexpr double kZoomSpan = 0.02;

  explicit ParkingViewController(std::string interfaceFile = kClassName);
  ~ParkingViewController() override;
  std::string className() const override { return kClassName; }

  // The opener's entry text (FavoritePlaceTarget).
  void setM_pRecodeStr(const std::string& recode) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ---- searches ----
  void showParkListRT(platform::map::Coordinate point);
  void showParkList(platform::map::Coordinate point);
  void searchPoiOnMap(platform::map::Coordinate point, int metres);
  void setAnnotionsWithList(std::size_t index, int origin);
  void showMeAround(platform::map::Coordinate centre);
  void startLocation();
  void addToConfirm(platform::map::Coordinate point);

  // ---- search field and suggestions ----
  void textFieldDidChange();
  void searchAction();
  void searchKeyWordsOnMap();
  void receiveNoticeKeyWord(const std::vector<std::shared_ptr<POIAnnotation>>& places);
  void returnSelectData(int row) override;
  void textFieldDidBeginEditing(platform::ui::TextField& field) override;
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

  // ---- card, route, favourite, list ----
  void addFav();
  void showGoThere();
  void pushToPopListPage();
  void returnBackSelectAdd(long row) override;
  void pushToNotes();

  // ---- map and search callbacks ----
  void didUpdateUserLocation(platform::map::MapView&, platform::map::UserLocation& userLocation,
                             bool updatingLocation) override;
  std::shared_ptr<platform::map::AnnotationView> viewForAnnotation(
      platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation) override;
  void didSelectAnnotationView(platform::map::MapView&, platform::map::AnnotationView& view) override;
  void didDeselectAnnotationView(platform::map::MapView&, platform::map::AnnotationView& view) override;
  void onPOISearchDone(const platform::map::SearchRequest& request,
                       const platform::map::PoiSearchResponse& response) override;

  // ---- what tests and the tour read ----
  static std::optional<platform::map::Coordinate> lastFix();
  static void forgetLastFix();
  const std::vector<platform::base::Record>& carParks() const { return contentsAry; }
  const std::string& entryText() const { return m_pRecodeStr; }
  int searchMode() const { return bottle; }
  bool pickMode() const { return m_iClickOrSearch == 0; }
  const std::shared_ptr<MYTextField>& searchField() const { return parkWhere; }
  const std::shared_ptr<platform::ui::View>& card() const { return m_pMsgView; }
  const std::shared_ptr<platform::ui::Label>& cardLabel() const { return annoHead1; }
  const std::shared_ptr<BasicMapAnnotation>& pickPin() const { return toConfirm; }
  // The mark of a used pick: where the car parks shown were searched around.
  const std::shared_ptr<BasicMapAnnotation>& usedPickMark() const { return usedPick_; }
  const std::shared_ptr<CustommKeyWord>& suggestionList() const { return m_pCustommKeyWord; }
  const std::shared_ptr<PopListViewController>& listPage() const { return m_pPopListViewController; }
  // The car-park pins on the map now, in the order added.
  std::vector<std::shared_ptr<BasicMapAnnotation>> carParkPins() const;

 private:
  void buildCard();
  void addLocateButton();
  void showWait();
  void hideWait();
  void setFieldText(const std::string& key);
  bool fieldShows(const std::string& key) const;
  std::string fieldText() const;
  void spendEntry();
  void searchFavourite();
  void favouriteWaitOver();
  void handleCloudReply(long number, platform::map::Coordinate point, const platform::base::Record& reply,
                        const platform::net::Error& error);
  void getAvailableSpaces(long number);
  void handleLiveReply(long number, const platform::base::Record& reply);
  void handleFavouriteReply(long number, const platform::base::Record& reply, const platform::net::Error& error);
  void removeCarParkPins();
  void searchPlaces(int type, platform::map::Coordinate point, int metres);
  void closeSuggestions();
  void markUsedPick();
  void showUsedPick();
  void dropUsedPick();
  void layOverWindow(const std::shared_ptr<platform::ui::View>& view, const platform::base::Rect& frame);
  std::optional<parking::CarPark> carParkOfPin(const platform::map::Annotation& annotation) const;
  std::optional<platform::map::Coordinate> knownFix() const;

  // Entry and modes.
  std::string m_pRecodeStr;
  parking::Entry entry_;
  bool m_bOnlyLocate = false;
  int m_iClickOrSearch = 0;
  int bottle = 0;
  bool zoomMe = false;
  bool allowParkPin = false;
  bool confirmNotAdded = false;
  bool favouriteSearched_ = false;
  platform::map::Coordinate clickGPS;
  platform::base::TimerRef favouriteWait_;

  // Car parks and suggestions.
  std::vector<platform::base::Record> contentsAry;
  std::vector<std::shared_ptr<POIAnnotation>> m_pSearchKeyWordAry;
  std::shared_ptr<CustommKeyWord> m_pCustommKeyWord;
  std::shared_ptr<BasicMapAnnotation> toConfirm;
  // Stays with the car parks of the pick it marks, through every redraw of
  // them, until another search (a fix, typing, a chosen place) replaces them.
  std::shared_ptr<BasicMapAnnotation> usedPick_;

  // The selected car park.
  std::string favTitle, favLati, favLongi;

  // Views.
  std::shared_ptr<MYTextField> parkWhere;
  std::shared_ptr<platform::ui::View> m_pMsgView;
  std::shared_ptr<platform::ui::Label> annoHead1;
  std::shared_ptr<PopListViewController> m_pPopListViewController;
  std::shared_ptr<platform::ui::TapGestureRecognizer> mapTap_;

  // The newest car-park search (map-cloud with its live request, or around), suggestion search and favourite add.
  LatestRequest carParkSearch_;
  LatestRequest suggestSearch_;
  LatestRequest favouriteAdd_;
};
