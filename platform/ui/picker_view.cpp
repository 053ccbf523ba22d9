/*
 * Implements a picker of side-by-side spinning wheels, one PickerWheel scroll view per component,
 * fed by a data source (counts) and a delegate (widths, heights, row views or titles, selection).
 * reloadAllComponents adds or removes wheels to match the component count, places them and reloads
 * each; the public queries call ensureLoaded first, so the data source is read lazily on first
 * use. Each wheel insets its content so any row can sit in the middle, keeps only rows in view as
 * subviews and recycles the rest, and snaps drags and taps to a row. When a wheel settles on a
 * different row it calls wheelSettled, which informs the delegate.
 */
#include "platform/ui/picker_view.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/render/canvas.h"
#include "platform/ui/label.h"
#include "platform/ui/nib_values.h"
#include "platform/ui/scroll_view.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Point;
using platform::base::Rect;
using platform::base::Size;

namespace {
// Used when the delegate is absent or answers a non-positive height.
constexpr double kDefaultRowHeight = 32;
constexpr double kComponentGap = 5;
// Colour of the two hairlines drawn around the middle row.
const Color kIndicator = Color::rgba(200, 199, 204);
}  // namespace

// One component's wheel: a scroll view whose rows stand one above the other,
// inset so that the first and the last row can reach the middle.
class PickerWheel : public ScrollView {
 public:
  // Holds the picker weakly, so a wheel never keeps its picker alive.
  PickerWheel(std::weak_ptr<PickerView> picker, int component) : picker_(std::move(picker)), component_(component) {
    setAlwaysBounceVertical(true);
    setShowsVerticalScrollIndicator(false);
    setShowsHorizontalScrollIndicator(false);
  }
  std::string className() const override { return "PickerWheel"; }

  int component() const { return component_; }
  int rows() const { return rows_; }
  double rowHeight() const { return rowHeight_; }
  // -1 marks a wheel with no rows.
  int selected() const { return rows_ > 0 ? selected_ : -1; }

  // Drops shown rows and both spare pools, since old views may show stale data; the selection is
  // clamped, so row 7 selected with 3 new rows becomes row 2.
  void reload(int rows, double rowHeight) {
    rows_ = std::max(0, rows);
    rowHeight_ = rowHeight > 0 ? rowHeight : kDefaultRowHeight;
    for (auto& [r, view] : shown_) view->removeFromSuperview();
    shown_.clear();
    spareViews_.clear();
    spareLabels_.clear();
    selected_ = std::clamp(selected_, 0, std::max(0, rows_ - 1));
    relayout();
  }

  // After a change of size or rows: the selected row back in the middle.
  void relayout() {
    // Insets top and bottom by half the leftover height; e.g. a 216-high wheel with 32-point rows
    // gets 92, so row 0 sits in the middle at offset -92.
    double inset = middleInset();
    setContentInset({inset, 0, inset, 0});
    setContentSize({bounds().width(), rows_ * rowHeight_});
    for (auto& [r, view] : shown_) place(*view, r);
    // Re-centres on the selected row, then fills rows newly in view.
    setContentOffset(offsetForRow(selected_));
    tile();
  }

  void select(int row, bool animated) {
    if (rows_ == 0) return;
    // selected_ is set before scrolling, so a later scrollingDidStop at this row sees no change
    // and does not call the delegate.
    selected_ = std::clamp(row, 0, rows_ - 1);
    Point target = offsetForRow(selected_);
    if (animated) setContentOffset(target, true);
    else setContentOffset(target);
  }

  std::shared_ptr<View> shownRow(int row) const {
    auto it = shown_.find(row);
    return it == shown_.end() ? nullptr : it->second;
  }

