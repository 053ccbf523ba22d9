/*
 * Shows the driving plans between two places for three options, Shortest, Cheapest and Fastest (1
 * to 3), and opens the map, the favourite-road picker and the parking map from them. search sets
 * the keywords and both ends and asks the map base for plans. The answer arrives as
 * kNoticeRoloadPlanList, and noticeReloadPlanList files it in plans_ under the option that was
 * asked for. The table reads whichOpt's list, one section per plan, with selectIndex marking the
 * one open plan. The observer is dropped while another screen covers this one and added again on
 * return, and an interrupted search is asked again then.
 */
#include "src/trip/ByCarDetailViewController.h"

#include <fmt/core.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/base/notification_center.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/window.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CommSelectOption.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/roles/CollectionRoadTarget.h"
#include "src/roles/FavoritePlaceTarget.h"
#include "src/trip/ByCarDetailCell.h"
#include "src/trip/PlanScreenParts.h"
#include "src/trip/TripValues.h"

using platform::base::Color;
using platform::base::NotificationCenter;
using platform::base::Record;
using platform::base::Rect;
using platform::render::Font;
using platform::ui::IndexPath;
using platform::ui::Label;
using platform::ui::localized;
using platform::ui::makeView;
using platform::ui::TableView;
using platform::ui::TableViewCell;

namespace {

// The option strip's count; options run 1 to kOptions.
constexpr int kOptions = 3;

// A plan's driving instructions: its steps less the start and the end.
int instructionsOf(int steps) { return std::max(steps - 2, 0); }

// The rows of an open plan: header, start, every instruction, the arrival, end.
int openRowsOf(const Record& plan) { return instructionsOf(trip::DrivingPlan::fromRecord(plan).steps) + 4; }

}  // namespace

// Both place records and the plan store start as empty objects, so the labels and the list read
// nothing before setPlaces and the first answer.
ByCarDetailViewController::ByCarDetailViewController()
    : PathPlanningOfMap(kClassName),
      m_pStartNode(std::make_unique<Record>(Record::object())),
      m_pEndNode(std::make_unique<Record>(Record::object())),
      plans_(std::make_unique<Record>(Record::object())),
      waitOverlay_(std::make_unique<WaitOverlay>()) {
  outlets().bind("n_pLocationLab", n_pLocationLab);
  outlets().bind("m_pByCarDetailTab", m_pByCarDetailTab);
  actions().add("getCollection", [this](platform::ui::Object&) { getCollection(); });
  actions().add("pushToParkingViewController", [this](platform::ui::Object&) { pushToParkingViewController(); });
}

ByCarDetailViewController::~ByCarDetailViewController() = default;

// Anything but an object is stored as an empty object, so TripPlace::fromRecord always reads an
// object.
void ByCarDetailViewController::setPlaces(const Record& startPoi, const Record& endPoi) {
  *m_pStartNode = startPoi.is_object() ? startPoi : Record::object();
  *m_pEndNode = endPoi.is_object() ? endPoi : Record::object();
}

std::string ByCarDetailViewController::kilometres(const Record& plan) {
  return trip::DrivingPlan::fromRecord(plan).kilometres();
}

// ---- loading and appearing ----

void ByCarDetailViewController::viewDidLoad() {
  PathPlanningOfMap::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  initNav();
  if (m_pByCarDetailTab) {
    ByCarDetailCell::registerWith(*m_pByCarDetailTab);
    const double width = view()->bounds().size.width;
    m_pByCarDetailTab->setTableFooterView(makeView<platform::ui::View>(Rect{0, 0, width, 0}));
    m_pByCarDetailTab->setTableHeaderView(makeView<platform::ui::View>(Rect{0, 0, width, 1}));
    auto self = sharedAs<ByCarDetailViewController>();
    m_pByCarDetailTab->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    m_pByCarDetailTab->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  }
  if (n_pLocationLab)
    n_pLocationLab->setText(fmt::format("{} → {}", trip::TripPlace::fromRecord(*m_pStartNode).name,
                                        trip::TripPlace::fromRecord(*m_pEndNode).name));
  // The action sits in the screen's own action table, so it holds the screen weakly. It does
  // nothing once the screen is gone or when the sender is not the option strip.
  std::weak_ptr<ByCarDetailViewController> weak = sharedAs<ByCarDetailViewController>();
  actions().add("targetOptionEvent", [weak](platform::ui::Object& sender) {
    auto self = weak.lock();
    auto* strip = dynamic_cast<CommSelectOption*>(&sender);
    if (self && strip) self->targetOptionEvent(strip->selectedText());
  });
  m_pCommSelectOption = CommSelectOption::initWihtUI(
      sharedAs<ViewController>(), 0, {localized("Shortest"), localized("Cheapest"), localized("Fastest")}, 125.0f);
  m_pCommSelectOption->setPSender(std::static_pointer_cast<platform::ui::NibOwner>(sharedAs<ViewController>()));
  m_pCommSelectOption->setPSel("targetOptionEvent");
  searchTime();
  observePlans();
}

