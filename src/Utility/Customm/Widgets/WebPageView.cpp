#include "src/Utility/Customm/Widgets/WebPageView.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cctype>

#include "platform/base/background_queue.h"
#include "platform/base/clock.h"
#include "platform/base/run_loop.h"
#include "platform/net/http_client.h"
#include "platform/net/web_address.h"
#include "platform/render/canvas.h"
#include "platform/render/html_document.h"
#include "platform/render/image.h"
#include "platform/text/markup.h"
#include "platform/ui/application.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tap_gesture_recognizer.h"

using platform::base::Color;
using platform::base::Point;
using platform::base::Rect;
using platform::net::Error;
using platform::render::HtmlDocument;

namespace {

// scheme://host[:port]/ of an address.
std::string originOf(const std::string& address) {
  size_t hostStart = address.find("://");
  size_t end = address.find_first_of("/?#", hostStart == std::string::npos ? 0 : hostStart + 3);
  return (end == std::string::npos ? address : address.substr(0, end)) + "/";
}

std::string lowered(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The charset a content type names ("" when none).
std::string charsetOf(const std::string& contentType) {
  auto lower = lowered(contentType);
  size_t at = lower.find("charset=");
  if (at == std::string::npos) return "";
  std::string charset = lower.substr(at + 8);
  charset = charset.substr(0, charset.find_first_of("; "));
  std::erase(charset, '"');
  return charset;
}

// The page as UTF-8 html: text in another charset is converted, plain text
// shows as it is written, and what is no text at all shows nothing.
std::string pageHtml(const std::string& body, const std::string& contentType) {
  const auto type = lowered(contentType);
  const bool text = type.empty() || type.starts_with("text/") || type.find("html") != std::string::npos ||
                    type.find("xml") != std::string::npos;
  if (!text) return "";
  std::string utf8 = body;
  const auto charset = charsetOf(contentType);
  if (!charset.empty() && charset != "utf-8" && charset != "utf8") {
    gsize written = 0;
    if (gchar* converted =
            g_convert(body.data(), gssize(body.size()), "UTF-8", charset.c_str(), nullptr, &written, nullptr)) {
      utf8.assign(converted, written);
      g_free(converted);
    }
  }
  if (type.starts_with("text/plain"))
    return "<pre style=\"white-space: pre-wrap\">" + platform::text::markupEscaped(utf8) + "</pre>";
  return utf8;
}

}  // namespace

// The page itself, as tall as its layout, inside the scroll view.
class WebPageView::PageView : public platform::ui::View {
 public:
  std::string className() const override { return "WebPageContent"; }
  HtmlDocument* document = nullptr;

  void draw(platform::render::Canvas& canvas, const Rect& dirty) override {
    View::draw(canvas, dirty);
    if (!document) return;
    // Only the part in sight is drawn: a long page costs what a screenful does.
    Rect visible = canvas.clipBounds().intersection(bounds());
    if (visible.size.width <= 0 || visible.size.height <= 0) return;
    document->draw(canvas, Point{0, 0}, visible);
  }
};

// The scroll view holding the page, which tells its web view when the
// reader scrolls: pictures that came below what was in sight are laid out
// once the reader comes to them.
class WebPageView::PageScroller : public platform::ui::ScrollView {
 public:
  std::function<void()> scrolled;

 protected:
  void contentOffsetDidChange() override {
    if (scrolled) scrolled();
  }
};

// What is left of one page's budget (kPageBudget). The page's decodes take
// their pixels from it on the background queue, so it is shared and atomic;
// once the page has gone (a new one, a stop, the view itself) it is marked
// abandoned, and its decodes stop.
class WebPageView::Budget {
 public:
  // Takes bytes when there is room for all of them.
  bool take(size_t bytes) {
    size_t left = left_.load();
    do {
      if (bytes > left) return false;
    } while (!left_.compare_exchange_weak(left, left - bytes));
    return true;
  }
  void give(size_t bytes) { left_ += bytes; }
  size_t left() const { return left_.load(); }
  void abandon() { abandoned_ = true; }
  bool abandoned() const { return abandoned_.load(); }

