/*
 * Runs the looping advert carousel. reloadPageControlDataArray copies the entries and calls
 * configScrollView, which builds n + 2 pages tagged kPageTag + 0 … n + 1, starts on page 1, adds
 * dots when n > 1 and restarts the timer. Pages turn by the timer through scrollToNextPage, or by
 * the dots through pageTurn. A drag stops the timer and lifting the finger starts it again. After
 * a swipe has decelerated, settleDots jumps without animation from an edge copy to the real page.
 * getImage adds the weather card only for index 0, and the card's screen is kept in weatherCards_.
 */
#include "src/app/UICustomImager.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/page_control.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "platform/ui/view_controller.h"
#include "src/Utility/Customm/Widgets/I7BackStyle.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"

namespace ui = platform::ui;
using platform::base::Color;
using platform::base::Record;
using platform::base::Rect;

namespace {
// The weather card's view inside a page carries this tag.
constexpr int kWeatherCardTag = 20000;
}  // namespace

// Entries start as an empty array, so entryCount is 0 until a reload.
UICustomImager::UICustomImager(const Rect& frame)
    : ui::View(frame), entries_(std::make_unique<Record>(Record::array())) {}

int UICustomImager::entryCount() const { return int(entries_->size()); }

// tapAction runs action only when a receiver was set here and sender can still be locked.
void UICustomImager::setTapReceiver(std::weak_ptr<const void> sender, std::function<void(const Record&)> action) {
  sender_ = std::move(sender);
  hasSender_ = true;
  action_ = std::move(action);
}

void UICustomImager::reloadPageControlDataArray(const Record* entries) {
  // The old page control is removed first; configScrollView adds a new one only when there are two
  // or more entries.
  if (pageControl_) pageControl_->removeFromSuperview();
  *entries_ = Record::array();
  // Null, non-array or empty input falls back to one entry with an empty pictureUrl, so n is at
  // least 1 afterwards.
  if (entries && entries->is_array() && !entries->empty()) {
    for (const auto& entry : *entries) entries_->push_back(entry);
  } else {
    entries_->push_back({{"pictureUrl", ""}});
  }
  configScrollView();
}

void UICustomImager::configScrollView() {
  int n = entryCount();
  double w = bounds().size.width, h = bounds().size.height;

  scrollView_ = std::make_shared<ui::ScrollView>();
  scrollView_->setFrame({{0, 0}, {w, h}});
  scrollView_->setBackgroundColor(Color::clear());
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(sharedAs<UICustomImager>()));
  // A single entry does not scroll.
  scrollView_->setScrollEnabled(n > 1);

  auto placeholder = platform::render::imageNamed("adv_normal");
  std::weak_ptr<UICustomImager> weak = sharedAs<UICustomImager>();

  // The copy of the last entry before the first.
  auto first = std::make_shared<ui::ImageView>(placeholder);
  // Page 0, the lead copy, shows only the placeholder.
  first->setTag(kPageTag);
  first->setFrame({{0, 0}, {w, h}});
  scrollView_->addSubview(first);

  for (int i = 0; i < n; ++i) {
    auto page = std::make_shared<ui::ImageView>(placeholder);
    page->setUserInteractionEnabled(true);
    // Real page i has tag kPageTag + 1 + i and sits at x = w·(i + 1); with w 320 the third entry
    // starts at 960.
    page->setTag(kPageTag + 1 + i);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // The tap holds the carousel weakly; tapAction picks the entry by the current dot, not by the
    // tapped page.
    tap->addTarget(weak, [weak](ui::GestureRecognizer&) {
      if (auto self = weak.lock()) self->tapAction();
    });
    page->addGestureRecognizer(tap);
    page->setFrame({{w * (i + 1), 0}, {w, h}});
    scrollView_->addSubview(page);
    // Only the first real page gets the weather card now; getImage ignores other indices.
    if (i == 0) getImage(page, 0);
  }

  // The copy of the first entry after the last: the weather card again.
  auto last = std::make_shared<ui::ImageView>();
  last->setTag(kPageTag + 1 + n);
  last->setFrame({{w * (n + 1), 0}, {w, h}});
  scrollView_->addSubview(last);
  // The trailing copy of entry 0 also gets a card, so the weather card shows when the loop wraps.
  getImage(last, 0);

  // n + 2 pages wide, e.g. 3 entries at w 320 give 1600 points; the start offset w shows page 1,
  // the first real entry.
  scrollView_->setContentSize({w * (n + 2), h});
  addSubview(scrollView_);
  scrollView_->setContentOffset({w, 0});

  if (n > 1) {
    // Dots only for two or more entries; otherwise pageControl_ is null, and the timer and scroll
    // handlers return early.
    pageControl_ = std::make_shared<ui::PageControl>();
    pageControl_->setFrame({{0, h - 10}, {w, 8}});
    pageControl_->setBackgroundColor(Color::clear());
    pageControl_->setNumberOfPages(n);
    pageControl_->setCurrentPage(0);
    pageControl_->setEnabled(true);
    addSubview(pageControl_);
    // Tapping the dots turns the page through pageTurn.
    pageControl_->addTarget(
        weak,
        [weak](ui::Control&, const ui::Event*) {
          if (auto self = weak.lock()) self->pageTurn();
        },
        ui::ControlEvent::ValueChanged);
    if (ui::Application::shared().systemVersionAtLeast("7.0")) {
      pageControl_->setPageIndicatorTintColor(Color::rgba(230, 230, 230));
      pageControl_->setCurrentPageIndicatorTintColor(Color::rgba(0, 98, 173));
    }
    I7BackStyle::apply(pageControl_);
  } else {
    pageControl_.reset();
  }

  // Stop, then start, so a reload begins a fresh 5-second count; nsTimerStart alone would keep a
  // running timer.
  nsTimerStop();
  nsTimerStart();
}

