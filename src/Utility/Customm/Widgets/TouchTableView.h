#pragma once
// A table that also reports its raw touches to a touch delegate, so that a
// screen can react to any touch on its list. The table's own handling runs
// first (scrolling and row selection keep working); then the delegate hears
// the same phase. The delegate is held weakly; without one the table is a
// plain table. Interface files name it "TouchTableView". Main thread only.
#include <memory>

#include "platform/ui/table_view.h"

class TouchTableView;

class TouchTableViewDelegate {
 public:
  virtual ~TouchTableViewDelegate() = default;
  virtual void tableViewTouchesBegan(TouchTableView&, const platform::ui::TouchSet&, const platform::ui::Event&) {}
  virtual void tableViewTouchesCancelled(TouchTableView&, const platform::ui::TouchSet&, const platform::ui::Event&) {}
  virtual void tableViewTouchesEnded(TouchTableView&, const platform::ui::TouchSet&, const platform::ui::Event&) {}
  virtual void tableViewTouchesMoved(TouchTableView&, const platform::ui::TouchSet&, const platform::ui::Event&) {}
};

class TouchTableView : public platform::ui::TableView {
 public:
  using TableView::TableView;
  std::string className() const override { return "TouchTableView"; }

  std::shared_ptr<TouchTableViewDelegate> touchDelegate() const { return touchDelegate_.lock(); }
  void setTouchDelegate(std::weak_ptr<TouchTableViewDelegate> delegate) { touchDelegate_ = std::move(delegate); }

  void touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  void touchesCancelled(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  void touchesEnded(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  void touchesMoved(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

 private:
  std::weak_ptr<TouchTableViewDelegate> touchDelegate_;
};
