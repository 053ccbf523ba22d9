#pragma once
// The base of most non-map screens. It gives them one frame: on system 7.0
// and later the content lays out between the navigation bar and the bottom
// edge (no extended layout, no automatic scroll insets), the status bar shows
// each time the screen is about to appear, and the screen never rotates.
//
// A derived screen that overrides viewWillAppear calls this one first.
// initNav and backToFatherView are the back-item pattern most screens share:
// a title and the custom back item that pops the screen, animated.
// Main thread only.
#include <cstdint>
#include <string>

#include "platform/ui/view_controller.h"

class BasicViewController : public platform::ui::ViewController {
 public:
  // interfaceFile: the interface file the view loads from ("" for a plain view).
  explicit BasicViewController(std::string interfaceFile = "");
  std::string className() const override { return "BasicViewController"; }

  void viewWillAppear(bool animated) override;

  // Orientation numbers as the platform counts them (1 portrait … 4 landscape right).
  virtual bool shouldAutorotateToInterfaceOrientation(int orientation) const;
  bool shouldAutorotate() const override { return false; }
  // Every orientation but upside down (the mask 26).
  uint32_t supportedInterfaceOrientations() const override;

  // Sets the navigation title and puts the custom back item (sending
  // backToFatherView) as the left item.
  void initNav(const std::string& title);
  // The back item's action: pops this screen from its navigation controller, animated.
  virtual void backToFatherView();
};
