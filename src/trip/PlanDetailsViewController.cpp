#include "src/trip/PlanDetailsViewController.h"

#include <fmt/core.h>

#include <algorithm>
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
#include "src/trip/PlaceRecordFields.h"
#include "src/trip/PlanScreenParts.h"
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

// The "%f" of a walking segment's point, "0.000000" without one.
std::string degreesText(const Record& walking, const char* point, const char* axis) {
  double value = 0;
  if (walking.is_object() && walking.contains(point)) tripplaces::numberOf(walking[point], axis, value);
  return fmt::format("{:f}", value);
}

bool hasNumericPoint(const Record& reply, const char* key) {
  if (!reply.contains(key)) return false;
  double value = 0;
  return tripplaces::numberOf(reply[key], "lat", value) && tripplaces::numberOf(reply[key], "lng", value);
}

}  // namespace

PlanDetailsViewController::PlanDetailsViewController()
    : BasicViewController(kClassName),
      m_pLocationDataDic(std::make_unique<Record>(Record::object())),
      m_pBusStationAry(std::make_unique<Record>(Record::array())) {
  outlets().bind("resultTable", resultTable);
  actions().add("getCollection", [this](platform::ui::Object&) { getCollection(); });
}

PlanDetailsViewController::~PlanDetailsViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

void PlanDetailsViewController::getPlanningData(const Record& plan, int option) {
  m_iMarkSelect = option;
  *m_pLocationDataDic = plan.is_object() ? plan : Record::object();
  size_t legs = 0;
  if (m_pLocationDataDic->contains("bus")) {
    const Record& bus = (*m_pLocationDataDic)["bus"];
    if (bus.is_object() && bus.contains("tiproute") && bus["tiproute"].is_object()) legs = bus["tiproute"].size();
  }
  totalRows_ = int(legs) + 2;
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
  std::weak_ptr<PlanDetailsViewController> weak = sharedAs<PlanDetailsViewController>();
  planparts::initPlanNav(*this, [weak] {
    if (auto self = weak.lock()) self->gotomap();
  });
}

void PlanDetailsViewController::initList() {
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
  NotificationCenter::defaultCenter().removeObserver(this, kNoticeRemoveDetailsPage);
}

// ---- the plan's parts ----

std::string PlanDetailsViewController::legText(int legKey) const {
  const Record& plan = *m_pLocationDataDic;
  if (!plan.contains("bus") || !plan["bus"].is_object() || !plan["bus"].contains("tiproute")) return "";
  return textOf(plan["bus"]["tiproute"], std::to_string(legKey), "");
}

const Record* PlanDetailsViewController::busEntry(long segment) const {
  const Record& plan = *m_pLocationDataDic;
  if (!plan.contains("bus") || !plan["bus"].is_object() || !plan["bus"].contains("onofflineinfo")) return nullptr;
  const Record& info = plan["bus"]["onofflineinfo"];
  auto it = info.is_object() ? info.find(std::to_string(segment)) : info.end();
  return it != info.end() && it->is_array() ? &*it : nullptr;
}

const Record* PlanDetailsViewController::walkRoute(int legKey) const {
  const Record& plan = *m_pLocationDataDic;
  if (!plan.contains("bus") || !plan["bus"].is_object() || !plan["bus"].contains("walkroute")) return nullptr;
  const Record& walks = plan["bus"]["walkroute"];
  auto it = walks.is_object() ? walks.find(std::to_string(legKey)) : walks.end();
  return it != walks.end() ? &*it : nullptr;
}

const Record* PlanDetailsViewController::bicycleOf(const std::string& legKey) const {
  auto it = bicycleLegs_.find(legKey);
  return it == bicycleLegs_.end() ? nullptr : &it->second;
}

// ---- bicycle alternatives ----

void PlanDetailsViewController::routePlan() {
  const unsigned long legs = static_cast<unsigned long>(std::max(0, totalRows_ - 2));
  for (unsigned long k = 0; k < legs; k += 2) askBicycleLine(k);
}

void PlanDetailsViewController::askBicycleLine(unsigned long leg) {
  const std::string key = std::to_string(leg);
  const Record* found = walkRoute(int(leg));
  const Record walking = found && found->is_object() ? *found : Record::object();
  Record parameters = {{"id", key},
                       {"startPointLng", degreesText(walking, "origin", "longitude")},
                       {"startPointLat", degreesText(walking, "origin", "latitude")},
                       {"endPointLng", degreesText(walking, "destination", "longitude")},
                       {"endPointLat", degreesText(walking, "destination", "latitude")},
                       {"mapApiType", "2"}};
  if (walking.contains("steps") && walking["steps"].is_array() && !walking["steps"].empty()) {
    const Record& steps = walking["steps"];
    if (!platform::base::isMissing(steps.front(), "road")) parameters["startPointName"] = textOf(steps.front(), "road");
    if (!platform::base::isMissing(steps.back(), "road")) parameters["endPointName"] = textOf(steps.back(), "road");
  }
  std::weak_ptr<PlanDetailsViewController> weak = sharedAs<PlanDetailsViewController>();
  Account::postRequestInfo(parameters, appConfig().getBicyclePlanQuery(),
                           [weak, key](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->takeBicycleReply(key, reply, error);
                           });
}

