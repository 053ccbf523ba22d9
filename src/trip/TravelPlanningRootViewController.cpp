/*
 * Runs the journey-planning page: two place fields above a table that shows either the selected
 * tab's saved trips or the POI hits for the text being typed. The place behind each field is kept
 * in form_. It can come from a picked hit, a history entry, a map pick, a common address, the
 * saved home or office, or the user's position, which is found once by reverse geocoding.
 * m_iDownMark records which field or button acted last and decides which side a later pick fills,
 * and isHistory switches every table callback between the two lists. The search button checks both
 * ends, stores the trip in the tab's history, and opens the transit plan list, the intercity
 * results or the driving details. The location-source pop-up sits on the window and answers
 * through the selectLocationDelegate callbacks.
 */
#include "src/trip/TravelPlanningRootViewController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/map/map_view.h"
#include "platform/map/user_location.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/tab_bar_item.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/window.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/UICustomPush.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/map/CommonMapViewController.h"
#include "src/map/MapValues.h"
#include "src/map/POIAnnotation.h"
#include "src/roles/ByCarDetailRole.h"
#include "src/roles/PlanListRole.h"
#include "src/roles/TravelResultTarget.h"
#include "src/trip/TripValues.h"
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

// Each delete button's tag is this base plus its row, and a tap gets the row back by subtracting
// it; row 3, for example, has tag 8003.
constexpr int kHistoryDeleteTagBase = 8000;
constexpr double kHistoryHeaderHeight = 27;
constexpr double kHitRowHeight = 44;
// Two lines of it fill a hit's row.
constexpr double kHitFontSize = 15;
// Between the form's last control and a short note below it.
constexpr double kNoteGap = 12;

// A text that stands for nothing ("", "(null)", …) reads as the fallback.
std::string shown(const std::string& text, const char* fallback = "") { return isMissingText(text) ? fallback : text; }

// Joins the entry's start and end names with an arrow. The row height is measured from this same
// text, so cell and height stay in step.
std::string historyText(const Record& entry) {
  return fmt::format("{}→{}", textOf(entry, "startName"), textOf(entry, "endName"));
}

}  // namespace

// ---- creation and loading ----

TravelPlanningRootViewController::TravelPlanningRootViewController()
    : BaseMapViewController(kClassName),
      waitOverlay_(std::make_unique<WaitOverlay>()),
      historyArr_Bus(std::make_unique<history::Store>(history::transitTrips())),
      historyArr_Car(std::make_unique<history::Store>(history::drivingTrips())),
      mapAddressDic(std::make_unique<Record>(Record::object())) {
  outlets().bind("startTextField", startTextField);
  outlets().bind("endTextField", endTextField);
  outlets().bind("listTable", listTable);
  // Buttons name their side through their tag; a sender that is not a view gives tag 0.
  auto tagOf = [](platform::ui::Object& sender) {
    auto* view = dynamic_cast<platform::ui::View*>(&sender);
    return view ? view->tag() : 0;
  };
  actions().add("textFieldChanged", [this](platform::ui::Object& sender) {
    if (auto* field = dynamic_cast<platform::ui::TextField*>(&sender)) textFieldChanged(*field);
  });
  // Return on the keyboard only closes it; no search starts.
  actions().add("textFieldDoneEditing", [](platform::ui::Object& sender) {
    if (auto* field = dynamic_cast<platform::ui::TextField*>(&sender)) field->resignFirstResponder();
  });
  actions().add("selectLocation", [this, tagOf](platform::ui::Object& sender) { selectLocation(tagOf(sender)); });
  actions().add("addFav", [this, tagOf](platform::ui::Object& sender) { addFav(tagOf(sender)); });
  actions().add("swapBtnAction", [this](platform::ui::Object&) { swapBtnAction(); });
  actions().add("searchAction", [this](platform::ui::Object&) { searchAction(); });
}

