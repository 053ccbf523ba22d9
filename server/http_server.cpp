#include "server/http_server.h"

#include <algorithm>
#include <array>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace citysim {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The most of a request head (line and headers) held at once: past it the
// request is refused without reading on.
constexpr std::size_t kMaxRequestHead = 32 * 1024;
// A reply the peer does not take within this is dropped with its connection.
constexpr std::chrono::seconds kReplySeconds{60};
// After a refusal that closes the connection, what the peer still sends is
// read and thrown away for a moment, so that the refusal reaches it before
// the close rather than being lost to a reset.
constexpr std::chrono::seconds kLingerSeconds{2};
constexpr std::size_t kLingerBytes = 1024 * 1024;

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

// An error of the HTTP parser: what the peer sent is no request.
bool isParseError(const beast::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_target).category();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string_view trimmedBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// What a Range header asks of a file of `total` bytes. A header that cannot
// be read, or asks for several ranges, is ignored: the whole file goes out.
struct RangeAsk {
  enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
  std::uint64_t first = 0, last = 0;  // Part: both included
};

RangeAsk rangeOf(std::string_view header, std::uint64_t total) {
  header = trimmedBlanks(header);
  constexpr std::string_view kUnit = "bytes=";
  if (header.size() < kUnit.size() || !equalsIgnoringCase(header.substr(0, kUnit.size()), kUnit)) return {};
  std::string_view spec = trimmedBlanks(header.substr(kUnit.size()));
  auto dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return {};
  auto from = trimmedBlanks(spec.substr(0, dash)), to = trimmedBlanks(spec.substr(dash + 1));
  if (from.empty()) {  // the last N bytes
    auto n = decimal(to);
    if (!n) return {};
    if (*n == 0 || total == 0) return {RangeAsk::Unsatisfiable};
    return {RangeAsk::Part, total - std::min(*n, total), total - 1};
  }
  auto first = decimal(from);
  if (!first) return {};
  std::uint64_t last = total == 0 ? 0 : total - 1;
  if (!to.empty()) {
    auto end = decimal(to);
    if (!end || *end < *first) return {};
    last = std::min(last, *end);
  }
  if (*first >= total) return {RangeAsk::Unsatisfiable};
  return {RangeAsk::Part, *first, last};
}

// A file reply cut to what Range asks for. If-Range makes the Range count
// only while the file is still the one the client names (its strong ETag):
// a part of another version would not fit the client's partial file, so the
// whole file goes out instead.
void applyRange(Reply& reply, std::string_view range, std::string_view ifRange) {
  if (range.empty()) return;
  if (!ifRange.empty()) {
    auto etag = std::find_if(reply.headers.begin(), reply.headers.end(),
                             [](const auto& h) { return equalsIgnoringCase(h.first, "ETag"); });
    if (etag == reply.headers.end() || etag->second.starts_with("W/") || etag->second != trimmedBlanks(ifRange)) return;
  }
  const std::uint64_t total = reply.body.size();
  RangeAsk ask = rangeOf(range, total);
  if (ask.kind == RangeAsk::Whole) return;
  if (ask.kind == RangeAsk::Unsatisfiable) {
    Reply refused = Reply::failure("请求的范围超出了文件大小", 416);
    refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
    reply = std::move(refused);
    return;
  }
  reply.status = 206;
  reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(ask.first) + "-" + std::to_string(ask.last) +
                                                  "/" + std::to_string(total));
  reply.body = reply.body.substr(ask.first, ask.last - ask.first + 1);
}

}  // namespace

struct HttpServer::Impl {
  Impl(Serve serve, double requestSeconds)
      : serve(std::move(serve)),
        requestTime(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(requestSeconds))),
        workers(std::max(8u, std::thread::hardware_concurrency())) {}

  void accept();

  const Serve serve;
  const std::chrono::steady_clock::duration requestTime;
  int port = 0;  // bound
  // Handlers of io and jobs of workers hold this object by reference: it is
  // destroyed only after both have stopped. The members go in reverse order,
  // so the connections that unrun jobs and handlers still hold close their
  // sockets while io lives.
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::vector<std::thread> ioThreads;
  asio::thread_pool workers;
};