  // A tap brings the row under the finger to the middle; a finger that
  // stopped the wheel between rows lets it settle on the nearest.
  void touchesEnded(const TouchSet& touches, const Event&) override {
    // A drag is left to restingOffsetForDragEnd; an empty wheel has nothing to select.
    if (touches.empty() || rows_ == 0 || isDragging()) return;
    double y = touches.front()->locationInView(this).y;
    // The code treats y as a content position: y 100 with 32-point rows gives row 3.
    int row = std::clamp(int(std::floor(y / rowHeight_)), 0, rows_ - 1);
    Point target = offsetForRow(row);
    // At the target no scroll runs, so settling is reported directly.
    if (target == contentOffset()) scrollingDidStop();
    else setContentOffset(target, true);
  }
  // Began, moved and cancelled do nothing in the wheel itself; only the end is handled.
  void touchesBegan(const TouchSet&, const Event&) override {}
  void touchesMoved(const TouchSet&, const Event&) override {}
  void touchesCancelled(const TouchSet&, const Event&) override {}

 protected:
  // Each content offset change re-tiles, so rows appear and are recycled as the wheel turns.
  void contentOffsetDidChange() override { tile(); }

  // The proposed resting offset is replaced by the offset of the nearest row.
  Point restingOffsetForDragEnd(Point, Point proposed) override { return offsetForRow(rowNearest(proposed.y)); }

  void scrollingDidStop() override {
    if (rows_ == 0) return;
    int row = rowNearest(contentOffset().y);
    // The delegate hears only of a row different from selected_.
    if (row == selected_) return;
    selected_ = row;
    // With the picker gone the selection changes without notice.
    if (auto picker = picker_.lock()) picker->wheelSettled(*this, row);
  }

 private:
  // Never negative: a wheel shorter than one row gets no inset.
  double middleInset() const { return std::max(0.0, (bounds().height() - rowHeight_) / 2); }
  Point offsetForRow(int row) const { return {0, row * rowHeight_ - middleInset()}; }
  int rowNearest(double offsetY) const {
    // Inverse of offsetForRow, rounded and clamped; e.g. offset -80 with inset 92 and 32-point
    // rows gives 12 / 32 = 0.375, row 0.
    return std::clamp(int(std::lround((offsetY + middleInset()) / rowHeight_)), 0, std::max(0, rows_ - 1));
  }

  void place(View& view, int row) {
    double w = bounds().width();
    double vw = view.frame().width();
    // A view with no width or wider than the wheel is stretched to the wheel's width; narrower
    // views are centred.
    if (vw <= 0 || vw > w) vw = w;
    view.setFrame({(w - vw) / 2, row * rowHeight_, vw, rowHeight_});
  }

  void tile() {
    auto picker = picker_.lock();
    // Without a picker there is no delegate to ask, so nothing is tiled.
    if (!picker || rows_ == 0) return;
    Rect seen = bounds();
    // Rows overlapped by bounds(); e.g. minY 40 and maxY 240 with 32-point rows give rows 1 to 7.
    int first = std::max(0, int(std::floor(seen.minY() / rowHeight_)));
    int last = std::min(rows_ - 1, int(std::ceil(seen.maxY() / rowHeight_)) - 1);
    for (auto it = shown_.begin(); it != shown_.end();) {
      if (it->first >= first && it->first <= last) {
        ++it;
        continue;
      }
      it->second->removeFromSuperview();
      // Default labels and delegate views go to separate pools, so each is reused only as its own
      // kind.
      if (auto label = std::dynamic_pointer_cast<RowLabel>(it->second)) spareLabels_.push_back(label);
      else spareViews_.push_back(it->second);
      it = shown_.erase(it);
    }
    auto d = picker->delegate();
    for (int r = first; r <= last; ++r) {
      if (shown_.count(r)) continue;
      std::shared_ptr<View> view;
      if (d) {
        std::shared_ptr<View> reusing;
        // A spare delegate view is offered for reuse; the delegate may return it, another view, or
        // null for the default label.
        if (!spareViews_.empty()) {
          reusing = spareViews_.back();
          spareViews_.pop_back();
        }
        view = d->viewForRow(*picker, r, component_, reusing);
      }
      if (!view) {
        std::shared_ptr<RowLabel> label;
        if (!spareLabels_.empty()) {
          label = spareLabels_.back();
          spareLabels_.pop_back();
        } else {
          label = std::make_shared<RowLabel>();
          label->setFont(platform::render::Font::system(20));
          label->setTextAlignment(platform::render::TextAlignment::Center);
        }
        // Without a delegate the label text is empty.
        label->setText(d ? d->titleForRow(*picker, r, component_) : "");
        // Full width, so place keeps the label at the wheel's width.
        label->setFrame({0, 0, bounds().width(), rowHeight_});
        view = label;
      }
      place(*view, r);
      addSubview(view);
      shown_[r] = view;
    }
  }

