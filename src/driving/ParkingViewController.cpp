/*
 * Drives the parking map screen. It turns its entry text into a centre (the user's fix, a
 * favourite, a handed point, a tapped pick or a chosen suggestion), asks the map-cloud table for
 * car parks around it, then asks the live service for their free spaces and pins each car park in
 * a colour set by those spaces. When the table gives no rows it falls back on the geographic
 * service: either a "停车" search around the point, or a keyword search whose places become a
 * suggestion list. contentsAry holds the current car-park records and each pin's tag is its index
 * there; `bottle` (1 around a point, 2 typed text, 3 favourite) and m_iClickOrSearch (0 while a
 * tapped pick waits, 1 for car parks) decide how answers and pin selections are handled. Requests
 * are numbered by carParkSearch_, suggestSearch_ or favouriteAdd_, so only the latest answer of
 * each kind is used, and all are dropped when the screen leaves.
 */
#include "src/driving/ParkingViewController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/device/usage_report.h"
#include "platform/map/map_view.h"
#include "platform/map/user_location.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "platform/ui/window.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/map/MapCloudSearch.h"
#include "src/map/MapPointAnnotations.h"
#include "src/map/POIAnnotation.h"
#include "src/map/PlaceFavourite.h"

using platform::base::isMissingText;
using platform::base::Record;
using platform::base::Rect;
using platform::map::Coordinate;
using platform::ui::localized;

