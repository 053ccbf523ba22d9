#pragma once
// The headless run: the tour's steps played in order, each leaving its
// picture as a PNG in the output folder once it has reached its screen, or
// played as a fault sweep. The steps live by subsystem in simulator/tour/
// and the eye and finger they use in simulator/tour_driver.h.
//
// Pictures are named NNN-name, the hundreds by subsystem: 2 the frame and
// the user center, 3 the map, 4 bus, 5 trip, 6 driving, 7 nearby, 8
// intercity. A new screen adds its step to its subsystem's file (and its
// name to the headless run's test). Main thread.
#include <filesystem>
#include <string>
#include <vector>

#include "simulator/tour_driver.h"

namespace hesha::sim {

class SimApp;
class FaultSweep;

class HeadlessTour {
 public:
  // The stops in order.
  static const std::vector<TourStep>& steps();
  // The pictures every tour must leave, by file name (without ".png"), in tour order.
  static std::vector<std::string> requiredShots();

  // Installs the virtual clock; make the tour before the app starts.
  explicit HeadlessTour(std::filesystem::path outDir);

  // 0 when every step reached its screen and every picture was written (and,
  // with HESHA_TOUR_TEXT=strict, no text in it was cut or ran into another:
  // TourDriver::textFaults).
  // With a sweep: 0 when the sweep found no fault; steps that a failed reply
  // stops are tried again and then left, and no picture is written.
  int run(SimApp& app);

  // Plays the tour as a fault sweep (simulator/fault_sweep.h); before run().
  void setSweep(FaultSweep* sweep);

 private:
  // A sweep's go at one step, from the home screen when the step starts there; true once it reached its screen.
  bool sweepStep(const TourStep& step, const std::string& what);
  // A sweep's login after a lapsed (or missed) one, as an attempt of its own.
  void logInAgain();

  TourDriver driver_;
  FaultSweep* sweep_ = nullptr;
  // The sweep has played the login step: the steps from here on want the sample user.
  bool pastLogin_ = false;
};

}  // namespace hesha::sim
