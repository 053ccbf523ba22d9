#pragma once
// The address picker: the user moves the map under a fixed pin (or picks a
// keyword hit) and the point under the pin is looked up and shown in a bubble
// above it. Confirming hands the address record to the opener (modes 3, 4) or
// saves it as the user's home (1) or office (2) on the server.
//
// The address (a PickedAddress), all texts: province, city, district,
// streetName, addr, and lat / long as degrees x 1,000,000 ("%d" from a look-up,
// "%f" from a saved home or office); readers take their integer value.
//
// The confirm button shows only while the record holds the place under the
// pin: a move of the pin hides it, and only the answer to that move's own
// look-up can bring it back, when it names a place (a formatted address).
// An answer to an earlier point is dropped; an answer naming nothing (land
// outside every city) or a failed look-up says so in the bubble and leaves
// nothing to confirm. What is saved or handed on is that place, all of its
// parts from the one answer.
//
// The map moves the screen makes itself (centring on the user or on a saved
// place) are not looked up: the map reports them synchronously while
// m_iMarkregion says so. Saving needs a login; a lapsed one gets the
// logged-out prompt. Main thread only; replies hold the screen weakly.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/text_field.h"
#include "src/map/BaseMapViewController.h"
#include "src/map/CustommKeyWord.h"
#include "src/map/MapValues.h"

namespace platform::ui {
class ActivityIndicator;
class Button;
class ImageView;
class Label;
}  // namespace platform::ui
namespace platform::net {
struct Error;
}
class MYTextField;
class POIAnnotation;

// The opener of modes 3 and 4: the chosen place's address record.
class CommonMapDelegate {
 public:
  virtual ~CommonMapDelegate() = default;
  virtual void getSearchAddredd(platform::base::Record& address) = 0;
};

// A delegate that hands the address to a function: openers pass one that
// holds them weakly, so a picker outliving its opener reaches nobody.
class CommonMapCallback : public CommonMapDelegate {
 public:
  explicit CommonMapCallback(std::function<void(platform::base::Record&)> onAddress)
      : onAddress_(std::move(onAddress)) {}
  void getSearchAddredd(platform::base::Record& address) override {
    if (onAddress_) onAddress_(address);
  }

 private:
  std::function<void(platform::base::Record&)> onAddress_;
};

