// The login page, driven with the finger: what each login sends, how each
// reply is read, what is stored, what is announced, and how the page closes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "platform/base/notification_center.h"
#include "platform/device/share_service.h"
#include "platform/store/atomic_file.h"
#include "platform/store/sandbox.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "server/citysim.h"
#include "src/Network/Account.h"
#include "src/Network/ApiClient.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/app/LoginViewController.h"
#include "tests/src/app/support/app_test_env.h"
#include "tests/src/app/support/launch_test_env.h"
#include "tests/support/fake_http_server.h"

namespace {

using platform::base::NotificationCenter;
using platform::base::Record;
using platform::ui::AlertView;
using platform::ui::NavigationController;
using platform::ui::ViewController;

class LoginPageTest : public hesha::test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    platform::device::ShareService::shared().startWithAppKey("share-key",
                                                             platform::base::textOf(config(), "SHARE_AUTHORIZE_ADDR"));
    for (const char* name : {kLoginNotice, kNoticeLoginSuccess})
      NotificationCenter::defaultCenter().addObserver(
          name, [this](const platform::base::Notification& n) { notices_.push_back(n.name); }, {});
  }

  // The page as the left menu opens it: in a navigation controller of its own, presented.
  std::shared_ptr<LoginViewController> present() {
    root_ = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window()->setRootViewController(root_);
    page_ = std::make_shared<LoginViewController>();
    root_->presentViewController(std::make_shared<NavigationController>(page_), true);
    settle();
    return page_;
  }

  // The page as a push jump opens it: on the main navigation controller.
  std::shared_ptr<LoginViewController> push() {
    root_ = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window()->setRootViewController(root_);
    page_ = std::make_shared<LoginViewController>();
    root_->pushViewController(page_, true);
    settle();
    return page_;
  }

  void settle(double seconds = 0.5) {
    clock().advance(seconds);
    drain();
  }

  // Points the user server at a scripted one.
  void useFakeServer() {
    config_["HttpServerUserAddr"] = fake_.baseUrl();
    reinstallFactory();
  }

  void typeInto(const std::shared_ptr<platform::ui::TextField>& field, const std::string& text) {
    finger().tap(*field);
    if (!text.empty()) finger().type(text);
  }

  // Types both fields and presses the page's login button (not the bar's title).
  void logInWith(const std::string& name, const std::string& password) {
    typeInto(page_->userNameField(), name);
    typeInto(page_->passwordField(), password);
    ASSERT_TRUE(finger().tap(*buttonTitled("登录")));
    drain();
  }

  std::shared_ptr<platform::ui::Button> buttonTitled(const std::string& title) {
    std::shared_ptr<platform::ui::Button> found;
    std::function<void(const std::shared_ptr<platform::ui::View>&)> walk = [&](const auto& view) {
      if (auto b = std::dynamic_pointer_cast<platform::ui::Button>(view); b && b->currentTitle() == title) found = b;
      for (auto& sub : view->subviews()) walk(sub);
    };
    walk(page_->view());
    return found;
  }

  std::shared_ptr<platform::ui::Button> buttonTagged(int tag) {
    return std::dynamic_pointer_cast<platform::ui::Button>(page_->view()->viewWithTag(tag));
  }

  // The message of the alert on screen ("" for none), after closing it with "OK".
  std::optional<std::string> takeAlert() {
    auto alerts = AlertView::visibleAlerts();
    if (alerts.empty()) return std::nullopt;
    auto alert = alerts.back();
    EXPECT_EQ(alert->title(), "提示");
    std::string message = alert->message();
    finger().tap(*alert->buttonAtIndex(0));
    settle();
    return message;
  }

  bool pageShows() const { return page_->isViewLoaded() && page_->view()->window() != nullptr; }

  hesha::test::FakeHttpServer fake_;
  std::shared_ptr<NavigationController> root_;
  std::shared_ptr<LoginViewController> page_;
  std::vector<std::string> notices_;
};

