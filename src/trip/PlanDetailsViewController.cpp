/*
 * Shows one transit plan as a table: section 0 is a summary row; section 1 is the start row, then
 * the legs (walks on odd rows, rides on even rows), then the end row. getPlanningData must run
 * before the view loads, since every row method reads plan_ and totalRows_. On load a bicycle ride
 * is asked for each walk leg, and each matching reply lands in bicycleLegs_ and reloads the table.
 * A tap on a walk row pushes the walking map. A tap on a bus row folds or unfolds its stops
 * through selectIndex and openStations_. Both the cell and height callbacks build rows through
 * buildCell.
 */
#include "src/trip/PlanDetailsViewController.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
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
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/DetailButton.h"
#include "src/Utility/Customm/Widgets/DetailTextView.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/roles/BusLineRole.h"
#include "src/roles/CollectionRoadTarget.h"
#include "src/trip/PlanScreenParts.h"
#include "src/trip/TripValues.h"
#include "src/trip/WalkMapViewController.h"

using platform::base::Color;
using platform::base::NotificationCenter;
using platform::base::Record;
using platform::base::Rect;
using platform::base::textOf;
using platform::render::Font;
using platform::ui::ImageView;
using platform::ui::IndexPath;
using platform::ui::Label;
using platform::ui::localized;
using platform::ui::makeView;
using platform::ui::TableView;
using platform::ui::TableViewCell;

namespace {

const Color kBicycleBlue = Color::rgba(101, 156, 212);
const Color kLineGrey = Color::rgba(165, 165, 165);
const Color kStopGrey = Color::rgba(132, 132, 132);
const Color kTimelineGrey = Color::rgba(113, 113, 113);
const Color kSummaryGrey = Color::rgba(140, 140, 140);
const Color kStartGreen = Color::rgba(42, 179, 72);
const Color kEndRed = Color::rgba(255, 0, 25);
const Color kBoardBlue = Color::rgba(0, 160, 236);
const Color kAlightRed = Color::rgba(218, 81, 85);

// Adds an image view to the cell's content view; a tag of 0 leaves the view's tag unset.
std::shared_ptr<ImageView> imageAt(TableViewCell& cell, const Rect& frame, const char* image, int tag = 0) {
  auto view = makeView<ImageView>(frame);
  view->setImage(platform::render::imageNamed(image));
  if (tag) view->setTag(tag);
  cell.contentView()->addSubview(view);
  return view;
}

std::shared_ptr<Label> labelAt(TableViewCell& cell, const Rect& frame, const std::string& text, const Font& font,
                               const Color& color, int tag = 0) {
  auto label = makeView<Label>(frame);
  label->setText(text);
  label->setFont(font);
  label->setTextColor(color);
  label->setBackgroundColor(Color::clear());
  if (tag) label->setTag(tag);
  cell.contentView()->addSubview(label);
  return label;
}

// A coloured badge ("Start", "上车", …).
std::shared_ptr<Label> badgeAt(TableViewCell& cell, const Rect& frame, const std::string& text, double size,
                               const Color& background, int tag = 0) {
  auto badge = labelAt(cell, frame, text, Font::system(size), Color::white(), tag);
  badge->setBackgroundColor(background);
  badge->setTextAlignment(platform::render::TextAlignment::Center);
  return badge;
}

// Fixed notation with six decimals, e.g. 116.4 gives "116.400000", for the bicycle request's
// coordinate texts.
std::string degreesText(double degrees) { return fmt::format("{:f}", degrees); }

}  // namespace

// The plan record starts as an empty object, so getPlanningData and the request builders always
// have an object to read.
PlanDetailsViewController::PlanDetailsViewController()
    : BasicViewController(kClassName), m_pLocationDataDic(std::make_unique<Record>(Record::object())) {
  outlets().bind("resultTable", resultTable);
  actions().add("getCollection", [this](platform::ui::Object&) { getCollection(); });
}

// Drops every observation this page still holds, including the remove-details notice that
// getCollection may have added.
PlanDetailsViewController::~PlanDetailsViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

