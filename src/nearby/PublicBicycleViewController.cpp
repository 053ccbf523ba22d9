/*
 * Runs the public bicycle map. With preset stations from addBicycleStation it centres on the first
 * one and asks only their live figures; otherwise it waits for a location fix, or for an
 * unanimated map move, then searches the map-cloud table around searchGPS once the map has been
 * still for kSearchDelay. It sorts the cloud rows by distance, merges the live figures into them,
 * and draws one pin per station, tagged with its list index. Selecting a pin adds a callout anchor
 * whose view holds a BicycleMapCell, and the card's route request walks from searchGPS.
 * generation_ stamps every request, m_bOnlyLocate marks a wait for a fix, and m_iComprehensive
 * equal to 1 makes map moves start no search.
 */
#include "src/nearby/PublicBicycleViewController.h"

#include <fmt/format.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/base/record_reader.h"
#include "platform/device/usage_report.h"
#include "platform/map/map_view.h"
#include "platform/map/user_location.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/window.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/BicycleRealData.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/UICustomPush.h"
#include "src/map/CallOutAnnotationVifew.h"
#include "src/map/MapCloudSearch.h"
#include "src/map/MapPointAnnotations.h"
#include "src/map/POIAnnotation.h"
#include "src/nearby/NearbyValues.h"

using platform::base::isMissing;
using platform::base::isMissingText;
using platform::base::Record;
using platform::base::textOf;
using platform::map::Coordinate;

