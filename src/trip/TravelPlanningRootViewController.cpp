#include "src/trip/TravelPlanningRootViewController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/map/map_view.h"
#include "platform/map/search_records.h"
#include "platform/map/user_location.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/tab_bar_item.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/window.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/UICustomPush.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/map/CommonMapViewController.h"
#include "src/map/POIAnnotation.h"
#include "src/map/TripEnds.h"
#include "src/roles/ByCarDetailRole.h"
#include "src/roles/PlanListRole.h"
#include "src/roles/TravelResultTarget.h"
#include "src/trip/TripHistory.h"
#include "src/trip/UsualAddressViewController.h"

using platform::base::Color;
using platform::base::isMissing;
using platform::base::isMissingText;
using platform::base::Record;
using platform::base::textOf;
using platform::map::Coordinate;
using platform::ui::IndexPath;
using platform::ui::TableView;

namespace {

constexpr int kHistoryDeleteTagBase = 8000;
constexpr double kHistoryHeaderHeight = 27;
constexpr double kHitRowHeight = 44;

std::string microDegrees(double degrees) { return std::to_string(static_cast<std::int32_t>(degrees * 1e6)); }

double degreesOfMillionths(const std::string& text) { return double(std::strtoll(text.c_str(), nullptr, 10)) / 1e6; }

// Degrees sent as texts or numbers, read as single-precision numbers as the server's records are.
double degreesOfValue(const Record& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end()) return 0;
  if (it->is_number()) return double(float(it->get<double>()));
  return double(std::strtof(textOf(record, key, "0").c_str(), nullptr));
}

// The record a screen opened by class name receives for a place.
Record placeRecord(const platform::map::Poi& place) {
  return {{"name", place.name}, {"city", place.city}, {"location", platform::map::recordOf(place.location)}};
}

std::string historyText(const Record& entry) {
  return fmt::format("{}→{}", textOf(entry, "startName"), textOf(entry, "endName"));
}

}  // namespace

// ---- creation and loading ----

TravelPlanningRootViewController::TravelPlanningRootViewController()
    : BaseMapViewController(kClassName),
      m_pSelecetDataDic(std::make_unique<Record>(Record::object())),
      waitOverlay_(std::make_unique<WaitOverlay>()),
      historyArr_Bus(std::make_unique<TripHistory>(TripHistory::kTransitFile)),
      historyArr_Car(std::make_unique<TripHistory>(TripHistory::kDrivingFile)),
      mapAddressDic(std::make_unique<Record>(Record::object())) {
  outlets().bind("startTextField", startTextField);
  outlets().bind("endTextField", endTextField);
  outlets().bind("listTable", listTable);
  auto tagOf = [](platform::ui::Object& sender) {
    auto* view = dynamic_cast<platform::ui::View*>(&sender);
    return view ? view->tag() : 0;
  };
  actions().add("textFieldChanged", [this](platform::ui::Object& sender) {
    if (auto* field = dynamic_cast<platform::ui::TextField*>(&sender)) textFieldChanged(*field);
  });
  actions().add("textFieldDoneEditing", [](platform::ui::Object& sender) {
    if (auto* field = dynamic_cast<platform::ui::TextField*>(&sender)) field->resignFirstResponder();
  });
  actions().add("selectLocation", [this, tagOf](platform::ui::Object& sender) { selectLocation(tagOf(sender)); });
  actions().add("addFav", [this, tagOf](platform::ui::Object& sender) { addFav(tagOf(sender)); });
  actions().add("swapBtnAction", [this](platform::ui::Object&) { swapBtnAction(); });
  actions().add("searchAction", [this](platform::ui::Object&) { searchAction(); });
}

TravelPlanningRootViewController::~TravelPlanningRootViewController() {
  platform::base::NotificationCenter::defaultCenter().removeObserver(this);
  // The pop-up lies on the window, not on the page: it goes with the page.
  if (selectLVC && selectLVC->isViewLoaded()) selectLVC->view()->removeFromSuperview();
}

