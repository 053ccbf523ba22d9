/*
 * Keeps the three reminder settings' shown texts in step with the key-value table. initData
 * matches each stored value against its setting's fixed value list and keeps the text at the same
 * index; shownValue falls back to a setting's first text. A tap opens one shared value list over
 * the window, ticked at the shown text's index. The choice comes back through the getSetting
 * callbacks, which hand the stored value to choose; choose stores it, keeps the text and reloads
 * the table. Value lists and text lists are paired by index, so both must keep the same order and
 * length.
 */
#include "src/bus/BusRemindInstallViewController.h"

#include <nlohmann/json.hpp>

#include "platform/render/font.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/table_view_cell.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"
#include "src/bus/BusFrame.h"

using platform::base::Color;
using platform::base::Rect;
using platform::render::Font;
using platform::ui::IndexPath;
using platform::ui::localized;
using platform::ui::TableView;

namespace {

// What each setting stores, in the order of its value texts.
const std::vector<std::string> kIntervalValues = {"5", "10", "30"};
// Paired by index with the type texts in the constructor: "lingandzhen" at 2 shows "铃声+震动提醒".
const std::vector<std::string> kTypeValues = {"ling", "zhen", "lingandzhen", "noremind"};
const std::vector<std::string> kStationValues = {"1", "2", "3"};

// A stored value, or nothing when missing.
std::optional<std::string> stored(std::string_view key) {
  // A value the table holds but marks as missing text counts as unset, like an absent key.
  auto value = appKeyValues().get(key);
  if (!value || platform::base::isMissingText(*value)) return std::nullopt;
  return value;
}

// Linear search giving the first equal entry's index; an empty list or no match gives nothing.
std::optional<size_t> indexOf(const std::vector<std::string>& values, const std::string& value) {
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] == value) return i;
  return std::nullopt;
}

}  // namespace

int BusRemindInstallViewController::refreshSeconds() {
  // Only a listed value reaches stoi: a stored "15" or a non-number gives 10, while "30" gives 30.
  if (auto interval = stored(kIntervalKey))
    if (indexOf(kIntervalValues, *interval)) return std::stoi(*interval);
  return kDefaultRefreshSeconds;
}

// Row titles and each row's value texts are indexed by Row (Interval 0, Type 1, Stations 2), the
// same order as the value lists above.
BusRemindInstallViewController::BusRemindInstallViewController()
    : BasicViewController(kClassName),
      _leftItemArr{PopInstallRemindListViewController::kIntervalTitle, PopInstallRemindListViewController::kTypeTitle,
                   PopInstallRemindListViewController::kStationsTitle},
      _popInstalListArr{std::vector<std::string>{"5秒", "10秒", "30秒"},
                        std::vector<std::string>{"铃声提醒", "震动提醒", "铃声+震动提醒", "不提醒"},
                        std::vector<std::string>{"一站", "二站", "三站"}} {
  outlets().bind("_tableView", _tableView);
}

BusRemindInstallViewController::~BusRemindInstallViewController() {
  // The value list lies on the window, not on the page: it goes with the page.
  if (installListVC) installListVC->close();
}

void BusRemindInstallViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(UICustomColor::hexStringToColor("F4F4F4", 1.0));
  initNav(localized("提醒设置"));
  initData();
  if (_tableView) {
    // The data source and delegate are set only after initData, so the first reload already shows
    // the stored texts.
    auto self = sharedAs<BusRemindInstallViewController>();
    _tableView->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    _tableView->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
    _tableView->reloadData();
  }
}

void BusRemindInstallViewController::initData() {
  // The interval shown is the one the poll waits.
  _timeInterValStr = std::to_string(refreshSeconds()) + "秒";
  // Only the three values this page writes have a text; any other shows the first.
  if (auto stations = stored(kStationsKey))
    if (auto index = indexOf(kStationValues, *stations)) _remindStationStr = _popInstalListArr[Stations][*index];
  if (auto type = stored(kTypeKey))
    if (auto index = indexOf(kTypeValues, *type)) _remindTypeStr = _popInstalListArr[Type][*index];
}

std::string BusRemindInstallViewController::shownValue(int row) const {
  // Rows past Stations have no text. An unset text shows the row's first one: with no stored type
  // the row shows "铃声提醒".
  if (row < 0 || row > Stations) return "";
  const std::optional<std::string>& chosen = row == Interval ? _timeInterValStr
                                             : row == Type   ? _remindTypeStr
                                                             : _remindStationStr;
  if (chosen && !platform::base::isMissingText(*chosen)) return *chosen;
  return _popInstalListArr[size_t(row)].front();
}

