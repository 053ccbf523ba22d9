#include "src/map/OfflineMapViewController.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"
#include "platform/base/run_loop.h"
#include "platform/device/usage_report.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/touch.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/UICustomProgressView.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Color;
using platform::base::Rect;
using platform::map::OfflineDownloadInfo;
using platform::map::OfflineDownloadStatus;
using platform::map::OfflineItemStatus;
using platform::map::OfflinePackageRef;
using platform::ui::IndexPath;
using platform::ui::Label;
using platform::ui::localized;
using platform::ui::TableView;
using platform::ui::TableViewCell;

namespace {

constexpr const char* kStartText = "Start downloading";
constexpr const char* kPauseText = "Pause downloading";
constexpr const char* kUpdateText = "更新";
const Color kRunningColour{0.05, 0.58, 0.94, 1};
const Color kProgressColour{0.61, 0.86, 0.41, 1};

// An 18-pt line: the box grown about its middle to a line of the font, which
// our labels clip to (the glyphs of an 18-pt font are taller than 18 pt, and
// a descender, as of "Updated", reaches to the line's foot).
Rect lineOf(Rect box) {
  const double line = platform::render::measureText("国", platform::render::Font::system(18)).height;
  return {box.origin.x, box.origin.y + (box.size.height - line) / 2, box.size.width, line};
}

// Whole percent of part in whole: 0 when whole is 0, never outside 0-100.
int wholePercent(double part, double whole) {
  if (whole <= 0) return 0;
  const float p = float(part / whole * 100);
  return std::clamp(int(p), 0, 100);
}

std::string percentText(const std::string& name, int percent) { return fmt::format("{}:{}%", name, percent); }

template <class T>
std::shared_ptr<T> partOf(TableViewCell& cell, int tag) {
  return std::dynamic_pointer_cast<T>(cell.contentView()->viewWithTag(tag));
}

}  // namespace

// ---- creation and loading ----

OfflineMapViewController::OfflineMapViewController(std::shared_ptr<platform::map::OfflineMapService> service)
    : service_(service ? std::move(service) : platform::map::OfflineMapService::shared()),
      provinces(service_->provinces()),
      search_(std::make_unique<platform::map::SearchClient>()) {}

OfflineMapViewController::~OfflineMapViewController() = default;

void OfflineMapViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  // The map is here only for the user's position.
  mapView_ = std::make_shared<platform::map::MapView>(view()->bounds());
  mapView_->setDelegate(std::static_pointer_cast<platform::map::MapViewDelegate>(sharedAs<OfflineMapViewController>()));
  view()->addSubview(mapView_);
  initNav();
  initList();
  addLoading();
  reloadCatalogue();
}

void OfflineMapViewController::initNav() { BasicViewController::initNav(localized("Offline Map Pack")); }

void OfflineMapViewController::initList() {
  const Rect bounds = view()->bounds();
  m_pDownLoadTable = std::make_shared<TableView>();
  m_pDownLoadTable->setFrame({0, 0, bounds.size.width, bounds.size.height - 44});
  m_pDownLoadTable->setSeparatorStyle(platform::ui::TableViewCellSeparatorStyle::None);
  m_pDownLoadTable->setScrollEnabled(false);
  m_pDownLoadTable->setShowsVerticalScrollIndicator(false);
  auto self = sharedAs<OfflineMapViewController>();
  m_pDownLoadTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
  m_pDownLoadTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  view()->addSubview(m_pDownLoadTable);
}

void OfflineMapViewController::addLoading() {
  actIndicator = std::make_shared<platform::ui::ActivityIndicator>(platform::ui::ActivityIndicatorStyle::WhiteLarge);
  actIndicator->setColor(Color::black());
  actIndicator->setHidesWhenStopped(true);
  actIndicator->setCenter({150, 150});
  view()->addSubview(actIndicator);
}