 private:
  std::atomic<size_t> left_{kPageBudget};
  std::atomic<bool> abandoned_{false};
};

WebPageView::WebPageView() : resources_(std::make_shared<platform::render::HtmlResources>()) {}

WebPageView::~WebPageView() {
  if (budget_) budget_->abandon();
  if (relayoutTimer_) relayoutTimer_->invalidate();
}

std::shared_ptr<platform::ui::ScrollView> WebPageView::contentView() {
  // Made on first use: a view cannot take subviews before it is owned.
  if (!content_) {
    auto scroller = platform::ui::makeView<PageScroller>(bounds());
    std::weak_ptr<WebPageView> weak = sharedAs<WebPageView>();
    scroller->scrolled = [weak] {
      if (auto self = weak.lock()) self->relayoutIfInSight();
    };
    content_ = scroller;
    content_->setAlwaysBounceVertical(true);
    addSubview(content_);
    page_ = platform::ui::makeView<PageView>(Rect{0, 0, bounds().size.width, 0});
    page_->setUserInteractionEnabled(true);
    auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
    tap->addAction([weak](platform::ui::GestureRecognizer& recognizer) {
      if (recognizer.state() != platform::ui::GestureState::Recognized) return;
      auto self = weak.lock();
      if (self && self->page_) self->tapped(recognizer.locationInView(self->page_.get()));
    });
    page_->addGestureRecognizer(tap);
    content_->addSubview(page_);
  }
  return content_;
}

std::shared_ptr<platform::render::Image> WebPageView::picture(const std::string& address) const {
  return resources_->image(address);
}

std::string WebPageView::title() const { return document_ ? document_->title() : ""; }

std::string WebPageView::stringByEvaluatingJavaScriptFromString(const std::string& script) const {
  return script == "document.title" ? title() : "";
}

// ---- loading ----

void WebPageView::loadRequest(const std::string& address) { load(address, WebNavigationType::Other); }

void WebPageView::reload() {
  if (!address_.empty()) load(address_, WebNavigationType::Reload);
}

void WebPageView::goBack() {
  if (canGoBack() && load(history_[historyIndex_ - 1], WebNavigationType::BackForward)) --historyIndex_;
}

void WebPageView::goForward() {
  if (canGoForward() && load(history_[historyIndex_ + 1], WebNavigationType::BackForward)) ++historyIndex_;
}

bool WebPageView::load(const std::string& address, WebNavigationType type) {
  if (auto delegate = delegate_.lock();
      delegate && !delegate->shouldStartLoadWithRequest(*this, address, type, title()))
    return false;
  if (loading_) stopLoading();
  const unsigned generation = ++generation_;
  if (!platform::net::isWebPageAddress(address)) {
    // Only web pages load here; anything else goes the failure path, as a refusal.
    std::weak_ptr<WebPageView> weak = sharedAs<WebPageView>();
    platform::base::postMain([weak, generation] {
      auto self = weak.lock();
      if (!self || self->generation_ != generation) return;
      self->fail(Error::make(kUnsupportedURL, "unsupported URL"));
    });
    return true;
  }
  // A new page drops the pages after the shown one; a reload or a move keeps them.
  if (type != WebNavigationType::BackForward && type != WebNavigationType::Reload) {
    if (!history_.empty()) history_.resize(historyIndex_ + 1);
    if (history_.empty() || history_.back() != address) history_.push_back(address);
    historyIndex_ = history_.size() - 1;
  }
  address_ = address;
  loading_ = true;
  std::weak_ptr<WebPageView> weak = sharedAs<WebPageView>();
  // As a platform web view does, the start is reported from the main loop,
  // after the caller has finished setting up (and before the page arrives).
  platform::base::postMain([weak, generation] {
    auto self = weak.lock();
    if (!self || self->generation_ != generation) return;
    if (auto delegate = self->delegate_.lock()) delegate->webViewDidStartLoad(*self);
  });
  fetch(address, generation, 0);
  return true;
}

// Redirects come back here one hop at a time, so that the delegate sees each.
void WebPageView::fetch(const std::string& address, unsigned generation, int hops) {
  if (!client_ || client_->baseAddress() != originOf(address))
    client_ = std::make_shared<platform::net::HttpClient>(originOf(address));
  if (networkClock_) client_->setIdleClock(networkClock_);
  client_->setDefaultHeader("Accept", "text/html,application/xhtml+xml,text/plain;q=0.9,*/*;q=0.8");
  std::weak_ptr<WebPageView> weak = sharedAs<WebPageView>();
  platform::net::RequestOptions options;
  options.followRedirects = false;
  client_->getData(
      address,
      [weak, generation, hops, from = address](const platform::net::DataResponse& response) {
        auto self = weak.lock();
        // A superseded load has already been reported as cancelled.
        if (!self || self->generation_ != generation) return;
        if (!response.location.empty()) {
          std::optional<Error> refused;
          if (hops + 1 > kMaxRedirects)
            refused = Error::make(platform::net::error_code::kTooManyRedirects, "Too many redirects.", response.status);
          else if (auto why = platform::net::redirectRefusal("GET", response.status, from, response.location))
            refused = Error::make(platform::net::error_code::kRedirectRefused, *why, response.status);
          if (refused) {
            self->loading_ = false;
            self->fail(*refused);
            return;
          }
          auto delegate = self->delegate_.lock();
          if (delegate && !delegate->shouldStartLoadWithRequest(*self, response.location, WebNavigationType::Other,
                                                                self->title())) {
            self->loading_ = false;
            self->fail(Error::make(platform::net::error_code::kCancelled, "cancelled"));
            return;
          }
          self->address_ = response.location;
          // The page is known by where it ended up (a move settles its index after this).
          for (auto& kept : self->history_)
            if (kept == from) kept = response.location;
          self->fetch(response.location, generation, hops + 1);
          return;
        }
        if (!response.ok()) {
          self->loading_ = false;
          self->fail(response.error);
          return;
        }
        self->received(generation, response.data, response.contentType);
      },
      options);
}

void WebPageView::loadHTMLString(const std::string& html) {
  if (loading_) stopLoading();
  const unsigned generation = ++generation_;
  address_.clear();
  html_ = html;
  startPage();
  loading_ = true;
  parse();
  // Its events come from the main loop, as those of a fetched page do.
  std::weak_ptr<WebPageView> weak = sharedAs<WebPageView>();
  platform::base::postMain([weak, generation] {
    auto self = weak.lock();
    if (self && self->generation_ == generation) self->fetchStyleSheets(generation);
  });
}

void WebPageView::stopLoading() {
  if (!loading_) return;
  loading_ = false;
  ++generation_;
  pending_ = 0;
  waiting_.clear();
  if (budget_) budget_->abandon();
  if (client_) client_->cancelAll();
  fail(Error::make(platform::net::error_code::kCancelled, "cancelled"));
}

void WebPageView::fail(const Error& error) {
  if (auto delegate = delegate_.lock()) delegate->webViewDidFailLoadWithError(*this, error);
}

void WebPageView::received(unsigned generation, const std::string& body, const std::string& contentType) {
  html_ = pageHtml(body, contentType);
  startPage();
  parse();
  contentView()->setContentOffset({0, 0});
  fetchStyleSheets(generation);
}

// A page's style sheets and pictures are its own, and so is its budget: the
// next page starts afresh, and what the last one still decodes stops.
void WebPageView::startPage() {
  resources_->clear();
  sheetsAsked_ = imagesAsked_ = 0;
  waiting_.clear();
  if (budget_) budget_->abandon();
  budget_ = std::make_shared<Budget>();
  budgetSpent_ = false;
  layouts_ = 0;
}

void WebPageView::parse() {
  contentView();
  auto viewport = platform::base::Size{bounds().size.width, bounds().size.height};
  // The page view drops its pointer before the old document goes.
  page_->document = nullptr;
  document_ = std::make_unique<HtmlDocument>(html_, address_, resources_, viewport);
  page_->document = document_.get();
  relayout();
}

// Style sheets change the whole page: they come first, and the page is
// parsed again with them (which may name more of them, through @import).
void WebPageView::fetchStyleSheets(unsigned generation) {
  std::vector<std::string> wanted(document_->missingStyleSheets().begin(), document_->missingStyleSheets().end());
  for (const auto& address : wanted) {
    if (!client_ || sheetsAsked_ >= kMaxStyleSheets) {
      resources_->setStyleSheet(address, "");
      continue;
    }
    ++sheetsAsked_;
    waiting_.push_back(address);
  }
  if (waiting_.empty()) {
    if (!wanted.empty()) parse();
    fetchImages(generation);
    return;
  }
  waitingSheets_ = true;
  fetchWaiting(generation);
}

// Pictures change only sizes: the page is laid out again as they come.
void WebPageView::fetchImages(unsigned generation) {
  std::vector<std::string> wanted(document_->missingImages().begin(), document_->missingImages().end());
  for (const auto& address : wanted) {
    if (!platform::net::isWebPageAddress(address) || !client_ || imagesAsked_ >= kMaxImages) {
      // A page of the app's own names the app's images; nothing else is read.
      resources_->setImage(address, address_.empty() ? platform::render::imageNamed(address) : nullptr);
      continue;
    }
    ++imagesAsked_;
    waiting_.push_back(address);
  }
  waitingSheets_ = false;
  fetchWaiting(generation);
}

// A style sheet or picture starts once the budget has room for all it may
// bring. When nothing is on its way any more, what still waits is left out,
// and the page goes on: parsed with its style sheets, or settled.
void WebPageView::fetchWaiting(unsigned generation) {
  // Less room than this is no room: a resource would hardly fit.
  constexpr size_t kLeastRoom = 64 * 1024;
  std::weak_ptr<WebPageView> weak = sharedAs<WebPageView>();
  while (!waiting_.empty() && !budgetSpent_) {
    const size_t room = std::min({platform::net::kMaxDataReplyBytes, kResourceRoom, budget_->left()});
    if (room < kLeastRoom || !budget_->take(room)) break;
    ++pending_;
    const std::string address = waiting_.front();
    waiting_.pop_front();
    platform::net::RequestOptions options;
    options.maxBytes = room;
    options.totalSeconds = kResourceSeconds;
    client_->getData(
        address,
        [weak, generation, address, room, sheet = waitingSheets_](const platform::net::DataResponse& response) {
          auto self = weak.lock();
          if (!self || self->generation_ != generation) return;
          // Cut off at its room: the page asks for more than its budget holds.
          if (response.error.code == platform::net::error_code::kDataTooLarge) self->budgetSpent_ = true;
          if (sheet)
            self->sheetArrived(generation, address, room, response);
          else
            self->pictureArrived(generation, address, room, response);
        },
        options);
  }
  if (pending_ > 0) return;
  for (const auto& address : waiting_) {
    if (waitingSheets_)
      resources_->setStyleSheet(address, "");
    else
      resources_->setImage(address, nullptr);
  }
  waiting_.clear();
  if (waitingSheets_) {
    parse();
    fetchStyleSheets(generation);
  } else {
    settle(generation);
  }
}

// A style sheet's text stays with the page, in its budget.
void WebPageView::sheetArrived(unsigned generation, const std::string& address, size_t room,
                               const platform::net::DataResponse& response) {
  budget_->give(room);
  const bool kept = response.ok() && budget_->take(response.data.size());
  resources_->setStyleSheet(address, kept ? response.data : "");
  --pending_;
  fetchWaiting(generation);
}

// A picture is decoded on the pictures' queue, where a slow one holds up no
// map tile. The room it came in stays taken until then: it holds the
// picture's bytes and, as far as it goes, its pixels, which the decode takes
// as it learns their size. A decode under way when its page is left is told
// to stop, and its result is dropped; one whose page was left before its
// turn never starts, so that a left page's pictures do not hold the next
// page's.
void WebPageView::pictureArrived(unsigned generation, const std::string& address, size_t room,
                                 const platform::net::DataResponse& response) {
  if (!response.ok() || response.data.empty()) {
    budget_->give(room);
    pictureDecoded(generation, address, nullptr, false);
    return;
  }
  std::weak_ptr<WebPageView> weak = sharedAs<WebPageView>();
  // The page's pictures are one group on the queue: they take turns with
  // other pages' and the avatars, not wait behind them.
  auto decode = [weak, generation, address, room, budget = budget_, bytes = response.data, starting = decodeStarting_,
                 decoder = decoder_, shown = svgShown(address)] {
    // Left: the page's budget and pending count went with it.
    if (budget->abandoned()) return;
    const size_t held = bytes.size();
    platform::render::Image::DecodeBounds bounds;
    bounds.maxSide = kMaxPictureSide;
    bounds.maxSeconds = kDecodeSeconds;
    // Whether the page's budget refused pixels: a picture refused for the
    // memory of its own drawing leaves the page's other pictures their room.
    auto spent = std::make_shared<bool>(false);
    bounds.claimPixels = [budget, room, held, spent, claimed = size_t{0}](size_t pixelBytes) mutable {
      const size_t before = std::max(room, held + claimed), after = std::max(room, held + claimed + pixelBytes);
      if (after > before && !budget->take(after - before)) {
        *spent = true;
        return false;
      }
      claimed += pixelBytes;
      return true;
    };
    bounds.stop = [budget] { return budget->abandoned(); };
    bounds.svgShown = shown;
    if (starting) starting(bounds.stop);
    auto decoded = decoder ? decoder(bytes, 1.0, bounds) : platform::render::Image::decode(bytes, 1.0, bounds);
    platform::base::postMain([weak, generation, address, room, held, budget, decoded, spent] {
      // Only the pixels of a picture that came stay taken.
      const size_t taken = std::max(room, held + decoded.claimedBytes);
      budget->give(taken - (decoded.image ? decoded.claimedBytes : 0));
      auto self = weak.lock();
      if (!self || self->generation_ != generation) return;
      self->pictureDecoded(generation, address, decoded.image, *spent);
    });
  };
  platform::base::dispatchPictures(budget_.get(), std::move(decode));
}

// An SVG is drawn at the size the page shows it, at the screen's pixels a
// point: the box its element is laid out in, a side the page leaves to the
// picture following the picture's shape, or its own size where the page
// gives none. Either is no wider than the page, as a page scaled to fit
// shows a picture: the layout narrows a box wider than the page, and one
// that sizes itself is drawn no wider, so that it lays out so.
std::function<platform::render::Image::DecodeBounds::SvgShown(platform::base::Size)> WebPageView::svgShown(
    const std::string& address) const {
  const auto box = document_ ? document_->pictureBox(address) : platform::base::Size{};
  const double page = std::max(1.0, bounds().size.width);
  const double density = platform::ui::Application::shared().screenScale();
  return [box, page, density](platform::base::Size own) {
    platform::base::Size shown = box;
    if (shown.width <= 0 && shown.height <= 0)
      shown = own;
    else if (shown.width <= 0)
      shown.width = shown.height * own.width / own.height;
    else if (shown.height <= 0)
      shown.height = shown.width * own.height / own.width;
    if (box.width <= 0 && shown.width > page) shown = {page, shown.height * page / shown.width};
    return platform::render::Image::DecodeBounds::SvgShown{shown, density};
  };
}

void WebPageView::pictureDecoded(unsigned generation, const std::string& address,
                                 std::shared_ptr<platform::render::Image> picture, bool budgetRefused) {
  // Pixels the budget had no room for: it is spent.
  if (budgetRefused) budgetSpent_ = true;
  // Shown as it comes, not once the page's slowest is in: in the box the
  // page gives it at once, at its own size once the page is laid out again.
  // A picture whose every box the page sizes changes no layout. One that
  // takes its own size moves only what lies below it: laid out again at
  // once when that is in sight, else once the reader scrolls to it (or the
  // page ends), so that a long page's pictures coming far below the reader
  // cost its main loop no layout each.
  const bool came = picture != nullptr;
  resources_->setImage(address, std::move(picture));
  if (came && page_) {
    page_->setNeedsDisplay();
    const auto box = document_ ? document_->pictureBox(address) : platform::base::Size{};
    if (box.width <= 0 || box.height <= 0) {
      owedFrom_ = std::min(owedFrom_, document_ ? document_->pictureTop(address) : 0.0);
      relayoutIfInSight();
    }
  }
  --pending_;
  fetchWaiting(generation);
}

void WebPageView::settle(unsigned generation) {
  if (generation != generation_) return;
  relayout();
  loading_ = false;
  if (auto delegate = delegate_.lock()) delegate->webViewDidFinishLoad(*this);
}

// ---- layout and taps ----

// A picture that came in may change the page's layout. The page is laid out
// again from the main loop, no sooner than kRelayoutSeconds after its last
// layout, so that pictures coming together share one layout, and after a
// long one no sooner than kRelayoutWaits times its length. What was scrolled
// stays where it was: a layout changes the page's size, never the offset.
void WebPageView::relayoutSoon() {
  if (relayoutTimer_ && relayoutTimer_->isValid()) return;
  const double due = laidOutAt_ + std::max(kRelayoutSeconds, kRelayoutWaits * layoutSeconds_);
  const double wait = std::max(0.0, due - platform::base::clock().now());
  std::weak_ptr<WebPageView> weak = sharedAs<WebPageView>();
  relayoutTimer_ = platform::base::afterDelay(wait, [weak] {
    if (auto self = weak.lock()) self->relayout();
  });
}

// Pictures that took their own size since the last layout and now lie in
// sight, or above it, are laid out.
void WebPageView::relayoutIfInSight() {
  if (!content_ || owedFrom_ == kNothingOwed) return;
  if (owedFrom_ <= content_->contentOffset().y + bounds().size.height) relayoutSoon();
}

void WebPageView::relayout() {
  if (relayoutTimer_) relayoutTimer_->invalidate();
  relayoutTimer_.reset();
  owedFrom_ = kNothingOwed;
  ++layouts_;
  auto content = contentView();
  content->setFrame(Rect{{0, 0}, bounds().size});
  const double width = bounds().size.width;
  laidOutWidth_ = width;
  const double began = platform::base::clock().now();
  const double height = document_ ? document_->layout(width) : 0;
  laidOutAt_ = platform::base::clock().now();
  layoutSeconds_ = laidOutAt_ - began;
  page_->setFrame(Rect{0, 0, width, height});
  page_->setNeedsDisplay();
  content->setContentSize({width, height});
}

void WebPageView::tapped(Point pointInPage) {
  if (!document_) return;
  auto link = document_->linkAt(pointInPage);
  // The link goes through the same door as any other address.
  if (link) load(*link, WebNavigationType::LinkClicked);
}

void WebPageView::layoutSubviews() {
  View::layoutSubviews();
  // Text wraps at the view's width: a new width lays the page out again.
  if (laidOutWidth_ != bounds().size.width) relayout();
}
