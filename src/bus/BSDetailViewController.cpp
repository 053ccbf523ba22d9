#include "src/bus/BSDetailViewController.h"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/bus/BusArrivalText.h"
#include "src/bus/RealBusTimeViewController.h"

using platform::base::Color;
using platform::base::isMissing;
using platform::base::Record;
using platform::base::Rect;
using platform::base::textOf;
using platform::render::Font;

namespace {

Color cardGrey() { return Color::rgba(217, 217, 217); }

}  // namespace

BSDetailViewController::BSDetailViewController()
    : BasicViewController(""),
      passingBus(std::make_unique<Record>(Record::array())),
      BusBaseMsgDic(std::make_unique<Record>(Record::object())),
      m_pProgressHUD(std::make_unique<WaitOverlay>()) {}

BSDetailViewController::~BSDetailViewController() = default;

void BSDetailViewController::setBusBaseMsgDic(const Record& input) {
  *BusBaseMsgDic = input.is_object() ? input : Record::object();
}

void BSDetailViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(UICustomColor::hexStringToColor("F4F4F4", 1));
  BasicViewController::initNav(title());
  const double height = view()->bounds().height();
  _scrolleView = std::make_shared<platform::ui::ScrollView>();
  _scrolleView->setFrame({10, 50, screenWidth() - 20, height - 99});
  _scrolleView->setShowsVerticalScrollIndicator(true);
  view()->addSubview(_scrolleView);
}

void BSDetailViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  searchAction();
}

void BSDetailViewController::searchAction() {
  if (request_ && !request_->finished()) return;  // the one on its way answers for both
  *passingBus = Record::array();
  m_pProgressHUD->show(view());
  std::weak_ptr<BSDetailViewController> weak = sharedAs<BSDetailViewController>();
  request_ = Account::postCancellableRequest({{"STATION_NAME", textOf(*BusBaseMsgDic, "stationName")}},
                                             appConfig().getBusStationDetailsQuery(),
                                             [weak](const Record& reply, const platform::net::Error& error) {
                                               if (auto self = weak.lock()) self->handleReply(reply, error);
                                             });
}

void BSDetailViewController::handleReply(const Record& reply, const platform::net::Error& error) {
  m_pProgressHUD->hide();
  if (!error.ok() || reply.empty()) {
    Account::showNetworkAlert();
    return;
  }
  // The server no longer knows the login: the user is asked to log in again
  // and the lines shown before stay, as they do for a failed request.
  if (Account::isLoginLapsed(reply)) {
    ExamplesOfobjects::userLoginOutPromtState(sharedAs<BSDetailViewController>());
    return;
  }
  *passingBus = Record::array();
  const auto stations = reply.find("stations");
  const Record entries = stations != reply.end() && stations->is_array() ? *stations : Record::array();
  // One group a line, in reply order, with at most its two directions.
  for (const auto& entry : entries) {
    if (!entry.is_object() || isMissing(entry, "busLineId") || isMissing(entry, "busLineName")) continue;
    const std::string id = textOf(entry, "busLineId");
    bool joined = false;
    for (auto& group : *passingBus)
      if (group.contains(id) && group[id].size() < 2) {
        group[id].push_back(entry);
        joined = true;
        break;
      }
    if (!joined) passingBus->push_back({{id, Record::array({entry})}});
  }
  if (header_) header_->removeFromSuperview();
  header_ = std::make_shared<platform::ui::View>(Rect{0, 0, screenWidth(), 50});
  header_->setBackgroundColor(Color::white());
  header_->addSubview(makeLabel({10, 0, screenWidth() - 20, 50}, Font::system(17), Color::black(), headerText()));
  view()->addSubview(header_);
  initUI();
}

std::string BSDetailViewController::headerText() const {
  return fmt::format(" 共有{}路公交 {}", passingBus->size(), textOf(*BusBaseMsgDic, "stationName"));
}