// ---- turning ----

void UICustomImager::nsTimerStart() {
  // At most one timer: starting again while one runs does nothing.
  if (timer_) return;
  std::weak_ptr<UICustomImager> weak = sharedAs<UICustomImager>();
  timer_ = platform::base::RunLoop::main().schedule(kTurnInterval, true, [weak] {
    if (auto self = weak.lock()) self->scrollToNextPage();
  });
}

void UICustomImager::nsTimerStop() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void UICustomImager::scrollToNextPage() {
  int n = entryCount();
  if (n <= 1 || !pageControl_) return;
  // A two-entry banner turns once and then waits for the user to swipe back.
  if (n == 2) {
    if (onlyOneImg_ == 1) return;
    ++onlyOneImg_;
  }
  // Dot a is real page a + 1, so the next page is a + 2; from the last dot (a = n − 1) that is
  // page n + 1, the copy of entry 0, and nowPageNumber_ becomes n.
  int a = pageControl_->currentPage();
  showPage(a + 2, true);
  nowPageNumber_ = a + 1;
  getImage(pageView(a + 2), a + 1);
}

void UICustomImager::scrollViewDidEndScrollingAnimation(ui::ScrollView&) {
  int n = entryCount();
  // Acts only while the timer exists and there are at least two entries.
  if (!timer_ || n < 2) return;
  // The copy of the first entry is showing: jump to the real one unseen.
  if (nowPageNumber_ == n) showPage(1, false);
}

void UICustomImager::showPage(int page, bool animated) {
  if (!scrollView_) return;
  // Page p starts at x = width·p.
  scrollView_->setContentOffset({bounds().size.width * page, 0}, animated);
}

int UICustomImager::currentPageIndex() const {
  double w = bounds().size.width;
  if (!scrollView_ || w <= 0) return 0;
  // The page holding the view's centre: floor((x − w/2)/w) + 1. With w 320, x 470 gives
  // floor(0.97) + 1 = 1, and x 490 gives floor(1.03) + 1 = 2.
  return int(std::floor((scrollView_->contentOffset().x - w / 2) / w)) + 1;
}

