/*
 * Sets up one commute trip: going to work when m_iMarkSetting is 0, going home when it is 1. It
 * shows four sections: the two places, the workdays, the start time and the roads on the way.
 * Before the page appears, the caller supplies the places record and the saved trip. Home and
 * office coordinates are read from the key-value table at load. Unfolding the road section runs a
 * transit search from home to office, then a road-name lookup on the first plan's points; the
 * answers arrive as notifications. The date chooser and the plan list also reply by notification.
 * All notifications are registered through observe under observerOwner_. Submit posts the trip
 * with its ticked roads.
 */
#include "src/trip/LocationSetViewController.h"

#include <algorithm>
#include <any>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/map/search_records.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view_cell.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/UICustomPush.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/map/GetRoadNameFromMap.h"
#include "src/roles/CollectionRoadTarget.h"
#include "src/roles/PlanListRole.h"
#include "src/trip/DailyItineraryViewController.h"
#include "src/trip/DateSettingViewController.h"
#include "src/trip/TripValues.h"

using platform::base::Color;
using platform::base::isMissing;
using platform::base::Notification;
using platform::base::NotificationCenter;
using platform::base::Record;
using platform::base::textOf;
using platform::ui::IndexPath;
using platform::ui::localized;
using platform::ui::TableView;
using platform::ui::TableViewCell;

namespace {

// This name is looked up in the screen registry to build the plan list.
constexpr const char* kPlanListClass = "PlaningListViewController";
// Both tables are indexed by [section][row]; only section 0 uses a second column.
constexpr const char* kSectionTitles[][2] = {{"出发地", "目的地"}, {"工作日", ""}, {"出门时间", ""}, {"途径路段", ""}};
constexpr const char* kSectionIcons[][2] = {
    {"icon_departure.png", "icon_destination"}, {"icon_workday", ""}, {"icon_time", ""}, {"icon_road", ""}};
// These are in Monday-first order, the same as the mask positions.
constexpr const char* kShortDays[] = {"Monday1", "Tuesday1",  "Wednesday1", "Thursday1",
                                      "Friday1", "Saturday1", "Sunday1"};
constexpr const char* kHome = "My home";
constexpr const char* kOffice = "My office";

// Both helpers read a road only through CommuteRoad::fromRecord, so ticked state and name follow
// its field rules.
bool isTicked(const Record& road) { return trip::CommuteRoad::fromRecord(road).ticked; }
std::string nameOf(const Record& road) { return trip::CommuteRoad::fromRecord(road).name; }

// A list of records a notification carries: as a record, or as a shared record (the road lookup's own list).
const Record* recordsOf(const Notification& n) {
  // The object is tried in three forms in turn; anything else yields null, which callers treat as
  // no list.
  if (auto record = std::any_cast<Record>(&n.object)) return record;
  if (auto shared = std::any_cast<std::shared_ptr<const Record>>(&n.object)) return shared->get();
  if (auto shared = std::any_cast<std::shared_ptr<Record>>(&n.object)) return shared->get();
  return nullptr;
}

// A settings row whose title keeps its whole width: a long detail (the roads
// of the way, many weekdays) gives way instead, shortened with an ellipsis.
class SettingCell : public TableViewCell {
 public:
  using TableViewCell::TableViewCell;
  // Example: the title is at x 15 with width 60 but needs 80, and the detail ends at 300. The
  // title width becomes min(80, 285) = 80, and the detail starts at 15 + 80 + 8 = 103 with width
  // 197. A title that already fits leaves both labels as laid out.
  void layoutSubviews() override {
    TableViewCell::layoutSubviews();
    auto title = textLabel();
    auto detail = detailTextLabel();
    const auto t = title->frame();
    const double right = detail->frame().maxX();
    const double titleWidth = std::min(title->sizeThatFits({0, 0}).width, std::max(0.0, right - t.minX()));
    if (titleWidth <= t.width()) return;
    title->setFrame({t.minX(), t.minY(), titleWidth, t.height()});
    const double detailX = t.minX() + titleWidth + 8;
    detail->setFrame({detailX, detail->frame().minY(), std::max(0.0, right - detailX), detail->frame().height()});
  }
};

// A place of the trip from the key-value table, as the plan list takes it.
Record placeFromKeyValues(const char* name, const std::string& roadType) {
  // Only "A" and "B" are passed here, so keys always holds a value.
  auto keys = DailyItineraryViewController::placeKeysOf(roadType);
  auto table = appKeyValues();
  // A missing key reads as "0", and strtof turns text that is not a number into 0. A place that
  // was never saved therefore sits at coordinate 0,0.
  const float latitude = std::strtof(table.get(keys->latitude).value_or("0").c_str(), nullptr);
  const float longitude = std::strtof(table.get(keys->longitude).value_or("0").c_str(), nullptr);
  Record place = {{"name", name},
                  {"location", platform::map::recordOf(platform::map::Coordinate{latitude, longitude})}};
  // A city the table does not know is left out.
  if (const auto city = table.get(keys->city).value_or(""); !platform::base::isMissingText(city)) place["city"] = city;
  return place;
}

std::shared_ptr<platform::ui::View> hairline(double y, double width) {
  // This is a half-point grey line that starts 10 in from the left edge.
  auto line = platform::ui::makeView<platform::ui::View>({10, y, width - 10, 0.5});
  line->setBackgroundColor(Color::rgba(174, 174, 174));
  return line;
}

}  // namespace

