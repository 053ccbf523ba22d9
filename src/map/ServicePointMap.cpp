/*
 * A map screen that searches for service points around a centre. A category option or a typed
 * keyword first goes to a cloud table search; when the table has nothing, it goes to a geographic
 * place search whose answer arrives as a notice. The results live in m_pSearchDataAry. Each record
 * with a readable "_location" gets a pin tagged with its index, and that index ties the pin to its
 * callout card, the details page, route planning and the result list. The centre comes from a
 * location fix or a tap on the map, and searchSerial_ and fallbackSerial_ let only the newest
 * search's answers through.
 */
#include "src/map/ServicePointMap.h"

#include <fmt/format.h>

#include <algorithm>
#include <any>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/base/record_reader.h"
#include "platform/device/usage_report.h"
#include "platform/map/map_view.h"
#include "platform/map/user_location.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "platform/ui/window.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/ArrayOperate.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/TelescopicOptions.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/UICustomPush.h"
#include "src/map/AddressDetails.h"
#include "src/map/CallOutAnnotationVifew.h"
#include "src/map/MapCloudSearch.h"
#include "src/map/MapPointAnnotations.h"
#include "src/map/MapSearchHistory.h"
#include "src/map/POIAnnotation.h"

using platform::base::isMissing;
using platform::base::isMissingText;
using platform::base::Record;
using platform::base::Rect;
using platform::base::textOf;
using platform::map::Coordinate;

namespace service_points {

// "_location" is "longitude,latitude": "116.40,39.90" gives latitude 39.90 and longitude 116.40.
// With no comma, or with a part numberIn reads no number from, there is no position and so no pin.
std::optional<Coordinate> locationOf(const Record& record) {
  const std::string text = textOf(record, "_location");
  const auto comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  auto lon = platform::base::read::numberIn(std::string_view(text).substr(0, comma));
  auto lat = platform::base::read::numberIn(std::string_view(text).substr(comma + 1));
  if (!lon || !lat) return std::nullopt;
  return Coordinate{*lat, *lon};
}

// Gives a fallback place the cloud table's keys, so the pins, card and details read it the same
// way. The location is written longitude first with six decimals, as locationOf reads it back.
Record fallbackRecord(const platform::map::Poi& place) {
  return {{"city", place.city},
          {"_name", place.name},
          {"_location", fmt::format("{:f},{:f}", place.location.longitude, place.location.latitude)},
          {"_address", place.address},
          {"tel", isMissingText(place.tel) ? std::string() : place.tel}};
}

// Radius 5000 and a "longitude,latitude" centre. The key and the table id are added only when they
// are present and not missing text.
Record cloudParameters(const std::optional<std::string>& key, const std::optional<std::string>& table,
                       Coordinate centre, const std::string& keyword) {
  Record parameters = {{"radius", "5000"},
                       {"limit", kCloudLimit},
                       {"center", fmt::format("{:f},{:f}", centre.longitude, centre.latitude)},
                       {"keywords", keyword}};
  if (key && !isMissingText(*key)) parameters["key"] = *key;
  if (table && !isMissingText(*table)) parameters["tableid"] = *table;
  return parameters;
}

// A preset that is not an object becomes an empty record.
Record presetRecord(const Record& preset) {
  Record record = preset.is_object() ? preset : Record::object();
  // The favourites screen writes `address`; the card, details and list read `_address`.
  if (isMissing(record, "_address") && !isMissing(record, "address")) record["_address"] = textOf(record, "address");
  return record;
}

}  // namespace service_points

namespace sp = service_points;

// The outlets and actions are bound by the names the interface file uses. The address dictionary
// starts as an empty object, because sureCtrlSearch reads its "name".
ServicePointMapViewController::ServicePointMapViewController(std::string interfaceFile)
    : BaseMapViewController(std::move(interfaceFile)), m_pAddressMsgDic(std::make_unique<Record>(Record::object())) {
  outlets().bind("searchText", searchText);
  outlets().bind("m_pNavView", m_pNavView);
  outlets().bind("m_pTelescopicOptions", m_pTelescopicOptions);
  actions().add("keyWordsSearch", [this](platform::ui::Object&) { keyWordsSearch(); });
  actions().add("pushToPopListPage", [this](platform::ui::Object&) { pushToPopListPage(); });
  actions().add("textFieldEditChanged", [this](platform::ui::Object&) { textFieldEditChanged(); });
  actions().add("textFieldDoneEditing", [this](platform::ui::Object&) { textFieldDoneEditing(); });
}

