/*
 * Runs the login page: the constructor binds the interface file's outlets and actions, viewDidLoad
 * translates the texts and builds the bar, and two login paths end in the same way. The account
 * path checks the two fields and posts the name with an MD5 of the password. The social-network
 * path maps a button tag to a share-wrapper index; the wrapper then calls snsOauthSucceedData,
 * which posts the network's id and access token. Every reply handler holds only a weak pointer and
 * returns if the page has gone. viewDidDisappear then starts any push jump that was waiting for
 * this login.
 */
#include "src/app/LoginViewController.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/base/record_reader.h"
#include "platform/render/text_layout.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/progress_hud.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/app/AppDelegate.h"
#include "src/app/AppValues.h"
#include "src/app/UserCenterForms.h"
#include "src/roles/StoredKeys.h"

using platform::base::Record;
using platform::ui::localized;

namespace {

// Key-value entries the page reads and writes.
constexpr const char* kPushLogin = "Push_Login";
// getTotalScore writes this entry, either the score or a fixed placeholder text when the reply has
// none.
constexpr const char* kTotalScore = "total_score";

// Push_Login values: a push jump waits for this login to open its page.
constexpr int kPushLoginMessageBox = 2;
// viewDidDisappear acts only on these two values; any other stored value is left untouched.
constexpr int kPushLoginSecretary = 4;

// Social-network buttons to the share wrapper's platform indexes.
int platformIndexForTag(int tag) {
  // Sina Weibo maps to 1, QQ to 10 and Tencent Weibo to 2; any other tag gives -1, which
  // getOtherLogin treats as "do nothing".
  switch (tag) {
    case LoginViewController::kSinaWeiboTag:
      return 1;
    case LoginViewController::kQQTag:
      return 10;
    case LoginViewController::kTencentWeiboTag:
      return 2;
    default:
      return -1;
  }
}

// The network's name as the server knows it; index 10 (QQ) counts as 0.
std::string oauthPlatType(int platformIndex) {
  // The table is indexed by the platform index after QQ's 10 is folded to 0, so 10 gives "QQ", 1
  // (Sina) gives "weibo" and 2 gives "tencent"; any index outside 0..2 after folding gives an
  // empty string.
  static const char* const names[] = {"QQ", "weibo", "tencent"};
  int i = platformIndex == 10 ? 0 : platformIndex;
  return i >= 0 && i < 3 ? names[i] : "";
}

// Translates the texts an interface file writes as localisation keys.
void localizeTexts(const std::shared_ptr<platform::ui::View>& view) {
  // Walks the view tree depth first from the given view; a null view ends that branch.
  if (!view) return;
  if (auto field = std::dynamic_pointer_cast<platform::ui::TextField>(view)) {
    field->setPlaceholder(localized(field->placeholder()));
  } else if (auto button = std::dynamic_pointer_cast<platform::ui::Button>(view)) {
    // A button returns without visiting its subviews, so its title label is not translated a
    // second time.
    if (auto title = button->title(platform::ui::ControlState::Normal)) button->setTitle(localized(*title));
    return;  // its title label follows the title
  } else if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(view)) {
    // Empty labels are skipped, so localized is never asked for an empty key.
    if (!label->text().empty()) label->setText(localized(label->text()));
  }
  for (const auto& sub : view->subviews()) localizeTexts(sub);
}

}  // namespace