// ---- creation ----

LocationSetViewController::LocationSetViewController()
    : PathPlanningOfMap(kClassName),
      m_pHomeCompanyDic(std::make_unique<Record>(Record::object())),
      m_pRoadNameAry(std::make_unique<Record>(Record::array())),
      m_pStartPoi(std::make_unique<Record>(Record::object())),
      m_pEndPoi(std::make_unique<Record>(Record::object())),
      m_pGetRoadNameFromMap(std::make_shared<GetRoadNameFromMap>()),
      m_pProgresHUD(std::make_unique<WaitOverlay>()),
      observerOwner_(std::make_shared<int>(0)) {
  outlets().bind("m_pSettingTableView", m_pSettingTableView);
}

// A page that goes leaves no road-picking mark behind.
LocationSetViewController::~LocationSetViewController() {
  // Every handler added through observe is owned by observerOwner_, so this one call removes them
  // all.
  NotificationCenter::defaultCenter().removeObserver(observerOwner_.get());
  ExamplesOfobjects::isCanCommit()->setM_iMarkDailyIterary(0);
}

// A reply that is not an object is stored as an empty object, which Submit later rejects because
// it needs exactly two entries.
void LocationSetViewController::getMyHomeOrCompany(const Record& places) {
  *m_pHomeCompanyDic = places.is_object() ? places : Record::object();
}

// With no trip there are no roads, the start time is "08:00", and the mask "1111111" means every
// day.
void LocationSetViewController::getDailyData(const Record* trip) {
  *m_pRoadNameAry = trip ? trip::CommuteRoad::ofTrip(*trip) : Record::array();
  const auto saved = trip ? trip::DailyTrip::fromRecord(*trip) : trip::DailyTrip{};
  m_pTimeStr = saved.startTime.value_or("08:00");
  m_pDateStr = saved.days.value_or("1111111");
}

void LocationSetViewController::viewDidLoad() {
  PathPlanningOfMap::viewDidLoad();
  view()->setBackgroundColor(Color::rgba(241, 241, 241));
  observe(platform::ui::kKeyboardWillShowNotification, &LocationSetViewController::keyboardWillShow);
  observe(platform::ui::kKeyboardWillHideNotification, &LocationSetViewController::keyboardWillHide);
  // Setting 0 is the work trip and 1 is the home trip; any other value gets an empty title.
  const char* title = m_iMarkSetting == 0 ? "Go to work to set" : m_iMarkSetting == 1 ? "Go home to set" : nullptr;
  initNav(title ? localized(title) : "");
  // The places are read once, at load; the key-value table is not read again while the page lives.
  initNodeData();
  if (m_pSettingTableView) {
    auto self = sharedAs<LocationSetViewController>();
    m_pSettingTableView->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    m_pSettingTableView->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
    // A clear header 10 high leaves a gap above the first section.
    auto header = platform::ui::makeView<platform::ui::View>({0, 0, screenWidth(), 10});
    header->setBackgroundColor(Color::clear());
    m_pSettingTableView->setTableHeaderView(header);
  } else {
    platform::base::logWarning("LocationSetViewController: the interface file gave no table");
  }
}

