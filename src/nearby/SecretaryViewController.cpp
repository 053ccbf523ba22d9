/*
 * Builds a two-section table screen: section 0 is an advice row drawn from a weather reply, and
 * section 1 lists the logged-in user's favourite roads. viewDidLoad makes the controller the data
 * source and delegate of the table bound from the interface file. Each viewWillAppear sends both
 * requests again. Their replies come back through weak pointers, replace weather_ or roads_, and
 * reload the table. Row heights and cell contents come from the same static helpers (adviceLayout,
 * roadLine), so a row's height matches what its cell draws.
 */
#include "src/nearby/SecretaryViewController.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/device/usage_report.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view_cell.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/nearby/ShareMessgaeViewController.h"

using platform::base::Color;
using platform::base::Record;
using platform::base::Rect;

namespace {

constexpr double kIconSize = 38;
constexpr double kTextX = 65;
constexpr double kWarnY = 32;
// The traffic text wraps at this fixed width whatever the screen width, while the warning text
// wraps at the screen width minus 90.
constexpr double kTrafficMaxWidth = 240;
const platform::render::Font kTextFont = platform::render::Font::system(15);
// The section tags are 20 points high: their titles take a font whose whole line fits.
const platform::render::Font kTagFont = platform::render::Font::system(13);

// A wrapped text's height as whole lines of the font.
double wrappedHeight(const std::string& text, double width) {
  // One line's height, measured from a single character; the wrapped height is rounded up to whole
  // lines of it, e.g. a text measuring 40 with an 18-point line gives ceil(2.22) = 3 lines, 54
  // points.
  const double line = platform::render::measureText("国", kTextFont).height;
  // Empty text, or a font that measures no height, gives 0, so the division below never divides by
  // zero.
  if (text.empty() || line <= 0) return 0;
  const double wrapped = platform::render::measureText(text, kTextFont, width).height;
  return std::ceil(wrapped / line) * line;
}

// Setting the number of lines to 0 lets the label wrap to as many lines as its frame holds; the
// caller supplies a frame sized by wrappedHeight.
std::shared_ptr<platform::ui::Label> textLabel(const Rect& frame, const std::string& text) {
  auto label = makeLabel(frame, kTextFont, UICustomColor::hexStringToColor("646363", 1), text);
  label->setNumberOfLines(0);
  return label;
}

// The frame is the caller's; adviceCell replaces it once the title has been measured.
std::shared_ptr<platform::ui::Button> titleButton(const Rect& frame, const std::string& title) {
  auto button = platform::ui::Button::create();
  button->setFrame(frame);
  button->setBackgroundImage(platform::render::imageNamed("secretary_title"));
  button->setFont(kTagFont);
  button->setTitle(title);
  return button;
}

// Every icon sits at x 20, left of the texts, which start at kTextX (65).
std::shared_ptr<platform::ui::ImageView> icon(double y, const std::string& image) {
  auto view = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed(image));
  view->setFrame({20, y, kIconSize, kIconSize});
  return view;
}

}  // namespace

SecretaryViewController::SecretaryViewController(std::string interfaceFile)
    // Openers that name no interface file get the screen's own.
    : BasicViewController(interfaceFile.empty() ? std::string(kClassName) : std::move(interfaceFile)) {
  // The table comes only from the interface file's outlet; it stays null if the file names no such
  // outlet, and viewDidLoad and both reply handlers check for that.
  outlets().bind("m_pSecretaryTable", m_pSecretaryTable);
}

SecretaryViewController::~SecretaryViewController() = default;

void SecretaryViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  initNav(platform::ui::localized("My Mate"));
  // Without a table there is nothing to wire, so the screen keeps only its navigation bar.
  if (!m_pSecretaryTable) {
    platform::base::logWarning("SecretaryViewController: the interface file gave no table");
    return;
  }
  // An empty 10-point header adds space above the first row.
  auto header = std::make_shared<platform::ui::View>(Rect{0, 0, m_pSecretaryTable->bounds().width(), 10});
  m_pSecretaryTable->setTableHeaderView(header);
  // The table holds the controller itself, cast once for each role it plays.
  auto self = sharedAs<SecretaryViewController>();
  m_pSecretaryTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
  m_pSecretaryTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
}

void SecretaryViewController::viewWillAppear(bool animated) {
  // Applies the custom bar image and makes the bar visible, animated, before the base class runs.
  if (auto nav = navigationController()) {
    UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
    nav->setNavigationBarHidden(false, true);
  }
  BasicViewController::viewWillAppear(animated);
  // Starts page-view reporting under kPageName; viewWillDisappear ends it under the same name, so
  // the two calls must stay paired.
  platform::device::UsageReport::beginLogPageView(kPageName);
  // The push-page marker is 2 while this screen shows; viewWillDisappear puts it back to 0.
  ExamplesOfobjects::isCanCommit()->setM_iPushPage(2);
  // Every appearance asks again: the kept instance would otherwise show its first day for good.
  getWeatherData();
  getFavouriteRoads();
}

void SecretaryViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  platform::device::UsageReport::endLogPageView(kPageName);
  ExamplesOfobjects::isCanCommit()->setM_iPushPage(0);
}

void SecretaryViewController::getWeatherData() {
  // No user or device identity goes with it.
  std::weak_ptr<SecretaryViewController> weak = sharedAs<SecretaryViewController>();
  Account::postRequestInfo(Record::object(), appConfig().getWeatherQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleReply(reply, error);
                           });
}

void SecretaryViewController::handleReply(const Record& reply, const platform::net::Error& error) {
  // A failed or refused reply stops here, with no message shown, leaving weather_ and the table as
  // they were.
  if (!showReply(ReplyOutcome::of(reply, error), nullptr, ReplyShows::quiet())) return;
  auto weather = nearby::Weather::ofReply(reply);
  // A reply that yields no weather is ignored, so an earlier good answer stays on show.
  if (!weather) return;
  weather_ = std::move(weather);
  if (m_pSecretaryTable) m_pSecretaryTable->reloadData();
}

void SecretaryViewController::getFavouriteRoads() {
  if (!ExamplesOfobjects::getUserLogin()) {
    // Someone else's roads must not stay on show after a logout.
    roads_.clear();
    if (m_pSecretaryTable) m_pSecretaryTable->reloadData();
    return;
  }
  // Only the first page of kRoadsAsked (50) rows is requested for the user's id, so roads beyond
  // it never appear.
  const Record parameters = {
      {"page", "1"}, {"rows", std::to_string(kRoadsAsked)}, {"pubuserid", ExamplesOfobjects::getUserVQJUserID()}};
  std::weak_ptr<SecretaryViewController> weak = sharedAs<SecretaryViewController>();
  Account::postRequestInfo(parameters, appConfig().getRoadQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleRoadsReply(reply, error);
                           });
}

void SecretaryViewController::handleRoadsReply(const Record& reply, const platform::net::Error& error) {
  // The roads reply is checked as "json", unlike the weather reply.
  if (!showReply(ReplyOutcome::of(reply, error, "json"), nullptr, ReplyShows::quiet())) return;
  // Replaces the whole list, so an empty page empties the section and roadsCell shows its red
  // notice.
  roads_ = nearby::namedRoadsOnPage(reply);
  if (m_pSecretaryTable) m_pSecretaryTable->reloadData();
}

// ---- the rules ----

std::string SecretaryViewController::weatherImage(const nearby::Weather& weather) {
  // Matching is whole-string equality against each entry in order; a condition equal to none of
  // them, or empty, falls through to the sun.
  static constexpr std::pair<const char*, const char*> kImages[] = {{"晴", "secretary_sun"},
                                                                    {"阴", "secretary_yin"},
                                                                    {"雷阵雨", "secretary_lei"},
                                                                    {"多云", "secretary_duoyun"},
                                                                    {"雨", "secretary_rain"}};
  for (const auto& [text, image] : kImages)
    if (weather.condition == text) return image;
  return "secretary_sun";
}

std::string SecretaryViewController::trafficImage(const nearby::Weather& weather) {
  // The comparison is case-sensitive; any other value, including an empty one, gives the bicycle.
  const std::string& tool = weather.trafficTool;
  if (tool == "bus") return "secretary_bus";
  if (tool == "walk") return "secretary_walk";
  if (tool == "taxi") return "secretary_taxi";
  return "secretary_bic";
}

std::string SecretaryViewController::greeting() {
  const auto name = ExamplesOfobjects::getUserLoginName();
  // A missing login name, or one the platform counts as missing text, is replaced by the fixed
  // fallback after "Dear ".
  return platform::ui::localized("Dear ") + (name && !platform::base::isMissingText(*name) ? *name : "用户");
}

std::string SecretaryViewController::roadLine(const FavoriteRoad& road) {
  const std::string& name = road.name;
  // An unknown state letter gives an empty sentence, so the line is the road's name alone;
  // otherwise it is the name, a full-width colon and the sentence.
  const std::string state = ShareMessgaeViewController::conditionSentence(road.state);
  return state.empty() ? name : name + "：" + state;
}

