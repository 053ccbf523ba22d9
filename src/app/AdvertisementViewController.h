#pragma once
// The advert banner for the top of a home screen: the travel secretary's
// weather card and, once it is given a list of adverts, a carousel laid over
// it whose first page is the weather card again. A tap on the weather card
// opens the secretary page (the login page for a logged-out user); a tap on
// an advert reports the click to the server ("updateAdvRespCnt") and opens
// the advert's web page. An open side menu is closed first, and nothing
// else happens on that tap. Main thread only.
#include <memory>

#include "platform/base/record.h"
#include "platform/ui/view_controller.h"
#include "src/roles/WeatherCardRole.h"

class UICustomImager;

class AdvertisementViewController : public platform::ui::ViewController {
 public:
  static constexpr double kCarouselHeight = 150;

  AdvertisementViewController();
  std::string className() const override { return "AdvertisementViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Lays the carousel over the weather card (made on the first list) and hands it the entries.
  void addSliderPage(const platform::base::Record& entries);
  void startTimer();
  void stopTimer();

  // The carousel's tap: an advert (an ADVERT_ID that is present) is reported
  // and its page opened; anything else opens the secretary page.
  void pagePushInto(const platform::base::Record& entry);
  void pushtToSecretaryPage();
  void pushToEventsDetailsPage(const std::string& address);
  // The click report through the dispatch method; its reply is ignored.
  static void reportAdvCnt(const std::string& advertId);

  std::shared_ptr<UICustomImager> carousel() const { return adverPage_; }
  std::shared_ptr<platform::ui::ViewController> weatherCard() const { return weatherSecretary_; }

 private:
  void askAdvertisement();
  void addWeatherView();
  // Closes an open side menu; true when one was open (and the tap ends there).
  static bool closeOpenMenu();

  std::shared_ptr<UICustomImager> adverPage_;
  std::shared_ptr<platform::ui::ViewController> weatherSecretary_;
};
