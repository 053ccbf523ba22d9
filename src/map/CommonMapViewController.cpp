/*
 * Lets the user pick a place by moving the map under a fixed pin and confirm it. A move made by
 * the user is reverse-geocoded; the answer fills m_pCityMsgDic and the bubble over the pin, and
 * only then is the tick button shown. pinLookUp_ holds the point of the look-up in progress, so
 * answers for points the pin has left are dropped, and placeUnderPin_ says whether the record
 * describes the place under the pin. m_iMarkregion tells moves the code makes from the user's, and
 * the locate button sets m_bOnlyLocate so the next location update centres the map. Confirming
 * hands the record to mapdelegate on the pick pages or posts it to the server as home or office.
 */
#include "src/map/CommonMapViewController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/base/notification_center.h"
#include "platform/map/map_view.h"
#include "platform/map/packages.h"
#include "platform/map/user_location.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/map/POIAnnotation.h"
#include "src/map/PlaceForm.h"

using platform::base::isMissingText;
using platform::base::Record;
using platform::base::Rect;

namespace {

// Millionths of a degree back as "%f" degrees; the integer part of the text counts.
std::string degreesText(const std::optional<std::string>& micro) {
  // An unknown value counts as "0", giving "0.000000"; "31234567" millionths gives "31.234567".
  return fmt::format("{:f}", placeform::degreesOfMicro(PickedAddress::isKnown(micro) ? *micro : "0"));
}

void replaceAll(std::string& text, const std::string& needle) {
  if (needle.empty()) return;  // an empty needle would match everywhere
  // Searching resumes where the removed text stood, since the text after it has shifted left into
  // that place.
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) text.erase(at, needle.size());
}

}  // namespace

// An empty interface file name is replaced by kClassName.
CommonMapViewController::CommonMapViewController(std::string interfaceFile)
    // Openers that name no interface file get the picker's own.
    : BaseMapViewController(interfaceFile.empty() ? std::string(kClassName) : std::move(interfaceFile)),
      m_pMyLocationDataDic(std::make_unique<Record>(Record::object())) {
  // Outlets are filled by name when the interface loads, so these members can be null and are
  // checked before each use below.
  outlets().bind("m_pAddressSearchText", m_pAddressSearchText);
  outlets().bind("m_pSearchBtn", m_pSearchBtn);
  // Each action name is bound to a method here, so the interface can call it by that name.
  actions().add("textFieldDidChange", [this](platform::ui::Object&) { textFieldDidChange(); });
  actions().add("textFieldDoneEditing", [this](platform::ui::Object&) {
    if (m_pAddressSearchText) m_pAddressSearchText->resignFirstResponder();
  });
  actions().add("searchByInput", [this](platform::ui::Object&) { searchByInput(); });
}

CommonMapViewController::~CommonMapViewController() {
  // Removes every observation held for this object, so no notification reaches it after
  // destruction.
  platform::base::NotificationCenter::defaultCenter().removeObserver(this);
}

Record CommonMapViewController::addressRecord() const { return m_pCityMsgDic.toRecord(); }

// The saved record holds home under "A" and office under "B", read by initPin; a record that is
// not an object is stored as an empty one.
void CommonMapViewController::getSettingPage(const Record& saved) {
  *m_pMyLocationDataDic = saved.is_object() ? saved : Record::object();
}

// ---- loading ----

void CommonMapViewController::viewDidLoad() {
  BaseMapViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  observeSearchWords<CommonMapViewController>();
  initNav();
  // initSearchText sets the map's frame before centerPointer reads the map's height to place the
  // pin and bubble.
  initSearchText();
  centerPointer();
  addShowMyLocation();
  initWaitting();
}

void CommonMapViewController::initNav() {
  // Pages other than these keep whatever title they already have.
  switch (m_iMarkPage) {
    case kPick:
    case kPickWithText:
      setTitle(platform::ui::localized("Select Address"));
      break;
    case kOffice:
      setTitle(platform::ui::localized("Select as My Office"));
      break;
    case kHome:
      setTitle(platform::ui::localized("Select as My Home"));
      break;
    default:
      break;
  }
  // The base's back button pops; returnAction is this screen's way back too.
}

void CommonMapViewController::backToFatherView() { returnAction(); }