std::shared_ptr<ui::View> UICustomImager::pageView(int page) const {
  if (!scrollView_) return nullptr;
  // Linear search by tag over the scroll view's direct subviews.
  for (const auto& view : scrollView_->subviews()) {
    if (view->tag() == kPageTag + page) return view;
  }
  return nullptr;
}

// ---- scrolling by the user ----

void UICustomImager::scrollViewDidScroll(ui::ScrollView&) {
  int n = entryCount();
  if (n < 2 || !pageControl_) return;
  I7BackStyle::setCurrentPageBypass(*pageControl_, pageControl_->currentPage());
  int p = currentPageIndex();
  // Page to dot: page 0, the lead copy, shows the last dot; page n + 1 shows the first; any other
  // page p shows dot p − 1.
  int dot = p <= 0 ? n - 1 : (p >= n + 1 ? 0 : p - 1);
  I7BackStyle::setCurrentPageBypass(*pageControl_, dot);
}

void UICustomImager::scrollViewWillBeginDragging(ui::ScrollView&) {
  // The timer stops while the finger is down; scrollViewDidEndDragging starts it again.
  if (entryCount() > 1) nsTimerStop();
}

// With one entry the timer was never stopped, and nsTimerStart then does nothing.
void UICustomImager::scrollViewDidEndDragging(ui::ScrollView&, bool) { nsTimerStart(); }

void UICustomImager::scrollViewDidEndDecelerating(ui::ScrollView&) { settleDots(); }

void UICustomImager::settleDots() {
  int n = entryCount();
  if (n < 2 || !pageControl_) return;
  int p = currentPageIndex();
  // Landed on the lead copy: jump to page n, the real last entry.
  if (p <= 0) {
    showPage(n, false);
    I7BackStyle::setCurrentPageBypass(*pageControl_, n - 1);
    getImage(pageView(n), n - 1);
  } else if (p >= n + 1) {
    showPage(1, false);
    I7BackStyle::setCurrentPageBypass(*pageControl_, 0);
  } else {
    I7BackStyle::setCurrentPageBypass(*pageControl_, p - 1);
    getImage(pageView(p), p - 1);
    // Back on the first entry: a two-entry banner may turn once more.
    if (p - 1 == 0 && n == 2) onlyOneImg_ = 0;
  }
}

void UICustomImager::pageTurn() {
  if (!pageControl_) return;
  // The page control has already moved its dot; show the matching real page a + 1 and restart the
  // timer, so the next automatic turn comes a full interval later.
  int a = pageControl_->currentPage();
  showPage(a + 1, false);
  getImage(pageView(a + 1), a);
  nsTimerStop();
  nsTimerStart();
}

// ---- taps and content ----

void UICustomImager::tapAction() {
  // The entry is chosen by the current dot; with no dots, as with one entry, it is entry 0.
  int index = pageControl_ ? pageControl_->currentPage() : 0;
  if (index < 0 || index >= entryCount()) return;
  if (!hasSender_ || !action_) return;
  auto sender = sender_.lock();
  if (!sender) return;
  // The sender is locked only to check that it still lives; the action gets the entry by reference
  // into entries_.
  action_((*entries_)[size_t(index)]);
}

bool UICustomImager::holdsWeatherCard(const ui::View& pageView) {
  for (const auto& view : pageView.subviews()) {
    if (view->tag() == kWeatherCardTag) return true;
  }
  return false;
}

void UICustomImager::getImage(const std::shared_ptr<ui::View>& pageView, int index) {
  // Nothing is added when the page is null, the index is not 0, or a card is already there, so
  // pages 1 and n + 1 each get at most one card.
  if (!pageView || index != 0 || holdsWeatherCard(*pageView)) return;
  // A null result, for a screen that is not built, leaves the placeholder showing.
  auto card = ScreenRegistry::shared().create("WeatherSecretary");
  if (!card) return;
  auto cardView = card->view();
  cardView->setTag(kWeatherCardTag);
  // The card fills the carousel's bounds in the page's coordinates.
  cardView->setFrame(bounds());
  pageView->addSubview(cardView);
  weatherCards_.push_back(std::move(card));
}