// The service lists no catalogue package before the catalogue has answered:
// ask for it once, and list again if the city is already known by then.
void OfflineMapViewController::reloadCatalogue() {
  std::weak_ptr<OfflineMapViewController> weak = sharedAs<OfflineMapViewController>();
  service_->reloadCatalogue([weak](bool ok) {
    auto self = weak.lock();
    if (!self) return;
    if (!ok) return self->lookUpFailed();
    self->provinces = self->service_->provinces();
    if (self->city_) self->getOfflineCity(*self->city_);
  });
}

// ---- appearing ----

void OfflineMapViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  search_->setDelegate(std::static_pointer_cast<platform::map::SearchDelegate>(sharedAs<OfflineMapViewController>()));
  if (mapView_) mapView_->setShowsUserLocation(true);
  if (auto nav = navigationController()) UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
  actIndicator->startAnimating();
  platform::device::UsageReport::beginLogPageView(kReportPage);
}

// ---- the city look-up ----

void OfflineMapViewController::didUpdateUserLocation(platform::map::MapView&, platform::map::UserLocation& location,
                                                     bool) {
  const auto& fix = location.location();
  if (!fix || fix->latitude <= 0 || fix->longitude <= 0 || !m_bMark) return;
  platform::map::ReGeocodeRequest request;
  request.location = {fix->latitude, fix->longitude};
  search_->search(request);
  m_bMark = false;
}

void OfflineMapViewController::onReGeocodeSearchDone(const platform::map::ReGeocodeRequest&,
                                                     const platform::map::ReGeocodeResponse& response) {
  if (!response.regeocode) {
    actIndicator->stopAnimating();
    return;
  }
  city_ = response.regeocode->addressComponent;
  getOfflineCity(*city_);
}

void OfflineMapViewController::searchRequestDidFail(const platform::map::SearchRequest& request,
                                                    const platform::net::Error& error) {
  platform::base::logWarning("OfflineMapViewController: {} failed: {}", platform::map::searchKindName(request.kind()),
                             error.message);
  if (dynamic_cast<const platform::map::ReGeocodeRequest*>(&request)) lookUpFailed();
}

// Without the catalogue or the city nothing new can be offered: the wait ends and the user hears why.
void OfflineMapViewController::lookUpFailed() {
  actIndicator->stopAnimating();
  showTextOnly(*this, AlertText::key(Account::kNetworkFailureText));
}

void OfflineMapViewController::getOfflineCity(const platform::map::AddressComponent&) {
  m_pDownUpdateAry.clear();
  m_pDownLoadDataAry.clear();
  for (const auto& province : provinces) {
    for (const auto& city : province.cities) {
      switch (city->itemStatus()) {
        case OfflineItemStatus::NotDownloaded:
          // Every city the catalogue has, not only the user's own: a place
          // picked in another city shows its map only once it is downloaded.
        case OfflineItemStatus::Partial:
        case OfflineItemStatus::UpdateAvailable:
          m_pDownUpdateAry.push_back(city);
          break;
        case OfflineItemStatus::Installed:
          m_pDownLoadDataAry.push_back(city);
          break;
      }
    }
  }
  reloadTable();
  actIndicator->stopAnimating();
}

// ---- table ----

int OfflineMapViewController::numberOfRowsInSection(TableView&, int section) {
  return int(section == 0 ? m_pDownUpdateAry.size() : m_pDownLoadDataAry.size());
}

std::string OfflineMapViewController::titleForHeaderInSection(TableView&, int section) {
  return localized(section == 0 ? "Downloading" : "Download management");
}

double OfflineMapViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  return indexPath.section == 0 ? 59 : 49;
}

OfflinePackageRef OfflineMapViewController::packageAt(const IndexPath& indexPath) const {
  const auto& list = indexPath.section == 0 ? m_pDownUpdateAry : m_pDownLoadDataAry;
  if (indexPath.row < 0 || size_t(indexPath.row) >= list.size()) return nullptr;
  return list[size_t(indexPath.row)];
}