  // The label a row shows when the delegate gives no view of its own.
  class RowLabel : public Label {
   public:
    std::string className() const override { return "PickerRowLabel"; }
  };

  std::weak_ptr<PickerView> picker_;
  int component_;
  int rows_ = 0;
  double rowHeight_ = kDefaultRowHeight;
  int selected_ = 0;
  // Rows currently shown as subviews, by row index.
  std::map<int, std::shared_ptr<View>> shown_;
  std::vector<std::shared_ptr<View>> spareViews_;
  std::vector<std::shared_ptr<RowLabel>> spareLabels_;
};

// ---- Picker

PickerView::PickerView() = default;
PickerView::~PickerView() = default;

// Only marks the picker unloaded; wheels are rebuilt on the next ensureLoaded, e.g. from
// layoutSubviews.
void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  loaded_ = false;
  setNeedsLayout();
}

void PickerView::setDelegate(std::weak_ptr<PickerViewDelegate> delegate) {
  delegate_ = std::move(delegate);
  // A new delegate can change widths, heights and row views, so a loaded picker reloads at once.
  if (loaded_) reloadAllComponents();
}

void PickerView::setShowsSelectionIndicator(bool shows) {
  showsSelectionIndicator_ = shows;
  setNeedsDisplay();
}

void PickerView::ensureLoaded() {
  if (!loaded_) reloadAllComponents();
}

void PickerView::reloadAllComponents() {
  // Wheels need a shared pointer to the picker, so nothing happens while it is not owned by a
  // shared_ptr, e.g. in its constructor.
  auto self = sharedAs<PickerView>();
  if (!self) return;
  // Set first, so that ensureLoaded inside reloadComponent does not come back here.
  loaded_ = true;
  auto source = dataSource();
  // Negative counts from the data source become 0.
  int count = source ? std::max(0, source->numberOfComponentsInPickerView(*this)) : 0;
  // Surplus wheels go from the end; remaining wheels keep their index and selection.
  while (int(wheels_.size()) > count) {
    wheels_.back()->removeFromSuperview();
    wheels_.pop_back();
  }
  while (int(wheels_.size()) < count) {
    auto wheel = std::make_shared<PickerWheel>(self, int(wheels_.size()));
    addSubview(wheel);
    wheels_.push_back(wheel);
  }
  // Placing first gives each wheel its frame, so reload centres rows in the real height.
  placeWheels();
  for (int c = 0; c < count; ++c) reloadComponent(c);
}

void PickerView::reloadComponent(int component) {
  ensureLoaded();
  if (component < 0 || component >= int(wheels_.size())) return;
  auto source = dataSource();
  auto d = delegate();
  int rows = source ? source->numberOfRowsInComponent(*this, component) : 0;
  // The wheel replaces any non-positive height with kDefaultRowHeight.
  double height = d ? d->rowHeightForComponent(*this, component) : kPickerViewAutomaticDimension;
  wheels_[size_t(component)]->reload(rows, height);
}