namespace {

// One connection: requests read one after the other on its strand, each
// answered before the next is read.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, HttpServer::Impl& server) : stream_(std::move(socket)), server_(server) {
    beast::error_code ec;
    auto from = stream_.socket().remote_endpoint(ec);
    if (!ec) peer_ = from.address().to_string();
  }

  void start() {
    asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&Connection::readRequest, shared_from_this()));
  }

 private:
  // The whole request, head and body, must arrive within the server's
  // request time, counted from when it is awaited: a peer that trickles its
  // head line by line is cut off as surely as a silent one.
  void readRequest() {
    parser_.emplace();
    parser_->header_limit(kMaxRequestHead);
    parser_->body_limit(kMaxRequestBody);
    stream_.expires_after(server_.requestTime);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Connection::onHead, shared_from_this()));
  }

  void onHead(beast::error_code ec, std::size_t) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      // No whole request line yet: the line is what is too long.
      const std::string_view held(static_cast<const char*>(buffer_.data().data()), buffer_.size());
      return held.find("\r\n") == std::string_view::npos ? refuse(414, "请求行过长") : refuse(431, "请求头过长");
    }
    if (ec == http::error::body_limit) return refuse(413, "请求内容过长");
    if (ec == http::error::end_of_stream) return close();
    // A head that is not HTTP is refused; a peer that left or ran out of time is closed on.
    if (ec) return isParseError(ec) ? refuse(400, "请求无法解析") : close();

    const auto& request = parser_->get();
    // "GET /path HTTP/1.1" and "Name: value", as they came.
    if (request.method_string().size() + 1 + request.target().size() + 9 > kMaxRequestLine)
      return refuse(414, "请求行过长");
    std::size_t headers = 0;
    for (const auto& field : request) {
      if (++headers > kMaxHeaderCount || field.name_string().size() + field.value().size() + 2 > kMaxHeaderLine)
        return refuse(431, "请求头过长");
    }
    // Nothing the app sends has a body of unknown length.
    if (request.find(http::field::transfer_encoding) != request.end()) return refuse(411, "请求须注明内容长度");
    if (parser_->is_done()) return onRequest();
    if (equalsIgnoringCase(view(request[http::field::expect]), "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      return asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                               [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (ec) return self->close();
                                 self->readBody();
                               });
    }
    readBody();
  }

  void readBody() {
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec == http::error::body_limit) return self->refuse(413, "请求内容过长");
      if (ec) return self->close();
      self->onRequest();
    });
  }

  void onRequest() {
    auto request = parser_->release();
    parser_.reset();
    RawRequest raw{std::string(request.method_string()),
                   std::string(request.target()),
                   std::string(request[http::field::content_type]),
                   std::move(request.body()),
                   std::string(request[http::field::cookie]),
                   std::string(request[http::field::host]),
                   peer_};
    headOnly_ = request.method() == http::verb::head;
    if (headOnly_) raw.httpMethod = "GET";
    keepAlive_ = request.keep_alive();
    range_ = view(request[http::field::range]);
    ifRange_ = view(request[http::field::if_range]);
    // The handler's time is not the peer's.
    stream_.expires_never();
    asio::post(server_.workers, [self = shared_from_this(), raw = std::move(raw), strand = stream_.get_executor()] {
      Reply reply = self->server_.serve(raw);
      asio::post(strand, [self, reply = std::move(reply)]() mutable { self->answer(std::move(reply)); });
    });
  }

  void answer(Reply reply) {
    // A failing server on purpose (FaultInjector): nothing moves for a while.
    if (reply.delaySeconds > 0) {
      timer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(reply.delaySeconds)));
      timer_.async_wait([self = shared_from_this(), reply = std::move(reply)](beast::error_code ec) mutable {
        if (ec) return self->close();
        reply.delaySeconds = 0;
        self->answer(std::move(reply));
      });
      return;
    }
    if (reply.byteRanges && reply.status == 200) {
      applyRange(reply, range_, ifRange_);
      reply.headers.emplace_back("Accept-Ranges", "bytes");
    }
    const bool keepAlive = keepAlive_ && !reply.cutShort;
    send(std::move(reply), keepAlive);
  }

  // An HTTP-level refusal; the connection closes after it.
  void refuse(int status, std::string_view message) {
    parser_.reset();
    headOnly_ = false;
    send(Reply::failure(message, status), false);
  }

  void send(Reply reply, bool keepAlive) {
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(11);
    response->result(static_cast<unsigned>(reply.status));
    response->set(http::field::content_type,
                  reply.contentType.empty() ? std::string(kJsonContentType) : reply.contentType);
    for (const auto& cookie : reply.setCookies) response->insert(http::field::set_cookie, cookie);
    for (const auto& [name, value] : reply.headers) response->set(name, value);
    response->keep_alive(keepAlive);
    const std::size_t length = reply.body.size();
    // A cut reply promises the whole body and closes after half of it.
    if (reply.cutShort) reply.body.resize(length / 2);
    if (headOnly_) reply.body.clear();
    response->body() = std::move(reply.body);
    response->content_length(length);
    const bool cut = reply.cutShort;
    stream_.expires_after(kReplySeconds);
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response, cut](beast::error_code ec, std::size_t) {
                        if (ec || cut) return self->close();
                        if (response->keep_alive()) return self->readRequest();
                        self->closeGracefully();
                      });
  }

  void closeGracefully() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerSeconds);
    drained_ = 0;
    drain();
  }

  void drain() {
    stream_.async_read_some(asio::buffer(discard_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > kLingerBytes) return self->close();
      self->drain();
    });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  HttpServer::Impl& server_;
  std::string peer_;
  beast::flat_buffer buffer_{kMaxRequestHead + kMaxRequestBody + 4096};
  std::optional<http::request_parser<http::string_body>> parser_;
  asio::steady_timer timer_{stream_.get_executor()};
  std::array<char, 16 * 1024> discard_{};
  std::size_t drained_ = 0;
  bool headOnly_ = false;
  bool keepAlive_ = false;
  std::string range_, ifRange_;
};

}  // namespace

void HttpServer::Impl::accept() {
  acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      // Small replies would otherwise wait for the client's delayed acknowledgement.
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<Connection>(std::move(socket), *this)->start();
    }
    accept();
  });
}

std::unique_ptr<HttpServer> HttpServer::listen(int port, Serve serve, double requestSeconds) {
  auto impl = std::make_unique<Impl>(std::move(serve), requestSeconds);
  try {
    const tcp::endpoint at(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
    impl->acceptor.open(at.protocol());
    impl->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl->acceptor.bind(at);
    // A burst of connections waits in the queue rather than being dropped.
    impl->acceptor.listen(asio::socket_base::max_listen_connections);
    impl->port = impl->acceptor.local_endpoint().port();
  } catch (const boost::system::system_error&) {
    return nullptr;
  }
  impl->accept();
  for (int i = 0; i < 2; ++i) impl->ioThreads.emplace_back([io = &impl->io] { io->run(); });
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() {
  impl_->io.stop();
  for (auto& t : impl_->ioThreads) t.join();
  // A handler still running finishes; its reply has nowhere to go.
  impl_->workers.stop();
  impl_->workers.join();
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
}

int HttpServer::port() const { return impl_->port; }

}  // namespace citysim
