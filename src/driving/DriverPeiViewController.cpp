/*
 * Shows one configured lookup page in a web view and keeps navigation on that page's host.
 * viewDidLoad builds the web view, resolves the mark's address through pageAddress, records that
 * address's host and loads it. shouldStartLoadWithRequest then lets through only requests to that
 * host and hands every other address to LocalCfg::goDownLoadPage. The load callbacks show and hide
 * the wait overlay, which isWaiting reports, and a load that fails without being cancelled ends in
 * an alert.
 */
#include "src/driving/DriverPeiViewController.h"

#include "platform/net/web_address.h"
#include "platform/ui/localization.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/DUIWebViewController.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"

using platform::base::Color;
using platform::base::Rect;

// The overlay exists from construction, so isWaiting and the load callbacks can use it before
// viewDidLoad has run.
DriverPeiViewController::DriverPeiViewController() : m_pProgressHUD(std::make_unique<WaitOverlay>()) {}

DriverPeiViewController::~DriverPeiViewController() = default;

std::string DriverPeiViewController::pageAddress(int mark) {
  // Any mark other than 0 or 1 gives no path, so the address is empty and viewDidLoad loads
  // nothing.
  const auto path = mark == 1   ? appConfig().getDriverPeiEbikeAddr()
                    : mark == 0 ? appConfig().getDriverPeiPartsAddr()
                                : std::nullopt;
  if (!path || platform::base::isMissingText(*path)) return "";
  // A full web address is used as configured; anything else is joined to the server's base address
  // below.
  if (platform::net::isWebPageAddress(*path)) return *path;
  // A path is relative to the user server's base address, as the server's methods are.
  std::string base = appConfig().getHttpSeverPath().value_or("");
  if (base.empty()) return "";
  // Exactly one slash joins the two parts: base "srv" or "srv/" with path "//a/b" both give
  // "srv/a/b".
  if (base.back() != '/') base += '/';
  std::string_view relative = *path;
  while (relative.starts_with('/')) relative.remove_prefix(1);
  return base + std::string(relative);
}

void DriverPeiViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  initNav(platform::ui::localized(m_iMark == 0 ? "Accessories retrospective" : "Electric bicycles on the card check"));
  const auto size = view()->bounds().size;
  m_pBusDetailsWeb = platform::ui::makeView<WebPageView>(Rect{0, 0, size.width, size.height - 44});
  m_pBusDetailsWeb->setBackgroundColor(Color::white());
  m_pBusDetailsWeb->setScalesPageToFit(true);
  m_pBusDetailsWeb->setDelegate(weakAs<DriverPeiViewController>());
  view()->addSubview(m_pBusDetailsWeb);
  const std::string address = pageAddress(m_iMark);
  // The host is recorded before loading because the first request's own shouldStartLoadWithRequest
  // call compares against it.
  home_ = platform::net::webPageHost(address);
  if (!address.empty()) m_pBusDetailsWeb->loadRequest(address);
}

bool DriverPeiViewController::isWaiting() const { return m_pProgressHUD->isShowing(); }

bool DriverPeiViewController::shouldStartLoadWithRequest(WebPageView&, const std::string& address, WebNavigationType,
                                                         const std::string&) {
  // When home_ is empty no request passes this test, so every navigation is handed outside the
  // app.
  if (!home_.empty() && platform::net::webPageHost(address) == home_) return true;
  // The page's links to other sites open outside the app, under the one rule.
  LocalCfg::goDownLoadPage(address);
  return false;
}

void DriverPeiViewController::webViewDidStartLoad(WebPageView&) { m_pProgressHUD->show(view()); }

void DriverPeiViewController::webViewDidFinishLoad(WebPageView&) { m_pProgressHUD->hide(); }

void DriverPeiViewController::webViewDidFailLoadWithError(WebPageView&, const platform::net::Error& error) {
  // The overlay is hidden before the cancellation check, so a cancelled load does not leave it
  // showing.
  m_pProgressHUD->hide();
  // A load that gave way to another (-999) is no failure the user needs to hear of.
  if (error.cancelled()) return;
  DUIWebViewController::showFailureAlert(error);
}