void BSDetailViewController::initUI() {
  for (auto& view : std::vector(_scrolleView->subviews())) view->removeFromSuperview();
  const double w = screenWidth();
  double u = 0;
  for (const auto& group : *passingBus) {
    const Record& lines = group.begin().value();
    auto card =
        std::make_shared<platform::ui::View>(Rect{0, u + 12, w - 20, lines.size() == 2 ? kTwoWayCard : kOneWayCard});
    card->setBackgroundColor(Color::white());
    card->setBorderWidth(1);
    card->setBorderColor(cardGrey());
    _scrolleView->addSubview(card);
    auto title = makeLabel({20, u + 12, w - 40, 40}, Font::system(16), Color::rgba(24, 24, 24),
                           textOf(lines[0], "busLineName") + "公交 - " + textOf(lines[0], "stationName"));
    title->setTag(4444);
    _scrolleView->addSubview(title);
    u += 40;
    addLineCell(u + 12);
    if (lines.size() == 2) {
      addToRightCell(lines[0], textOf(lines[0], "flag") == "1", u);
      addLineCell(u + 56);
      addToRightCell(lines[1], textOf(lines[1], "flag") != "2", u + 44);
      u += 88;
    } else {
      const std::string flag = textOf(lines[0], "flag");
      if (flag == "1" || flag == "2") addToRightCell(lines[0], flag == "1", u);
      u += 44;
    }
    u += 12;
  }
  _scrolleView->setContentSize({w - 20, u + 40});
}

void BSDetailViewController::addLineCell(double y) {
  auto line = std::make_shared<platform::ui::View>(Rect{0, y, screenWidth() - 20, 1});
  line->setBackgroundColor(cardGrey());
  _scrolleView->addSubview(line);
}

void BSDetailViewController::addToRightCell(const Record& entry, bool right, double y) {
  const double w = screenWidth();
  auto arrow = std::make_shared<platform::ui::ImageView>(
      platform::render::imageNamed(right ? "bus_arrive_right" : "bus_arrive_left"));
  arrow->setFrame({20, y + 22, 24, 24});
  _scrolleView->addSubview(arrow);
  _scrolleView->addSubview(
      makeLabel({60, y + 17, w - 110, 20}, Font::system(15), Color::black(), bus::stopDetailsText(entry)));
  _scrolleView->addSubview(makeLabel({60, y + 37, w - 110, 15}, Font::system(14), Color::rgba(108, 108, 108),
                                     textOf(entry, "startStation") + " - " + textOf(entry, "endStation")));
  auto more = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed("Customm_arrow"));
  more->setFrame({w - 50, y + 19, 28, 28});
  _scrolleView->addSubview(more);
  auto button = CustommButton::create();
  button->setFrame({0, y + 12, w - 20, 35});
  button->setStationInfoDic(entry);
  std::weak_ptr<BSDetailViewController> weak = sharedAs<BSDetailViewController>();
  button->addTarget(
      weak,
      [weak](platform::ui::Control& sender, const platform::ui::Event*) {
        auto self = weak.lock();
        auto* target = dynamic_cast<CustommButton*>(&sender);
        if (self && target) self->goToRealTimeVC(*target);
      },
      platform::ui::ControlEvent::TouchUpInside);
  _scrolleView->addSubview(button);
}

void BSDetailViewController::goToRealTimeVC(CustommButton& button) {
  const Record& entry = button.stationInfoDic();
  const Record favourite = {{"startStation", textOf(entry, "startStation")},
                            {"endStation", textOf(entry, "endStation")},
                            {"flag", std::to_string(std::atoi(textOf(entry, "flag", "0").c_str()))},
                            {"busLineName", textOf(entry, "busLineName")},
                            {"busStaName", textOf(entry, "stationName")},
                            {"strank", textOf(entry, "strank")}};
  auto screen = std::make_shared<RealBusTimeViewController>();
  screen->setHidesBottomBarWhenPushed(true);
  screen->setBusBaseMsgDic({{"busLineName", textOf(entry, "busLineName")}});
  screen->initWithFavStationData(favourite, RealBusTimeViewController::kFromStopDetails);
  if (auto nav = navigationController()) nav->pushViewController(screen, true);
}
