/*
 * Plays the social share and login service. share() records each request in shares_ and, on the
 * main loop, asks the confirmation hook (or succeeds outright), then writes the answer back into
 * that record. login() checks the platform, the authorisation client and the test accounts, then
 * lets the chooser pick an account. finishLogin() posts that account's credentials to the
 * authorisation address, and authorized() turns the JSON reply into a SocialAccount stored under
 * the platform name. Every asynchronous step carries the generation_ taken when it was scheduled
 * and stops if reset() has changed it. once() makes sure that a hook answering twice has no second
 * effect.
 */
#include "platform/device/share_service.h"

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/base/record.h"
#include "platform/base/run_loop.h"
#include "platform/net/http_client.h"

namespace platform::device {

namespace {

using platform::base::postMain;

// Qzone and WeChat Timeline have no default accounts, so a login there fails with kShareCodeFailed
// until setTestAccounts gives them some.
std::map<int, std::vector<ShareAccount>> defaultTestAccounts() {
  return {
      {kShareSinaWeibo,
       {{"5721934608", "禾沙小王", "https://img.hesha-city.cn/avatar/weibo/5721934608.png", "", "wb-xiaowang-2024"},
        {"6013847725", "禾沙河边的猫", "https://img.hesha-city.cn/avatar/weibo/6013847725.png", "", "wb-hebian-mao"}}},
      {kShareTencentWeibo,
       {{"hesha_lao_li", "禾沙老李", "https://img.hesha-city.cn/avatar/tweibo/lao_li.png", "", "tw-laoli-88"}}},
      {kShareQQ,
       {{"3141592653", "禾沙阿明", "https://img.hesha-city.cn/avatar/qq/3141592653.png",
         "B1E6F0A2C9D84F3E9A7C5D1B2E3F4A5C", "qq-aming-314"}}},
      {kShareWeChatSession,
       {{"wx_hesha_0001", "禾沙小陈", "https://img.hesha-city.cn/avatar/wx/0001.png", "oHs7Qd2mK9vX4pL1nR8tY3wZ",
         "wx-xiaochen-01"}}},
  };
}

int64_t wallSeconds() {
  using namespace std::chrono;
  // Wall-clock seconds since the epoch, the same unit as expires_at, against which every expiry is
  // compared.
  return duration_cast<seconds>(platform::base::clock().wallNow().time_since_epoch()).count();
}

// Wraps an answer so that only its first call counts.
template <typename Fn>
auto once(Fn fn) {
  // The flag sits behind a shared_ptr, so all copies of the returned function share it, and
  // whichever copy is called first is the only one that runs fn.
  auto done = std::make_shared<bool>(false);
  return [done, fn = std::move(fn)](auto&&... args) {
    if (*done) return;
    *done = true;
    fn(std::forward<decltype(args)>(args)...);
  };
}

}  // namespace

ShareService& ShareService::shared() {
  static ShareService* service = new ShareService();  // lives for the whole process
  return *service;
}

ShareService::ShareService() : testAccounts_(defaultTestAccounts()) {}

void ShareService::startWithAppKey(std::string_view appKey, std::string authorizeAddress) {
  started_ = true;
  appKey_ = std::string(appKey);
  authorizeAddress_ = std::move(authorizeAddress);
  // An empty address leaves network_ null; the service still counts as started, but every login
  // then fails with kShareCodeNotStarted.
  network_ = authorizeAddress_.empty() ? nullptr : std::make_shared<platform::net::HttpClient>(authorizeAddress_);
  if (!network_) platform::base::logWarning("share: started without an authorisation address; logins will fail");
}

const std::vector<SharePlatform>& ShareService::platforms() {
  // A function-local static, so the pointers that platformForType and platformNamed return stay
  // valid for the whole process.
  static const std::vector<SharePlatform> list = {
      {kShareSinaWeibo, "sina", "新浪微博"},
      {kShareTencentWeibo, "tencent", "腾讯微博"},
      {kShareQzone, "qzone", "QQ空间"},
      {kShareQQ, "qq", "QQ"},
      {kShareWeChatSession, "wxsession", "微信好友"},
      {kShareWeChatTimeline, "wxtimeline", "微信朋友圈"},
  };
  return list;
}

const SharePlatform* ShareService::platformForType(int type) {
  for (const auto& p : platforms())
    if (p.type == type) return &p;
  return nullptr;
}

const SharePlatform* ShareService::platformNamed(std::string_view name) {
  for (const auto& p : platforms())
    if (p.name == name) return &p;
  return nullptr;
}

std::string ShareService::platformNameForType(int type) {
  const SharePlatform* p = platformForType(type);
  // An unknown type gives the empty name, so account() finds nothing for it and
  // cancelAuthorization() erases nothing.
  return p ? p->name : std::string();
}

// ---- sharing ----

void ShareService::share(int platformType, const ShareContent& content, ShareCompletion completion) {
  // An unknown platform is not recorded in shares_, but its failure is still posted so that the
  // completion never runs inside share().
  if (!platformForType(platformType)) {
    postMain([completion] {
      if (completion) completion(ShareResponse::failed(kShareCodeUnknownPlatform));
    });
    return;
  }
  // The record is reached by index later; this holds only because reset() both clears shares_ and
  // changes generation_, which the answer checks first.
  size_t index = shares_.size();
  shares_.push_back({platformType, content, std::nullopt});
  auto answer = once([this, index, generation = generation_, completion](ShareResponse response) {
    if (generation != generation_) return;
    shares_[index].response = response;
    if (completion) completion(response);
  });
  postMain([this, platformType, content, answer, generation = generation_] {
    if (generation != generation_) return;
    if (confirmation_) {
      // The hook is called through a copy, so it may replace itself with setConfirmationHook while
      // it runs.
      auto hook = confirmation_;
      hook(platformType, content, answer);
    } else {
      answer(ShareResponse::success());
    }
  });
}

// ---- logging in ----

void ShareService::setTestAccounts(int platformType, std::vector<ShareAccount> accounts) {
  // Replaces the platform's whole list; an empty list makes every later login at that platform
  // fail.
  testAccounts_[platformType] = std::move(accounts);
}

const std::vector<ShareAccount>& ShareService::testAccounts(int platformType) const {
  // Returned by reference for a platform without a list, so the empty result needs storage that
  // outlives the call.
  static const std::vector<ShareAccount> none;
  auto it = testAccounts_.find(platformType);
  return it == testAccounts_.end() ? none : it->second;
}

void ShareService::login(int platformType, LoginCompletion completion) {
  // Failures are posted, not called, so a login's completion never runs inside login().
  auto fail = [completion](int code) {
    postMain([completion, code] {
      if (completion) completion({ShareResponse::failed(code), std::nullopt});
    });
  };
  if (!platformForType(platformType)) return fail(kShareCodeUnknownPlatform);
  if (!network_) {
    platform::base::logWarning("share: login before the service knows where to authorise");
    return fail(kShareCodeNotStarted);
  }
  if (testAccounts(platformType).empty()) return fail(kShareCodeFailed);

  uint64_t generation = generation_;
  auto choose = once([this, generation, platformType, completion](std::optional<size_t> choice) {
    finishLogin(generation, platformType, choice, completion);
  });
  postMain([this, generation, platformType, choose] {
    if (generation != generation_) return;
    if (chooser_) {
      auto chooser = chooser_;
      chooser(platformType, testAccounts(platformType), choose);
    } else {
      // Without a chooser the first account is taken; the empty check above makes index 0 valid
      // here.
      choose(std::optional<size_t>(0));
    }
  });
}

void ShareService::finishLogin(uint64_t generation, int platformType, std::optional<size_t> choice,
                               const LoginCompletion& completion) {
  if (generation != generation_) return;
  const auto& accounts = testAccounts(platformType);
  LoginResult result;
  if (!choice) {
    result.response = ShareResponse::cancelled();
  } else if (*choice >= accounts.size() || !network_) {
    result.response = ShareResponse::failed();
  } else {
    // The user signs in at the network, which issues the token.
    ShareAccount chosen = accounts[*choice];
    platform::net::Params form{{"platType", std::to_string(platformType)},
                               {"uid", chosen.uid},
                               {"password", chosen.password},
                               {"appKey", appKey_}};
    // On this path the completion is passed on and run by authorized() once the reply arrives,
    // hence the return below.
    network_->post(authorizeAddress_, form,
                   [this, generation, platformType, chosen, completion](const platform::net::Response& reply) {
                     authorized(generation, platformType, chosen, reply, completion);
                   });
    return;
  }
  if (completion) completion(result);
}

void ShareService::authorized(uint64_t generation, int platformType, const ShareAccount& chosen,
                              const platform::net::Response& reply, const LoginCompletion& completion) {
  if (generation != generation_) return;
  LoginResult result;
  const auto& body = reply.json();
  const std::string token = platform::base::textOf(body, "access_token");
  // A missing or non-integer expires_at counts as 0, which the expiry check below always refuses;
  // a token that expires at the current second is refused too.
  const auto expiry = body.is_object() && body.contains("expires_at") && body["expires_at"].is_number_integer()
                          ? body["expires_at"].get<int64_t>()
                          : int64_t{0};
  if (!reply.ok() || token.empty() || expiry <= wallSeconds()) {
    result.response = ShareResponse::failed();
  } else {
    SocialAccount account{platformType, chosen.uid, chosen.nickname, chosen.iconUrl, chosen.openId, token, expiry};
    // Keyed by platform name, so a new login at a platform replaces the account stored earlier.
    store_[platformNameForType(platformType)] = account;
    result.response = ShareResponse::success();
    result.account = std::move(account);
  }
  if (completion) completion(result);
}

// ---- the account store ----

std::optional<SocialAccount> ShareService::account(int platformType) const {
  auto it = store_.find(platformNameForType(platformType));
  // Expired entries stay in store_ (accountStore() shows them) but are reported here as not logged
  // in.
  if (it == store_.end() || it->second.expiry <= wallSeconds()) return std::nullopt;
  return it->second;
}

void ShareService::cancelAuthorization(int platformType) { store_.erase(platformNameForType(platformType)); }

void ShareService::reset() {
  // Raising the generation drops every share answer, account choice and authorisation reply still
  // on its way.
  ++generation_;
  started_ = false;
  appKey_.clear();
  authorizeAddress_.clear();
  network_.reset();
  shares_.clear();
  confirmation_ = nullptr;
  chooser_ = nullptr;
  // The test accounts go back to the defaults, undoing any setTestAccounts.
  testAccounts_ = defaultTestAccounts();
  store_.clear();
}

}  // namespace platform::device
