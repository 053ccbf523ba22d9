#pragma once
// The pull controls of a table: a header above the content that the user
// pulls down to reload a list, and a footer below it that the user pulls up
// to load the next page. The header fades in with the pull; the footer shows
// only while the content is pulled past its end. Pulled at least kPullDistance
// and let go, a control starts refreshing: it keeps itself in view (the
// table's inset on its edge grows by its height), reads "Loading..." and
// calls its action once. The owner calls endRefreshing when the reply has come.
//
// The scroll view's delegate is the owner's; the owner hands the control its
// scrollViewDidScroll, scrollViewWillEndDragging and scrollViewDidEndDragging. The control holds the
// scroll view it lies in weakly (it is one of its subviews). Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace platform::ui {
class Label;
class ScrollView;
}  // namespace platform::ui

class PullRefreshView : public platform::ui::View {
 public:
  enum class Edge { Top, Bottom };
  enum class State { Idle, Pulling, Ready, Refreshing };
  static constexpr double kHeight = 60;
  // How far past the edge the content must be pulled for a refresh.
  static constexpr double kPullDistance = 60;

  PullRefreshView(Edge edge, std::function<void()> action);
  ~PullRefreshView() override;
  std::string className() const override { return "PullRefreshView"; }

  // Lays the control along its edge of the content and lets the content be
  // pulled even when it is shorter than the view.
  void attachTo(const std::shared_ptr<platform::ui::ScrollView>& scrollView);

  void scrollViewDidScroll(platform::ui::ScrollView& scrollView);
  // A pull far enough comes to rest with the header in view, not back at the top.
  void scrollViewWillEndDragging(platform::ui::ScrollView& scrollView, platform::base::Point& targetContentOffset);
  void scrollViewDidEndDragging(platform::ui::ScrollView& scrollView);

  // Shows the control refreshing (the header scrolls itself into view) and calls the action.
  void beginRefreshing();
  // Back to rest: the inset it added goes, the content settles.
  void endRefreshing();
  bool isRefreshing() const { return state_ == State::Refreshing; }
  State state() const { return state_; }
  Edge edge() const { return edge_; }
  // The key the control shows now.
  const std::string& text() const { return text_; }

  // How far the content is pulled past this edge now (0 when it is not),
  // leaving out the inset the control adds while it refreshes.
  double pulledDistance(const platform::ui::ScrollView& scrollView) const;
  // The control's opacity for a pull: none at rest, full at kPullDistance.
  static double alphaForPull(double distance);

 private:
  void show(State state);
  void place(const platform::ui::ScrollView& scrollView);
  void setAddedInset(double inset);

  Edge edge_;
  std::function<void()> action_;
  State state_ = State::Idle;
  std::string text_;
  double addedInset_ = 0;
  std::weak_ptr<platform::ui::ScrollView> scrollView_;
  std::shared_ptr<platform::ui::Label> label_;
};