void TravelPlanningRootViewController::viewDidLoad() {
  BaseMapViewController::viewDidLoad();
  setTitle(platform::ui::localized("Journey Plan"));
  view()->setBackgroundColor(Color::rgba(244, 244, 244));
  // The map only finds the user; the form covers the page.
  if (GMapView) GMapView->setHidden(true);

  observeSearchWords<TravelPlanningRootViewController>();

  for (const auto& field : {startTextField, endTextField}) {
    if (!field) continue;
    field->setDelegate(
        std::static_pointer_cast<platform::ui::TextFieldDelegate>(sharedAs<TravelPlanningRootViewController>()));
    view()->bringSubviewToFront(field.get());
  }

  // The two tabs sit where the interface file leaves room for them (a view tagged 9919).
  tabBar = std::make_shared<platform::ui::TabBar>();
  auto slot = view()->viewWithTag(9919);
  tabBar->setFrame(slot ? slot->frame() : platform::base::Rect{0, 98, view()->bounds().width(), 49});
  std::vector<std::shared_ptr<platform::ui::TabBarItem>> items;
  for (auto [title, image, tag] : {std::tuple{"Public transport", "trip_tab_bus", kTransitTab},
                                   std::tuple{"Driving", "trip_tab_car", kDrivingTab}}) {
    auto item = std::make_shared<platform::ui::TabBarItem>();
    item->setTitle(platform::ui::localized(title));
    item->setImage(platform::render::imageNamed(image));
    item->setTag(tag);
    items.push_back(item);
  }
  tabBar->setItems(items);
  tabBar->setSelectedIndex(0);
  tabBar->setTapHandler([weak = weakAs<TravelPlanningRootViewController>()](int index) {
    if (auto self = weak.lock()) self->selectTab(index);
  });
  view()->addSubview(tabBar);

  if (listTable) {
    auto self = sharedAs<TravelPlanningRootViewController>();
    listTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    listTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
    listTable->setTableFooterView(std::make_shared<platform::ui::View>());
  } else {
    platform::base::logWarning("TravelPlanningRootViewController: the interface file gave no table");
  }
  historyArr_Bus->read();
  historyArr_Car->read();
}

// ---- appearing ----

void TravelPlanningRootViewController::viewWillAppear(bool animated) {
  BaseMapViewController::viewWillAppear(animated);
  inFront_ = true;
  m_iMarkShow = kPopUpClosed;
  if (m_bOnlyLocate && GMapView) GMapView->setUserTrackingMode(platform::map::UserTrackingMode::Follow);
  isHistory = true;
  reloadTable();
}

void TravelPlanningRootViewController::viewWillDisappear(bool animated) {
  inFront_ = false;
  BaseMapViewController::viewWillDisappear(animated);
}

void TravelPlanningRootViewController::showTextOnly(const AlertText& text) { ::showTextOnly(*this, text); }

bool TravelPlanningRootViewController::isWaiting() const { return waitOverlay_->isShowing(); }

// ---- the current position ----

void TravelPlanningRootViewController::didUpdateUserLocation(platform::map::MapView&,
                                                             platform::map::UserLocation& userLocation, bool) {
  if (!m_bOnlyLocate) return;
  m_bOnlyLocate = false;
  const Coordinate at = userLocation.coordinate();
  (*m_pSelecetDataDic)["latitude"] = microDegrees(at.latitude);
  (*m_pSelecetDataDic)["longitude"] = microDegrees(at.longitude);
  searchReGeocodeWithCoordinate(at);
}

void TravelPlanningRootViewController::onReGeocodeSearchDone(const platform::map::ReGeocodeRequest&,
                                                             const platform::map::ReGeocodeResponse& response) {
  hideProgress();
  // A place without a city could not be searched from: it counts as no answer.
  if (!response.regeocode || isMissingText(response.regeocode->addressComponent.city)) return;
  const auto& component = response.regeocode->addressComponent;
  m_pCityNameStr = component.city;
  showTextOnly(AlertText::key("Your current position is found."));
  (*m_pSelecetDataDic)["mylocation"] = component.city + component.streetNumber.street;
  (*m_pSelecetDataDic)["cityName"] = component.city;
  if (startTextField) startTextField->setText(platform::ui::localized("My location"));
}

