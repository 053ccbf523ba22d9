#pragma once
// Server access: every exchange of the app with its servers goes through
// these class-level operations. Each sends one parameter record (text values)
// on the right shared client and calls back on the main loop with
//   (the parsed reply, an ok error)       on success — an empty reply body is an empty record;
//   (an empty record, the error)          on failure — code -999 when cancelled.
// A missing callback is allowed: the request still runs.
//
// Callbacks keep what they capture alive until they run, which may be after
// the screen that sent the request has gone: a screen captures itself weakly.
//
// Also here, once for every screen: the reply conventions (success, lapsed
// login, when to show the network alert) and the network alert itself.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/record.h"
#include "platform/net/response.h"

namespace platform::ui {
class ImageView;
}
namespace platform::base {
class Clock;
}
struct AlertText;

using AccountCallback = std::function<void(const platform::base::Record& reply, const platform::net::Error& error)>;
// ("0", ok) when the image was loaded and shown, ("1", the error) when not.
using ImageCallback = std::function<void(const std::string& result, const platform::net::Error& error)>;

// One request of a screen, so that the screen can cancel its own request and
// no other. cancel() ends it at once: its callback runs (on the main loop,
// soon) with an empty record and -999, and the server's reply, when it comes,
// is dropped. Main thread only. Account::cancelNetWork still ends it too.
class AccountRequest {
 public:
  void cancel();
  // The callback has run or is about to (a reply, a failure or a cancel).
  bool finished() const { return finished_; }

 private:
  friend class Account;
  void finish(const platform::base::Record& reply, const platform::net::Error& error);
  AccountCallback callback_;
  bool finished_ = false;
};

class Account {
 public:
  static constexpr double kImageTimeout = 30;
  // A picture's whole load, however steadily its bytes come: past it the
  // load fails as timed out.
  static constexpr double kImageTotalSeconds = 30;

  // POST, form-encoded, to a server method on the user server. The path comes
  // from a LocalCfg getter; a missing path fails with -1000.
  static void postRequestInfo(const platform::base::Record& parameters,
                              const std::optional<std::string>& interfaceAddress, AccountCallback callback);
  // The same, with a handle that cancels this request alone.
  static std::shared_ptr<AccountRequest> postCancellableRequest(const platform::base::Record& parameters,
                                                                const std::optional<std::string>& interfaceAddress,
                                                                AccountCallback callback);
  // POST to the dispatch method (HttpSeverName); the parameters name the
  // operation in `method` and the service in `SERVICE_NAME`.
  static void postRequestGetInfo(const platform::base::Record& parameters, AccountCallback callback);
  // GET on the map server's cloud table search (HttpSeverMapName) with the
  // parameters in the query (key, tableid, center, radius, limit, keywords or q, page).
  static void getConvinceMapDataInfo(const platform::base::Record& parameters, AccountCallback callback);
  // GET on the traffic server's dispatch path with one query parameter,
  // PG_Data, the JSON text of the parameters.
  static void getRequestGetInfo(const platform::base::Record& parameters, AccountCallback callback);
  // A multipart POST of a JPEG to "UploadMongoServlet" on the upload server
  // (HttpServerUploadAddr; not configured in a stock deployment, which fails with -1000).
  static void passTrafficReportImage(const std::string& imageData, const std::string& name, const std::string& fileName,
                                     const std::string& bucketName, AccountCallback callback);
  // Loads the picture at address into view (30 s idle, kImageTotalSeconds in
  // all). A picture shown before in a view of the same size is shown at
  // once; otherwise the view is cleared while loading. The
  // picture is decoded off the main loop, within bounds sized for the view
  // and the screen (kImageDecodeSeconds at most), and kept no larger than
  // the view needs. ("1", the error) when nothing is shown: a failed load, a
  // picture refused or cut off, or (-999) the view gone before it came.
  static void setImageWithURLRequest(const std::string& address, const std::shared_ptr<platform::ui::ImageView>& view,
                                     ImageCallback callback);
  static constexpr double kImageDecodeSeconds = 2.0;
  // Pictures whose bytes are in and whose decode has not come back yet (main thread).
  static int picturesDecoding();
  // Decodes that came back ended by their stop, their view having gone (main thread).
  static int picturesStopped();
  // The clock pictures' loads count their time-outs on (tests; null: the system's).
  static void setImageClock(std::shared_ptr<const platform::base::Clock> clock);
  // Cancels every queued or running request of the user-server client; each
  // calls back with (empty record, -999). The map and traffic clients go on.
  static void cancelNetWork();
  // Logs the user out on this device: the keychain's account record goes, and
  // the user server's cookies, in memory and on disk, all but kDeviceCookie.
  // That one names the phone, not a login: it opens nothing by itself, and
  // with it the server knows the owner's phone when strangers have closed the
  // name. So a logout or a lapsed login keeps it, and each account that logs
  // in on the phone is given the same one.
  static void forgetLogin();
  // The user server's cookie that names this device.
  static constexpr const char* kDeviceCookie = "HESHADEVICE";

  // ---- reply conventions ----

  // `success` read as the number 1: true, 1 and "1" count.
  static bool isSuccess(const platform::base::Record& reply);
  // The rest of a reply (cancelled, failed, empty, lapsed, refused) is
  // judged once, by ReplyOutcome::of.

  // The user id a login reply logs in: `success` is 1 and its `result` is a
  // record whose `userId` is a whole number or a text of decimal digits.
  // Nothing for any other reply, a refusal or a "success" without a readable
  // account alike: then nobody may count as logged in.
  static std::optional<std::string> loginUserId(const platform::base::Record& reply);
  // A reply value that the app shows or keeps as text: a text that is not
  // missing, else "" (numbers, lists, records and null are no text).
  static std::string replyText(const platform::base::Record& record, std::string_view key);
  // Why a login did not log in: the server's words, else the network text.
  static AlertText loginFailureText(const platform::base::Record& reply);

  enum class NetworkAlert { TryLater, ConnectionLost };
  // The network alert's messages (keys of the localisation tables); a screen
  // that reports the failure another way (a toast) words it with these too.
  static constexpr const char* kNetworkFailureText = "Network failure. Please try later.";
  static constexpr const char* kConnectionLostText = "Network failure. Server connection lost.";
  // "Alert" / "Network failure. Please try later." (or "... Server connection lost.") / "OK".
  static void showNetworkAlert(NetworkAlert kind = NetworkAlert::TryLater);
};