// The option is kept for gotomap's "selectoption".
void PlanDetailsViewController::getPlanningData(const Record& plan, int option) {
  m_iMarkSelect = option;
  *m_pLocationDataDic = plan.is_object() ? plan : Record::object();
  plan_ = trip::TransitPlan::fromRecord(*m_pLocationDataDic);
  // Two rows are added for start and end: 3 legs give 5 rows, 0 start, 1 walk, 2 bus, 3 walk, 4
  // end.
  totalRows_ = int(plan_.legs.size()) + 2;
}

// ---- loading ----

void PlanDetailsViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(Color::rgba(228, 228, 228));
  initNav();
  initList();
  routePlan();
}

void PlanDetailsViewController::initNav() {
  // The handler captures the page weakly, so it does not own the page and does nothing once the
  // page is gone.
  std::weak_ptr<PlanDetailsViewController> weak = sharedAs<PlanDetailsViewController>();
  planparts::initPlanNav(*this, [weak] {
    if (auto self = weak.lock()) self->gotomap();
  });
}

void PlanDetailsViewController::initList() {
  // An unbound outlet leaves the page without a table; every later table call checks for it.
  if (!resultTable) return;
  auto self = sharedAs<PlanDetailsViewController>();
  resultTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
  resultTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  const double width = resultTable->frame().size.width;
  resultTable->setTableHeaderView(makeView<platform::ui::View>(Rect{0, 0, width, 1}));
  resultTable->setTableFooterView(makeView<platform::ui::View>(Rect{0, 0, width, 1}));
}

void PlanDetailsViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  // Only the remove-details notice is dropped here, so a page pushed on top does not make this one
  // pop to root; the destructor drops the rest.
  NotificationCenter::defaultCenter().removeObserver(this, kNoticeRemoveDetailsPage);
}

// ---- the plan's parts ----

std::string PlanDetailsViewController::legText(int legKey) const {
  // Out-of-range keys give "", e.g. row 0 asks for key -1.
  return legKey >= 0 && legKey < int(plan_.legs.size()) ? plan_.legs[std::size_t(legKey)] : "";
}

// A walk leg's text has two parts split by ';': the first walk row (row 1) shows the part before
// it, later walk rows the part after.
PlanDetailsViewController::WalkRow PlanDetailsViewController::walkRow(int row) const {
  const std::string text = legText(row - 1);
  const size_t cut = text.find(';');
  if (cut == std::string::npos) return {text};  // a leg of the other kind, shown as it is
  const Record* segment = plan_.walkSegment(row - 1);
  const auto walk = trip::WalkLeg::fromRecord(segment ? *segment : Record::object());
  WalkRow out;
  // A walk can be drawn only when its segment exists and its two ends differ in latitude or
  // longitude.
  out.walkable = segment && (walk.origin.latitude != walk.destination.latitude ||
                             walk.origin.longitude != walk.destination.longitude);
  // Between two rides (a bus row follows) a walk of no length is a change at the same stop.
  const bool betweenRides = row > 1 && row + 1 < totalRows_ - 1;
  if (betweenRides && !out.walkable && walk.metres == 0) {
    out.sameStop = true;
    out.text = localized(kSameStopKey);
    return out;
  }
  out.text = row == 1 ? text.substr(0, cut) : text.substr(cut + 1);
  // A walk without instructions (across the road from one stop to the other) says its length.
  if (out.text.empty()) out.text = segment ? fmt::format("步行{}米", walk.metres) : text.substr(0, cut);
  return out;
}

// Null until a reply for that leg key has passed takeBicycleReply.
const Record* PlanDetailsViewController::bicycleOf(const std::string& legKey) const {
  auto it = bicycleLegs_.find(legKey);
  return it == bicycleLegs_.end() ? nullptr : &it->second;
}

// ---- bicycle alternatives ----

