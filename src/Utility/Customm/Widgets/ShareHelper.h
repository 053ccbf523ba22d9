#pragma once
// The app's thin layer over the share service: share a text with an image to
// one network, share to Sina Weibo, and log in with a social-network account.
// Results reach a delegate that the helper holds weakly; a result that
// arrives after the delegate (or the helper) has gone reaches nobody.
//
// Share targets (markShare): 0 Sina Weibo, 1 Tencent Weibo, 2 Qzone, 3 WeChat
// friend, 4 QQ; any other value shares nothing. Login platform indexes: the
// service's platform type is the index + 10 (1 Sina Weibo, 2 Tencent Weibo,
// 10 QQ). Response codes: 200 done, 5052 cancelled by the user.
//
// Main thread only; the service answers on the main loop.
#include <memory>
#include <string>

#include "platform/base/record.h"

namespace platform::ui {
class ViewController;
}

class ShareHelperDelegate {
 public:
  virtual ~ShareHelperDelegate() = default;
  // A share finished, or the user cancelled it.
  virtual void shareSucceed() {}
  // A social-network login succeeded. account holds account_userName,
  // account_usid, account_accessToken, account_openId and
  // account_expirationDate (seconds since 1970, UTC); a value the network's
  // account lacks is left out. platformMark is the index the login was started with.
  virtual void snsOauthSucceedData(const platform::base::Record& /*account*/, int /*platformMark*/) {}
  // The user cancelled a social-network login.
  virtual void snsOauthFailed() {}
};

class ShareHelper : public std::enable_shared_from_this<ShareHelper> {
 public:
  using ScreenRef = std::shared_ptr<platform::ui::ViewController>;

  static std::shared_ptr<ShareHelper> create() { return std::make_shared<ShareHelper>(); }

  std::shared_ptr<ShareHelperDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ShareHelperDelegate> delegate) { delegate_ = std::move(delegate); }

  // message: the text under "sharemsg", the name of an image resource under
  // "shareimage" (no image when missing or not found).
  void shareMsg(const platform::base::Record& message, const ScreenRef& view, int markShare);
  // message: the text under "text", the image resource's name under "image".
  void shareSinaMsg(const platform::base::Record& message, const ScreenRef& view);
  // Logs in at the network of the platform index; the outcome reaches the delegate.
  void snsOauthLogin(int platformIndex, const ScreenRef& viewController);
  // A share has finished with a response code: 200 and 5052 count as succeeded.
  void didFinishShare(int responseCode);

  // The share service's platform type for a share target; 0 for none.
  static int platformTypeForShareTarget(int markShare);

  // The app's start-up calls this: the service then asks the user in the key
  // window, with an action sheet, to confirm a share and to pick the account
  // to log in as.
  static void installSheetHooks();

 private:
  void share(int platformType, const std::string& text, const std::string& imageName);

  std::weak_ptr<ShareHelperDelegate> delegate_;
};