// Stops the fix timer so its callback is not left scheduled. The callback holds only a weak
// pointer.
ServicePointMapViewController::~ServicePointMapViewController() {
  platform::base::NotificationCenter::defaultCenter().removeObserver(this);
  if (fixTimer_) fixTimer_->invalidate();
}

// Each point is normalised by presetRecord; a value that is not an array leaves the list empty.
void ServicePointMapViewController::setM_pSearchDataAry(const Record& points) {
  m_pSearchDataAry.clear();
  if (!points.is_array()) return;
  for (const auto& point : points) m_pSearchDataAry.push_back(sp::presetRecord(point));
}

// A preset list is one whose first record carries "pass". startLocation erases it, after which the
// list counts as ordinary results.
bool ServicePointMapViewController::isPreset() const {
  return !m_pSearchDataAry.empty() && !isMissing(m_pSearchDataAry.front(), "pass");
}

// ---- loading ----

void ServicePointMapViewController::viewDidLoad() {
  // The categories are built before the strip reads m_pConvenienceDatAry. The inserts stack the
  // navigation view over the strip and the strip over the map.
  BaseMapViewController::viewDidLoad();
  view()->setBackgroundColor(platform::base::Color::rgba(241, 240, 234));
  observeSearchWords<ServicePointMapViewController>();
  ExamplesOfobjects::isLBSKey();
  setTitle(platform::ui::localized(titleKey()));
  buildCategories();

  const auto bounds = view()->bounds();
  setMapFrame({0, sp::kBandHeight, bounds.width(), bounds.height() - sp::kBandHeight});
  if (m_pTelescopicOptions) {
    m_pTelescopicOptions->initListData(m_pConvenienceDatAry);
    if (m_pNavView) view()->insertSubviewBelow(m_pTelescopicOptions, m_pNavView.get());
    if (GMapView) view()->insertSubviewBelow(GMapView, m_pTelescopicOptions.get());
  }
  observeOptions();
  addLocateButton();
  addTapRecognizer();
  if (searchText)
    searchText->setDelegate(
        std::static_pointer_cast<platform::ui::TextFieldDelegate>(sharedAs<ServicePointMapViewController>()));
}

void ServicePointMapViewController::buildCategories() {
  std::vector<TelescopicOption> options;
  for (const auto& c : categories())
    options.push_back({platform::render::imageNamed(c.optionImage), platform::ui::localized(c.nameKey)});
  m_pConvenienceDatAry = ArrayOperate::spliteArray(options, optionsPerRow());
}

void ServicePointMapViewController::observeOptions() {
  // Both viewDidLoad and viewWillAppear call this, and the guard keeps a single observer.
  if (optionsObserver_) return;
  std::weak_ptr<ServicePointMapViewController> weak = sharedAs<ServicePointMapViewController>();
  optionsObserver_ = platform::base::NotificationCenter::defaultCenter().addObserver(
      kTelescopicOptionsNotice,
      [weak](const platform::base::Notification& n) {
        auto self = weak.lock();
        const auto* option = std::any_cast<std::shared_ptr<platform::ui::Button>>(&n.object);
        // The strip posts for every screen that shows one: only this screen's own options count.
        if (!self || !option || !*option || !self->m_pTelescopicOptions) return;
        if (!(*option)->isDescendantOf(self->m_pTelescopicOptions.get())) return;
        self->searhMethod(**option);
      },
      std::shared_ptr<const void>(weak.lock(), this));
}

void ServicePointMapViewController::addLocateButton() {
  std::weak_ptr<ServicePointMapViewController> weak = sharedAs<ServicePointMapViewController>();
  // The button reaches the screen through a weak pointer, so it does not keep the screen alive.
  locateButton_ = BaseMapViewController::addLocateButton(
      [weak] {
        if (auto self = weak.lock()) self->startLocation();
      },
      120);
}

