/*
 * Plans a bus trip between two places and pushes the plan list. The start and end come from one of
 * three sources: typed keywords answered by POI suggestions, the location sheet (own position,
 * home, office or a map pick), or a tapped past trip. form_ keeps the two fields and their places,
 * and history_ keeps the past trips. The hidden map only delivers the user's position, which is
 * reverse-geocoded once into CITY1, the city sent with suggestions and plans. One table shows
 * either the past trips or the latest suggestions, as isHistory says, while asked_ and answering_
 * route each suggestion answer to the field that asked and drop answers for text that has since
 * changed.
 */
#include "src/bus/BTransferViewController.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/device/usage_report.h"
#include "platform/map/map_view.h"
#include "platform/map/user_location.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/text/utf8.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/window.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Network/ReplyOutcome.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/DetailTextView.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/UICustomPush.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/bus/BusListRows.h"
#include "src/bus/BusNote.h"
#include "src/map/CommonMapViewController.h"
#include "src/map/MapValues.h"
#include "src/map/POIAnnotation.h"
#include "src/roles/PlanListRole.h"

using platform::base::Color;
using platform::base::Record;
using platform::base::textOf;
using platform::map::Coordinate;
using platform::ui::IndexPath;
using platform::ui::localized;
using platform::ui::TableView;

namespace {

constexpr const char* kTransferPageName = "公交换乘";
constexpr const char* kWaitText = "Searching... Please wait...";
// The height of a suggestion row. It is also where each row's foot divider is drawn, and the
// fallback height for rows that are out of range.
constexpr double kSuggestionRowHeight = 60;
// Only the past-trip list has a header; the suggestion list gets a header height of 0.
constexpr double kHistoryHeaderHeight = 35;
// How far above the form's foot its short notes stand (their middle).
constexpr double kNoteAboveFoot = 30;
const Color kLineColor = Color::rgba(214, 211, 211);
const Color kIdleBorder = Color::rgba(225, 225, 225);
const Color kEditingBorder = Color::rgba(232, 163, 0);

// "start → end", the arrow bold and blue, laid out to the row's width.
std::shared_ptr<DetailTextView> historyLabel(const Record& entry) {
  auto label = std::make_shared<DetailTextView>();
  // The label is 45 points narrower than the screen, leaving room for the 40-point delete button
  // at the row's right.
  label->setFrame({5, 3, screenWidth() - 45, 15});
  label->setBackgroundColor(Color::clear());
  label->setVerticalAlignment(1);
  const auto font = platform::render::Font::system(17);
  label->setText(fmt::format("{} → {}", textOf(entry, "startname"), textOf(entry, "endname")), font, Color::black());
  label->setTextFont({"→"}, platform::render::Font::boldSystem(17), kAppBlue);
  label->setTextNumber();
  return label;
}

// A divider; the one at a row's foot carries tag 999.
void addLine(platform::ui::View& content, double y, int tag = 0) {
  // Full screen width and 1 point tall, drawn at y inside the cell's content.
  auto line = std::make_shared<platform::ui::View>(platform::base::Rect{0, y, screenWidth(), 1});
  line->setBackgroundColor(kLineColor);
  line->setTag(tag);
  content.addSubview(line);
}

}  // namespace

// ---- creation and loading ----

