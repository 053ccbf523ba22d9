#pragma once
// The web page screen: the title "详情", the back item, and one page given
// by its address, with a progress overlay while the page loads. The opener
// sets the address before the view loads; without one the screen shows the
// alert "加载页面不存在" over an empty page. A failed load shows an alert:
// "网络异常，加载失败" when offline (-1009), nothing for a cancelled or
// interrupted load of the network domain (-999, 102), else the error's
// description. Main thread only.
#include <memory>
#include <string>

#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/WebPageView.h"

class DUIWebViewController : public BasicViewController, public WebPageViewDelegate {
 public:
  static constexpr const char* kTitle = "详情";
  static constexpr const char* kNoPage = "加载页面不存在";
  static constexpr const char* kOffline = "网络异常，加载失败";

  explicit DUIWebViewController(std::string interfaceFile = "");
  std::string className() const override { return "DUIWebViewController"; }

  const std::string& m_pUrlStr() const { return urlStr_; }
  void setM_pUrlStr(std::string address) { urlStr_ = std::move(address); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void loadWebPageWithString(const std::string& address);
  std::shared_ptr<WebPageView> m_pEventsWeeb() const { return webView_; }
  const WaitOverlay& m_pProgressHUD() const { return waitOverlay_; }

  void webViewDidStartLoad(WebPageView& webView) override;
  void webViewDidFinishLoad(WebPageView& webView) override;
  void webViewDidFailLoadWithError(WebPageView& webView, const platform::net::Error& error) override;

  // What a failed load shows the user: the alert's message, or "" for nothing.
  static std::string failureMessage(const platform::net::Error& error);
  // The failed load's alert of the pages that show it untitled: that message
  // with the one button "OK", or nothing when there is nothing to say.
  static void showFailureAlert(const platform::net::Error& error);

 private:
  void initWebView(const std::string& address);
  void showAlert(const std::string& message);

  std::shared_ptr<WebPageView> webView_;
  WaitOverlay waitOverlay_;
  std::string urlStr_;
};