void ServicePointMapViewController::addTapRecognizer() {
  if (!GMapView) return;
  tap_ = std::make_shared<platform::ui::TapGestureRecognizer>();
  // Touches still reach the map's pins and controls. gestureRecognizerShouldReceiveTouch decides
  // which taps this recogniser takes.
  tap_->setCancelsTouchesInView(false);
  tap_->setDelegate(
      std::static_pointer_cast<platform::ui::GestureRecognizerDelegate>(sharedAs<ServicePointMapViewController>()));
  std::weak_ptr<ServicePointMapViewController> weak = sharedAs<ServicePointMapViewController>();
  tap_->addTarget(weak, [weak](platform::ui::GestureRecognizer& r) {
    if (r.state() != platform::ui::GestureState::Recognized) return;
    if (auto self = weak.lock()) self->handleSingleTap(r);
  });
  GMapView->addGestureRecognizer(tap_);
}

// ---- appearing and leaving ----

void ServicePointMapViewController::viewWillAppear(bool animated) {
  BaseMapViewController::viewWillAppear(animated);
  // Shown on each appearance; it is hidden by a fix, a preset, the timer or a reply.
  m_pProgressHUD->show(view());
  // While true, the next fix sets the centre. didUpdateUserLocation clears it after one fix, so
  // later fixes do not move the centre.
  m_bOnlyLocate = true;
  if (auto nav = navigationController()) UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
  observeOptions();
  // With results already held, the screen does not locate; a preset is drawn only when
  // drawsPresetOnAppear allows it.
  if (!m_pSearchDataAry.empty()) {
    if (GMapView) GMapView->setShowsUserLocation(false);
    m_pProgressHUD->hide();
    if (isPreset() && drawsPresetOnAppear()) setAnnotionsWithList(m_pSearchDataAry);
  } else {
    waitForFix();
  }
  // Undoes the false set by userLogin and noticeUserLoginOutState, so a real leave tears down the
  // observer and the callout again.
  setIsFirstAppear(true);
  platform::device::UsageReport::beginLogPageView(kUsagePage);
}

void ServicePointMapViewController::waitForFix() {
  // Invalidating first keeps one timer at a time.
  if (fixTimer_) fixTimer_->invalidate();
  std::weak_ptr<ServicePointMapViewController> weak = sharedAs<ServicePointMapViewController>();
  // Location off or refused: the overlay would stay for good; a tap on the map sets a centre instead.
  fixTimer_ = platform::base::afterDelay(sp::kFixWaitSeconds, [weak] {
    auto self = weak.lock();
    // Does nothing once a fix has come (m_bOnlyLocate is false) or the screen is off the
    // navigation stack.
    if (!self || !self->m_bOnlyLocate || !self->onStack()) return;
    self->m_pProgressHUD->hide();
    self->showTextOnly(AlertText::key("No position yet. Tap the map to choose a place."));
  });
}

void ServicePointMapViewController::viewWillDisappear(bool animated) {
  BaseMapViewController::viewWillDisappear(animated);
  // When the login page is going over this screen, the flag is false and the observer stays, so
  // the options still work on return.
  if (isFirstAppear && optionsObserver_) {
    platform::base::NotificationCenter::defaultCenter().removeObserver(*optionsObserver_);
    optionsObserver_.reset();
  }
  if (fixTimer_) fixTimer_->invalidate();
  if (searchText) searchText->resignFirstResponder();
  platform::device::UsageReport::endLogPageView(kUsagePage);
}

void ServicePointMapViewController::viewDidDisappear(bool animated) {
  BaseMapViewController::viewDidDisappear(animated);
  // The callout is kept when the screen is only covered.
  if (!isFirstAppear || !_calloutAnnotation) return;
  if (GMapView) GMapView->removeAnnotation(_calloutAnnotation);
  _calloutAnnotation.reset();
}

// A screen no longer on a navigation stack has no navigation controller, and late answers are
// dropped on that test.
bool ServicePointMapViewController::onStack() const { return navigationController() != nullptr; }

// ---- choosing and typing ----

void ServicePointMapViewController::searhMethod(const platform::ui::View& option) {
  // The option's tag minus kFirstCategory is the category index: kFirstCategory+2 gives
  // categories()[2]. A tag out of range leaves the previous "name" in place, and the search runs
  // on it.
  m_iMarkAfterCtrl = static_cast<int>(option.tag());
  const auto index = static_cast<std::size_t>(m_iMarkAfterCtrl - sp::kFirstCategory);
  if (m_iMarkAfterCtrl >= sp::kFirstCategory && index < categories().size())
    (*m_pAddressMsgDic)["name"] = categories()[index].cloudKeyword;
  sureCtrlSearch();
}