void CommonMapViewController::initSearchText() {
  if (m_pAddressSearchText) {
    m_pAddressSearchText->setDelegate(
        std::static_pointer_cast<platform::ui::TextFieldDelegate>(sharedAs<CommonMapViewController>()));
    LocalCfg::changeCtrl(m_pAddressSearchText, 5, 0.81f, 0.81f, 0.81f, 1);
    m_pAddressSearchText->setPlaceholder(platform::ui::localized("Enter a place or an address"));
  }
  if (m_pSearchBtn) m_pSearchBtn->setTitle(platform::ui::localized("Search"));
  const auto bounds = view()->bounds();
  // The map starts below the search bar and fills the rest of the view.
  setMapFrame({0, kSearchBarHeight, bounds.width(), bounds.height() - kSearchBarHeight});
}

void CommonMapViewController::centerPointer() {
  const double screenWidth = platform::ui::Application::shared().screenSize().width;
  const double viewWidth = view()->bounds().width();
  const double mapHeight = GMapView ? GMapView->frame().height() : view()->bounds().height();
  auto pin = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed("pin_red"));
  // With a 320-pt screen and a 500-pt map the pin stands at x 145 and y 274.
  pin->setFrame({(screenWidth - 30) / 2, (mapHeight + 48) / 2, 30, 30});
  view()->addSubview(pin);

  auto arrowImage = platform::render::imageNamed("map_detailsarrow");
  n_pArrowImg = std::make_shared<platform::ui::ImageView>(arrowImage);
  // A missing arrow image still gets a 16 × 8 frame.
  const auto arrowSize = arrowImage ? arrowImage->size() : platform::base::Size{16, 8};
  n_pArrowImg->setFrame({(viewWidth - 16) / 2, (mapHeight + 40) / 2, arrowSize.width, arrowSize.height});
  view()->addSubview(n_pArrowImg);

  auto bubbleImage = platform::render::imageNamed("map_details");
  m_pDetailsImg = std::make_shared<platform::ui::ImageView>();
  // Stretched between its caps, so its rounded ends stay as drawn however long the address.
  m_pDetailsImg->setResizableImage(
      platform::ui::ResizableImage::stretchable(bubbleImage, kBubbleLeftCap, kBubbleTopCap));
  // The bubble's first width is the image width plus 85; showMsg resizes it to the text later.
  const double bubbleWidth = (bubbleImage ? bubbleImage->size().width : 0) + 85;
  m_pDetailsImg->setFrame({(viewWidth - 124) / 2, (mapHeight - 20) / 2, bubbleWidth, 31});
  m_pDetailsImg->setUserInteractionEnabled(true);
  view()->addSubview(m_pDetailsImg);

  n_pAddressLab = std::make_shared<platform::ui::Label>();
  n_pAddressLab->setFrame({kBubblePadding, 0, 80, 31});
  n_pAddressLab->setBackgroundColor(platform::base::Color::clear());
  n_pAddressLab->setFont(platform::render::Font::boldSystem(12));
  n_pAddressLab->setTextColor(platform::base::Color::black());
  n_pAddressLab->setNumberOfLines(0);
  n_pAddressLab->setText(platform::ui::localized("Current Position"));
  m_pDetailsImg->addSubview(n_pAddressLab);

  m_pSureBtn = CustommButton::create();
  // (31 − 30) / 2 = 0.5 centres the 30-pt button in the 31-pt bubble.
  m_pSureBtn->setFrame({kBubblePadding + 80, (31 - 30) / 2.0, 30, 30});
  m_pSureBtn->setImage(platform::render::imageNamed("Login_automatic_click"));
  std::weak_ptr<CommonMapViewController> weak = sharedAs<CommonMapViewController>();
  m_pSureBtn->addTarget(
      weak,
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->getSettingLocationData();
      },
      platform::ui::ControlEvent::TouchUpInside);
  // Hidden until lookedUp finds the place under the pin named.
  m_pSureBtn->setHidden(true);
  m_pDetailsImg->addSubview(m_pSureBtn);
  // Must run after the label and bubble above exist, since it reads the label's frame and adds the
  // spinner to the bubble.
  initWaitingCtrl();

  noMapNote_ = std::make_shared<platform::ui::Label>();
  noMapNote_->setBackgroundColor(platform::base::Color::white(1, 0.92));
  noMapNote_->setFont(platform::render::Font::system(13));
  noMapNote_->setTextColor(platform::base::Color::rgba(153, 51, 0));
  noMapNote_->setNumberOfLines(0);
  noMapNote_->setTextAlignment(platform::render::TextAlignment::Center);
  // Hidden until noteMissingMap finds a city whose map is not on the phone.
  noMapNote_->setHidden(true);
  view()->addSubview(noMapNote_);
}