namespace {

// Every annotation view made in viewForAnnotation takes this one reuse identifier, whatever it
// shows.
constexpr const char* kPinIdentifier = "parkings";
// Localisation keys written into the search field; fieldShows compares the field with their
// localised text, which is how showParkListRT and showParkList tell a point shown in the field
// from text the user typed.
constexpr const char* kMyLocation = "My location";
constexpr const char* kTappedLocation = "Tapped location";
// The mark a used pick leaves on its point.
constexpr const char* kUsedPickImage = "pin_red";
// Origins for setAnnotionsWithList: only kFromList moves the map onto the new pin through
// controlMapLocation; kFromCloud and kFromPlaces are handled alike there.
constexpr int kFromCloud = 0, kFromPlaces = 1, kFromList = 2;

// The last handled fix, for every parking map of the process.
std::optional<Coordinate>& sharedFix() {
  // A function-local static: one value for the whole process, kept from one parking map to the
  // next, written by didUpdateUserLocation and cleared only by forgetLastFix.
  static std::optional<Coordinate> fix;
  return fix;
}

// strtod reads the leading number and yields 0 when nothing reads, so "31.23x" gives 31.23 and ""
// gives 0.
double readDegrees(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace

ParkingViewController::ParkingViewController(std::string interfaceFile)
    // Openers that name no interface file (the favourites screen) still get the search bar.
    : BaseMapViewController(interfaceFile.empty() ? std::string(kClassName) : std::move(interfaceFile)) {
  // The outlet and the three actions are bound under the names the interface file's connections
  // use; a renamed connection would leave the field or the action unbound.
  outlets().bind("parkWhere", parkWhere);
  actions().add("textFieldDidChange", [this](platform::ui::Object&) { textFieldDidChange(); });
  actions().add("searchAction", [this](platform::ui::Object&) { searchAction(); });
  actions().add("pushToPopListPage", [this](platform::ui::Object&) { pushToPopListPage(); });
}

// The suggestion overlay lies on the window rather than on this screen's view, so it is taken off
// here; a still-pending favourite wait is stopped so it cannot fire afterwards.
ParkingViewController::~ParkingViewController() {
  if (favouriteWait_) favouriteWait_->invalidate();
  if (m_pCustommKeyWord) m_pCustommKeyWord->removeFromSuperview();
}

// The raw text and the parsed entry are kept in step; spendEntry resets both together.
void ParkingViewController::setM_pRecodeStr(const std::string& recode) {
  m_pRecodeStr = recode;
  entry_ = parking::parseEntry(recode);
}

std::optional<Coordinate> ParkingViewController::lastFix() { return sharedFix(); }
void ParkingViewController::forgetLastFix() { sharedFix().reset(); }

// Only the latitude is tested: a stored fix with latitude within 0.000001 of 0 counts as none
// (0.0000005 gives nothing, 0.000001 is kept), so distances and drives are not measured from such
// a point.
std::optional<Coordinate> ParkingViewController::knownFix() const {
  const auto& fix = sharedFix();
  if (fix && std::abs(fix->latitude) >= 0.000001) return fix;
  return std::nullopt;
}

// ---- loading ----

void ParkingViewController::viewDidLoad() {
  BaseMapViewController::viewDidLoad();
  view()->setBackgroundColor(platform::base::Color::white());
  setTitle(localized("Parking"));
  // Callbacks hold a weak pointer: a closed screen is not kept alive by its button, map tap or
  // timers, and a late call finds nothing and does nothing.
  std::weak_ptr<ParkingViewController> weak = sharedAs<ParkingViewController>();
  navigationItem().setRightBarButtonItem(
      CustomView::rightBarButton(weak, localized("Notes"), platform::base::Color::white(), nullptr, [weak] {
        if (auto self = weak.lock()) self->pushToNotes();
      }));
  ExamplesOfobjects::isLBSKey();
  // A tap on the map becomes a pick waiting for confirmation; the handle is kept in mapTap_.
  mapTap_ = addMapTap(GMapView, [weak](Coordinate point) {
    if (auto self = weak.lock()) self->addToConfirm(point);
  });
  addLocateButton();
  const auto bounds = view()->bounds();
  // The map starts below the search bar and fills the rest of the view; the hidden card later
  // covers its top 110 points.
  setMapFrame({0, kSearchBarHeight, bounds.width(), bounds.height() - kSearchBarHeight});
  if (parkWhere)
    parkWhere->setDelegate(
        std::static_pointer_cast<platform::ui::TextFieldDelegate>(sharedAs<ParkingViewController>()));
  // The card is built before allowParkPin opens selection, because didSelectAnnotationView writes
  // into annoHead1 and m_pMsgView.
  buildCard();
  allowParkPin = true;
}

void ParkingViewController::addLocateButton() {
  // The base class draws the button; its tap calls startLocation, which re-arms the one-fix gate
  // and spends any favourite or handed point.
  std::weak_ptr<ParkingViewController> weak = sharedAs<ParkingViewController>();
  BaseMapViewController::addLocateButton(
      [weak] {
        if (auto self = weak.lock()) self->startLocation();
      },
      124);
}

void ParkingViewController::buildCard() {
  const double width = platform::ui::Application::shared().screenSize().width;
  // The card sits at the top of the map, hidden until a car park is selected: a label over its
  // first 85 points and two 108-point buttons in the 22 points below, "Favourite" at x 30 and
  // "Route Here" at width − 140 (a 375-point screen puts it from 235 to 343).
  m_pMsgView = std::make_shared<platform::ui::View>(Rect{0, kSearchBarHeight, width, 110});
  m_pMsgView->setBackgroundColor(UICustomColor::hexStringToColor("e3e7ea", 1));
  m_pMsgView->setHidden(true);
  view()->addSubview(m_pMsgView);

  annoHead1 = std::make_shared<platform::ui::Label>();
  annoHead1->setFrame({0, 0, width, 85});
  annoHead1->setFont(platform::render::Font::named("Helvetica", 15));
  annoHead1->setTextColor({0.34, 0.43, 0.57, 1});
  annoHead1->setNumberOfLines(0);
  m_pMsgView->addSubview(annoHead1);

  std::weak_ptr<ParkingViewController> weak = sharedAs<ParkingViewController>();
  // Captures by reference only for the two calls below; each button's handler keeps just the weak
  // pointer and a member-function pointer, invoked through ((*self).*action)().
  auto button = [&](const char* title, double x, void (ParkingViewController::*action)()) {
    auto b = CustommButton::create();
    b->setFrame({x, 85, 108, 22});
    b->setBackgroundColor(platform::base::Color::white(243.0 / 255));
    b->setTitle(localized(title));
    b->setTitleColor(platform::base::Color::black());
    b->setFont(platform::render::Font::named("Helvetica", 15));
    LocalCfg::changeCtrl(b, 3, 208.0f / 255, 209.0f / 255, 211.0f / 255, 1);
    b->addTarget(
        weak,
        [weak, action](platform::ui::Control&, const platform::ui::Event*) {
          if (auto self = weak.lock()) ((*self).*action)();
        },
        platform::ui::ControlEvent::TouchUpInside);
    m_pMsgView->addSubview(b);
  };
  button("Favourite", 30, &ParkingViewController::addFav);
  button("Route Here", width - 140, &ParkingViewController::showGoThere);
}

// ---- appearing and leaving ----

void ParkingViewController::viewWillAppear(bool animated) {
  if (auto nav = navigationController()) UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
  // Back from the login page the map kept its pins, its card and its position display: nothing to wait for.
  const bool keptMap = !isFirstAppear && entry_.mode != parking::EntryMode::LocationSearch;
  // keptMap holds when isFirstAppear is false and the entry is not a handed point; only otherwise
  // is m_bOnlyLocate armed, so a kept map ignores new fixes.
  m_bOnlyLocate = !keptMap;
  // A kept map is routed to the normal case, which then does nothing, whatever the entry says.
  switch (keptMap ? parking::EntryMode::Normal : entry_.mode) {
    case parking::EntryMode::Favourite:
      // The search waits for the first fix, but not for ever: without one the favourite's surroundings are shown.
      favouriteSearched_ = false;
      // Re-armed on each appearance: an earlier wait is stopped before a new one starts, and
      // favouriteWaitOver searches the favourite unless a fix already has.
      if (favouriteWait_) favouriteWait_->invalidate();
      {
        std::weak_ptr<ParkingViewController> weak = sharedAs<ParkingViewController>();
        favouriteWait_ = platform::base::afterDelay(kFavouriteFixWait, [weak] {
          if (auto self = weak.lock()) self->favouriteWaitOver();
        });
      }
      break;
    case parking::EntryMode::LocationSearch:
      // The handed point is searched at once; the user's position stays off until the locate button.
      setIsFirstAppear(false);
      // zoomMe makes the following showMeAround zoom onto the point instead of only panning.
      zoomMe = true;
      // Entry latitude first, longitude second, held as floats; an unreadable field becomes 0.
      clickGPS = {static_cast<float>(readDegrees(entry_.latitude)), static_cast<float>(readDegrees(entry_.longitude))};
      if (GMapView) GMapView->setShowsUserLocation(false);
      showMeAround(clickGPS);
      // The field must show a location key before showParkListRT, or its guard returns without
      // searching.
      setFieldText(kTappedLocation);
      showParkListRT(clickGPS);
      break;
    case parking::EntryMode::Normal:
      if (keptMap) break;
      // The wait stays until a fix arrives and didUpdateUserLocation hides it; a fix kept from an
      // earlier parking map meanwhile pans the map there without zooming.
      showWait();
      if (auto fix = knownFix()) {
        zoomMe = false;
        showMeAround(*fix);
      }
      break;
  }
  // Paired with endLogPageView in viewWillDisappear under the same kReportPage.
  platform::device::UsageReport::beginLogPageView(kReportPage);
  BaseMapViewController::viewWillAppear(animated);
}

void ParkingViewController::viewWillDisappear(bool animated) {
  BaseMapViewController::viewWillDisappear(animated);
  // Whatever is still out would land on a screen that is not in front.
  carParkSearch_.dropAll();
  suggestSearch_.dropAll();
  favouriteAdd_.dropAll();
  if (favouriteWait_) favouriteWait_->invalidate();
  hideWait();
  // A point handed over by a plan stays this screen's point for its life (back from the legend or the login
  // page it is searched again); any other entry is spent.
  if (entry_.mode != parking::EntryMode::LocationSearch) spendEntry();
  if (m_pCustommKeyWord) m_pCustommKeyWord->removeFromSuperview();
  // Leaving also closes the keyboard, so it does not stay over the next screen.
  if (parkWhere) parkWhere->resignFirstResponder();
  platform::device::UsageReport::endLogPageView(kReportPage);
}

void ParkingViewController::spendEntry() {
  // kSpentEntry parses as a normal entry, so m_pRecodeStr and entry_ agree; resetting entry_
  // clears the mode and both coordinate texts.
  m_pRecodeStr = parking::kSpentEntry;
  entry_ = {};
}

void ParkingViewController::pushToNotes() {
  // The legend is created through the registry by its registered name; nothing happens without a
  // navigation controller or when creation fails.
  auto notes = ScreenRegistry::shared().create("ParkingNotes", "ParkingNotes");
  if (auto nav = navigationController(); nav && notes) nav->pushViewController(notes, true);
}

// ---- position ----

void ParkingViewController::didUpdateUserLocation(platform::map::MapView&, platform::map::UserLocation& userLocation,
                                                  bool) {
  // m_bOnlyLocate admits one fix per arming (an appearance or the locate button); the first update
  // with a position clears it, so later updates change nothing.
  if (!m_bOnlyLocate) return;
  if (!userLocation.location()) {
    // An update without a position: a favourite is shown around itself; anything else waits for the next.
    if (entry_.mode == parking::EntryMode::Favourite && !favouriteSearched_) searchFavourite();
    return;
  }
  m_bOnlyLocate = false;
  const Coordinate fix = userLocation.coordinate();
  // Stored before the favourite check, so pin and card distances use this fix even when the wait
  // already showed the favourite.
  sharedFix() = fix;
  if (entry_.mode == parking::EntryMode::Favourite && favouriteSearched_) return;  // shown already, by the wait
  // The map is centred on the fix here; for a favourite searchFavourite then recentres it on the
  // favourite and hides the wait.
  if (GMapView) GMapView->setCenterCoordinate(fix, false);
  searchReGeocodeWithCoordinate(fix);
  if (entry_.mode == parking::EntryMode::Favourite) {
    searchFavourite();
    return;
  }
  zoomMe = true;
  showMeAround(fix);
  // Set before showParkListRT so its guard lets the search through; the wait hidden here is shown
  // again by showParkListRT for its own request.
  setFieldText(kMyLocation);
  hideWait();
  showParkListRT(fix);
}

void ParkingViewController::favouriteWaitOver() {
  // The wait's end does nothing once a fix led to the favourite's search, or once the entry was
  // spent or replaced.
  if (entry_.mode != parking::EntryMode::Favourite || favouriteSearched_) return;
  searchFavourite();
}

void ParkingViewController::searchFavourite() {
  // Set first so neither the wait nor a later fix searches the favourite a second time.
  favouriteSearched_ = true;
  if (favouriteWait_) favouriteWait_->invalidate();
  // bottle 3 lets showParkListRT search whatever the field shows; showParkListRT then sets bottle
  // back to 1.
  bottle = 3;
  const Coordinate favourite{readDegrees(entry_.latitude), readDegrees(entry_.longitude)};
  if (GMapView) GMapView->setCenterCoordinate(favourite, false);
  hideWait();
  showParkListRT(favourite);
}

void ParkingViewController::startLocation() {
  // Re-arms the one-fix gate and shows the wait until didUpdateUserLocation hides it.
  m_bOnlyLocate = true;
  showWait();
  if (GMapView) {
    // Turned on afresh, so that a device standing still reports its position again.
    GMapView->setShowsUserLocation(false);
    GMapView->setShowsUserLocation(true);
  }
  // The user asks for their own surroundings: a handed point or a favourite no longer holds.
  if (entry_.mode != parking::EntryMode::Normal) {
    // With the entry spent, the coming fix takes the normal path and the field reads "My location"
    // for showParkListRT's guard.
    spendEntry();
    setFieldText(kMyLocation);
  }
}

void ParkingViewController::showMeAround(Coordinate centre) {
  if (!GMapView) return;
  // zoomMe is one-shot: a call with it set zooms to a kZoomSpan square around the point and clears
  // it; any other call only pans, animated.
  if (zoomMe) {
    GMapView->setRegion({centre, {kZoomSpan, kZoomSpan}}, true);
    zoomMe = false;
  } else {
    GMapView->setCenterCoordinate(centre, true);
  }
}

// ---- the car-park search ----

void ParkingViewController::showParkListRT(Coordinate point) {
  // These flags change even when the guard below returns: pin selection opens the card and no pick
  // waits any more.
  allowParkPin = true;
  confirmNotAdded = false;
  m_iClickOrSearch = 1;
  if (parkWhere) parkWhere->resignFirstResponder();
  // Searches only when the field shows "My location" or "Tapped location", or when a favourite set
  // bottle 3; typed text is left to the keyword path.
  if (!fieldShows(kMyLocation) && !fieldShows(kTappedLocation) && bottle != 3) return;
  bottle = 1;
  // The old used-pick mark goes; a pick's selection makes a new one right after this call.
  dropUsedPick();
  // A new number supersedes every earlier table and around search, since both draw from
  // carParkSearch_; open suggestion answers are dropped as well.
  const long number = carParkSearch_.next();
  suggestSearch_.dropAll();
  showWait();
  std::weak_ptr<ParkingViewController> weak = sharedAs<ParkingViewController>();
  // The parameters are built inside the search from the key and table id it supplies, around the
  // captured point.
  mapcloud::search(
      "LBS_PARKING_TABLE",
      [point](const std::string& key, const std::string& table) { return parking::cloudParameters(key, table, point); },
      [weak, number, point](const Record& reply, const platform::net::Error& error) {
        if (auto self = weak.lock()) self->handleCloudReply(number, point, reply, error);
      });
}

void ParkingViewController::handleCloudReply(long number, Coordinate point, const Record& reply,
                                             const platform::net::Error& error) {
  // Replies for an older number are ignored; the wait is hidden only for the latest.
  if (!carParkSearch_.isLatest(number)) return;
  hideWait();
  // All annotations are cleared, then the used-pick mark is put back.
  clearnMapAll();
  showUsedPick();
  // Any reply is read: its count says whether there are car parks.
  if (!showReply(ReplyOutcome::of(reply, error), nullptr, ReplyShows::anyAnswer())) return;
  auto found = parking::CloudCarParks::ofReply(reply);
  // With no rows the geographic service is tried instead; the old list stays in contentsAry but
  // its pins are gone.
  if (found.count < 1) {
    showParkList(point);
    return;
  }
  // Each row gains "parkdist" from the current fix, which is empty without one.
  contentsAry.clear();
  for (auto& park : found.rows) {
    park["parkdist"] = parking::distanceText(knownFix(), parking::CarPark::fromRecord(park)->location);
    contentsAry.push_back(std::move(park));
  }
  // The same number goes on to the live request, so a newer search between the two answers drops
  // the live one.
  getAvailableSpaces(number);
}

void ParkingViewController::getAvailableSpaces(long number) {
  showWait();
  std::weak_ptr<ParkingViewController> weak = sharedAs<ParkingViewController>();
  Account::postRequestInfo(parking::liveParameters(contentsAry), appConfig().getParkingRealQuery(),
                           [weak, number](const Record& reply, const platform::net::Error&) {
                             if (auto self = weak.lock()) self->handleLiveReply(number, reply);
                           });
}

void ParkingViewController::handleLiveReply(long number, const Record& reply) {
  if (!carParkSearch_.isLatest(number)) return;
  hideWait();
  // A failed request has no list: every car park then has no live figure.
  parking::applyLiveFreeSpaces(contentsAry, parking::liveList(reply));
  // Only car-park pins are removed, so a waiting pick and the used mark stay; every record is then
  // pinned in order, the first zooming the map.
  removeCarParkPins();
  for (std::size_t i = 0; i < contentsAry.size(); ++i) setAnnotionsWithList(i, kFromCloud);
}

void ParkingViewController::setAnnotionsWithList(std::size_t index, int origin) {
  // The index becomes the pin's tag, by which carParkOfPin finds the record again; an index out of
  // range adds nothing.
  if (index >= contentsAry.size() || !GMapView) return;
  const Record& record = contentsAry[index];
  const auto park = parking::CarPark::fromRecord(record).value_or(parking::CarPark{});
  const auto at = parking::locationOf(park.location).value_or(Coordinate{});
  // Pin coordinates are floats; a record whose location does not read is placed at a
  // default-constructed Coordinate.
  auto pin = std::make_shared<BasicMapAnnotation>(static_cast<float>(at.latitude), static_cast<float>(at.longitude));
  pin->setTitle(park.name);
  pin->setSubtitle(parking::pinSubtitle(record, parking::distanceText(knownFix(), park.location)));
  pin->setTag(static_cast<long>(index));
  if (origin == kFromList) controlMapLocation(pin->latitude(), pin->longitude());
  GMapView->addAnnotation(pin);
  // The first record zooms the map onto its pin; later ones leave the view alone.
  if (index == 0) {
    zoomMe = true;
    showMeAround(pin->coordinate());
  }
}

void ParkingViewController::removeCarParkPins() {
  if (!GMapView) return;
  std::vector<std::shared_ptr<platform::map::Annotation>> parks;
  // Collected first, then removed in one call.
  for (const auto& pin : carParkPins()) parks.push_back(pin);
  GMapView->removeAnnotations(parks);
}

std::vector<std::shared_ptr<BasicMapAnnotation>> ParkingViewController::carParkPins() const {
  std::vector<std::shared_ptr<BasicMapAnnotation>> pins;
  if (!GMapView) return pins;
  // Every BasicMapAnnotation on the map except the waiting pick and the used mark; annotations of
  // other types fail the cast and stay.
  for (const auto& a : GMapView->annotations())
    if (auto pin = std::dynamic_pointer_cast<BasicMapAnnotation>(a); pin && pin != toConfirm && pin != usedPick_)
      pins.push_back(pin);
  return pins;
}

std::optional<parking::CarPark> ParkingViewController::carParkOfPin(const platform::map::Annotation& annotation) const {
  auto* pin = dynamic_cast<const BasicMapAnnotation*>(&annotation);
  // Rejects the pick, the used mark (tag −1) and tags no longer inside contentsAry, such as tag 7
  // after a list of 5 replaced the old one.
  if (!pin || pin == toConfirm.get() || pin == usedPick_.get() || pin->tag() < 0 ||
      std::size_t(pin->tag()) >= contentsAry.size())
    return std::nullopt;
  return parking::CarPark::fromRecord(contentsAry[std::size_t(pin->tag())]);
}

// ---- fallback on the geographic service ----

void ParkingViewController::showParkList(Coordinate point) {
  allowParkPin = true;
  confirmNotAdded = false;
  if (parkWhere) parkWhere->resignFirstResponder();
  // A favourite is searched 200 m around itself, whatever the field shows.
  if (entry_.mode == parking::EntryMode::Favourite) {
    searchPoiOnMap(point, parking::kFavouriteFallbackRadius);
    return;
  }
  // A point shown in the field is searched 2000 m around; typed text instead goes to the keyword
  // search.
  if (fieldShows(kMyLocation) || fieldShows(kTappedLocation)) {
    bottle = 1;
    searchPoiOnMap(point, parking::kFallbackRadius);
  } else {
    // The user typed while the table was asked: the text is what they want.
    bottle = 2;
    searchKeyWordsOnMap();
  }
}

// Type 2 is the around search for "停车", type 1 the keyword search of the field's text.
void ParkingViewController::searchPoiOnMap(Coordinate point, int metres) { searchPlaces(2, point, metres); }

void ParkingViewController::searchKeyWordsOnMap() { searchPlaces(1, {}, 0); }

// The framework's place search, numbered: the answer of a superseded one is dropped.
void ParkingViewController::searchPlaces(int type, Coordinate point, int metres) {
  // All annotations leave first; only the around search brings the used mark back, since keyword
  // answers show in the overlay.
  if (GMapView) GMapView->removeAllAnnotations();
  if (type == 2) showUsedPick();
  if (!GSearch) return;
  if (type == 1) {
    const std::string words = fieldText();
    // The keyword dictionary is recorded even for empty text, which then sends nothing.
    setM_pKeyWordsDic({{"cityName", m_pCityNameStr}, {"keyWords", words}});
    if (words.empty()) return;
    platform::map::PoiKeywordsRequest request;
    request.keywords = words;
    request.city = m_pCityNameStr;
    request.requireExtension = true;
    // Numbered on suggestSearch_, so each keystroke's search drops the answer of the one before.
    request.tag = suggestSearch_.next();
    GSearch->search(request);
    return;
  }
  setM_pKeyWordsDic({{"locationLat", point.latitude},
                     {"locationLong", point.longitude},
                     {"keyWords", parking::kParkingWord},
                     {"radius", metres}});
  platform::map::PoiAroundRequest request;
  request.location = point;
  request.keywords = parking::kParkingWord;
  request.radius = metres;
  request.sortRule = 1;
  request.requireExtension = true;
  // Numbered on carParkSearch_ like the table search, so either one drops the other's earlier
  // answer.
  request.tag = carParkSearch_.next();
  suggestSearch_.dropAll();
  GSearch->search(request);
}

void ParkingViewController::onPOISearchDone(const platform::map::SearchRequest& request,
                                            const platform::map::PoiSearchResponse& response) {
  const bool suggestions = request.kind() == platform::map::SearchKind::PoiKeywords;
  // The counter is chosen by the request's kind: a keyword answer is checked only against keyword
  // searches.
  if (!(suggestions ? suggestSearch_ : carParkSearch_).isLatest(request.tag)) return;
  hideWait();
  // With no places, typed mode closes its suggestions and "No response." is shown; contentsAry is
  // left untouched.
  if (response.pois.empty()) {
    if (bottle == 2) closeSuggestions();
    showTextOnly(AlertText::key("No response."));
    return;
  }
  const std::string& city = response.pois.front() ? response.pois.front()->city : std::string();
  // The city comes from the first place, or kDefaultCity when that is missing.
  setM_pCityNameStr(isMissingText(city) ? kDefaultCity : city);
  // Cleared before the mode check; in typed mode it stays empty, so the car-park list then has
  // nothing.
  contentsAry.clear();
  if (bottle == 1) {
    m_iClickOrSearch = 1;
    if (GMapView) GMapView->removeAllAnnotations();
    showUsedPick();
    // Places without a name or address give no record and no pin; each kept record is pinned at
    // once under its index, the first zooming.
    for (const auto& place : response.pois) {
      if (!place) continue;
      auto record = parking::placeRecord(*place, knownFix());
      if (!record) continue;
      contentsAry.push_back(std::move(*record));
      setAnnotionsWithList(contentsAry.size() - 1, kFromPlaces);
    }
  } else if (bottle == 2) {
    if (GMapView) GMapView->removeAllAnnotations();
    std::vector<std::shared_ptr<POIAnnotation>> places;
    // In typed mode each place becomes a suggestion row instead of a pin.
    for (const auto& place : response.pois)
      if (place) places.push_back(std::make_shared<POIAnnotation>(*place));
    receiveNoticeKeyWord(places);
  }
}

// ---- search field and suggestions ----

void ParkingViewController::setFieldText(const std::string& key) {
  // The localised text is written, so fieldShows compares like with like; a user typing the very
  // same words counts as that key.
  if (parkWhere) parkWhere->setText(localized(key));
}

bool ParkingViewController::fieldShows(const std::string& key) const { return fieldText() == localized(key); }

std::string ParkingViewController::fieldText() const { return parkWhere ? parkWhere->text() : ""; }

void ParkingViewController::textFieldDidBeginEditing(platform::ui::TextField&) {
  // Only "My location" is cleared on editing; bottle 2 sends the next place answer to suggestions,
  // and the used mark goes.
  if (fieldShows(kMyLocation) && parkWhere) parkWhere->setText("");
  bottle = 2;
  dropUsedPick();
}

bool ParkingViewController::textFieldShouldReturn(platform::ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void ParkingViewController::textFieldDidChange() {
  // Every change searches except while the field shows "My location"; searchPlaces sends nothing
  // for empty text.
  if (fieldShows(kMyLocation)) return;
  searchKeyWordsOnMap();
}

void ParkingViewController::searchAction() {
  if (isMissingText(fieldText())) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("请输入查询地点"));
    return;
  }
  // With suggestions showing, the search button takes the first row as if tapped; otherwise the
  // user's fix is searched around, still under showParkListRT's guard, and without a fix nothing
  // happens.
  if (!m_pSearchKeyWordAry.empty()) {
    closeSuggestions();
    returnSelectData(0);
    return;
  }
  // "Tapped location" searches around the user too: the tapped point was searched when it was picked.
  if (auto fix = knownFix()) showParkListRT(*fix);
}

void ParkingViewController::receiveNoticeKeyWord(const std::vector<std::shared_ptr<POIAnnotation>>& places) {
  const auto screen = platform::ui::Application::shared().screenSize();
  if (!m_pCustommKeyWord) {
    // Made once and reused, with this screen as its delegate; it is laid on the window 117 points
    // down and covers the screen's rest.
    m_pCustommKeyWord = std::make_shared<CustommKeyWord>(Rect{0, 117, screen.width, view()->bounds().height() - 117});
    m_pCustommKeyWord->setKeyworddelegate(
        std::static_pointer_cast<CustommKeyWordDelegate>(sharedAs<ParkingViewController>()));
  }
  m_pSearchKeyWordAry = places;
  std::vector<platform::map::Poi> rows;
  // The overlay gets plain Poi values, while m_pSearchKeyWordAry keeps the annotations that
  // returnSelectData indexes by row.
  for (const auto& place : places) rows.push_back(place->poi());
  m_pCustommKeyWord->getKeyWordSData(std::move(rows));
  // An empty list takes the overlay off instead of showing it empty.
  if (places.empty())
    m_pCustommKeyWord->removeFromSuperview();
  else
    layOverWindow(m_pCustommKeyWord, {0, 117, screen.width, screen.height - 117});
}

void ParkingViewController::closeSuggestions() {
  // Clearing the rows stops the search button from taking a stale first suggestion.
  m_pSearchKeyWordAry.clear();
  if (m_pCustommKeyWord) {
    m_pCustommKeyWord->getKeyWordSData({});
    m_pCustommKeyWord->removeFromSuperview();
  }
}

void ParkingViewController::returnSelectData(int row) {
  if (parkWhere) parkWhere->resignFirstResponder();
  // A row out of range ends here with only the keyboard closed.
  if (row < 0 || std::size_t(row) >= m_pSearchKeyWordAry.size()) return;
  const auto place = m_pSearchKeyWordAry[std::size_t(row)]->poi();
  if (parkWhere) parkWhere->setText(place.name);
  // A chosen place replaces whatever point the screen was opened on.
  if (entry_.mode == parking::EntryMode::LocationSearch) spendEntry();
  // bottle 1 makes the around answer become car-park pins, 2000 m around the chosen place.
  bottle = 1;
  dropUsedPick();
  searchPoiOnMap(place.location, parking::kFallbackRadius);
}

void ParkingViewController::layOverWindow(const std::shared_ptr<platform::ui::View>& overlay, const Rect& frame) {
  auto window = view()->window();
  // Without a window or overlay nothing is laid.
  if (!window || !overlay) return;
  overlay->setFrame(frame);
  window->addSubview(overlay);
}

// ---- picking a point ----

void ParkingViewController::addToConfirm(Coordinate point) {
  clickGPS = point;
  // clickGPS keeps the point until a pin selection uses it; confirmNotAdded stays true until
  // viewForAnnotation makes this pin's view, and a selection before that is ignored.
  confirmNotAdded = true;
  // Only one pick waits at a time: a new tap replaces the previous pick.
  if (toConfirm && GMapView) GMapView->removeAnnotation(toConfirm);
  toConfirm = std::make_shared<BasicMapAnnotation>(point.latitude, point.longitude);
  m_iClickOrSearch = 0;
  if (!GMapView) return;
  GMapView->addAnnotation(toConfirm);
  // Its bubble stands above the point and reaches past it on both sides: a
  // point picked near an edge of the map brings the map along to show it whole.
  if (auto pinView = GMapView->viewForAnnotation(toConfirm.get())) revealAnnotationView(*pinView);
}

std::shared_ptr<platform::map::AnnotationView> ParkingViewController::viewForAnnotation(
    platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation) {
  // Other annotation types get the base's view; callouts are off for these pins, the card takes
  // their place.
  if (!std::dynamic_pointer_cast<BasicMapAnnotation>(annotation)) return RestmapView(mapView, annotation);
  auto pinView = std::make_shared<platform::map::AnnotationView>(annotation, kPinIdentifier);
  pinView->setCanShowCallout(false);
  if (annotation == toConfirm) {
    // Making the pick's view marks it added, which lets its selection search.
    dressPickPin(*pinView);
    confirmNotAdded = false;
    return pinView;
  }
  if (annotation == usedPick_) {
    auto image = platform::render::imageNamed(kUsedPickImage);
    pinView->setImage(image);
    // The pin's tip on the point.
    if (image) pinView->setCenterOffset({0, -image->size().height / 2});
    // The used mark gets the red image, lifted half its height so the tip stands on the point.
    return pinView;
  }
  // A car park keeps its colour whatever the screen's mode.
  if (const auto park = carParkOfPin(*annotation))
    pinView->setImage(platform::render::imageNamed(parking::pinImage(park->freeSpaces)));
  return pinView;
}

void ParkingViewController::didSelectAnnotationView(platform::map::MapView&, platform::map::AnnotationView& view) {
  const auto& annotation = view.annotation();
  // While a pick waits, the pick itself or any other pin selected starts the search around
  // clickGPS.
  if (m_iClickOrSearch == 0) {
    // While a pick waits, any pin selected uses it, once: the car parks around the picked point.
    if (confirmNotAdded || !toConfirm) return;
    // The field is set first so showParkListRT searches; markUsedPick comes after it because
    // showParkListRT drops the old mark.
    setFieldText(kTappedLocation);
    if (GMapView) GMapView->removeAnnotation(toConfirm);
    toConfirm.reset();
    allowParkPin = true;
    spendEntry();
    confirmNotAdded = true;
    showParkListRT(clickGPS);
    markUsedPick();
    showWait();
    return;
  }
  // The card opens only in car-park mode with selection allowed; pins without a record are
  // ignored.
  if (m_iClickOrSearch != 1 || !allowParkPin || !annotation) return;
  const auto park = carParkOfPin(*annotation);
  if (!park) return;
  const std::string& free = park->freeSpaces;
  // "%f" texts of the float point, kept in favLati and favLongi for the card's buttons.
  const auto [latitude, longitude] = parking::pinDegrees(park->location);
  annoHead1->setText(parking::cardText(
      {park->name, park->address, parking::distanceText(knownFix(), park->location), park->total, free}));
  // The pressed image covers the pin view and is taken off on deselection.
  auto pressed = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed(parking::pressedImage(free)));
  pressed->setFrame({0, 0, view.bounds().width(), view.bounds().height()});
  view.addSubview(pressed);
  // The card's two buttons act on the last car park selected.
  favTitle = park->name;
  favLati = latitude;
  favLongi = longitude;
  m_pMsgView->setHidden(false);
}

