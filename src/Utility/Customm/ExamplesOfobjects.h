#pragma once
// The shared login and navigation state, and the class-level operations that
// every screen uses: the login test, the user id requests send, the
// logged-out prompt, the login pages, the app delegate, the map zoom buttons,
// and the fetch-and-cache of the DES key and of the map-cloud key and table ids.
//
// One shared instance (isCanCommit), created once. Main thread. The toolkit's
// part (alerts, pages, buttons) goes through ScreenServices.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/record.h"
#include "src/Utility/Customm/ScreenServices.h"
#include "src/roles/Notices.h"

class AppDelegate;

class ExamplesOfobjects {
 public:
  // Tags of the logged-out prompt: Cancel leaves the screen / Cancel stays.
  static constexpr int kLoginOutLeaveTag = 45454545;
  static constexpr int kLoginOutStayTag = 35353535;
  static constexpr std::string_view kLoginOutMessage = "您当前为登出状态，是否需要重新登录";

  // The shared instance, created on the first call (safe under concurrent first calls).
  static std::shared_ptr<ExamplesOfobjects> isCanCommit();

  // ---- login ----

  // The app-wide login test: the keychain's user id is present and no missing-value text.
  static bool getUserLogin();
  // That user id, or "" when logged out: what requests send.
  static std::string getUserVQJUserID();
  static std::optional<std::string> getUserLoginName();
  // A login page in its own navigation wrapper, presented modally over screen (the left menu).
  static void pushToLoginPage(const ScreenRef& screen);
  // A new login page on the main navigation controller; the screen plays no part.
  static void LoginPageMehtod(const ScreenRef& screen);
  // Ends the login on this device: the stored account and the session's
  // cookies go (the device's token stays, Account::forgetLogin), the unread
  // badges empty, and kNoticeLoginOut tells the screens that follow the
  // login. A logout and a lapsed login both end here.
  static void forgetLoginOnThisDevice();
  // A reply said the login has lapsed: the app logs out here as the server
  // has (once, however many replies say so; only the user name stays, for the
  // login page) and shows the logged-out prompt, unless it shows already. OK
  // opens the login page; Cancel pops the screen (userLoginOutState) or stays
  // (userLoginOutPromtState).
  static void userLoginOutState(const ScreenRef& screen);
  static void userLoginOutPromtState(const ScreenRef& screen);
  // The prompt's button handler.
  void alertView(int tag, int buttonIndex);

  // ---- app delegate ----

  // The app's start-up registers its delegate; held weakly.
  static void setMainDelegate(const std::shared_ptr<AppDelegate>& delegate);
  static std::shared_ptr<AppDelegate> getMainDelegate();

  // ---- screens ----

  // The alert of every screen: "Alert", the message, "OK". The message says
  // whether it is a key or a text shown as it comes (AlertText). An empty
  // message shows nothing and is logged: an alert with nothing to say only
  // makes the user tap it away. Screens that show a server's text give a
  // fallback key for when the server says nothing (AlertText::fromServer).
  static void showMessageAlert(const AlertText& message);
  // Map zoom buttons on the 320-point layout, lower on the tall (640 x 1136 pixel) screen.
  static void zoomMapBtn(const ScreenRef& screen, std::function<void()> action);
  static void minusMapBtn(const ScreenRef& screen, std::function<void()> action);

  // ---- key fetches (stored in the key-value table) ----

  // done, when given, runs on the main loop once the reply has been handled.

  // Drops DESKEY, then asks the server for it; stores it only from a successful reply.
  static void getDESKey(std::function<void()> done = {});
  // getDESKey() when DESKEY is missing; true when a fetch was started.
  static bool isDesKey(std::function<void()> done = {});
  // Drops LBS_AK and the three table ids, then asks the server for them.
  // While a fetch is out a second call sends nothing: its done waits for
  // the reply of the fetch out.
  static void getLBSAKorTable(std::function<void()> done = {});
  // getLBSAKorTable() when LBS_AK is missing; true when a fetch was started or joined.
  static bool isLBSKey(std::function<void()> done = {});
  // done once LBS_AK is stored: at once when it is, else after the reply of
  // the fetch isLBSKey() starts or joins (which may have stored nothing).
  static void whenLBSKey(std::function<void()> done);

  // ---- state ----

  // The screen in front that the drag-back navigation consults (held weakly).
  ScreenRef m_pPushpage() const;
  void setM_pPushpage(const ScreenRef& screen);
  // Number of the push-reachable page in front: 1 message box, 2 secretary, 4 real-time bus, 101 bus home, 0 none.
  int m_iPushPage() const;
  void setM_iPushPage(int page);
  // 2 while the commute set-up picks roads, else 0.
  int m_iMarkDailyIterary() const;
  void setM_iMarkDailyIterary(int mark);
  struct Coordinate {
    double latitude = 0, longitude = 0;
  };
  Coordinate detectedGPS() const;
  void setDetectedGPS(Coordinate coordinate);
  std::string fromHTML() const;
  void setFromHTML(std::string text);
  // The screen that raised the logged-out prompt (held weakly).
  ScreenRef m_pLoginOutPage() const;
  void setM_pLoginOutPage(const ScreenRef& screen);
  // 2: the next pop keeps the outstanding user-server requests; every pop resets it to 0.
  int isCancelNetwork() const;
  void setIsCancelNetwork(int value);

 private:
  static void showLoginOutPrompt(const ScreenRef& screen, int tag);
  static void storeMapCloudKeys(const platform::base::Record& reply);

  mutable std::mutex mutex_;
  std::weak_ptr<platform::ui::ViewController> pushPage_;
  int pushPageNumber_ = 0;
  int markDailyItinerary_ = 0;
  Coordinate detectedGPS_;
  std::string fromHTML_;
  std::weak_ptr<platform::ui::ViewController> loginOutPage_;
  int cancelNetwork_ = 0;
};
