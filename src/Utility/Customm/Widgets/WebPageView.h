#pragma once
// The web view of the web page screen: it fetches an http or https page
// through the HTTP client and shows its text and links (HtmlPage) as labels,
// one under another, scrolling when they are taller than the view. A tap on
// a link loads the page it points to. Nothing on the page is executed.
//
// Events reach a delegate held weakly, from the main loop: load started,
// finished, failed with the network error (domain kNetworkErrorDomain). An address that is not
// http or https is refused through the failure path (-1002, no start). A new
// load cancels the one under way: that one fails with -999 first.
// Completions run on the main loop; main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/net/response.h"
#include "platform/ui/label.h"
#include "src/Utility/Customm/Widgets/HtmlPage.h"

namespace platform::net {
class HttpClient;
}
namespace platform::ui {
class ScrollView;
}

class WebPageView;

class WebPageViewDelegate {
 public:
  virtual ~WebPageViewDelegate() = default;
  virtual void webViewDidStartLoad(WebPageView&) {}
  virtual void webViewDidFinishLoad(WebPageView&) {}
  virtual void webViewDidFailLoadWithError(WebPageView&, const platform::net::Error&) {}
};

// A link on the page: blue, underlined, and loads its address when tapped.
class WebLinkLabel : public platform::ui::Label {
 public:
  std::string className() const override { return "WebLinkLabel"; }
  const std::string& address() const { return address_; }
  void setAddress(std::string address) { address_ = std::move(address); }

 private:
  std::string address_;
};

class WebPageView : public platform::ui::View {
 public:
  // The error code of a refused address (as the platform's "unsupported URL").
  static constexpr int kUnsupportedURL = -1002;
  static constexpr double kMargin = 8;

  WebPageView();
  ~WebPageView() override;
  std::string className() const override { return "WebPageView"; }

  std::shared_ptr<WebPageViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<WebPageViewDelegate> delegate) { delegate_ = std::move(delegate); }
  bool scalesPageToFit() const { return scalesPageToFit_; }
  // Pages are always laid out to the view's width; kept for callers that ask.
  void setScalesPageToFit(bool fits) { scalesPageToFit_ = fits; }

  void loadRequest(const std::string& address);
  // Cancels the load under way (it fails with -999).
  void stopLoading();
  bool isLoading() const { return loading_; }
  // The address of the page shown, or being loaded.
  const std::string& address() const { return address_; }
  const HtmlPage& page() const { return page_; }
  // The scroll view holding the page's labels.
  std::shared_ptr<platform::ui::ScrollView> contentView();

  void layoutSubviews() override;

 private:
  void show(const std::string& body, const std::string& contentType);
  void render();
  void fail(const platform::net::Error& error);

  std::weak_ptr<WebPageViewDelegate> delegate_;
  bool scalesPageToFit_ = false;
  bool loading_ = false;
  unsigned generation_ = 0;
  std::string address_;
  HtmlPage page_;
  std::shared_ptr<platform::net::HttpClient> client_;
  std::shared_ptr<platform::ui::ScrollView> content_;
  std::vector<std::shared_ptr<platform::ui::Label>> labels_;
  double renderedWidth_ = -1;
};
