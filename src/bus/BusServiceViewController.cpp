/*
 * Shows one line's service-evaluation web page once the first location fix arrives. viewDidLoad
 * makes a full-size web view, raises the wait overlay and starts location updates.
 * didUpdateLocations takes the first non-empty report, stops updates and loads the address
 * pageAddress builds from the configured base and path, the user id, the line's name and id, and
 * the position. shouldStartLoadWithRequest lets a load through only if it is a web address with
 * the same lower-cased scheme, host and port as the configured server. The overlay follows page
 * loads, and a failed load shows an alert.
 */
#include "src/bus/BusServiceViewController.h"

#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/net/params.h"
#include "platform/net/web_address.h"
#include "platform/ui/application.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/DUIWebViewController.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"

using platform::base::Record;
using platform::base::textOf;

namespace {

// "http://host:port" of an address, in lower case; "" when it has none.
std::string originOf(const std::string& address) {
  const auto scheme = address.find("://");
  if (scheme == std::string::npos) return "";
  // The origin ends at the first "/", "?" or "#" after the "://"; with none of these the whole
  // address is kept.
  auto end = address.find_first_of("/?#", scheme + 3);
  std::string origin = address.substr(0, end == std::string::npos ? address.size() : end);
  // Lower-cased through unsigned char, since std::tolower on a negative char value is undefined.
  std::transform(origin.begin(), origin.end(), origin.begin(), [](unsigned char c) { return std::tolower(c); });
  return origin;
}

}  // namespace

BusServiceViewController::BusServiceViewController()
    : BasicViewController(""),
      m_pProgressHUD(std::make_unique<WaitOverlay>()),
      m_pLineMsgDic(std::make_unique<Record>(Record::object())) {}

BusServiceViewController::~BusServiceViewController() {
  // Stops location updates so they do not go on after the page is gone.
  if (locationManager) locationManager->stopUpdatingLocation();
}

void BusServiceViewController::setM_pLineMsgDic(const Record& line) {
  *m_pLineMsgDic = line.is_object() ? line : Record::object();
}

void BusServiceViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  initNav("服务评价");
  const auto bounds = view()->bounds();
  m_pBusServiceWeb = platform::ui::makeView<WebPageView>(bounds);
  m_pBusServiceWeb->setAutoresizingMask(platform::ui::Autoresizing::FlexibleWidth |
                                        platform::ui::Autoresizing::FlexibleHeight);
  m_pBusServiceWeb->setDelegate(sharedAs<BusServiceViewController>());
  view()->addSubview(m_pBusServiceWeb);
  // Reset on each load, so the next first fix loads the page.
  isOnlyFirst = true;
  locationManager = platform::device::LocationManager::create();
  locationManager->setDelegate(sharedAs<BusServiceViewController>());
  // The overlay stays up while the position is awaited, until webViewDidFinishLoad hides it.
  m_pProgressHUD->show(view());
  locationManager->startUpdatingLocation();
}

std::string BusServiceViewController::pageAddress(double latitude, double longitude) const {
  using platform::net::percentEncode;
  // The page's path is relative to the user server's base address, as the server's methods are.
  std::string base = appConfig().getHttpSeverPath().value_or("");
  // Exactly one slash joins base and path: a base ending "app" and a path "/svc" give "app/svc";
  // an empty base leaves the path as it is.
  if (!base.empty() && base.back() != '/') base += '/';
  std::string path = appConfig().getBusServerceSubmit().value_or("");
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  // Each value is percent-encoded on its own; the location is "lat,lon" with six decimals from
  // {:f}, so the comma is encoded as well.
  return fmt::format("{}{}?userId={}&busLineName={}&busLineId={}&location={}", base, path,
                     percentEncode(ExamplesOfobjects::getUserVQJUserID()),
                     percentEncode(textOf(*m_pLineMsgDic, "lineName")), percentEncode(textOf(*m_pLineMsgDic, "lineID")),
                     percentEncode(fmt::format("{:f},{:f}", latitude, longitude)));
}

void BusServiceViewController::loadWebPageWithString(const std::string& address) {
  if (m_pBusServiceWeb) m_pBusServiceWeb->loadRequest(address);
}

void BusServiceViewController::didUpdateLocations(platform::device::LocationManager& manager,
                                                  const std::vector<platform::device::Location>& locations) {
  // Only the first position counts: moving on does not load the page again.
  if (!isOnlyFirst || locations.empty()) return;
  // An empty report returns before this point, so it does not use up the one-shot flag.
  isOnlyFirst = false;
  manager.stopUpdatingLocation();
  loadWebPageWithString(pageAddress(locations.front().latitude, locations.front().longitude));
}

bool BusServiceViewController::shouldStartLoadWithRequest(WebPageView&, const std::string& address, WebNavigationType,
                                                          const std::string&) {
  // The page's links stay on the user server.
  const std::string home = originOf(appConfig().getHttpSeverPath().value_or(""));
  // With no configured server, home is empty and every load is refused, the page's own address
  // included.
  return platform::net::isWebPageAddress(address) && !home.empty() && originOf(address) == home;
}

void BusServiceViewController::webViewDidStartLoad(WebPageView&) { m_pProgressHUD->show(view()); }

void BusServiceViewController::webViewDidFinishLoad(WebPageView&) { m_pProgressHUD->hide(); }

void BusServiceViewController::webViewDidFailLoadWithError(WebPageView&, const platform::net::Error& error) {
  // The alert is the only thing done on failure; the overlay raised by the start of the load is
  // not hidden here.
  DUIWebViewController::showFailureAlert(error);
}