void ServicePointMapViewController::sureCtrlSearch() {
  if (m_iMarkAfterCtrl != sp::kNoCategory && searchText) {
    const auto index = static_cast<std::size_t>(m_iMarkAfterCtrl - sp::kFirstCategory);
    const auto perRow = optionsPerRow();
    // The index is split by options per row: with 4 per row, index 5 is row 1, column 1. The field
    // then shows that option's localised name.
    if (m_iMarkAfterCtrl >= sp::kFirstCategory && index / perRow < m_pConvenienceDatAry.size() &&
        index % perRow < m_pConvenienceDatAry[index / perRow].size())
      searchText->setText(m_pConvenienceDatAry[index / perRow][index % perRow].name);
  }
  // The search uses the category's cloud keyword, not the text shown in the field.
  searchOnMap(textOf(*m_pAddressMsgDic, "name"));
}

void ServicePointMapViewController::keyWordsSearch() {
  // Marks the search as typed, so a card opened from its pins gets no category.
  m_iMarkAfterCtrl = sp::kNoCategory;
  const std::string text = searchText ? searchText->text() : "";
  if (isMissingText(text)) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("Please input what to search"));
    return;
  }
  // Characters as the search service counts them: code points.
  const auto characters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
  if (std::size_t(characters) > sp::kMaxSearchCharacters) {
    ExamplesOfobjects::showMessageAlert(AlertText::key(sp::kSearchTooLongText));
    return;
  }
  historyPageDis();
  std::string keyword = text;
  // A typed text equal to a category's localised name searches its cloud keyword; if several names
  // match, the last one wins.
  for (const auto& c : categories())
    if (text == platform::ui::localized(c.nameKey)) keyword = c.cloudKeyword;
  searchOnMap(keyword);
}

// The keyword for the geographic search: a category's fallback keyword, else the text as typed.
std::string ServicePointMapViewController::searchConviceKey(const std::string& text) const {
  for (const auto& c : categories())
    if (text == platform::ui::localized(c.nameKey)) return c.fallbackKeyword;
  return text;
}

// True, with a message, when this screen needs a centre and has none yet; every caller stops on
// true.
bool ServicePointMapViewController::centreUnknown() {
  if (!needsCentre() || hasCentre_) return false;
  showTextOnly(AlertText::key("Locate yourself or tap the map first."));
  return true;
}

// ---- searching ----

void ServicePointMapViewController::searchOnMap(const std::string& keyword) {
  // Clears the map, saves the history and keeps the field text for the no-result message. It then
  // raises the serial; clearing fallbackSerial_ makes a late notice from an earlier fallback drop.
  if (centreUnknown()) return;
  resetMap();
  saveSearchKeyWords();
  searchedText_ = searchText ? searchText->text() : "";
  const long serial = ++searchSerial_;
  fallbackSerial_ = 0;
  m_pProgressHUD->show(view());
  std::weak_ptr<ServicePointMapViewController> weak = sharedAs<ServicePointMapViewController>();
  mapcloud::search(
      "LBS_SERVICE_TABLE",
      [centre = searchGPS, keyword](const std::string& key, const std::string& table) {
        return sp::cloudParameters(key, table, centre, keyword);
      },
      [weak, serial](const Record& reply, const platform::net::Error& error) {
        if (auto self = weak.lock()) self->handleCloudReply(serial, reply, error);
      });
}

void ServicePointMapViewController::resetMap() {
  clearnMapAll();
  _calloutAnnotation.reset();
  // Latitude 0 means no centre yet, so no centre pin is drawn.
  if (searchGPS.latitude != 0 && GMapView)
    GMapView->addAnnotation(std::make_shared<ReGeocodeAnnotation>(searchGPS, nullptr));
}

