#pragma once
// The web view of the web page screen, and of every screen that shows a web
// page: it fetches an http or https page through the HTTP client, with the
// style sheets and pictures the page refers to, and draws it laid out with
// its CSS (platform::render::HtmlDocument), scrolling when it is taller than
// the view. A tap on a link loads the page it points to. Nothing on the page
// is executed.
//
// Events reach a delegate held weakly, from the main loop: load started,
// finished (once the page's style sheets and pictures have come or failed),
// failed with the network error (domain kNetworkErrorDomain).
//
// The page is laid out again as its pictures come, from the main loop at a
// bounded rate (kRelayoutSeconds), so that a picture the page gives no size
// takes its own without waiting for the page's slowest; what the reader has
// scrolled to stays. Only pictures in sight or above it are laid out so as
// they come; those below wait until the reader scrolls to them or the page
// ends, so that a long page's pictures cost its main loop no layout each.
// Pictures are decoded on the pictures' queue, never the map's, an
// animation only as far as its first frame (nothing here animates), so that
// no picture holds up the main loop or a map tile; one whose first frame is
// not in within the decode's time bound is left out.
// Once a page is left (a new load, a stop, the view gone) its decode under
// way is told to stop and the page's other pictures are not decoded at all.
// A picture is shown no wider than the page, its shape kept, whatever size
// the page gives it. An SVG is drawn at the size its element is laid out
// at, in the screen's pixels, not at its own size. An address that is not http or https is refused through the failure
// path (-1002, no start).
// A new load cancels the one under way: that one fails with -999 first.
// Completions run on the main loop; main thread only.
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/response.h"
#include "platform/render/image.h"
#include "platform/ui/view.h"

namespace platform::base {
class Clock;
class Timer;
}  // namespace platform::base
namespace platform::net {
class HttpClient;
}
namespace platform::render {
class HtmlDocument;
class HtmlResources;
}  // namespace platform::render
namespace platform::ui {
class ScrollView;
}

class WebPageView;

// Why a page is about to load.
enum class WebNavigationType {
  LinkClicked,    // a link of the shown page was tapped
  FormSubmitted,  // a form of the page was sent (the pages shown here have none that send)
  BackForward,    // goBack or goForward
  Reload,         // reload
  Other,          // the app's loadRequest, and each redirect hop of any load
};

class WebPageViewDelegate {
 public:
  virtual ~WebPageViewDelegate() = default;
  // Asked before every load, each redirect hop included, with the title of
  // the page shown at that moment ("" when none). False: the load does not
  // happen, and nothing else is reported for it.
  virtual bool shouldStartLoadWithRequest(WebPageView&, const std::string& /*address*/, WebNavigationType,
                                          const std::string& /*shownTitle*/) {
    return true;
  }
  virtual void webViewDidStartLoad(WebPageView&) {}
  virtual void webViewDidFinishLoad(WebPageView&) {}
  virtual void webViewDidFailLoadWithError(WebPageView&, const platform::net::Error&) {}
};

class WebPageView : public platform::ui::View {
 public:
  // The error code of a refused address (as the platform's "unsupported URL").
  static constexpr int kUnsupportedURL = -1002;
  // A hostile page cannot make the view fetch without end: past these counts
  // further style sheets and pictures of a page are left out.
  static constexpr size_t kMaxStyleSheets = 16;
  static constexpr size_t kMaxImages = 64;
  // The style sheets and pictures of one page share this many bytes: what
  // each may bring while it comes (kResourceRoom at most, held from its
  // start), then a style sheet's text and a picture's decoded pixels. One
  // waits for room; once the page has asked for more than the budget holds
  // (a reply cut off at its room, pixels with no room) the rest are not
  // fetched.
  static constexpr size_t kPageBudget = size_t{32} << 20;
  // What one style sheet or picture may bring: an eighth of the budget, so
  // that a few slow ones on their way leave room for the rest of the page.
  static constexpr size_t kResourceRoom = kPageBudget / 8;
  // A style sheet's or picture's whole fetch, however steadily its bytes
  // come: past it, it fails and the page goes on without it.
  static constexpr double kResourceSeconds = 30;
  // Redirect hops of one load, as the HTTP client allows.
  static constexpr int kMaxRedirects = 10;
  // What one picture's decode may take: its sides, and the time its first
  // frame may take to come in.
  static constexpr int kMaxPictureSide = 4096;
  static constexpr double kDecodeSeconds = 1.0;
  // Pictures coming in lay the page out again at most this often: a page
  // whose many pictures come at once is laid out a few times, not once each.
  // A page whose layout takes long waits longer: the wait after a layout is
  // at least kRelayoutWaits times what it took, so that laying a long page
  // out again takes no more than a fifth of the main loop.
  static constexpr double kRelayoutSeconds = 0.2;
  static constexpr double kRelayoutWaits = 4;

  WebPageView();
  ~WebPageView() override;
  std::string className() const override { return "WebPageView"; }

