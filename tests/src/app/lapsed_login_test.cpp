// A lapsed login as the user meets it: however many screens hear of it at
// once, the app logs out once, the way a logout does, and asks once; the
// screens after it ask for a login instead of meeting the lapse again.
#include <gtest/gtest.h>

#include "platform/base/notification_center.h"
#include "platform/ui/badge_view.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/app/FavoriteViewController.h"
#include "src/app/MessageBoxViewController.h"
#include "tests/src/app/user_center_lists_env.h"

namespace hesha::test {
namespace {

using LapsedLoginTest = UserCenterListTest;

std::string badgeText(const ViewRef& view) {
  auto badge = std::dynamic_pointer_cast<platform::ui::BadgeView>(view);
  return badge ? badge->badgeText() : "(no badge)";
}

TEST_F(LapsedLoginTest, TwoScreensMeetingItLogOutOnceAndAskOnce) {
  FakeHttpServer fake;
  useFakeServer(fake);
  auto cfg = factory()->getLocalCfg();
  auto lapsed = FakeReply::json(
      R"({"success":false,"timeout":true,"message":"登录已失效","json":{"success":false,"timeout":true}})");
  lapsed.hold = true;
  fake.on(fakePath(cfg->getMsgBoxQuery()), lapsed);
  fake.on(fakePath(cfg->getBusStationCollectionQuery()), lapsed);

  logIn("1001");
  auto badges = ClassFactory::getInstance();
  badges->initBadgeView();
  badges->initPersonBadgeView();
  badges->setNotReadNotice(5);
  ASSERT_EQ(badgeText(badges->getBadgeView()), "5");
  int loginOutNotices = 0;
  auto alive = std::make_shared<int>(0);
  platform::base::NotificationCenter::defaultCenter().addObserver(
      kNoticeLoginOut, [&](const platform::base::Notification&) { ++loginOutNotices; }, alive);

  // Both screens ask before either answer comes back.
  auto box = open<MessageBoxViewController>(MessageBoxViewController::kClassName);
  auto favourites = open<FavoriteViewController>(FavoriteViewController::kClassName);
  ASSERT_TRUE(fake.waitForHeld(2));
  fake.releaseAll();
  ASSERT_TRUE(waitFor([&] { return !box->moreRow().isLoading() && !favourites->moreRow().isLoading(); }));
  drain();

  ASSERT_EQ(platform::ui::AlertView::visibleAlerts().size(), 1u) << "one prompt for both";
  EXPECT_EQ(alertMessage(), platform::ui::localized(std::string(ExamplesOfobjects::kLoginOutMessage)));
  EXPECT_FALSE(ExamplesOfobjects::getUserLogin());
  EXPECT_EQ(loginOutNotices, 1);
  EXPECT_EQ(badgeText(badges->getBadgeView()), "");
  EXPECT_EQ(badgeText(badges->getPersonBadgeView()), "");

  // Cancel: the next screen asks for a login and sends nothing.
  platform::ui::AlertView::visibleAlerts().back()->dismissWithClickedButtonIndex(1, false);
  drain();
  const size_t asked = fake.requestCount();
  auto again = open<MessageBoxViewController>(MessageBoxViewController::kClassName);
  drain();
  EXPECT_EQ(fake.requestCount(), asked);
  EXPECT_TRUE(sees("Please log in."));
  EXPECT_TRUE(platform::ui::AlertView::visibleAlerts().empty());
  EXPECT_EQ(loginOutNotices, 1);
}

}  // namespace
}  // namespace hesha::test