// ---- places ----

void TravelPlanningRootViewController::writeStartPlace(const std::string& name, const std::string& city,
                                                       Coordinate at) {
  n_pStartNode = n_pStartNode.withPlace(name, city, at);
}

void TravelPlanningRootViewController::writeEndPlace(const std::string& name, const std::string& city, Coordinate at) {
  n_pEndNode = n_pEndNode.withPlace(name, city, at);
}

bool TravelPlanningRootViewController::isStartMark(int mark) {
  return mark == kStartField || mark == kStartSource || mark == kStartFavourite;
}

bool TravelPlanningRootViewController::isEndMark(int mark) {
  return mark == kEndField || mark == kEndSource || mark == kEndFavourite;
}

std::shared_ptr<platform::ui::TextField> TravelPlanningRootViewController::fieldOfMark(int mark) const {
  if (isStartMark(mark)) return startTextField;
  if (isEndMark(mark)) return endTextField;
  return nullptr;
}

platform::map::Poi* TravelPlanningRootViewController::placeOfMark(int mark) {
  if (isStartMark(mark)) return &n_pStartNode;
  if (isEndMark(mark)) return &n_pEndNode;
  return nullptr;
}

void TravelPlanningRootViewController::clearSide(bool start) {
  if (auto field = start ? startTextField : endTextField) field->setText("");
  if (start)
    writeStartPlace("", "", {});
  else
    writeEndPlace("", "", {});
}

bool TravelPlanningRootViewController::isPlaceText(const std::string& text) const {
  for (const char* key : {"My location", "My home", "My office"})
    if (text == platform::ui::localized(key)) return true;
  return false;
}

// ---- tabs and fields ----

void TravelPlanningRootViewController::selectTab(int index) {
  if (index < 0 || index > 1) return;
  if (tabBar) tabBar->setSelectedIndex(index);
  selectIndex = index;
  if (isHistory) reloadTable();
}

void TravelPlanningRootViewController::textFieldDidBeginEditing(platform::ui::TextField& field) {
  m_iDownMark = field.tag();
}