void PlanDetailsViewController::takeBicycleReply(const std::string& legKey, const Record& reply,
                                                 const platform::net::Error& error) {
  // Whatever reply comes is looked at: only a drawable answer to this leg counts.
  if (!showReply(ReplyOutcome::of(reply, error), nullptr, ReplyShows::anyAnswer(ReplyShow::nothing())) ||
      !reply.is_object())
    return;
  // Only the answer to this leg's own question, with points that can be drawn.
  if (platform::base::isMissing(reply, "id") || platform::base::valueText(reply["id"]) != legKey) return;
  if (!reply.contains("startBicycle") || !reply["startBicycle"].is_object() || reply["startBicycle"].empty()) return;
  for (const char* point : {"startPoint", "startBicycle", "endBicycle", "endPoint"})
    if (!hasNumericPoint(reply, point)) return;
  bicycleLegs_[legKey] = reply;
  if (resultTable) resultTable->reloadData();
}

// ---- rows ----

int PlanDetailsViewController::numberOfRowsInSection(TableView&, int section) { return section == 0 ? 1 : totalRows_; }

std::shared_ptr<TableViewCell> PlanDetailsViewController::buildCell(const IndexPath& indexPath) {
  const int r = indexPath.row;
  const bool open = indexPath.section == 1 && selectIndex && *selectIndex == r && !m_pBusStationAry->empty();
  auto cell = std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Default, open ? "secondCell" : "time");
  double h = 50;
  if (indexPath.section == 0) {
    layoutSummary(*cell, h);
  } else if (r == 0 || r == totalRows_ - 1) {
    layoutEnd(*cell, r == 0, h);
  } else {
    const std::string text = legText(r - 1);
    const bool walkText = text.find(';') != std::string::npos;
    const Record* entry = busEntry(r / 2 - 1);
    if (r % 2 == 1) {
      layoutWalk(*cell, r, text, !walkText, h);
    } else if (!walkText && entry && entry->size() > 1) {
      layoutBus(*cell, r, *entry, h);
    } else {
      layoutWalk(*cell, r, text, true, h);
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
  auto frame = cell->frame();
  frame.size.height = h;
  cell->setFrame(frame);
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  return cell;
}

void PlanDetailsViewController::layoutSummary(TableViewCell& cell, double& h) {
  const double width = screenWidth();
  const Record& plan = *m_pLocationDataDic;
  const Record root = plan.contains("root") ? plan["root"] : Record::object();
  const std::string second = fmt::format("\n{}{}{}{}| {}{}", localized("About "), textOf(root, "distance"),
                                         localized("km"), "   ", textOf(root, "stops"), localized(" stops"));
  auto summary = std::make_shared<DetailTextView>();
  summary->setFrame({5, 0, width * 280 / 320, 65});
  summary->setTag(kSummaryTag);
  summary->setBackgroundColor(Color::clear());
  summary->setVerticalAlignment(1);
  summary->setText(textOf(plan, "title") + second, Font::system(17), Color::black());
  summary->setTextFont({second}, Font::system(15), kSummaryGrey);
  summary->setTextNumber();
  cell.contentView()->addSubview(summary);
  h = summary->frame().maxY() + 15;
}

void PlanDetailsViewController::layoutEnd(TableViewCell& cell, bool start, double& h) {
  const double width = screenWidth();
  badgeAt(cell, {30, 15, 40, 20}, localized(start ? "Start" : "End"), 15, start ? kStartGreen : kEndRed);
  const std::string name = textOf(*m_pLocationDataDic, start ? "startName" : "endName");
  const double nameWidth = width * 230 / 320;
  const double nameHeight =
      platform::render::measureText(name.empty() ? " " : name, Font::system(17), nameWidth).height;
  auto label = labelAt(cell, {75, 10, nameWidth, nameHeight}, name, Font::system(17), Color::black(), kNameTag);
  label->setNumberOfLines(0);
  h = std::max(50.0, nameHeight + 20);
  const double mid = (h - 20) / 2;
  imageAt(cell, {5, mid, 20, 20}, start ? "I_PlanStart" : "I_PlanEnd", kIconTag);
  if (start)
    imageAt(cell, {14.5, mid + 20, 1, mid}, "I_PlanXu", 10000);
  else
    imageAt(cell, {14.5, 0, 1, mid}, "I_PlanLine", 9999);
}

void PlanDetailsViewController::layoutWalk(TableViewCell& cell, int row, const std::string& text, bool plain,
                                           double& h) {
  const double width = screenWidth();
  std::string shown = text;
  if (!plain) {
    const size_t cut = text.find(';');
    shown = row == 1 ? text.substr(0, cut) : text.substr(cut + 1);
  }
  const Font font = Font::system(17);
  const double line = platform::render::measureText(" ", font).height;
  platform::render::TextLayout measured(shown, font, Color::black(), width * 180 / 320, 0,
                                        platform::render::TextAlignment::Left, platform::render::LineBreak::CharWrap);
  const double lines = std::max(1.0, std::ceil(std::min(measured.size().height, 600.0) / line - 1e-9));
  auto label =
      labelAt(cell, {45, (line + 40) / 2, measured.size().width, line * lines}, shown, font, Color::black(), kTextTag);
  label->setNumberOfLines(0);
  label->setLineBreakMode(platform::render::LineBreak::CharWrap);
  const std::string key = std::to_string(row - 1);
  const bool bicycle = !plain && bicycleOf(key) != nullptr;
  auto hint = labelAt(cell, {45, label->frame().maxY() + 15, width * 250 / 320, 15}, kBicycleHint, Font::system(11),
                      Color::red(), kHintTag);
  hint->setHidden(!bicycle);
  h = hint->frame().maxY() + 5;
  const double mid = (h - 20) / 2;
  const bool walkIcon = !plain || row % 2 == 1;
  imageAt(cell, {5, mid, 20, 20}, walkIcon ? "I_PlanWalk" : "I_PlanBus", kIconTag);
  imageAt(cell, {14.5, 0, 1, mid}, "I_PlanXu", 9999);
  imageAt(cell, {14.5, mid + 20, 1, mid}, "I_PlanLine", 10000);
  if (plain) return;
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

void PlanDetailsViewController::layoutBus(TableViewCell& cell, int row, const Record& entry, double& h) {
  const double width = screenWidth();
  const bool open = selectIndex && *selectIndex == row && !m_pBusStationAry->empty();
  const size_t n = open ? m_pBusStationAry->size() : 0;
  const double d = open ? 30.0 * double(n - 1) : 0;
  imageAt(cell, {5, 15, 20, 20}, "I_PlanBus", kIconTag);
  labelAt(cell, {45, 5, width * 200 / 320, 40}, platform::base::valueText(entry[0]), Font::system(17), Color::black(),
          kTextTag);
  labelAt(cell, {45, open ? d + 85 : 60, width * 210 / 320, 50}, platform::base::valueText(entry[1]), Font::system(17),
          Color::black(), kArrivalTag);
  const std::string lineName = entry.size() > 2 ? platform::base::valueText(entry[2]) : "";
  const std::string stops = entry.size() > 3 ? platform::base::valueText(entry[3]) : "";
  auto button = std::make_shared<DetailButton>();
  button->setFrame({45, 47, width * 200 / 320, 25});
  button->setTag(kLineButtonBase + row);
  button->setBackgroundColor(Color::clear());
  button->setVerticalAlignment(1);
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
  if (open)
    imageAt(cell, {width - 48, 50, 16, 16}, "customm_iconHigh");
  else
    imageAt(cell, {width * 272 / 320, 50, 16, 16}, "customm_iconNormal");
  // A stop's name keeps one whole line of its font (the rows stay 30 apart).
  const double stopHeight = std::max(15.0, platform::render::measureText(" ", Font::system(15)).height);
  for (size_t i = 0; i < n; ++i) {
    const double y = 71 + 30.0 * double(i);
    const bool last = i + 1 == n;
    imageAt(cell, {52, y + 4, 10, last ? 10.0 : 30.0}, last ? "I_PlanSecondDown" : "I_PlanSecondUp");
    labelAt(cell, {67, y, width * 240 / 320, stopHeight}, textOf((*m_pBusStationAry)[i], "name"), Font::system(15),
            kStopGrey);
  }
  h = open ? d + 140 : 115;
  imageAt(cell, {14.5, 0, 1, 15}, "I_PlanLine", 9999);
  auto rail = labelAt(cell, {14.5, 35, 1, open ? d + 65 : 35}, "", Font::system(1), kTimelineGrey, 6767);
  rail->setBackgroundColor(kTimelineGrey);
  imageAt(cell, {5, open ? d + 100 : 73, 20, 20}, row == totalRows_ - 3 ? "I_PlanBus" : "I_PlanTransfer",
          kGetOffIconTag);
  imageAt(cell, {14.5, open ? d + 123 : 93, 1, open ? h - 93 - d : h - 93}, "I_PlanXu", 10000);
}

std::shared_ptr<TableViewCell> PlanDetailsViewController::cellForRowAtIndexPath(TableView&,
                                                                                const IndexPath& indexPath) {
  return buildCell(indexPath);
}

double PlanDetailsViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  return buildCell(indexPath)->frame().size.height;
}

// ---- taps ----

void PlanDetailsViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  const int r = indexPath.row;
  if (indexPath.section != 1 || r == 0 || r >= totalRows_ - 1) return;
  const std::string text = legText(r - 1);
  const bool walkText = text.find(';') != std::string::npos;
  if (r % 2 == 1) {
    if (!walkText) return;  // a leg of the other kind
    Record search = Record::object();
    if (const Record* walking = walkRoute(r - 1)) {
      search["MapRoute"] = *walking;
      if (const Record* bicycle = bicycleOf(std::to_string(r - 1))) search["bicycle"] = *bicycle;
    }
    walkMap(search);
    return;
  }
  const Record* entry = busEntry(r / 2 - 1);
  if (walkText || !entry || entry->size() < 2) return;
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
    selectIndex.reset();
    table.reloadRowsAtIndexPaths({previous}, platform::ui::TableViewRowAnimation::Automatic);
    selectIndex = r;
    askMapBusLineData(r);
    table.reloadRowsAtIndexPaths({rowPath}, platform::ui::TableViewRowAnimation::Automatic);
  }
  table.scrollToRowAtIndexPath(rowPath, platform::ui::TableViewScrollPosition::None, true);
}

