/*
 * Drives a pull-to-refresh control for one edge of a scroll view. The owner forwards the scroll
 * callbacks, which measure how far the content is pulled past that edge, fade the control in, and
 * move it through Idle, Pulling and Ready while the user drags. Letting go at kPullDistance or
 * more calls beginRefreshing, which enlarges the scroll view's inset on that edge and runs the
 * action; endRefreshing takes that inset back out. addedInset_ records the enlargement, and
 * pulledDistance subtracts it so that a refresh in progress does not count as a pull.
 */
#include "src/Utility/Customm/Widgets/PullRefreshView.h"

#include <algorithm>

#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/scroll_view.h"

using platform::base::Color;

namespace {

// Picks the localization key for an edge and state; Idle and Pulling share the pull prompt.
const char* keyFor(PullRefreshView::Edge edge, PullRefreshView::State state) {
  const bool top = edge == PullRefreshView::Edge::Top;
  switch (state) {
    case PullRefreshView::State::Ready:
      return top ? "Release to refresh" : "Release to load more";
    case PullRefreshView::State::Refreshing:
      return "Loading...";
    default:
      return top ? "Pull down to refresh" : "Pull up to load more";
  }
}

}  // namespace

PullRefreshView::PullRefreshView(Edge edge, std::function<void()> action) : edge_(edge), action_(std::move(action)) {
  setBackgroundColor(Color::clear());
  label_ = std::make_shared<platform::ui::Label>();
  label_->setFont(platform::render::Font::system(14));
  label_->setTextColor(Color::rgba(132, 132, 132));
  label_->setTextAlignment(platform::render::TextAlignment::Center);
  label_->setBackgroundColor(Color::clear());
  show(State::Idle);
  // Invisible until a pull raises the alpha.
  setAlpha(0);
}

PullRefreshView::~PullRefreshView() = default;

void PullRefreshView::attachTo(const std::shared_ptr<platform::ui::ScrollView>& scrollView) {
  if (!scrollView) return;
  scrollView_ = scrollView;
  if (!label_->superview()) addSubview(label_);
  scrollView->setAlwaysBounceVertical(true);
  scrollView->addSubview(sharedAs<View>());
  place(*scrollView);
}

void PullRefreshView::place(const platform::ui::ScrollView& scrollView) {
  const auto bounds = scrollView.bounds();
  // The footer follows the end of the content, or of the view when the content is shorter.
  const double y = edge_ == Edge::Top ? -kHeight : std::max(scrollView.contentSize().height, bounds.height());
  setFrame({0, y, bounds.width(), kHeight});
  label_->setFrame({0, 0, bounds.width(), kHeight});
}

double PullRefreshView::pulledDistance(const platform::ui::ScrollView& scrollView) const {
  const auto inset = scrollView.contentInset();
  const double offset = scrollView.contentOffset().y;
  // Example: inset.top 64, nothing added, offset -130 gives 130 - 64 = 66, which is past
  // kPullDistance.
  if (edge_ == Edge::Top) return std::max(0.0, -offset - (inset.top - addedInset_));
  const double height = scrollView.bounds().height();
  const double end = std::max(scrollView.contentSize().height + inset.bottom - addedInset_, height);
  // Example: content 1000, view 600, no bottom inset and offset 470 give 470 + 600 - 1000 = 70.
  return std::max(0.0, offset + height - end);
}

double PullRefreshView::alphaForPull(double distance) { return std::clamp(distance / kPullDistance, 0.0, 1.0); }

void PullRefreshView::scrollViewDidScroll(platform::ui::ScrollView& scrollView) {
  place(scrollView);
  // While refreshing, the label, alpha and state stay fixed; only the frame follows the content.
  if (state_ == State::Refreshing) return;
  const double pulled = pulledDistance(scrollView);
  setAlpha(alphaForPull(pulled));
  // The state changes only during a drag, so the deceleration after release does not change the
  // text.
  if (scrollView.isDragging()) show(pulled >= kPullDistance ? State::Ready : pulled > 0 ? State::Pulling : State::Idle);
}

void PullRefreshView::scrollViewWillEndDragging(platform::ui::ScrollView& scrollView,
                                                platform::base::Point& targetContentOffset) {
  if (edge_ != Edge::Top || state_ == State::Refreshing || pulledDistance(scrollView) < kPullDistance) return;
  targetContentOffset.y = scrollView.minContentOffset().y - kHeight;
}

void PullRefreshView::scrollViewDidEndDragging(platform::ui::ScrollView& scrollView) {
  if (state_ == State::Refreshing) return;
  if (pulledDistance(scrollView) >= kPullDistance)
    beginRefreshing();
  else
    show(State::Idle);
}

void PullRefreshView::beginRefreshing() {
  if (state_ == State::Refreshing) return;
  show(State::Refreshing);
  setAlpha(1);
  setAddedInset(kHeight);
  if (auto scrollView = scrollView_.lock()) {
    place(*scrollView);
    // The header brings itself into view; the footer stays where the pull left it.
    if (edge_ == Edge::Top && scrollView->contentOffset().y > scrollView->minContentOffset().y)
      scrollView->setContentOffset(scrollView->minContentOffset(), true);
  }
  // The action may end the refresh at once (nothing to do): it runs last.
  if (action_) action_();
}

void PullRefreshView::endRefreshing() {
  if (state_ != State::Refreshing) return;
  show(State::Idle);
  setAlpha(0);
  setAddedInset(0);
  auto scrollView = scrollView_.lock();
  // During a drag the user's finger keeps the offset, so nothing is moved.
  if (!scrollView || scrollView->isDragging()) return;
  // Settle inside the range the content rests in now. The header's own slide
  // into view may still be on its way when the reply comes: setting the
  // offset ends it here, else it would come to rest with the header shown.
  const auto offset = scrollView->contentOffset();
  // Example: offset -124, with a minimum of -64 once the inset is gone, settles at -64.
  const double y = std::clamp(offset.y, scrollView->minContentOffset().y, scrollView->maxContentOffset().y);
  if (y != offset.y || edge_ == Edge::Top) scrollView->setContentOffset({offset.x, y}, true);
  place(*scrollView);
}

void PullRefreshView::show(State state) {
  state_ = state;
  // text_ keeps the key, not the localized words, for text().
  text_ = keyFor(edge_, state);
  label_->setText(platform::ui::localized(text_));
}

void PullRefreshView::setAddedInset(double inset) {
  auto scrollView = scrollView_.lock();
  if (!scrollView || inset == addedInset_) return;
  auto insets = scrollView->contentInset();
  (edge_ == Edge::Top ? insets.top : insets.bottom) += inset - addedInset_;
  addedInset_ = inset;
  scrollView->setContentInset(insets);
}