// Every sent case gets a refusal reply, so the page stays on screen and all four cases run on one
// presented page in a row.
TEST_F(LoginPageTest, AccountLoginSendsTheNameThePasswordDigestAndTheDevice) {
  useFakeServer();
  fake_.on("user/login.do", hesha::test::FakeReply::json(R"({"success":false,"message":"x"})"));
  // The device token stored under DEVICEIDTOKEN is what the request is expected to carry as
  // channelId.
  setKeyValue("DEVICEIDTOKEN", "9f2c00aa");
  struct Case {
    std::string name, password;
    std::optional<std::string> alert;  // shown instead of sending
  };
  // An empty name or an empty password stops the login with its own prompt, while a name of one
  // blank is still sent, so the page checks for emptiness only and does not trim.
  const Case cases[] = {
      {"", "hesha2024", "请输入用户名。"},
      {"hesha", "", "请输入密码。"},
      {" ", "hesha2024", std::nullopt},  // blanks are the server's to judge
      {"hesha", "hesha2024", std::nullopt},
  };
  present();
  for (const auto& c : cases) {
    SCOPED_TRACE("name '" + c.name + "'");
    // Fields are cleared on every case because logInWith only types; it would otherwise append to
    // the previous case's text.
    page_->userNameField()->setText("");
    page_->passwordField()->setText("");
    // The count before the attempt lets the alert cases prove that nothing reached the server.
    size_t before = fake_.requestCount();
    logInWith(c.name, c.password);
    if (c.alert) {
      EXPECT_EQ(takeAlert(), c.alert);
      EXPECT_EQ(fake_.requestCount(), before);
      continue;
    }
    // The refusal alert appears only after the reply is read, so waiting for it also means the
    // request has been recorded as lastRequest.
    ASSERT_TRUE(waitFor([&] { return !AlertView::visibleAlerts().empty(); }));
    takeAlert();
    auto sent = fake_.lastRequest();
    EXPECT_EQ(sent.formValue("loginName"), c.name);
    // The password travels as its MD5 hex digest, which is always 32 characters long, whatever the
    // typed length.
    EXPECT_EQ(sent.formValue("password"), UICustommMd5::md5(c.password));
    EXPECT_EQ(sent.formValue("password").size(), 32u);
    EXPECT_EQ(sent.formValue("channelId"), "9f2c00aa");
    EXPECT_EQ(sent.formValue("clientUserId"), "");
    EXPECT_EQ(sent.formValue("deviceId"), LocalCfg::getUUID_MD5());
    EXPECT_EQ(sent.formValue("platType"), "I");
    EXPECT_EQ(sent.formValue("version"), "1.0.0");
    // Searching the whole form body, not just the password field, catches the typed password sent
    // under any other field name.
    EXPECT_EQ(sent.body.find("hesha2024"), std::string::npos) << "the typed password must not travel";
  }
}

