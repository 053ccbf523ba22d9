#pragma once
// Page dots drawn from pictures: the dot of the current page shows
// "black_page_control_active.png", every other dot "black_page_control.png".
// A page control dressed with apply() keeps its pictures in step when a tap
// changes the page; setCurrentPageBypass moves the page and redraws the dots
// (the advert banner moves its dots this way). Main thread only.
#include <memory>

#include "platform/ui/page_control.h"

class I7BackStyle {
 public:
  // Shows the pictures now and again after every page change by a tap.
  static void apply(const std::shared_ptr<platform::ui::PageControl>& control);
  // Sets the current page and redraws the dots.
  static void setCurrentPageBypass(platform::ui::PageControl& control, int page);
  static int currentPageBypass(const platform::ui::PageControl& control) { return control.currentPage(); }
  // The dots rule: with at least one page, each of the first subviews, one per
  // page, that is an image view shows the picture for its place.
  static void updateDots(platform::ui::PageControl& control);
};
