#pragma once
// The share service stand-in: sharing a text with a title, an address and an
// image to a social network, and logging in with a social-network account.
//
// A share is recorded and confirmed through a hook (the toolkit's share sheet
// plugs in there; by default the user confirms); nothing leaves this machine.
// A login picks one of the platform's local test accounts through a chooser
// hook (by default the first) and signs in with it at the network's
// authorisation endpoint (the stand-in city server plays the network there),
// which answers an access token. The token is the network's: the app only
// carries it to the city server, which verifies it. No signing secret is on
// the device.
//
// Main thread only. Completions run on the main loop, once, never inside the
// call that started them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {
class HttpClient;
struct Response;
}  // namespace platform::net

namespace platform::device {

// Platform type codes. A login platform's type is the app's platform index + 10.
inline constexpr int kShareSinaWeibo = 11;
inline constexpr int kShareTencentWeibo = 12;
inline constexpr int kShareQzone = 13;
inline constexpr int kShareQQ = 20;
inline constexpr int kShareWeChatSession = 21;
inline constexpr int kShareWeChatTimeline = 22;

struct SharePlatform {
  int type = 0;
  std::string name;         // stable: the key of the account store
  std::string displayName;  // what a share sheet shows
};

enum class ShareState { Success, Fail, Cancel };

// Response codes.
inline constexpr int kShareCodeSuccess = 200;
inline constexpr int kShareCodeCancelled = 5052;        // the user backed out
inline constexpr int kShareCodeFailed = 5050;           // the network refused or could not be reached
inline constexpr int kShareCodeUnknownPlatform = 5051;  // no platform of that type
inline constexpr int kShareCodeNotStarted = 5053;       // a login before the service knows where to authorise

struct ShareResponse {
  ShareState state = ShareState::Fail;
  int code = kShareCodeFailed;

  static ShareResponse success() { return {ShareState::Success, kShareCodeSuccess}; }
  static ShareResponse cancelled() { return {ShareState::Cancel, kShareCodeCancelled}; }
  static ShareResponse failed(int code = kShareCodeFailed) { return {ShareState::Fail, code}; }
};

struct ShareContent {
  std::string text;
  std::string title;
  std::string url;
  std::string imageName;  // an image among the app's resources
};

// A share the app asked for; response is set once the user has answered.
struct ShareRecord {
  int platformType = 0;
  ShareContent content;
  std::optional<ShareResponse> response;
};

// A local test account: who the user may log in as at a network.
struct ShareAccount {
  std::string uid;
  std::string nickname;
  std::string iconUrl;
  std::string openId;    // empty where the network has none
  std::string password;  // what the user signs in with at the network; never logged
};

// An account logged in at a network: an entry of the account store.
struct SocialAccount {
  int platformType = 0;
  std::string uid;
  std::string nickname;
  std::string iconUrl;
  std::string openId;
  std::string accessToken;  // a secret: never logged
  int64_t expiry = 0;       // seconds since 1970 (UTC)
};

struct LoginResult {
  ShareResponse response;
  std::optional<SocialAccount> account;  // on success
};

class ShareService {
 public:
  static ShareService& shared();

  // The application key is recorded for tests and never logged. Logins sign
  // in at authorizeAddress (from configuration): a form POST of `platType`,
  // `uid`, `password` and `appKey` answered with JSON `access_token` and
  // `expires_at` (seconds since 1970).
  void startWithAppKey(std::string_view appKey, std::string authorizeAddress);
  bool isStarted() const { return started_; }
  const std::string& appKey() const { return appKey_; }

  static const std::vector<SharePlatform>& platforms();
  static const SharePlatform* platformForType(int type);
  static const SharePlatform* platformNamed(std::string_view name);
  // Empty for an unknown type.
  static std::string platformNameForType(int type);

  // ---- sharing ----
  using ShareCompletion = std::function<void(const ShareResponse&)>;
  void share(int platformType, const ShareContent& content, ShareCompletion completion);

  // The user's confirmation of a share: the hook answers once, now or later
  // (on the main loop). Without a hook every share succeeds.
  using ShareAnswer = std::function<void(ShareResponse)>;
  using ConfirmationHook = std::function<void(int platformType, const ShareContent&, ShareAnswer)>;
  void setConfirmationHook(ConfirmationHook hook) { confirmation_ = std::move(hook); }
  const std::vector<ShareRecord>& shares() const { return shares_; }

  // ---- logging in ----
  using LoginCompletion = std::function<void(const LoginResult&)>;
  void login(int platformType, LoginCompletion completion);

  // Which test account the user logs in as: the chooser answers once with an
  // index into accounts, or with nothing when the user backs out. Without a
  // chooser the first account is taken.
  using AccountChoice = std::function<void(std::optional<size_t>)>;
  using AccountChooser = std::function<void(int platformType, const std::vector<ShareAccount>&, AccountChoice)>;
  void setAccountChooser(AccountChooser chooser) { chooser_ = std::move(chooser); }
  void setTestAccounts(int platformType, std::vector<ShareAccount> accounts);
  const std::vector<ShareAccount>& testAccounts(int platformType) const;

  // ---- the account store ----
  // The account logged in at a platform, while its token has not expired.
  std::optional<SocialAccount> account(int platformType) const;
  bool isAuthorized(int platformType) const { return account(platformType).has_value(); }
  // Keyed by platform name; expired entries included.
  const std::map<std::string, SocialAccount>& accountStore() const { return store_; }
  // Logs out of the platform.
  void cancelAuthorization(int platformType);

  // Not started, no shares, nobody logged in, the default test accounts and no hooks.
  void reset();

 private:
  ShareService();
  void finishLogin(uint64_t generation, int platformType, std::optional<size_t> choice,
                   const LoginCompletion& completion);
  void authorized(uint64_t generation, int platformType, const ShareAccount& chosen,
                  const platform::net::Response& reply, const LoginCompletion& completion);

  bool started_ = false;
  std::string appKey_;
  std::string authorizeAddress_;
  std::shared_ptr<platform::net::HttpClient> network_;
  std::vector<ShareRecord> shares_;
  ConfirmationHook confirmation_;
  AccountChooser chooser_;
  std::map<int, std::vector<ShareAccount>> testAccounts_;
  std::map<std::string, SocialAccount> store_;
  uint64_t generation_ = 0;  // a reset drops answers still on their way
};

}  // namespace platform::device
