#pragma once
// The bus service-evaluation page of one line ("服务评价"): the user server's
// web page for the line, asked for with the user's first position. The
// address is built here: each value escaped on its own, a missing id sent
// as "", the user id only for a logged-in user. Links of the page load only
// on the user server's own host; the page itself does the rest.
// Main thread only; the location manager and the web view report there.
#include <memory>
#include <string>

#include "platform/base/record.h"
#include "platform/device/location.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/WebPageView.h"

class WaitOverlay;

class BusServiceViewController : public BasicViewController,
                                 public platform::device::LocationManagerDelegate,
                                 public WebPageViewDelegate {
 public:
  static constexpr const char* kClassName = "BusServiceViewController";
  BusServiceViewController();
  ~BusServiceViewController() override;
  std::string className() const override { return kClassName; }

  // {lineName, lineID}.
  void setM_pLineMsgDic(const platform::base::Record& line);
  void viewDidLoad() override;

  // The page's address for a position, escaped value by value.
  std::string pageAddress(double latitude, double longitude) const;
  void loadWebPageWithString(const std::string& address);

  void didUpdateLocations(platform::device::LocationManager&,
                          const std::vector<platform::device::Location>& locations) override;
  bool shouldStartLoadWithRequest(WebPageView&, const std::string& address, WebNavigationType,
                                  const std::string& shownTitle) override;
  void webViewDidStartLoad(WebPageView&) override;
  void webViewDidFinishLoad(WebPageView&) override;
  void webViewDidFailLoadWithError(WebPageView&, const platform::net::Error& error) override;

  std::shared_ptr<WebPageView> webView() const { return m_pBusServiceWeb; }

 private:
  bool isOnlyFirst = true;
  std::shared_ptr<platform::device::LocationManager> locationManager;
  std::unique_ptr<WaitOverlay> m_pProgressHUD;
  std::unique_ptr<platform::base::Record> m_pLineMsgDic;
  std::shared_ptr<WebPageView> m_pBusServiceWeb;
};