// Removes the page from the notification center so nothing posted later reaches a destroyed page.
TravelPlanningRootViewController::~TravelPlanningRootViewController() {
  platform::base::NotificationCenter::defaultCenter().removeObserver(this);
  // The pop-up lies on the window, not on the page: it goes with the page.
  if (selectLVC && selectLVC->isViewLoaded()) selectLVC->view()->removeFromSuperview();
}

void TravelPlanningRootViewController::viewDidLoad() {
  BaseMapViewController::viewDidLoad();
  setTitle(platform::ui::localized("Journey Plan"));
  view()->setBackgroundColor(kPageGrey);
  // The map only finds the user; the form covers the page.
  if (GMapView) GMapView->setHidden(true);

  observeSearchWords<TravelPlanningRootViewController>();

  // form_ has to know the fields before any place is written, because every later place write goes
  // through it.
  form_.setFields(startTextField, endTextField);
  // The page is the delegate of both fields, so textFieldDidBeginEditing can record the tag of the
  // field being edited.
  for (const auto& field : {startTextField, endTextField}) {
    if (!field) continue;
    field->setDelegate(
        std::static_pointer_cast<platform::ui::TextFieldDelegate>(sharedAs<TravelPlanningRootViewController>()));
    view()->bringSubviewToFront(field.get());
  }

  // The two tabs sit where the interface file leaves room for them (a view tagged 9919).
  tabBar = std::make_shared<platform::ui::TabBar>();
  auto slot = view()->viewWithTag(9919);
  // Without the slot view, the bar takes a fixed frame across the full width, 49 high, at y 98.
  tabBar->setFrame(slot ? slot->frame() : platform::base::Rect{0, 98, view()->bounds().width(), 49});
  std::vector<std::shared_ptr<platform::ui::TabBarItem>> items;
  // The order of the items gives the indices that selectTab and selectIndex use: 0 is public
  // transport and 1 is driving.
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
  // The bar keeps the handler, so the handler captures the page weakly.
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
  // Both histories are read here, before viewWillAppear's reload first counts their rows.
  historyArr_Bus->read();
  historyArr_Car->read();
}

// ---- appearing ----

void TravelPlanningRootViewController::viewWillAppear(bool animated) {
  BaseMapViewController::viewWillAppear(animated);
  // receiveNoticeKeyWord checks inFront_, so hits posted while another screen covers the page are
  // dropped.
  inFront_ = true;
  // Each appearance treats the pop-up as closed, so the next source button can open it.
  m_iMarkShow = kPopUpClosed;
  // While the first position is still awaited, the hidden map follows the user so that a location
  // update arrives.
  if (m_bOnlyLocate && GMapView) GMapView->setUserTrackingMode(platform::map::UserTrackingMode::Follow);
  // Each appearance shows the history rather than the last hits.
  isHistory = true;
  reloadTable();
}

void TravelPlanningRootViewController::viewWillDisappear(bool animated) {
  inFront_ = false;
  BaseMapViewController::viewWillDisappear(animated);
}

void TravelPlanningRootViewController::showTextOnly(const AlertText& text) {
  // An empty text shows nothing. A key is localized before it is shown; a text marked as is is
  // shown unchanged.
  if (text.text.empty()) return;
  auto nav = navigationController();
  auto host = nav ? nav->view() : view();
  if (!host) return;
  auto note = platform::ui::ProgressHUD::showText(host, text.isKey ? platform::ui::localized(text.text) : text.text);
  if (listTable) {
    // In the middle of the screen the note would lie over the search button
    // for as long as it shows: it goes below the form, over the list.
    note->layoutIfNeeded();
    // formBottom is the table's top in the host's coordinates, and the note's centre goes kNoteGap
    // plus half its box below it. With the table at y 200 and a box 40 high, the centre lands at
    // 200 + 12 + 20 = 232, written as an offset from the note's middle.
    const double formBottom = view()->convert(listTable->frame(), host.get()).y();
    const double boxHeight = note->boxFrame().height();
    note->setYOffset(formBottom + kNoteGap + boxHeight / 2 - note->bounds().midY());
  }
  // Not over the list's header or a row either, where there is room.
  note->moveClearOfContent();
}