void PlanDetailsViewController::routePlan() {
  // Legs are asked at even indices 0, 2, 4…, the walks on rows 1, 3, 5…; 5 legs give three
  // requests, and fewer than 0 rows are clamped to none.
  const unsigned long legs = static_cast<unsigned long>(std::max(0, totalRows_ - 2));
  for (unsigned long k = 0; k < legs; k += 2) askBicycleLine(k);
}

void PlanDetailsViewController::askBicycleLine(unsigned long leg) {
  const std::string key = std::to_string(leg);
  // A leg with no walk segment is still asked, with the values WalkLeg reads from an empty record.
  const Record* found = plan_.walkSegment(long(leg));
  const auto walking = trip::WalkLeg::fromRecord(found ? *found : Record::object());
  // "id" carries the leg key, and takeBicycleReply checks it, so replies arriving out of order
  // land on their own leg.
  Record parameters = {{"id", key},
                       {"startPointLng", degreesText(walking.origin.longitude)},
                       {"startPointLat", degreesText(walking.origin.latitude)},
                       {"endPointLng", degreesText(walking.destination.longitude)},
                       {"endPointLat", degreesText(walking.destination.latitude)},
                       {"mapApiType", "2"}};
  if (walking.firstRoad) parameters["startPointName"] = *walking.firstRoad;
  if (walking.lastRoad) parameters["endPointName"] = *walking.lastRoad;
  // The reply callback holds the page weakly: a reply after the page is gone is dropped.
  std::weak_ptr<PlanDetailsViewController> weak = sharedAs<PlanDetailsViewController>();
  Account::postRequestInfo(parameters, appConfig().getBicyclePlanQuery(),
                           [weak, key](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->takeBicycleReply(key, reply, error);
                           });
}

void PlanDetailsViewController::takeBicycleReply(const std::string& legKey, const Record& reply,
                                                 const platform::net::Error& error) {
  // Whatever reply comes is looked at: only a drawable answer to this leg counts.
  if (!showReply(ReplyOutcome::of(reply, error), nullptr, ReplyShows::anyAnswer(ReplyShow::nothing()))) return;
  // Only the answer to this leg's own question, with points that can be drawn.
  const auto ride = trip::BicycleRide::fromRecord(reply);
  // The ride must parse and answer this very leg, otherwise the reply is not kept.
  if (!ride || ride->id != legKey) return;
  // Kept as it came: the walking map draws the ride from it.
  bicycleLegs_[legKey] = reply;
  // The reload redraws the walk rows, which now read the ride through bicycleOf.
  if (resultTable) resultTable->reloadData();
}

// ---- rows ----

int PlanDetailsViewController::numberOfRowsInSection(TableView&, int section) { return section == 0 ? 1 : totalRows_; }

std::shared_ptr<TableViewCell> PlanDetailsViewController::buildCell(const IndexPath& indexPath) {
  const int r = indexPath.row;
  // Only the selected row with stops loaded counts as open, and it gets its own reuse identifier.
  const bool open = indexPath.section == 1 && selectIndex && *selectIndex == r && !openStations_.empty();
  auto cell = std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Default, open ? "secondCell" : "time");
  double h = 50;
  if (indexPath.section == 0) {
    layoutSummary(*cell, h);
  } else if (r == 0 || r == totalRows_ - 1) {
    layoutEnd(*cell, r == 0, h);
  } else {
    const std::string text = legText(r - 1);
    const bool walkText = text.find(';') != std::string::npos;
    // For an even row r the ride is leg r / 2 − 1: row 2 is ride 0, row 4 ride 1.
    const trip::BusLeg* leg = plan_.busLeg(r / 2 - 1);
    if (r % 2 == 1) {
      // An odd row whose text has no ';' is drawn plain, without walk navigation.
      layoutWalk(*cell, r, walkRow(r), !walkText, h);
    } else if (!walkText && leg) {
      layoutBus(*cell, r, *leg, h);
    } else {
      // An even row that is not a ride is shown as plain text.
      layoutWalk(*cell, r, {text}, true, h);
    }
  }
  // A white ground under the row, and the separator last on top.
  auto ground = makeView<Label>(Rect{0, 0, screenWidth(), h});
  ground->setTag(8888);
  ground->setBackgroundColor(Color::white());
  cell->contentView()->insertSubview(ground, 0);
  if (indexPath.section == 1) {
    auto separator = labelAt(*cell, Rect{30, h - 1, screenWidth() - 40, 1}, "", Font::system(1), kSeparatorGrey, 5555);
    separator->setBackgroundColor(kSeparatorGrey);
  }
  // The row height goes into the cell's frame, which heightForRowAtIndexPath reads back.
  auto frame = cell->frame();
  frame.size.height = h;
  cell->setFrame(frame);
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  return cell;
}