void CommonMapViewController::initWaitingCtrl() {
  m_pActIndicator = std::make_shared<platform::ui::ActivityIndicator>(platform::ui::ActivityIndicatorStyle::Gray);
  m_pActIndicator->setColor(platform::base::Color::black());
  m_pActIndicator->setHidesWhenStopped(true);
  const auto label = n_pAddressLab->frame();
  // Stands 31 pt right of the label's right edge and at half the bubble's starting height; showMsg
  // moves it once text is set.
  m_pActIndicator->setCenter({label.origin.x + label.width() + 31, 16});
  m_pDetailsImg->addSubview(m_pActIndicator);
}

void CommonMapViewController::addShowMyLocation() {
  std::weak_ptr<CommonMapViewController> weak = sharedAs<CommonMapViewController>();
  addLocateButton([weak] {
    if (auto self = weak.lock()) self->startLocation();
  });
}

void CommonMapViewController::initWaitting() {}

// ---- appearing ----

void CommonMapViewController::viewWillAppear(bool animated) {
  BaseMapViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) {
    UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
    // Shows the navigation bar, animated.
    nav->setNavigationBarHidden(false, true);
  }
  // Back from the login page the place is still the one shown: it stays confirmable.
  if (m_bOnlyLocate) lookingUp();
}

void CommonMapViewController::viewWillDisappear(bool animated) {
  BaseMapViewController::viewWillDisappear(animated);
  if (m_pAddressSearchText) m_pAddressSearchText->resignFirstResponder();
}

void CommonMapViewController::lookingUp() {
  // Clearing placeUnderPin_ and hiding the button while the spinner runs keeps the old record from
  // being confirmed during a look-up.
  placeUnderPin_ = false;
  if (m_pActIndicator) {
    m_pActIndicator->setHidden(false);
    m_pActIndicator->startAnimating();
  }
  if (m_pSureBtn) m_pSureBtn->setHidden(true);
}

void CommonMapViewController::lookedUp() {
  if (m_pActIndicator) {
    m_pActIndicator->stopAnimating();
    m_pActIndicator->setHidden(true);
  }
  // Until a look-up has named the place under the pin the record holds some
  // other place, or none: confirming would save or hand on that one.
  if (m_pSureBtn) m_pSureBtn->setHidden(!placeUnderPin_);
}

void CommonMapViewController::namedNothing() {
  placeUnderPin_ = false;
  // The length argument is ignored by showMsg.
  showMsg(0, platform::ui::localized(kNoAddressText));
  noteMissingMap("");
  lookedUp();
}

// The map draws only the cities whose packages are on the phone: a place in
// another city would stand on an empty map as if all were well.
void CommonMapViewController::noteMissingMap(const std::string& city) {
  if (!noMapNote_) return;
  // The note shows only for a named city whose map the map view cannot draw.
  const bool missing = !isMissingText(city) && !platform::map::drawsCity(city);
  noMapNote_->setHidden(!missing);
  if (!missing) return;
  // The note reads as the city name followed by the localized kNoMapText.
  noMapNote_->setText(city + platform::ui::localized(kNoMapText));
  const double width = view()->bounds().width() - 16;
  // On a 320-pt view the note is 304 wide; its text is measured at 292 and 12 pt is added to the
  // measured height.
  const double height = noMapNote_->sizeThatFits({width - 12, 0}).height + 12;
  noMapNote_->setFrame({8, kSearchBarHeight + 8, width, height});
}

// ---- moving the map ----

void CommonMapViewController::didUpdateUserLocation(platform::map::MapView&, platform::map::UserLocation& userLocation,
                                                    bool) {
  // Location updates move the map only while a locate is pending.
  if (!m_bOnlyLocate) return;
  const auto coordinate = userLocation.coordinate();
  // A home or office page with a saved entry shows the saved place instead of the user, unless the
  // locate button asked for the user's position; initPin has then set placeUnderPin_, so lookedUp
  // shows the button.
  if (m_iMarkregion != kLocateMe && initPin()) {
    lookedUp();
  } else {
    m_iMarkregion = kOwnMove;
    // Unanimated: the map reports the move at once, while it is still ours.
    if (GMapView) GMapView->setCenterCoordinate(coordinate, false);
    // Recorded so onReGeocodeSearchDone accepts the answer for this point only.
    pinLookUp_ = coordinate;
    searchReGeocodeWithCoordinate(coordinate);
  }
  // Either way later moves are the user's and get looked up, and later location updates leave the
  // map where it is.
  m_iMarkregion = kUserMove;
  m_bOnlyLocate = false;
}

