/*
 * Shows the traffic layer on a map and looks up the address at the map's centre whenever the
 * centre is set. The locate button, a picked suggestion and the search button all go through
 * centreOn. centreOn sets the centre without animation, and regionDidChange sets moveReported_
 * during that call, so each move is looked up once: by the callback, or by centreOn when the map
 * did not move. Typing feeds searchPoiWithType, and the hits come back through
 * receiveNoticeKeyWord into the suggestion panel. The suggestion list m_pSearchKeyWordAry is
 * shared by the panel, returnSelectData and searchAction.
 */
#include "src/driving/CongestionStateViewController.h"

#include <nlohmann/json.hpp>

#include "platform/base/notification_center.h"
#include "platform/device/usage_report.h"
#include "platform/map/map_view.h"
#include "platform/map/user_location.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/map/POIAnnotation.h"

using platform::base::Record;
using Hits = std::vector<std::shared_ptr<POIAnnotation>>;

// ---- creation and loading ----

CongestionStateViewController::CongestionStateViewController() : BaseMapViewController(kClassName) {
  // These names must match the outlets and actions in the interface file.
  outlets().bind("searchText", searchText);
  outlets().bind("searchButton", searchButton_);
  actions().add("searchAction", [this](platform::ui::Object&) { searchAction(); });
  actions().add("textFieldDidChange", [this](platform::ui::Object&) { textFieldDidChange(); });
}

CongestionStateViewController::~CongestionStateViewController() {
  // Removes every entry this controller registered with the default centre.
  platform::base::NotificationCenter::defaultCenter().removeObserver(this);
}

void CongestionStateViewController::viewDidLoad() {
  BaseMapViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  setTitle(platform::ui::localized("Traffic Warning"));
  const auto bounds = view()->bounds();
  // The map starts at kMapTop and fills the rest of the view's height.
  setMapFrame({0, kMapTop, bounds.width(), bounds.height() - kMapTop});
  if (GMapView) GMapView->setShowsTraffic(true);

  // The legend of the layer's colours, over the map.
  auto tip = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed("CongestionState_tip"));
  tip->setFrame({10, 95, 114, 13.5});
  view()->addSubview(tip);

  std::weak_ptr<CongestionStateViewController> weak = sharedAs<CongestionStateViewController>();
  // The button's action holds the screen weakly, so a tap after the screen is gone does nothing.
  locateButton_ = addLocateButton(
      [weak] {
        if (auto self = weak.lock()) self->startLocation();
      },
      124);

  if (searchText)
    searchText->setDelegate(
        std::static_pointer_cast<platform::ui::TextFieldDelegate>(sharedAs<CongestionStateViewController>()));
}

// ---- appearing ----

void CongestionStateViewController::viewWillAppear(bool animated) {
  BaseMapViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) {
    UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
    nav->setNavigationBarHidden(false, true);
  }
  // Each beginLogPageView here is paired with the endLogPageView in viewWillDisappear under the
  // same page name.
  platform::device::UsageReport::beginLogPageView(kUsagePage);
}

void CongestionStateViewController::viewWillDisappear(bool animated) {
  BaseMapViewController::viewWillDisappear(animated);
  if (searchText) searchText->resignFirstResponder();
  platform::device::UsageReport::endLogPageView(kUsagePage);
}

// ---- moving the map ----

void CongestionStateViewController::didUpdateUserLocation(platform::map::MapView&,
                                                          platform::map::UserLocation& userLocation, bool) {
  // Only the first fix after startLocation found no last fix moves the map; later fixes leave it
  // where it is.
  if (!m_bOnlyLocate) return;
  m_bOnlyLocate = false;
  centreOn(userLocation.coordinate());
}

void CongestionStateViewController::centreOn(platform::map::Coordinate coordinate) {
  if (!GMapView) return;
  // The flag is cleared first, so only a report made during this call's move counts.
  moveReported_ = false;
  // Unanimated: the map reports the move at once, and the move is looked up.
  GMapView->setCenterCoordinate(coordinate, false);
  // Already there: nothing moved and nothing was reported, yet the centre is
  // looked up all the same, so that locate-me's overlay goes.
  if (!moveReported_) lookUpCentre();
}