LoginViewController::LoginViewController() : BasicViewController("LoginViewController") {
  // Only created here: the delegate is set in viewDidLoad, because shared_from_this cannot be used
  // while the constructor runs, since no shared_ptr owns the object yet.
  shareHelper_ = ShareHelper::create();

  // Each name must match an outlet name in the interface file; the member stays null when the file
  // has no such outlet.
  outlets().bind("m_pUserNameText", m_pUserNameText);
  outlets().bind("m_pPassWordText", m_pPassWordText);
  outlets().bind("n_pNameLab", n_pNameLab);
  outlets().bind("n_pCodeLab", n_pCodeLab);
  outlets().bind("n_pUpLineLab", n_pUpLineLab);
  outlets().bind("n_pDownLineLab", n_pDownLineLab);
  outlets().bind("n_pLoginBtn", n_pLoginBtn);
  outlets().bind("n_pRegisterBtn", n_pRegisterBtn);

  // The table's actions run only while the page lives (actionGuard).
  actions().add("getLoginData", [this](platform::ui::Object&) { getLoginData(); });
  actions().add("pushToRegisterPage", [this](platform::ui::Object&) { pushToRegisterPage(); });
  // The tag of the sending view picks the network; a sender that is not a view is ignored.
  actions().add("getOtherLogin", [this](platform::ui::Object& sender) {
    if (auto* view = dynamic_cast<platform::ui::View*>(&sender)) getOtherLogin(view->tag());
  });
  // Only a text-field sender is handled; any other sender does nothing.
  actions().add("textFieldDoneEditing", [this](platform::ui::Object& sender) {
    if (auto* field = dynamic_cast<platform::ui::TextField*>(&sender)) textFieldDoneEditing(*field);
  });
}

LoginViewController::~LoginViewController() = default;

std::weak_ptr<LoginViewController> LoginViewController::weakSelf() {
  // The pointer goes up to the ViewController base and then down to this class, so callers get a
  // weak pointer of the page's own type.
  return std::static_pointer_cast<LoginViewController>(
      std::static_pointer_cast<platform::ui::ViewController>(shared_from_this()));
}

// ---- opening the page ----

void LoginViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  // The share wrapper answers this page only while it lives.
  shareHelper_->setDelegate(std::static_pointer_cast<ShareHelperDelegate>(weakSelf().lock()));
  localizeTexts(view());
  view()->setBackgroundColor(UICustomColor::hexStringToColor("F4F4F4", 1));

  // initNav: the title, the back item and "Forgot password?" on the right.
  initNav(localized("Login"));
  auto weak = weakSelf();
  // The button's handler captures only a weak pointer, so the bar item does not keep the page
  // alive.
  auto forgot =
      CustomView::rightBarButton(weak, localized("Forgot password?"), platform::base::Color::white(), nullptr, [weak] {
        if (auto self = weak.lock()) self->pushToLostPasswordPage();
      });
  // The item is 70 points wide; a longer title (English) widens it up to
  // what the bar leaves beside its title, and shrinks for the rest rather than being cut.
  if (auto button = std::dynamic_pointer_cast<platform::ui::Button>(forgot->customView())) {
    constexpr double kWidest = 110;
    auto frame = button->frame();
    const double title = platform::render::measureText(button->currentTitle(), button->titleLabel()->font()).width;
    // The new width is the title's measured width, held between the button's current width and 110
    // points. If the button is 70 wide, a 50-point title keeps 70, a 90-point title gets 90, and a
    // 140-point title gets 110.
    frame.size.width = std::clamp(title, frame.width(), kWidest);
    button->setFrame(frame);
    // A title still wider than 110 points shrinks its font, down to 60 percent of its size.
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button->titleLabel()->setMinimumScaleFactor(0.6);
  }
  navigationItem().setRightBarButtonItem(forgot);
}

void LoginViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  // The stored login name is filled in again on every appearance, not only on the first.
  getUserName();
  auto nav = navigationController();
  UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
  if (nav) nav->setNavigationBarHidden(false, true);
  // On system 7.0 and later, the content extends only under the bottom edge, so the fields stay
  // below the navigation bar.
  if (platform::ui::Application::shared().systemVersionAtLeast("7.0"))
    setEdgesForExtendedLayout(platform::ui::RectEdge::Bottom);
}

void LoginViewController::getUserName() {
  auto name = ExamplesOfobjects::getUserLoginName();
  // The field is filled only when a stored name exists, is not missing text and the field is
  // bound; otherwise it keeps what it holds.
  if (name && !platform::base::isMissingText(*name) && m_pUserNameText) m_pUserNameText->setText(*name);
}

void LoginViewController::touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::Event& event) {
  // The keyboard is put away before the base class sees the touch.
  resignFields();
  BasicViewController::touchesBegan(touches, event);
}

void LoginViewController::textFieldDoneEditing(platform::ui::TextField& field) { field.resignFirstResponder(); }

