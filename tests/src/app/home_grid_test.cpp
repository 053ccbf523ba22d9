// The home grid as a user meets it: the tiles in the order of their
// positions, where they lie, what a tap opens, what an open menu does to a
// tap or a long press, the unread badge and the bus favourites explanation.
#include <gtest/gtest.h>

#include "platform/base/notification_center.h"
#include "platform/device/location.h"
#include "platform/ui/application.h"
#include "platform/ui/badge_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/long_press_gesture_recognizer.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/pan_gesture_recognizer.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/app/BusCollectionOption.h"
#include "src/nearby/NearbyScreens.h"
#include "tests/src/app/home_frame_fixture.h"
#include "tests/src/app/support/text_fit.h"

using hesha::test::HomeFrameTest;
using platform::base::Point;
using platform::ui::IndexPath;
using platform::ui::localized;

namespace {

class HomeGridTest : public HomeFrameTest {
 protected:
  // The titles the tiles show, in item order (the first tile is the weather card and shows none).
  std::vector<std::string> tileTitles() {
    std::vector<std::string> titles;
    for (int item = 1; item < home()->collectionView->numberOfItemsInSection(1); ++item) {
      auto cell = tile(item);
      titles.push_back(cell && cell->titleLab ? cell->titleLab->text() : "(not in sight)");
    }
    return titles;
  }
  std::string badgeText() {
    auto badge = std::dynamic_pointer_cast<platform::ui::BadgeView>(ClassFactory::getInstance()->getBadgeView());
    return badge ? badge->badgeText() : "(no badge)";
  }
};

TEST_F(HomeGridTest, TilesShowInTheOrderOfTheirPositions) {
  launchFirstStart();
  const std::vector<std::string> expected = {
      localized("Journey Plan"), localized("Bus"),   localized("Parking"),         localized("Traffic Warning"),
      localized("Bicycle"),      localized("Taxi"),  localized("Train"),           localized("Service Station"),
      localized("Around Me"),    localized("Flight"), "交通快讯",                   localized("Parcel")};
  EXPECT_EQ(tileTitles(), expected);
  EXPECT_EQ(home()->title(), localized("Pelundra"));
}

TEST_F(HomeGridTest, EqualPositionsKeepTheTableOrderAndALongPressMovesNothing) {
  launchWith({{"0", "1", "WeatherSecretary", "小秘书", "100"},
              {"1", "3", "BusRootViewController", "Bus", "101"},
              {"2", "2", "ParkingViewController", "Parking", "105"},
              {"3", "2", "BestTrickCarViewController", "Taxi", "102"},
              {"4", "10", "TrainEnquiryViewController", "Train", "108"}});
  EXPECT_EQ(tileTitles(), (std::vector<std::string>{"Parking", "Taxi", "Bus", "Train"}));

  registerStandIn("BestTrickCarViewController");
  finger().longPress(platform::ui::TouchDriver::centerOf(*tile(2)), 1.5);
  settle();
  EXPECT_EQ(tileTitles(), (std::vector<std::string>{"Parking", "Taxi", "Bus", "Train"}));
  EXPECT_EQ(nav()->viewControllers().size(), 1u) << "a long press is no tap";
}

TEST_F(HomeGridTest, FramesOnTheThreeHundredTwentyPointGrid) {
  launchFirstStart();
  auto grid = home()->collectionView;
  EXPECT_EQ(grid->frame().width(), 320);
  auto header = grid->cellForItemAtIndexPath(IndexPath::forItem(0, 0));
  ASSERT_TRUE(header);
  EXPECT_NEAR(header->frame().x(), 4, 1e-9);
  EXPECT_NEAR(header->frame().y(), 5, 1e-9);
  EXPECT_NEAR(header->frame().height(), 151.9, 1e-9);
  auto weather = tile(0);
  ASSERT_TRUE(weather);
  EXPECT_NEAR(weather->frame().y(), 161.9, 1e-9);
  EXPECT_NEAR(weather->frame().width(), 153.75, 1e-9);
  ASSERT_TRUE(tile(12));
  EXPECT_NEAR(tile(12)->frame().x(), 241.125, 1e-9);
  EXPECT_NEAR(grid->contentSize().height, 504.86, 0.005);
}

TEST_F(HomeGridTest, ATapOpensTheTilesFeatureWhenItIsBuilt) {
  launchFirstStart();
  struct Case {
    int item;
    const char* screen;
    const char* interfaceFile;
  } cases[] = {
      {0, "SecretaryViewController", ""},  // the weather card's tile
      {2, "BusRootViewController", ""},
      {3, "ParkingViewController", "ParkingViewController"},
      {4, "CongestionStateViewController", "CongestionStateViewController"},
      {9, "ConvenienceViewController", "ConvenienceViewController"},
      {12, "ExpressWebViewController", ""},
  };
  for (const auto& c : cases) registerStandIn(c.screen);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    tapTile(c.item);
    auto page = topPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->className(), c.screen);
    EXPECT_EQ(page->madeWith(), c.interfaceFile);
    nav()->popViewControllerAnimated(false);
    settle();
  }
  // Features not built have no screen: their tiles open nothing.
  tapTile(1);
  EXPECT_EQ(nav()->viewControllers().size(), 1u);
}

