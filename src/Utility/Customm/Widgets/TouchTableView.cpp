/*
 * Passes each of the four touch phases to a weakly held touch delegate, after the base table view
 * has handled it. With no delegate, or one that is gone, the table handles the touches alone.
 */
#include "src/Utility/Customm/Widgets/TouchTableView.h"

using platform::ui::Event;
using platform::ui::TouchSet;

void TouchTableView::touchesBegan(const TouchSet& touches, const Event& event) {
  TableView::touchesBegan(touches, event);
  // The delegate is locked only for this call, so the table never keeps it alive.
  if (auto delegate = touchDelegate_.lock()) delegate->tableViewTouchesBegan(*this, touches, event);
}

void TouchTableView::touchesCancelled(const TouchSet& touches, const Event& event) {
  TableView::touchesCancelled(touches, event);
  if (auto delegate = touchDelegate_.lock()) delegate->tableViewTouchesCancelled(*this, touches, event);
}

void TouchTableView::touchesEnded(const TouchSet& touches, const Event& event) {
  TableView::touchesEnded(touches, event);
  if (auto delegate = touchDelegate_.lock()) delegate->tableViewTouchesEnded(*this, touches, event);
}

void TouchTableView::touchesMoved(const TouchSet& touches, const Event& event) {
  TableView::touchesMoved(touches, event);
  if (auto delegate = touchDelegate_.lock()) delegate->tableViewTouchesMoved(*this, touches, event);
}