// Home and office as the daily schedule left them in the key-value table.
void LocationSetViewController::initNodeData() {
  *m_pStartPoi = placeFromKeyValues("我的家", "A");
  *m_pEndPoi = placeFromKeyValues("我的公司", "B");
}

// ---- appearing and leaving ----

void LocationSetViewController::viewWillAppear(bool animated) {
  PathPlanningOfMap::viewWillAppear(animated);
  // Back from the plan list: whatever was picked has arrived by now.
  ExamplesOfobjects::isCanCommit()->setM_iMarkDailyIterary(0);
  // This rebuilds the workday text from m_pDateStr, which dateChanged may have replaced while the
  // chooser was open.
  SettingDateUI();
  reload();
}

void LocationSetViewController::viewWillDisappear(bool animated) {
  PathPlanningOfMap::viewWillDisappear(animated);
  // The time picker is hidden so it is not still open when the page comes back.
  if (m_pCustommTimePicker) m_pCustommTimePicker->setHidden(true);
}

void LocationSetViewController::backToFatherView() {
  // The road-picking mark is cleared before the page is dismissed (animated).
  ExamplesOfobjects::isCanCommit()->setM_iMarkDailyIterary(0);
  dismissViewController(true);
}

void LocationSetViewController::reload() {
  if (m_pSettingTableView) m_pSettingTableView->reloadData();
}

// ---- notifications ----

void LocationSetViewController::observe(const std::string& name,
                                        void (LocationSetViewController::*handler)(const Notification&)) {
  // Any earlier handler of the same name is removed first, so repeated calls, such as one per
  // date-chooser push, leave exactly one. The weak reference makes a notification after the page
  // is gone do nothing.
  stopObserving(name);
  std::weak_ptr<LocationSetViewController> weak = sharedAs<LocationSetViewController>();
  NotificationCenter::defaultCenter().addObserver(
      name,
      [weak, handler](const Notification& n) {
        if (auto self = weak.lock()) ((*self).*handler)(n);
      },
      observerOwner_);
}

void LocationSetViewController::stopObserving(const std::string& name) {
  NotificationCenter::defaultCenter().removeObserver(observerOwner_.get(), name);
}

// ---- the workdays ----

std::string LocationSetViewController::workdayTextOf(const std::string& mask) {
  // Example: "1010000" gives the short Monday, the separator, then the short Wednesday. "0000000"
  // gives empty text, and a shorter mask covers only the days it reaches.
  if (mask == "1111111") return localized("Every day");
  // English short names need a space between them; Chinese ones run together.
  const std::string separator = localized("Weekday separator");
  std::string text;
  for (size_t i = 0; i < std::min<size_t>(mask.size(), 7); ++i) {
    if (mask[i] != '1') continue;
    if (!text.empty()) text += separator;
    text += localized(kShortDays[i]);
  }
  return text;
}

void LocationSetViewController::SettingDateUI() { n_pSelect = workdayTextOf(m_pDateStr); }

void LocationSetViewController::pushToDateSettingPage() {
  // The observer is in place before the chooser can leave and post its mask.
  observe(kNoticeDateChange, &LocationSetViewController::dateChanged);
  auto chooser = std::make_shared<DateSettingViewController>();
  if (auto nav = navigationController()) nav->pushViewController(chooser, true);
  // The mask is handed over after the push; the chooser reloads its own table if that table is
  // already loaded.
  chooser->passDateSettingData(m_pDateStr);
}

void LocationSetViewController::dateChanged(const Notification& n) {
  // An object that is not a string leaves the mask unchanged.
  if (auto mask = std::any_cast<std::string>(&n.object)) m_pDateStr = *mask;
}

// ---- the time ----

void LocationSetViewController::upTimePicker() {
  // The picker is built once, over the whole view, and reused; each opening presets it to the
  // current time.
  if (!m_pCustommTimePicker) {
    m_pCustommTimePicker = CustommTimePicker::create(view()->bounds());
    m_pCustommTimePicker->setTimedelegate(
        std::static_pointer_cast<timepickerdelegate>(sharedAs<LocationSetViewController>()));
    view()->addSubview(m_pCustommTimePicker);
  }
  // The picker is preset to m_pTimeStr on every opening, so it always starts from the time the row
  // shows.
  m_pCustommTimePicker->initDateDataPicker(m_pTimeStr);
  UICustomPush::pushPageUp(m_pCustommTimePicker);
  m_pCustommTimePicker->setHidden(false);
}

