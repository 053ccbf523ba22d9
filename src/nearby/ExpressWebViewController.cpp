#include "src/nearby/ExpressWebViewController.h"

#include "platform/net/web_address.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/Widgets/DUIWebViewController.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"

using platform::base::Color;
using platform::base::Rect;

ExpressWebViewController::ExpressWebViewController()
    : BasicViewController(kClassName), m_pProgressHUD(std::make_unique<WaitOverlay>()) {
  outlets().bind("m_pMainWeb", m_pMainWeb);
  outlets().bind("n_pTempView", n_pTempView);
}

ExpressWebViewController::~ExpressWebViewController() = default;

void ExpressWebViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(Color::clear());
  initNav(platform::ui::localized("Parcel"));
  siteAddress_ = appConfig().getExpressSiteAddr().value_or("");
  if (m_pMainWeb) m_pMainWeb->setDelegate(weakAs<ExpressWebViewController>());
  loadWebPageWithString(siteAddress_);
}

void ExpressWebViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  if (auto nav = navigationController())
    UICustomNavImage::changeNavigationImg(nav, platform::render::imageNamed("TabBar_main"), true);
}

void ExpressWebViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  // The next screen finds the bar in place and no load of this one running.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, true);
  if (m_pMainWeb) m_pMainWeb->stopLoading();
}

void ExpressWebViewController::loadWebPageWithString(const std::string& address) {
  if (m_pMainWeb && !address.empty()) m_pMainWeb->loadRequest(address);
}

void ExpressWebViewController::backToFatherView() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool ExpressWebViewController::isWaiting() const { return m_pProgressHUD->isShowing(); }

// ---- the request check ----

std::string ExpressWebViewController::afterScheme(const std::string& address) {
  const auto colon = address.find(':');
  return colon == std::string::npos ? "" : address.substr(colon + 1);
}

std::string ExpressWebViewController::indexAddress(const std::string& siteAddress) {
  const auto start = siteAddress.find("://");
  if (start == std::string::npos) return "";
  const auto end = siteAddress.find_first_of("/?#", start + 3);
  return "//" + siteAddress.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3) +
         "/index_all.html#/index_all.html";
}

bool ExpressWebViewController::isTallScreen() const {
  const auto pixels = screenServices()->mainScreenPixelSize();
  return pixels.width == 640 && pixels.height == 1136;
}

void ExpressWebViewController::showBar(bool shown) {
  if (auto nav = navigationController()) nav->setNavigationBarHidden(!shown, false);
}

bool ExpressWebViewController::shouldStartLoadWithRequest(WebPageView&, const std::string& address,
                                                          WebNavigationType type, const std::string& shownTitle) {
  // Only the courier's own pages load here: no other host, no other scheme.
  // A link the user taps out of the site goes where it would on the phone:
  // a number to the dialler, another site's page to the browser (the phone
  // opens nothing else). A page's script or a redirect sends nobody away.
  const std::string host = platform::net::webPageHost(siteAddress_);
  if (host.empty() || platform::net::webPageHost(address) != host) {
    if (type == WebNavigationType::LinkClicked) screenServices()->openURL(address);
    return false;
  }
  const bool tall = isTallScreen();
  const double width = 320;
  if (type == WebNavigationType::Other) {
    // Everything after the scheme, port and all: the old reading of the text
    // between the first two colons saw only the host where a port follows it.
    const std::string rest = afterScheme(address);
    if (rest.find("select") != std::string::npos || rest.find("result") != std::string::npos) {
      view()->setAutoresizesSubviews(false);
      showBar(false);
      const bool modern = platform::ui::Application::shared().systemVersionAtLeast("7.0");
      const double full = tall ? 568 : 480;
      if (modern) {
        if (n_pTempView) n_pTempView->setFrame(Rect{0, 0, width, full});
        if (m_pMainWeb) m_pMainWeb->setFrame(Rect{0, 0, width, full});
      } else {
        if (n_pTempView) n_pTempView->setFrame(Rect{0, 20, width, full - 20});
        if (m_pMainWeb) m_pMainWeb->setFrame(Rect{0, 0, width, full - 20});
      }
    } else if ((shownTitle == kSelectTitle || shownTitle == kResultTitle) &&
               rest.find(indexAddress(siteAddress_)) != std::string::npos) {
      showBar(true);
      if (n_pTempView) n_pTempView->setFrame(Rect{0, 0, width, tall ? 504.0 : 416.0});
    }
  } else if (type == WebNavigationType::LinkClicked) {
    showBar(true);
    const auto screen = platform::ui::Application::shared().screenSize();
    if (n_pTempView) n_pTempView->setFrame(Rect{0, 0, screen.width, screen.height - 64});
  }
  return true;
}

void ExpressWebViewController::webViewDidStartLoad(WebPageView&) { m_pProgressHUD->show(view()); }

void ExpressWebViewController::webViewDidFinishLoad(WebPageView&) { m_pProgressHUD->hide(); }

void ExpressWebViewController::webViewDidFailLoadWithError(WebPageView&, const platform::net::Error& error) {
  // A page that did not come leaves no overlay and no hidden bar behind,
  // and says so: the tapped link otherwise seems to do nothing.
  m_pProgressHUD->hide();
  showBar(true);
  DUIWebViewController::showFailureAlert(error);
}
