/*
 * Lists the transit plans between the start and end places for the chosen strategy tab, and opens
 * a plan's details. A search records its tab in searchingTab_, sets the city, strategy and both
 * coordinates on the path-planning base, then starts a transit search. The answer comes back as a
 * kNoticeRoloadPlanList notification and is stored in m_pPlaningDataDic under that tab's key, then
 * the table reloads. Each plan is one section of one row, and layoutRow both fills the cell and
 * gives the row height, so the two always agree.
 */
#include "src/trip/PlaningListViewController.h"

#include <fmt/core.h>

#include <any>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/base/notification_center.h"
#include "platform/render/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "src/Utility/Customm/Widgets/CommSelectOption.h"
#include "src/Utility/Customm/Widgets/CornerRadius.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/trip/PlanDetailsViewController.h"
#include "src/trip/PlanScreenParts.h"
#include "src/trip/TripValues.h"

using platform::base::Color;
using platform::base::NotificationCenter;
using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::localized;
using platform::ui::TableView;

namespace {

// Bounds every tab index: storeKey, strategyOf and targetOptionEvent all accept only 0 to 2.
constexpr int kTabs = 3;
const platform::render::Font kTitleFont = platform::render::Font::boldSystem(18);
const platform::render::Font kDetailFont = platform::render::Font::system(15);

}  // namespace

PlaningListViewController::PlaningListViewController()
    : PathPlanningOfMap(kClassName),
      m_pStartPoi(std::make_unique<Record>(Record::object())),
      m_pEndPoi(std::make_unique<Record>(Record::object())),
      m_pPlaningDataDic(std::make_unique<Record>(Record::object())),
      m_pProgresHUD(std::make_unique<WaitOverlay>()) {
  // The label can stay null when no nib fills it, which viewDidLoad checks before setting its
  // text.
  outlets().bind("n_pLocationLab", n_pLocationLab);
}

PlaningListViewController::~PlaningListViewController() = default;

// A place that is not an object becomes an empty object, so TripPlace::fromRecord is only ever
// given objects.
void PlaningListViewController::setPlaces(const Record& startPoi, const Record& endPoi) {
  *m_pStartPoi = startPoi.is_object() ? startPoi : Record::object();
  *m_pEndPoi = endPoi.is_object() ? endPoi : Record::object();
}

const char* PlaningListViewController::storeKey(int tab) {
  static constexpr const char* kKeys[kTabs] = {"time", "walk", "trans"};
  // An index outside 0 to 2 falls back to the first key, so storeKey(5) gives "time".
  return tab >= 0 && tab < kTabs ? kKeys[tab] : kKeys[0];
}

const char* PlaningListViewController::strategyOf(int tab) {
  // As with storeKey, an out-of-range tab gets Quickest: strategyOf(-1) gives "0".
  static constexpr const char* kStrategies[kTabs] = {"0", "3", "2"};
  return tab >= 0 && tab < kTabs ? kStrategies[tab] : kStrategies[0];
}

// ---- loading and appearing ----

void PlaningListViewController::viewDidLoad() {
  PathPlanningOfMap::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  initNav();
  if (n_pLocationLab)
    n_pLocationLab->setText(fmt::format("  {} - {}", trip::TripPlace::fromRecord(*m_pStartPoi).name,
                                        trip::TripPlace::fromRecord(*m_pEndPoi).name));
  // The order matters. The table has to exist, and the observer has to be in place, before
  // searchTime starts the first search. Otherwise the answer would reload a null table or arrive
  // with no observer to receive it.
  selectMethod();
  initList();
  observePlans();
  searchTime();
}

void PlaningListViewController::initNav() { BasicViewController::initNav(localized("Choose a Plan")); }