void LoginViewController::resignFields() {
  if (m_pUserNameText) m_pUserNameText->resignFirstResponder();
  if (m_pPassWordText) m_pPassWordText->resignFirstResponder();
}

// ---- the account login ----

Record LoginViewController::deviceParameters() const { return usercenter::loginDeviceParameters(); }

void LoginViewController::getLoginData() {
  // Both fields give up the keyboard before anything else, even when the login then stops for an
  // empty field.
  resignFields();
  // Only an empty field counts as empty: a name of blanks is the server's to judge.
  std::string name = m_pUserNameText ? m_pUserNameText->text() : "";
  std::string password = m_pPassWordText ? m_pPassWordText->text() : "";
  if (name.empty()) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("Please input user name."));
    return;
  }
  if (password.empty()) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("Please input a password."));
    return;
  }

  // The request starts from the shared device parameters; the login adds only the name and the
  // password hash.
  Record parameters = deviceParameters();
  parameters["loginName"] = name;
  parameters["password"] = UICustommMd5::md5(password);

  // The overlay is hidden in the reply handler, and only if the page still lives then.
  showProgress();
  auto weak = weakSelf();
  Account::postRequestInfo(parameters, appConfig().getUserLogin(),
                           [weak](const Record& reply, const platform::net::Error&) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->hideProgress();
                             // Only a reply that names the account logs in; else the page keeps what was typed.
                             if (auto user = SignedInUser::fromReply(reply)) {
                               self->saveUserLoginMsg(*user);
                               self->backToFatherView();
                               platform::base::NotificationCenter::defaultCenter().post(kNoticeLoginSuccess);
                               return;
                             }
                             // A refusal names its reason; a failed or garbled reply gets the network text.
                             ExamplesOfobjects::showMessageAlert(Account::loginFailureText(reply));
                           });
}

// The name stored is the one typed in the field, passed twice with an empty first argument; the
// id, phone and email come from the reply.
void LoginViewController::saveUserLoginMsg(const SignedInUser& user) {
  std::string name = m_pUserNameText ? m_pUserNameText->text() : "";
  LocalCfg::saveUserCode("", name, name, user.userId, user.phone, user.email);
  // The badges follow the user: the new one's count, not the last one's.
  ClassFactory::getInstance()->showNotReadNotice();
}

// ---- the social-network login ----

void LoginViewController::getOtherLogin(int tag) {
  // An unknown tag gives -1 and the login does not start.
  int index = platformIndexForTag(tag);
  if (index < 0) return;
  shareHelper_->snsOauthLogin(index, weakSelf().lock());
}

void LoginViewController::snsOauthFailed() {
  // This text is shown as it stands, not looked up as a localisation key.
  ExamplesOfobjects::showMessageAlert(AlertText::asIs("授权失败，请重试~"));
}

void LoginViewController::snsOauthSucceedData(const Record& account, int platformMark) {
  const NetworkAccount network = NetworkAccount::fromRecord(account);
  Record parameters = deviceParameters();
  parameters["oauthId"] = network.id;
  // An unknown platformMark gives an empty plat type.
  parameters["oauthPlatType"] = oauthPlatType(platformMark);
  // The server believes the network's signed token, never the account id alone.
  parameters["accessToken"] = network.accessToken;

  showProgress();
  auto weak = weakSelf();
  // The network's user name is copied into the handler, because the account record does not
  // outlive this call.
  std::string networkUserName = network.userName;
  Account::postRequestInfo(parameters, appConfig().getUserOauthLogin(),
                           [weak, networkUserName](const Record& reply, const platform::net::Error&) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->hideProgress();
                             // An empty reply shows the network alert, while a lapsed or refused
                             // one shows the wrong-account text. When showReply returns false the
                             // handler stops there.
                             const auto wrong =
                                 ReplyShow::alert(AlertText::key("Wrong password, or this account does not exist."));
                             if (!showReply(ReplyOutcome::of(reply, {}), nullptr,
                                            {.empty = ReplyShow::networkAlert(), .lapsed = wrong, .refused = wrong}))
                               return;
                             auto user = SignedInUser::fromReply(reply);
                             // Even a reply that passes showReply must name an account; if it does
                             // not, the failure text is shown and the page stays.
                             if (!user) {
                               ExamplesOfobjects::showMessageAlert(Account::loginFailureText(reply));
                               return;
                             }
                             self->saveOauthUserLoginMsg(*user, networkUserName);

                             // Unlike the account login, both notices are posted before the page
                             // closes, kLoginNotice first.
                             auto& center = platform::base::NotificationCenter::defaultCenter();
                             center.post(kLoginNotice);
                             center.post(kNoticeLoginSuccess);
                             self->backToFatherView();
                           });
}