void ParkingViewController::didDeselectAnnotationView(platform::map::MapView&, platform::map::AnnotationView& view) {
  // Skipped while selection is off (after a drive) or for the pick; every subview of the pin view
  // is removed, not only the pressed image.
  if (!allowParkPin || view.annotation() == toConfirm) return;
  m_pMsgView->setHidden(true);
  const auto subviews = view.subviews();
  for (const auto& subview : subviews) subview->removeFromSuperview();
}

// ---- card: route and favourite ----

void ParkingViewController::showGoThere() {
  // Without a fix (opened from a driving plan, the position stays off) the drive would start at 0°, 0°:
  // the car parks and the card stay, and the user is told what is missing.
  const auto start = knownFix();
  if (!start) {
    ExamplesOfobjects::showMessageAlert(AlertText::key(kNoFixForRouteText));
    return;
  }
  m_pMsgView->setHidden(true);
  // Selection stays off while the drive is shown, so pins neither open nor close the card.
  allowParkPin = false;
  clearnMapAll();
  // The destination is the last selected car park, read back from its "%f" texts as floats.
  const Coordinate destination{static_cast<float>(readDegrees(favLati)), static_cast<float>(readDegrees(favLongi))};
  setM_pKeyWordsDic({{"method", favTitle}, {"keyWords", m_pCityNameStr}});
  setStartCoordinate(*start);
  setDestinationCoordinate(destination);
  clearRoute();
  searchTypeAction(kDriveDrawn);
}