bool CommonMapViewController::initPin() {
  // Only the home and office pages have a saved place, "A" for home and "B" for office.
  if (m_iMarkPage != kHome && m_iMarkPage != kOffice) return false;
  const char* key = m_iMarkPage == kHome ? "A" : "B";
  const auto entry = m_pMyLocationDataDic->find(key);
  if (entry == m_pMyLocationDataDic->end()) return false;
  const auto saved = SavedAddress::fromRecord(*entry);
  // An entry that cannot be read falls back to centring on the user.
  if (!saved) return false;
  m_iMarkregion = kOwnMove;
  if (GMapView) GMapView->setCenterCoordinate({saved->latitude, saved->longitude}, false);
  auto& address = m_pCityMsgDic;
  // Degrees times a million in "%f": 31.2 gives "31200000.000000", whose integer part degreesText
  // reads back.
  address.latitude = fmt::format("{:f}", saved->latitude * 1e6);
  address.longitude = fmt::format("{:f}", saved->longitude * 1e6);
  address.city = saved->city;
  address.province = saved->province;
  address.district = saved->district;
  address.streetName = saved->road;
  // The parts are joined with no separator.
  const std::string text = saved->province + saved->city + saved->road;
  showMsg(text.size(), text);
  // The saved place is the one under the pin until the user moves it.
  pinLookUp_.reset();
  placeUnderPin_ = true;
  return true;
}

void CommonMapViewController::startLocation() {
  lookingUp();
  // The centring itself waits for the next location update; kLocateMe keeps initPin from putting
  // the saved place in place of the user.
  m_bOnlyLocate = true;
  m_iMarkregion = kLocateMe;
}

void CommonMapViewController::regionDidChange(platform::map::MapView& mapView, bool) {
  // Moves the code makes (kOwnMove) and moves while a locate is pending (kLocateMe) are not looked
  // up.
  if (m_iMarkregion != kUserMove) return;
  lookingUp();
  // Overwriting the pending point makes the answer to any earlier look-up stale.
  pinLookUp_ = mapView.centerCoordinate();
  searchReGeocodeWithCoordinate(*pinLookUp_);
}

void CommonMapViewController::searchRequestDidFail(const platform::map::SearchRequest& request,
                                                   const platform::net::Error& error) {
  // Only a failed reverse look-up for the pending point clears the bubble; the base's handling
  // runs for every failure.
  if (auto* lookUp = dynamic_cast<const platform::map::ReGeocodeRequest*>(&request)) {
    // The pin's look-up is over: the place under it stays unnamed until a later move names it.
    if (pinLookUp_ && lookUp->location == *pinLookUp_) {
      pinLookUp_.reset();
      namedNothing();
    }
  }
  BaseMapViewController::searchRequestDidFail(request, error);
}

void CommonMapViewController::onReGeocodeSearchDone(const platform::map::ReGeocodeRequest& request,
                                                    const platform::map::ReGeocodeResponse& response) {
  // An answer to a point the pin has since left says nothing of where it stands.
  if (!pinLookUp_ || request.location != *pinLookUp_) return;
  pinLookUp_.reset();
  // An answer without a formatted address leaves the place unnamed and the button hidden.
  if (!response.regeocode || isMissingText(response.regeocode->formattedAddress)) return namedNothing();
  takeAnswer(request, response);
  // The note gets the answer's own city, which may be missing, rather than the kDefaultCity the
  // record falls back to.
  noteMissingMap(response.regeocode->addressComponent.city);
  placeUnderPin_ = true;
  lookedUp();
}

