/*
 * Drives the right side menu. initData localises the row titles onto buttons found by tag in the
 * loaded view, and initUI shows the stored push state on the switch and unregisters push when it
 * is off. Taps are dispatched by the sender's tag. Rows that open a page create it by class name
 * through ScreenRegistry and push it with UICustommPagePush onto the side-menu deck. Rating opens
 * the store page, and sharing shows the main delegate's share list. The push switch stores its
 * state under kPushOffKey and registers or unregisters the push client at once. Each appearance
 * resets the frame and opens a usage-report page view, which closes on disappearance.
 */
#include "src/app/RightViewController.h"

#include <nlohmann/json.hpp>

#include "platform/device/push_service.h"
#include "platform/device/usage_report.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/side_menu_deck.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ArrayOperate.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/AppDelegate.h"
#include "src/app/ConfigureSystem.h"
#include "src/app/HomeScreens.h"
#include "src/app/UICustommPagePush.h"
#include "src/roles/StoredKeys.h"

using platform::ui::localized;

namespace {

constexpr const char* kSwitchOn = "Left_PushSwitch_Right";
constexpr const char* kSwitchOff = "Left_PushSwitch_Left";

// The same registration as at start-up: before 8.0 by types; from 8.0 with
// the category of an accept and a reject action.
void registerForPush() {
  // Badge, sound and alert are combined into the one type mask used in both registration branches.
  constexpr int kBadgeSoundAlert = platform::device::kNotificationBadge | platform::device::kNotificationSound |
                                   platform::device::kNotificationAlert;
  auto& push = platform::device::PushService::shared();
  // Systems before 8.0 register by type mask only. Newer ones also get a "category1" category
  // holding the accept and reject actions.
  if (!platform::ui::Application::shared().systemVersionAtLeast("8.0")) {
    push.registerForRemoteNotifications(kBadgeSoundAlert);
    return;
  }
  using Action = platform::device::NotificationAction;
  Action accept{"action1_identifier", "Accept", Action::Activation::Foreground, false, false};
  Action reject{"action2_identifier", "Reject", Action::Activation::Background, true, true};
  platform::device::NotificationSettings settings;
  settings.types = kBadgeSoundAlert;
  settings.categories.push_back({"category1", {accept, reject}});
  push.registerForRemoteNotifications(settings);
}

}  // namespace

RightViewController::RightViewController() : ViewController("RightViewController") {
  registerHomeViewClasses();
  outlets().bind("n_pBackgroundImg", n_pBackgroundImg);
  outlets().bind("PushBtn", PushBtn);
  actions().add("tapEvent", [this](platform::ui::Object& sender) {
    if (auto* control = dynamic_cast<platform::ui::Control*>(&sender)) tapEvent(*control);
  });
  actions().add("tapMapAndPushEvent", [this](platform::ui::Object& sender) {
    if (auto* control = dynamic_cast<platform::ui::Control*>(&sender)) tapMapAndPushEvent(*control);
  });
}

// ---- loading and appearing

void RightViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  initData();
  initUI();
}

void RightViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // The frame is recomputed on every appearance, not only at load.
  view()->setFrame(ConfigureSystem::setViewFram(*this));
  // Paired with endLogPageView in viewWillDisappear under the same page name.
  platform::device::UsageReport::beginLogPageView(kPageName);
}

void RightViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  platform::device::UsageReport::endLogPageView(kPageName);
}

void RightViewController::initData() {
  const std::vector<std::string> titles = {localized("Tell Us"), localized("My Community"), localized("Rate Us"),
                                           localized("About Us"), localized("QR Code")};
  // Five titles in groups of three give [Tell Us, My Community, Rate Us] and [About Us, QR Code].
  m_pTitleArray = ArrayOperate::spliteArray(titles, 3);
  // The interface file lays the rows out; their titles follow the language.
  int tag = kTellUs;
  // Tags count up from 1111 across both groups in title order, up to 1115. A tag with no button
  // still advances the counter, so later titles stay on their own rows.
  for (const auto& group : m_pTitleArray)
    for (const auto& title : group)
      if (auto row = std::dynamic_pointer_cast<platform::ui::Button>(view()->viewWithTag(tag++))) row->setTitle(title);
  if (auto maps = std::dynamic_pointer_cast<platform::ui::Button>(view()->viewWithTag(kOfflineMaps)))
    maps->setTitle(localized("Offline Maps"));
  if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(view()->viewWithTag(kPushTitle)))
    label->setText(localized("Push Messages"));
}