void ParkingViewController::addFav() {
  // A user who is not logged in is told so and sent to the login page; nothing is sent.
  if (!ExamplesOfobjects::getUserLogin()) {
    showTextOnly(AlertText::key("Login to save as favorite"));
    // The login page opens over the map: the map keeps its pins and the card.
    setIsFirstAppear(false);
    ExamplesOfobjects::LoginPageMehtod(sharedAs<platform::ui::ViewController>());
    return;
  }
  Record parameters = {
      {"servPosType", "Z"}, {"servPosName", isMissingText(favTitle) ? "" : favTitle}, {"appId", "105"}};
  if (!isMissingText(favLongi)) parameters["geoLon"] = favLongi;
  if (!isMissingText(favLati)) parameters["geoLat"] = favLati;
  showWait();
  // Numbered so that only the latest save's answer is handled.
  const long number = favouriteAdd_.next();
  std::weak_ptr<ParkingViewController> weak = sharedAs<ParkingViewController>();
  placefavourite::add(parameters, [weak, number](const Record& reply, const platform::net::Error& error) {
    if (auto self = weak.lock()) self->handleFavouriteReply(number, reply, error);
  });
}

void ParkingViewController::handleFavouriteReply(long number, const Record& reply, const platform::net::Error& error) {
  // A stale answer is ignored; a lapsed login brings the login prompt.
  if (!favouriteAdd_.isLatest(number)) return;
  hideWait();
  // Saved: the server's own message.
  if (placefavourite::answer(reply, error, std::nullopt) == placefavourite::Outcome::LoginLapsed)
    ExamplesOfobjects::userLoginOutPromtState(sharedAs<platform::ui::ViewController>());
}

