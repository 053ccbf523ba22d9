// The advert banner: the carousel's pages, its 5-second turning and the
// user's swipes; taps on the weather card and on an advert, with side menus
// closed first and the click report reaching the server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/ui/navigation_controller.h"
#include "platform/ui/page_control.h"
#include "platform/ui/side_menu_deck.h"
#include "platform/ui/window.h"
#include "server/citysim.h"
#include "server/store.h"
#include "src/Utility/Customm/Widgets/DUIWebViewController.h"
#include "src/app/AdvertisementViewController.h"
#include "src/app/UICustomImager.h"
#include "tests/src/app/support/launch_test_env.h"

namespace hesha::test {
namespace {

namespace ui = platform::ui;
using platform::base::Point;
using platform::base::Record;

// Stands in for the weather card, which the app builds under the name "WeatherSecretary". Only
// getWeatherData does anything: it counts its calls in fetches, so a test can tell how often the
// card was asked for data.
class WeatherCardStandIn : public StandInScreen, public WeatherCardRole {
 public:
  WeatherCardStandIn() : StandInScreen("WeatherSecretary") {}
  void refreshData() override {}
  void isShowBusUI() override {}
  void getWeatherData() override { ++fetches; }
  int fetches = 0;
};

// Builds the carousel's entry list. The first entry is an empty object standing for the weather
// card, and entries 1 to count-1 are adverts. For count 3 this gives {}, AD001 and AD002, whose
// page addresses end in /events/1 and /events/2. A count of 0 or 1 still yields the card entry
// alone, because the loop does not run.
Record adverts(int count) {
  Record list = Record::array({Record::object()});  // the weather card's page
  for (int i = 1; i < count; ++i) {
    list.push_back({{"ADVERT_ID", "AD00" + std::to_string(i)},
                    {"POPU_URL", "https://www.hesha-city.cn/events/" + std::to_string(i)},
                    {"pictureUrl", ""}});
  }
  return list;
}

class CarouselTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    registerScreen("WeatherSecretary", [] { return std::make_shared<WeatherCardStandIn>(); });
  }
  // Makes a 320 by 150 carousel on the window, loads it with the given number of entries and lays
  // it out, so page offsets are already in place when it returns.
  std::shared_ptr<UICustomImager> carousel(int entries) {
    auto made = std::make_shared<UICustomImager>(platform::base::Rect{{0, 0}, {320, 150}});
    window()->addSubview(made);
    Record list = adverts(entries);
    made->reloadPageControlDataArray(&list);
    layout();
    return made;
  }
  // The shown page is the content offset divided by the 320-point page width, truncated. An offset
  // of 640 reads as page 2.
  static int shownPage(const UICustomImager& c) { return int(c.myScrollView()->contentOffset().x / 320); }
  static int dot(const UICustomImager& c) { return c.pageControl()->currentPage(); }
};

// Three entries need five pages, 320 * 5 wide. Page 1 and page 4 both hold the weather card, so
// the first entry also sits after the last. The step times add up on the clock: page 1 holds until
// past 5 seconds, then each 5 seconds the carousel turns, and the turn after page 3 comes back to
// page 1 with dot 0.
TEST_F(CarouselTest, ThreeEntriesTurnEveryFiveSecondsAndLoop) {
  auto c = carousel(3);
  EXPECT_DOUBLE_EQ(c->myScrollView()->contentSize().width, 320 * 5);
  EXPECT_EQ(shownPage(*c), 1);
  EXPECT_EQ(c->pageControl()->numberOfPages(), 3);
  EXPECT_TRUE(UICustomImager::holdsWeatherCard(*c->pageView(1)));
  EXPECT_TRUE(UICustomImager::holdsWeatherCard(*c->pageView(4)));
  EXPECT_FALSE(UICustomImager::holdsWeatherCard(*c->pageView(2)));

  struct Step {
    double seconds;
    int page, dot;
  };
  for (auto [seconds, page, dotIndex] :
       {Step{4.9, 1, 0}, Step{0.5, 2, 1}, Step{5, 3, 2}, Step{5, 1, 0}, Step{5, 2, 1}}) {
    clock().advance(seconds);
    EXPECT_EQ(shownPage(*c), page);
    EXPECT_EQ(dot(*c), dotIndex);
  }
}

// With two entries the carousel turns once, to page 2, and then stays there. A swipe back to page
// 1 lets it turn once more after 5 seconds.
TEST_F(CarouselTest, TwoEntriesTurnOnceUntilSwipedBack) {
  auto c = carousel(2);
  clock().advance(5.5);
  EXPECT_EQ(shownPage(*c), 2);
  clock().advance(15);
  EXPECT_EQ(shownPage(*c), 2);
  finger().swipe({60, 75}, {300, 75});  // back to the first entry
  clock().advance(2);
  EXPECT_EQ(shownPage(*c), 1);
  clock().advance(5);
  EXPECT_EQ(shownPage(*c), 2);
  // On past the second entry, through the copy of the first: no further turn.
  finger().swipe({300, 75}, {60, 75});
  clock().advance(2);
  EXPECT_EQ(shownPage(*c), 1);
  clock().advance(10);
  EXPECT_EQ(shownPage(*c), 1);
}