  std::shared_ptr<WebPageViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<WebPageViewDelegate> delegate) { delegate_ = std::move(delegate); }
  bool scalesPageToFit() const { return scalesPageToFit_; }
  // Pages are always laid out to the view's width; kept for callers that ask.
  void setScalesPageToFit(bool fits) { scalesPageToFit_ = fits; }

  // An address the app asks for (navigation type Other).
  void loadRequest(const std::string& address);
  // The shown page again; nothing when no page has been asked for.
  void reload();
  // The pages shown before and after this one, in the order they were shown.
  bool canGoBack() const { return historyIndex_ > 0; }
  bool canGoForward() const { return historyIndex_ + 1 < history_.size(); }
  void goBack();
  void goForward();
  // Shows html made by the app itself, with no address of its own: its
  // pictures are the app's images by name; its links load as tapped.
  void loadHTMLString(const std::string& html);
  // Cancels the load under way (it fails with -999).
  void stopLoading();
  bool isLoading() const { return loading_; }
  // The address of the page shown, or being loaded.
  const std::string& address() const { return address_; }
  // The page's title ("" before a page is shown).
  std::string title() const;
  // What a page script would answer, for the one script screens ask:
  // "document.title" gives title(). No script runs here; anything else is "".
  std::string stringByEvaluatingJavaScriptFromString(const std::string& script) const;
  // The picture the page has for an address, by its absolute address (null
  // while it has none).
  std::shared_ptr<platform::render::Image> picture(const std::string& address) const;
  // The scroll view holding the page.
  std::shared_ptr<platform::ui::ScrollView> contentView();
  // Called on the pictures' queue as each picture's decode starts, with what
  // tells that decode to stop: lets a test hold a decode under way and see
  // when it is told to stop.
  using DecodeStarting = std::function<void(const std::function<bool()>& stop)>;
  void setDecodeStarting(DecodeStarting hook) { decodeStarting_ = std::move(hook); }
  // What decodes the page's pictures, on the pictures' queue (tests; null:
  // Image::decode): lets a test have a picture end as only a drawing process
  // would make it end. Pictures decoded after the call use it.
  using Decoder = std::function<platform::render::Image::Decoded(std::string_view bytes, double scale,
                                                                 const platform::render::Image::DecodeBounds& bounds)>;
  void setDecoder(Decoder decoder) { decoder_ = std::move(decoder); }
  // The clock the page's requests count their time-outs on (tests; null:
  // the system's). Requests started after the call use it.
  void setNetworkClock(std::shared_ptr<const platform::base::Clock> clock) { networkClock_ = std::move(clock); }
  // How many times the page shown has been laid out, its first layout
  // included: what its pictures cost the main loop as they come.
  size_t layoutCount() const { return layouts_; }

  void layoutSubviews() override;

 private:
  class PageView;
  class PageScroller;
  class Budget;

  // Every load passes here: the delegate's check, then the fetch.
  // False when the delegate refused it.
  bool load(const std::string& address, WebNavigationType type);
  void fetch(const std::string& address, unsigned generation, int hops);
  void received(unsigned generation, const std::string& body, const std::string& contentType);
  void parse();
  void fetchStyleSheets(unsigned generation);
  void fetchImages(unsigned generation);
  void fetchWaiting(unsigned generation);
  void sheetArrived(unsigned generation, const std::string& address, size_t room,
                    const platform::net::DataResponse& response);
  void pictureArrived(unsigned generation, const std::string& address, size_t room,
                      const platform::net::DataResponse& response);
  void pictureDecoded(unsigned generation, const std::string& address, std::shared_ptr<platform::render::Image> picture,
                      bool budgetRefused);
  std::function<platform::render::Image::DecodeBounds::SvgShown(platform::base::Size)> svgShown(
      const std::string& address) const;
  void startPage();
  void settle(unsigned generation);
  void relayoutSoon();
  void relayout();
  void relayoutIfInSight();
  void tapped(platform::base::Point pointInPage);
  void fail(const platform::net::Error& error);

  std::weak_ptr<WebPageViewDelegate> delegate_;
  bool scalesPageToFit_ = false;
  bool loading_ = false;
  unsigned generation_ = 0;
  size_t pending_ = 0;      // style sheets or pictures still on their way, or being decoded
  size_t sheetsAsked_ = 0;  // of the page being loaded
  size_t imagesAsked_ = 0;
  // Style sheets first, then pictures, waiting for room in the budget.
  std::deque<std::string> waiting_;
  bool waitingSheets_ = false;
  std::shared_ptr<Budget> budget_;
  bool budgetSpent_ = false;
  std::string address_;
  std::string html_;
  // Addresses of the pages loaded, and the one shown (or being loaded).
  std::vector<std::string> history_;
  std::size_t historyIndex_ = 0;
  std::shared_ptr<platform::net::HttpClient> client_;
  std::shared_ptr<platform::render::HtmlResources> resources_;
  std::unique_ptr<platform::render::HtmlDocument> document_;
  std::shared_ptr<platform::ui::ScrollView> content_;
  std::shared_ptr<PageView> page_;
  double laidOutWidth_ = -1;
  // When the last layout ended and what it took, on the main loop's clock.
  double laidOutAt_ = 0;
  double layoutSeconds_ = 0;
  size_t layouts_ = 0;
  // The top of the highest picture that took its own size since the last
  // layout, on the page as last laid out; none owed: kNothingOwed.
  static constexpr double kNothingOwed = std::numeric_limits<double>::infinity();
  double owedFrom_ = kNothingOwed;
  // The next layout, once a picture has come in since the last.
  std::shared_ptr<platform::base::Timer> relayoutTimer_;
  DecodeStarting decodeStarting_;
  Decoder decoder_;
  std::shared_ptr<const platform::base::Clock> networkClock_;
};
