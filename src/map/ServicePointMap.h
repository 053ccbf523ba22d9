#pragma once
// The common ground of the two service-point maps, the service-station map
// (src/driving) and "Around Me" (src/nearby): a category strip or a typed
// text searches the map-cloud service-point table within 5,000 m of a centre,
// with the geographic around search as the fallback when the table has no
// row; the points become pins tagged with their index in m_pSearchDataAry;
// a pin opens one callout with the place card (favourite, walking route), a
// tap on the card opens the details pop-up, the list button the result list,
// and the search field offers the shared search history
// (history::serviceSearches(), "driversearch.plist").
//
// What differs between the two screens is asked of the subclass: the
// category table, the pin image rule, the card's page and width, whether a
// search needs a known centre, and whether a tap moves the route's start.
//
// Every cloud search is numbered and only the newest one's reply, and only
// the fallback it started, is handled; a reply for a screen that has left
// its navigation stack shows nothing. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/notification_center.h"
#include "platform/base/record.h"
#include "platform/base/run_loop.h"
#include "platform/map/search_types.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/text_field.h"
#include "src/Utility/Customm/Widgets/PopListViewController.h"
#include "src/Utility/Customm/Widgets/TelescopicOptions.h"
#include "src/map/BaseMapViewController.h"
#include "src/map/CustommMapCell.h"
#include "src/map/HistorySearch.h"
#include "src/roles/FavoritePlaceTarget.h"

namespace platform::ui {
class Button;
class ImageView;
class TapGestureRecognizer;
}  // namespace platform::ui
namespace platform::net {
struct Error;
}
class CalloutMapAnnotation;
class MYTextField;
class POIAnnotation;

// One option of a category strip.
struct ServiceCategory {
  const char* nameKey;          // the localisation key of the option's name
  const char* optionImage;      // the strip's picture
  const char* cloudKeyword;     // what the cloud table is asked for
  const char* fallbackKeyword;  // what the geographic search is asked for when the table has nothing
};

namespace service_points {

inline constexpr int kNoCategory = 99;
inline constexpr int kFirstCategory = 100;
inline constexpr double kSearchRadius = 5000;
inline constexpr int kCloudLimit = 50;
inline constexpr std::int64_t kNoCard = 9999;
inline constexpr double kBandHeight = 55;
// The geographic search, the fallback, refuses longer words: a typed search is stopped before it goes out.
inline constexpr std::size_t kMaxSearchCharacters = 40;
inline constexpr const char* kSearchTooLongText = "Please search with at most 40 characters.";
// How long the screen waits for a first fix before it asks for a tap instead.
inline constexpr double kFixWaitSeconds = 10;

// "lon,lat" of a record as a coordinate; nothing unless both parts are numbers.
std::optional<platform::map::Coordinate> locationOf(const platform::base::Record& record);
// The record the fallback makes of a place: city, _name, _location ("%f,%f"), _address, tel ("" when missing).
platform::base::Record fallbackRecord(const platform::map::Poi& place);
// The cloud table query around centre: key and tableid only when stored.
platform::base::Record cloudParameters(const std::optional<std::string>& key, const std::optional<std::string>& table,
                                       platform::map::Coordinate centre, const std::string& keyword);
// A preset from the favourites screen as the readers take it: `_address`, else `address`.
platform::base::Record presetRecord(const platform::base::Record& preset);

}  // namespace service_points