BTransferViewController::BTransferViewController(std::string interfaceFile)
    : BaseMapViewController(interfaceFile.empty() ? std::string(kClassName) : std::move(interfaceFile)),
      history_(std::make_unique<history::Store>(history::busTransfers())) {
  // Outlets are bound by name from the interface file. One the file lacks stays null, which is why
  // every use below checks these pointers first.
  outlets().bind("historyTable", historyTable);
  outlets().bind("startStation", startStation);
  outlets().bind("endStation", endStation);
  outlets().bind("dropListBtn", dropListBtn);
  outlets().bind("dropListBtn2", dropListBtn2);
  actions().add("selectCompany", [this](platform::ui::Object& sender) {
    // A sender that is not a view counts as tag 0, which selectCompany treats as the end field.
    auto* view = dynamic_cast<platform::ui::View*>(&sender);
    selectCompany(view ? view->tag() : 0);
  });
  actions().add("onSwap", [this](platform::ui::Object&) { onSwap(); });
  actions().add("getBusRoutes", [this](platform::ui::Object&) { getBusRoutes(); });
  actions().add("textFieldDidChange", [this](platform::ui::Object& sender) {
    if (auto* field = dynamic_cast<platform::ui::TextField*>(&sender)) textFieldDidChange(*field);
  });
}

BTransferViewController::~BTransferViewController() {
  // The observer registered in observeSuggestions goes with the screen, and so does the sheet,
  // which may hang on the window rather than on this view.
  platform::base::NotificationCenter::defaultCenter().removeObserver(this);
  if (m_pCustommPickerView) m_pCustommPickerView->removeFromSuperview();
}

void BTransferViewController::viewDidLoad() {
  BaseMapViewController::viewDidLoad();
  setTitle(localized("Bus"));
  view()->setBackgroundColor(kPageGrey);
  std::weak_ptr<BTransferViewController> weak = sharedAs<BTransferViewController>();
  // The weak capture means the back button never keeps the screen alive.
  navigationItem().setLeftBarButtonItem(CustomView::backBarButtonWithTarget(weak, [weak] {
    if (auto self = weak.lock()) self->backHome();
  }));
  // The map only finds the user; the form covers the screen.
  if (GMapView) GMapView->setHidden(true);

  actIndicator = std::make_shared<platform::ui::ActivityIndicator>(platform::ui::ActivityIndicatorStyle::Gray);
  actIndicator->setCenter({150, 150});
  view()->addSubview(actIndicator);

  auto self = sharedAs<BTransferViewController>();
  for (const auto& field : {startStation, endStation}) {
    if (!field) continue;
    // The screen is the delegate of both fields, so beginning, ending and returning reach the
    // textField methods below.
    field->setDelegate(std::static_pointer_cast<platform::ui::TextFieldDelegate>(self));
    field->setBorderWidth(1);
    field->setBorderColor(kIdleBorder);
  }
  if (historyTable) {
    historyTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    historyTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
    historyTable->setTableFooterView(std::make_shared<platform::ui::View>());
  } else {
    platform::base::logWarning("BTransferViewController: the interface file gave no table");
  }
  // form_ needs the fields before anything writes a place into it.
  form_.setFields(startStation, endStation);
  // Past trips are read once per load; viewWillAppear only reloads the table.
  history_->read();
}

void BTransferViewController::viewWillAppear(bool animated) {
  // A nonzero latitude means an earlier showing already got a fix. Setting initPlace to 1 keeps
  // the reverse geocode from rewriting the start, searchDone keeps new fixes from being taken, and
  // the user dot is turned off. Otherwise the wait note shows until the first fix arrives.
  if (yourGPS.latitude != 0) {
    // Shown again: the position is known and named already.
    initPlace = 1;
    searchDone = true;
    if (GMapView) GMapView->setShowsUserLocation(false);
  } else {
    initPlace = 0;
    showTextOnly(AlertText::key(kWaitText));
  }
  // Each showing starts on the past trips.
  isHistory = true;
  // A search that found nothing hid the list; the past trips show again.
  if (historyTable) historyTable->setHidden(false);
  BaseMapViewController::viewWillAppear(animated);
  // Suggestions are answered while the form shows.
  observeSuggestions();
  platform::device::UsageReport::beginLogPageView(kTransferPageName);
  reloadList();
}