// ---- the list ----

int BusRemindInstallViewController::numberOfRowsInSection(TableView&, int) { return 3; }

std::shared_ptr<platform::ui::TableViewCell> BusRemindInstallViewController::cellForRowAtIndexPath(
    TableView&, const IndexPath& path) {
  // A fresh cell is made on each call and none is reused, so the subviews below are added once per
  // cell.
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "cellID");
  const double width = platform::ui::Application::shared().screenSize().width;
  auto title = platform::ui::makeView<platform::ui::Label>(Rect{10, 2, 120, 40});
  title->setBackgroundColor(Color::clear());
  title->setFont(Font::system(18));
  cell->contentView()->addSubview(title);
  // The value label ends 30 points short of the screen's right edge, leaving room for the
  // disclosure arrow.
  auto value = platform::ui::makeView<platform::ui::Label>(Rect{width - 180, 10, 150, 24});
  value->setBackgroundColor(Color::clear());
  value->setTextAlignment(platform::render::TextAlignment::Right);
  value->setTextColor(Color::rgba(129, 129, 129));
  value->setTag(kValueTag);
  cell->contentView()->addSubview(value);

  cell->setBackgroundColor(Color::clear());
  cell->setAccessoryType(platform::ui::TableViewCellAccessoryType::DisclosureIndicator);
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  if (path.row >= 0 && path.row <= Stations) {
    title->setText(localized(_leftItemArr[size_t(path.row)]));
    value->setText(localized(shownValue(path.row)));
  }
  return cell;
}

void BusRemindInstallViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& path) {
  if (path.row < 0 || path.row > Stations) return;
  // The value list is made once and reused on later taps; this page receives the chosen index back
  // from it.
  if (!installListVC) {
    installListVC = std::make_shared<PopInstallRemindListViewController>();
    installListVC->setRemindDelegate(
        std::static_pointer_cast<RemindSettingReceiver>(sharedAs<BusRemindInstallViewController>()));
  }
  const auto screen = platform::ui::Application::shared().screenSize();
  // Sized before it loads, so that the list is laid out for the whole window.
  installListVC->view()->setFrame(Rect{0, 0, screen.width, screen.height});
  const auto& values = _popInstalListArr[size_t(path.row)];
  // The tick follows the shown text: the default interval "10秒" ticks index 1, and a text not in
  // the list ticks none (-1).
  const auto chosen = indexOf(values, shownValue(path.row));
  installListVC->initWithListArray(values, _leftItemArr[size_t(path.row)], chosen ? int(*chosen) : -1);
  // The list is laid over the whole window through the installed frame, which does nothing until
  // start-up installs one.
  busFrame().addHomePage(installListVC->view(), Rect{0, 0, screen.width, screen.height});
}

// ---- choosing ----

void BusRemindInstallViewController::choose(Row row, int index, const std::string& value) {
  const auto& texts = _popInstalListArr[row];
  // An index outside the texts changes nothing; the callbacks already check it against value lists
  // of the same length.
  if (index < 0 || index >= int(texts.size())) return;
  const std::string& text = texts[size_t(index)];
  (row == Interval ? _timeInterValStr : row == Type ? _remindTypeStr : _remindStationStr) = text;
  // Text and stored value come from the same index, so the row and the table agree after the
  // reload.
  appKeyValues().set(row == Interval ? kIntervalKey : row == Type ? kTypeKey : kStationsKey, value);
  if (_tableView) _tableView->reloadData();
}

void BusRemindInstallViewController::getSettingTimeInterval(int index) {
  // Each callback maps the list's index to its stored value and ignores indexes outside the list.
  if (index >= 0 && index < int(kIntervalValues.size())) choose(Interval, index, kIntervalValues[size_t(index)]);
}

void BusRemindInstallViewController::getSettingRemindType(int index) {
  if (index >= 0 && index < int(kTypeValues.size())) choose(Type, index, kTypeValues[size_t(index)]);
}

void BusRemindInstallViewController::getSettingRemindStations(int index) {
  if (index >= 0 && index < int(kStationValues.size())) choose(Stations, index, kStationValues[size_t(index)]);
}