void PlaningListViewController::selectMethod() {
  // The action holds the screen only weakly, so it does not keep the screen alive. It acts only
  // when the sender really is a CommSelectOption.
  std::weak_ptr<PlaningListViewController> weak = sharedAs<PlaningListViewController>();
  actions().add("targetOptionEvent", [weak](platform::ui::Object& sender) {
    auto self = weak.lock();
    auto* strip = dynamic_cast<CommSelectOption*>(&sender);
    if (self && strip) self->targetOptionEvent(strip->selectedText());
  });
  m_pCommSelectOption =
      CommSelectOption::initWihtUI(sharedAs<ViewController>(), 0,
                                   {localized("Quickest"), localized("Less Walk"), localized("Fewer Changes")}, 67.0f);
  m_pCommSelectOption->setPSender(std::static_pointer_cast<platform::ui::NibOwner>(sharedAs<ViewController>()));
  m_pCommSelectOption->setPSel("targetOptionEvent");
}

void PlaningListViewController::initList() {
  const auto size = platform::ui::Application::shared().screenSize();
  // The table is inset by 10 at each side, starts 104 from the top and leaves 44 at the bottom.
  // For example, on a 375 by 667 screen it is 355 wide and 519 tall.
  m_pListMethodTable = platform::ui::makeView<TableView>(
      platform::base::Rect{10, 104, size.width - 20, size.height - 148}, platform::ui::TableViewStyle::Grouped);
  m_pListMethodTable->setBackgroundColor(Color::clear());
  m_pListMethodTable->setSeparatorStyle(platform::ui::TableViewCellSeparatorStyle::None);
  m_pListMethodTable->setShowsVerticalScrollIndicator(false);
  // The screen serves as both the data source and the delegate of its own table.
  auto self = sharedAs<PlaningListViewController>();
  m_pListMethodTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
  m_pListMethodTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  view()->addSubview(m_pListMethodTable);
}

void PlaningListViewController::viewWillAppear(bool animated) {
  if (auto nav = navigationController()) {
    nav->setNavigationBarHidden(false, animated);
    UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
  }
  PathPlanningOfMap::viewWillAppear(animated);
  // This is needed again on each appearance because viewWillDisappear removes the observer.
  // observePlans removes any existing observer first, so the calls from viewDidLoad and the first
  // viewWillAppear do not register it twice.
  observePlans();
}

void PlaningListViewController::viewWillDisappear(bool animated) {
  // While covered it takes no result: another screen's search is not its own.
  NotificationCenter::defaultCenter().removeObserver(this, kNoticeRoloadPlanList);
  PathPlanningOfMap::viewWillDisappear(animated);
}

void PlaningListViewController::observePlans() {
  auto& center = NotificationCenter::defaultCenter();
  center.removeObserver(this, kNoticeRoloadPlanList);
  std::weak_ptr<PlaningListViewController> weak = sharedAs<PlaningListViewController>();
  center.addObserver(
      kNoticeRoloadPlanList,
      [weak](const platform::base::Notification& n) {
        auto self = weak.lock();
        // The pointer form of any_cast gives null when the notice carries no Record.
        // noticeReloadPlanList then stores nothing but still hides the wait overlay.
        if (self) self->noticeReloadPlanList(std::any_cast<Record>(&n.object));
      },
      std::weak_ptr<const void>(weak));
}

// ---- searches ----

void PlaningListViewController::searchTime() { search(0); }

void PlaningListViewController::search(int tab) {
  // The overlay stays up until an answer notice hides it.
  m_pProgresHUD->show(view());
  initUI(view());
  const auto start = trip::TripPlace::fromRecord(*m_pStartPoi), end = trip::TripPlace::fromRecord(*m_pEndPoi);
  setM_pKeyWordsDic({{"cityName", start.city}, {"strategy", strategyOf(tab)}});
  setStartCoordinate(start.location);
  setDestinationCoordinate(end.location);
  // Any earlier route is cleared before the new search starts.
  clearRoute();
  // This is set before the search begins, so the answer is filed under this tab even if the user
  // switches tabs while it is in flight.
  searchingTab_ = tab;
  searchTypeAction(kTransitPlans);
}

