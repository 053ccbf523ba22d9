/*
 * Shows one web page on a screen. viewDidLoad sets the title and then either builds the page view
 * and loads the stored address, or alerts that there is no page. The controller is its page view's
 * delegate: the start, finish and failure events show and hide the wait overlay, and a failure
 * becomes an alert through failureMessage. showFailureAlert lets other screens use the same
 * message in an untitled alert. describe maps network error codes to English descriptions that
 * localized may translate.
 */
#include "src/Utility/Customm/Widgets/DUIWebViewController.h"

#include "platform/base/record.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"

using platform::base::Color;
using platform::base::Rect;
using platform::ui::localized;

namespace {

// The description a network error shows, as the platform words it; the
// localisation tables may translate it.
std::string describe(const platform::net::Error& error) {
  namespace code = platform::net::error_code;
  // Any code not listed falls to the unknown-error text. kNotConnected never reaches this switch
  // through failureMessage, which handles it first.
  switch (error.code) {
    case code::kBadURL:
      return "The URL is not valid.";
    case WebPageView::kUnsupportedURL:
      return "The URL is not supported.";
    case code::kTimedOut:
      return "The request timed out.";
    case code::kCannotFindHost:
      return "A server with the specified hostname could not be found.";
    case code::kCannotConnect:
      return "Could not connect to the server.";
    case code::kConnectionLost:
      return "The network connection was lost.";
    case code::kBadServerResponse:
      return "The server returned a bad response.";
    case code::kCannotParse:
      return "The page could not be read.";
    default:
      return "An unknown error occurred.";
  }
}

}  // namespace

DUIWebViewController::DUIWebViewController(std::string interfaceFile) : BasicViewController(std::move(interfaceFile)) {}

// The address is read only here, so it must be set before the view loads; an address set later is
// not loaded by this method.
void DUIWebViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(Color::white());
  initNav(kTitle);
  if (!platform::base::isMissingText(urlStr_)) {
    initWebView(urlStr_);
  } else {
    showAlert(kNoPage);
  }
}

void DUIWebViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  // Runs every time the screen is about to appear, not only once at load.
  UICustomNavImage::changeNavigationImg(navigationController(), UICustomNavImage::barImage(), true);
}

void DUIWebViewController::initWebView(const std::string& address) {
  const double screenHeight = platform::ui::Application::shared().screenSize().height;
  // The width comes from the controller's view, but the height comes from the screen size.
  webView_ = platform::ui::makeView<WebPageView>(Rect{0, 0, view()->bounds().size.width, screenHeight - 20 - 44});
  webView_->setScalesPageToFit(true);
  webView_->setBackgroundColor(Color::white());
  // The delegate is set before the request is made.
  webView_->setDelegate(std::static_pointer_cast<DUIWebViewController>(sharedAs<BasicViewController>()));
  loadWebPageWithString(address);
  view()->addSubview(webView_);
}

void DUIWebViewController::loadWebPageWithString(const std::string& address) {
  // Does nothing while there is no page view, for example when viewDidLoad found no address.
  if (webView_) webView_->loadRequest(address);
}

void DUIWebViewController::showAlert(const std::string& message) {
  // failureMessage has worded it already.
  ExamplesOfobjects::showMessageAlert(AlertText::asIs(message));
}

// ---- the page's events ----

void DUIWebViewController::webViewDidStartLoad(WebPageView&) { waitOverlay_.show(view()); }

void DUIWebViewController::webViewDidFinishLoad(WebPageView&) { waitOverlay_.hide(); }

// The offline check applies to any error domain, while the cancellation codes are silenced only in
// the network domain. An empty result means no alert, which both callers test.
std::string DUIWebViewController::failureMessage(const platform::net::Error& error) {
  if (error.code == platform::net::error_code::kNotConnected) return kOffline;
  if (error.domain == platform::net::kNetworkErrorDomain &&
      (error.code == platform::net::error_code::kCancelled || error.code == 102))
    return "";
  return localized(describe(error));
}

void DUIWebViewController::showFailureAlert(const platform::net::Error& error) {
  const std::string message = failureMessage(error);
  // A cancelled or interrupted load leaves no alert.
  if (message.empty()) return;
  AlertRequest alert;
  alert.message = AlertText::asIs(message);
  alert.buttons = {"OK"};
  // The alert goes through screen services with one "OK" button, unlike showAlert, which uses
  // ExamplesOfobjects.
  screenServices()->showAlert(std::move(alert));
}

void DUIWebViewController::webViewDidFailLoadWithError(WebPageView&, const platform::net::Error& error) {
  // The overlay is hidden first, so it is gone whether or not an alert follows.
  waitOverlay_.hide();
  auto message = failureMessage(error);
  if (!message.empty()) showAlert(message);
}
