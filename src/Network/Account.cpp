#include "src/Network/Account.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <utility>

#include "platform/base/background_queue.h"
#include "platform/base/run_loop.h"
#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/image_view.h"
#include "platform/net/multipart_upload.h"
#include "src/Network/AccountReply.h"
#include "src/Network/ApiClient.h"
#include "src/Network/AppConfig.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ScreenServices.h"

using platform::base::Record;
using platform::net::Error;
using platform::net::Params;
using platform::net::RequestOptions;
using platform::net::Response;
namespace error_code = platform::net::error_code;

namespace {

platform::net::Completion deliver(AccountCallback callback) {
  return [callback = std::move(callback)](const Response& response) { deliverAccountReply(response, callback); };
}

// Failures found before a request leaves still reach the callback later, on the main loop.
void failSoon(AccountCallback callback, std::string why) {
  if (!callback) return;
  platform::base::postMain([callback = std::move(callback), why = std::move(why)] {
    callback(Record::object(), Error::make(error_code::kBadURL, why));
  });
}

std::optional<std::string> configured(std::optional<std::string> (LocalCfg::*getter)() const) {
  auto value = (appConfig().*getter)();
  if (!value || platform::base::isMissingText(*value)) return std::nullopt;
  return value;
}

// The client's own time-out (ApiClient::kRequestTimeout unless a test shortens it).
RequestOptions requestOptions() { return {}; }

// Pictures shown before, by address and the size they were made for (see
// keptAs): shown at once the next time in a view of that size, never one
// made for a smaller view stretched over a larger. Small and bounded in
// count and in pixel bytes: the oldest goes first.
class ImageMemoryCache {
 public:
  using Picture = std::shared_ptr<platform::render::Image>;
  Picture find(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(address);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  void put(const std::string& address, Picture picture) {
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(address); it != index_.end()) {
      bytes_ -= bytesOf(it->second->second);
      order_.erase(it->second);
    }
    bytes_ += bytesOf(picture);
    order_.emplace_front(address, std::move(picture));
    index_[address] = order_.begin();
    while (order_.size() > kCapacity || (bytes_ > kCapacityBytes && order_.size() > 1)) {
      bytes_ -= bytesOf(order_.back().second);
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

 private:
  static size_t bytesOf(const Picture& p) { return size_t(p->pixelWidth()) * size_t(p->pixelHeight()) * 4; }
  static constexpr size_t kCapacity = 64;
  static constexpr size_t kCapacityBytes = size_t{16} << 20;
  size_t bytes_ = 0;
  std::mutex mutex_;
  std::list<std::pair<std::string, Picture>> order_;
  std::unordered_map<std::string, std::list<std::pair<std::string, Picture>>::iterator> index_;
};

ImageMemoryCache& imageCache() {
  static ImageMemoryCache cache;
  return cache;
}

// Pictures are drawn at twice the screen's scale of points.
constexpr double kPictureScale = 2.0;
// How large a picture is kept, against its view's pixels: room for a content
// mode that fills rather than fits, and no more.
constexpr double kKeptOverView = 2.0;
// The pixels one decode may take, against the screen's: a picture never
// needs more than a few screens of them, and a header claiming more is refused
// before anything is allocated.
constexpr double kGrantOverScreen = 4.0;

// What a picture for a view may cost, worked out on the main thread.
struct PictureFit {
  int keptWidth = 0, keptHeight = 0;  // the largest kept, in pixels
  size_t grantBytes = 0;
};

bool hasSize(const platform::ui::ImageView& view) {
  return view.bounds().width() > 0 && view.bounds().height() > 0;
}

PictureFit fitFor(const platform::ui::ImageView* view) {
  const auto screen = screenServices()->mainScreenPixelSize();
  const double screenW = screen.width > 0 ? screen.width : 640, screenH = screen.height > 0 ? screen.height : 1136;
  double w = view ? view->bounds().width() * kPictureScale : 0, h = view ? view->bounds().height() * kPictureScale : 0;
  // No view to size it by: as large as the screen.
  if (!(w > 0 && h > 0)) {
    w = screenW;
    h = screenH;
  }
  PictureFit fit;
  fit.keptWidth = std::max(1, int(std::ceil(std::min(w, screenW) * kKeptOverView)));
  fit.keptHeight = std::max(1, int(std::ceil(std::min(h, screenH) * kKeptOverView)));
  fit.grantBytes = size_t(screenW * screenH * 4 * kGrantOverScreen);
  return fit;
}

// What a picture made for a fit is kept as: its address and the fit's size.
std::string keptAs(const std::string& address, const PictureFit& fit) {
  return std::to_string(fit.keptWidth) + "x" + std::to_string(fit.keptHeight) + " " + address;
}

// The picture made no larger than the fit, its shape kept.
std::shared_ptr<platform::render::Image> shrunk(std::shared_ptr<platform::render::Image> image, const PictureFit& fit) {
  const int w = image->pixelWidth(), h = image->pixelHeight();
  const double f = std::min({1.0, double(fit.keptWidth) / w, double(fit.keptHeight) / h});
  if (f >= 1.0) return image;
  const int sw = std::max(1, int(std::lround(w * f))), sh = std::max(1, int(std::lround(h * f)));
  auto small = platform::render::Image::create(sw, sh, image->scale());
  platform::render::Canvas(small).drawImage(*image, {{0, 0}, small->size()});
  return small;
}

int picturesInDecode = 0;  // main thread only
int picturesStoppedCount = 0;  // main thread only

// The avatars and shared pictures are one group on the pictures' queue: a
// page's pictures take turns with them, not behind them.
const char kAvatarGroup = 0;

// Decodes a picture's bytes on the pictures' queue and shows it in the view
// on the main loop. The decode stops once the view has gone (a view gone
// before its turn ends it before a byte is read); a picture that cannot be
// shown reports failure.
void decodeInto(const std::string& address, std::string bytes, std::weak_ptr<platform::ui::ImageView> weakView,
                PictureFit fit, ImageCallback callback) {
  ++picturesInDecode;
  // The callback travels on to the main loop rather than being copied: what
  // it holds is let go there, never on the pictures' queue.
  auto decode = [address, bytes = std::move(bytes), weakView, fit, callback = std::move(callback)]() mutable {
    platform::render::Image::DecodeBounds bounds;
    bounds.drawnSide = std::max(fit.keptWidth, fit.keptHeight);
    bounds.claimPixels = [grant = fit.grantBytes, claimed = size_t{0}](size_t pixelBytes) mutable {
      if (pixelBytes > grant - claimed) return false;
      claimed += pixelBytes;
      return true;
    };
    bounds.maxSeconds = Account::kImageDecodeSeconds;
    bounds.stop = [weakView] { return weakView.expired(); };
    auto decoded = platform::render::Image::decode(bytes, kPictureScale, bounds);
    std::shared_ptr<platform::render::Image> picture = decoded.image ? shrunk(decoded.image, fit) : nullptr;
    decoded.image.reset();
    platform::base::postMain([address, weakView, fit, picture, end = decoded.end, callback = std::move(callback)] {
      --picturesInDecode;
      if (end == platform::render::Image::DecodeEnd::Stopped) ++picturesStoppedCount;
      auto view = weakView.lock();
      if (!view || !picture) {
        const bool gone = !view || end == platform::render::Image::DecodeEnd::Stopped;
        if (callback)
          callback("1", gone ? Error::make(error_code::kCancelled, "the picture's view has gone")
                             : Error::make(error_code::kBadServerResponse, "a picture that cannot be shown"));
        return;
      }
      imageCache().put(keptAs(address, fit), picture);
      view->setImage(picture);
      if (callback) callback("0", Error{});
    });
  };
  platform::base::dispatchPictures(&kAvatarGroup, std::move(decode));
}

// A picture's bytes for a view not laid out yet, until it is: drawn at a
// guess, it would be drawn at the screen's size, several times the pixels
// of most views it is for. Dropped unread (the view went, or was given
// another picture first), it reports the load cancelled.
struct WaitingForSize {
  std::string address, bytes;
  std::weak_ptr<platform::ui::ImageView> view;
  ImageCallback callback;
  ~WaitingForSize() {
    if (callback)
      platform::base::postMain([callback = std::move(callback)] {
        callback("1", Error::make(error_code::kCancelled, "the picture's view has gone"));
      });
  }
};

void decodeWhenSized(const std::string& address, std::string bytes, const std::shared_ptr<platform::ui::ImageView>& view,
                     ImageCallback callback) {
  if (!view || hasSize(*view)) return decodeInto(address, std::move(bytes), view, fitFor(view.get()), std::move(callback));
  auto waiting = std::make_shared<WaitingForSize>();
  waiting->address = address;
  waiting->bytes = std::move(bytes);
  waiting->view = view;
  waiting->callback = std::move(callback);
  view->whenSized([waiting] {
    auto sized = waiting->view.lock();
    const PictureFit fit = fitFor(sized.get());
    // Made for a view of this size meanwhile: shown as it was made.
    if (auto kept = sized ? imageCache().find(keptAs(waiting->address, fit)) : nullptr) {
      sized->setImage(kept);
      if (auto callback = std::exchange(waiting->callback, nullptr)) callback("0", Error{});
      return;
    }
    decodeInto(waiting->address, std::move(waiting->bytes), waiting->view, fit,
               std::exchange(waiting->callback, nullptr));
  });
}

// Images load on a client of their own, so that cancelling the user-server
// requests leaves them alone.
std::shared_ptr<platform::net::HttpClient> imageClient() {
  static auto client = std::make_shared<platform::net::HttpClient>("");
  return client;
}

}  // namespace

void Account::postRequestInfo(const Record& parameters, const std::optional<std::string>& interfaceAddress,
                              AccountCallback callback) {
  auto client = ApiClient::sharedClient();
  if (!client || !interfaceAddress || platform::base::isMissingText(*interfaceAddress))
    return failSoon(std::move(callback), "server method not configured");
  client->post(*interfaceAddress, Params(parameters), deliver(std::move(callback)), requestOptions());
}

void AccountRequest::finish(const Record& reply, const Error& error) {
  if (finished_) return;
  finished_ = true;
  // Released before it runs: what it captured goes once it has.
  auto callback = std::move(callback_);
  if (callback) callback(reply, error);
}

void AccountRequest::cancel() {
  if (finished_) return;
  // Marked now, so that a reply already queued on the main loop is dropped.
  finished_ = true;
  platform::base::postMain([callback = std::move(callback_)] {
    if (callback) callback(Record::object(), Error::make(error_code::kCancelled, "cancelled"));
  });
}

std::shared_ptr<AccountRequest> Account::postCancellableRequest(const Record& parameters,
                                                                const std::optional<std::string>& interfaceAddress,
                                                                AccountCallback callback) {
  auto request = std::make_shared<AccountRequest>();
  request->callback_ = std::move(callback);
  postRequestInfo(parameters, interfaceAddress,
                  [request](const Record& reply, const Error& error) { request->finish(reply, error); });
  return request;
}

void Account::postRequestGetInfo(const Record& parameters, AccountCallback callback) {
  postRequestInfo(parameters, configured(&LocalCfg::getHttpSeverName), std::move(callback));
}

void Account::getConvinceMapDataInfo(const Record& parameters, AccountCallback callback) {
  auto client = ApiClient::sharedMapClient();
  auto path = configured(&LocalCfg::getHttpSeverMapName);
  if (!client || !path) return failSoon(std::move(callback), "map search not configured");
  client->get(*path, Params(parameters), deliver(std::move(callback)), requestOptions());
}

void Account::getRequestGetInfo(const Record& parameters, AccountCallback callback) {
  auto client = ApiClient::sharedGetTrafficClient();
  auto path = configured(&LocalCfg::getHttpSeverName);
  if (!client || !path) return failSoon(std::move(callback), "traffic server not configured");
  Params query;
  query.add("PG_Data", parameters.is_null() ? "{}" : parameters.dump());
  client->get(*path, query, deliver(std::move(callback)), requestOptions());
}

void Account::passTrafficReportImage(const std::string& imageData, const std::string& name, const std::string& fileName,
                                     const std::string& bucketName, AccountCallback callback) {
  auto base = configured(&LocalCfg::getUploadServerPath);
  if (!base) return failSoon(std::move(callback), "upload server not configured");
  platform::net::MultipartRequest request;
  request.url = ApiClient::sharedFor(*base)->urlFor("UploadMongoServlet");
  request.fields = {{"bucketName", bucketName}};
  request.file = {name, fileName, "image/jpeg", imageData};
  request.headers = {{"Accept", "application/json"}};
  request.timeoutSeconds = ApiClient::kRequestTimeout;
  platform::net::postMultipart(std::move(request), deliver(std::move(callback)));
}

void Account::setImageWithURLRequest(const std::string& address, const std::shared_ptr<platform::ui::ImageView>& view,
                                     ImageCallback callback) {
  // A view not laid out yet has no size to find a picture by: its picture
  // is looked for once it has one.
  if (!view || hasSize(*view))
    if (auto cached = imageCache().find(keptAs(address, fitFor(view.get())))) {
      if (view) view->setImage(cached);
      if (callback) callback("0", Error{});
      return;
    }
  if (view) view->setImage(nullptr);
  RequestOptions options;
  options.timeoutSeconds = kImageTimeout;
  options.totalSeconds = kImageTotalSeconds;
  imageClient()->getData(
      address,
      [address, weakView = std::weak_ptr<platform::ui::ImageView>(view), hadView = view != nullptr,
       callback = std::move(callback)](const platform::net::DataResponse& r) {
        Error error = r.error;
        // Only an image is an image: an error page served with 200 is a failure.
        if (error.ok() && (r.data.empty() || r.contentType.rfind("image/", 0) != 0))
          error = Error::make(error_code::kBadServerResponse, "not an image", r.status);
        if (!error.ok()) {
          if (callback) callback("1", error);
          return;
        }
        // Drawn at the view's size, once it has one.
        auto shown = weakView.lock();
        if (hadView && !shown) return decodeInto(address, r.data, weakView, fitFor(nullptr), callback);
        decodeWhenSized(address, r.data, shown, callback);
      },
      options);
}

int Account::picturesDecoding() { return picturesInDecode; }
int Account::picturesStopped() { return picturesStoppedCount; }

void Account::setImageClock(std::shared_ptr<const platform::base::Clock> clock) {
  imageClient()->setIdleClock(std::move(clock));
}

void Account::cancelNetWork() {
  if (auto client = ApiClient::sharedClient()) client->cancelAll();
}

void Account::forgetLogin() {
  LocalCfg::deleteUserCode();
  if (auto client = ApiClient::sharedClient()) client->clearCookies({kDeviceCookie});
}

void deliverAccountReply(const Response& response, const AccountCallback& callback) {
  if (!callback) return;
  if (response.ok())
    callback(response.json(), Error{});
  else
    callback(Record::object(), response.error);
}

bool Account::isSuccess(const Record& reply) { return platform::base::isTrueFlag(reply, "success"); }

namespace {

bool isDecimalDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<std::string> Account::loginUserId(const Record& reply) {
  if (!isSuccess(reply)) return std::nullopt;
  auto result = reply.find("result");
  if (result == reply.end() || !result->is_object()) return std::nullopt;
  auto id = result->find("userId");
  if (id == result->end() || platform::base::isMissing(*id)) return std::nullopt;
  // The server numbers its accounts; anything else under the id is no account of it.
  if (id->is_number_unsigned() || (id->is_number_integer() && id->get<long long>() >= 0))
    return platform::base::valueText(*id);
  if (id->is_string() && isDecimalDigits(id->get_ref<const std::string&>())) return id->get<std::string>();
  return std::nullopt;
}

std::string Account::replyText(const Record& record, std::string_view key) {
  if (platform::base::isMissing(record, key)) return {};
  const Record& value = record.at(std::string(key));
  return value.is_string() ? value.get<std::string>() : std::string();
}

AlertText Account::loginFailureText(const Record& reply) {
  return AlertText::fromServer(replyText(reply, "message"), kNetworkFailureText);
}

void Account::showNetworkAlert(NetworkAlert kind) {
  AlertRequest alert;
  alert.title = "Alert";
  alert.message = AlertText::key(kind == NetworkAlert::ConnectionLost ? kConnectionLostText : kNetworkFailureText);
  alert.buttons = {"OK"};
  screenServices()->showAlert(std::move(alert));
}