SecretaryViewController::AdviceLayout SecretaryViewController::adviceLayout(const nearby::Weather& weather,
                                                                            double width) {
  AdviceLayout layout;
  // Worked example, screen width 375: the warning is 285 wide at (65, 32); two 18-point lines make
  // it 36 high, ending at 68. The traffic text starts at 83, 240 wide; one line ends it at 101, so
  // the row is 111 high. An empty warning is 0 high, so the traffic text starts at 47.
  const double warnHeight = wrappedHeight(weather.warn, width - 90);
  layout.warn = {kTextX, kWarnY, width - 90, warnHeight};
  // Each icon shares its text's top edge.
  layout.warnIcon = {20, kWarnY, kIconSize, kIconSize};
  const double trafficY = layout.warn.maxY() + 15;
  const double trafficHeight = wrappedHeight(weather.cityTraffic, kTrafficMaxWidth);
  layout.traffic = {kTextX, trafficY, kTrafficMaxWidth, trafficHeight};
  layout.trafficIcon = {20, trafficY, kIconSize, kIconSize};
  layout.height = layout.traffic.maxY() + 10;
  return layout;
}

// ---- the table ----

std::shared_ptr<platform::ui::TableViewCell> SecretaryViewController::cellForRowAtIndexPath(
    platform::ui::TableView&, const platform::ui::IndexPath& path) {
  // Cells are built new on every call, not dequeued, so every reload lays the row out again from
  // current state.
  return path.section == 0 ? adviceCell() : roadsCell();
}

double SecretaryViewController::heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath& path) {
  // Uses the same layout adviceCell draws with, so the height and content agree; before any
  // weather arrives, a default Weather gives empty texts and a 57-point row.
  if (path.section == 0) return adviceLayout(weather_.value_or(nearby::Weather{}), screenWidth()).height;
  // With no roads the row is a fixed 60 points, which leaves room for roadsCell's 22-point notice
  // at y 30.
  if (roads_.empty()) return kRoadsRowHeight;
  // 30 for the title, 22 per road and 8 below, e.g. 3 roads give 30 + 66 + 8 = 104, matching the
  // line labels roadsCell places from y 30.
  return 30 + double(roads_.size()) * kRoadLineHeight + 8;
}

std::shared_ptr<platform::ui::TableViewCell> SecretaryViewController::adviceCell() {
  auto cell = std::make_shared<platform::ui::TableViewCell>();
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  auto content = cell->contentView();
  // Falls back to a default Weather until a reply has been parsed, giving zero-height text labels.
  const nearby::Weather weather = weather_.value_or(nearby::Weather{});
  const double width = screenWidth();

  const std::string title = greeting();
  auto button = titleButton({0, 5, 0, 20}, title);
  // The title is measured on one line within width - 20; the button then gets that width plus 10
  // for padding, at its same place and height.
  const double titleWidth = platform::render::measureText(title, kTagFont, width - 20, 1).width;
  button->setFrame({0, 5, titleWidth + 10, 20});
  content->addSubview(button);

  const auto layout = adviceLayout(weather, width);
  content->addSubview(icon(layout.warnIcon.minY(), weatherImage(weather)));
  content->addSubview(textLabel(layout.warn, weather.warn));
  content->addSubview(icon(layout.trafficIcon.minY(), trafficImage(weather)));
  content->addSubview(textLabel(layout.traffic, weather.cityTraffic));
  return cell;
}

std::shared_ptr<platform::ui::TableViewCell> SecretaryViewController::roadsCell() {
  auto cell = std::make_shared<platform::ui::TableViewCell>();
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  auto content = cell->contentView();
  // The section title's width is fixed at 117 rather than measured.
  content->addSubview(titleButton({0, 5, 117, 20}, platform::ui::localized("Roads in Favourites")));
  const double width = screenWidth();
  for (size_t i = 0; i < roads_.size(); ++i) {
    // Each road gets its own single-line label, kRoadLineHeight high, stacked from y 30.
    auto line = textLabel({20, 30 + double(i) * kRoadLineHeight, width - 40, kRoadLineHeight}, roadLine(roads_[i]));
    line->setNumberOfLines(1);
    content->addSubview(line);
  }
  // The red notice appears only when there are no roads to list.
  if (!roads_.empty()) return cell;
  auto label = std::make_shared<platform::ui::Label>();
  label->setFrame({0, 30, screenWidth(), 22});  // room for the font's whole line
  label->setText(platform::ui::localized("No shared info about the road yet."));
  label->setTextColor(Color::red());
  label->setTextAlignment(platform::render::TextAlignment::Center);
  label->setFont(platform::render::Font::system(18));
  label->setBackgroundColor(Color::clear());
  content->addSubview(label);
  return cell;
}