void BTransferViewController::viewWillDisappear(bool animated) {
  BaseMapViewController::viewWillDisappear(animated);
  // The sheet lies on the window: it goes with the form.
  if (m_pCustommPickerView) m_pCustommPickerView->removeFromSuperview();
  // Suggestions stop being answered once the form is gone, and viewWillAppear registers again on
  // the next showing.
  platform::base::NotificationCenter::defaultCenter().removeObserver(this);
  platform::device::UsageReport::endLogPageView(kTransferPageName);
}

void BTransferViewController::observeSuggestions() { observeSearchWords<BTransferViewController>(); }

void BTransferViewController::showTextOnly(const AlertText& text) {
  // At the foot of the list: higher up a note hides the band of past trips or the fields.
  bus::showNoteAtFoot(*this, text, kNoteAboveFoot);
}

void BTransferViewController::backHome() {
  // Editing ends first so the keyboard is gone before the screen leaves.
  endEditing();
  BusTabScreen::backHome();
}

void BTransferViewController::endEditing() { form_.endEditing(); }

void BTransferViewController::reloadList() {
  if (historyTable) historyTable->reloadData();
}

// ---- places ----

void BTransferViewController::writeActivePlace(const std::string& name, Coordinate at) {
  // whichSuggestion picks the end: 0 is the start, and any other value is the end.
  writePlace(whichSuggestion, name, at);
}

// The trip's city is the form's own (CITY1), not its places'.
void BTransferViewController::writePlace(int side, const std::string& name, Coordinate at) {
  // The place is written with an empty city. The trip's city is CITY1, added only when the trip is
  // stored or pushed.
  form_.write(side == 0 ? placeform::Start : placeform::End, platform::map::Poi{}.withPlace(name, "", at));
}

std::shared_ptr<platform::ui::TextField> BTransferViewController::activeField() const {
  return form_.field(activeEnd());
}

std::shared_ptr<platform::ui::TextField> BTransferViewController::otherField() const {
  return form_.field(activeEnd() == placeform::Start ? placeform::End : placeform::Start);
}

std::shared_ptr<platform::ui::Button> BTransferViewController::dropButton(bool start) const {
  return start ? dropListBtn : dropListBtn2;
}

// ---- the own position ----

void BTransferViewController::didUpdateUserLocation(platform::map::MapView&, platform::map::UserLocation& userLocation,
                                                    bool) {
  // Only the first fix is used; searchDone stays set afterwards.
  if (searchDone) return;
  searchDone = true;
  yourGPS = userLocation.coordinate();
  // The city is looked up only on the first showing.
  if (initPlace == 0) searchReGeocodeWithCoordinate(yourGPS);
}

void BTransferViewController::onReGeocodeSearchDone(const platform::map::ReGeocodeRequest&,
                                                    const platform::map::ReGeocodeResponse& response) {
  if (!response.regeocode) {
    // A failed look-up falls back to the default city, even after a first showing, and tells the
    // user.
    CITY1 = kDefaultCity;
    ExamplesOfobjects::showMessageAlert(AlertText::key("Failed to find your location."));
    return;
  }
  // On later showings the start stays as the user left it.
  if (initPlace != 0) return;
  const std::string& city = response.regeocode->addressComponent.city;
  CITY1 = platform::base::isMissingText(city) ? std::string(kDefaultCity) : city;
  showTextOnly(AlertText::asIs(fmt::format("{}：{}", localized("Location city"), CITY1)));
  form_.show(placeform::Start, localized("My location"),
             platform::map::Poi{}.withPlace(localized("My location"), "", yourGPS));
  // This is set last, so a repeated answer does not overwrite the start again.
  initPlace = 1;
}

// ---- the location sources ----