void PlanDetailsViewController::layoutSummary(TableViewCell& cell, double& h) {
  const double width = screenWidth();
  // With untranslated keys, distance 12.3 and 8 stops give "\nAbout 12.3km   | 8 stops" as the
  // second line.
  const std::string second = fmt::format("\n{}{}{}{}| {}{}", localized("About "), plan_.distance, localized("km"),
                                         "   ", plan_.stops, localized(" stops"));
  auto summary = std::make_shared<DetailTextView>();
  summary->setFrame({5, 0, width * 280 / 320, 65});
  summary->setTag(kSummaryTag);
  summary->setBackgroundColor(Color::clear());
  summary->setVerticalAlignment(1);
  // A plan that rides a bus says under its figures when its buses run only from later on.
  const std::string later =
      plan_.laterTime && !plan_.title.empty() ? "\n" + planparts::laterBusesNote(*plan_.laterTime) : "";
  summary->setText(planparts::transitTitle(plan_.title) + second + later, Font::system(17), Color::black());
  summary->setTextFont({second}, Font::system(15), kSummaryGrey);
  if (!later.empty()) summary->setTextFont({later}, Font::system(15), planparts::laterBusesColor());
  summary->setTextNumber();
  cell.contentView()->addSubview(summary);
  // The row ends 15 points under the summary view's frame as it stands after its text is set.
  h = summary->frame().maxY() + 15;
}

void PlanDetailsViewController::layoutEnd(TableViewCell& cell, bool start, double& h) {
  const double width = screenWidth();
  badgeAt(cell, {30, 15, 40, 20}, localized(start ? "Start" : "End"), 15, start ? kStartGreen : kEndRed);
  const std::string& name = start ? plan_.startName : plan_.endName;
  const double nameWidth = width * 230 / 320;
  // An empty name is measured as " ", so the row keeps one line's height instead of zero.
  const double nameHeight =
      platform::render::measureText(name.empty() ? " " : name, Font::system(17), nameWidth).height;
  auto label = labelAt(cell, {75, 10, nameWidth, nameHeight}, name, Font::system(17), Color::black(), kNameTag);
  label->setNumberOfLines(0);
  // Rows are at least 50 high: a name 40 high gives h = 60, and mid = 20 centres the 20-point
  // icon.
  h = std::max(50.0, nameHeight + 20);
  const double mid = (h - 20) / 2;
  imageAt(cell, {5, mid, 20, 20}, start ? "I_PlanStart" : "I_PlanEnd", kIconTag);
  // The start row's line runs from under the icon to the bottom; the end row's runs from the top
  // down to the icon.
  if (start)
    imageAt(cell, {14.5, mid + 20, 1, mid}, "I_PlanXu", 10000);
  else
    imageAt(cell, {14.5, 0, 1, mid}, "I_PlanLine", 9999);
}