// This stores the time confirmed in the picker; the reload redraws the time row.
void LocationSetViewController::getSureTime(const std::string& time) {
  m_pTimeStr = time;
  reload();
}

void LocationSetViewController::noticeCtilClick() { reload(); }

// The interface file supplies no time button; nothing to retitle while the wheels turn.
void LocationSetViewController::updateTime(const std::string&) {}

// ---- the roads on the way ----

void LocationSetViewController::askRoadList() {
  // The plan observer goes in before the search starts. The overlay stays up until the road names
  // arrive or no plan is found.
  observe(kNoticeRoloadPlanList, &LocationSetViewController::planListArrived);
  m_pProgresHUD->show(view());
  initUI(view());
  const auto start = trip::TripPlace::fromRecord(*m_pStartPoi);
  Record keywords = Record::object();
  // When the home city is known, the search gets it as cityName together with strategy "0";
  // otherwise the keywords are an empty object.
  if (!start.city.empty()) keywords = {{"cityName", start.city}, {"strategy", "0"}};
  setM_pKeyWordsDic(keywords);
  // The roads always come from the home-to-office trip, whichever trip this is.
  setStartCoordinate(start.location);
  setDestinationCoordinate(trip::TripPlace::fromRecord(*m_pEndPoi).location);
  clearRoute();
  searchTypeAction(kTransitPlans);
}

void LocationSetViewController::planListArrived(const Notification& n) {
  // Each ask takes exactly one plan answer.
  stopObserving(kNoticeRoloadPlanList);
  const Record* plans = recordsOf(n);
  // The first plan's points: entry "0" of the record's point dictionaries.
  const Record* points = plans ? trip::TransitPlanSet::pointsOf(*plans, 0) : nullptr;
  if (!points) {
    // No plan (the search failed or found none; the search base has said so):
    // nothing to look up, and the next unfolding asks again.
    m_pProgresHUD->hide();
    return;
  }
  observe(kNoticeRoloadNameList, &LocationSetViewController::roadListArrived);
  // Setting this to 1 makes later unfoldings skip asking again. It is set only once a plan's
  // points exist, so a failed search is retried.
  m_iMarkAskLonLag = 1;
  // The points are loaded first, and then the name lookup starts at index 0. Names come back under
  // kNoticeRoloadNameList.
  m_pGetRoadNameFromMap->getRoadLatAndLongData(*points);
  m_pGetRoadNameFromMap->getRoadName(0);
}

std::optional<size_t> LocationSetViewController::roadNamed(const std::string& name) const {
  // This is a linear search that returns the first road with the name, or nothing.
  for (size_t i = 0; i < m_pRoadNameAry->size(); ++i)
    if (nameOf((*m_pRoadNameAry)[i]) == name) return i;
  return std::nullopt;
}

void LocationSetViewController::roadListArrived(const Notification& n) {
  // An empty list takes the received roads as they are, keeping objects only. Otherwise only names
  // not yet present are added, unticked and at the front. Example: [X] plus received [X, Y]
  // becomes [Y, X]. A non-array answer leaves the list but still redraws and hides the overlay.
  if (const Record* received = recordsOf(n); received && received->is_array()) {
    if (m_pRoadNameAry->empty()) {
      for (const auto& road : *received)
        if (road.is_object()) m_pRoadNameAry->push_back(road);
    } else {
      for (const auto& road : *received) {
        if (!road.is_object() || roadNamed(nameOf(road))) continue;
        Record unticked = road;
        trip::CommuteRoad::setTicked(unticked, false);
        m_pRoadNameAry->insert(m_pRoadNameAry->begin(), std::move(unticked));
      }
    }
  }
  reload();
  m_pProgresHUD->hide();
}

void LocationSetViewController::toggleRoad(size_t index) {
  // An index past the end is ignored.
  if (index >= m_pRoadNameAry->size()) return;
  Record& road = (*m_pRoadNameAry)[index];
  trip::CommuteRoad::setTicked(road, !isTicked(road));
  reload();
}

