/*
 * Turns share and login requests into calls on the shared share service, and routes the service's
 * later answers to a delegate held weakly. shareMsg and shareSinaMsg each pick a platform type,
 * read a text and an optional image name from the message record, and hand both to share. The
 * service's answer then goes to didFinishShare, which reports success and cancellation alike as
 * shareSucceed. snsOauthLogin turns the index into a platform type by adding 10, and on success
 * copies the stored account's non-empty fields into a record for the delegate. installSheetHooks
 * is static and hands the service action sheets to use as its confirmation and account-choice
 * prompts.
 */
#include "src/Utility/Customm/Widgets/ShareHelper.h"

#include <nlohmann/json.hpp>

#include "platform/device/share_service.h"
#include "platform/render/image.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/localization.h"

using platform::base::Record;
using platform::device::ShareService;

namespace {

// An image resource's name when it names one that exists; else none.
std::string existingImage(const Record& message, std::string_view key) {
  // A missing key yields no image. A name is kept only when imageNamed finds a resource, so an
  // unknown name also yields an empty string.
  if (platform::base::isMissing(message, key)) return {};
  auto name = platform::base::textOf(message, key);
  return platform::render::imageNamed(name) ? name : std::string();
}

// This is the platform name shown in the sheet titles. It is empty when the service knows no
// platform for the type, so the title is then the fixed prefix alone.
std::string displayName(int platformType) {
  const auto* platform = ShareService::platformForType(platformType);
  return platform ? platform->displayName : std::string();
}

}  // namespace

// This is a fixed table from the app's share target to the service's type. Callers treat 0 as no
// target: markShare 7 returns 0, and shareMsg does nothing.
int ShareHelper::platformTypeForShareTarget(int markShare) {
  switch (markShare) {
    case 0:
      return platform::device::kShareSinaWeibo;
    case 1:
      return platform::device::kShareTencentWeibo;
    case 2:
      return platform::device::kShareQzone;
    case 3:
      return platform::device::kShareWeChatSession;
    case 4:
      return platform::device::kShareQQ;
    default:
      return 0;
  }
}

void ShareHelper::share(int platformType, const std::string& text, const std::string& imageName) {
  platform::device::ShareContent content;
  content.text = text;
  content.imageName = imageName;
  // The callback holds the helper weakly. If the helper is gone when the service answers, the
  // response is dropped. If the helper is not owned by a shared_ptr (create() makes one that is),
  // weak is empty and every answer is dropped.
  std::weak_ptr<ShareHelper> weak = weak_from_this();
  ShareService::shared().share(platformType, content, [weak](const platform::device::ShareResponse& response) {
    if (auto self = weak.lock()) self->didFinishShare(response.code);
  });
}

void ShareHelper::shareMsg(const Record& message, const ScreenRef&, int markShare) {
  const int type = platformTypeForShareTarget(markShare);
  // An unknown target makes no share request and no delegate call.
  if (type == 0) return;
  share(type, platform::base::textOf(message, "sharemsg"), existingImage(message, "shareimage"));
}

void ShareHelper::shareSinaMsg(const Record& message, const ScreenRef&) {
  // This reads other keys than shareMsg does ("text", "image") and always targets Sina Weibo.
  share(platform::device::kShareSinaWeibo, platform::base::textOf(message, "text"), existingImage(message, "image"));
}

void ShareHelper::didFinishShare(int responseCode) {
  // Cancellation counts as success here, so the delegate cannot tell the two apart. Every other
  // code is ignored without a call.
  if (responseCode != platform::device::kShareCodeSuccess && responseCode != platform::device::kShareCodeCancelled)
    return;
  if (auto delegate = delegate_.lock()) delegate->shareSucceed();
}

void ShareHelper::snsOauthLogin(int platformIndex, const ScreenRef&) {
  // Login types are offset by 10 from the app's index, so index 0 gives type 10. The name is
  // looked up now so that the callback can find the account in the store afterwards.
  const int type = platformIndex + 10;
  const std::string name = ShareService::platformNameForType(type);
  std::weak_ptr<ShareHelper> weak = weak_from_this();
  ShareService::shared().login(type, [weak, name, platformIndex](const platform::device::LoginResult& result) {
    auto self = weak.lock();
    if (!self) return;
    auto delegate = self->delegate_.lock();
    if (!delegate) return;
    // Only cancellation reports a failure. Other non-success codes, and a missing stored account,
    // end without telling the delegate.
    if (result.response.code == platform::device::kShareCodeCancelled) {
      delegate->snsOauthFailed();
      return;
    }
    if (result.response.code != platform::device::kShareCodeSuccess) return;
    const auto& store = ShareService::shared().accountStore();
    auto it = store.find(name);
    if (it == store.end()) return;
    const auto& account = it->second;
    Record record = Record::object();
    // Empty fields are left out of the record rather than stored as empty strings. The expiry is
    // likewise added only when it is positive.
    auto put = [&record](const char* key, const std::string& value) {
      if (!value.empty()) record[key] = value;
    };
    put("account_userName", account.nickname);
    put("account_usid", account.uid);
    put("account_accessToken", account.accessToken);
    put("account_openId", account.openId);
    if (account.expiry > 0) record["account_expirationDate"] = account.expiry;
    delegate->snsOauthSucceedData(record, platformIndex);
  });
}

void ShareHelper::installSheetHooks() {
  auto& service = ShareService::shared();
  service.setConfirmationHook(
      [](int platformType, const platform::device::ShareContent&, ShareService::ShareAnswer answer) {
        // The sheet has no delegate; its handler answers the service. The cancel button maps to a
        // cancelled response and any other button to success.
        auto sheet = std::make_shared<platform::ui::ActionSheet>(
            "分享到" + displayName(platformType), std::weak_ptr<platform::ui::ActionSheetDelegate>{},
            platform::ui::localized("Cancel"), "", std::vector<std::string>{"分享"});
        sheet->setHandler([answer](platform::ui::ActionSheet& sheet, int index) {
          answer(index == sheet.cancelButtonIndex() ? platform::device::ShareResponse::cancelled()
                                                    : platform::device::ShareResponse::success());
        });
        sheet->showInView(nullptr);
      });
  service.setAccountChooser([](int platformType, const std::vector<platform::device::ShareAccount>& accounts,
                               ShareService::AccountChoice choose) {
    std::vector<std::string> names;
    for (const auto& account : accounts) names.push_back(account.nickname);
    auto sheet = std::make_shared<platform::ui::ActionSheet>("登录" + displayName(platformType) + "账号",
                                                             std::weak_ptr<platform::ui::ActionSheetDelegate>{},
                                                             platform::ui::localized("Cancel"), "", names);
    // Cancel passes nullopt. Any other index is handed back to the service unchanged as the chosen
    // account's position.
    sheet->setHandler([choose](platform::ui::ActionSheet& sheet, int index) {
      if (index == sheet.cancelButtonIndex())
        choose(std::nullopt);
      else
        choose(size_t(index));
    });
    sheet->showInView(nullptr);
  });
}