void PlanDetailsViewController::layoutWalk(TableViewCell& cell, int row, const WalkRow& walk, bool plain,
                                           double& h) {
  const double width = screenWidth();
  const std::string& shown = walk.text;
  const Font font = Font::system(17);
  // The height of one line of the font, used to count lines and to size the label.
  const double line = platform::render::measureText(" ", font).height;
  platform::render::TextLayout measured(shown, font, Color::black(), width * 180 / 320, 0,
                                        platform::render::TextAlignment::Left, platform::render::LineBreak::CharWrap);
  // The measured height is capped at 600 and rounded up to whole lines, at least 1. The 1e-9 stops
  // float error adding a line: 40.0000000001 / 20 still gives 2.
  const double lines = std::max(1.0, std::ceil(std::min(measured.size().height, 600.0) / line - 1e-9));
  auto label =
      labelAt(cell, {45, (line + 40) / 2, measured.size().width, line * lines}, shown, font, Color::black(), kTextTag);
  label->setNumberOfLines(0);
  label->setLineBreakMode(platform::render::LineBreak::CharWrap);
  const std::string key = std::to_string(row - 1);
  const bool bicycle = !plain && walk.walkable && bicycleOf(key) != nullptr;
  // The hint is always laid out and only hidden, so a walk row is as high with a bicycle ride as
  // without one.
  auto hint = labelAt(cell, {45, label->frame().maxY() + 15, width * 250 / 320, 15}, kBicycleHint, Font::system(11),
                      Color::red(), kHintTag);
  hint->setHidden(!bicycle);
  h = hint->frame().maxY() + 5;
  const double mid = (h - 20) / 2;
  // Only a plain even row, a ride row shown as text, gets the bus icon.
  const bool walkIcon = !plain || row % 2 == 1;
  imageAt(cell, {5, mid, 20, 20}, walk.sameStop ? "I_PlanTransfer" : walkIcon ? "I_PlanWalk" : "I_PlanBus", kIconTag);
  imageAt(cell, {14.5, 0, 1, mid}, "I_PlanXu", 9999);
  imageAt(cell, {14.5, mid + 20, 1, mid}, "I_PlanLine", 10000);
  // Walk navigation only where there is a walk to draw.
  if (plain || !walk.walkable) return;
  // With a ride the location icon and button move left and the button widens from 60 to 80 so that
  // the longer title fits.
  imageAt(cell, {width * (bicycle ? 215 : 230) / 320, mid, 20, 20}, "I_location", 23456);
  auto button = platform::ui::Button::create();
  button->setFrame({width * (bicycle ? 230 : 250) / 320, mid, bicycle ? 80.0 : 60.0, 20});
  button->setTag(kNaviButtonTag);
  button->setTitle(bicycle ? kBicycleTitle : kWalkTitle);
  button->setTitleColor(kBicycleBlue);
  button->setFont(Font::system(14));
  // No action of its own: a tap on it selects the row.
  button->setUserInteractionEnabled(false);
  cell.contentView()->addSubview(button);
}