// "更多": the user chooses a plan of the trip and picks roads from it.
void LocationSetViewController::pushToPlanningDetailPage() {
  auto page = ScreenRegistry::shared().create(kPlanListClass);
  // The page is built by class name; if it is not a PlanListRole, nothing opens.
  auto planList = std::dynamic_pointer_cast<PlanListRole>(page);
  auto nav = navigationController();
  if (!planList || !nav) return;  // the plan list is not there: nothing opens
  observe(kNoticeSelectRoloadName, &LocationSetViewController::pickedRoadsArrived);
  // The global mark puts the road picker in commute mode. It is cleared when picks arrive, in
  // viewWillAppear, in backToFatherView and in the destructor.
  ExamplesOfobjects::isCanCommit()->setM_iMarkDailyIterary(CollectionRoadTarget::kCommuteSetup);
  // The plan list hands the mode on to the details and their road picker, which
  // then give the ticked roads back here instead of saving them as favourites.
  planList->setRoadPickingMode(CollectionRoadTarget::kCommuteSetup);
  // For the home trip the plan runs from office to home; otherwise it runs from home to office.
  if (m_iMarkSetting == 1)
    planList->setPlaces(*m_pEndPoi, *m_pStartPoi);
  else
    planList->setPlaces(*m_pStartPoi, *m_pEndPoi);
  page->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(page, true);
}

void LocationSetViewController::pickedRoadsArrived(const Notification& n) {
  // Stopping the name-list observer means later name lookups no longer merge into the list.
  stopObserving(kNoticeRoloadNameList);
  if (const Record* picked = recordsOf(n); picked && picked->is_array())
    for (const auto& road : *picked) {
      if (!road.is_object()) continue;
      // Each pick arrives ticked. A road with the same name is replaced only while it is unticked,
      // and new names go to the front. Example: [A(unticked), B(ticked)] plus picks [A, C] becomes
      // [C, A(ticked), B].
      Record ticked = road;
      trip::CommuteRoad::setTicked(ticked, true);
      if (auto at = roadNamed(nameOf(road))) {
        if (!isTicked((*m_pRoadNameAry)[*at])) (*m_pRoadNameAry)[*at] = std::move(ticked);
      } else {
        m_pRoadNameAry->insert(m_pRoadNameAry->begin(), std::move(ticked));
      }
    }
  reload();
  // Each push of the plan list takes exactly one answer.
  stopObserving(kNoticeSelectRoloadName);
  ExamplesOfobjects::isCanCommit()->setM_iMarkDailyIterary(0);
}

std::string LocationSetViewController::tickedRoadNames() const {
  std::string names;
  for (const auto& road : *m_pRoadNameAry)
    if (isTicked(road)) names += (names.empty() ? "" : ",") + nameOf(road);
  return names;
}

// ---- Submit ----

void LocationSetViewController::getDailyDataSaveResult() {
  // Exactly two entries, home and office, are required; otherwise an alert shows and no request is
  // sent.
  if (m_pHomeCompanyDic->size() != 2) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("No home or office location found. Please set up."));
    return;
  }
  Record roads = Record::array();
  for (const auto& road : *m_pRoadNameAry)
    if (isTicked(road)) roads.push_back(road);
  // tripType is "A" for the work trip and "B" otherwise. coltroads is the JSON text of the ticked
  // road records only.
  Record parameters = {{"tripType", m_iMarkSetting == 0 ? "A" : "B"}, {"editType", "add"}, {"coltroads", roads.dump()}};
  // Schedule and time are sent only when they are not missing text.
  if (!platform::base::isMissingText(m_pDateStr)) parameters["tripSche"] = m_pDateStr;
  if (!platform::base::isMissingText(m_pTimeStr)) parameters["startTime"] = m_pTimeStr;
  m_pProgresHUD->show(view());
  std::weak_ptr<LocationSetViewController> weak = sharedAs<LocationSetViewController>();
  // Because the page is held weakly, a reply after it is gone does nothing. The overlay is hidden
  // before the outcome, and a true result from showReply shows the success alert.
  Account::postRequestInfo(parameters, appConfig().getDailyPlanAddOrDelete(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->m_pProgresHUD->hide();
                             // Every way of not saving says so alike.
                             if (showReply(ReplyOutcome::of(reply, error, "json"), nullptr,
                                           ReplyShows::every(ReplyShow::alert(AlertText::key("Set up failed!")))))
                               ExamplesOfobjects::showMessageAlert(AlertText::key("Set up successfully!"));
                           });
}