bool TravelPlanningRootViewController::textFieldShouldReturn(platform::ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void TravelPlanningRootViewController::textFieldChanged(platform::ui::TextField& field) {
  // The place behind a field is the one it names: typing away from it forgets it.
  if (auto* place = placeOfMark(field.tag()); place && field.text() != place->name) {
    if (place == &n_pStartNode)
      writeStartPlace("", "", {});
    else
      writeEndPlace("", "", {});
  }
  if (field.text().empty()) return;
  setM_pKeyWordsDic({{"cityName", m_pCityNameStr}, {"keyWords", field.text()}});
  searchPoiWithType(1);
}

void TravelPlanningRootViewController::receiveNoticeKeyWord(const std::vector<std::shared_ptr<POIAnnotation>>* hits) {
  // Hits that another screen's search posts while it covers this page are that screen's.
  if (!inFront_) return;
  if (!hits || hits->empty()) {
    showTextOnly(AlertText::asIs(kNotFoundText));
    return;
  }
  searchDic = *hits;
  searchDicCopy = *hits;
  hitsArrived_ = true;
  isHistory = false;
  reloadTable();
}

// ---- swap ----

void TravelPlanningRootViewController::swapBtnAction() {
  if (!startTextField || !endTextField) return;
  startTextField->resignFirstResponder();
  endTextField->resignFirstResponder();
  const std::string start = startTextField->text(), end = endTextField->text();
  if (start.empty() && end.empty()) return;
  if (!start.empty() && !end.empty()) {
    startTextField->setText(end);
    endTextField->setText(start);
    std::swap(n_pStartNode, n_pEndNode);
  } else if (start.empty()) {
    startTextField->setText(end);
    writeStartPlace(n_pEndNode.name, n_pEndNode.city, n_pEndNode.location);
    clearSide(false);
  } else {
    endTextField->setText(start);
    writeEndPlace(n_pStartNode.name, n_pStartNode.city, n_pStartNode.location);
    clearSide(true);
  }
}

// ---- adding a place to the favourites ----

void TravelPlanningRootViewController::addFav(int buttonTag) {
  m_iDownMark = buttonTag;
  if (!ExamplesOfobjects::getUserLogin()) {
    ExamplesOfobjects::showMessageAlert(AlertText::asIs(kNotLoggedInText));
    return;
  }
  if (mapAddressDic->empty()) {
    ExamplesOfobjects::showMessageAlert(AlertText::asIs(kCannotKeepText));
    return;
  }
  auto field = fieldOfMark(buttonTag);
  if (!field || field->text().empty()) return;
  if (!mapAddressDic->contains(field->text())) {
    ExamplesOfobjects::showMessageAlert(AlertText::asIs(kCannotKeepText));
    return;
  }
  addFavWithRoadName(field->text());
}

void TravelPlanningRootViewController::addFavWithRoadName(const std::string& text) {
  if (startTextField) startTextField->resignFirstResponder();
  if (endTextField) endTextField->resignFirstResponder();
  waitOverlay_->show(view());
  // The server keeps the favourite for the user of the session.
  const Record parameters = {
      {"roadType", "D"}, {"roadName", text}, {"editType", "add"}, {"ROADS_JSON", textOf(*mapAddressDic, text)}};
  std::weak_ptr<TravelPlanningRootViewController> weak = sharedAs<TravelPlanningRootViewController>();
  Account::postRequestInfo(parameters, appConfig().getRoadAdd(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleFavouriteReply(reply, error);
                           });
}

void TravelPlanningRootViewController::handleFavouriteReply(const Record& reply, const platform::net::Error& error) {
  waitOverlay_->hide();
  if (!error.ok()) {
    if (Account::failureShowsAlert(error)) Account::showNetworkAlert();
    return;
  }
  if (Account::isLoginLapsed(reply)) {
    ExamplesOfobjects::userLoginOutPromtState(sharedAs<platform::ui::ViewController>());
    return;
  }
  ExamplesOfobjects::showMessageAlert(AlertText::fromServer(textOf(reply, "message")));
}

// ---- search ----

void TravelPlanningRootViewController::searchAction() {
  if (!startTextField || !endTextField) return;
  startTextField->resignFirstResponder();
  endTextField->resignFirstResponder();
  if (startTextField->text().empty()) {
    ExamplesOfobjects::showMessageAlert(AlertText::asIs(kNoStartText));
    return;
  }
  if (endTextField->text().empty()) {
    ExamplesOfobjects::showMessageAlert(AlertText::asIs(kNoEndText));
    return;
  }
  const Coordinate here{degreesOfMillionths(textOf(*m_pSelecetDataDic, "latitude", "0")),
                        degreesOfMillionths(textOf(*m_pSelecetDataDic, "longitude", "0"))};
  const std::string myLocation = platform::ui::localized("My location");
  const std::string hereName = textOf(*m_pSelecetDataDic, "mylocation"),
                    hereCity = textOf(*m_pSelecetDataDic, "cityName");
  if (startTextField->text() == myLocation)
    writeStartPlace(hereName, hereCity, here);
  else if (endTextField->text() == myLocation)
    writeEndPlace(hereName, hereCity, here);

  if (isMissingText(n_pStartNode.city) || isMissingText(n_pEndNode.city)) {
    // Once hits have come, the user is to pick one of them.
    if (!hitsArrived_) ExamplesOfobjects::showMessageAlert(AlertText::asIs(kNotFoundText));
    return;
  }

  if (selectIndex == 0 && tripends::areSamePlace(n_pStartNode.location, n_pEndNode.location)) {
    ExamplesOfobjects::showMessageAlert(AlertText::asIs(tripends::kSameEndsText));
    return;
  }

  const bool store = !isPlaceText(startTextField->text()) && !isPlaceText(endTextField->text());
  if (selectIndex == 1) {
    openDrivingDetails();
    if (store) historyArr_Car->save(n_pStartNode, n_pEndNode);
    if (isHistory) reloadTable();
    return;
  }
  if (store) historyArr_Bus->save(n_pStartNode, n_pEndNode);
  if (isHistory) reloadTable();
  if (n_pStartNode.city == n_pEndNode.city)
    openPlanList();
  else
    openIntercityResults();
}

bool TravelPlanningRootViewController::push(const std::shared_ptr<platform::ui::ViewController>& screen) {
  auto nav = navigationController();
  if (!screen || !nav) return false;
  nav->pushViewController(screen, true);
  return true;
}

void TravelPlanningRootViewController::openPlanList() {
  auto screen = ScreenRegistry::shared().create("PlaningListViewController");
  if (auto list = std::dynamic_pointer_cast<PlanListRole>(screen))
    list->setPlaces(placeRecord(n_pStartNode), placeRecord(n_pEndNode));
  push(screen);
}

void TravelPlanningRootViewController::openIntercityResults() {
  auto screen = ScreenRegistry::shared().create(TravelResultTarget::kClassName);
  if (auto results = std::dynamic_pointer_cast<TravelResultTarget>(screen)) {
    results->setStartCity(n_pStartNode.city);
    results->setEndCity(n_pEndNode.city);
  }
  push(screen);
}

void TravelPlanningRootViewController::openDrivingDetails() {
  auto screen = ScreenRegistry::shared().create(ByCarDetailRole::kClassName);
  if (auto details = std::dynamic_pointer_cast<ByCarDetailRole>(screen))
    details->setPlaces(placeRecord(n_pStartNode), placeRecord(n_pEndNode));
  push(screen);
}

// ---- the location-source pop-up ----

void TravelPlanningRootViewController::selectLocation(int buttonTag) {
  if (startTextField) startTextField->resignFirstResponder();
  if (endTextField) endTextField->resignFirstResponder();
  m_iDownMark = buttonTag;
  if (m_iMarkShow != kPopUpClosed) return;
  initSelectLocation();
  m_iMarkShow = kPopUpOpen;
  selectLVC->setTypeValue(std::nullopt);
  selectLVC->reloadList();
  UICustomPush::pushPageUp(selectLVC->view());
  selectLVC->view()->setHidden(false);
}

void TravelPlanningRootViewController::initSelectLocation() {
  if (!selectLVC) {
    selectLVC = std::make_shared<SelectLocationViewController>();
    selectLVC->setSelectDelegate(
        std::static_pointer_cast<selectLocationDelegate>(sharedAs<TravelPlanningRootViewController>()));
  }
  auto window = view()->window();
  if (!window) window = platform::ui::Application::shared().keyWindow();
  if (!window) return;
  // Over every screen, as the app's other pop-ups.
  selectLVC->view()->setFrame(window->bounds());
  window->addSubview(selectLVC->view());
}

void TravelPlanningRootViewController::cancelSelectAction() {
  m_iMarkShow = kPopUpClosed;
  if (!selectLVC) return;
  UICustomPush::pushPageDown(selectLVC->view());
  selectLVC->view()->setHidden(true);
}

void TravelPlanningRootViewController::sureSelectAction() {
  const auto chosen = selectLVC ? selectLVC->returnTypeValue() : std::nullopt;
  if (chosen && !isMissingText(*chosen)) {
    const std::string& text = *chosen;
    using platform::ui::localized;
    if (text == localized("My home")) {
      getMyHomeAndCompanyMsg("A");
    } else if (text == localized("My office")) {
      getMyHomeAndCompanyMsg("B");
    } else if (text == localized("Click on the map")) {
      pushToCommonMapView(CommonMapViewController::kPick);
    } else if (text == localized("Common address")) {
      auto addresses = std::make_shared<UsualAddressViewController>();
      std::weak_ptr<TravelPlanningRootViewController> weak = sharedAs<TravelPlanningRootViewController>();
      addresses->setGetInfo([weak](const Record& place) {
        if (auto self = weak.lock()) self->getCommonAddress(place);
      });
      push(addresses);
    } else if (text == localized("My location")) {
      const std::string myLocation = localized("My location");
      if (isMissing(*m_pSelecetDataDic, "mylocation")) {
        ExamplesOfobjects::showMessageAlert(AlertText::key("Failed to find your location."));
      } else if (m_iDownMark == kEndSource || m_iDownMark == kStartSource) {
        const bool start = m_iDownMark == kStartSource;
        auto other = start ? endTextField : startTextField;
        if (other && other->text() == myLocation) clearSide(!start);
        if (auto field = start ? startTextField : endTextField) field->setText(myLocation);
      }
    }
  }
  cancelSelectAction();
}

// ---- home and office ----

void TravelPlanningRootViewController::getMyHomeAndCompanyMsg(const std::string& roadType) {
  std::weak_ptr<TravelPlanningRootViewController> weak = sharedAs<TravelPlanningRootViewController>();
  if (!ExamplesOfobjects::getUserLogin()) {
    showQuestion("Alert", AlertText::key("Please login to access your data"), {"OK", "Cancel"}, kLoginAlertTag,
                 [weak](int index) {
                   if (auto self = weak.lock(); self && index == 0)
                     ExamplesOfobjects::LoginPageMehtod(self->sharedAs<platform::ui::ViewController>());
                 });
    return;
  }
  waitOverlay_->show(view());
  Account::postRequestInfo({{"roadType", roadType}}, appConfig().getDailyRoadQuery(),
                           [weak, roadType](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleHomeOfficeReply(roadType, reply, error);
                           });
}

void TravelPlanningRootViewController::handleHomeOfficeReply(const std::string& roadType, const Record& reply,
                                                             const platform::net::Error& error) {
  waitOverlay_->hide();
  if (error.ok() && Account::isLoginLapsed(reply)) {
    ExamplesOfobjects::userLoginOutPromtState(sharedAs<platform::ui::ViewController>());
    return;
  }
  const auto json = reply.find("json");
  if (!error.ok() || json == reply.end() || !json->is_object() || !platform::base::isTrueFlag(*json, "success")) {
    Account::showNetworkAlert();
    return;
  }
  const bool home = roadType == "A";
  const auto places = reply.find("RETDATA");
  if (places != reply.end() && places->is_array() && !places->empty()) {
    getUserSetting(places->front(), platform::ui::localized(home ? "My home" : "My office"));
    return;
  }
  std::weak_ptr<TravelPlanningRootViewController> weak = sharedAs<TravelPlanningRootViewController>();
  showQuestion(
      "Alert",
      AlertText::key(home ? "No home location set yet. Set up now?" : "No office location set yet. Set up now?"),
      {"OK", "Cancel"}, home ? kNoHomeAlertTag : kNoOfficeAlertTag, [weak, home](int index) {
        if (auto self = weak.lock(); self && index == 0)
          self->pushToCommonMapView(home ? CommonMapViewController::kHome : CommonMapViewController::kOffice);
      });
}

void TravelPlanningRootViewController::getUserSetting(const Record& place, const std::string& sourceText) {
  if (m_iDownMark != kStartSource && m_iDownMark != kEndSource) return;
  const bool start = m_iDownMark == kStartSource;
  auto other = start ? endTextField : startTextField;
  if (other && other->text() == sourceText) clearSide(!start);
  const Coordinate at{degreesOfValue(place, "geoLat"), degreesOfValue(place, "geoLon")};
  if (start)
    writeStartPlace(sourceText, textOf(place, "cityName"), at);
  else
    writeEndPlace(sourceText, textOf(place, "cityName"), at);
  if (auto field = start ? startTextField : endTextField) field->setText(sourceText);
}

// ---- the map pick ----

void TravelPlanningRootViewController::pushToCommonMapView(int mode) {
  auto picker = std::make_shared<CommonMapViewController>();
  picker->setMapdelegate(
      std::make_shared<CommonMapCallback>([weak = weakAs<TravelPlanningRootViewController>()](Record& address) {
        if (auto self = weak.lock()) self->getSearchAddredd(address);
      }));
  picker->recordSettingLocation(mode);
  picker->isOtherPageSetting(5);
  push(picker);
}

void TravelPlanningRootViewController::getSearchAddredd(const Record& address) {
  // A point without a street cannot be named in the field: it is not taken.
  if (isMissing(address, "streetName")) {
    showTextOnly(AlertText::key(kNoNameText));
    return;
  }
  if (m_iDownMark != kStartSource && m_iDownMark != kEndSource) return;
  const std::string lat = textOf(address, "lat", "0"), lon = textOf(address, "long", "0");
  Record kept = Record::object();
  if (!isMissing(address, "province")) kept["provinceName"] = textOf(address, "province");
  kept["cityName"] = textOf(address, "city");
  kept["roadName"] = textOf(address, "streetName");
  kept["districtName"] = textOf(address, "district");
  kept["geoLat"] = fmt::format("{:f}", degreesOfMillionths(lat));
  kept["geoLon"] = fmt::format("{:f}", degreesOfMillionths(lon));

  const std::string name = textOf(address, "streetName");
  const Coordinate at{degreesOfMillionths(lat), degreesOfMillionths(lon)};
  if (m_iDownMark == kStartSource)
    writeStartPlace(name, textOf(address, "city"), at);
  else
    writeEndPlace(name, textOf(address, "city"), at);
  if (auto field = fieldOfMark(m_iDownMark)) {
    field->setText(name);
    (*mapAddressDic)[field->text()] = Record::array({kept}).dump();
  }
}

// ---- common addresses ----

void TravelPlanningRootViewController::getCommonAddress(const Record& place) {
  if (m_iDownMark != kStartSource && m_iDownMark != kEndSource) return;
  const Coordinate at{degreesOfValue(place, "geoLat"), degreesOfValue(place, "geoLon")};
  const std::string name = textOf(place, "name");
  if (m_iDownMark == kStartSource)
    writeStartPlace(name, textOf(place, "cityName"), at);
  else
    writeEndPlace(name, textOf(place, "cityName"), at);
  if (auto field = fieldOfMark(m_iDownMark)) field->setText(name);
}

// ---- the histories ----

TripHistory& TravelPlanningRootViewController::currentHistory() {
  return selectIndex == 1 ? *historyArr_Car : *historyArr_Bus;
}

const TripHistory& TravelPlanningRootViewController::history(int tab) const {
  return tab == 1 ? *historyArr_Car : *historyArr_Bus;
}

void TravelPlanningRootViewController::delBtnAction(int row) {
  if (!currentHistory().remove(row) || !listTable) return;
  listTable->deleteRowsAtIndexPaths({IndexPath::forRow(row, 0)}, platform::ui::TableViewRowAnimation::Left);
  // The delete buttons carry their rows: those below the gone row moved up.
  listTable->reloadData();
}

void TravelPlanningRootViewController::reloadTable() {
  if (listTable) listTable->reloadData();
}

// ---- the table ----

int TravelPlanningRootViewController::numberOfRowsInSection(TableView&, int) {
  return int(isHistory ? currentHistory().size() : searchDicCopy.size());
}

double TravelPlanningRootViewController::heightForHeaderInSection(TableView&, int) {
  return isHistory ? kHistoryHeaderHeight : 0;
}

std::shared_ptr<platform::ui::View> TravelPlanningRootViewController::viewForHeaderInSection(TableView&, int) {
  if (!isHistory) return nullptr;
  auto header = std::make_shared<platform::ui::Label>();
  header->setFrame({0, 0, screenWidth(), kHistoryHeaderHeight});
  header->setText(kHistoryTitle);
  header->setFont(platform::render::Font::system(15));
  header->setTextAlignment(platform::render::TextAlignment::Center);
  header->setTextColor(Color::rgba(166, 166, 166));
  header->setBackgroundColor(Color::rgba(219, 219, 219));
  return header;
}

double TravelPlanningRootViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  if (!isHistory) return kHitRowHeight;
  const auto& entries = currentHistory().entries();
  if (indexPath.row < 0 || indexPath.row >= int(entries.size())) return kHitRowHeight;
  const double width = screenWidth() - 15 - 44;
  const double text = platform::render::measureText(historyText(entries[std::size_t(indexPath.row)]),
                                                    platform::render::Font::system(17), width)
                          .height;
  return std::max(kHitRowHeight, text + 25);
}