bool TravelPlanningRootViewController::isWaiting() const { return waitOverlay_->isShowing(); }

// ---- the current position ----

void TravelPlanningRootViewController::didUpdateUserLocation(platform::map::MapView&,
                                                             platform::map::UserLocation& userLocation, bool) {
  // Only the first update after m_bOnlyLocate is set is used; clearing the flag keeps later
  // updates from geocoding again.
  if (!m_bOnlyLocate) return;
  m_bOnlyLocate = false;
  const Coordinate at = userLocation.coordinate();
  // The position is kept in micro-degrees; searchAction turns it back into degrees with
  // degreesOfMicro.
  here_.latitude = placeform::microDegrees(at.latitude);
  here_.longitude = placeform::microDegrees(at.longitude);
  searchReGeocodeWithCoordinate(at);
}

void TravelPlanningRootViewController::onReGeocodeSearchDone(const platform::map::ReGeocodeRequest&,
                                                             const platform::map::ReGeocodeResponse& response) {
  // The progress is hidden whatever the answer is, including answers dropped just below.
  hideProgress();
  // A place without a city could not be searched from: it counts as no answer.
  if (!response.regeocode || isMissingText(response.regeocode->addressComponent.city)) return;
  const auto& component = response.regeocode->addressComponent;
  // The city found becomes the city that the keyword searches in textFieldChanged are made in.
  m_pCityNameStr = component.city;
  showTextOnly(AlertText::key("Your current position is found."));
  // The position's name is the city directly followed by the street, with no separator.
  here_.name = component.city + component.streetNumber.street;
  here_.city = component.city;
  // Only the text is set here; the place itself is written from here_ when the search starts.
  if (startTextField) startTextField->setText(platform::ui::localized("My location"));
}

// ---- places ----

void TravelPlanningRootViewController::writePlace(placeform::Side side, const std::string& name,
                                                  const std::string& city, Coordinate at) {
  // The side's place keeps its other data and takes the new name, city and coordinate.
  form_.write(side, form_.place(side).withPlace(name, city, at));
}

std::optional<placeform::Side> TravelPlanningRootViewController::sideOfMark(int mark) {
  // A side's field tag, source-button tag and favourite-button tag all map to that side. Any other
  // mark gives no side, and callers that dereference the result check the mark first.
  if (mark == kStartField || mark == kStartSource || mark == kStartFavourite) return placeform::Start;
  if (mark == kEndField || mark == kEndSource || mark == kEndFavourite) return placeform::End;
  return std::nullopt;
}

std::shared_ptr<platform::ui::TextField> TravelPlanningRootViewController::fieldOfMark(int mark) const {
  const auto side = sideOfMark(mark);
  return side ? form_.field(*side) : nullptr;
}

// ---- tabs and fields ----

void TravelPlanningRootViewController::selectTab(int index) {
  // Only tabs 0 and 1 exist; any other index is ignored.
  if (index < 0 || index > 1) return;
  if (tabBar) tabBar->setSelectedIndex(index);
  selectIndex = index;
  // The hits do not depend on the tab, so only the history list is reloaded.
  if (isHistory) reloadTable();
}

void TravelPlanningRootViewController::textFieldDidBeginEditing(platform::ui::TextField& field) {
  // A later pick from the hit list uses this tag to know which side to fill.
  m_iDownMark = field.tag();
}