void BTransferViewController::selectCompany(int senderTag) {
  endEditing();
  // The sheet is made once and reused, and it reaches this screen only through a weak pointer.
  if (!m_pCustommPickerView) {
    m_pCustommPickerView = CustommPickerView::create();
    m_pCustommPickerView->getTravePlanningMethod(CustommPickerView::LocationSource);
    m_pCustommPickerView->setDelegate(weakAs<BTransferViewController>());
  }
  // The sheet is drawn for the whole screen: laid on the window it stands
  // above the bus home's tab bar, which in the form's view hides its lower half.
  std::shared_ptr<platform::ui::View> host = view()->window();
  if (!host) host = view();
  // The sheet covers the host's whole bounds, whether the host is the window or this view.
  m_pCustommPickerView->setFrame(host->bounds());
  // A reused sheet is added only when it is not already on the host, so the host holds one copy.
  if (m_pCustommPickerView->superview() != host) host->addSubview(m_pCustommPickerView);
  m_pCustommPickerView->selectMark(4);
  host->bringSubviewToFront(m_pCustommPickerView.get());
  m_pCustommPickerView->setHidden(false);
  UICustomPush::pushPageUp(m_pCustommPickerView);
  // The start drop button's tag opens the sheet for the start; every other tag, 0 included, opens
  // it for the end.
  whichSuggestion = senderTag == kStartDropTag ? 0 : 1;
}

void BTransferViewController::surePickData() {
  // The choice is read before the sheet goes down.
  sureSelectRow();
  cancelPick();
}

void BTransferViewController::cancelPick() {
  // Cancelling before the sheet exists does nothing.
  if (!m_pCustommPickerView) return;
  UICustomPush::pushPageDown(m_pCustommPickerView);
  m_pCustommPickerView->setHidden(true);
}

void BTransferViewController::sureSelectRow() {
  if (!m_pCustommPickerView) return;
  const std::string chosen = m_pCustommPickerView->returnSureData();
  // Choices are told apart by their localised labels, so a chosen text matching none of them
  // changes nothing.
  if (chosen == localized("My location")) {
    // Any fix will do: a failed look-up of the city leaves the position usable.
    if (!searchDone) {
      showTextOnly(AlertText::key(kWaitText));
      return;
    }
    const std::string label = localized("My location");
    form_.clearOtherShowing(activeEnd(), label);
    if (auto field = activeField()) field->setText(label);
    writeActivePlace(label, yourGPS);
  } else if (chosen == localized("My home")) {
    showTextOnly(AlertText::key("Searching my home location"));
    // "A" asks for home and "B" for office; the same type is passed back with the reply.
    getMyHomeAndCompanyMsg("A");
  } else if (chosen == localized("My office")) {
    showTextOnly(AlertText::key("Searching Company Location"));
    getMyHomeAndCompanyMsg("B");
  } else if (chosen == localized("Click on the map")) {
    pushToCommonMapView();
  }
}

void BTransferViewController::getMyHomeAndCompanyMsg(const std::string& roadType) {
  std::weak_ptr<BTransferViewController> weak = sharedAs<BTransferViewController>();
  placeform::askHomeOrOffice(sharedAs<platform::ui::ViewController>(), roadType,
                             [weak, roadType](const Record& reply, const platform::net::Error& error) {
                               if (auto self = weak.lock()) self->handleHomeOfficeReply(roadType, reply, error);
                             });
}

void BTransferViewController::handleHomeOfficeReply(const std::string& roadType, const Record& reply,
                                                    const platform::net::Error& error) {
  // No answer (a cancel too) is the network alert; any other failed answer shows nothing.
  if (!showReply(ReplyOutcome::of(reply, error, "json"), sharedAs<platform::ui::ViewController>(),
                 {.cancelled = ReplyShow::networkAlert(), .lapsed = ReplyShow::nothing()}))
    return;
  if (auto place = bus::firstHomeOrOffice(reply)) {
    // An answer without a kind takes the type that was asked for, so getUserSetting labels it home
    // or office correctly.
    if (place->kind.empty()) place->kind = roadType;
    getUserSetting(*place);
    return;
  }
  const bool home = roadType == "A";
  std::weak_ptr<BTransferViewController> weak = sharedAs<BTransferViewController>();
  // With nothing set, the question offers to set it up. Only "Yes" (index 0) pushes the setting
  // screen, with 1 for home and 2 for office, and the weak capture drops the answer if the screen
  // is gone.
  showQuestion(home ? "No home location set yet." : "No office location set yet.", AlertText::key("Set up now?"),
               {"Yes", "Cancel"}, home ? kNoHomeAlertTag : kNoOfficeAlertTag, [weak, home](int index) {
                 if (auto self = weak.lock(); self && index == 0) self->pushToSettingLocation(home ? 1 : 2);
               });
}