std::shared_ptr<TableViewCell> OfflineMapViewController::cellForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  auto cell = std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Default, "MessageBox");
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  auto package = packageAt(indexPath);
  if (!package) return cell;
  const double w = screenWidth();
  auto content = cell->contentView();

  auto name = std::make_shared<Label>();
  name->setFrame(lineOf({5, 10, 80, 18}));
  name->setFont(platform::render::Font::system(18));
  name->setTag(kNameTag);
  name->setText(package->name());
  content->addSubview(name);

  auto second = std::make_shared<Label>();
  second->setFrame(lineOf({w * 90 / 320, 10, w * 80 / 320, 18}));
  second->setFont(platform::render::Font::system(18));
  second->setTag(kSecondTag);
  content->addSubview(second);

  auto button = CustommButton::create();
  button->setFrame({w * 210 / 320, 5, w * 100 / 320, 30});
  button->setTitleColor(Color::black());
  button->setFont(platform::render::Font::system(18));
  button->setBackgroundImage(platform::render::imageNamed("tab_selected"));
  button->m_pMark = true;
  button->setTag(indexPath.section == 0 ? kButtonTagDownloading : kButtonTagInstalled);
  std::weak_ptr<OfflineMapViewController> weak = sharedAs<OfflineMapViewController>();
  button->addTarget(
      weak,
      [weak](platform::ui::Control& sender, const platform::ui::Event* event) {
        auto self = weak.lock();
        if (auto* rowButton = dynamic_cast<CustommButton*>(&sender); self && rowButton) self->start(*rowButton, event);
      },
      platform::ui::ControlEvent::TouchUpInside);
  content->addSubview(button);

  if (indexPath.section == 1) {
    second->setText(localized("Updated"));
    second->setTextColor(Color::red());
    button->setTitle(localized("Delete"));
    return cell;
  }

  auto bar = std::make_shared<UICustomProgressView>(Rect{0, 40, w * 215 / 320, 12});
  bar->setOuterColor(Color::clear());
  bar->setInnerColor(kRunningColour);
  bar->setEmptyColor(Color::white(0.82));
  bar->setHidden(true);
  bar->setTag(kBarTag);
  content->addSubview(bar);

  auto percent = std::make_shared<Label>();
  percent->setFrame({w * 218 / 320, 40, w * 80 / 320, 12});
  percent->setTextColor(Color::blue());
  percent->setFont(platform::render::Font::system(12));
  percent->setTextAlignment(platform::render::TextAlignment::Center);
  percent->setHidden(true);
  percent->setTag(kPercentTag);
  content->addSubview(percent);

  second->setText(fmt::format("{:.2f}M", double(package->size()) / 1048576.0));
  fillDownloadingRow(*cell, package);
  return cell;
}

// The row of section 0 as the package's listed state says, or as its running
// download last reported.
void OfflineMapViewController::fillDownloadingRow(TableViewCell& cell, const OfflinePackageRef& package) {
  auto button = partOf<CustommButton>(cell, kButtonTagDownloading);
  auto bar = partOf<UICustomProgressView>(cell, kBarTag);
  auto percent = partOf<Label>(cell, kPercentTag);
  if (!button || !bar || !percent) return;

  RowState state;
  if (auto known = rows_.find(package->code()); known != rows_.end()) {
    state = known->second;
  } else {
    switch (package->itemStatus()) {
      case OfflineItemStatus::Partial:
        state.showsBar = true;
        state.buttonTitle = localized(kStartText);
        state.percent = wholePercent(double(package->downloadedSize()), double(package->size()));
        state.percentText = percentText(package->name(), state.percent);
        break;
      case OfflineItemStatus::UpdateAvailable:
        state.showsBar = true;
        state.buttonTitle = kUpdateText;
        break;
      default:
        state.buttonTitle = localized(kStartText);
        break;
    }
  }
  button->setTitle(state.buttonTitle);
  button->m_pMark = !state.running;
  bar->setHidden(!state.showsBar);
  percent->setHidden(!state.showsBar);
  percent->setText(state.percentText);
  changeProgressView(state.finishedColour, *bar);
  setProgressViewProcess(state.percent, *bar);
}