void ByCarDetailViewController::initNav() {
  std::weak_ptr<ByCarDetailViewController> weak = sharedAs<ByCarDetailViewController>();
  planparts::initPlanNav(*this, [weak] {
    if (auto self = weak.lock()) self->gotomap();
  });
}

void ByCarDetailViewController::viewWillAppear(bool animated) {
  if (auto nav = navigationController()) UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
  PathPlanningOfMap::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  // Added again on each appearance because viewWillDisappear drops it.
  observePlans();
  if (searchInterrupted_) {
    searchInterrupted_ = false;
    search(searchingOpt_);
  }
}

// A search still running when another screen comes over this one (Map,
// parking, the login page) answers nobody: the search client lets go of the
// screen. The overlay goes with it, and the search is asked again on return.
void ByCarDetailViewController::viewWillDisappear(bool animated) {
  NotificationCenter::defaultCenter().removeObserver(this, kNoticeRoloadPlanList);
  if (waitOverlay_->isShowing()) {
    searchInterrupted_ = true;
    waitOverlay_->hide();
  }
  PathPlanningOfMap::viewWillDisappear(animated);
}

void ByCarDetailViewController::observePlans() {
  auto& center = NotificationCenter::defaultCenter();
  // Removing first leaves a single observer even though viewDidLoad and viewWillAppear both add
  // one.
  center.removeObserver(this, kNoticeRoloadPlanList);
  std::weak_ptr<ByCarDetailViewController> weak = sharedAs<ByCarDetailViewController>();
  center.addObserver(
      kNoticeRoloadPlanList,
      [weak](const platform::base::Notification& n) {
        // any_cast gives null when the notice carries no Record, as after a failed search;
        // noticeReloadPlanList then only hides the overlay.
        if (auto self = weak.lock()) self->noticeReloadPlanList(std::any_cast<Record>(&n.object));
      },
      std::weak_ptr<const void>(weak));
}

// ---- searches ----

void ByCarDetailViewController::searchTime() {
  // whichOpt is set before the search, so the table shows the Shortest list when its answer comes
  // in.
  whichOpt = 1;
  search(1);
}

void ByCarDetailViewController::search(int option) {
  // The overlay stays up until noticeReloadPlanList hides it, whatever the answer.
  waitOverlay_->show(view());
  const auto start = trip::TripPlace::fromRecord(*m_pStartNode);
  const std::string& city = start.city;
  // Cheapest (2) asks for strategy "1" and Fastest (3) for "0", both with the start's city instead
  // of keywords.
  if (option == 1)
    // Shortest is the strategy ranked by distance.
    setM_pKeyWordsDic({{"method", "2"}, {"keyWords", m_pCityNameStr}, {"strategy", "2"}});
  else
    setM_pKeyWordsDic({{"cityName", city}, {"strategy", option == 2 ? "1" : "0"}});
  setStartCoordinate(start.location);
  setDestinationCoordinate(trip::TripPlace::fromRecord(*m_pEndNode).location);
  clearRoute();
  // Kept so the answer is filed under the option it was asked for, even if the user switches while
  // it runs, and so viewWillAppear can repeat it.
  searchingOpt_ = option;
  searchTypeAction(kDrivingPlans);
}

void ByCarDetailViewController::targetOptionEvent(const std::string& index) {
  // The strip's selected text is a zero-based index: "1" gives option 2, Cheapest. Text that is
  // not a number reads as 0 and picks Shortest; anything outside 1 to kOptions is ignored.
  const int option = std::atoi(index.c_str()) + 1;
  if (option < 1 || option > kOptions) return;
  whichOpt = option;
  selectIndex.reset();
  auto stored = [&](const char* key) {
    return plans_->contains(key) && (*plans_)[key].is_array() && !(*plans_)[key].empty();
  };
  // Once non-empty Cheapest and Fastest lists are both held, a switch only redraws from plans_;
  // until then the chosen option is searched.
  if (stored("2") && stored("3")) {
    if (m_pByCarDetailTab) m_pByCarDetailTab->reloadData();
  } else {
    search(option);
  }
  if (m_pByCarDetailTab) m_pByCarDetailTab->setContentOffset({0, 0}, true);
}

void ByCarDetailViewController::noticeReloadPlanList(const Record* plans) {
  // A non-array answer keeps what was stored, but the overlay is hidden in every case.
  if (plans && plans->is_array()) {
    (*plans_)[std::to_string(searchingOpt_)] = *plans;
    if (m_pByCarDetailTab) m_pByCarDetailTab->reloadData();
  }
  waitOverlay_->hide();
}