bool LocationSetViewController::isWaiting() const { return m_pProgresHUD->isShowing(); }

// ---- the keyboard ----

void LocationSetViewController::keyboardWillShow(const Notification& n) {
  auto change = platform::ui::keyboardChangeOf(n);
  if (!change || !isViewLoaded()) return;
  // Only the first show saves the frame, so repeated shows while the keyboard stays up keep the
  // original.
  if (!frameBeforeKeyboard_) frameBeforeKeyboard_ = view()->frame();
  const auto pixels = screenServices()->mainScreenPixelSize();
  const bool tall = pixels.width == 640 && pixels.height == 1136;
  auto frame = view()->frame();
  // The view's bottom edge moves to y 470 on a main screen of 640 by 1136 pixels and to 370
  // otherwise. Example: a height of 568 puts the origin at -98.
  frame.origin.y = (tall ? 470 : 370) - frame.height();
  std::weak_ptr<platform::ui::View> weakView = view();
  platform::ui::View::animate(change->animationDuration, [weakView, frame] {
    if (auto v = weakView.lock()) v->setFrame(frame);
  });
}

// Back to where the view stood before the keyboard came, however far it moved.
void LocationSetViewController::keyboardWillHide(const Notification& n) {
  auto change = platform::ui::keyboardChangeOf(n);
  // Without a saved frame there is nothing to restore.
  if (!change || !frameBeforeKeyboard_ || !isViewLoaded()) return;
  const auto frame = *frameBeforeKeyboard_;
  // Clearing the saved frame lets the next show capture it afresh.
  frameBeforeKeyboard_.reset();
  std::weak_ptr<platform::ui::View> weakView = view();
  platform::ui::View::animate(change->animationDuration, [weakView, frame] {
    if (auto v = weakView.lock()) v->setFrame(frame);
  });
}

// ---- table ----

int LocationSetViewController::numberOfRowsInSection(TableView&, int section) {
  if (section == 0) return 2;
  // When unfolded, the road section has a header row, one row per road and a final "more" row.
  // Example: 3 roads give 5 rows, and row 4 is "more". Every other section has one row.
  if (section == kRoadSection && selectIndex) return int(m_pRoadNameAry->size()) + 2;
  return 1;
}

double LocationSetViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  // Road rows and the "more" row are 35 high; all other rows are 50.
  return indexPath.section == kRoadSection && selectIndex && indexPath.row >= 1 ? 35 : 50;
}

double LocationSetViewController::heightForFooterInSection(TableView&, int section) {
  // The 150-high footer holds the Submit button.
  return section == kRoadSection ? 150 : 0;
}

std::shared_ptr<platform::ui::View> LocationSetViewController::viewForFooterInSection(TableView&, int section) {
  if (section != kRoadSection) return nullptr;
  const double width = screenWidth();
  auto footer = platform::ui::makeView<platform::ui::View>({0, 0, width, 150});
  footer->setBackgroundColor(Color::clear());
  auto submit = platform::ui::Button::create(platform::ui::ButtonType::Custom);
  // The button is inset 10 on each side and sits 40 below the footer's top.
  submit->setFrame({10, 40, width - 20, 40});
  submit->setBackgroundColor(kAppBlue);
  submit->setCornerRadius(6);
  submit->setTitle(localized("Submit"));
  submit->setTitleColor(Color::white());
  std::weak_ptr<LocationSetViewController> weak = sharedAs<LocationSetViewController>();
  submit->addTarget(
      weak,
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->getDailyDataSaveResult();
      },
      platform::ui::ControlEvent::TouchUpInside);
  footer->addSubview(submit);
  return footer;
}

// The home trip departs from the office and arrives home; any other setting is the reverse.
std::string LocationSetViewController::departureKey() const { return m_iMarkSetting == 1 ? kOffice : kHome; }
std::string LocationSetViewController::destinationKey() const { return m_iMarkSetting == 1 ? kHome : kOffice; }