class CommonMapViewController : public BaseMapViewController,
                                public CustommKeyWordDelegate,
                                public platform::ui::TextFieldDelegate {
 public:
  static constexpr const char* kClassName = "CommonMapViewController";
  enum Mode : std::int64_t { kHome = 1, kOffice = 2, kPick = 3, kPickWithText = 4 };
  // m_iMarkregion: who moves the map.
  enum MoveState { kUserMove = 0, kOwnMove = 1, kLocateMe = 3 };
  static constexpr int kSavedAlertTag = 9999;
  static constexpr double kSearchBarHeight = 55;
  // Shown when a refused save says nothing.
  static constexpr const char* kSaveFailedText = "The address could not be saved.";
  // The bubble's text where the look-up under the pin named no place.
  static constexpr const char* kNoAddressText = "No address found here";
  // Said over the map, after the city's name, where the place lies in a city whose map is not downloaded.
  static constexpr const char* kNoMapText =
      " has no map on this phone yet: download it under Offline Maps in the menu.";
  // The bubble's picture keeps its rounded ends; the text keeps off them.
  static constexpr double kBubbleLeftCap = 30, kBubbleTopCap = 15;
  static constexpr double kBubblePadding = 10;

  explicit CommonMapViewController(std::string interfaceFile = kClassName);
  ~CommonMapViewController() override;
  std::string className() const override { return kClassName; }

  // ---- set by the opener ----
  void setMapdelegate(std::shared_ptr<CommonMapDelegate> delegate) { mapdelegate = std::move(delegate); }
  void recordSettingLocation(std::int64_t mode) { m_iMarkPage = mode; }
  void isOtherPageSetting(int value) { m_iOtherPage = value; }
  // The saved home ("A") and office ("B") records.
  void getSettingPage(const platform::base::Record& saved);
  void setM_pHomeOrOfficeRoadIDStr(std::string id) { m_pHomeOrOfficeRoadIDStr = std::move(id); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initNav();
  void backToFatherView();
  void initWaitting();
  void initWaitingCtrl();
  void initSearchText();
  void addShowMyLocation();
  void startLocation();
  void centerPointer();
  void initKeyWorkPage();
  bool initPin();
  void searchByInput();
  void mapKeyWordSearch();
  void receiveNoticeKeyWord(const std::vector<std::shared_ptr<POIAnnotation>>* hits);
  // Lays the bubble out for text, as tall as its lines need, its foot kept
  // above the arrow (length is the text's, kept for the callers' shape).
  void showMsg(std::size_t length, const std::string& text);
  void returnSelectData(int row) override;
  void getSettingLocationData();
  void submmitAddress();

  // ---- map and search callbacks ----
  void didUpdateUserLocation(platform::map::MapView&, platform::map::UserLocation& userLocation,
                             bool updatingLocation) override;
  void regionDidChange(platform::map::MapView&, bool animated) override;
  void onReGeocodeSearchDone(const platform::map::ReGeocodeRequest& request,
                             const platform::map::ReGeocodeResponse& response) override;
  void searchRequestDidFail(const platform::map::SearchRequest& request, const platform::net::Error& error) override;

  // ---- text field ----
  void textFieldDidChange();
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

  // ---- what tests read ----
  platform::base::Record addressRecord() const;
  std::int64_t mode() const { return m_iMarkPage; }
  int moveState() const { return m_iMarkregion; }
  const std::shared_ptr<MYTextField>& searchField() const { return m_pAddressSearchText; }
  const std::shared_ptr<platform::ui::Button>& searchButton() const { return m_pSearchBtn; }
  const std::shared_ptr<platform::ui::Button>& sureButton() const { return m_pSureBtn; }
  const std::shared_ptr<platform::ui::Label>& addressLabel() const { return n_pAddressLab; }
  const std::shared_ptr<platform::ui::ImageView>& bubble() const { return m_pDetailsImg; }
  const std::shared_ptr<platform::ui::ActivityIndicator>& indicator() const { return m_pActIndicator; }
  const std::shared_ptr<platform::ui::Label>& noMapNote() const { return noMapNote_; }
  const std::shared_ptr<CustommKeyWord>& keyWordList() const { return m_pCustommKeyWord; }
  std::size_t hitCount() const { return m_pSearchKeyWordAry.size(); }

 private:
  void lookingUp();
  void lookedUp();
  // What a look-up's answer writes into the address record and the bubble.
  void takeAnswer(const platform::map::ReGeocodeRequest& request, const platform::map::ReGeocodeResponse& response);
  // The answer to the pin's latest look-up names nothing: the bubble says so.
  void namedNothing();
  // Says over the map when the city of the place under the pin draws no map
  // (its package not downloaded); nothing for a city that draws, or none.
  void noteMissingMap(const std::string& city);
  void handleSaveReply(const platform::base::Record& reply, const platform::net::Error& error);

  std::shared_ptr<CommonMapDelegate> mapdelegate;
  std::shared_ptr<CustommKeyWord> m_pCustommKeyWord;
  PickedAddress m_pCityMsgDic;
  std::vector<std::shared_ptr<POIAnnotation>> m_pSearchKeyWordAry;
  std::shared_ptr<platform::ui::Button> m_pSureBtn;
  std::shared_ptr<platform::ui::ImageView> m_pDetailsImg;
  std::shared_ptr<platform::ui::ImageView> n_pArrowImg;
  std::shared_ptr<platform::ui::Label> n_pAddressLab;
  std::unique_ptr<platform::base::Record> m_pMyLocationDataDic;
  std::shared_ptr<platform::ui::ActivityIndicator> m_pActIndicator;
  std::shared_ptr<platform::ui::Label> noMapNote_;
  bool m_bOnlyLocate = true;
  std::int64_t m_iMarkPage = 0;
  int m_iMarkregion = kUserMove;
  int m_iOtherPage = 0;
  std::string m_pHomeOrOfficeRoadIDStr;
  std::shared_ptr<MYTextField> m_pAddressSearchText;
  std::shared_ptr<platform::ui::Button> m_pSearchBtn;
  // The point under the pin while its look-up runs; answers to other points are stale.
  std::optional<platform::map::Coordinate> pinLookUp_;
  // The record holds the place under the pin.
  bool placeUnderPin_ = false;
};