void ServicePointMapViewController::handleCloudReply(long serial, const Record& reply,
                                                     const platform::net::Error& error) {
  // A newer search has been asked, or the user has left: this answer is nobody's.
  if (serial != searchSerial_ || !onStack()) return;
  // No answer, a cancelled request too, is a failure; any answer is searched.
  const auto failed = ReplyShow::run([this] {
    m_pProgressHUD->hide();
    Account::showNetworkAlert();
  });
  // "datas" is read only when showReply lets the reply through.
  if (!showReply(ReplyOutcome::of(reply, error), nullptr, ReplyShows::anyContent(failed))) return;
  const auto datas = reply.find("datas");
  if (datas != reply.end() && datas->is_array() && !datas->empty()) {
    m_pProgressHUD->hide();
    // Cloud records are kept as they come; their tags index this list.
    m_pSearchDataAry.assign(datas->begin(), datas->end());
    setAnnotionsWithList(m_pSearchDataAry);
    return;
  }
  // Nothing in the table: the geographic search around the same centre; its answer hides the overlay.
  fallbackSerial_ = serial;
  // The fallback searches around the same centre with searchConviceKey of the text the user
  // searched.
  setM_pKeyWordsDic({{"locationLat", searchGPS.latitude},
                     {"locationLong", searchGPS.longitude},
                     {"keyWords", searchConviceKey(searchedText_)},
                     {"radius", sp::kSearchRadius}});
  searchPoiWithType(2);
}

void ServicePointMapViewController::receiveNoticeKeyWord(const std::vector<std::shared_ptr<POIAnnotation>>* places) {
  // Only the answer to this screen's newest fallback; other screens' place searches post the same notice.
  if (fallbackSerial_ == 0 || fallbackSerial_ != searchSerial_) return;
  // Cleared before the onStack check, so each fallback takes one answer, even after the screen has
  // left.
  fallbackSerial_ = 0;
  if (!onStack()) return;
  m_pSearchDataAry.clear();
  if (places)
    for (const auto& place : *places)
      if (place) m_pSearchDataAry.push_back(sp::fallbackRecord(place->poi()));
  if (!m_pSearchDataAry.empty()) {
    setAnnotionsWithList(m_pSearchDataAry);
    return;
  }
  // The searched text goes between two localised parts.
  ExamplesOfobjects::showMessageAlert(AlertText::asIs(platform::ui::localized("Sorry, did not get to the perimeter") +
                                                      searchedText_ + platform::ui::localized("Related Information")));
}

void ServicePointMapViewController::setAnnotionsWithList(const std::vector<Record>& records) {
  if (!GMapView) return;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // A record without a readable position gets no pin; the others keep their index as tag.
    const auto at = sp::locationOf(records[i]);
    if (!at) continue;
    auto pin = std::make_shared<BasicMapAnnotation>(at->latitude, at->longitude);
    pin->setTag(static_cast<long>(i));
    GMapView->addAnnotation(pin);
  }
  // Zooms to every annotation, the centre pin included.
  GMapView->showAnnotations(GMapView->annotations(), true);
}

bool ServicePointMapViewController::hasPinFor(std::size_t index) const {
  if (!GMapView) return false;
  for (const auto& a : GMapView->annotations())
    if (auto pin = std::dynamic_pointer_cast<BasicMapAnnotation>(a); pin && pin->tag() == static_cast<long>(index))
      return true;
  return false;
}

// ---- position ----

void ServicePointMapViewController::startLocation() {
  // Once "pass" is gone, isPreset is false: the fix then moves the map with controlMapLocation,
  // and pins use judgeImageName("").
  if (isPreset()) m_pSearchDataAry.front().erase("pass");
  m_pProgressHUD->show(view());
  m_bOnlyLocate = true;
  if (GMapView) GMapView->setShowsUserLocation(true);
  waitForFix();
}

void ServicePointMapViewController::didUpdateUserLocation(platform::map::MapView&,
                                                          platform::map::UserLocation& location, bool) {
  // Ignores updates without a location and every fix after the first one asked for.
  if (!location.location() || !m_bOnlyLocate) return;
  myGPS = location.coordinate();
  searchGPS = myGPS;
  hasCentre_ = true;
  if (fixTimer_) fixTimer_->invalidate();
  // With no results, the fix only centres and reverse-geocodes. With results, a preset keeps its
  // view and only the overlay is hidden; others move the map.
  if (m_pSearchDataAry.empty()) {
    if (GMapView) GMapView->setCenterCoordinate(searchGPS, false);
    searchReGeocodeWithCoordinate(searchGPS);
  } else {
    searchReGeocodeWithCoordinate(searchGPS);
    if (isPreset())
      m_pProgressHUD->hide();
    else
      controlMapLocation(searchGPS.latitude, searchGPS.longitude);
  }
  m_bOnlyLocate = false;
}

