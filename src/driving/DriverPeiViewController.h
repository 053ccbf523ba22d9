#pragma once
// The outside lookup pages: the electric-bicycle registration check (mark 1)
// or the accessories traceability lookup (mark 0), at the addresses of the
// configuration; any other mark (9 at creation) shows the check's title and
// an empty page. The mark is set before the view loads. Navigation stays on
// the configured page's host: a link elsewhere goes to the system through
// the one outside-address rule. A failed load says why in an alert, except a
// cancelled one. Main thread only.
#include <memory>
#include <string>

#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/WebPageView.h"

class WaitOverlay;

class DriverPeiViewController : public BasicViewController, public WebPageViewDelegate {
 public:
  static constexpr const char* kClassName = "DriverPeiViewController";
  DriverPeiViewController();
  ~DriverPeiViewController() override;
  std::string className() const override { return kClassName; }

  void getOpenPageTag(int mark) { m_iMark = mark; }
  void viewDidLoad() override;

  // The page of a mark ("" for none): the configured path on the user server.
  static std::string pageAddress(int mark);
  std::shared_ptr<WebPageView> webView() const { return m_pBusDetailsWeb; }
  bool isWaiting() const;

  bool shouldStartLoadWithRequest(WebPageView&, const std::string& address, WebNavigationType,
                                  const std::string& shownTitle) override;
  void webViewDidStartLoad(WebPageView&) override;
  void webViewDidFinishLoad(WebPageView&) override;
  void webViewDidFailLoadWithError(WebPageView&, const platform::net::Error& error) override;

 private:
  int m_iMark = 9;
  std::string home_;
  std::shared_ptr<WebPageView> m_pBusDetailsWeb;
  std::unique_ptr<WaitOverlay> m_pProgressHUD;
};
