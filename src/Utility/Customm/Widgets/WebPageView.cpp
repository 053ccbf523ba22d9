#include "src/Utility/Customm/Widgets/WebPageView.h"

#include "platform/base/run_loop.h"
#include "platform/net/http_client.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "src/Utility/Customm/WebAddress.h"

using platform::base::Color;
using platform::base::Rect;
using platform::net::Error;

namespace {

// scheme://host[:port]/ of an address.
std::string originOf(const std::string& address) {
  size_t hostStart = address.find("://");
  size_t end = address.find_first_of("/?#", hostStart == std::string::npos ? 0 : hostStart + 3);
  return (end == std::string::npos ? address : address.substr(0, end)) + "/";
}

bool isText(const std::string& contentType) {
  return contentType.empty() || contentType.starts_with("text/") || contentType.find("html") != std::string::npos ||
         contentType.find("xml") != std::string::npos;
}

const Color kLinkColor = Color::rgba(0, 102, 204);

}  // namespace

WebPageView::WebPageView() = default;

std::shared_ptr<platform::ui::ScrollView> WebPageView::contentView() {
  // Made on first use: a view cannot take subviews before it is owned.
  if (!content_) {
    content_ = platform::ui::makeView<platform::ui::ScrollView>(bounds());
    content_->setAlwaysBounceVertical(true);
    addSubview(content_);
  }
  return content_;
}

WebPageView::~WebPageView() = default;

void WebPageView::loadRequest(const std::string& address) {
  if (loading_) stopLoading();
  const unsigned generation = ++generation_;
  if (!isWebPageAddress(address)) {
    // Only web pages load here; anything else goes the failure path, as a refusal.
    std::weak_ptr<WebPageView> weak = sharedAs<WebPageView>();
    platform::base::postMain([weak, generation] {
      auto self = weak.lock();
      if (!self || self->generation_ != generation) return;
      self->fail(Error::make(kUnsupportedURL, "unsupported URL"));
    });
    return;
  }
  address_ = address;
  loading_ = true;
  if (!client_ || client_->baseAddress() != originOf(address))
    client_ = std::make_shared<platform::net::HttpClient>(originOf(address));
  client_->setDefaultHeader("Accept", "text/html,application/xhtml+xml,text/plain;q=0.9,*/*;q=0.8");
  std::weak_ptr<WebPageView> weak = sharedAs<WebPageView>();
  // As a platform web view does, the start is reported from the main loop,
  // after the caller has finished setting up (and before the page arrives).
  platform::base::postMain([weak, generation] {
    auto self = weak.lock();
    if (!self || self->generation_ != generation) return;
    if (auto delegate = self->delegate_.lock()) delegate->webViewDidStartLoad(*self);
  });
  client_->getData(address, [weak, generation](const platform::net::DataResponse& response) {
    auto self = weak.lock();
    // A superseded load has already been reported as cancelled.
    if (!self || self->generation_ != generation) return;
    self->loading_ = false;
    if (!response.ok()) {
      self->fail(response.error);
      return;
    }
    self->show(response.data, response.contentType);
    if (auto delegate = self->delegate_.lock()) delegate->webViewDidFinishLoad(*self);
  });
}

void WebPageView::stopLoading() {
  if (!loading_) return;
  loading_ = false;
  ++generation_;
  if (client_) client_->cancelAll();
  fail(Error::make(platform::net::error_code::kCancelled, "cancelled"));
}

void WebPageView::fail(const Error& error) {
  if (auto delegate = delegate_.lock()) delegate->webViewDidFailLoadWithError(*this, error);
}

void WebPageView::show(const std::string& body, const std::string& contentType) {
  if (!isText(contentType)) {
    page_ = {};
  } else if (contentType.starts_with("text/plain")) {
    page_ = {};
    size_t start = 0;
    while (start <= body.size()) {
      size_t end = body.find('\n', start);
      std::string line = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) page_.blocks.push_back({HtmlBlock::Kind::Text, line, ""});
      if (end == std::string::npos) break;
      start = end + 1;
    }
  } else {
    page_ = parseHtml(body);
  }
  render();
}

void WebPageView::render() {
  auto content = contentView();
  // Only the page's own labels go: the scroll view keeps its indicators.
  for (auto& label : labels_) label->removeFromSuperview();
  labels_.clear();
  const double width = bounds().size.width - 2 * kMargin;
  renderedWidth_ = bounds().size.width;
  double y = kMargin;
  std::weak_ptr<WebPageView> weak = sharedAs<WebPageView>();
  for (const auto& block : page_.blocks) {
    std::shared_ptr<platform::ui::Label> label;
    if (block.kind == HtmlBlock::Kind::Link) {
      auto link = std::make_shared<WebLinkLabel>();
      link->setAddress(resolveUrl(address_, block.href));
      link->setTextColor(kLinkColor);
      platform::render::TextSpan underline;
      underline.start = 0;
      underline.length = block.text.size();
      underline.underline = true;
      link->setTextSpans({underline});
      link->setUserInteractionEnabled(true);
      auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
      std::weak_ptr<WebLinkLabel> weakLink = link;
      tap->addAction([weak, weakLink](platform::ui::GestureRecognizer& recognizer) {
        if (recognizer.state() != platform::ui::GestureState::Recognized) return;
        auto self = weak.lock();
        auto target = weakLink.lock();
        if (self && target && !target->address().empty()) self->loadRequest(target->address());
      });
      link->addGestureRecognizer(tap);
      label = link;
    } else {
      label = std::make_shared<platform::ui::Label>();
    }
    label->setText(block.text);
    label->setNumberOfLines(0);
    label->setLineBreakMode(platform::render::LineBreak::WordWrap);
    label->setFont(block.kind == HtmlBlock::Kind::Heading ? platform::render::Font::boldSystem(18)
                                                          : platform::render::Font::system(15));
    auto size = label->sizeThatFits({width, 0});
    label->setFrame(Rect{kMargin, y, width, size.height});
    content->addSubview(label);
    labels_.push_back(label);
    y += size.height + kMargin;
  }
  content->setFrame(Rect{{0, 0}, bounds().size});
  content->setContentSize({bounds().size.width, y});
  content->setContentOffset({0, 0});
}

void WebPageView::layoutSubviews() {
  View::layoutSubviews();
  // Text wraps at the view's width: a new width lays the page out again.
  if (renderedWidth_ >= 0 && renderedWidth_ != bounds().size.width)
    render();
  else if (renderedWidth_ < 0)
    contentView()->setFrame(bounds());
}