void PlanDetailsViewController::layoutBus(TableViewCell& cell, int row, const trip::BusLeg& leg, double& h) {
  const double width = screenWidth();
  // d is the extra height of the unfolded stops: 4 stops give d = 90, so h = 230 against 115
  // folded.
  const bool open = selectIndex && *selectIndex == row && !openStations_.empty();
  const size_t n = open ? openStations_.size() : 0;
  const double d = open ? 30.0 * double(n - 1) : 0;
  imageAt(cell, {5, 15, 20, 20}, "I_PlanBus", kIconTag);
  labelAt(cell, {45, 5, width * 200 / 320, 40}, leg.boarding, Font::system(17), Color::black(), kTextTag);
  labelAt(cell, {45, open ? d + 85 : 60, width * 210 / 320, 50}, leg.alighting, Font::system(17), Color::black(),
          kArrivalTag);
  const std::string lineName = leg.line.value_or("");
  const std::string& stops = leg.stops;
  auto button = std::make_shared<DetailButton>();
  button->setFrame({45, 47, width * 200 / 320, 25});
  // pushToBusDetailsPage gets the row back from this tag.
  button->setTag(kLineButtonBase + row);
  button->setBackgroundColor(Color::clear());
  // Drawn from its frame's top-left: the middle alignment's 12-pt drop put the
  // line over the first stop (open) or the arrival stop (closed) below it.
  button->setVerticalAlignment(0);
  button->setText(fmt::format("{}  {}站", lineName, stops), Font::system(13), kLineGrey);
  button->setKeyWordTextArray({lineName}, Font::system(13), Color::red());
  std::weak_ptr<PlanDetailsViewController> weak = sharedAs<PlanDetailsViewController>();
  const int tag = kLineButtonBase + row;
  button->addTarget(
      weak,
      [weak, tag](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->pushToBusDetailsPage(tag);
      },
      platform::ui::ControlEvent::TouchUpInside);
  cell.contentView()->addSubview(button);
  badgeAt(cell, {width * 260 / 320, 18, 40, 20}, "上车", 14, open ? kStartGreen : kBoardBlue);
  badgeAt(cell, {width * 260 / 320, open ? d + 88 : 75, 40, 20}, "下车", 14, kAlightRed, kGetOffTag);
  // Down on the open leg, sideways on a closed one, as the driving details' plans.
  if (open)
    imageAt(cell, {width - 48, 50, 16, 16}, "customm_iconHigh");
  else
    imageAt(cell, {width * 272 / 320, 50, 16, 16}, "customm_iconFolded");
  // A stop's name keeps one whole line of its font (the rows stay 30 apart).
  const double stopHeight = std::max(15.0, platform::render::measureText(" ", Font::system(15)).height);
  for (size_t i = 0; i < n; ++i) {
    // Stops are drawn 30 apart from y = 71; the last one gets the short 10-point image instead of
    // the 30-point one.
    const double y = 71 + 30.0 * double(i);
    const bool last = i + 1 == n;
    imageAt(cell, {52, y + 4, 10, last ? 10.0 : 30.0}, last ? "I_PlanSecondDown" : "I_PlanSecondUp");
    labelAt(cell, {67, y, width * 240 / 320, stopHeight}, openStations_[i], Font::system(15), kStopGrey);
  }
  h = open ? d + 140 : 115;
  imageAt(cell, {14.5, 0, 1, 15}, "I_PlanLine", 9999);
  auto rail = labelAt(cell, {14.5, 35, 1, open ? d + 65 : 35}, "", Font::system(1), kTimelineGrey, 6767);
  rail->setBackgroundColor(kTimelineGrey);
  // Only the last ride row (row totalRows_ − 3, before the final walk and the end) gets the bus
  // icon at its get-off stop; earlier rides get the transfer icon.
  imageAt(cell, {5, open ? d + 100 : 73, 20, 20}, row == totalRows_ - 3 ? "I_PlanBus" : "I_PlanTransfer",
          kGetOffIconTag);
  imageAt(cell, {14.5, open ? d + 123 : 93, 1, open ? h - 93 - d : h - 93}, "I_PlanXu", 10000);
}

std::shared_ptr<TableViewCell> PlanDetailsViewController::cellForRowAtIndexPath(TableView&,
                                                                                const IndexPath& indexPath) {
  return buildCell(indexPath);
}

// The whole cell is built again just to read its height, so each row's layout runs once for the
// height and once for the cell.
double PlanDetailsViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  return buildCell(indexPath)->frame().size.height;
}

// ---- taps ----

void PlanDetailsViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  const int r = indexPath.row;
  // Section 0 and the start and end rows do nothing when tapped.
  if (indexPath.section != 1 || r == 0 || r >= totalRows_ - 1) return;
  const std::string text = legText(r - 1);
  const bool walkText = text.find(';') != std::string::npos;
  if (r % 2 == 1) {
    // A leg of the other kind, or no walk to draw: the map would open empty.
    if (!walkText || !walkRow(r).walkable) return;
    // walkable is true only when the segment exists, so walkSegment here is not null.
    Record search = {{"MapRoute", *plan_.walkSegment(r - 1)}};
    // The bicycle ride, when one has arrived, goes to the walking map with the walk.
    if (const Record* bicycle = bicycleOf(std::to_string(r - 1))) search["bicycle"] = *bicycle;
    walkMap(search);
    return;
  }
  // Only a real ride row folds or unfolds; a text-only even row does nothing.
  if (walkText || !plan_.busLeg(r / 2 - 1)) return;
  table.deselectRowAtIndexPath(indexPath, true);
  const IndexPath rowPath{1, r};
  if (!selectIndex) {
    selectIndex = r;
    askMapBusLineData(r);
  } else if (*selectIndex == r) {
    selectIndex.reset();
    table.reloadRowsAtIndexPaths({rowPath}, platform::ui::TableViewRowAnimation::Automatic);
  } else {
    const IndexPath previous{1, *selectIndex};
    // selectIndex is cleared before the old row reloads, so that row draws folded, then set to the
    // new row before it reloads open.
    selectIndex.reset();
    table.reloadRowsAtIndexPaths({previous}, platform::ui::TableViewRowAnimation::Automatic);
    selectIndex = r;
    askMapBusLineData(r);
    table.reloadRowsAtIndexPaths({rowPath}, platform::ui::TableViewRowAnimation::Automatic);
  }
  table.scrollToRowAtIndexPath(rowPath, platform::ui::TableViewScrollPosition::None, true);
}

