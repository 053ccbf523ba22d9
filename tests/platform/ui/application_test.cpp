/*
 * Checks the shared Application: which URLs openURL hands to the installed handler, and how phone
 * numbers are cleaned. It also checks numeric version comparison and the notifications posted when
 * the app goes to the background and back.
 */
#include <gtest/gtest.h>

#include "platform/base/notification_center.h"
#include "platform/ui/application.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;

namespace {
class ApplicationTest : public hesha::test::UiTest {};
}  // namespace

TEST_F(ApplicationTest, OpensOnlyWebAndPhoneLinksAndCleansPhoneNumbers) {
  std::vector<std::string> handed;
  Application::shared().setOpenURLHandler([&](const std::string& url) {
    handed.push_back(url);
    // The handler returns true, so openURL's result depends only on whether the URL was refused
    // before reaching it.
    return true;
  });
  struct Case {
    const char* url;
    const char* handedOver;  // "" when refused
  };
  const Case cases[] = {
      {"http://hesha.example/a?b=c", "http://hesha.example/a?b=c"},
      {"HTTPS://hesha.example", "HTTPS://hesha.example"},
      {"tel://0571-8888 1234", "tel://0571-88881234"},
      {"tel:+86 (571) 1234*#", "tel:+865711234*#"},
      {"tel://", ""},
      {"mailto:a@b.c", ""},
      {"javascript:alert(1)", ""},
      {"ftp://hesha.example", ""},
      {"no scheme", ""},
  };
  for (auto& c : cases) {
    handed.clear();
    bool opened = Application::shared().openURL(c.url);
    // Of these cases, only http or https in any letter case, and tel with a number, get through.
    // tel keeps digits, +, * and #, and drops spaces, dashes and brackets.
    EXPECT_EQ(opened, *c.handedOver != 0) << c.url;
    EXPECT_EQ(handed.empty() ? "" : handed.front(), c.handedOver) << c.url;
  }
}

TEST_F(ApplicationTest, ComparesVersionsPartByPart) {
  struct Case {
    const char *a, *b;
    int order;
  };
  for (auto c : {Case{"7.0", "8.0", -1}, Case{"8.0", "8", 0}, Case{"7.10", "7.9", 1}, Case{"8.0.1", "8.0", 1},
                 Case{"10.0", "9.3", 1}, Case{"", "0", 0}})
    EXPECT_EQ(Application::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
  EXPECT_TRUE(Application::shared().systemVersionAtLeast("7.0"));
  Application::shared().setSystemVersion("6.1");
  EXPECT_FALSE(Application::shared().systemVersionAtLeast("7.0"));
}

TEST_F(ApplicationTest, StateChangesPostEachStepOnTheWay) {
  std::vector<std::string> posted;
  auto& nc = platform::base::NotificationCenter::defaultCenter();
  for (auto* name : {kApplicationWillResignActive, kApplicationDidEnterBackground, kApplicationWillEnterForeground,
                     kApplicationDidBecomeActive})
    nc.addObserver(name, [&](const platform::base::Notification& n) { posted.push_back(n.name); });
  auto& app = Application::shared();
  app.setState(ApplicationState::Background);
  app.setState(ApplicationState::Active);
  // Each change posts both steps on its way: resign then background going down, foreground then
  // active coming back.
  EXPECT_EQ(posted, (std::vector<std::string>{kApplicationWillResignActive, kApplicationDidEnterBackground,
                                              kApplicationWillEnterForeground, kApplicationDidBecomeActive}));
  EXPECT_EQ(app.keyWindow(), window);
  EXPECT_EQ(app.screenBounds(), (platform::base::Rect{0, 0, 320, 568}));
}