TEST_F(HomeGridTest, WithAMenuOpenATapOrALongPressOnlyClosesIt) {
  launchFirstStart();
  registerStandIn("BusRootViewController");
  for (bool left : {true, false}) {
    SCOPED_TRACE(left ? "left menu" : "right menu");
    left ? openLeft() : openRight();
    // The grid's own answer to a tap that reaches it.
    home()->didSelectItemAtIndexPath(*home()->collectionView, IndexPath::forItem(2, 1));
    settle();
    EXPECT_FALSE(leftOpen());
    EXPECT_FALSE(rightOpen());
    EXPECT_EQ(nav()->viewControllers().size(), 1u);

    left ? openLeft() : openRight();
    auto& layout = *home()->layout();
    EXPECT_FALSE(layout.gestureRecognizerShouldBegin(*layout.longPressGestureRecognizer()));
    EXPECT_FALSE(leftOpen());
    EXPECT_FALSE(rightOpen());
    left ? openLeft() : openRight();
    EXPECT_FALSE(layout.gestureRecognizerShouldBegin(*layout.panGestureRecognizer()));
    EXPECT_FALSE(leftOpen());
    EXPECT_FALSE(rightOpen());
  }
  // Closed menus: the long press may begin, the pan only after it.
  auto& layout = *home()->layout();
  EXPECT_TRUE(layout.gestureRecognizerShouldBegin(*layout.longPressGestureRecognizer()));
  EXPECT_FALSE(layout.gestureRecognizerShouldBegin(*layout.panGestureRecognizer()));
}

TEST_F(HomeGridTest, TheBadgeShowsALoggedInUsersUnreadCount) {
  logIn("1001");
  ClassFactory::getInstance()->setNotReadNotice(3);
  launchWith({{"0", "1", "WeatherSecretary", "小秘书", "100"}, {"1", "3", "BusRootViewController", "Bus", "101"}});
  EXPECT_EQ(badgeText(), "3");
  auto container = ClassFactory::getInstance()->getView();
  ASSERT_TRUE(container);
  EXPECT_EQ(container->superview(), nav()->navigationBar());
  EXPECT_FALSE(container->isHidden());

  // Logged out elsewhere: the notice empties the badge, the count stays stored.
  logOut();
  platform::base::NotificationCenter::defaultCenter().post("NoticeLoginOut");
  EXPECT_EQ(badgeText(), "");

  // A pushed page hides the badge; coming back shows it again.
  registerStandIn("BusRootViewController");
  tapTile(1);
  EXPECT_TRUE(container->isHidden());
  nav()->popViewControllerAnimated(false);
  settle();
  EXPECT_FALSE(container->isHidden());
}

// The card is made for the first tile before the grid gives the tile its
// size; it still fits its lines into the tile it ends up in.
TEST_F(HomeGridTest, TheWeatherCardsTextsStayWithinItsTile) {
  registerNearbyScreens();
  launchFirstStart();
  auto card = tile(0);
  ASSERT_TRUE(card);
  auto message = [&] {
    return std::static_pointer_cast<platform::ui::Label>(hesha::test::findView(
        *card, [](const platform::ui::View& v) { return v.className() == "WeatherMessageLabel"; }));
  };
  ASSERT_TRUE(message()) << "the card is in the first tile";
  ASSERT_TRUE(waitFor([&] { return !message()->text().empty(); })) << "the server's weather came";
  settle();
  EXPECT_TRUE(hesha::test::showsNoCutText(*card));
}

TEST_F(HomeGridTest, TheBusFavouritesExplanationIsMadeOnlyUntilShown) {
  launchFirstStart();
  auto overlay = std::dynamic_pointer_cast<BusCollectionOption>(home()->getBusCollection());
  ASSERT_TRUE(overlay) << "never shown yet";
  EXPECT_TRUE(overlay->isHidden());
  EXPECT_EQ(overlay->superview(), home()->collectionView);
  EXPECT_EQ(overlay->frame(), (platform::base::Rect{0, 170, 320, 106}));
  EXPECT_TRUE(home()->isNoFunBus());

  // Shown by the favourites strip, a touch takes it away.
  overlay->setHidden(false);
  finger().tap(overlay->convert(Point{50, 50}, nullptr));
  EXPECT_EQ(overlay->superview(), nullptr);
}

TEST_F(HomeGridTest, NoExplanationOnceStored) {
  setKeyValue("busexplanation", "0");
  launchWith({{"1", "3", "BusRootViewController", "Bus", "101", "X"}});
  EXPECT_EQ(home()->getBusCollection(), nullptr);
  EXPECT_FALSE(home()->isNoFunBus());
}

TEST_F(HomeGridTest, LocationServicesAskOrWarnAtLoad) {
  using platform::device::AuthorizationStatus;
  platform::device::LocationServices::setEnabled(true);
  platform::device::LocationServices::setAuthorizationStatus(AuthorizationStatus::Denied);
  launchFirstStart();
  EXPECT_EQ(alertTexts(), (std::vector<std::string>{"", ViewController::kLocationOffMessage, localized("OK")}));
}

}  // namespace

namespace {

TEST_F(HomeGridTest, AFingerOnATileWhileAMenuIsOpenOnlyClosesIt) {
  launchFirstStart();
  registerStandIn("BusRootViewController");
  openRight();
  // The part of the grid still in sight beside the menu.
  finger().tap({20, 300});
  settle();
  EXPECT_FALSE(rightOpen());
  EXPECT_EQ(nav()->viewControllers().size(), 1u);
}

}  // namespace