void PlanDetailsViewController::askMapBusLineData(int row) {
  const trip::BusLeg* leg = plan_.busLeg(row / 2 - 1);
  // The stops of one ride at a time; only the row in selectIndex draws them.
  openStations_ = leg ? leg->stations : std::vector<std::string>{};
  if (!openStations_.empty()) {
    if (resultTable)
      resultTable->reloadRowsAtIndexPaths({IndexPath{1, row}}, platform::ui::TableViewRowAnimation::Automatic);
  } else {
    // A ride with no stops listed shows a text and leaves the row folded, since open needs stops.
    showTextOnly(*this, AlertText::asIs(kOneStopText));
  }
}

void PlanDetailsViewController::pushToBusDetailsPage(int buttonTag) {
  // Tag to row to ride: kLineButtonBase + 4 is row 4, which is ride 1.
  const trip::BusLeg* leg = plan_.busLeg((buttonTag - kLineButtonBase) / 2 - 1);
  if (!leg || !leg->line) return;
  auto screen = ScreenRegistry::shared().create("RealBusTimeViewController");
  auto line = std::dynamic_pointer_cast<BusLineRole>(screen);
  if (!line) return;  // the arrivals are not built into this app
  line->setBusBaseMsgDic({{"busLineName", *leg->line}});
  if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void PlanDetailsViewController::walkMap(const Record& search) {
  auto screen = std::make_shared<WalkMapViewController>();
  screen->setM_pSearchData(search);
  if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void PlanDetailsViewController::gotomap() {
  // The option handed over by getPlanningData goes with the map request, together with the map's
  // own plan result when the plan has one.
  Record request = {{"selectoption", m_iMarkSelect}, {"method", "searchbus"}};
  if (plan_.mapResult) request["MapPlanResult"] = *plan_.mapResult;
  planparts::openShowInMap(*this, request, plan_.startNode, plan_.endNode);
}

void PlanDetailsViewController::getCollection() {
  // A user who is not logged in is sent to the login page and nothing else happens.
  if (!ExamplesOfobjects::getUserLogin()) {
    ExamplesOfobjects::LoginPageMehtod(sharedAs<ViewController>());
    return;
  }
  if (!plan_.roadPoints) return;
  auto& center = NotificationCenter::defaultCenter();
  // Removed before it is added, so repeated taps leave a single observer.
  center.removeObserver(this, kNoticeRemoveDetailsPage);
  std::weak_ptr<PlanDetailsViewController> weak = sharedAs<PlanDetailsViewController>();
  center.addObserver(
      kNoticeRemoveDetailsPage,
      [weak](const platform::base::Notification&) {
        if (auto self = weak.lock()) self->noticeRemoveBackRootPage();
      },
      std::weak_ptr<const void>(weak));
  // Without the picker built in, nothing can post the notice.
  if (!planparts::showRoadPicker(n_pCollectionRoadViewController, *plan_.roadPoints, roadPickingMode_))
    center.removeObserver(this, kNoticeRemoveDetailsPage);
}

// When the road picker posts its notice, the whole navigation stack goes back to its root.
void PlanDetailsViewController::noticeRemoveBackRootPage() {
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}