TEST_F(LoginPageTest, RepliesCountAsSuccessWhenSuccessIsOneInAnyForm) {
  useFakeServer();
  struct Case {
    std::string reply;
    bool loggedIn;
    std::string alert;
  };
  // One result object is appended to each success form, so the three success cases differ only in
  // how success is written.
  const std::string result = R"("result":{"userId":1001,"phoneNumber":"13800571001","email":"citizen@hesha-city.cn"})";
  const Case cases[] = {
      {R"({"success":"1",)" + result + "}", true, ""},
      {R"({"success":1,)" + result + "}", true, ""},
      {R"({"success":true,)" + result + "}", true, ""},
      {R"({"success":0,"message":"Wrong password, or this account does not exist."})", false,
       "Wrong password, or this account does not exist."},  // a server's text shows as it comes
      // A lapsed login is only a refusal here.
      {R"({"success":false,"timeout":true,"message":"登录超时"})", false, "登录超时"},
      {R"({"success":2,"message":"?"})", false, "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // Logging out on every case makes getUserLogin start false, so the wait below can only be
    // satisfied by this case's reply.
    logOut();
    notices_.clear();
    fake_.on("user/login.do", hesha::test::FakeReply::json(c.reply));
    present();
    logInWith("hesha", "hesha2024");
    // Waits for whichever outcome comes first: a stored login or an alert.
    ASSERT_TRUE(waitFor([&] { return ExamplesOfobjects::getUserLogin() || !AlertView::visibleAlerts().empty(); }));
    // The extra settle lets the dismissal animation finish before presentedViewController is
    // checked.
    settle();
    if (c.loggedIn) {
      EXPECT_TRUE(AlertView::visibleAlerts().empty());
      EXPECT_EQ(LocalCfg::getUserID(), "1001");
      EXPECT_EQ(LocalCfg::getLoginName(), "hesha");
      EXPECT_EQ(LocalCfg::getUserLoginPhone(), "13800571001");
      EXPECT_EQ(LocalCfg::getUserLoginEmail(), "citizen@hesha-city.cn");
      EXPECT_FALSE(LocalCfg::getUserCode().has_value()) << "no password is kept";
      // An account login posts the success notice exactly once and never kLoginNotice; the social
      // tests expect both.
      EXPECT_EQ(notices_, std::vector<std::string>{kNoticeLoginSuccess});
      EXPECT_FALSE(root_->presentedViewController()) << "the presented page went away";
    } else {
      EXPECT_EQ(takeAlert(), c.alert);
      EXPECT_FALSE(ExamplesOfobjects::getUserLogin());
      EXPECT_TRUE(notices_.empty());
      EXPECT_TRUE(pageShows());
      EXPECT_EQ(page_->userNameField()->text(), "hesha") << "the typed texts stay";
    }
  }
}

// A reply that says success but names no account the app can keep (a server
// answering with the wrong types, nulls or nothing) logs nobody in, whichever
// login sent it: the user hears the server's words, else the network text,
// and keeps what was typed.
TEST_F(LoginPageTest, ASuccessWithoutAReadableAccountLogsNobodyIn) {
  useFakeServer();
  const std::string network = "网络异常，请稍后再试。";
  struct Case {
    std::string reply;
    std::string alert;
  };
  const Case cases[] = {
      {R"({"success":1,"result":{"userId":"四〇四","phoneNumber":404,"email":404,"username":404}})", network},
      {R"({"success":1,"result":"1,2,3"})", network},
      {R"({"success":1,"result":{"userId":null,"phoneNumber":null}})", network},
      {R"({"success":1,"result":null,"message":null})", network},
      {R"({"success":1})", network},
      {R"({"success":1,"result":{}})", network},
      {R"({"success":1,"result":{"userId":{"id":1001}}})", network},
      {R"({"success":1,"result":{"userId":[1001]}})", network},
      {R"({"success":1,"result":{"userId":-1001}})", network},
      {R"x({"success":1,"result":{"userId":"(null)"}})x", network},
      {R"({"success":1,"message":404,"result":{"userId":1001.5}})", network},  // a number is no words
      {R"({"success":1,"message":"账号数据异常","result":{"userId":true}})", "账号数据异常"},
  };
  for (const auto& c : cases) {
    // Each reply is tried through both the account login and a social button. Both endpoints are
    // scripted alike so either path meets the same bad reply.
    for (bool social : {false, true}) {
      SCOPED_TRACE(c.reply + (social ? " (social)" : " (account)"));
      logOut();
      notices_.clear();
      fake_.on("user/login.do", hesha::test::FakeReply::json(c.reply));
      fake_.on("user/oauthLogin.do", hesha::test::FakeReply::json(c.reply));
      present();
      if (social)
        ASSERT_TRUE(finger().tap(*buttonTagged(LoginViewController::kQQTag)));
      else
        logInWith("hesha", "hesha2024");
      ASSERT_TRUE(waitFor([&] { return !AlertView::visibleAlerts().empty(); }));
      EXPECT_EQ(takeAlert(), c.alert);
      EXPECT_FALSE(ExamplesOfobjects::getUserLogin());
      EXPECT_TRUE(notices_.empty());
      EXPECT_TRUE(pageShows());
      // The password field is checked only on the account path, because the social path types
      // nothing.
      if (!social) {
        EXPECT_EQ(page_->userNameField()->text(), "hesha");
        EXPECT_EQ(page_->passwordField()->text(), "hesha2024");
      }
    }
  }

  // A readable account logs in; what else the reply holds is kept only when it is text.
  logOut();
  // A userId given as the string "1001" is accepted, while a number for the phone and an array for
  // the email are dropped rather than stored.
  fake_.on("user/login.do",
           hesha::test::FakeReply::json(R"({"success":1,"result":{"userId":"1001","phoneNumber":404,"email":["x"]}})"));
  present();
  logInWith("hesha", "hesha2024");
  ASSERT_TRUE(waitFor([] { return ExamplesOfobjects::getUserLogin(); }));
  EXPECT_EQ(LocalCfg::getUserID(), "1001");
  EXPECT_FALSE(LocalCfg::getUserLoginPhone().has_value());
  EXPECT_FALSE(LocalCfg::getUserLoginEmail().has_value());
}

TEST_F(LoginPageTest, WaitsUnderTheProgressOverlayThenAFailedRequestShowsTheNetworkAlert) {
  useFakeServer();
  auto reply = hesha::test::FakeReply::json("", 500);
  // hold keeps the reply pending until releaseAll, so the overlay can be seen while the request is
  // in flight. The empty 500 reply then counts as a failed request.
  reply.hold = true;
  fake_.on("user/login.do", reply);
  present();
  logInWith("hesha", "hesha2024");
  // Waiting until one request is held proves the request reached the server before the overlay is
  // checked.
  ASSERT_TRUE(fake_.waitForHeld(1));
  auto overlays = platform::ui::ProgressHUD::visibleHUDs(*page_->view());
  // Exactly one overlay on the page's view means a single login tap does not stack overlays.
  ASSERT_EQ(overlays.size(), 1u);
  EXPECT_EQ(overlays[0]->labelText(), "请稍候……");

  fake_.releaseAll();
  ASSERT_TRUE(waitFor([&] { return !AlertView::visibleAlerts().empty(); }));
  EXPECT_EQ(takeAlert(), "网络异常，请稍后再试。");
  // The overlay is gone by the time the network alert shows.
  EXPECT_TRUE(platform::ui::ProgressHUD::visibleHUDs(*page_->view()).empty());
  EXPECT_TRUE(pageShows());
}

// No fake server here: the sample account logs in at the simulated city server, which answers with
// user id 1001.
TEST_F(LoginPageTest, SampleAccountLogsInAtTheCityServerAndKeepsItsSession) {
  push();
  // Waiting screens hear of the login once the page has been asked to close.
  bool pageWasGoing = false;
  // The observer reads the navigation stack at the moment the notice is posted. Finding the page
  // no longer on top proves the close was requested before the success notice went out.
  NotificationCenter::defaultCenter().addObserver(kNoticeLoginSuccess, [&](const platform::base::Notification&) {
    pageWasGoing = root_->topViewController() != page_;
  });
  logInWith("hesha", "hesha2024");
  ASSERT_TRUE(waitFor([] { return ExamplesOfobjects::getUserLogin(); }));
  EXPECT_EQ(LocalCfg::getUserID(), "1001");
  EXPECT_TRUE(pageWasGoing);
  settle();
  // After settling, only the root screen remains, so a pushed page closes by popping.
  EXPECT_EQ(root_->topViewController(), root_->viewControllers().front()) << "the pushed page popped";

  // The session the login started answers the score fetch.
  auto second = push();
  second->getTotalScore();
  ASSERT_TRUE(waitFor([&] { return keyValue("total_score").has_value(); }));
  EXPECT_EQ(keyValue("total_score"), "128");
}

// A restart: new client objects (the configuration spelled anew gives the user
// server a client of its own) on the same sandbox. The session comes back from
// the cookie store, a file only the app may read; logging out takes the
// session from it and leaves the device's token, still the app's alone.
TEST_F(LoginPageTest, TheSessionOutlivesARestartUntilLogout) {
  // This test also runs against the city server, whose replies set the session cookie saved in the
  // user cookie file.
  push();
  logInWith("hesha", "hesha2024");
  ASSERT_TRUE(waitFor([] { return ExamplesOfobjects::getUserLogin(); }));
  const auto cookieFile = platform::store::Sandbox::cookies() / ApiClient::kUserCookieFile;
  struct stat info {};
  ASSERT_EQ(::stat(cookieFile.c_str(), &info), 0);
  // Only the owner's read and write bits may be set on the cookie file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto restart = [&] {
    auto base = platform::base::textOf(config_, "HttpServerUserAddr");
    config_["HttpServerUserAddr"] = base.ends_with('/') ? base.substr(0, base.size() - 1) : base + "/";
    auto before = ApiClient::sharedClient();
    reinstallFactory();
    ASSERT_NE(ApiClient::sharedClient(), before);
    // The old score is removed so that the wait below can only pass through a new fetch made with
    // the reloaded cookies.
    removeKeyValue("total_score");
  };
  restart();
  push()->getTotalScore();
  ASSERT_TRUE(waitFor([&] { return keyValue("total_score").has_value(); }));
  EXPECT_EQ(keyValue("total_score"), "128") << "the server knows the session after the restart";

  // forgetLogin must leave the device cookie as the only name in the client's jar and drop the
  // session cookie from the file. The file keeps its 0600 mode after being rewritten.
  Account::forgetLogin();
  EXPECT_EQ(ApiClient::sharedClient()->cookieNames(), std::vector<std::string>{Account::kDeviceCookie});
  const std::string stored = platform::store::readWholeFile(cookieFile).value_or("");
  EXPECT_EQ(stored.find("HESHASESSION"), std::string::npos);
  EXPECT_NE(stored.find(Account::kDeviceCookie), std::string::npos);
  ASSERT_EQ(::stat(cookieFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Uses the share service's test accounts and the city server. The login name becomes the network
// prefix plus the network uid, and the user name becomes the network nickname.
TEST_F(LoginPageTest, SocialButtonsLogInWithTheNetworksSignedToken) {
  struct Case {
    int tag;
    int platformType;
    std::string loginPrefix;  // the server's name for a first login from that network
  };
  const Case cases[] = {
      {LoginViewController::kSinaWeiboTag, platform::device::kShareSinaWeibo, "weibo_"},
      {LoginViewController::kQQTag, platform::device::kShareQQ, "QQ_"},
      {LoginViewController::kTencentWeiboTag, platform::device::kShareTencentWeibo, "tencent_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    logOut();
    notices_.clear();
    present();
    ASSERT_TRUE(finger().tap(*buttonTagged(c.tag)));
    ASSERT_TRUE(waitFor([] { return ExamplesOfobjects::getUserLogin(); }));
    settle();
    // The account is read back from the share service after the login, so the expected uid and
    // nickname come from whatever account the network handed over.
    auto account = platform::device::ShareService::shared().account(c.platformType);
    ASSERT_TRUE(account);
    EXPECT_EQ(LocalCfg::getLoginName(), c.loginPrefix + account->uid);
    EXPECT_EQ(LocalCfg::getUserName(), account->nickname);
    EXPECT_FALSE(LocalCfg::getUserLoginPhone().has_value());
    // A social login posts kLoginNotice first and kNoticeLoginSuccess second.
    EXPECT_EQ(notices_, (std::vector<std::string>{kLoginNotice, kNoticeLoginSuccess}));
    EXPECT_FALSE(root_->presentedViewController());
  }
}

TEST_F(LoginPageTest, SocialLoginSendsTheNetworksTokenAndReadsTheReply) {
  useFakeServer();
  struct Case {
    hesha::test::FakeReply reply;
    std::optional<std::string> alert;  // none: logged in
  };
  const Case cases[] = {
      // No login name in the reply: the record has none, the user id still logs the user in.
      {hesha::test::FakeReply::json(R"({"success":1,"result":{"userId":77}})"), std::nullopt},
      {hesha::test::FakeReply::json("", 500), "网络异常，请稍后再试。"},
      {hesha::test::FakeReply::json(R"({"success":0,"message":"ignored"})"), "密码错误或账号不存在。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alert.value_or("logged in"));
    logOut();
    notices_.clear();
    fake_.on("user/oauthLogin.do", c.reply);
    present();
    ASSERT_TRUE(finger().tap(*buttonTagged(LoginViewController::kQQTag)));
    // Either outcome ends the wait. The request fields are checked for all three replies, so a
    // failed reply does not change what was sent.
    ASSERT_TRUE(waitFor([] { return ExamplesOfobjects::getUserLogin() || !AlertView::visibleAlerts().empty(); }));

    auto account = platform::device::ShareService::shared().account(platform::device::kShareQQ);
    ASSERT_TRUE(account);
    auto sent = fake_.lastRequest();
    EXPECT_EQ(sent.formValue("oauthPlatType"), "QQ");
    EXPECT_EQ(sent.formValue("oauthId"), account->uid);
    // A non-empty token keeps the equality check below from passing on two empty strings.
    EXPECT_FALSE(account->accessToken.empty());
    EXPECT_EQ(sent.formValue("accessToken"), account->accessToken);
    EXPECT_EQ(sent.formValue("platType"), "I");
    EXPECT_EQ(sent.formValue("deviceId"), LocalCfg::getUUID_MD5());
    if (c.alert) {
      EXPECT_EQ(takeAlert(), c.alert);
      EXPECT_TRUE(pageShows());
    } else {
      settle();
      EXPECT_EQ(LocalCfg::getUserID(), "77");
      // With no login name in the reply, none is stored; the user name still comes from the
      // network nickname.
      EXPECT_FALSE(LocalCfg::getLoginName().has_value());
      EXPECT_EQ(LocalCfg::getUserName(), account->nickname);
      EXPECT_EQ(notices_, (std::vector<std::string>{kLoginNotice, kNoticeLoginSuccess}));
    }
  }
}

TEST_F(LoginPageTest, SocialLoginOutcomes) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::optional<std::string> alert;
  };
  auto& share = platform::device::ShareService::shared();
  const Case cases[] = {
      // The user backs out at the network.
      {"cancelled", [&] { share.setAccountChooser([](int, const auto&, auto choose) { choose(std::nullopt); }); },
       "授权失败，请重试~"},
      // The network does not know the password: no token, so nothing reaches the page.
      {"refused at the network",
       [&] {
         share.setTestAccounts(platform::device::kShareQQ, {{"3141592653", "禾沙阿明", "", "", "not-the-password"}});
       },
       std::nullopt},
      // The network fails for another reason: nothing reaches the page.
      {"not started", [&] { share.reset(); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The service is reset and restarted on every case, so one case's chooser or accounts cannot
    // leak into the next. The "not started" case then resets it again, leaving it unstarted.
    share.reset();
    share.startWithAppKey("share-key", platform::base::textOf(config(), "SHARE_AUTHORIZE_ADDR"));
    c.arrange();
    present();
    ASSERT_TRUE(finger().tap(*buttonTagged(LoginViewController::kQQTag)));
    if (c.alert) {
      ASSERT_TRUE(waitFor([] { return !AlertView::visibleAlerts().empty(); }));
      EXPECT_EQ(takeAlert(), c.alert);
    } else {
      // After settling, the absence of any alert shows that the failure never reached the page.
      settle();
      EXPECT_TRUE(AlertView::visibleAlerts().empty());
    }
    EXPECT_FALSE(ExamplesOfobjects::getUserLogin());
    EXPECT_TRUE(notices_.empty());
    EXPECT_TRUE(pageShows());
  }
}

TEST_F(LoginPageTest, ClosingTakesAPresentedPageAwayWholeAndPopsAPushedOne) {
  struct Case {
    std::string name;
    bool presented;
    bool registrationOnTop;
  };
  const Case cases[] = {
      {"presented", true, false},
      {"presented under registration", true, true},
      {"pushed", false, false},
      {"pushed under registration", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds a new root, so the stack checks below see only this case's controllers.
    auto page = c.presented ? present() : push();
    auto nav = page->navigationController();
    auto registration = std::make_shared<ViewController>();
    if (c.registrationOnTop) {
      // Registration goes onto the page's own navigation controller, which is the presented
      // wrapper when the page was presented.
      nav->pushViewController(registration, false);
      settle();
    }
    // What registration calls after its own login.
    static_cast<RegisterDelegate&>(*page).backToFatherView();
    settle();
    // A presented page goes away with its wrapper even with registration above it. A pushed page
    // under registration only pops registration. A pushed page alone pops back to the root.
    if (c.presented) {
      EXPECT_FALSE(root_->presentedViewController());
      EXPECT_FALSE(pageShows());
    } else if (c.registrationOnTop) {
      EXPECT_EQ(root_->topViewController(), page) << "the login page stays in front";
    } else {
      EXPECT_EQ(root_->viewControllers().size(), 1u);
    }
  }
}

TEST_F(LoginPageTest, OpensWithTheStoredName) {
  // logIn stores the name that the page is expected to prefill when it opens.
  logIn();
  push();
  EXPECT_EQ(page_->userNameField()->text(), "禾沙市民");
}

// A lapsed login leaves no account on the device, yet its user only has to type the password again.
TEST_F(LoginPageTest, OpensWithTheNameOfALapsedLoginButNotOfALogout) {
  struct Case {
    std::string name;
    std::function<void()> end;
    std::string offered;
  };
  const Case cases[] = {
      {"lapsed", [] { ExamplesOfobjects::userLoginOutPromtState(nullptr); }, "禾沙市民"},
      {"logged out", [] { ExamplesOfobjects::forgetLoginOnThisDevice(); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logIn();
    c.end();
    // Dismissing every prompt with button 1 and no animation keeps lapse prompts from covering the
    // page pushed next.
    for (auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(1, false);
    EXPECT_FALSE(ExamplesOfobjects::getUserLogin());
    push();
    EXPECT_EQ(page_->userNameField()->text(), c.offered);
  }
}

// A push jump that waited for this login opens its page once the login page has gone.
class LoginInTheAppTest : public hesha::test::LaunchTest {
 protected:
  // The app is launched past its loading page with a returning user, so the main navigation
  // controller exists before any login.
  void SetUp() override {
    LaunchTest::SetUp();
    registerFrameScreens();
    registerScreen("LoginViewController", [] { return std::make_shared<LoginViewController>(); });
    storeReturningUser();
    launch();
    passLoadingPage();
    ASSERT_TRUE(delegate()->getMianNav());
  }

  // The page as a lapsed login or a push jump opens it, and a login with the sample account.
  void logInOnMainNavigation() {
    // LoginPageMehtod opens the login page on the main navigation; a second of fake time lets it
    // appear on top.
    ExamplesOfobjects::LoginPageMehtod(nullptr);
    clock().advance(1);
    auto page = std::dynamic_pointer_cast<LoginViewController>(delegate()->getMianNav()->topViewController());
    ASSERT_TRUE(page);
    finger().tap(*page->userNameField());
    finger().type("hesha");
    finger().tap(*page->passwordField());
    finger().type("hesha2024");
    // getLoginData is called directly, not through the button, to start the login.
    page->getLoginData();
    ASSERT_TRUE(waitFor([] { return ExamplesOfobjects::getUserLogin(); }));
    // Time after the login lets the login page close and any waiting page open.
    clock().advance(1);
    drain();
  }
};

TEST_F(LoginInTheAppTest, AWaitingPushJumpOpensItsPageAfterTheLogin) {
  struct Case {
    std::string pushLogin;
    std::vector<std::string> stack;  // above the home screen
    std::string after;
  };
  // "2" and "4" each open one waiting page and reset Push_Login to "0"; "3" opens nothing and
  // leaves the value as it was.
  const Case cases[] = {
      {"2", {"MessageBoxViewController"}, "0"},
      {"4", {"SecretaryViewController"}, "0"},
      {"3", {}, "3"},  // no page waits under another value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pushLogin);
    logOut();
    // Popping to the root every case makes each stack comparison start from the home screen alone.
    delegate()->getMianNav()->popToRootViewControllerAnimated(false);
    setKeyValue("Push_Login", c.pushLogin);
    logInOnMainNavigation();
    auto stack = navigationStack();
    // The home screen is dropped, so only the pages above it are compared.
    stack.erase(stack.begin());
    EXPECT_EQ(stack, c.stack);
    EXPECT_EQ(keyValue("Push_Login"), c.after);
  }
}

TEST_F(LoginPageTest, ReturnKeyAndBackgroundTouchPutTheKeyboardAway) {
  present();
  finger().tap(*page_->userNameField());
  EXPECT_TRUE(page_->userNameField()->isFirstResponder());
  // The return key takes first responder from the name field.
  finger().returnKey();
  EXPECT_FALSE(page_->userNameField()->isFirstResponder());
  finger().tap(*page_->passwordField());
  EXPECT_TRUE(page_->passwordField()->isFirstResponder());
  // A tap on an empty spot of the page, away from both fields, puts the keyboard away as well.
  finger().tap({160, 480});  // the page's background
  EXPECT_FALSE(page_->passwordField()->isFirstResponder());
}

}  // namespace