// Every part comes from this answer, so the record never joins this point to
// an earlier place's street.
void CommonMapViewController::takeAnswer(const platform::map::ReGeocodeRequest& request,
                                         const platform::map::ReGeocodeResponse& response) {
  const auto& answer = *response.regeocode;
  const auto& component = answer.addressComponent;
  auto& address = m_pCityMsgDic;
  auto partOf = [](const std::string& text) {
    return isMissingText(text) ? std::nullopt : std::optional<std::string>(text);
  };
  address.province = partOf(component.province);
  // The city always gets a value, so the keyword search has a city to use after any named answer.
  address.city = isMissingText(component.city) ? std::string(kDefaultCity) : component.city;
  address.district = partOf(component.district);
  std::string street = answer.formattedAddress;
  // Province, city and district text are cut from the formatted address: "ProvinceCityDistrictRoad
  // 1" leaves "Road 1".
  for (const auto& part : {address.province, partOf(component.city), address.district})
    if (part) replaceAll(street, *part);
  address.streetName = street;
  showMsg(answer.formattedAddress.size(), answer.formattedAddress);
  const std::string searchText = m_pAddressSearchText ? m_pAddressSearchText->text() : "";
  // With search text the address is district, street and the text in brackets; without it city,
  // district and street; other pages keep the whole formatted address.
  if (m_iMarkPage == kPickWithText && !isMissingText(searchText)) {
    address.addr = PickedAddress::textOf(address.district) + component.streetNumber.street + "(" + searchText + ")";
  } else if (m_iMarkPage == kPickWithText) {
    address.addr =
        PickedAddress::textOf(address.city) + PickedAddress::textOf(address.district) + component.streetNumber.street;
  } else {
    address.addr = answer.formattedAddress;
  }
  // The coordinates come from the request's point, the one under the pin, not from the answer.
  address.longitude = placeform::microDegrees(request.location.longitude);
  address.latitude = placeform::microDegrees(request.location.latitude);
}

void CommonMapViewController::showMsg(std::size_t, const std::string& text) {
  // Measured as the label draws it: an address of two lines makes the bubble
  // two lines high rather than spilling over its edges.
  n_pAddressLab->setText(text);
  const double buttonWidth = 23, rightPadding = 8, viewWidth = view()->bounds().width();
  // The text stays inside the bubble's padding, and the bubble inside the screen.
  const double widest = std::min(280.0, viewWidth - 8 - kBubblePadding - buttonWidth - rightPadding);
  const auto size = n_pAddressLab->sizeThatFits({widest, 0});
  const double w = std::min(size.width, widest);
  // The bubble is at least 31 high; taller text adds 6 pt to its measured height.
  const double h = std::max(31.0, size.height + 6);
  n_pAddressLab->setFrame({kBubblePadding, 0, w, h});
  // The 23-pt button sits right after the text, centred in height: 4 pt down in a 31-pt bubble.
  m_pSureBtn->setFrame({kBubblePadding + w, (h - buttonWidth) / 2, buttonWidth, buttonWidth});
  // The bubble keeps its foot where it was set up, just above the arrow, and grows upwards.
  const auto bubble = m_pDetailsImg->frame();
  const double bubbleWidth = kBubblePadding + w + buttonWidth + rightPadding;
  // Centred across the view, with its bottom edge kept where it was and extra height growing
  // upwards.
  m_pDetailsImg->setFrame({(viewWidth - bubbleWidth) / 2, bubble.maxY() - h, bubbleWidth, h});
  // The spinner stands at the button's place, so one shows while the other is hidden.
  m_pActIndicator->setCenter({kBubblePadding + w + 13, h / 2});
}

// ---- keyword search ----

void CommonMapViewController::textFieldDidChange() { mapKeyWordSearch(); }