void PlaningListViewController::targetOptionEvent(const std::string& index) {
  // atoi gives 0 for text that is not a number, so such text picks Quickest. A number outside the
  // tabs is ignored entirely.
  const int tab = std::atoi(index.c_str());
  if (tab < 0 || tab >= kTabs) return;
  // The mark changes before the store check, so a tab whose record has not arrived yet shows no
  // sections until its answer comes.
  m_iLineMark = tab;
  // A stored record counts even when it lists no plan.
  if (m_pPlaningDataDic->contains(storeKey(1)) && m_pPlaningDataDic->contains(storeKey(2))) {
    m_pListMethodTable->reloadData();
  } else {
    search(tab);
  }
  // The scroll happens only when at least one section exists, since row 0 of section 0 would not
  // exist otherwise.
  if (m_pListMethodTable->numberOfSections() > 0)
    m_pListMethodTable->scrollToRowAtIndexPath({0, 0}, platform::ui::TableViewScrollPosition::Top, true);
}

void PlaningListViewController::noticeReloadPlanList(const Record* record) {
  // A null or non-object answer stores nothing and leaves the list as it was. The overlay is
  // hidden in every case, so a failed search does not leave it up.
  if (record && record->is_object()) {
    (*m_pPlaningDataDic)[storeKey(searchingTab_)] = *record;
    m_pListMethodTable->reloadData();
  }
  m_pProgresHUD->hide();
}

// ---- the list ----

const Record* PlaningListViewController::shownRecord() const {
  auto it = m_pPlaningDataDic->find(storeKey(m_iLineMark));
  return it == m_pPlaningDataDic->end() ? nullptr : &*it;
}

int PlaningListViewController::numberOfSectionsInTableView(TableView&) {
  const Record* record = shownRecord();
  // The section count is the plan count, so indexPath.section is the plan index throughout this
  // class.
  return record ? trip::TransitPlanSet::fromRecord(*record).count : 0;
}

// With a null cell this only measures, which is how heightForRowAtIndexPath gets the same height
// that cellForRowAtIndexPath lays out.
double PlaningListViewController::layoutRow(platform::ui::TableViewCell* cell, int plan) const {
  const Record* record = shownRecord();
  std::string title, detail, later;
  if (record) {
    const auto plans = trip::TransitPlanSet::fromRecord(*record);
    // A plan index missing from the summaries leaves every text empty, and the row still gets one
    // title line and a detail line.
    if (auto it = plans.summaries.find(plan); it != plans.summaries.end()) {
      const auto& summary = it->second;
      title = planparts::transitTitle(summary.title);
      detail = fmt::format("{}{}{}{}{}{}", localized("About "), summary.distance, localized("km"), " | ", summary.stops,
                           localized(" stops"));
      // A walk goes at any hour: only a plan that rides a bus waits for the first one.
      if (plans.laterTime && !summary.title.empty()) later = planparts::laterBusesNote(*plans.laterTime);
    }
  }
  const double line = platform::render::measureText(" ", kTitleFont).height;
  platform::render::TextLayout measured(title, kTitleFont, Color::black(), 260, 0,
                                        platform::render::TextAlignment::Left, platform::render::LineBreak::CharWrap);
  // The title is measured at 260 wide with its height capped at 600, then rounded up to whole
  // lines; the epsilon keeps an exact multiple from gaining a line. For example, a 21.5 line with
  // a 43.0 measured height gives 2 lines, and an empty title still gets 1.
  const double lines = std::max(1.0, std::ceil(std::min(measured.size().height, 600.0) / line - 1e-9));
  const platform::base::Rect titleFrame{11, 11, std::min(measured.size().width, 260.0), line * lines};
  // At least one whole line of its font, so that nothing of the text is cut.
  const double detailHeight = std::max(15.0, platform::render::measureText(" ", kDetailFont).height);
  const platform::base::Rect detailFrame{11, titleFrame.maxY() + 5, 200, detailHeight};
  // The later-buses frame has zero height when there is no note.
  const platform::base::Rect laterFrame{11, detailFrame.maxY() + 5, 260, later.empty() ? 0 : detailHeight};
  if (cell) {
    auto titleLabel = std::dynamic_pointer_cast<platform::ui::Label>(cell->contentView()->viewWithTag(kTitleTag));
    auto detailLabel = std::dynamic_pointer_cast<platform::ui::Label>(cell->contentView()->viewWithTag(kDetailTag));
    auto laterLabel = std::dynamic_pointer_cast<platform::ui::Label>(cell->contentView()->viewWithTag(kLaterTag));
    if (titleLabel) {
      titleLabel->setText(title);
      titleLabel->setNumberOfLines(0);
      titleLabel->setFrame(titleFrame);
    }
    if (detailLabel) {
      detailLabel->setText(detail);
      detailLabel->setFrame(detailFrame);
    }
    if (laterLabel) {
      laterLabel->setText(later);
      laterLabel->setFrame(laterFrame);
      laterLabel->setHidden(later.empty());
    }
  }
  // For example, take a 20-high one-line title and an 18-high detail line. The title spans 11 to
  // 31 and the detail 36 to 54, giving a 65 row. With a later-buses note spanning 59 to 77, the
  // row is 88.
  return (later.empty() ? detailFrame.maxY() : laterFrame.maxY()) + 11;
}