void LoginViewController::saveOauthUserLoginMsg(const SignedInUser& user, const std::string& networkUserName) {
  // No password, telephone or e-mail: the network keeps those.
  auto known = [](const std::string& text) { return platform::base::isMissingText(text) ? std::string() : text; };
  LocalCfg::saveUserCode("", known(user.loginName), known(networkUserName), user.userId, "", "");
  ClassFactory::getInstance()->showNotReadNotice();
}

// ---- other pages ----

void LoginViewController::pushToRegisterPage() {
  // The page is created by its registered name; an unknown name gives null and nothing happens.
  auto page = ScreenRegistry::shared().create("RegisterViewController");
  if (!page) return;
  // The delegate is set only when the new page takes one, which lets the registration page close
  // this page after its own login.
  if (auto* target = dynamic_cast<RegisterDelegateTarget*>(page.get()))
    target->setRegisterDelegate(std::static_pointer_cast<RegisterDelegate>(weakSelf().lock()));
  // Without a navigation controller the page is created but never shown.
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void LoginViewController::pushToLostPasswordPage() {
  auto page = ScreenRegistry::shared().create("LostPasswordViewController");
  if (!page) return;
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// ---- leaving ----

void LoginViewController::backToFatherView() {
  // The extra reference keeps the page alive through the dismissal, so navigationController() can
  // still be asked afterwards.
  auto self = shared_from_this();  // the dismissal may release the page
  dismissViewController(true);
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void LoginViewController::viewDidDisappear(bool animated) {
  BasicViewController::viewDidDisappear(animated);
  // The entry is read only once the page has disappeared, so the jump opens after the login page
  // is gone.
  auto pushLogin = appKeyValues().get(kPushLogin);
  // The leading integer of the stored text, as the platform's intValue reads it.
  int waiting = pushLogin ? static_cast<int>(platform::base::read::leadingWhole(*pushLogin)) : 0;
  if (waiting != kPushLoginMessageBox && waiting != kPushLoginSecretary) return;
  // The entry is reset to "0" before the jump, so a later disappearance does not open the same
  // page again.
  appKeyValues().set(kPushLogin, "0");
  auto delegate = ExamplesOfobjects::getMainDelegate();
  if (!delegate) return;
  if (waiting == kPushLoginMessageBox)
    delegate->pushTopMessageBox();
  else
    delegate->pushToSecretaryPage();
}

// ---- the score ----

void LoginViewController::getTotalScore() {
  // The request names the user, the method and the service in its parameters; postRequestGetInfo
  // takes no address of its own.
  Record parameters{
      {"USERID", ExamplesOfobjects::getUserVQJUserID()},
      {"method", "getScoreSum"},
      {"SERVICE_NAME", "ScoreService"},
  };
  showProgress();
  auto weak = weakSelf();
  Account::postRequestGetInfo(parameters, [weak](const Record& reply, const platform::net::Error&) {
    auto self = weak.lock();
    if (!self) return;
    self->hideProgress();
    // An empty reply shows the network alert, and the page stays open.
    if (reply.empty()) {
      Account::showNetworkAlert();
      return;
    }
    const std::string score = totalScoreOf(reply);
    // A missing score is stored as a placeholder text, so the entry is written on every non-empty
    // reply.
    appKeyValues().set(kTotalScore, platform::base::isMissingText(score) ? "暂无数据" : score);
    self->backToFatherView();
  });
}

// ---- what the page shows ----

void LoginViewController::showProgress() { m_pProgressHUD->show(view()); }

// The overlay is the page's own, created with the page and shown over its view by showProgress.
void LoginViewController::hideProgress() { m_pProgressHUD->hide(); }