// ---- the list ----

const Record& ByCarDetailViewController::shownPlans() const {
  // A missing or non-array entry yields one shared empty array, so callers can always take a
  // reference and its size.
  static const Record none = Record::array();
  auto it = plans_->find(std::to_string(whichOpt));
  return it != plans_->end() && it->is_array() ? *it : none;
}

const Record* ByCarDetailViewController::chosenPlan(int* index) const {
  const Record& plans = shownPlans();
  // The open plan if it is in range, else the first: with selectIndex 4 and three plans, plan 0.
  // An empty list gives null and leaves *index untouched.
  const int i = selectIndex && *selectIndex < int(plans.size()) ? *selectIndex : 0;
  if (size_t(i) >= plans.size()) return nullptr;
  if (index) *index = i;
  return &plans[size_t(i)];
}

int ByCarDetailViewController::numberOfSectionsInTableView(TableView&) { return int(shownPlans().size()); }

int ByCarDetailViewController::numberOfRowsInSection(TableView&, int section) {
  const Record& plans = shownPlans();
  // A folded plan shows only its header; the open one shows openRowsOf rows.
  if (!selectIndex || *selectIndex != section || size_t(section) >= plans.size()) return 1;
  return openRowsOf(plans[size_t(section)]);
}

// Builds a new row each time and sets h to its height. heightForRowAtIndexPath calls it as well,
// so heights and drawn rows agree.
std::shared_ptr<TableViewCell> ByCarDetailViewController::instructionCell(const Record& plan, int row, double& h) {
  auto cell = std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Default, "time");
  const auto driving = trip::DrivingPlan::fromRecord(plan);
  // The last instruction is the last leg to the end: it keeps its row, and
  // the arrival follows it, so the listed legs add up to the plan.
  const int count = instructionsOf(driving.steps);
  // With 5 steps, count is 3: row 1 is the start, rows 2 to 4 are the instructions numbered 1) to
  // 3), row 5 is the arrival numbered 4, and row 6 is the end. That makes 7 rows, as openRowsOf
  // gives.
  const int arrivalRow = count + 2, endRow = count + 3;
  const double width = screenWidth();
  if (row == 1 || row == endRow) {
    const bool start = row == 1;
    auto badge = makeView<Label>(Rect{5, 15, 33, 20});
    badge->setFont(Font::boldSystem(14));
    badge->setTextColor(Color::white());
    badge->setTextAlignment(platform::render::TextAlignment::Center);
    badge->setText(start ? "起点" : "终点");
    badge->setBackgroundColor(start ? Color::rgba(0, 160, 236) : Color::rgba(255, 43, 102));
    auto name = makeView<Label>(Rect{45, 0, 260, 49});
    name->setBackgroundColor(Color::clear());
    name->setFont(Font::boldSystem(17));
    name->setTextColor(Color::rgba(90, 90, 90));
    name->setText(trip::TripPlace::fromRecord(start ? *m_pStartNode : *m_pEndNode).name);
    cell->contentView()->addSubview(badge);
    cell->contentView()->addSubview(name);
    h = 49;
  } else {
    const auto& instructions = driving.instructions;
    std::string text;
    if (row == arrivalRow)
      text = fmt::format("{}{}", row - 1, localized("Reach the end"));
    else if (size_t(row - 2) < instructions.size())
      text = fmt::format("{}） {}", row - 1, instructions[size_t(row - 2)]);
    const Font font = Font::boldSystem(15);
    double labelHeight = 0, labelWidth = 0;
    // A row with no instruction gets empty text, a zero-size label and a height of 36.
    if (!text.empty()) {
      const double line = platform::render::measureText(" ", font).height;
      platform::render::TextLayout measured(text, font, Color::black(), width - 50, 0,
                                            platform::render::TextAlignment::Left,
                                            platform::render::LineBreak::CharWrap);
      // The measured height, capped at 600, is rounded up to whole lines, with at least one kept.
      // The tiny subtraction keeps an exact two lines (36 at an 18-high line) from becoming three.
      const double lines = std::ceil(std::min(measured.size().height, 600.0) / line - 1e-9);
      labelHeight = line * std::max(1.0, lines);
      labelWidth = measured.size().width;
    }
    auto label = makeView<Label>(Rect{11, 15, labelWidth, labelHeight});
    label->setBackgroundColor(Color::clear());
    label->setFont(font);
    label->setTextColor(Color::rgba(89, 89, 89));
    label->setNumberOfLines(0);
    label->setLineBreakMode(platform::render::LineBreak::CharWrap);
    label->setText(text);
    cell->contentView()->addSubview(label);
    // The 36 leaves 15 above the label and 21 below it.
    h = labelHeight + 36;
  }
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  return cell;
}