std::shared_ptr<platform::ui::TableViewCell> PlaningListViewController::cellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath) {
  const std::string identifier = storeKey(m_iLineMark);
  // Cells are reused per tab key. The three labels are created only for a new cell, and layoutRow
  // finds them again by tag.
  auto cell = table.dequeueReusableCellWithIdentifier(identifier);
  if (!cell) {
    cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, identifier);
    CornerRadius::setCornerRadius(*cell, 3.0);
    CornerRadius::setBorderWidth(*cell, 1.0);
    CornerRadius::setBorderColor(*cell, Color{0.91, 0.91, 0.91, 1});
    // These starting frames are replaced by layoutRow on every use.
    auto title = platform::ui::makeView<platform::ui::Label>(platform::base::Rect{11, 11, 260, 20});
    title->setTag(kTitleTag);
    title->setFont(kTitleFont);
    title->setBackgroundColor(Color::clear());
    auto detail = platform::ui::makeView<platform::ui::Label>(platform::base::Rect{11, 36, 200, 15});
    detail->setTag(kDetailTag);
    detail->setFont(kDetailFont);
    detail->setTextColor(UICustomColor::hexStringToColor("646363", 1.0));
    detail->setBackgroundColor(Color::clear());
    auto later = platform::ui::makeView<platform::ui::Label>(platform::base::Rect{11, 56, 260, 15});
    later->setTag(kLaterTag);
    later->setFont(kDetailFont);
    later->setTextColor(planparts::laterBusesColor());
    later->setBackgroundColor(Color::clear());
    cell->contentView()->addSubview(title);
    cell->contentView()->addSubview(detail);
    cell->contentView()->addSubview(later);
  }
  layoutRow(cell.get(), indexPath.section);
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  cell->setAccessoryType(platform::ui::TableViewCellAccessoryType::DisclosureIndicator);
  return cell;
}

double PlaningListViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  return layoutRow(nullptr, indexPath.section);
}

void PlaningListViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  pushToDeatilsPage(handOff(indexPath.section), indexPath.section);
}

Record PlaningListViewController::handOff(int plan) const {
  const Record* record = shownRecord();
  // With no record stored for the chosen tab, the details screen is handed an empty object.
  if (!record) return Record::object();
  return trip::TransitPlanSet::handOff(*record, plan, trip::TripPlace::fromRecord(*m_pStartPoi),
                                       trip::TripPlace::fromRecord(*m_pEndPoi));
}

void PlaningListViewController::pushToDeatilsPage(const Record& plan, int row) {
  // Each tap makes a new details screen and passes on the list's road-picking mode, which that
  // screen forwards to the favourite-road picker.
  auto details = std::make_shared<PlanDetailsViewController>();
  details->getPlanningData(plan, row);
  details->setRoadPickingMode(roadPickingMode_);
  if (auto nav = navigationController()) nav->pushViewController(details, true);
}