class ServicePointMapViewController : public BaseMapViewController,
                                      public CustommMapCellDelegate,
                                      public PopListDelegate,
                                      public HistorySearchDelegate,
                                      public platform::ui::TextFieldDelegate,
                                      public platform::ui::GestureRecognizerDelegate,
                                      public FavoritePlaceTarget {
 public:
  static constexpr const char* kUsagePage = "维修驾培";

  explicit ServicePointMapViewController(std::string interfaceFile);
  ~ServicePointMapViewController() override;

  // ---- what the opener hands over ----
  void setM_pSearchDataAry(const platform::base::Record& points) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // ---- searching ----
  void searhMethod(const platform::ui::View& option);
  void sureCtrlSearch();
  void keyWordsSearch();
  void searchOnMap(const std::string& keyword);
  void resetMap();
  // The fallback keyword of the field's text: a category's name gives its fallback keyword.
  std::string searchConviceKey(const std::string& text) const;
  void receiveNoticeKeyWord(const std::vector<std::shared_ptr<POIAnnotation>>* places);
  void setAnnotionsWithList(const std::vector<platform::base::Record>& records);
  void startLocation();
  void handleSingleTap(platform::ui::GestureRecognizer& tap);

  // ---- history ----
  void saveSearchKeyWords();
  void readHistoryData();
  void textFieldEditChanged();
  void textFieldDoneEditing();
  void historyPageDis();
  void returnSelectROw(int index) override;
  void historyCleared() override;

  // ---- card, details, route, list ----
  void addDetailPage();
  void userRoutePlanning() override;
  void userLogin() override;
  void noticeUserLoginOutState() override;
  void pushToPopListPage();
  void returnBackSelectAdd(long row) override;
  std::shared_ptr<platform::map::Annotation> routeCallout() const override;

  // ---- map, field and tap callbacks ----
  std::shared_ptr<platform::map::AnnotationView> viewForAnnotation(
      platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation) override;
  void didSelectAnnotationView(platform::map::MapView& mapView, platform::map::AnnotationView& view) override;
  void didDeselectAnnotationView(platform::map::MapView& mapView, platform::map::AnnotationView& view) override;
  void didUpdateUserLocation(platform::map::MapView& mapView, platform::map::UserLocation& location,
                             bool updating) override;
  void textFieldDidBeginEditing(platform::ui::TextField& field) override;
  bool gestureRecognizerShouldReceiveTouch(platform::ui::GestureRecognizer&, const platform::ui::Touch& touch) override;
  bool gestureRecognizerShouldRecognizeSimultaneously(platform::ui::GestureRecognizer&,
                                                      platform::ui::GestureRecognizer&) override {
    return true;
  }

  // ---- what tests read ----
  const std::vector<platform::base::Record>& points() const { return m_pSearchDataAry; }
  int categoryMark() const { return m_iMarkAfterCtrl; }
  platform::map::Coordinate centre() const { return searchGPS; }
  const std::shared_ptr<MYTextField>& searchField() const { return searchText; }
  const std::shared_ptr<TelescopicOptions>& optionStrip() const { return m_pTelescopicOptions; }
  const std::shared_ptr<HistorySearch>& historyPanel() const { return m_pHistorySearch; }
  const std::shared_ptr<PopListViewController>& listPage() const { return n_pPopListViewController; }
  const std::shared_ptr<CalloutMapAnnotation>& callout() const { return _calloutAnnotation; }
  const std::vector<std::string>& historyEntries() const { return m_pHistoryAry; }
  const std::vector<std::string>& shownHistory() const { return m_pCopyHistoryAry; }
  std::int64_t cardIndex() const { return m_iMarkAnnotation; }
  const std::shared_ptr<platform::ui::Button>& locateButton() const { return locateButton_; }

 protected:
  // ---- what each screen says ----
  virtual const std::vector<ServiceCategory>& categories() const = 0;
  // Options per row of the strip.
  virtual std::size_t optionsPerRow() const = 0;
  virtual const char* titleKey() const = 0;
  // The pins' image; the type is the first record's servPosType when the
  // list is a preset, else "". Around Me lets it set the category mark.
  virtual std::string judgeImageName(const std::string& type) = 0;
  // The card's page (CustommMapCell::getPageFrom) and how much narrower than the screen it is.
  virtual int cardPage() const = 0;
  virtual double cardInset() const = 0;
  // Whether a search and a route wait for a fix or a tap (else they use (0, 0)).
  virtual bool needsCentre() const { return false; }
  // Whether a map tap also becomes the start of the walking route.
  virtual bool tapIsRouteStart() const { return false; }
  // Whether the preset's pins are drawn at this appearance.
  virtual bool drawsPresetOnAppear() const { return true; }
  // The parameters the route search gets besides its ends.
  virtual platform::base::Record routeParameters(const platform::base::Record& destination) const;

  bool isPreset() const;
  // Whether a pin tagged index is on the map.
  bool hasPinFor(std::size_t index) const;
  // The toast that stands in for a search before the centre is known (true: shown).
  bool centreUnknown();

  std::vector<platform::base::Record> m_pSearchDataAry;
  int m_iMarkAfterCtrl = service_points::kNoCategory;
  // `name`: the cloud keyword of the last chosen category.
  std::unique_ptr<platform::base::Record> m_pAddressMsgDic;
  std::vector<std::vector<TelescopicOption>> m_pConvenienceDatAry;
  // The centre of searches (a fix or a tap) and the user's position at the last fix.
  platform::map::Coordinate searchGPS{0, 0};
  platform::map::Coordinate myGPS{0, 0};
  bool hasCentre_ = false;
  bool m_bOnlyLocate = true;
  // The view under the touch last offered to the tap recogniser.
  std::weak_ptr<platform::ui::View> TouchObject;

  std::shared_ptr<CalloutMapAnnotation> _calloutAnnotation;
  std::int64_t m_iMarkAnnotation = service_points::kNoCard;
  std::shared_ptr<PopListViewController> n_pPopListViewController;
  std::vector<std::string> m_pHistoryAry;
  std::vector<std::string> m_pCopyHistoryAry;
  std::shared_ptr<HistorySearch> m_pHistorySearch;

  std::shared_ptr<MYTextField> searchText;
  std::shared_ptr<platform::ui::ImageView> m_pNavView;
  std::shared_ptr<TelescopicOptions> m_pTelescopicOptions;

 private:
  void buildCategories();
  void addLocateButton();
  void addTapRecognizer();
  void observeOptions();
  void handleCloudReply(long serial, const platform::base::Record& reply, const platform::net::Error& error);
  // Whether the screen still stands on a navigation stack (replies for one that left show nothing).
  bool onStack() const;
  void waitForFix();
  std::shared_ptr<platform::map::AnnotationView> calloutView(const std::shared_ptr<CalloutMapAnnotation>& anchor);

  std::shared_ptr<platform::ui::Button> locateButton_;
  std::shared_ptr<platform::ui::TapGestureRecognizer> tap_;
  std::optional<platform::base::ObserverToken> optionsObserver_;
  // The newest cloud search, and the one whose fallback is awaited (0: none).
  long searchSerial_ = 0;
  long fallbackSerial_ = 0;
  std::string searchedText_;
  platform::base::TimerRef fixTimer_;
};