// Components side by side, centred; those without a width share what is left.
void PickerView::placeWheels() {
  if (wheels_.empty()) return;
  auto d = delegate();
  Rect b = bounds();
  size_t n = wheels_.size();
  std::vector<double> widths(n, -1);
  double fixed = 0;
  int open = 0;
  for (size_t c = 0; c < n; ++c) {
    double w = d ? d->widthForComponent(*this, int(c)) : kPickerViewAutomaticDimension;
    // Positive widths are fixed; any other answer leaves the component open to share what is left.
    if (w > 0) {
      widths[c] = w;
      fixed += w;
    } else {
      ++open;
    }
  }
  double gaps = kComponentGap * double(n - 1);
  // E.g. 320 wide, 3 wheels, one fixed at 100: gaps 10, so each open wheel gets (320 - 10 - 100) /
  // 2 = 105.
  double share = open > 0 ? std::max(0.0, (b.width() - gaps - fixed) / open) : 0;
  double total = gaps;
  for (auto& w : widths) {
    if (w < 0) w = share;
    total += w;
  }
  // Centres the whole group; fixed widths wider than the bounds make x negative.
  double x = (b.width() - total) / 2;
  for (size_t c = 0; c < n; ++c) {
    auto& wheel = wheels_[c];
    Rect frame{x, 0, widths[c], b.height()};
    // Only a real frame change re-centres the wheel, so repeated layout passes leave a turning
    // wheel alone.
    if (wheel->frame() != frame) {
      wheel->setFrame(frame);
      wheel->relayout();
    }
    x += widths[c] + kComponentGap;
  }
}

void PickerView::layoutSubviews() {
  ensureLoaded();
  placeWheels();
  View::layoutSubviews();
}

int PickerView::numberOfComponents() {
  ensureLoaded();
  return int(wheels_.size());
}

int PickerView::numberOfRowsInComponent(int component) {
  ensureLoaded();
  return component >= 0 && component < int(wheels_.size()) ? wheels_[size_t(component)]->rows() : 0;
}

Size PickerView::rowSizeForComponent(int component) {
  ensureLoaded();
  if (component < 0 || component >= int(wheels_.size())) return {};
  auto& wheel = wheels_[size_t(component)];
  return {wheel->bounds().width(), wheel->rowHeight()};
}

int PickerView::selectedRowInComponent(int component) {
  ensureLoaded();
  return component >= 0 && component < int(wheels_.size()) ? wheels_[size_t(component)]->selected() : -1;
}

void PickerView::selectRow(int row, int component, bool animated) {
  ensureLoaded();
  if (component < 0 || component >= int(wheels_.size())) return;
  wheels_[size_t(component)]->select(row, animated);
}

std::shared_ptr<View> PickerView::viewForRow(int row, int component) {
  ensureLoaded();
  if (component < 0 || component >= int(wheels_.size())) return nullptr;
  return wheels_[size_t(component)]->shownRow(row);
}

std::shared_ptr<View> PickerView::wheel(int component) {
  ensureLoaded();
  if (component < 0 || component >= int(wheels_.size())) return nullptr;
  return wheels_[size_t(component)];
}

void PickerView::wheelSettled(PickerWheel& wheel, int row) {
  // Keeps the picker alive while the delegate runs, even if the delegate releases it.
  auto keep = sharedAs<PickerView>();
  if (auto d = delegate()) d->didSelectRow(*this, row, wheel.component());
}

void PickerView::draw(platform::render::Canvas& canvas, const Rect&) {
  if (!showsSelectionIndicator_ || wheels_.empty()) return;
  Rect b = bounds();
  double rh = wheels_.front()->rowHeight();
  // The hairlines use the first wheel's row height, centred vertically; e.g. 216 high with
  // 32-point rows puts them at 92 and 123.5.
  double top = (b.height() - rh) / 2;
  canvas.fillRect({0, top, b.width(), 0.5}, kIndicator);
  canvas.fillRect({0, top + rh - 0.5, b.width(), 0.5}, kIndicator);
}

PropertyResult PickerView::applyProperty(const std::string& key, const platform::base::Record& value) {
  if (key == "showsSelectionIndicator") {
    auto b = nibvalue::flag(value);
    if (!b) return PropertyResult::Invalid;
    setShowsSelectionIndicator(*b);
    return PropertyResult::Applied;
  }
  return View::applyProperty(key, value);
}

}  // namespace platform::ui
