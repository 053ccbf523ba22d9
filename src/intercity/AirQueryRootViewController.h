#pragma once
// The flight home behind the home grid's "Flight" tile: three tabs, each a
// screen in a navigation controller of its own — the flight schedule query,
// an airport's arrivals and departures, and the airport coaches. The main
// bar hides while the flight home shows, so the tabs' own bars are what the
// user sees; the back button of every tab leaves the whole flight home.
// Switching tabs cancels nothing. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/tab_bar_controller.h"

class AirQueryRootViewController : public platform::ui::TabBarController {
 public:
  static constexpr const char* kClassName = "AirQueryRootViewController";
  static constexpr const char* kPageName = "航空动态";

  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Pops the flight home from the main navigation controller, animated.
  void backToHome();
};

// What a tab screen holds of the flight home: its back button calls backToHome.
using FlightHomeRef = std::weak_ptr<AirQueryRootViewController>;