void OfflineMapViewController::refreshRowOf(const OfflinePackageRef& package) {
  auto at = std::find(m_pDownUpdateAry.begin(), m_pDownUpdateAry.end(), package);
  if (at == m_pDownUpdateAry.end() || !m_pDownLoadTable) return;
  if (auto cell = m_pDownLoadTable->cellForRowAtIndexPath({0, int(at - m_pDownUpdateAry.begin())}))
    fillDownloadingRow(*cell, package);
}

void OfflineMapViewController::reloadTable() {
  if (m_pDownLoadTable) m_pDownLoadTable->reloadData();
}

// ---- the row button ----

std::optional<IndexPath> OfflineMapViewController::indexPathForSender(const platform::ui::View& sender,
                                                                      const platform::ui::Event* event) {
  if (!event || event->allTouches().empty() || !m_pDownLoadTable) return std::nullopt;
  const auto& touch = event->allTouches().front();
  if (!sender.bounds().contains(touch->locationInView(&sender))) return std::nullopt;
  return m_pDownLoadTable->indexPathForRowAtPoint(touch->locationInView(m_pDownLoadTable.get()));
}

void OfflineMapViewController::start(CustommButton& sender, const platform::ui::Event* event) {
  auto indexPath = indexPathForSender(sender, event);
  if (!indexPath) return;
  auto package = packageAt(*indexPath);
  if (!package) return;

  if (indexPath->section == 1) {
    actIndicator->startAnimating();
    m_pDownUpdateAry.push_back(package);
    deletePackage(package);
    m_pDownLoadDataAry.erase(std::remove(m_pDownLoadDataAry.begin(), m_pDownLoadDataAry.end(), package),
                             m_pDownLoadDataAry.end());
    reloadTable();
    // The deletion is done when the service returns; nothing else will stop the spinner.
    actIndicator->stopAnimating();
    return;
  }

  // The package's own state decides, not the button: a reload rebuilds the buttons.
  auto known = rows_.find(package->code());
  if (known != rows_.end() && known->second.running) {
    known->second.running = false;
    known->second.buttonTitle = localized(kStartText);
    sender.m_pMark = true;
    sender.setTitle(known->second.buttonTitle);
    pause(package);
  } else {
    sender.m_pMark = false;
    download(package, *indexPath);
  }
}

void OfflineMapViewController::download(const OfflinePackageRef& package, const IndexPath& indexPath) {
  if (!package || package->itemStatus() == OfflineItemStatus::Installed) return;
  RowState state;
  if (auto cell = m_pDownLoadTable ? m_pDownLoadTable->cellForRowAtIndexPath(indexPath) : nullptr) {
    auto button = partOf<CustommButton>(*cell, kButtonTagDownloading);
    auto percent = partOf<Label>(*cell, kPercentTag);
    auto bar = partOf<UICustomProgressView>(*cell, kBarTag);
    if (button) state.buttonTitle = button->currentTitle();
    if (percent) {
      percent->setHidden(false);
      state.percentText = percent->text();
    }
    if (bar) {
      bar->setHidden(false);
      state.percent = int(std::lround(bar->progress() * 100));
    }
  }
  state.running = true;
  state.showsBar = true;
  if (auto known = rows_.find(package->code()); known != rows_.end())
    state.finishedColour = known->second.finishedColour;
  rows_[package->code()] = state;

  std::weak_ptr<OfflineMapViewController> weak = sharedAs<OfflineMapViewController>();
  const bool started =
      service_->download(package, [weak, package](OfflineDownloadStatus status, const OfflineDownloadInfo& info) {
        // Reports come on any thread; lists and views are the main thread's.
        platform::base::postMain([weak, package, status, info] {
          if (auto self = weak.lock()) self->handleReport(package, status, info);
        });
      });
  if (!started) {
    rows_[package->code()].running = false;
    refreshRowOf(package);
  }
}