bool ServicePointMapViewController::gestureRecognizerShouldReceiveTouch(platform::ui::GestureRecognizer&,
                                                                        const platform::ui::Touch& touch) {
  auto touched = touch.view();
  // Kept for handleSingleTap, which runs after this check and needs the touched view.
  TouchObject = touched;
  // Walks up from the touched view to the map. A control or annotation view keeps its own handling
  // and the map tap is refused, except for the callout bubble.
  for (auto v = touched; v; v = v->superview()) {
    if (v->isKindOf<platform::ui::Control>() || v->isKindOf<platform::map::AnnotationView>()) {
      // The card inside a callout is the exception: a tap on it opens the details.
      if (v->isKindOf<CallOutAnnotationVifew>()) return true;
      return false;
    }
    if (v.get() == GMapView.get()) break;
  }
  return true;
}

void ServicePointMapViewController::handleSingleTap(platform::ui::GestureRecognizer& tap) {
  // A tap inside a card opens the details page instead of moving the centre.
  for (auto v = TouchObject.lock(); v && v.get() != GMapView.get(); v = v->superview()) {
    if (v->isKindOf<CustommMapCell>()) {
      addDetailPage();
      return;
    }
  }
  if (!GMapView) return;
  clearnMapAll();
  _calloutAnnotation.reset();
  // The tapped point becomes the new centre; tapIsRouteStart decides whether it is also the route
  // start.
  searchGPS = GMapView->convertPoint(tap.locationInView(GMapView.get()), GMapView.get());
  if (tapIsRouteStart()) myGPS = searchGPS;
  hasCentre_ = true;
  m_pProgressHUD->show(view());
  searchReGeocodeWithCoordinate(searchGPS);
}

// ---- history ----

void ServicePointMapViewController::saveSearchKeyWords() {
  history::Store searches(history::serviceSearches());
  // The field text is saved before the search runs, and the panel's list is refreshed from the
  // store.
  searches.add(searchText ? searchText->text() : "");
  m_pHistoryAry = searches.texts();
}

void ServicePointMapViewController::readHistoryData() {
  history::Store searches(history::serviceSearches());
  searches.read();
  auto entries = searches.texts();
  // With no history, no panel is shown.
  if (entries.empty()) return;
  m_pHistoryAry = entries;
  m_pCopyHistoryAry = std::move(entries);
  if (!m_pHistorySearch) {
    const double width = platform::ui::Application::shared().screenSize().width;
    // Placed under the band, with a height of half the view plus 10.
    m_pHistorySearch =
        std::make_shared<HistorySearch>(Rect{0, sp::kBandHeight, width, view()->bounds().height() * 0.5 + 10});
    m_pHistorySearch->setHistorydelegate(
        std::static_pointer_cast<HistorySearchDelegate>(sharedAs<ServicePointMapViewController>()));
    m_pHistorySearch->getMark(2);
    view()->addSubview(m_pHistorySearch);
  }
  view()->bringSubviewToFront(m_pHistorySearch.get());
  m_pHistorySearch->readHistoryData(m_pHistoryAry);
  UICustomPush::pushPageUp(m_pHistorySearch);
  m_pHistorySearch->setHidden(false);
}

void ServicePointMapViewController::textFieldDidBeginEditing(platform::ui::TextField&) { readHistoryData(); }

void ServicePointMapViewController::textFieldEditChanged() {
  if (!searchText || !m_pHistorySearch) return;
  // Narrows the copy the panel shows; only a change reloads the panel.
  auto narrowed = map_history::narrow(m_pCopyHistoryAry, searchText->text());
  if (narrowed == m_pCopyHistoryAry) return;
  m_pCopyHistoryAry = std::move(narrowed);
  m_pHistorySearch->readHistoryData(m_pCopyHistoryAry);
}

void ServicePointMapViewController::textFieldDoneEditing() { historyPageDis(); }

void ServicePointMapViewController::historyPageDis() {
  if (m_pHistorySearch) {
    UICustomPush::pushPageDown(m_pHistorySearch);
    m_pHistorySearch->setHidden(true);
  }
  if (searchText) searchText->resignFirstResponder();
}

void ServicePointMapViewController::returnSelectROw(int index) {
  if (searchText) searchText->resignFirstResponder();
  // The index refers to the narrowed copy, because that is what the panel lists.
  if (index < 0 || static_cast<std::size_t>(index) >= m_pCopyHistoryAry.size()) return;
  const std::string picked = m_pCopyHistoryAry[static_cast<std::size_t>(index)];
  if (searchText) searchText->setText(picked);
  // On what the file holds now: the other screen may have searched meanwhile.
  history::Store searches(history::serviceSearches());
  searches.add(picked);
  m_pHistoryAry = searches.texts();
}