std::shared_ptr<TableViewCell> ByCarDetailViewController::cellForRowAtIndexPath(TableView& table,
                                                                                const IndexPath& indexPath) {
  const Record& plans = shownPlans();
  if (size_t(indexPath.section) >= plans.size()) return std::make_shared<TableViewCell>();
  const Record& plan = plans[size_t(indexPath.section)];
  // Start, instruction, arrival and end rows are built fresh and never reused.
  if (indexPath.row > 0) {
    double h = 0;
    return instructionCell(plan, indexPath.row, h);
  }
  auto cell = std::dynamic_pointer_cast<ByCarDetailCell>(table.dequeueReusableCellWithIdentifier("ByCarDetailCell"));
  // Without a factory from the interface file, a directly made cell may have null parts, which the
  // checks below allow.
  if (!cell) cell = std::make_shared<ByCarDetailCell>();
  if (cell->_PlanNameLab) cell->_PlanNameLab->setText(fmt::format(kPlanNameFormat, indexPath.section + 1));
  if (cell->_detailsLab) {
    const auto driving = trip::DrivingPlan::fromRecord(plan);
    cell->_detailsLab->setText(fmt::format("{} | {} {}", driving.time, driving.kilometres(), localized("km")));
  }
  const bool open = selectIndex && *selectIndex == indexPath.section;
  if (cell->_iconImg)
    cell->_iconImg->setImage(open ? platform::render::imageNamed("customm_iconHigh") : cell->foldedIcon);
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  return cell;
}

double ByCarDetailViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  // Headers are 50 high; every other row builds its cell to learn its height.
  if (indexPath.row == 0) return 50;
  const Record& plans = shownPlans();
  if (size_t(indexPath.section) >= plans.size()) return 0;
  double h = 0;
  instructionCell(plans[size_t(indexPath.section)], indexPath.row, h);
  return h;
}

void ByCarDetailViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  const int section = indexPath.section;
  // Tapping a folded plan opens it and closes any other, and tapping the open one folds it. When
  // another plan was open, the table is redrawn once with nothing open before the new plan opens.
  if (!selectIndex) {
    selectIndex = section;
  } else if (*selectIndex == section) {
    selectIndex.reset();
  } else {
    selectIndex.reset();
    table.reloadData();
    selectIndex = section;
  }
  table.reloadData();
  table.setContentOffset({0, 0});
}

// ---- map, favourite roads, parking ----

void ByCarDetailViewController::gotomap() {
  // Shows the open plan, or the first, on the map, with selectoption set to that plan's index. An
  // empty list opens nothing.
  int index = 0;
  const Record* plan = chosenPlan(&index);
  if (!plan) return;  // nothing to show
  Record request = {{"method", "searchdrive"}, {"selectoption", index}};
  if (auto result = trip::DrivingPlan::fromRecord(*plan).mapResult) request["MapPlanResult"] = *result;
  planparts::openShowInMap(*this, request, trip::TripPlace::fromRecord(*m_pStartNode).location,
                           trip::TripPlace::fromRecord(*m_pEndNode).location);
}

void ByCarDetailViewController::getCollection() {
  if (!ExamplesOfobjects::getUserLogin()) {
    ExamplesOfobjects::LoginPageMehtod(sharedAs<ViewController>());
    return;
  }
  const Record& plans = shownPlans();
  if (plans.empty()) return;  // nothing to pick roads from
  // Roads are read only when the first plan carries them, and then the chosen plan must carry them
  // too.
  if (!trip::DrivingPlan::fromRecord(plans[0]).roads) return;
  const Record* plan = chosenPlan();
  const auto roads = plan ? trip::DrivingPlan::fromRecord(*plan).roads : nullptr;
  if (!roads) return;
  // kSaveFavourites makes the picker save the ticked roads as favourite roads on the server.
  planparts::showRoadPicker(n_pCollectionRoadViewController, *roads, CollectionRoadTarget::kSaveFavourites);
}

void ByCarDetailViewController::pushToParkingViewController() {
  auto screen = ScreenRegistry::shared().create("ParkingViewController");
  // Null when the parking screen is not registered or does not implement FavoritePlaceTarget;
  // nothing opens then.
  auto parking = std::dynamic_pointer_cast<FavoritePlaceTarget>(screen);
  if (!parking) return;
  const auto end = trip::TripPlace::fromRecord(*m_pEndNode);
  // The end place as "fromParkingLocationSearch,<lat>,<lon>,<name>,". {:f} writes six decimals, so
  // a latitude of 30.246 becomes 30.246000.
  parking->setM_pRecodeStr(
      fmt::format("fromParkingLocationSearch,{:f},{:f},{},", end.location.latitude, end.location.longitude, end.name));
  if (auto nav = navigationController()) nav->pushViewController(screen, true);
}
