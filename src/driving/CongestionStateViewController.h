#pragma once
// "Traffic Warning": the map with the live-traffic layer on, so that the user
// sees how congested the roads are around a place. The user moves the map by
// hand, jumps to their own position (locate-me) or types a place and jumps
// to a suggestion. After every move the map reports as not animated the
// centre is reverse-geocoded and marked, and its city becomes the city of
// the next suggestions. Nothing goes to the city service's servers.
//
// The first fix after creation, and after each locate-me, centres the map
// once. Locate-me shows the wait overlay until the centre's look-up answers:
// when the map already stands on the user the centring moves nothing, so the
// screen looks the centre up itself and the overlay still goes.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/text_field.h"
#include "src/map/BaseMapViewController.h"
#include "src/map/CustommKeyWord.h"

namespace platform::ui {
class Button;
class ImageView;
}  // namespace platform::ui
class MYTextField;
class POIAnnotation;

class CongestionStateViewController : public BaseMapViewController,
                                      public CustommKeyWordDelegate,
                                      public platform::ui::TextFieldDelegate {
 public:
  static constexpr const char* kClassName = "CongestionStateViewController";
  static constexpr const char* kUsagePage = "拥堵指数";
  static constexpr const char* kEmptyFieldText = "请输入查询地点";
  static constexpr const char* kNoSuggestionText = "正在定位地点，请稍后！";
  static constexpr double kMapTop = 65;

  CongestionStateViewController();
  ~CongestionStateViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Locate-me: the field emptied, the overlay up, the next fix centres the map.
  void startLocation();
  // The search button.
  void searchAction();
  // Each edit of the field: suggestions from the current city.
  void textFieldDidChange();
  void receiveNoticeKeyWord(const std::vector<std::shared_ptr<POIAnnotation>>* hits);
  void returnSelectData(int row) override;

  // ---- text field ----
  void textFieldDidBeginEditing(platform::ui::TextField& field) override;
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

  // ---- map ----
  void didUpdateUserLocation(platform::map::MapView&, platform::map::UserLocation& userLocation,
                             bool updatingLocation) override;
  void regionDidChange(platform::map::MapView& mapView, bool animated) override;

  // ---- what tests read ----
  const std::shared_ptr<MYTextField>& searchField() const { return searchText; }
  const std::shared_ptr<platform::ui::Button>& locateButton() const { return locateButton_; }
  const WaitOverlay& waitOverlay() const { return *m_pProgressHUD; }
  const std::shared_ptr<CustommKeyWord>& keyWordList() const { return m_pCustommKeyWord; }
  size_t suggestionCount() const { return m_pSearchKeyWordAry.size(); }

 private:
  // Centres on the user without a zoom change; looks the centre up even when nothing moved.
  void centreOn(platform::map::Coordinate coordinate);
  void lookUpCentre();

  bool m_bOnlyLocate = true;
  bool moveReported_ = false;
  std::vector<std::shared_ptr<POIAnnotation>> m_pSearchKeyWordAry;
  std::shared_ptr<CustommKeyWord> m_pCustommKeyWord;
  std::shared_ptr<MYTextField> searchText;
  std::shared_ptr<platform::ui::Button> searchButton_;
  std::shared_ptr<platform::ui::Button> locateButton_;
};