std::shared_ptr<TableViewCell> LocationSetViewController::cellForRowAtIndexPath(TableView& table,
                                                                                const IndexPath& indexPath) {
  const double width = screenWidth();
  // Clamping keeps the section inside the four-entry title and icon tables.
  const int section = std::clamp(indexPath.section, 0, 3);
  const bool roadRow = section == kRoadSection && selectIndex && indexPath.row >= 1;
  if (roadRow) {
    // Road rows are built fresh each time rather than dequeued, so a check button is never added
    // twice to one cell.
    auto cell = std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Value1, "Road");
    cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    cell->contentView()->setBackgroundColor(Color::white());
    auto text = cell->textLabel();
    text->setFont(platform::render::Font::system(15));
    text->setBackgroundColor(Color::clear());
    // Row 1 shows road 0. An index equal to the list size is the "more" row.
    const size_t index = size_t(indexPath.row - 1);
    auto check = CustommButton::create();
    check->setFrame({width - 50, 5.5, 24, 24});
    check->setTag(indexPath.row + kCheckTagBase);
    // As on the date chooser, a true mark means unticked.
    check->m_pMark = true;
    // The row takes the tap: the check only shows the tick.
    check->setUserInteractionEnabled(false);
    if (index < m_pRoadNameAry->size()) {
      const Record& road = (*m_pRoadNameAry)[index];
      const bool ticked = isTicked(road);
      text->setText(nameOf(road));
      text->setTextColor(ticked ? kAppBlue : Color::rgba(124, 123, 124));
      if (ticked) check->setBackgroundImage(platform::render::imageNamed("rental_cellSelect"));
      check->m_pMark = !ticked;
    } else {
      text->setText(kMoreText);
      text->setTextColor(Color::rgba(124, 123, 124));
    }
    cell->contentView()->addSubview(check);
    return cell;
  }

  // Setting rows are reused. The hairlines, at the top and bottom of a 50-high row, are added only
  // when a cell is created.
  auto cell = table.dequeueReusableCellWithIdentifier("MessageBox");
  if (!cell) {
    cell = std::make_shared<SettingCell>(platform::ui::TableViewCellStyle::Value1, "MessageBox");
    cell->contentView()->addSubview(hairline(-1, width));
    cell->contentView()->addSubview(hairline(49.5, width));
  }
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  cell->contentView()->setBackgroundColor(Color::white());
  // Section 0 picks departure or destination by row; the other sections use column 0.
  const int row = section == 0 ? std::clamp(indexPath.row, 0, 1) : 0;
  auto text = cell->textLabel();
  text->setText(kSectionTitles[section][row]);
  text->setTextColor(Color::black());
  text->setFont(platform::render::Font::system(17));
  text->setBackgroundColor(Color::clear());
  cell->imageView()->setImage(platform::render::imageNamed(kSectionIcons[section][row]));
  auto detail = cell->detailTextLabel();
  detail->setFont(platform::render::Font::system(17));
  detail->setTextColor(Color::rgba(172, 172, 172));
  detail->setBackgroundColor(Color::clear());
  switch (section) {
    case 0:
      // The place row shows the localized "My home" or "My office", chosen by trip direction.
      detail->setText(localized(row == 0 ? departureKey() : destinationKey()));
      break;
    case 1:
      detail->setText(n_pSelect);
      break;
    case 2:
      detail->setText(m_pTimeStr);
      detail->setTextColor(Color::black());
      break;
    default:
      detail->setText(tickedRoadNames());
      break;
  }
  return cell;
}

void LocationSetViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  // Section 1 opens the date chooser and section 2 the time picker; section 0 ignores taps.
  if (indexPath.section == 1) return pushToDateSettingPage();
  if (indexPath.section == 2) return upTimePicker();
  if (indexPath.section != kRoadSection) return;
  table.deselectRowAtIndexPath(indexPath, true);
  const int roads = int(m_pRoadNameAry->size());
  // Row 0 folds or unfolds the roads, asking only if no lookup has started. selectIndex is set
  // before the reload so the row count includes the roads.
  if (indexPath.row == 0) {
    if (!selectIndex) {
      if (m_iMarkAskLonLag != 1) askRoadList();
      selectIndex = indexPath;
    } else {
      selectIndex.reset();
    }
    reload();
  } else if (indexPath.row == roads + 1) {
    return pushToPlanningDetailPage();
  } else {
    toggleRoad(size_t(indexPath.row - 1));
  }
  // The tapped row is scrolled into view; the "more" branch returns before this point.
  table.scrollToRowAtIndexPath(indexPath, platform::ui::TableViewScrollPosition::None, true);
}
