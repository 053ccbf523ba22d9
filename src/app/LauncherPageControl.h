#pragma once
// The launcher's page indicator: one 7-point dot per page, 17 points apart
// and centred, the current page's dot in the accent colour. A tap on the
// left half goes one page back, on the right half one page on (staying within
// the pages), and sends ValueChanged either way. Main thread only.
#include "platform/ui/control.h"

class LauncherPageControl : public platform::ui::Control {
 public:
  LauncherPageControl();
  std::string className() const override { return "LauncherPageControl"; }

  int numberOfPages() const { return numberOfPages_; }
  // A count above maxNumberOfPages is refused; fewer than two pages hide the control.
  void setNumberOfPages(int pages);
  int currentPage() const { return currentPage_; }
  // Kept within 0 … numberOfPages − 1.
  void setCurrentPage(int page);
  int maxNumberOfPages() const { return maxNumberOfPages_; }
  void setMaxNumberOfPages(int pages) { maxNumberOfPages_ = pages; }
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool hides);
  const platform::base::Color& activePageColor() const { return activePageColor_; }
  void setActivePageColor(const platform::base::Color& color);
  const platform::base::Color& inactivePageColor() const { return inactivePageColor_; }
  void setInactivePageColor(const platform::base::Color& color);

  // Where each dot is drawn (in the control's coordinates); empty when nothing is drawn.
  std::vector<platform::base::Rect> dotFrames() const;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;

 protected:
  void endTracking(const platform::ui::Touch& touch, const platform::ui::Event& event) override;

 private:
  int numberOfPages_ = 0;
  int currentPage_ = 0;
  int maxNumberOfPages_ = 20;
  bool hidesForSinglePage_ = false;
  platform::base::Color activePageColor_;
  platform::base::Color inactivePageColor_;
};