void BTransferViewController::getUserSetting(const bus::HomeOrOffice& place) {
  // Kind "B" is the office; any other kind, including an empty one, is labelled home.
  const std::string label = localized(place.kind == "B" ? "My office" : "My home");
  form_.clearOtherShowing(activeEnd(), label);
  if (auto field = activeField()) field->setText(label);
  writeActivePlace(label, {place.latitude, place.longitude});
  // The place's city becomes the trip's city.
  CITY1 = place.city;
}

void BTransferViewController::pushToCommonMapView() {
  pushPicker(std::make_shared<CommonMapViewController>(), CommonMapViewController::kPick);
}

void BTransferViewController::pushToSettingLocation(int which) {
  auto picker = std::make_shared<CommonMapViewController>(CommonMapViewController::kClassName);
  picker->isOtherPageSetting(5);
  // A value of 2 opens the office mode, and any other value opens the home mode.
  pushPicker(picker, which == 2 ? CommonMapViewController::kOffice : CommonMapViewController::kHome);
}

void BTransferViewController::pushPicker(const std::shared_ptr<CommonMapViewController>& picker, int mode) {
  // The picked address comes back to getSearchAddredd through a weak pointer, so an unused picker
  // cannot reach a closed form.
  picker->setMapdelegate(
      std::make_shared<CommonMapCallback>([weak = weakAs<BTransferViewController>()](Record& address) {
        if (auto self = weak.lock()) self->getSearchAddredd(address);
      }));
  picker->recordSettingLocation(mode);
  picker->setHidesBottomBarWhenPushed(true);
  if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

void BTransferViewController::getSearchAddredd(const Record& record) {
  const auto address = PickedAddress::fromRecord(record);
  const std::string name = PickedAddress::textOf(address.streetName);
  if (auto field = activeField()) field->setText(name);
  // Missing coordinates read as "0" before placeform::degreesOfMicro converts them.
  writeActivePlace(name, {placeform::degreesOfMicro(PickedAddress::textOr(address.latitude, "0")),
                          placeform::degreesOfMicro(PickedAddress::textOr(address.longitude, "0"))});
  // The picked address's city becomes the trip's city.
  CITY1 = PickedAddress::textOf(address.city);
}

// ---- suggestions ----

void BTransferViewController::textFieldDidBeginEditing(platform::ui::TextField& field) {
  const bool start = &field == startStation.get();
  whichSuggestion = start ? 0 : 1;
  // The drop button hides only when the field already holds text.
  if (auto button = dropButton(start); button && !field.text().empty()) button->setHidden(true);
  // The editing field gets the orange border, and the other field gets the idle one.
  field.setBorderColor(kEditingBorder);
  if (auto other = otherField()) other->setBorderColor(kIdleBorder);
}

void BTransferViewController::textFieldDidChange(platform::ui::TextField& field) {
  const bool start = &field == startStation.get();
  whichSuggestion = start ? 0 : 1;
  // The place behind a field is the one it shows: typing forgets it until a suggestion answers.
  form_.edited(activeEnd());
  auto button = dropButton(start);
  // An emptied field brings back its drop button and the past trips, and no search is made.
  if (field.text().empty()) {
    if (button) button->setHidden(false);
    // Nothing typed: the past trips again.
    isHistory = true;
    if (historyTable) historyTable->setHidden(false);
    reloadList();
    return;
  }
  // Typed text hides the drop button and asks for suggestions on every change.
  if (button) button->setHidden(true);
  searchKeywords(field.text());
}

void BTransferViewController::searchKeywords(const std::string& text) {
  // Each ask stores its text and a growing order number for its side. Example: start asks "park"
  // (order 1), then end asks "park" (order 2). An answer for "park" goes to the end while both
  // fields still show "park", and the next identical answer goes to the start.
  asked_[size_t(whichSuggestion == 0 ? 0 : 1)] = SuggestionAsk{text, ++askOrder_};
  // The current CITY1 is sent with the keywords, so suggestions follow the trip's city.
  setM_pKeyWordsDic({{"cityName", CITY1}, {"keyWords", text}});
  searchPoiWithType(1);
}

void BTransferViewController::onPOISearchDone(const platform::map::SearchRequest& request,
                                              const platform::map::PoiSearchResponse& response) {
  // The base posts the answer at once; while it does, the form knows what was asked.
  const auto* keywords = dynamic_cast<const platform::map::PoiKeywordsRequest*>(&request);
  // Only keyword requests say what was asked. For any other request answering_ stays empty, and
  // answeredSide drops the answer.
  answering_ = keywords ? std::optional<std::string>(keywords->keywords) : std::nullopt;
  BaseMapViewController::onPOISearchDone(request, response);
  // answering_ is cleared so that notices outside this call find no answer in progress.
  answering_.reset();
}

int BTransferViewController::answeredSide() {
  // With no answer in progress, no side matches.
  if (!answering_) return -1;
  int side = -1;
  for (int s = 0; s < 2; ++s) {
    const auto& ask = asked_[size_t(s)];
    const auto& field = s == 0 ? startStation : endStation;
    // A field whose text has changed since has asked again, or wants nothing.
    if (!ask || ask->text != *answering_ || !field || field->text() != ask->text) continue;
    // When both sides match, the later ask wins.
    if (side < 0 || ask->order > asked_[size_t(side)]->order) side = s;
  }
  // The matched ask is consumed, so one answer fills only one field.
  if (side >= 0) asked_[size_t(side)].reset();
  return side;
}

void BTransferViewController::textFieldDidEndEditing(platform::ui::TextField&) {
  // Ending the editing of either field shows both drop buttons again.
  for (const auto& button : {dropListBtn, dropListBtn2})
    if (button) button->setHidden(false);
}

bool BTransferViewController::textFieldShouldReturn(platform::ui::TextField& field) {
  for (const auto& button : {dropListBtn, dropListBtn2})
    if (button) button->setHidden(false);
  // Returning closes the keyboard.
  field.resignFirstResponder();
  return true;
}

void BTransferViewController::receiveNoticeKeyWord(const std::vector<std::shared_ptr<POIAnnotation>>* results) {
  const int side = answeredSide();
  // An answer that no field is waiting for changes nothing at all.
  if (side < 0) return;
  if (!results || results->empty()) {
    // No results hide the list, and the places and previous suggestions stay as they were.
    if (historyTable) historyTable->setHidden(true);
    return;
  }
  // busPoiNames is rebuilt for each answer. A missing address becomes empty and a missing city
  // becomes CITY1.
  busPoiNames.clear();
  for (const auto& result : *results) {
    if (!result) continue;
    const auto& poi = result->poi();
    // A result without a name could not be shown in the field.
    if (platform::base::isMissingText(poi.name)) continue;
    busPoiNames.push_back({poi.name, platform::base::isMissingText(poi.address) ? std::string() : poi.address,
                           platform::base::isMissingText(poi.city) ? CITY1 : poi.city, poi.location});
  }
  if (busPoiNames.empty()) {
    if (historyTable) historyTable->setHidden(true);
    return;
  }
  if (historyTable) historyTable->setHidden(false);
  isHistory = false;
  // The table reads the copy, not the working list.
  busPoiNamesCopy = busPoiNames;
  reloadList();
  searchDone = true;
  // The first suggestion stands for the asking field's text until another is picked.
  writePlace(side, busPoiNamesCopy.front().name, busPoiNamesCopy.front().at);
}

// ---- swap and search ----

void BTransferViewController::onSwap() { form_.swap(); }

void BTransferViewController::getBusRoutes() {
  // Borders go back to idle before anything else, whatever the outcome.
  for (const auto& field : {startStation, endStation})
    if (field) field->setBorderColor(kIdleBorder);
  endEditing();
  if (form_.isSet(placeform::Start) && form_.isSet(placeform::End)) {
    // The fields show what is searched: a typed text gives way to its first suggestion.
    form_.showPlaces();
    // When both ends are the same place, a note shows and nothing is stored or pushed.
    if (placeform::areSamePlace(startPlace().location, endPlace().location)) {
      showTextOnly(AlertText::key(placeform::kSameEndsText));
      return;
    }
    // The trip is stored before the plan list is pushed.
    writeHistory();
    pushToPlanningDetailPage();
    return;
  }
  // The first end without a place gets the search: the start if it is unset, otherwise the end.
  // Example: with the start set and the end showing "mall", the code searches "mall", and the user
  // presses again once the first suggestion has set the end.
  const bool start = !form_.isSet(placeform::Start);
  whichSuggestion = start ? 0 : 1;
  auto field = start ? startStation : endStation;
  if (field && !field->text().empty()) {
    searchKeywords(field->text());
    return;
  }
  // A field with no text shows its own input error note.
  showTextOnly(AlertText::key(start ? "Departure input error." : "Destination input error."));
}

void BTransferViewController::writeHistory() {
  const std::string start = startStation ? startStation->text() : "", end = endStation ? endStation->text() : "";
  // When either field shows text that placeform::isSourceText accepts, the trip is not stored.
  if (placeform::isSourceText(start) || placeform::isSourceText(end)) return;
  // The trip's city is kept once, as the start's.
  history_->add(placeform::entryOf(startPlace().withPlace(startPlace().name, CITY1, startPlace().location), endPlace(),
                                   placeform::kTransferKeys));
}

void BTransferViewController::pushToPlanningDetailPage() {
  // The list is made from its registered name. If it is not a PlanListRole, or there is no
  // navigation controller, nothing is pushed.
  auto screen = ScreenRegistry::shared().create("PlaningListViewController");
  auto list = std::dynamic_pointer_cast<PlanListRole>(screen);
  auto nav = navigationController();
  if (!list || !nav) return;
  // An empty city gives way to the default, for both places.
  const std::string city = CITY1.empty() ? std::string(kDefaultCity) : CITY1;
  auto record = [&city](const platform::map::Poi& place) {
    return placeform::recordOf(place.withPlace(place.name, city, place.location));
  };
  list->setPlaces(record(startPlace()), record(endPlace()));
  screen->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(screen, true);
}

// ---- the list ----

int BTransferViewController::numberOfRowsInSection(TableView&, int) {
  // Rows come from whichever list isHistory selects.
  return int(isHistory ? history_->size() : busPoiNamesCopy.size());
}

double BTransferViewController::heightForHeaderInSection(TableView&, int) {
  return isHistory ? kHistoryHeaderHeight : 0;
}

std::shared_ptr<platform::ui::View> BTransferViewController::viewForHeaderInSection(TableView&, int) {
  if (!isHistory) return nullptr;
  return bus::historyHeader(kHistoryTitle, screenWidth());
}

double BTransferViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  if (!isHistory) return kSuggestionRowHeight;
  const auto& entries = history_->entries();
  if (indexPath.row < 0 || indexPath.row >= int(entries.size())) return kSuggestionRowHeight;
  // A past trip's row is as tall as its label's bottom plus 15 points.
  return historyLabel(entries[std::size_t(indexPath.row)])->frame().maxY() + 15;
}