void RightViewController::initUI() {
  auto stored = appKeyValues().get(kPushOffKey);
  // Push counts as on when the key is absent or its value counts as missing text. A stored "1"
  // means off, and the client is then unregistered.
  const bool on = !stored || platform::base::isMissingText(*stored);
  showPushState(on);
  if (!on) platform::device::PushService::shared().unregisterForRemoteNotifications();
}

void RightViewController::showPushState(bool on) {
  if (!PushBtn) return;
  // m_pMark mirrors the shown state; messageAction reads it to decide which way to toggle.
  PushBtn->m_pMark = on;
  PushBtn->setImage(platform::render::imageNamed(on ? kSwitchOn : kSwitchOff), platform::ui::ControlState::Normal);
}

// ---- the rows

void RightViewController::tapEvent(platform::ui::Control& sender) {
  switch (sender.tag()) {
    case kTellUs:
      pushToFeedbackViewController();
      break;
    case kMyCommunity:
      pushToShareMessagePage();
      break;
    case kRateUs: {
      // Without a configured store page, an empty address is passed.
      LocalCfg::goDownLoadPage(appConfig().getAppStorePage().value_or(""));
      break;
    }
    case kAboutUs:
      pushToAboutView();
      break;
    case kQRCode:
      pushToErWeiMaViewController();
      break;
    default:
      break;
  }
}

void RightViewController::tapMapAndPushEvent(platform::ui::Control& sender) {
  if (sender.tag() == kPushSwitch) {
    // The switch must be a CustommButton, since its m_pMark holds the current state.
    if (auto pushSwitch = dynamic_cast<CustommButton*>(&sender)) messageAction(*pushSwitch);
  } else if (sender.tag() == kOfflineMaps) {
    pushToOffineMapPage();
  }
}

void RightViewController::messageAction(CustommButton& pushSwitch) {
  // A marked switch means push is on, so this tap turns it off. It stores "1", shows off and
  // unregisters.
  if (pushSwitch.m_pMark) {
    appKeyValues().set(kPushOffKey, "1");
    showPushState(false);
    platform::device::PushService::shared().unregisterForRemoteNotifications();
    return;
  }
  // Turning push on removes the key instead of storing a value, matching initUI's absent-means-on
  // rule.
  appKeyValues().remove(kPushOffKey);
  showPushState(true);
  registerForPush();
}

std::string RightViewController::shareText() {
  // Without a configured download page, the text has nothing between "点击：" and the closing line.
  const std::string download = appConfig().getAppDownloadPage().value_or("");
  return "禾沙的父老乡亲们有福啦，市政府惠民APP“悦程禾沙”上线了！可实时查看公交动态、公共自行车站点、"
         "出租车最佳召车点、停车场信息、车辆违章等等信息服务。点击：" +
         download + "下载“悦程禾沙”更多惊喜等你体验！";
}

void RightViewController::pushToShareMessagePage() {
  // The sheet shows over the deck; the menu stays open behind it.
  if (auto delegate = ExamplesOfobjects::getMainDelegate()) delegate->showShareList(shareText(), kShareImage, nullptr);
}

std::shared_ptr<platform::ui::SideMenuDeck> RightViewController::deck() const {
  // Prefers the deck this page sits in; otherwise it uses the main delegate's main view, and
  // returns null when neither exists.
  if (auto deck = platform::ui::SideMenuDeck::deckOf(*this)) return deck;
  auto delegate = ExamplesOfobjects::getMainDelegate();
  return delegate ? delegate->getMainView() : nullptr;
}

void RightViewController::pushRightPage(const std::string& className) {
  UICustommPagePush::pushRightPage(ScreenRegistry::shared().create(className), deck());
}

void RightViewController::pushToFeedbackViewController() { pushRightPage("FeedbackViewController"); }

void RightViewController::pushToOffineMapPage() { pushRightPage("OfflineMapViewController"); }

void RightViewController::pushToAboutView() { pushRightPage("AboutViewController"); }

void RightViewController::pushToErWeiMaViewController() { pushRightPage("ErWeiMaViewController"); }