bool TravelPlanningRootViewController::textFieldShouldReturn(platform::ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void TravelPlanningRootViewController::textFieldChanged(platform::ui::TextField& field) {
  // The place behind a field is the one it names: typing away from it forgets it.
  if (auto side = sideOfMark(field.tag())) form_.edited(*side);
  // The hits shown were found for the earlier text: a tap on one would pick a place the field no longer names.
  keywordsAsked_ = field.text();
  // A new text makes the shown hits stale. They are cleared and the history shows until new hits
  // arrive.
  if (!isHistory) {
    searchDicCopy.clear();
    isHistory = true;
    reloadTable();
  }
  // An emptied field only brings back the history; no search runs.
  if (field.text().empty()) return;
  // The keyword search runs in the city found for the user's position.
  setM_pKeyWordsDic({{"cityName", m_pCityNameStr}, {"keyWords", field.text()}});
  searchPoiWithType(1);
}

void TravelPlanningRootViewController::onPOISearchDone(const platform::map::SearchRequest& request,
                                                       const platform::map::PoiSearchResponse& response) {
  // An answer for a text the user has typed on from is not posted: its hits would name other places.
  if (auto* asked = dynamic_cast<const platform::map::PoiKeywordsRequest*>(&request);
      asked && asked->keywords != keywordsAsked_)
    return;
  BaseMapViewController::onPOISearchDone(request, response);
}

void TravelPlanningRootViewController::receiveNoticeKeyWord(const std::vector<std::shared_ptr<POIAnnotation>>* hits) {
  // Hits that another screen's search posts while it covers this page are that screen's.
  if (!inFront_) return;
  // A missing or empty hit list shows the not-found note and leaves the current list unchanged.
  if (!hits || hits->empty()) {
    showTextOnly(AlertText::asIs(kNotFoundText));
    return;
  }
  // searchDicCopy is the list the table shows. hitsArrived_ tells searchAction that the user has
  // had hits to pick from.
  searchDic = *hits;
  searchDicCopy = *hits;
  hitsArrived_ = true;
  isHistory = false;
  reloadTable();
}

// ---- swap ----

void TravelPlanningRootViewController::swapBtnAction() {
  // Editing ends before the swap, so neither field is being edited while its text changes.
  form_.endEditing();
  form_.swap();
}

// ---- adding a place to the favourites ----

void TravelPlanningRootViewController::addFav(int buttonTag) {
  // The button's tag decides which field's text is kept.
  m_iDownMark = buttonTag;
  if (!ExamplesOfobjects::getUserLogin()) {
    ExamplesOfobjects::showMessageAlert(AlertText::asIs(kNotLoggedInText));
    return;
  }
  // mapAddressDic holds the places picked from hits or from the map, keyed by the text each put in
  // a field. Only such a text can be kept.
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
  form_.endEditing();
  // The overlay stays up until handleFavouriteReply hides it.
  waitOverlay_->show(view());
  // The server keeps the favourite for the user of the session.
  const Record parameters = {
      {"roadType", "D"}, {"roadName", text}, {"editType", "add"}, {"ROADS_JSON", textOf(*mapAddressDic, text)}};
  // The reply can come after the page is gone; the weak pointer then drops it.
  std::weak_ptr<TravelPlanningRootViewController> weak = sharedAs<TravelPlanningRootViewController>();
  Account::postRequestInfo(parameters, appConfig().getRoadAdd(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleFavouriteReply(reply, error);
                           });
}

void TravelPlanningRootViewController::handleFavouriteReply(const Record& reply, const platform::net::Error& error) {
  waitOverlay_->hide();
  // Whatever the server answers, kept or not, its words are shown.
  const auto outcome = ReplyOutcome::of(reply, error);
  const auto says = ReplyShow::serverMessage();
  if (showReply(outcome, sharedAs<platform::ui::ViewController>(), {.empty = says, .refused = says}))
    says.show(outcome, nullptr);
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
  // A position that was never found reads as 0, 0.
  const Coordinate here{placeform::degreesOfMicro(shown(here_.latitude, "0")),
                        placeform::degreesOfMicro(shown(here_.longitude, "0"))};
  const std::string myLocation = platform::ui::localized("My location");
  const std::string hereName = shown(here_.name), hereCity = shown(here_.city);
  // Only one field takes the position. When both show My location, the start takes it.
  if (startTextField->text() == myLocation)
    writePlace(placeform::Start, hereName, hereCity, here);
  else if (endTextField->text() == myLocation)
    writePlace(placeform::End, hereName, hereCity, here);

  // A side without a city was never matched to a place, so the search cannot start.
  if (isMissingText(startPlace().city) || isMissingText(endPlace().city)) {
    // Once hits have come, the user is to pick one of them.
    if (!hitsArrived_) ExamplesOfobjects::showMessageAlert(AlertText::asIs(kNotFoundText));
    return;
  }

  // The same-place check applies only to public transport; driving goes on.
  if (selectIndex == 0 && placeform::areSamePlace(startPlace().location, endPlace().location)) {
    ExamplesOfobjects::showMessageAlert(AlertText::key(placeform::kSameEndsText));
    return;
  }

  // A trip is stored only when neither field shows a source text.
  const bool store = !placeform::isSourceText(startTextField->text()) && !placeform::isSourceText(endTextField->text());
  if (selectIndex == 1) {
    // Driving always goes to the route details, whatever the two cities are.
    openDrivingDetails();
    if (store) historyArr_Car->add(placeform::entryOf(startPlace(), endPlace(), placeform::kTripKeys));
    if (isHistory) reloadTable();
    return;
  }
  if (store) historyArr_Bus->add(placeform::entryOf(startPlace(), endPlace(), placeform::kTripKeys));
  if (isHistory) reloadTable();
  // Ends in one city open the transit plan list; ends in different cities open the intercity
  // results, which get only the two city names.
  if (startPlace().city == endPlace().city)
    openPlanList();
  else
    openIntercityResults();
}

bool TravelPlanningRootViewController::push(const std::shared_ptr<platform::ui::ViewController>& screen) {
  auto nav = navigationController();
  // Without a screen or a navigation controller nothing is pushed and the result is false.
  if (!screen || !nav) return false;
  nav->pushViewController(screen, true);
  return true;
}

void TravelPlanningRootViewController::openPlanList() {
  // The screen is created by its registered name. A screen that is not of the expected role is
  // still pushed, but without places.
  auto screen = ScreenRegistry::shared().create("PlaningListViewController");
  if (auto list = std::dynamic_pointer_cast<PlanListRole>(screen))
    list->setPlaces(placeform::recordOf(startPlace()), placeform::recordOf(endPlace()));
  push(screen);
}

void TravelPlanningRootViewController::openIntercityResults() {
  auto screen = ScreenRegistry::shared().create(TravelResultTarget::kClassName);
  if (auto results = std::dynamic_pointer_cast<TravelResultTarget>(screen)) {
    results->setStartCity(startPlace().city);
    results->setEndCity(endPlace().city);
  }
  push(screen);
}

void TravelPlanningRootViewController::openDrivingDetails() {
  auto screen = ScreenRegistry::shared().create(ByCarDetailRole::kClassName);
  if (auto details = std::dynamic_pointer_cast<ByCarDetailRole>(screen))
    details->setPlaces(placeform::recordOf(startPlace()), placeform::recordOf(endPlace()));
  push(screen);
}

// ---- the location-source pop-up ----

void TravelPlanningRootViewController::selectLocation(int buttonTag) {
  form_.endEditing();
  m_iDownMark = buttonTag;
  // A second tap while the pop-up is open only updates m_iDownMark.
  if (m_iMarkShow != kPopUpClosed) return;
  initSelectLocation();
  m_iMarkShow = kPopUpOpen;
  // Clearing the last choice keeps sureSelectAction from reading a choice made during an earlier
  // opening.
  selectLVC->setTypeValue(std::nullopt);
  selectLVC->reloadList();
  UICustomPush::pushPageUp(selectLVC->view());
  selectLVC->view()->setHidden(false);
}

void TravelPlanningRootViewController::initSelectLocation() {
  // The pop-up is made once and reused; each opening adds its view to the window again.
  if (!selectLVC) {
    selectLVC = std::make_shared<SelectLocationViewController>();
    selectLVC->setSelectDelegate(
        std::static_pointer_cast<selectLocationDelegate>(sharedAs<TravelPlanningRootViewController>()));
  }
  auto window = view()->window();
  // Before the page is on a window, the key window takes the pop-up.
  if (!window) window = platform::ui::Application::shared().keyWindow();
  if (!window) return;
  // Over every screen, as the app's other pop-ups.
  selectLVC->view()->setFrame(window->bounds());
  window->addSubview(selectLVC->view());
}

void TravelPlanningRootViewController::cancelSelectAction() {
  // The mark resets even without a pop-up, so the next source button can open one.
  m_iMarkShow = kPopUpClosed;
  if (!selectLVC) return;
  UICustomPush::pushPageDown(selectLVC->view());
  selectLVC->view()->setHidden(true);
}

void TravelPlanningRootViewController::sureSelectAction() {
  const auto chosen = selectLVC ? selectLVC->returnTypeValue() : std::nullopt;
  // A missing or empty choice only closes the pop-up.
  if (chosen && !isMissingText(*chosen)) {
    const std::string& text = *chosen;
    using platform::ui::localized;
    // Each choice is compared with the same localized text the pop-up shows. Road type A asks for
    // the home and B for the office.
    if (text == localized("My home")) {
      getMyHomeAndCompanyMsg("A");
    } else if (text == localized("My office")) {
      getMyHomeAndCompanyMsg("B");
    } else if (text == localized("Click on the map")) {
      pushToCommonMapView(CommonMapViewController::kPick);
    } else if (text == localized("Common address")) {
      // The common-address screen returns the chosen place through getCommonAddress, and only
      // while this page is alive.
      auto addresses = std::make_shared<UsualAddressViewController>();
      std::weak_ptr<TravelPlanningRootViewController> weak = sharedAs<TravelPlanningRootViewController>();
      addresses->setGetInfo([weak](const Record& place) {
        if (auto self = weak.lock()) self->getCommonAddress(place);
      });
      push(addresses);
    } else if (text == localized("My location")) {
      const std::string myLocation = localized("My location");
      // With no position name, My location cannot be used.
      if (isMissingText(here_.name)) {
        ExamplesOfobjects::showMessageAlert(AlertText::key("Failed to find your location."));
      } else if (m_iDownMark == kEndSource || m_iDownMark == kStartSource) {
        // Only the text: the place is taken from the position when the search starts.
        const auto side = *sideOfMark(m_iDownMark);
        form_.clearOtherShowing(side, myLocation);
        if (auto field = form_.field(side)) field->setText(myLocation);
      }
    }
  }
  // Every choice closes the pop-up, whether it was taken or not.
  cancelSelectAction();
}

// ---- home and office ----

void TravelPlanningRootViewController::getMyHomeAndCompanyMsg(const std::string& roadType) {
  std::weak_ptr<TravelPlanningRootViewController> weak = sharedAs<TravelPlanningRootViewController>();
  const bool asked =
      placeform::askHomeOrOffice(sharedAs<platform::ui::ViewController>(), roadType,
                                 [weak, roadType](const Record& reply, const platform::net::Error& error) {
                                   if (auto self = weak.lock()) self->handleHomeOfficeReply(roadType, reply, error);
                                 });
  // The reply comes on a later turn of the main loop: the overlay shows until then.
  if (asked) waitOverlay_->show(view());
}

void TravelPlanningRootViewController::handleHomeOfficeReply(const std::string& roadType, const Record& reply,
                                                             const platform::net::Error& error) {
  waitOverlay_->hide();
  // Only a lapsed login asks for the login; any other way of not answering is the network alert.
  const auto network = ReplyShow::networkAlert();
  if (!showReply(ReplyOutcome::of(reply, error, "json"), sharedAs<platform::ui::ViewController>(),
                 {.cancelled = network, .failed = network, .refused = network}))
    return;
  // The road type sent with the request tells home from office in the reply.
  const bool home = roadType == "A";
  // The first RETDATA record is the saved place. Without one, the user is asked whether to set
  // that place on the map.
  if (const Record* place = trip::firstOf(reply, "RETDATA")) {
    getUserSetting(*place, platform::ui::localized(home ? "My home" : "My office"));
    return;
  }
  std::weak_ptr<TravelPlanningRootViewController> weak = sharedAs<TravelPlanningRootViewController>();
  showQuestion(
      "Alert",
      AlertText::key(home ? "No home location set yet. Set up now?" : "No office location set yet. Set up now?"),
      {"OK", "Cancel"}, home ? kNoHomeAlertTag : kNoOfficeAlertTag, [weak, home](int index) {
        // Index 0 is OK; Cancel does nothing.
        if (auto self = weak.lock(); self && index == 0)
          self->pushToCommonMapView(home ? CommonMapViewController::kHome : CommonMapViewController::kOffice);
      });
}

void TravelPlanningRootViewController::getUserSetting(const Record& place, const std::string& sourceText) {
  // Only a source button's mark names the side to fill; after any other mark the form stays as it
  // is.
  if (m_iDownMark != kStartSource && m_iDownMark != kEndSource) return;
  const auto side = *sideOfMark(m_iDownMark);
  form_.clearOtherShowing(side, sourceText);
  const auto saved = trip::SavedPlace::fromRecord(place);
  // The source text is both the text shown in the field and the place's name; the city and
  // coordinate come from the saved place.
  form_.show(side, sourceText, form_.place(side).withPlace(sourceText, saved.cityName, saved.location()));
}

// ---- the map pick ----

void TravelPlanningRootViewController::pushToCommonMapView(int mode) {
  auto picker = std::make_shared<CommonMapViewController>();
  picker->setMapdelegate(
      std::make_shared<CommonMapCallback>([weak = weakAs<TravelPlanningRootViewController>()](Record& address) {
        if (auto self = weak.lock()) self->getSearchAddredd(address);
      }));
  // mode chooses what the map pick is for: a plain pick, the home or the office.
  picker->recordSettingLocation(mode);
  picker->isOtherPageSetting(5);
  push(picker);
}

void TravelPlanningRootViewController::getSearchAddredd(const Record& record) {
  const auto address = PickedAddress::fromRecord(record);
  // A point without a street cannot be named in the field: it is not taken.
  if (!PickedAddress::isKnown(address.streetName)) {
    showTextOnly(AlertText::key(kNoNameText));
    return;
  }
  if (m_iDownMark != kStartSource && m_iDownMark != kEndSource) return;
  // A missing coordinate reads as "0".
  const std::string lat = PickedAddress::textOr(address.latitude, "0");
  const std::string lon = PickedAddress::textOr(address.longitude, "0");
  const std::string name = PickedAddress::textOf(address.streetName);
  const std::string city = PickedAddress::textOf(address.city);
  Record kept = Record::object();
  // The province is written only when it is known; the district is written whatever it is.
  if (PickedAddress::isKnown(address.province)) kept["provinceName"] = PickedAddress::textOf(address.province);
  kept["cityName"] = city;
  kept["roadName"] = name;
  kept["districtName"] = PickedAddress::textOf(address.district);
  // Degrees are written in fmt's fixed form, with six decimals.
  kept["geoLat"] = fmt::format("{:f}", placeform::degreesOfMicro(lat));
  kept["geoLon"] = fmt::format("{:f}", placeform::degreesOfMicro(lon));

  const Coordinate at{placeform::degreesOfMicro(lat), placeform::degreesOfMicro(lon)};
  const auto side = *sideOfMark(m_iDownMark);
  form_.show(side, name, form_.place(side).withPlace(name, city, at));
  // The record is keyed by the field's text after show, the key that addFav looks up later.
  if (auto field = form_.field(side)) (*mapAddressDic)[field->text()] = Record::array({kept}).dump();
}

// ---- common addresses ----

void TravelPlanningRootViewController::getCommonAddress(const Record& place) {
  // Only a source button's mark names the side that the chosen common address fills.
  if (m_iDownMark != kStartSource && m_iDownMark != kEndSource) return;
  const auto saved = trip::SavedPlace::fromRecord(place);
  const std::string name = textOf(place, "name");
  const auto side = *sideOfMark(m_iDownMark);
  form_.show(side, name, form_.place(side).withPlace(name, saved.cityName, saved.location()));
}

// ---- the histories ----

history::Store& TravelPlanningRootViewController::currentHistory() {
  // Tab 1 is driving; any other index reads the transit history.
  return selectIndex == 1 ? *historyArr_Car : *historyArr_Bus;
}

const history::Store& TravelPlanningRootViewController::history(int tab) const {
  return tab == 1 ? *historyArr_Car : *historyArr_Bus;
}

void TravelPlanningRootViewController::delBtnAction(int row) {
  // When remove refuses the row, the table is left untouched.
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
  // isHistory picks the list for every table callback, so the row count and the cells always come
  // from the same list.
  return int(isHistory ? currentHistory().size() : searchDicCopy.size());
}

double TravelPlanningRootViewController::heightForHeaderInSection(TableView&, int) {
  // Only the history has a header; the hits have none.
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
  // The text width is the screen width less a 15-point left inset and the 44-point delete button.
  const double width = screenWidth() - 15 - 44;
  const double text = platform::render::measureText(historyText(entries[std::size_t(indexPath.row)]),
                                                    platform::render::Font::system(17), width)
                          .height;
  // A row is the text's height plus 25, and never less than 44. Text 41 high gives a 66 row; text
  // 17 high gives 44.
  return std::max(kHitRowHeight, text + 25);
}

std::shared_ptr<platform::ui::TableViewCell> TravelPlanningRootViewController::cellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath) {
  // Cells are made new on every call, so a history cell's added label and button never pile up on
  // a reused cell.
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default,
                                                            isHistory ? "history" : "hit");
  if (!isHistory) {
    if (indexPath.row >= 0 && indexPath.row < int(searchDicCopy.size())) {
      const auto& poi = searchDicCopy[std::size_t(indexPath.row)]->poi();
      cell->textLabel()->setText(fmt::format("{} -{}", poi.name, poi.address));
      cell->textLabel()->setTextColor(Color::black());
      // A bank's branch and its street address rarely share one line of the
      // row: the hit takes two lines of a smaller font, which the row holds.
      cell->textLabel()->setFont(platform::render::Font::system(kHitFontSize));
      cell->textLabel()->setNumberOfLines(2);
    }
    return cell;
  }
  const auto& entries = currentHistory().entries();
  if (indexPath.row < 0 || indexPath.row >= int(entries.size())) return cell;
  // The label takes the row's full height, measured the same way as in heightForRowAtIndexPath.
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
  // The tag carries the row the cell was made for. delBtnAction reloads so tags follow the rows
  // after a removal.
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
    // The entry is copied before the form uses it.
    const Record entry = entries[std::size_t(indexPath.row)];
    if (entry.empty()) return;
    // A history entry fills both sides from its stored start and end.
    form_.showEntry(entry, placeform::kTripKeys);
    return;
  }
  if (indexPath.row < 0 || indexPath.row >= int(searchDicCopy.size())) return;
  const auto& poi = searchDicCopy[std::size_t(indexPath.row)]->poi();
  // A hit without a name could not be shown in the field: it is not taken.
  if (isMissingText(poi.name)) {
    showTextOnly(AlertText::key(kNoNameText));
    return;
  }
  // Only a field mark puts the hit into a field. After a source or favourite button the hit is
  // only remembered, so it can be kept.
  if (m_iDownMark == kStartField || m_iDownMark == kEndField) {
    const auto side = *sideOfMark(m_iDownMark);
    form_.show(side, poi.name, form_.place(side).withPlace(poi.name, poi.city, poi.location));
  }
  // Same shape as the map pick's record, but with no province and an empty district, so addFav can
  // keep either kind.
  const Record kept = {{"cityName", poi.city},
                       {"districtName", ""},
                       {"roadName", poi.name},
                       {"geoLat", fmt::format("{:f}", poi.location.latitude)},
                       {"geoLon", fmt::format("{:f}", poi.location.longitude)}};
  (*mapAddressDic)[poi.name] = Record::array({kept}).dump();
}