void ServicePointMapViewController::historyCleared() {
  m_pHistoryAry.clear();
  m_pCopyHistoryAry.clear();
}

// ---- the callout and its card ----

std::shared_ptr<platform::map::AnnotationView> ServicePointMapViewController::viewForAnnotation(
    platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation) {
  // Pin images follow the preset's "servPosType"; search results use judgeImageName("").
  if (std::dynamic_pointer_cast<BasicMapAnnotation>(annotation)) {
    auto pin = std::make_shared<platform::map::AnnotationView>(annotation, "CustomAnnotation");
    pin->setCanShowCallout(false);
    const std::string type = isPreset() ? textOf(m_pSearchDataAry.front(), "servPosType") : "";
    pin->setImage(platform::render::imageNamed(judgeImageName(type)));
    return pin;
  }
  if (auto anchor = std::dynamic_pointer_cast<CalloutMapAnnotation>(annotation)) return calloutView(anchor);
  // Any other point annotation's view means that pin is being drawn, so the overlay is hidden.
  if (std::dynamic_pointer_cast<platform::map::PointAnnotation>(annotation)) {
    m_pProgressHUD->hide();
    return RestmapView(mapView, annotation);
  }
  return nullptr;
}

std::shared_ptr<platform::map::AnnotationView> ServicePointMapViewController::calloutView(
    const std::shared_ptr<CalloutMapAnnotation>& anchor) {
  // Starts at 245 by 50 and takes the card's height when the card reports one.
  auto bubble = CallOutAnnotationVifew::create(anchor, "CalloutView", {0, -10, 245, 50});
  bubble->getMark(4);
  // The bubble is not a pin: a tap on it must not select it (and close it by deselecting its pin).
  bubble->setEnabled(false);
  const auto screen = platform::ui::Application::shared().screenSize();
  // A third of the screen minus 20, then minus 40: a 680-high screen gives a 180-high card.
  auto card = std::make_shared<CustommMapCell>(Rect{0, 0, screen.width - cardInset(), (screen.height - 20) / 3 - 40});
  card->setMapcelldelegate(std::static_pointer_cast<CustommMapCellDelegate>(sharedAs<ServicePointMapViewController>()));
  card->getPageFrom(cardPage(), m_iMarkAfterCtrl);
  const auto index = static_cast<std::size_t>(anchor->tag());
  // A tag out of range gives an empty card rather than a read past the list.
  if (anchor->tag() >= 0 && index < m_pSearchDataAry.size())
    card->getAnnotationData(m_pSearchDataAry[index], bubble->frame());
  // Remembers which record the open card shows; addDetailPage and userRoutePlanning read it.
  m_iMarkAnnotation = anchor->tag();
  if (card->returnAnnotationHei() != 0) {
    const auto f = bubble->frame();
    bubble->setFrame({0, 0, f.width(), card->returnAnnotationHei()});
  }
  if (bubble->contentView()) bubble->contentView()->addSubview(card);
  bubble->setTag(anchor->tag());
  return bubble;
}

void ServicePointMapViewController::didSelectAnnotationView(platform::map::MapView&,
                                                            platform::map::AnnotationView& view) {
  auto pin = std::dynamic_pointer_cast<BasicMapAnnotation>(view.annotation());
  if (!pin || !GMapView) return;
  // Selecting the pin whose callout is already open leaves it as it is.
  if (_calloutAnnotation && _calloutAnnotation->latitude() == pin->latitude() &&
      _calloutAnnotation->longitude() == pin->longitude())
    return;
  if (_calloutAnnotation) GMapView->removeAnnotation(_calloutAnnotation);
  _calloutAnnotation = std::make_shared<CalloutMapAnnotation>(pin->latitude(), pin->longitude());
  // The pin's tag goes to the anchor, so calloutView finds the same record.
  _calloutAnnotation->setTag(pin->tag());
  GMapView->addAnnotation(_calloutAnnotation);
  GMapView->setCenterCoordinate(_calloutAnnotation->coordinate(), true);
}