void OfflineMapViewController::handleReport(const OfflinePackageRef& package, OfflineDownloadStatus status,
                                            const OfflineDownloadInfo& info) {
  RowState& state = rows_[package->code()];
  switch (status) {
    case OfflineDownloadStatus::Waiting:
    case OfflineDownloadStatus::Started:
      state.running = true;
      state.buttonTitle = localized(kPauseText);
      state.percentText = status == OfflineDownloadStatus::Waiting ? "等待" : "开始";
      break;
    case OfflineDownloadStatus::Progress:
      state.running = true;
      state.buttonTitle = localized(kPauseText);
      state.percent = wholePercent(double(info.received), double(info.expected));
      state.percentText = percentText(package->name(), state.percent);
      state.showsBar = true;
      state.finishedColour = true;
      break;
    case OfflineDownloadStatus::Done: {
      rows_.erase(package->code());
      m_pDownUpdateAry.erase(std::remove(m_pDownUpdateAry.begin(), m_pDownUpdateAry.end(), package),
                             m_pDownUpdateAry.end());
      if (std::find(m_pDownLoadDataAry.begin(), m_pDownLoadDataAry.end(), package) == m_pDownLoadDataAry.end())
        m_pDownLoadDataAry.push_back(package);
      reloadTable();
      return;
    }
    case OfflineDownloadStatus::Paused:
    case OfflineDownloadStatus::Cancelled:
      state.running = false;
      state.buttonTitle = localized(kStartText);
      break;
    case OfflineDownloadStatus::Installing:
      return;
    case OfflineDownloadStatus::MapDataChanged:
      needReloadWhenDisappear = true;
      return;
    default:  // the errors
      state.running = false;
      state.buttonTitle = localized(kStartText);
      state.percentText = "错误";
      break;
  }
  refreshRowOf(package);
}

void OfflineMapViewController::pause(const OfflinePackageRef& package) {
  platform::base::logInfo("pause :{}", package->name());
  service_->pause(package);
}

void OfflineMapViewController::deletePackage(const OfflinePackageRef& package) {
  rows_.erase(package->code());
  service_->remove(package);
}

void OfflineMapViewController::cancelAllAction() {
  for (auto& [code, state] : rows_) {
    state.running = false;
    state.buttonTitle = localized(kStartText);
  }
  service_->cancelAll();
}

void OfflineMapViewController::changeProgressView(bool finished, UICustomProgressView& bar) {
  bar.setInnerColor(finished ? kProgressColour : kRunningColour);
}

void OfflineMapViewController::setProgressViewProcess(int percent, UICustomProgressView& bar) {
  bar.setProgress(std::clamp(percent, 0, 100) / 100.0);
}

// ---- leaving ----

void OfflineMapViewController::viewWillDisappear(bool animated) {
  actIndicator->startAnimating();
  cancelAllAction();
  actIndicator->stopAnimating();
  BasicViewController::viewWillDisappear(animated);
  // The screen hears searches only while it shows.
  search_->setDelegate({});
  if (mapView_) {
    mapView_->setShowsUserLocation(false);
    if (needReloadWhenDisappear) mapView_->reloadMap();
  }
  needReloadWhenDisappear = false;
  platform::device::UsageReport::endLogPageView(kReportPage);
  m_bMark = true;
}

void OfflineMapViewController::backToFatherView() {
  // Leaving must not cancel the user-server requests of the screens below.
  ExamplesOfobjects::isCanCommit()->setIsCancelNetwork(2);
  BasicViewController::backToFatherView();
}