std::shared_ptr<platform::ui::TableViewCell> BTransferViewController::cellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath) {
  // A fresh cell is made each time, so the views added below never pile up on a reused cell.
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "Cell");
  cell->setBackgroundColor(Color::clear());
  auto& content = *cell->contentView();
  // Only the first row gets a top divider.
  if (indexPath.row == 0) addLine(content, 0);
  addLine(content, kSuggestionRowHeight - 1, 999);
  if (!isHistory) {
    if (indexPath.row < 0 || indexPath.row >= int(busPoiNamesCopy.size())) return cell;
    const Suggestion& entry = busPoiNamesCopy[std::size_t(indexPath.row)];
    // Example: name "Station" and address "Main St" give "Station -Main St". The text is then cut
    // to kSuggestionTextLength characters, counted as characters, so multi-byte text is not split
    // mid-character.
    std::string text = entry.address.empty() ? entry.name : fmt::format("{} -{}", entry.name, entry.address);
    if (platform::text::characterCount(text) > kSuggestionTextLength)
      text = platform::text::substringByCharacters(text, 0, kSuggestionTextLength);
    cell->textLabel()->setText(text);
    cell->textLabel()->setTextColor(Color::black());
    cell->textLabel()->setFont(platform::render::Font::system(17));
    return cell;
  }
  const auto& entries = history_->entries();
  if (indexPath.row < 0 || indexPath.row >= int(entries.size())) return cell;
  auto label = historyLabel(entries[std::size_t(indexPath.row)]);
  label->setTag(1111);
  content.addSubview(label);
  const double height = heightForRowAtIndexPath(table, indexPath);
  // The foot divider moves to the measured height of the past trip's row.
  if (auto line = content.viewWithTag(999)) line->setFrame({0, height - 1, screenWidth(), 1});
  auto remove = std::make_shared<platform::ui::Button>();
  remove->setFrame({screenWidth() - 40, 9.5, 40, 40});
  remove->setImage(platform::render::imageNamed("rental_cancel"));
  remove->setImageEdgeInsets({5, 5, 5, 5});
  // The tag carries the row: row 2 gets kDeleteTagBase + 2, which deleteHistoryData turns back
  // into 2.
  remove->setTag(indexPath.row + kDeleteTagBase);
  std::weak_ptr<BTransferViewController> weak = sharedAs<BTransferViewController>();
  remove->addTarget(
      weak,
      [weak](platform::ui::Control& sender, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->deleteHistoryData(sender.tag());
      },
      platform::ui::ControlEvent::TouchUpInside);
  content.addSubview(remove);
  return cell;
}

void BTransferViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  if (isHistory) {
    const auto& entries = history_->entries();
    if (indexPath.row < 0 || indexPath.row >= int(entries.size())) return;
    // The entry is copied before it is shown.
    const Record entry = entries[std::size_t(indexPath.row)];
    // The trip's city is the one writeHistory stored with the start.
    CITY1 = textOf(entry, "city");
    form_.showEntry(entry, placeform::kTransferKeys);
    return;
  }
  if (indexPath.row < 0 || indexPath.row >= int(busPoiNamesCopy.size())) return;
  const Suggestion entry = busPoiNamesCopy[std::size_t(indexPath.row)];
  // A picked suggestion fills and places the active end, ends editing and returns the list to the
  // past trips.
  if (auto field = activeField()) field->setText(entry.name);
  writeActivePlace(entry.name, entry.at);
  endEditing();
  isHistory = true;
  reloadList();
}

// Scrolling the list closes the keyboard.
void BTransferViewController::scrollViewDidScroll(platform::ui::ScrollView&) { endEditing(); }

void BTransferViewController::deleteHistoryData(int buttonTag) {
  // When remove reports failure, the table is not reloaded.
  if (!history_->remove(buttonTag - kDeleteTagBase)) return;
  reloadList();
}