void PlanDetailsViewController::askMapBusLineData(int row) {
  *m_pBusStationAry = Record::array();
  const Record* entry = busEntry(row / 2 - 1);
  if (entry && !entry->empty() && entry->back().is_array()) *m_pBusStationAry = entry->back();
  if (!m_pBusStationAry->empty()) {
    if (resultTable)
      resultTable->reloadRowsAtIndexPaths({IndexPath{1, row}}, platform::ui::TableViewRowAnimation::Automatic);
  } else {
    showTextOnly(*this, AlertText::asIs(kOneStopText));
  }
}

void PlanDetailsViewController::pushToBusDetailsPage(int buttonTag) {
  const Record* entry = busEntry((buttonTag - kLineButtonBase) / 2 - 1);
  if (!entry || entry->size() < 3) return;
  auto screen = ScreenRegistry::shared().create("RealBusTimeViewController");
  auto line = std::dynamic_pointer_cast<BusLineRole>(screen);
  if (!line) return;  // the arrivals are not built into this app
  line->setBusBaseMsgDic({{"busLineName", platform::base::valueText((*entry)[2])}});
  if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void PlanDetailsViewController::walkMap(const Record& search) {
  auto screen = std::make_shared<WalkMapViewController>();
  screen->setM_pSearchData(search);
  if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void PlanDetailsViewController::gotomap() {
  const Record& plan = *m_pLocationDataDic;
  // The ends as the plan list handed them: single-precision degrees.
  auto point = [&](const char* latitude, const char* longitude) {
    double lat = 0, lon = 0;
    tripplaces::numberOf(plan, latitude, lat);
    tripplaces::numberOf(plan, longitude, lon);
    return platform::map::Coordinate{double(float(lat)), double(float(lon))};
  };
  Record request = {{"selectoption", m_iMarkSelect}, {"method", "searchbus"}};
  if (plan.contains("MapPlanResult")) request["MapPlanResult"] = plan["MapPlanResult"];
  planparts::openShowInMap(*this, request, point("startNodeLat", "startNodeLon"), point("endNodeLat", "endNodeLon"));
}

void PlanDetailsViewController::getCollection() {
  if (!ExamplesOfobjects::getUserLogin()) {
    ExamplesOfobjects::LoginPageMehtod(sharedAs<ViewController>());
    return;
  }
  const Record& plan = *m_pLocationDataDic;
  if (!plan.contains("lonlat") || !plan["lonlat"].is_object() || plan["lonlat"].empty()) return;
  auto& center = NotificationCenter::defaultCenter();
  center.removeObserver(this, kNoticeRemoveDetailsPage);
  std::weak_ptr<PlanDetailsViewController> weak = sharedAs<PlanDetailsViewController>();
  center.addObserver(
      kNoticeRemoveDetailsPage,
      [weak](const platform::base::Notification&) {
        if (auto self = weak.lock()) self->noticeRemoveBackRootPage();
      },
      std::weak_ptr<const void>(weak));
  // Without the picker built in, nothing can post the notice.
  if (!planparts::showRoadPicker(n_pCollectionRoadViewController, plan["lonlat"], roadPickingMode_))
    center.removeObserver(this, kNoticeRemoveDetailsPage);
}

void PlanDetailsViewController::noticeRemoveBackRootPage() {
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}
