#pragma once
// "Bus Planning", the bus home's third tab: the user names a start and an end
// for a trip by bus, typed with place suggestions, or from the own position
// ("My location"), the home and office kept on the server, or a pick on the
// map. Under the fields the list shows the past trips (history::busTransfers) or,
// while the user types, the suggestions. With both places chosen the search
// keeps the trip and opens the transit plan list by class name.
//
// The map view stays hidden; it gives the first position fix, which one
// reverse geocoding turns into the start "My location" and the trip's city.
// Each field has a place behind it (placeform::PlaceForm); typing forgets the
// place until a suggestion answers, and a swap exchanges places with texts.
// Suggestions answer the field that asked for them, whichever is active when
// they come, and only while it still shows the text they were asked about.
// A search needs two places only: a position fix matters to "My location"
// alone. The place sources' sheet lies on the window, over the bus home's
// tab bar, while it shows. Main thread only; replies and the pickers hold
// the screen weakly.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "src/Utility/Customm/Widgets/CustommPickerView.h"
#include "src/bus/BusRootViewController.h"
#include "src/bus/BusValues.h"
#include "src/map/BaseMapViewController.h"
#include "src/map/PlaceForm.h"

namespace platform::ui {
class ActivityIndicator;
class Button;
}  // namespace platform::ui
namespace platform::net {
struct Error;
}
namespace history {
class Store;
}
class CommonMapViewController;
class POIAnnotation;

class BTransferViewController : public BaseMapViewController,
                                public BusTabScreen,
                                public CustommPickerViewDelegata,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate,
                                public platform::ui::TextFieldDelegate {
 public:
  static constexpr const char* kClassName = "BTransferViewController";
  // The start field's drop-down button; the end's carries any other tag.
  static constexpr int kStartDropTag = 200;
  static constexpr int kSwapTag = 300;
  static constexpr int kDeleteTagBase = 4444;
  static constexpr int kLoginAlertTag = placeform::kLoginAlertTag, kNoHomeAlertTag = 888888, kNoOfficeAlertTag = 777777;
  static constexpr const char* kHistoryTitle = "历史换乘";
  static constexpr std::size_t kSuggestionTextLength = 40;

  // A suggestion: a search result with a name.
  struct Suggestion {
    std::string name, address, city;
    platform::map::Coordinate at;
  };

  explicit BTransferViewController(std::string interfaceFile = kClassName);
  ~BTransferViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void showTextOnly(const AlertText& text) override;

  // ---- actions of the interface file ----
  void selectCompany(int senderTag);
  void onSwap();
  // Both ends known: the plan list opens (the same place at both ends: a message, nothing searched).
  void getBusRoutes();
  void textFieldDidChange(platform::ui::TextField& field);
  void backHome();

  // ---- location sources ----
  void surePickData() override;
  void cancelPick() override;
  void sureSelectRow();
  void getMyHomeAndCompanyMsg(const std::string& roadType);
  void getUserSetting(const bus::HomeOrOffice& place);
  void pushToCommonMapView();
  void pushToSettingLocation(int which);
  void pushPicker(const std::shared_ptr<CommonMapViewController>& picker, int mode);
  void getSearchAddredd(const platform::base::Record& address);

  // ---- map and search answers ----
  void didUpdateUserLocation(platform::map::MapView&, platform::map::UserLocation& userLocation,
                             bool updatingLocation) override;
  void onReGeocodeSearchDone(const platform::map::ReGeocodeRequest& request,
                             const platform::map::ReGeocodeResponse& response) override;
  void onPOISearchDone(const platform::map::SearchRequest& request,
                       const platform::map::PoiSearchResponse& response) override;
  void receiveNoticeKeyWord(const std::vector<std::shared_ptr<POIAnnotation>>* results);

  // ---- text fields ----
  void textFieldDidBeginEditing(platform::ui::TextField& field) override;
  void textFieldDidEndEditing(platform::ui::TextField& field) override;
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

  // ---- the list: past trips or suggestions ----
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  double heightForHeaderInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView&, int section) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void scrollViewDidScroll(platform::ui::ScrollView&) override;
  void deleteHistoryData(int buttonTag);

  // ---- what tests and the tour read ----
  const std::shared_ptr<platform::ui::TextField>& startField() const { return startStation; }
  const std::shared_ptr<platform::ui::TextField>& endField() const { return endStation; }
  const std::shared_ptr<platform::ui::TableView>& table() const { return historyTable; }
  const std::shared_ptr<CustommPickerView>& sourcePicker() const { return m_pCustommPickerView; }
  const platform::map::Poi& startPlace() const { return form_.place(placeform::Start); }
  const platform::map::Poi& endPlace() const { return form_.place(placeform::End); }
  const history::Store& history() const { return *history_; }
  const std::vector<Suggestion>& suggestions() const { return busPoiNamesCopy; }
  const std::string& city() const { return CITY1; }
  bool showsHistory() const { return isHistory; }
  bool hasLocation() const { return initPlace == 1; }
  int activeSide() const { return whichSuggestion; }

 private:
  placeform::Side activeEnd() const { return whichSuggestion == 0 ? placeform::Start : placeform::End; }
  void writeActivePlace(const std::string& name, platform::map::Coordinate at);
  void writePlace(int side, const std::string& name, platform::map::Coordinate at);
  // The side whose question the answer now being posted answers, taken off
  // the questions; -1 when it answers none still standing.
  int answeredSide();
  std::shared_ptr<platform::ui::TextField> activeField() const;
  std::shared_ptr<platform::ui::TextField> otherField() const;
  void endEditing();
  void searchKeywords(const std::string& text);
  void observeSuggestions();
  void handleHomeOfficeReply(const std::string& roadType, const platform::base::Record& reply,
                             const platform::net::Error& error);
  void writeHistory();
  void pushToPlanningDetailPage();
  std::shared_ptr<platform::ui::Button> dropButton(bool start) const;
  void reloadList();

  std::shared_ptr<platform::ui::TableView> historyTable;
  std::unique_ptr<history::Store> history_;
  placeform::PlaceForm form_;
  std::vector<Suggestion> busPoiNames, busPoiNamesCopy;
  platform::map::Coordinate yourGPS;
  std::shared_ptr<platform::ui::ActivityIndicator> actIndicator;
  std::shared_ptr<CustommPickerView> m_pCustommPickerView;
  std::string CITY1;
  int whichSuggestion = 0;
  int initPlace = 0;
  bool isHistory = true;
  bool searchDone = false;
  // The text each side ([0] start, [1] end) last asked suggestions about, in
  // the order asked; and the keywords of the answer being posted, while it is.
  struct SuggestionAsk {
    std::string text;
    int order = 0;
  };
  std::array<std::optional<SuggestionAsk>, 2> asked_;
  int askOrder_ = 0;
  std::optional<std::string> answering_;
  std::shared_ptr<platform::ui::TextField> startStation, endStation;
  std::shared_ptr<platform::ui::Button> dropListBtn, dropListBtn2;
};