void CongestionStateViewController::regionDidChange(platform::map::MapView&, bool animated) {
  // Animated region changes start no look-up.
  if (animated) return;
  moveReported_ = true;
  lookUpCentre();
}

void CongestionStateViewController::lookUpCentre() {
  if (!GMapView) return;
  // The old annotations are cleared before the new centre is reverse-geocoded.
  clearMapAnnotations();
  searchReGeocodeWithCoordinate(GMapView->centerCoordinate());
}

void CongestionStateViewController::startLocation() {
  m_pProgressHUD->show(view());
  if (searchText) searchText->setText("");
  // The flag is set before the map check, so when no last fix exists, the next fix from
  // didUpdateUserLocation centres the map.
  m_bOnlyLocate = true;
  if (!GMapView) return;
  GMapView->setShowsUserLocation(true);
  // A device standing still sends no new fix: the last one is the position.
  if (const auto& fix = GMapView->userLocation()->location()) {
    m_bOnlyLocate = false;
    centreOn({fix->latitude, fix->longitude});
  }
}

// ---- suggestions ----

void CongestionStateViewController::textFieldDidBeginEditing(platform::ui::TextField&) {
  observeSearchWords<CongestionStateViewController>();
}

void CongestionStateViewController::textFieldDidChange() {
  // Each change sends the current city and the whole text as the keywords.
  setM_pKeyWordsDic({{"cityName", m_pCityNameStr}, {"keyWords", searchText ? searchText->text() : ""}});
  searchPoiWithType(1);
}

bool CongestionStateViewController::textFieldShouldReturn(platform::ui::TextField& field) {
  // Return only puts the keyboard away: the map moves by a pick or the search button.
  field.resignFirstResponder();
  return true;
}

void CongestionStateViewController::receiveNoticeKeyWord(const Hits* hits) {
  // The panel is made once, on the first results, 53 below the top and as wide as the screen, with
  // this screen as its delegate.
  if (!m_pCustommKeyWord) {
    const auto screen = platform::ui::Application::shared().screenSize();
    m_pCustommKeyWord =
        std::make_shared<CustommKeyWord>(platform::base::Rect{0, 53, screen.width, view()->bounds().height() - 53});
    m_pCustommKeyWord->setKeyworddelegate(
        std::static_pointer_cast<CustommKeyWordDelegate>(sharedAs<CongestionStateViewController>()));
  }
  // A null hit list counts as empty, and the panel is then taken off the view.
  m_pSearchKeyWordAry = hits ? *hits : Hits{};
  std::vector<platform::map::Poi> places;
  places.reserve(m_pSearchKeyWordAry.size());
  for (const auto& hit : m_pSearchKeyWordAry) places.push_back(hit->poi());
  m_pCustommKeyWord->getKeyWordSData(std::move(places));
  if (!m_pSearchKeyWordAry.empty())
    view()->addSubview(m_pCustommKeyWord);
  else
    m_pCustommKeyWord->removeFromSuperview();
}

void CongestionStateViewController::returnSelectData(int row) {
  if (searchText) searchText->resignFirstResponder();
  // The keyboard goes down even when the row is out of range and nothing else happens.
  if (row < 0 || size_t(row) >= m_pSearchKeyWordAry.size()) return;
  const auto& place = m_pSearchKeyWordAry[size_t(row)]->poi();
  if (searchText) searchText->setText(place.name);
  // Centring the map here starts the address look-up for the picked place.
  centreOn(place.location);
}

void CongestionStateViewController::searchAction() {
  if (!searchText || platform::base::isMissingText(searchText->text())) {
    ExamplesOfobjects::showMessageAlert(AlertText::key(kEmptyFieldText));
    return;
  }
  // Search acts only on suggestions: typed text with no hits shows a message and moves nothing.
  if (m_pSearchKeyWordAry.empty()) {
    showTextOnly(AlertText::key(kNoSuggestionText));
    return;
  }
  searchText->resignFirstResponder();
  if (m_pCustommKeyWord) m_pCustommKeyWord->removeFromSuperview();
  // The search button takes the first suggestion, just as if its row had been picked.
  returnSelectData(0);
}