namespace {

// Shown both as the alert for an empty cloud result and as the list page's empty text.
constexpr const char* kNoStationText = "No nearby bicycle pool found.";
constexpr const char* kPinIdentifier = "CustomAnnotation";
constexpr const char* kCalloutIdentifier = "CalloutView";
// Reuse identifier for the draggable address pin; viewForAnnotation dequeues views under it.
constexpr const char* kAddressPinIdentifier = "invertGeoIdentifier";
// Key of the endless opacity animation on the first station's pin.
constexpr const char* kBlinkKey = "opacity";

// A whole number of text: the number a text starts with, as the server writes distances.
long long integerValue(const Record& station, const char* key) {
  // strtoll stops at the first non-digit, so "350m" reads 350; a missing or non-numeric value
  // reads 0 and sorts first.
  return std::strtoll(textOf(station, key, "0").c_str(), nullptr, 10);
}

// A number that fills the whole text.
// The parts of `_location` split at ",", as many as there are.
std::vector<std::string> locationParts(const std::string& location) {
  std::vector<std::string> parts;
  // An empty text gives no parts; "a,,b" gives three, the middle one empty.
  if (location.empty()) return parts;
  std::size_t start = 0;
  for (;;) {
    const auto comma = location.find(',', start);
    // With no comma left, npos minus start is still huge, so substr takes the rest of the text.
    // "120.1,30.2" gives "120.1", then "30.2".
    parts.push_back(location.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

// "lon,lat" as a coordinate, when it holds two numbers.
std::optional<Coordinate> positionOf(const Record& record) {
  // The record is read through BicycleStation::fromRecord; a record that fails to read gives an
  // empty location and so no coordinate.
  const auto parts =
      locationParts(nearby::BicycleStation::fromRecord(record).value_or(nearby::BicycleStation{}).location);
  // Parts after the second are ignored: "120.1,30.2,5" still gives a coordinate.
  if (parts.size() < 2) return std::nullopt;
  const auto lon = platform::base::read::numberIn(parts[0]), lat = platform::base::read::numberIn(parts[1]);
  if (!lon || !lat) return std::nullopt;
  // The text puts longitude first but Coordinate takes latitude first, so "120.1,30.2" becomes
  // latitude 30.2, longitude 120.1.
  return Coordinate{*lat, *lon};
}

// Exact double equality: any change on either axis, however small, counts as another point.
bool samePoint(Coordinate a, Coordinate b) { return a.latitude == b.latitude && a.longitude == b.longitude; }

}  // namespace

PublicBicycleViewController::PublicBicycleViewController(std::string interfaceFile)
    // Openers that name no interface file get the screen's own.
    : BaseMapViewController(interfaceFile.empty() ? std::string(kClassName) : std::move(interfaceFile)),
      observerToken_(std::make_shared<int>(0)) {
  // Outlets and actions are bound by the names the interface file uses.
  outlets().bind("searchText", searchText);
  outlets().bind("liveLegend", liveLegend);
  outlets().bind("deadLegend", deadLegend);
  actions().add("searchAction", [this](platform::ui::Object&) { searchAction(); });
  actions().add("textFieldDidChange", [this](platform::ui::Object&) { textFieldDidChange(); });
}

PublicBicycleViewController::~PublicBicycleViewController() {
  // Observers and both timers go with the screen, so no notification or delayed block reaches it
  // afterwards.
  platform::base::NotificationCenter::defaultCenter().removeObserver(observerToken_.get());
  cancelSearchTimer();
  cancelFixTimer();
}

void PublicBicycleViewController::addBicycleStation(const Record& station) {
  // A station that is not an object is ignored.
  if (!station.is_object()) return;
  Record record = Record::object();
  // Only the keys read later are copied; a missing key stays absent rather than becoming null.
  for (const char* key : {"_name", "bike_site_code", "_location", "coltServPosId"})
    if (!isMissing(station, key)) record[key] = station[key];
  // Either spelling ends up under `_address`, so later readers need only that key; an empty
  // address is not stored.
  const std::string address = textOf(station, "_address", textOf(station, "address", ""));
  if (!address.empty()) record["_address"] = address;
  // Presets accumulate, and a non-empty list at viewWillAppear is what makes the screen skip
  // waiting for a fix.
  m_pBicycleDataAry.push_back(std::move(record));
}

// ---- loading ----

void PublicBicycleViewController::viewDidLoad() {
  BaseMapViewController::viewDidLoad();
  view()->setBackgroundColor(platform::base::Color::white());
  observeSearchWords();
  ExamplesOfobjects::isLBSKey();
  setTitle(platform::ui::localized("Bicycle"));
  // The button blocks hold the screen weakly, so they never keep it alive.
  std::weak_ptr<PublicBicycleViewController> weak = sharedAs<PublicBicycleViewController>();
  navigationItem().setRightBarButtonItem(CustomView::rightBarButton(weak, platform::ui::localized("List"),
                                                                    platform::base::Color::white(), nullptr, [weak] {
                                                                      if (auto self = weak.lock())
                                                                        self->rightListAction();
                                                                    }));
  ExamplesOfobjects::isDesKey();
  if (searchText) {
    searchText->setDelegate(std::static_pointer_cast<platform::ui::TextFieldDelegate>(self()));
    LocalCfg::changeCtrl(searchText, 5, 0.81f, 0.81f, 0.81f, 1);
  }
  if (liveLegend) liveLegend->setText(platform::ui::localized("Live figures"));
  if (deadLegend) deadLegend->setText(platform::ui::localized("No live figure"));
  const auto bounds = view()->bounds();
  // The map fills the view below kMapTop: a view 667 points high gets a map 576 points high.
  setMapFrame({0, kMapTop, bounds.width(), bounds.height() - kMapTop});

  const double screenHeight = platform::ui::Application::shared().screenSize().height;
  locateBtn_ = CustommButton::create();
  // Placed 124 points (25 + 55 + 44) above the screen's bottom, so on an 812-point screen the
  // 45-point button's top is at 688.
  locateBtn_->setFrame({8, screenHeight - 25 - 55 - 44, 45, 45});
  locateBtn_->setBackgroundImage(platform::render::imageNamed("showme"));
  locateBtn_->addTarget(
      weak,
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->locateAction();
      },
      platform::ui::ControlEvent::TouchUpInside);
  view()->addSubview(locateBtn_);

  // Made once here; rightListAction reopens the same list page.
  m_pPopListViewController = std::make_shared<PopListViewController>();
  m_pPopListViewController->setPopDelegate(std::static_pointer_cast<PopListDelegate>(self()));
}

void PublicBicycleViewController::observeSearchWords() {
  auto& center = platform::base::NotificationCenter::defaultCenter();
  // Removing first keeps a single observer, although this runs on every appearance.
  center.removeObserver(observerToken_.get(), kNoticeSearchWord);
  std::weak_ptr<PublicBicycleViewController> weak = self();
  center.addObserver(
      kNoticeSearchWord,
      [weak](const platform::base::Notification& n) {
        // any_cast on a pointer gives null when the notification holds another type, and
        // receiveNoticeKeyWord then shows an empty list.
        if (auto self = weak.lock())
          self->receiveNoticeKeyWord(std::any_cast<std::vector<std::shared_ptr<POIAnnotation>>>(&n.object));
      },
      observerToken_);
}

// ---- appearing ----

void PublicBicycleViewController::viewWillAppear(bool animated) {
  // Waiting before the base turns the location on, so that no fix goes by unseen.
  const bool waiting = m_pBicycleDataAry.empty();
  if (waiting) waitForFix();
  BaseMapViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) {
    UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
    nav->setNavigationBarHidden(false, true);
  }
  // Keyword suggestions reach the screen again after a page it opened has gone.
  observeSearchWords();
  platform::device::UsageReport::beginLogPageView(kPageName);
  if (!waiting) {
    // Presets path: the map centres on the first preset station, and only their live figures are
    // asked, under a new generation.
    const auto position = positionOf(m_pBicycleDataAry.front());
    if (position)
      controlMapLocation(position->latitude, position->longitude);
    else
      showToast(AlertText::asIs(kNotFoundStation));
    // Hiding the user location means no fix can replace the preset search point.
    if (GMapView) GMapView->setShowsUserLocation(false);
    askLiveFigures(++generation_);
    return;
  }
  // Without presets the first fix is taken in didUpdateUserLocation.
  if (GMapView) GMapView->setUserTrackingMode(platform::map::UserTrackingMode::Follow);
}

void PublicBicycleViewController::waitForFix() {
  waitOverlay_.show(view());
  // The next fix and the timeout both clear this flag, so whichever comes first acts and the other
  // does nothing.
  m_bOnlyLocate = true;
  cancelFixTimer();
  std::weak_ptr<PublicBicycleViewController> weak = self();
  fixTimer_ = platform::base::afterDelay(kFixTimeout, [weak] {
    auto self = weak.lock();
    // A fix already taken leaves the flag false, so a late timeout only returns.
    if (!self || !self->m_bOnlyLocate) return;
    self->fixTimer_.reset();
    self->m_bOnlyLocate = false;
    self->waitOverlay_.hide();
    self->showToast(AlertText::key("Your position is unknown. Drag the map to find stations."));
  });
}

void PublicBicycleViewController::viewWillDisappear(bool animated) {
  BaseMapViewController::viewWillDisappear(animated);
  if (isFirstAppear) closeCard();
  cancelSearchTimer();
  cancelFixTimer();
  platform::base::NotificationCenter::defaultCenter().removeObserver(observerToken_.get());
  if (searchText) searchText->resignFirstResponder();
  platform::device::UsageReport::endLogPageView(kPageName);
}

// ---- the search point follows the map ----

void PublicBicycleViewController::didUpdateUserLocation(platform::map::MapView&, platform::map::UserLocation& location,
                                                        bool) {
  // Only the first fix after waitForFix is used; later fixes are ignored.
  if (!m_bOnlyLocate) return;
  cancelFixTimer();
  const Coordinate fix = location.coordinate();
  // searchGPS is set before centring, so the unanimated move that follows matches it in
  // regionDidChange.
  searchGPS = fix;
  m_bOnlyLocate = false;
  if (GMapView) {
    GMapView->setCenterCoordinate(fix, false);
    GMapView->setShowsUserLocation(false);
  }
  // Centring on the fix leaves the centre equal to the search point, which
  // the move rule ignores: the first fix starts its search here.
  if (m_iComprehensive == 1) return;
  clearnMapAll();
  closeCard();
  // A new generation drops any reply still on its way for the old point.
  ++generation_;
  searchReGeocodeWithCoordinate(fix);
  startSearchTimer();
}

// A move that starts cancels the pending search, so only the centre where the map settles is
// searched, kSearchDelay after it stops.
void PublicBicycleViewController::regionWillChange(platform::map::MapView&, bool) { cancelSearchTimer(); }

void PublicBicycleViewController::regionDidChange(platform::map::MapView& mapView, bool animated) {
  // Centring on a pin and the 10 km region both animate: they are the screen's own moves.
  if (animated) return;
  const Coordinate centre = mapView.centerCoordinate();
  // Only a centre equal to the search point on both axes is no move: a drag
  // along one axis keeps the other coordinate exactly and still moves the map.
  if (samePoint(centre, searchGPS)) return;
  if (m_iComprehensive == 1) return;
  clearnMapAll();
  closeCard();
  searchGPS = centre;
  ++generation_;  // whatever is on its way belongs to the old search point
  searchReGeocodeWithCoordinate(centre);
  startSearchTimer();
}

void PublicBicycleViewController::startSearchTimer() {
  // Each call restarts the delay rather than queueing a second search.
  cancelSearchTimer();
  std::weak_ptr<PublicBicycleViewController> weak = self();
  m_pSearchTimer = platform::base::afterDelay(kSearchDelay, [weak] {
    if (auto self = weak.lock()) self->searchBicycle();
  });
}

void PublicBicycleViewController::cancelSearchTimer() {
  if (m_pSearchTimer) m_pSearchTimer->invalidate();
  m_pSearchTimer.reset();
}

void PublicBicycleViewController::cancelFixTimer() {
  if (fixTimer_) fixTimer_->invalidate();
  fixTimer_.reset();
}

// ---- the station search ----

void PublicBicycleViewController::searchBicycle() {
  // Cancelled so that a direct call and a pending timer do not both search.
  cancelSearchTimer();
  waitOverlay_.show(view());
  // The replies carry this number, and isCurrent drops them once any later step has raised
  // generation_.
  const long generation = ++generation_;
  std::weak_ptr<PublicBicycleViewController> weak = self();
  mapcloud::search(
      "LBS_BICYCLE_TABLE",
      [centre = searchGPS](const std::string& key, const std::string& table) {
        Record parameters = {{"radius", "1000"},
                             {"q", ""},
                             {"limit", 50},
                             {"center", fmt::format("{:f},{:f}", centre.longitude, centre.latitude)}};
        // An empty key or table id is left out of the parameters.
        if (!key.empty()) parameters["key"] = key;
        if (!table.empty()) parameters["tableid"] = table;
        return parameters;
      },
      [weak, generation](const Record& reply, const platform::net::Error& error) {
        if (auto self = weak.lock()) self->handleCloudReply(generation, reply, error);
      });
}

bool PublicBicycleViewController::isCurrent(long generation) const {
  // A screen that has left the navigation stack has no navigationController, so its replies are
  // dropped.
  return generation == generation_ && navigationController() != nullptr;
}

void PublicBicycleViewController::handleCloudReply(long generation, const Record& reply,
                                                   const platform::net::Error& error) {
  if (!isCurrent(generation)) return;
  // Any reply is read: its rows say whether there are stations.
  if (!showReply(ReplyOutcome::of(reply, error), nullptr, ReplyShows::anyAnswer())) {
    waitOverlay_.hide();
    return;
  }
  const auto datas = reply.is_object() ? reply.find("datas") : reply.end();
  // A reply with no rows shows the no-station alert and keeps the previous list.
  if (datas == reply.end() || !datas->is_array() || datas->empty()) {
    waitOverlay_.hide();
    ExamplesOfobjects::showMessageAlert(AlertText::key(kNoStationText));
    return;
  }
  std::vector<Record> stations;
  // Rows that are not objects are dropped before sorting.
  for (const auto& row : *datas)
    if (row.is_object()) stations.push_back(row);
  // The list is replaced first because askLiveFigures reads the station codes from
  // m_pBicycleDataAry.
  replaceStations(sortedStations(std::move(stations)));
  // The overlay stays up until the live figures come.
  askLiveFigures(generation);
}

std::vector<Record> PublicBicycleViewController::sortedStations(std::vector<Record> stations) {
  const std::size_t n = stations.size();
  // Fewer than two stations are returned unchanged.
  if (n < 2) return stations;
  // Bubble sort that swaps only on strictly less, which keeps equal distances in order. Distances
  // 300, "120m" and missing become missing (0), 120, 300.
  for (std::size_t i = 0; i + 1 < n; ++i)
    for (std::size_t j = 0; j + 1 < n - i; ++j)
      if (integerValue(stations[j + 1], "_distance") < integerValue(stations[j], "_distance"))
        std::swap(stations[j], stations[j + 1]);
  return stations;
}

// ---- the live figures ----

void PublicBicycleViewController::askLiveFigures(long generation) {
  // The list is copied into a JSON array because bicyclePosCodes takes one record.
  Record stations = Record::array();
  for (const auto& station : m_pBicycleDataAry) stations.push_back(station);
  std::weak_ptr<PublicBicycleViewController> weak = self();
  Account::postRequestInfo({{"bicyclePosCode", bicyclePosCodes(stations)}}, appConfig().getPublicBicycleRealData(),
                           [weak, generation](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleLiveReply(generation, reply, error);
                           });
}

void PublicBicycleViewController::handleLiveReply(long generation, const Record& reply,
                                                  const platform::net::Error& error) {
  if (!isCurrent(generation)) return;
  // The overlay goes on every current reply, whatever the outcome.
  waitOverlay_.hide();
  if (!showReply(ReplyOutcome::of(reply, error), nullptr, ReplyShows::anyAnswer(ReplyShow::nothing()))) {
    // Map moves search again from here on, so the screen never waits for nothing.
    m_iComprehensive = 0;
    return;
  }
  // The DESKEY app value, or "" when absent, decodes the list; no list means every station is
  // marked "-1".
  const auto list = decodeBicycleList(reply, appKeyValues().get("DESKEY").value_or(""));
  // replaceStations clears the old pins and card before drawPins draws the merged list.
  replaceStations(mergedStations(m_pBicycleDataAry, list));
  drawPins();
}

std::vector<Record> PublicBicycleViewController::mergedStations(const std::vector<Record>& stations,
                                                                const std::optional<Record>& list) {
  std::vector<Record> merged;
  for (const auto& station : stations) {
    Record copy = station;
    if (!list) {
      // "-1" is what makes the pin red in viewForAnnotation.
      copy["realCount"] = "-1";
      merged.push_back(std::move(copy));
      continue;
    }
    // A station without a code is named by no entry, not even one without a code.
    const std::string code = bicycleFigure(station, "bike_site_code");
    if (code.empty()) continue;
    // Only the first matching entry counts; a station no entry names is dropped. Code "A12" with
    // the entry {servPosCode "A12", realCount 3} gets realCount "3".
    for (const auto& entry : *list) {
      if (bicycleFigure(entry, "servPosCode") != code) continue;
      for (const char* key : {"realCount", "berth", "vacancyCount", "statusNo", "isExist"})
        copy[key] = bicycleFigure(entry, key);
      merged.push_back(std::move(copy));
      break;
    }
  }
  return merged;
}

void PublicBicycleViewController::replaceStations(std::vector<Record> stations) {
  // The card and pins go before the list changes, so no open tag points into the new list.
  closeCard();
  clearMapAnnotations();
  m_pBicycleDataAry = std::move(stations);
}

void PublicBicycleViewController::closeCard() {
  if (_calloutAnnotation && GMapView) GMapView->removeAnnotation(_calloutAnnotation);
  _calloutAnnotation.reset();
  // 9999 marks that no card is open; holdsIndex rejects it while the list holds fewer than 10000
  // stations.
  m_iMarkAnnotation = 9999;
}

void PublicBicycleViewController::drawPins() {
  clearnMapAll();
  closeCard();
  // Each pin's tag is its list index; a station without a readable location gets no pin but keeps
  // its index, so tags and indices stay aligned.
  for (std::size_t i = 0; i < m_pBicycleDataAry.size(); ++i) {
    const auto position = positionOf(m_pBicycleDataAry[i]);
    if (!position || !GMapView) continue;
    auto pin = std::make_shared<BasicMapAnnotation>(position->latitude, position->longitude);
    pin->setTag(long(i));
    GMapView->addAnnotation(pin);
  }
  // With pins drawn, map moves start searches again.
  m_iComprehensive = 0;
}

// ---- pins and the card ----

std::shared_ptr<platform::map::AnnotationView> PublicBicycleViewController::viewForAnnotation(
    platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation) {
  // The pin's image comes from the station its tag names.
  if (auto pin = std::dynamic_pointer_cast<BasicMapAnnotation>(annotation)) {
    auto view = std::make_shared<platform::map::AnnotationView>(annotation, kPinIdentifier);
    // A pin whose station the list no longer holds shows nothing.
    if (!holdsIndex(pin->tag())) return view;
    const auto station = nearby::BicycleStation::fromRecord(m_pBicycleDataAry[std::size_t(pin->tag())])
                             .value_or(nearby::BicycleStation{});
    view->setCanShowCallout(false);
    // "-1" means there was no live figure, shown as a red pin.
    view->setImage(platform::render::imageNamed(station.bikes == "-1" ? "bike_mapred" : "bike_mapgreen"));
    view->setCalloutOffset({0, -5});
    // The nearest station blinks.
    if (pin->tag() == 0) view->addAnimation(kBlinkKey, UICustomPush::opacityForever_Animation(0.5f));
    return view;
  }
  if (auto anchor = std::dynamic_pointer_cast<CalloutMapAnnotation>(annotation)) {
    // The bubble view for the callout anchor.
    auto view = CallOutAnnotationVifew::create(annotation, kCalloutIdentifier, {0, -10, 195, 107});
    if (!holdsIndex(anchor->tag())) return view;
    view->setUserInteractionEnabled(true);
    view->getMark(5);
    view->setBackgroundColor(platform::base::Color::clear());
    // The card's page is the bubble the user sees, with its own pointer.
    view->setDrawsPanel(false);
    auto card = std::make_shared<BicycleMapCell>(platform::base::Rect{0, 0, 200, 127});
    view->contentView()->addSubview(card);
    card->setBicycledelegate(std::static_pointer_cast<BicycleCellDelegate>(self()));
    // The card is filled from the station record and the bubble's frame.
    card->getAnnotationData(m_pBicycleDataAry[std::size_t(anchor->tag())], view->frame());
    // userRoutePlanning reads this index to find the station of the open card.
    m_iMarkAnnotation = anchor->tag();
    view->setTag(int(anchor->tag()));
    return view;
  }
  if (std::dynamic_pointer_cast<ReGeocodeAnnotation>(annotation)) {
    // Address pin views are reused through the map's dequeue queue.
    auto view = std::dynamic_pointer_cast<platform::map::PinAnnotationView>(
        mapView.dequeueReusableAnnotationView(kAddressPinIdentifier));
    if (view)
      view->setAnnotation(annotation);
    else
      view = std::make_shared<platform::map::PinAnnotationView>(annotation, kAddressPinIdentifier);
    view->setAnimatesDrop(false);
    view->setCanShowCallout(true);
    view->setDraggable(true);
    return view;
  }
  // Other annotation kinds go to the base's view.
  return RestmapView(mapView, annotation);
}

std::shared_ptr<BicycleMapCell> PublicBicycleViewController::openCard() const {
  if (!_calloutAnnotation || !GMapView) return nullptr;
  // The card is searched for among the subviews of the bubble's content view; null when the bubble
  // view has not been made.
  auto bubble =
      std::dynamic_pointer_cast<CallOutAnnotationVifew>(GMapView->viewForAnnotation(_calloutAnnotation.get()));
  if (!bubble || !bubble->contentView()) return nullptr;
  for (const auto& child : bubble->contentView()->subviews())
    if (auto card = std::dynamic_pointer_cast<BicycleMapCell>(child)) return card;
  return nullptr;
}

void PublicBicycleViewController::didSelectAnnotationView(platform::map::MapView&,
                                                          platform::map::AnnotationView& view) {
  auto pin = std::dynamic_pointer_cast<BasicMapAnnotation>(view.annotation());
  if (!pin || !holdsIndex(pin->tag()) || !GMapView) return;
  // Tapping the pin whose card is already open does nothing; the two are matched by coordinate.
  if (_calloutAnnotation && samePoint(_calloutAnnotation->coordinate(), pin->coordinate())) return;
  closeCard();
  _calloutAnnotation = std::make_shared<CalloutMapAnnotation>(pin->latitude(), pin->longitude());
  _calloutAnnotation->setTag(pin->tag());
  GMapView->addAnnotation(_calloutAnnotation);
  // Animated, so regionDidChange does not treat this as a user move.
  GMapView->setCenterCoordinate(pin->coordinate(), true);
}

void PublicBicycleViewController::didDeselectAnnotationView(platform::map::MapView&,
                                                            platform::map::AnnotationView& view) {
  view.setBackgroundColor(platform::base::Color::clear());
  // Deselecting the bubble itself, or a view without an annotation, keeps the card; only the pin
  // at the card's coordinate closes it.
  if (!_calloutAnnotation || dynamic_cast<CallOutAnnotationVifew*>(&view) || !view.annotation()) return;
  if (samePoint(view.annotation()->coordinate(), _calloutAnnotation->coordinate())) closeCard();
}

// ---- the card's answers ----

void PublicBicycleViewController::userRoutePlanning() {
  initUI(view());
  // A missing city name falls back to kDefaultCity.
  const std::string city = isMissingText(m_pCityNameStr) ? std::string(kDefaultCity) : m_pCityNameStr;
  // With no card open there is no destination, so no route is planned.
  if (!holdsIndex(m_iMarkAnnotation)) return;
  const Record& station = m_pBicycleDataAry[std::size_t(m_iMarkAnnotation)];
  const auto destination = positionOf(station);
  if (!destination) return;
  setM_pKeyWordsDic({{"method", nearby::BicycleStation::fromRecord(station).value_or(nearby::BicycleStation{}).name},
                     {"keyWords", city}});
  // The walk starts at the search point, which is not always the user's position.
  setStartCoordinate(searchGPS);
  setDestinationCoordinate(*destination);
  clearRoute();
  // kWalkDrawn asks for a walking route.
  searchTypeAction(kWalkDrawn);
  // The card stays open: selecting its anchor again would deselect the pin,
  // which closes the card.
}

std::shared_ptr<platform::map::Annotation> PublicBicycleViewController::routeCallout() const {
  return _calloutAnnotation;
}

void PublicBicycleViewController::noticeUserLoginOutState() {
  ExamplesOfobjects::userLoginOutPromtState(sharedAs<platform::ui::ViewController>());
}

// ---- place suggestions ----

void PublicBicycleViewController::textFieldDidChange() {
  // Every change searches places of type 1 with the current city and text.
  setM_pKeyWordsDic({{"cityName", m_pCityNameStr}, {"keyWords", searchText ? searchText->text() : ""}});
  // The keyword search takes the pins off the map; the card goes with them.
  closeCard();
  searchPoiWithType(1);
}

bool PublicBicycleViewController::textFieldShouldReturn(platform::ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void PublicBicycleViewController::initKeyWorkPage() {
  const double width = platform::ui::Application::shared().screenSize().width;
  // The suggestion page sits 53 points below the top and fills the rest of the view.
  m_pCustommKeyWord =
      std::make_shared<CustommKeyWord>(platform::base::Rect{0, 53, width, view()->bounds().height() - 53});
  m_pCustommKeyWord->setKeyworddelegate(std::static_pointer_cast<CustommKeyWordDelegate>(self()));
}

void PublicBicycleViewController::receiveNoticeKeyWord(const std::vector<std::shared_ptr<POIAnnotation>>* hits) {
  // The page is made on the first notification.
  if (!m_pCustommKeyWord) initKeyWorkPage();
  m_pSearchKeyWordAry = hits ? *hits : std::vector<std::shared_ptr<POIAnnotation>>{};
  m_pCustommKeyWord->showHits(m_pSearchKeyWordAry, view());
}

void PublicBicycleViewController::returnSelectData(int row) {
  if (searchText) searchText->resignFirstResponder();
  // An out-of-range row only hides the keyboard.
  if (row < 0 || std::size_t(row) >= m_pSearchKeyWordAry.size()) return;
  const auto& place = m_pSearchKeyWordAry[std::size_t(row)]->poi();
  if (searchText) searchText->setText(place.name);
  // Unanimated: the move rule searches around the place.
  if (GMapView) GMapView->setCenterCoordinate(place.location, false);
}

void PublicBicycleViewController::searchAction() {
  // An empty or missing text gives the enter-place alert.
  if (!searchText || isMissingText(searchText->text())) {
    ExamplesOfobjects::showMessageAlert(AlertText::asIs(kEnterPlaceText));
    return;
  }
  // With no suggestions yet, the toast asks the user to wait instead of searching.
  if (m_pSearchKeyWordAry.empty()) {
    showToast(AlertText::asIs(kLocatingText));
    return;
  }
  searchText->resignFirstResponder();
  if (m_pCustommKeyWord) m_pCustommKeyWord->removeFromSuperview();
  // Search takes the first suggestion.
  returnSelectData(0);
}

// ---- the list and the locate button ----

void PublicBicycleViewController::rightListAction() {
  // Opens with the current stations and kNoStationText for an empty list.
  PopListViewController::open(m_pPopListViewController, std::static_pointer_cast<PopListDelegate>(self()),
                              m_pBicycleDataAry, kNoStationText, *view());
}

void PublicBicycleViewController::returnBackSelectAdd(long row) {
  waitOverlay_.show(view());
  if (holdsIndex(row) && GMapView) {
    // A copy is iterated, since selecting adds the callout anchor to the map's annotations.
    for (const auto& annotation : std::vector(GMapView->annotations())) {
      auto pin = std::dynamic_pointer_cast<BasicMapAnnotation>(annotation);
      if (!pin || pin->tag() != row) continue;
      clearRoute();
      // Selecting runs didSelectAnnotationView, which opens the card and centres the pin.
      GMapView->selectAnnotation(pin, false);
    }
  }
  waitOverlay_.hide();
}

void PublicBicycleViewController::locateAction() {
  // Emptying the list closes the card and clears the pins, and the empty list is also the waiting
  // state viewWillAppear checks.
  replaceStations({});
  waitForFix();
  // A preset that never got its pins must not keep the map from searching.
  m_iComprehensive = 0;
  // Showing the user location lets the awaited fix arrive.
  if (GMapView) GMapView->setShowsUserLocation(true);
}

void PublicBicycleViewController::showToast(const AlertText& text) { ::showTextOnly(*this, text); }

bool PublicBicycleViewController::holdsIndex(long index) const {
  // Negative indices and indices at or past the list's size are rejected.
  return index >= 0 && std::size_t(index) < m_pBicycleDataAry.size();
}
