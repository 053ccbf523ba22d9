/*
 * Draws a page indicator as a row of 7-point dots, with the current page's dot in the active
 * colour. The setters clamp the count and the page and ask for a redraw. A tap on the left half
 * steps back one page and a tap on the right half steps forward, then ValueChanged is sent.
 */
#include "src/app/LauncherPageControl.h"

#include <cmath>

#include "platform/render/canvas.h"
#include "platform/ui/touch.h"

namespace ui = platform::ui;
using platform::base::Color;
using platform::base::Rect;

LauncherPageControl::LauncherPageControl()
    : activePageColor_(Color::rgba(2, 100, 162)), inactivePageColor_(Color::gray()) {}

void LauncherPageControl::setNumberOfPages(int pages) {
  // A count above maxNumberOfPages_ is ignored entirely, not clamped.
  if (pages > maxNumberOfPages_) return;
  // With 0 or 1 pages the control is hidden, whatever hidesForSinglePage_ says.
  setHidden(pages < 2);
  numberOfPages_ = pages < 0 ? 0 : pages;
  // For example, with current page 4 and a new count of 3, the page becomes 2; with a new count of
  // 0, it becomes 0.
  if (currentPage_ > numberOfPages_ - 1) currentPage_ = numberOfPages_ > 0 ? numberOfPages_ - 1 : 0;
  setNeedsDisplay();
}

void LauncherPageControl::setCurrentPage(int page) {
  // For example, with 3 pages, page 7 becomes 2 and page -1 becomes 0. With no pages, the page
  // goes to -1 and then to 0.
  if (page >= numberOfPages_) page = numberOfPages_ - 1;
  if (page < 0) page = 0;
  currentPage_ = page;
  setNeedsDisplay();
}

void LauncherPageControl::setHidesForSinglePage(bool hides) {
  hidesForSinglePage_ = hides;
  setNeedsDisplay();
}

void LauncherPageControl::setActivePageColor(const Color& color) {
  activePageColor_ = color;
  setNeedsDisplay();
}

void LauncherPageControl::setInactivePageColor(const Color& color) {
  inactivePageColor_ = color;
  setNeedsDisplay();
}

std::vector<Rect> LauncherPageControl::dotFrames() const {
  std::vector<Rect> dots;
  int n = numberOfPages_;
  if ((hidesForSinglePage_ && n < 2) || n < 1) return dots;
  Rect box = frame();
  // std::round rounds halves away from zero.
  double y = std::round(box.size.height / 2 - 3.5);
  // Dots are 17 points apart and the row is 17n+10 wide. For n = 3 in a 320-wide frame, x0 =
  // round(129.5) = 130, so the dots sit at x 140, 157 and 174.
  double x0 = std::round(box.size.width / 2 - (17.0 * n + 10) / 2);
  for (int i = 0; i < n; ++i) dots.push_back({{x0 + 10 + 17.0 * i, y}, {7, 7}});
  return dots;
}

void LauncherPageControl::draw(platform::render::Canvas& canvas, const Rect&) {
  auto dots = dotFrames();
  for (size_t i = 0; i < dots.size(); ++i) {
    canvas.fillEllipse(dots[i], int(i) == currentPage_ ? activePageColor_ : inactivePageColor_);
  }
}

void LauncherPageControl::endTracking(const ui::Touch& touch, const ui::Event& event) {
  ui::Control::endTracking(touch, event);
  auto p = touch.locationInView(this);
  // A touch that ends outside the bounds leaves the page unchanged and sends no action.
  if (!bounds().contains(p)) return;
  // A left-half tap on page 0 asks for page -1, which clamps back to 0, but ValueChanged is still
  // sent.
  setCurrentPage(p.x <= frame().size.width / 2 ? currentPage_ - 1 : currentPage_ + 1);
  sendActions(ui::ControlEvent::ValueChanged, &event);
}
