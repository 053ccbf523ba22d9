#pragma once
// "Parcel": the courier-query site (configuration ExpressSiteAddr) in a web
// view. The site's own pages choose the company, take the tracking number
// and show the result; while its selection and result pages show, the
// navigation bar is off and the page takes the whole screen. Only http(s)
// pages on the courier's host load. A failed load hides the overlay, brings
// the bar back and tells the user in an alert (a load given up for another
// says nothing). Opened by its home tile, a new screen each time.
// Main thread only.
#include <memory>
#include <string>

#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/WebPageView.h"

class WaitOverlay;

class ExpressWebViewController : public BasicViewController, public WebPageViewDelegate {
 public:
  static constexpr const char* kClassName = "ExpressWebViewController";
  static constexpr const char* kSelectTitle = "选择快递公司";
  static constexpr const char* kResultTitle = "查询结果";
  // Loads its own interface file (the container and the web view).
  ExpressWebViewController();
  ~ExpressWebViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void loadWebPageWithString(const std::string& address);
  void backToFatherView() override;

  // The index page as the site's script addresses it: "//<host[:port]>/index_all.html#/index_all.html".
  static std::string indexAddress(const std::string& siteAddress);
  // The part of an address after its scheme: everything after the first ":".
  static std::string afterScheme(const std::string& address);

  std::shared_ptr<WebPageView> webView() const { return m_pMainWeb; }
  std::shared_ptr<platform::ui::View> container() const { return n_pTempView; }
  bool isWaiting() const;

  bool shouldStartLoadWithRequest(WebPageView&, const std::string& address, WebNavigationType,
                                  const std::string& shownTitle) override;
  void webViewDidStartLoad(WebPageView&) override;
  void webViewDidFinishLoad(WebPageView&) override;
  void webViewDidFailLoadWithError(WebPageView&, const platform::net::Error&) override;

 private:
  void showBar(bool shown);
  bool isTallScreen() const;

  std::string siteAddress_;
  std::shared_ptr<WebPageView> m_pMainWeb;
  std::shared_ptr<platform::ui::View> n_pTempView;
  std::unique_ptr<WaitOverlay> m_pProgressHUD;
};
