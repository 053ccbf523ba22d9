#include "src/nearby/WeatherSecretary.h"

#include <fmt/core.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/bus/BusRoles.h"

using platform::base::isMissing;
using platform::base::Record;
using platform::base::textOf;

namespace {

bool isPlainName(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace

WeatherSecretary::WeatherSecretary(std::string interfaceFile)
    // Made by class name without a file: the card's own.
    : ViewController(interfaceFile.empty() ? std::string(kClassName) : std::move(interfaceFile)) {
  outlets().bind("n_pWeatherLab", n_pWeatherLab);
  outlets().bind("n_pWeatherImg", n_pWeatherImg);
  outlets().bind("n_pStateLab", n_pStateLab);
  outlets().bind("TempView", TempView);
}

void WeatherSecretary::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(platform::base::Color::rgba(0, 55, 255));
  getWeatherData();
  addStrip();
}

void WeatherSecretary::addStrip() {
  if (!strip_) strip_ = ScreenRegistry::shared().create(kStripClassName);
  if (!strip_ || !TempView) return;
  auto stripView = strip_->view();
  stripView->setFrame(TempView->bounds());
  TempView->addSubview(stripView);
  // Hidden until isShowBusUI knows there is something to show.
  stripView->setHidden(true);
}

void WeatherSecretary::setM_pBusCollectionViewController(std::shared_ptr<platform::ui::ViewController> strip) {
  strip_ = std::move(strip);
}

// ---- the weather ----

void WeatherSecretary::getWeatherData() {
  std::weak_ptr<WeatherSecretary> weak = sharedAs<WeatherSecretary>();
  Account::postRequestInfo(Record::object(), appConfig().getWeatherQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleReply(reply, error);
                           });
}

void WeatherSecretary::handleReply(const Record& reply, const platform::net::Error& error) {
  if (!error.ok() || !Account::isSuccess(reply)) return;
  const auto result = reply.find("result");
  if (result == reply.end() || !result->is_object()) return;
  initUI(*result);
}

std::string WeatherSecretary::temperatureText(const Record& result) {
  const bool low = !isMissing(result, "lowtemperature"), high = !isMissing(result, "hightTemperature");
  if (low && high) return fmt::format("{}~{}℃", textOf(result, "lowtemperature"), textOf(result, "hightTemperature"));
  if (low) return fmt::format("{}℃", textOf(result, "lowtemperature"));
  if (high) return fmt::format("{}℃", textOf(result, "hightTemperature"));
  return "";
}

std::string WeatherSecretary::pictureName(const Record& result) {
  const std::string name = textOf(result, "weatherCoin", "");
  // A plain name only: the server's text must not walk the image folders.
  if (!isPlainName(name) || !platform::render::imageNamed(name)) return "";
  return name;
}

void WeatherSecretary::initUI(const Record& result) {
  if (n_pWeatherLab) n_pWeatherLab->setText(temperatureText(result));
  picture_ = pictureName(result);
  if (n_pWeatherImg) n_pWeatherImg->setImage(picture_.empty() ? nullptr : platform::render::imageNamed(picture_));
  const long type = std::strtol(textOf(result, "messageType", "0").c_str(), nullptr, 10);
  if (!n_pStateLab) return;
  if (type == 1 || type == 2)
    n_pStateLab->setText(textOf(result, "warn", "") + "\n" + textOf(result, "messageContent", ""));
  else if (type == 3)
    n_pStateLab->setText(textOf(result, "warn", "") + "\n" + textOf(result, "cityTraffic", ""));
}

// ---- the favourites strip ----

void WeatherSecretary::refreshData() {
  getWeatherData();
  if (auto strip = std::dynamic_pointer_cast<BusCollectionRole>(strip_)) strip->askBusCollectionData();
}

void WeatherSecretary::isShowBusUI() {
  if (!strip_ || !strip_->isViewLoaded()) return;
  const auto shown = appKeyValues().get("showBusData");
  const bool show = ExamplesOfobjects::getUserLogin() && shown && std::strtol(shown->c_str(), nullptr, 10) == 1;
  strip_->view()->setHidden(!show);
}