// ---- the car-park list ----

void ParkingViewController::pushToPopListPage() {
  // The list shows contentsAry; a choice comes back through returnBackSelectAdd with its row.
  PopListViewController::open(m_pPopListViewController,
                              std::static_pointer_cast<PopListDelegate>(sharedAs<ParkingViewController>()), contentsAry,
                              "Please search and select a location.", *view());
}

void ParkingViewController::returnBackSelectAdd(long row) {
  // The map is cleared and the used mark restored; only around or favourite mode then pins the
  // chosen row, while typed mode leaves the map empty.
  clearnMapAll();
  showUsedPick();
  allowParkPin = true;
  if (bottle != 1 && bottle != 3) return;
  if (toConfirm && GMapView) GMapView->removeAnnotation(toConfirm);
  toConfirm.reset();
  m_iClickOrSearch = 1;
  // Pans rather than zooms, except row 0, for which setAnnotionsWithList sets zoomMe itself; a
  // negative row pins nothing.
  zoomMe = false;
  if (row >= 0) setAnnotionsWithList(std::size_t(row), kFromList);
}

// ---- the mark of a used pick ----

void ParkingViewController::markUsedPick() {
  dropUsedPick();
  // The mark stands at clickGPS; tag −1 keeps it out of carParkOfPin.
  usedPick_ = std::make_shared<BasicMapAnnotation>(clickGPS.latitude, clickGPS.longitude);
  usedPick_->setTitle(localized(kTappedLocation));
  usedPick_->setTag(-1);
  showUsedPick();
}

void ParkingViewController::showUsedPick() {
  if (!usedPick_ || !GMapView) return;
  const auto& shown = GMapView->annotations();
  // Added only when absent, so the repeated calls after each clearing never stack copies.
  if (std::find(shown.begin(), shown.end(), usedPick_) == shown.end()) GMapView->addAnnotation(usedPick_);
}

void ParkingViewController::dropUsedPick() {
  // Reset even without a map, so a later showUsedPick adds nothing.
  if (usedPick_ && GMapView) GMapView->removeAnnotation(usedPick_);
  usedPick_.reset();
}

// ---- the wait overlay ----

void ParkingViewController::showWait() { m_pProgressHUD->show(view()); }

void ParkingViewController::hideWait() { m_pProgressHUD->hide(); }
