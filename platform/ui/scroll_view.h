#pragma once
// A view that shows a larger content through its bounds: the content offset
// is the bounds' origin. A finger drags the content through the view's own pan
// recogniser (a tap on a subview still reaches it; a drag scrolls and cancels
// the subview's touch). Past an edge the content follows the finger at a
// falling rate (rubber band) and springs back when the finger lifts; a fling
// decelerates; with paging the content settles on a whole page. Springs,
// deceleration and animated offsets run on the main loop's clock, so a
// VirtualClock's advance() finishes them. Main thread only.
//
// The delegate is held weakly and hears, for a drag: willBeginDragging,
// didScroll…, didEndDragging(willDecelerate), then, when the content moves on
// by itself, willBeginDecelerating, didScroll…, didEndDecelerating.
// setContentOffset(animated) and scrollRectToVisible(animated) end with
// didEndScrollingAnimation.
#include <memory>

#include "platform/base/geometry.h"
#include "platform/base/run_loop.h"
#include "platform/ui/view.h"

namespace platform::ui {

class ScrollView;
class PanGestureRecognizer;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  // The finger lifts; targetContentOffset is where the content will come to
  // rest, and the delegate may move it.
  virtual void scrollViewWillEndDragging(ScrollView&, platform::base::Point /*velocity*/,
                                         platform::base::Point& /*targetContentOffset*/) {}
  virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

class ScrollView : public View {
 public:
  ScrollView();
  ~ScrollView() override;
  std::string className() const override { return "ScrollView"; }

  platform::base::Size contentSize() const { return contentSize_; }
  void setContentSize(platform::base::Size size);
  platform::base::Point contentOffset() const { return bounds().origin; }
  // Stops any motion and moves the content at once (no clamping: code may
  // place it anywhere, as a finger past an edge does).
  void setContentOffset(platform::base::Point offset);
  // Animated: the content slides there over 0.3 s, then didEndScrollingAnimation.
  void setContentOffset(platform::base::Point offset, bool animated);
  platform::base::EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(const platform::base::EdgeInsets& inset);
  // The range the content rests in: from the top-left inset to where the
  // bottom-right of the content (plus its inset) meets the view's edge.
  platform::base::Point minContentOffset() const;
  platform::base::Point maxContentOffset() const;
  // Scrolls as little as needed for rect (in content coordinates) to be seen.
  void scrollRectToVisible(const platform::base::Rect& rect, bool animated);

  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled);
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
  bool bounces() const { return bounces_; }
  void setBounces(bool bounces) { bounces_ = bounces; }
  // Drag along an axis even when the content fits (with bounces on).
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool b) { alwaysBounceVertical_ = b; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool b) { alwaysBounceHorizontal_ = b; }
  bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
  void setShowsHorizontalScrollIndicator(bool shows);
  bool showsVerticalScrollIndicator() const { return showsVertical_; }
  void setShowsVerticalScrollIndicator(bool shows);
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool scrolls) { scrollsToTop_ = scrolls; }

  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

  // A finger is moving the content.
  bool isDragging() const { return dragging_; }
  // The content moves on by itself after a drag (fling, spring back, paging).
  bool isDecelerating() const { return motion_ == Motion::Decelerating; }
  // Any motion the clock drives: deceleration or an animated offset.
  bool isScrollingByItself() const { return motion_ != Motion::None; }
  // The recogniser that drags the content (others may wait for it or test its state).
  std::shared_ptr<PanGestureRecognizer> panGestureRecognizer() const;

  // The pan begins only along an axis the content can move on; another
  // recogniser that hits this view begins as usual.
  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 protected:
  // Called after every change of the offset, before the delegate's didScroll
  // (tables and collections place their cells here).
  virtual void contentOffsetDidChange() {}
  void didMoveToSuperview() override;
  // Where a drag that ends with velocity (content points per second) comes to
  // rest; proposed is the fling's natural end, clamped to the range. Picker
  // wheels override it to land on a row.
  virtual platform::base::Point restingOffsetForDragEnd(platform::base::Point velocity,
                                                        platform::base::Point proposed);
  // A drag began or ended (after the delegate has heard of it).
  virtual void dragDidBegin() {}
  virtual void scrollingDidStop() {}
  // The same as a drag's end: the content moves (animated, decelerating) to offset.
  void settleAt(platform::base::Point offset);
  bool canScrollHorizontally() const;
  bool canScrollVertically() const;

 private:
  enum class Motion { None, Decelerating, Animating };
  friend class ScrollPanRecognizer;

  void ensurePan() const;
  void onPan();
  void touchDownDuringMotion();
  void applyOffset(platform::base::Point offset);
  void startMotion(Motion kind, platform::base::Point target, double duration);
  void tick();
  void finishMotion();
  void stopMotion();
  void updateIndicators();
  platform::base::Point clamp(platform::base::Point offset) const;
  platform::base::Point rubberBand(platform::base::Point raw) const;

  std::shared_ptr<PanGestureRecognizer> pan_;
  std::weak_ptr<ScrollViewDelegate> delegate_;
  platform::base::Size contentSize_;
  platform::base::EdgeInsets contentInset_;
  bool scrollEnabled_ = true;
  bool pagingEnabled_ = false;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  bool alwaysBounceHorizontal_ = false;
  bool showsHorizontal_ = true;
  bool showsVertical_ = true;
  bool scrollsToTop_ = true;
  bool dragging_ = false;
  platform::base::Point dragStartOffset_;
  double lastDragMoveTime_ = 0;

  Motion motion_ = Motion::None;
  platform::base::Point motionFrom_;
  platform::base::Point motionTo_;
  double motionStart_ = 0;
  double motionDuration_ = 0;
  platform::base::TimerRef ticker_;
  platform::base::TimerRef endTimer_;
  std::shared_ptr<View> horizontalIndicator_;
  std::shared_ptr<View> verticalIndicator_;
};

}  // namespace platform::ui