void ServicePointMapViewController::didDeselectAnnotationView(platform::map::MapView&,
                                                              platform::map::AnnotationView& view) {
  view.setBackgroundColor(platform::base::Color::clear());
  // Deselecting the bubble keeps it open. Only the pin at the callout's exact coordinates closes
  // it.
  if (!_calloutAnnotation || view.isKindOf<CallOutAnnotationVifew>() || !view.annotation()) return;
  const auto at = view.annotation()->coordinate();
  if (at.latitude != _calloutAnnotation->latitude() || at.longitude != _calloutAnnotation->longitude()) return;
  if (GMapView) GMapView->removeAnnotation(_calloutAnnotation);
  _calloutAnnotation.reset();
}

void ServicePointMapViewController::addDetailPage() {
  // Guards against an index left over from an earlier list.
  if (m_iMarkAnnotation < 0 || static_cast<std::size_t>(m_iMarkAnnotation) >= m_pSearchDataAry.size()) return;
  auto window = view()->window();
  if (!window) return;
  const auto screen = platform::ui::Application::shared().screenSize();
  // Added to the window, so the details cover the navigation bar too.
  auto details = std::make_shared<AddressDetails>(Rect{0, 0, screen.width, screen.height});
  details->getData(m_pSearchDataAry[static_cast<std::size_t>(m_iMarkAnnotation)]);
  details->setFrame({0, 0, screen.width, screen.height});
  window->addSubview(details);
}

// An empty dictionary, whatever the record is.
Record ServicePointMapViewController::routeParameters(const Record&) const { return Record::object(); }

// Plans from myGPS to the card's record; a record without a readable position plans nothing. The
// old route is cleared before the new one is drawn.
void ServicePointMapViewController::userRoutePlanning() {
  if (m_iMarkAnnotation < 0 || static_cast<std::size_t>(m_iMarkAnnotation) >= m_pSearchDataAry.size()) return;
  if (centreUnknown()) return;
  const auto& record = m_pSearchDataAry[static_cast<std::size_t>(m_iMarkAnnotation)];
  const auto destination = sp::locationOf(record);
  if (!destination) return;
  m_pProgressHUD->show(view());
  setM_pKeyWordsDic(routeParameters(record));
  setStartCoordinate(myGPS);
  setDestinationCoordinate(*destination);
  clearRoute();
  searchTypeAction(kWalkDrawn);
  // The card stays open over the route: its pin stays selected. Selecting
  // the card's anchor instead would deselect the pin, which closes the card.
}

std::shared_ptr<platform::map::Annotation> ServicePointMapViewController::routeCallout() const {
  return _calloutAnnotation;
}

void ServicePointMapViewController::userLogin() {
  // The login page goes over the map: it keeps its pins, callout and option observer.
  setIsFirstAppear(false);
  ExamplesOfobjects::LoginPageMehtod(sharedAs<platform::ui::ViewController>());
}

void ServicePointMapViewController::noticeUserLoginOutState() {
  // Same as userLogin: the prompt goes over the map without tearing it down.
  setIsFirstAppear(false);
  ExamplesOfobjects::userLoginOutPromtState(sharedAs<platform::ui::ViewController>());
}

// ---- the result list ----

void ServicePointMapViewController::pushToPopListPage() {
  // The list shows m_pSearchDataAry, and a chosen row comes back to returnBackSelectAdd as that
  // list's index.
  PopListViewController::open(n_pPopListViewController,
                              std::static_pointer_cast<PopListDelegate>(sharedAs<ServicePointMapViewController>()),
                              m_pSearchDataAry, "Please search and select a location.", *view());
}

void ServicePointMapViewController::returnBackSelectAdd(long row) {
  // The map is cleared even when the row turns out to be invalid.
  clearnMapAll();
  _calloutAnnotation.reset();
  if (row < 0 || static_cast<std::size_t>(row) >= m_pSearchDataAry.size() || !GMapView) return;
  const auto at = sp::locationOf(m_pSearchDataAry[static_cast<std::size_t>(row)]);
  if (!at) return;
  controlMapLocation(at->latitude, at->longitude);
  auto pin = std::make_shared<BasicMapAnnotation>(at->latitude, at->longitude);
  // Tagging by row keeps the pin linked to its record for the callout and card.
  pin->setTag(row);
  GMapView->addAnnotation(pin);
  GMapView->setCenterCoordinate(*at, false);
}