bool CommonMapViewController::textFieldShouldReturn(platform::ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void CommonMapViewController::mapKeyWordSearch() {
  Record parameters = Record::object();
  // Without a known city the parameters stay an empty object, with no keywords.
  if (PickedAddress::isKnown(m_pCityMsgDic.city))
    parameters = {{"cityName", *m_pCityMsgDic.city},
                  {"keyWords", m_pAddressSearchText ? m_pAddressSearchText->text() : ""}};
  setM_pKeyWordsDic(parameters);
  searchPoiWithType(1);
}

void CommonMapViewController::initKeyWorkPage() {
  const auto screen = platform::ui::Application::shared().screenSize();
  // The hit list starts 53 pt down the screen and fills the rest of it.
  m_pCustommKeyWord = std::make_shared<CustommKeyWord>(Rect{0, 53, screen.width, screen.height - 53});
  m_pCustommKeyWord->setKeyworddelegate(
      std::static_pointer_cast<CustommKeyWordDelegate>(sharedAs<CommonMapViewController>()));
}

void CommonMapViewController::receiveNoticeKeyWord(const std::vector<std::shared_ptr<POIAnnotation>>* hits) {
  // The hit list is made on the first hits that arrive.
  if (!m_pCustommKeyWord) initKeyWorkPage();
  // No hits shows an empty list.
  m_pSearchKeyWordAry = hits ? *hits : std::vector<std::shared_ptr<POIAnnotation>>{};
  m_pCustommKeyWord->showHits(m_pSearchKeyWordAry, view());
}

void CommonMapViewController::returnSelectData(int row) {
  if (m_pAddressSearchText) m_pAddressSearchText->resignFirstResponder();
  // The keyboard closes even when the row is out of range and nothing is chosen.
  if (row < 0 || std::size_t(row) >= m_pSearchKeyWordAry.size()) return;
  const auto& place = m_pSearchKeyWordAry[std::size_t(row)]->poi();
  if (m_pAddressSearchText) m_pAddressSearchText->setText(place.name);
  showMsg(place.address.size(), place.address);
  // A user's choice: the move is looked up, so the record describes the place.
  if (GMapView) GMapView->setCenterCoordinate(place.location, false);
}

void CommonMapViewController::searchByInput() {
  const char* failure = nullptr;
  // The first failing check picks the alert; an empty hit list stops the search even with text and
  // a known city.
  if (!m_pAddressSearchText || isMissingText(m_pAddressSearchText->text()))
    failure = "Please input what to search";
  else if (!PickedAddress::isKnown(m_pCityMsgDic.city))
    failure = "Not locate the current city information";
  else if (m_pSearchKeyWordAry.empty())
    failure = "Sorry, but the network is not to force, we have not address";
  if (failure) {
    ExamplesOfobjects::showMessageAlert(AlertText::key(failure));
    return;
  }
  mapKeyWordSearch();
}

// ---- confirming ----

void CommonMapViewController::getSettingLocationData() {
  // Does nothing until a look-up or saved place has named the place under the pin.
  if (!placeUnderPin_) return;
  // The pick pages hand a copy of the record to the delegate, if any, and go back without saving.
  if (m_iMarkPage == kPick || m_iMarkPage == kPickWithText) {
    if (mapdelegate) {
      Record address = m_pCityMsgDic.toRecord();
      mapdelegate->getSearchAddredd(address);
    }
    backToFatherView();
    return;
  }
  // Home and office are saved on the server.
  submmitAddress();
}

void CommonMapViewController::submmitAddress() {
  if (!ExamplesOfobjects::getUserLogin()) {
    // The server keeps home and office per login: without one there is nobody to save for.
    showTextOnly(AlertText::key("Please log in."));
    // The login page opens over the picker: the map keeps the chosen place rather than following the user again.
    setIsFirstAppear(false);
    ExamplesOfobjects::LoginPageMehtod(sharedAs<platform::ui::ViewController>());
    return;
  }
  const auto& address = m_pCityMsgDic;
  // No user id goes with it: the server knows the user by the session.
  Record parameters = {{"roadType", m_iMarkPage == kHome ? "A" : "B"},
                       {"cityName", PickedAddress::textOf(address.city)},
                       {"districtName", PickedAddress::textOf(address.district)},
                       {"roadName", PickedAddress::textOf(address.streetName)},
                       {"editType", isMissingText(m_pHomeOrOfficeRoadIDStr) ? "add" : "update"},
                       {"geoLat", degreesText(address.latitude)},
                       {"geoLon", degreesText(address.longitude)}};
  // The entry's id goes only with an update; an add has none to send.
  if (!isMissingText(m_pHomeOrOfficeRoadIDStr)) parameters["coltRoadId"] = m_pHomeOrOfficeRoadIDStr;
  // The province is sent only when it is known.
  if (PickedAddress::isKnown(address.province)) parameters["provinceName"] = *address.province;
  // The HUD stays up until handleSaveReply hides it.
  m_pProgressHUD->show(view());
  std::weak_ptr<CommonMapViewController> weak = sharedAs<CommonMapViewController>();
  Account::postRequestInfo(parameters, appConfig().getDailyAddOrDelete(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             // A screen gone before the reply ignores it.
                             if (auto self = weak.lock()) self->handleSaveReply(reply, error);
                           });
}

void CommonMapViewController::handleSaveReply(const Record& reply, const platform::net::Error& error) {
  // The HUD is hidden first, whatever the outcome.
  m_pProgressHUD->hide();
  // When showReply returns false the screen stays as it is and no success alert shows.
  if (!showReply(ReplyOutcome::of(reply, error), sharedAs<platform::ui::ViewController>(),
                 {.refused = ReplyShow::serverMessage(kSaveFailedText)}))
    return;
  std::weak_ptr<CommonMapViewController> weak = sharedAs<CommonMapViewController>();
  // Tapping the alert's button takes the screen back.
  showQuestion("Alert", AlertText::key("Set up successfully!"), {"OK"}, kSavedAlertTag, [weak](int) {
    if (auto self = weak.lock()) self->backToFatherView();
  });
}