// Swiping right from the first entry lands on page 3, the last entry, with dot 2. A drag stops the
// timer, and lifting the finger restarts it. The next turn then comes 5 seconds after the release:
// not yet at 4.5 seconds, done by 5.5.
TEST_F(CarouselTest, SwipingBackFromTheFirstLandsOnTheLastAndDraggingHoldsTheTimer) {
  auto c = carousel(3);
  finger().swipe({60, 75}, {300, 75});
  clock().advance(1);
  EXPECT_EQ(shownPage(*c), 3);
  EXPECT_EQ(dot(*c), 2);

  finger().touchDown({200, 75});
  finger().touchMove({190, 75});
  finger().touchMove({180, 75});
  EXPECT_FALSE(c->timerRunning());
  clock().advance(6);
  finger().touchUp();
  EXPECT_TRUE(c->timerRunning());
  clock().advance(4.5);
  EXPECT_EQ(shownPage(*c), 3);
  clock().advance(1);
  EXPECT_EQ(shownPage(*c), 1);
}

// A single entry gets no page control and no scrolling. Reloading with a null list still leaves
// the card's one entry, and the carousel never turns.
TEST_F(CarouselTest, OneEntryOrNoneShowsTheCardAlone) {
  auto c = carousel(1);
  EXPECT_FALSE(c->pageControl());
  EXPECT_FALSE(c->myScrollView()->isScrollEnabled());
  c->reloadPageControlDataArray(nullptr);
  EXPECT_EQ(c->entryCount(), 1);
  clock().advance(10);
  EXPECT_EQ(shownPage(*c), 1);
}

// The banner inside the started app, whose deck and navigation it uses.
class BannerTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    registerFrameScreens();
    registerScreen("WeatherSecretary", [this] {
      card_ = std::make_shared<WeatherCardStandIn>();
      return card_;
    });
    registerScreen("LoginViewController", [] { return std::make_shared<StandInScreen>("LoginViewController"); });
    storeReturningUser();
    launch();
    passLoadingPage();
    banner_ = std::make_shared<AdvertisementViewController>();
    banner_->view()->setFrame({{0, 0}, {320, 145}});
    window()->addSubview(banner_->view());
    banner_->viewWillAppear(false);
    layout();
  }
  void TearDown() override {
    banner_.reset();
    card_.reset();
    LaunchTest::TearDown();
  }
  // Reads the advert's click count from the server's store while holding the store's lock. Returns
  // -1 when there is no row for the id.
  int64_t advertClicks(const std::string& id) {
    auto guard = server().store().lock();
    auto query = server().store().prepare("SELECT clicks FROM adverts WHERE id = ?1");
    query.bind(1, id);
    return query.step() ? query.integer(0) : -1;
  }
  std::shared_ptr<AdvertisementViewController> banner_;
  std::shared_ptr<WeatherCardStandIn> card_;
};

TEST_F(BannerTest, WeatherCardFetchesOnAppearingAndOpensLoginWhenLoggedOut) {
  ASSERT_TRUE(card_);
  EXPECT_EQ(card_->fetches, 1);
  ASSERT_TRUE(finger().tap(*card_->view()));
  clock().advance(1);
  EXPECT_EQ(navigationStack().back(), "LoginViewController");
}

// At 5.5 seconds page 2 shows AD001. The tap must raise its server count by exactly one and open
// its page in a web view.
TEST_F(BannerTest, AdvertTapReportsTheClickAndOpensItsPage) {
  int64_t before = advertClicks("AD001");
  banner_->addSliderPage(adverts(3));
  layout();
  clock().advance(5.5);  // the first advert's page
  ASSERT_TRUE(finger().tap(*banner_->carousel()->pageView(2)));
  ASSERT_TRUE(waitFor([&] { return advertClicks("AD001") == before + 1; }));
  clock().advance(1);
  auto top = delegate()->getMianNav()->topViewController();
  ASSERT_EQ(top->className(), "DUIWebViewController");
  EXPECT_EQ(std::static_pointer_cast<DUIWebViewController>(top)->m_pUrlStr(), "https://www.hesha-city.cn/events/1");
}

// With the left menu open, pushing AD001's entry still reports the click. It only closes the menu,
// and the navigation stack keeps its depth.
TEST_F(BannerTest, AnOpenMenuIsClosedFirstAndNothingOpens) {
  int64_t before = advertClicks("AD001");
  banner_->addSliderPage(adverts(3));
  layout();
  clock().advance(5.5);
  auto deck = delegate()->getMainView();
  deck->openSide(ui::DeckSide::Left, false);
  auto depth = navigationStack().size();
  banner_->pagePushInto(banner_->carousel()->imageArray()[1]);
  ASSERT_TRUE(waitFor([&] { return advertClicks("AD001") == before + 1; }));
  clock().advance(1);
  EXPECT_TRUE(deck->isSideClosed(ui::DeckSide::Left));
  EXPECT_EQ(navigationStack().size(), depth);
}

}  // namespace
}  // namespace hesha::test
