/*
 * Runs the home screen's banner. viewDidLoad creates the weather card from the screen registry,
 * adds it full-size and wires its tap to the secretary page. Each appearance asks the card for
 * fresh weather. addSliderPage lazily makes a carousel whose taps come back through pagePushInto.
 * There, an entry with an advert ID is reported and its address opened in a web page, and any
 * other entry opens the secretary page. Every navigation first tries closeOpenMenu and stops when
 * a menu was open. The secretary path sends a logged-out user to the login page instead.
 */
#include "src/app/AdvertisementViewController.h"

#include <nlohmann/json.hpp>

#include "platform/ui/navigation_controller.h"
#include "platform/ui/side_menu_deck.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/DUIWebViewController.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/AppDelegate.h"
#include "src/app/UICustomImager.h"

namespace ui = platform::ui;
using platform::base::Color;
using platform::base::Record;

AdvertisementViewController::AdvertisementViewController() : ui::ViewController("") {
  setEdgesForExtendedLayout(0xF);
}

void AdvertisementViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  // The background is a light grey, 244 of 255 in each channel.
  view()->setBackgroundColor({244 / 255.0, 244 / 255.0, 244 / 255.0, 1});
  askAdvertisement();
}

// No server method hands out adverts: the banner starts with the weather card alone.
void AdvertisementViewController::askAdvertisement() { addWeatherView(); }

void AdvertisementViewController::addWeatherView() {
  // The card is made once, so a repeated call adds no second card.
  if (weatherSecretary_) return;
  weatherSecretary_ = ScreenRegistry::shared().create("WeatherSecretary");
  // The registry can return null for the name, and then the banner stays empty.
  if (!weatherSecretary_) return;
  auto cardView = weatherSecretary_->view();
  cardView->setFrame(view()->bounds());
  // The tap closure holds only a weak reference. The controller owns the card view, and the view
  // holds the recognizer, so a strong capture would keep the controller alive.
  std::weak_ptr<AdvertisementViewController> weak = sharedAs<AdvertisementViewController>();
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  tap->addTarget(weak, [weak](ui::GestureRecognizer&) {
    if (auto self = weak.lock()) self->pushtToSecretaryPage();
  });
  cardView->addGestureRecognizer(tap);
  view()->addSubview(cardView);
}

void AdvertisementViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  // Only a card that implements WeatherCardRole is refreshed; any other card is left as it is.
  if (auto card = std::dynamic_pointer_cast<WeatherCardRole>(weatherSecretary_)) card->getWeatherData();
}

void AdvertisementViewController::addSliderPage(const Record& entries) {
  // The carousel and its tap receiver are created on the first list only; later lists just reload
  // its pages.
  if (!adverPage_) {
    adverPage_ = std::make_shared<UICustomImager>(platform::base::Rect{{0, 0}, {view()->bounds().size.width, kCarouselHeight}});
    std::weak_ptr<AdvertisementViewController> weak = sharedAs<AdvertisementViewController>();
    adverPage_->setTapReceiver(weak, [weak](const Record& entry) {
      if (auto self = weak.lock()) self->pagePushInto(entry);
    });
  }
  adverPage_->setBackgroundColor(Color::clear());
  adverPage_->reloadPageControlDataArray(&entries);
  view()->addSubview(adverPage_);
}

void AdvertisementViewController::stopTimer() {
  // Both timer calls do nothing until addSliderPage has made the carousel.
  if (adverPage_) adverPage_->nsTimerStop();
}

void AdvertisementViewController::startTimer() {
  if (adverPage_) adverPage_->nsTimerStart();
}

void AdvertisementViewController::pagePushInto(const Record& entry) {
  // An entry with an ADVERT_ID is reported, and then its POPU_URL is opened; an entry without one
  // opens the secretary page.
  if (!platform::base::isMissing(entry, "ADVERT_ID")) {
    reportAdvCnt(platform::base::textOf(entry, "ADVERT_ID"));
    pushToEventsDetailsPage(platform::base::textOf(entry, "POPU_URL"));
  } else {
    pushtToSecretaryPage();
  }
}

bool AdvertisementViewController::closeOpenMenu() {
  auto delegate = ExamplesOfobjects::getMainDelegate();
  auto deck = delegate ? delegate->getMainView() : nullptr;
  if (!deck) return false;
  // The left side is checked before the right, and only one side is toggled per call.
  if (deck->isSideOpen(ui::DeckSide::Left)) {
    deck->toggleLeftView();
    return true;
  }
  if (deck->isSideOpen(ui::DeckSide::Right)) {
    deck->toggleRightView();
    return true;
  }
  return false;
}

void AdvertisementViewController::pushtToSecretaryPage() {
  if (closeOpenMenu()) return;
  // A logged-out user gets the login page instead of the secretary page.
  if (!ExamplesOfobjects::getUserLogin()) {
    ExamplesOfobjects::LoginPageMehtod(sharedAs<ui::ViewController>());
    return;
  }
  auto delegate = ExamplesOfobjects::getMainDelegate();
  auto nav = delegate ? delegate->getMianNav() : nullptr;
  auto page = ScreenRegistry::shared().create("SecretaryViewController");
  // When the main navigation controller or the registered page is missing, the tap does nothing.
  if (nav && page) nav->pushViewController(page, true);
}

void AdvertisementViewController::pushToEventsDetailsPage(const std::string& address) {
  if (closeOpenMenu()) return;
  auto delegate = ExamplesOfobjects::getMainDelegate();
  auto nav = delegate ? delegate->getMianNav() : nullptr;
  if (!nav) return;
  // Each advert tap pushes a new web page, set to the entry's address.
  auto page = std::make_shared<DUIWebViewController>();
  page->setM_pUrlStr(address);
  nav->pushViewController(page, true);
}

void AdvertisementViewController::reportAdvCnt(const std::string& advertId) {
  Record parameters = {{"ADVERT_ID", advertId}, {"method", "updateAdvRespCnt"}, {"SERVICE_NAME", "AdvService"}};
  // Posts the click report with the advert ID and the service and method names, and passes no
  // reply handler.
  Account::postRequestGetInfo(parameters, nullptr);
}
