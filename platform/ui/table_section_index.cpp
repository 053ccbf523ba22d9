/*
 * Lays its title labels out in equal rows centred in the strip, and maps touch points back to rows
 * with the same arithmetic. setTitles rebuilds one non-interactive label per title. During a touch
 * sequence, onTouchTitle runs only when the row under the first touch changes. lastTouched_ is
 * reset at the start and end of every sequence, so the next touch can report the same title again.
 */
#include "platform/ui/table_section_index.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/label.h"
#include "platform/ui/touch.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Point;

namespace {
constexpr double kLongestRow = 16;  // points per title when the strip is tall enough
}

TableSectionIndex::TableSectionIndex() { setBackgroundColor(Color::clear()); }

void TableSectionIndex::setTitles(std::vector<std::string> titles) {
  titles_ = std::move(titles);
  for (auto& label : labels_) label->removeFromSuperview();
  labels_.clear();
  for (const auto& title : titles_) {
    auto label = std::make_shared<Label>();
    label->setText(title);
    label->setFont(platform::render::Font::boldSystem(11));
    label->setTextColor(Color::rgba(4, 64, 245));
    label->setTextAlignment(platform::render::TextAlignment::Center);
    label->setUserInteractionEnabled(false);
    addSubview(label);
    labels_.push_back(std::move(label));
  }
  setNeedsLayout();
}

double TableSectionIndex::rowHeight() const {
  if (titles_.empty()) return 0;
  // Rows shrink to fit a short strip but never exceed 16 points. Twenty-six titles in 300 points
  // give about 11.5 points each, while 10 titles give 16.
  return std::min(kLongestRow, bounds().height() / double(titles_.size()));
}

// The titles sit in the middle of the strip, one row each.
void TableSectionIndex::layoutSubviews() {
  const double row = rowHeight();
  // Ten 16-point rows in a 300-point strip fill 160 points, so they start at y 70.
  const double top = (bounds().height() - row * double(labels_.size())) / 2;
  for (size_t i = 0; i < labels_.size(); ++i) labels_[i]->setFrame({0, top + row * double(i), bounds().width(), row});
}

int TableSectionIndex::titleIndexAt(Point point) const {
  const double row = rowHeight();
  // Without titles the row height is 0, and no point maps to a title.
  if (row <= 0) return -1;
  const double top = (bounds().height() - row * double(titles_.size())) / 2;
  // With top 70 and rows of 16, y 100 gives floor(30 / 16) = 1. Points above or below the block
  // give -1.
  const double at = std::floor((point.y - top) / row);
  if (at < 0 || at >= double(titles_.size())) return -1;
  return int(at);
}

void TableSectionIndex::touchAt(const TouchSet& touches) {
  if (touches.empty()) return;
  const int index = titleIndexAt(touches.front()->locationInView(this));
  // Points off the block, and repeats of the same row, report nothing. The last reported row is
  // kept.
  if (index < 0 || index == lastTouched_) return;
  lastTouched_ = index;
  if (onTouchTitle) onTouchTitle(index);
}

void TableSectionIndex::touchesBegan(const TouchSet& touches, const Event&) {
  lastTouched_ = -1;
  touchAt(touches);
}
void TableSectionIndex::touchesMoved(const TouchSet& touches, const Event&) { touchAt(touches); }
void TableSectionIndex::touchesEnded(const TouchSet&, const Event&) { lastTouched_ = -1; }
void TableSectionIndex::touchesCancelled(const TouchSet&, const Event&) { lastTouched_ = -1; }

}  // namespace platform::ui