std::shared_ptr<platform::ui::TableViewCell> TravelPlanningRootViewController::cellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath) {
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default,
                                                            isHistory ? "history" : "hit");
  if (!isHistory) {
    if (indexPath.row >= 0 && indexPath.row < int(searchDicCopy.size())) {
      const auto& poi = searchDicCopy[std::size_t(indexPath.row)]->poi();
      cell->textLabel()->setText(fmt::format("{} -{}", poi.name, poi.address));
      cell->textLabel()->setTextColor(Color::black());
    }
    return cell;
  }
  const auto& entries = currentHistory().entries();
  if (indexPath.row < 0 || indexPath.row >= int(entries.size())) return cell;
  const double height = heightForRowAtIndexPath(table, indexPath);
  auto label = std::make_shared<platform::ui::Label>();
  label->setFrame({15, 0, screenWidth() - 15 - 44, height});
  label->setNumberOfLines(0);
  label->setLineBreakMode(platform::render::LineBreak::CharWrap);
  label->setText(historyText(entries[std::size_t(indexPath.row)]));
  cell->contentView()->addSubview(label);
  auto remove = std::make_shared<platform::ui::Button>();
  remove->setImage(platform::render::imageNamed("del_gray_x"));
  remove->setFrame({screenWidth() - 44, (height - 44) / 2, 44, 44});
  remove->setTag(kHistoryDeleteTagBase + indexPath.row);
  std::weak_ptr<TravelPlanningRootViewController> weak = sharedAs<TravelPlanningRootViewController>();
  remove->addTarget(
      weak,
      [weak](platform::ui::Control& sender, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->delBtnAction(sender.tag() - kHistoryDeleteTagBase);
      },
      platform::ui::ControlEvent::TouchUpInside);
  cell->contentView()->addSubview(remove);
  return cell;
}

void TravelPlanningRootViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  if (isHistory) {
    const auto& entries = currentHistory().entries();
    if (indexPath.row < 0 || indexPath.row >= int(entries.size())) return;
    const Record entry = entries[std::size_t(indexPath.row)];
    if (entry.empty()) return;
    n_pStartNode = n_pStartNode.withPlace(textOf(entry, "startName"), textOf(entry, "startCityName"),
                                          TripHistory::placeOf(entry, "start").location);
    n_pEndNode = n_pEndNode.withPlace(textOf(entry, "endName"), textOf(entry, "endCityName"),
                                      TripHistory::placeOf(entry, "end").location);
    if (startTextField) startTextField->setText(n_pStartNode.name);
    if (endTextField) endTextField->setText(n_pEndNode.name);
    return;
  }
  if (indexPath.row < 0 || indexPath.row >= int(searchDicCopy.size())) return;
  const auto& poi = searchDicCopy[std::size_t(indexPath.row)]->poi();
  // A hit without a name could not be shown in the field: it is not taken.
  if (isMissingText(poi.name)) {
    showTextOnly(AlertText::key(kNoNameText));
    return;
  }
  if (m_iDownMark == kStartField) {
    if (startTextField) startTextField->setText(poi.name);
    writeStartPlace(poi.name, poi.city, poi.location);
  } else if (m_iDownMark == kEndField) {
    if (endTextField) endTextField->setText(poi.name);
    writeEndPlace(poi.name, poi.city, poi.location);
  }
  const Record kept = {{"cityName", poi.city},
                       {"districtName", ""},
                       {"roadName", poi.name},
                       {"geoLat", fmt::format("{:f}", poi.location.latitude)},
                       {"geoLon", fmt::format("{:f}", poi.location.longitude)}};
  (*mapAddressDic)[poi.name] = Record::array({kept}).dump();
}
