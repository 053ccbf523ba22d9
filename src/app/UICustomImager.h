#pragma once
// The advert carousel: a paging scroll view with one page per entry, plus a
// copy of the last entry before the first and a copy of the first after the
// last, so that swiping runs round in an endless loop. With two or more
// entries it shows page dots and turns a page every 5 seconds on the main
// run loop; a drag stops the turning until the finger lifts. A tap on a page
// hands the entry under the current dot to the receiver.
//
// The first entry is the weather card's page: its page (and the copy after
// the last) holds a weather card, made by class name ("WeatherSecretary");
// while that screen is not built the page shows the placeholder picture.
// Main thread only; the timer and the scroll callbacks hold the carousel weakly.
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/record.h"
#include "platform/base/run_loop.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

namespace platform::ui {
class PageControl;
class ViewController;
}  // namespace platform::ui

class UICustomImager : public platform::ui::View, public platform::ui::ScrollViewDelegate {
 public:
  static constexpr double kTurnInterval = 5.0;
  // Page p's view carries the tag kPageTag + p (0 … n + 1).
  static constexpr int kPageTag = 10000;

  explicit UICustomImager(const platform::base::Rect& frame);
  std::string className() const override { return "UICustomImager"; }

  // Replaces the entries (one object per page) and builds the pages again;
  // an absent or empty list stands for the weather card alone.
  void reloadPageControlDataArray(const platform::base::Record* entries);
  void configScrollView();

  void nsTimerStart();
  void nsTimerStop();
  bool timerRunning() const { return timer_ != nullptr; }
  void scrollToNextPage();
  void pageTurn();
  void tapAction();
  // Index 0 puts a weather card into the page view unless it holds one already.
  void getImage(const std::shared_ptr<platform::ui::View>& pageView, int index);

  // The receiver of taps: action runs with the tapped entry while sender lives.
  void setTapReceiver(std::weak_ptr<const void> sender, std::function<void(const platform::base::Record&)> action);

  std::shared_ptr<platform::ui::ScrollView> myScrollView() const { return scrollView_; }
  std::shared_ptr<platform::ui::PageControl> pageControl() const { return pageControl_; }
  const platform::base::Record& imageArray() const { return *entries_; }
  int entryCount() const;
  int nowPageNumber() const { return nowPageNumber_; }
  // The page view at p (0 … n + 1), or null.
  std::shared_ptr<platform::ui::View> pageView(int page) const;
  // The page covering the middle of the view (0 … n + 1).
  int currentPageIndex() const;
  // Whether the page view holds a weather card.
  static bool holdsWeatherCard(const platform::ui::View& pageView);

  void scrollViewDidScroll(platform::ui::ScrollView&) override;
  void scrollViewWillBeginDragging(platform::ui::ScrollView&) override;
  void scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView&) override;
  void scrollViewDidEndScrollingAnimation(platform::ui::ScrollView&) override;

 private:
  void showPage(int page, bool animated);
  void settleDots();

  int onlyOneImg_ = 0;
  std::unique_ptr<platform::base::Record> entries_;
  platform::base::TimerRef timer_;
  std::shared_ptr<platform::ui::ScrollView> scrollView_;
  std::shared_ptr<platform::ui::PageControl> pageControl_;
  int nowPageNumber_ = 0;
  std::weak_ptr<const void> sender_;
  bool hasSender_ = false;
  std::function<void(const platform::base::Record&)> action_;
  // The weather cards' screens, kept while their views show.
  std::vector<std::shared_ptr<platform::ui::ViewController>> weatherCards_;
};
