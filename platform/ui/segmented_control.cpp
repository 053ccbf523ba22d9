/*
 * Keeps an ordered list of titled segments and one selected index, and splits the bounds into
 * equal columns, one per segment. List edits shift or clear the selection so it stays on the same
 * segment. segmentAt maps a point to a column, endTracking turns a finished touch into a selection
 * and a ValueChanged action, and draw and drawnTitle share the column geometry.
 */
#include "platform/ui/segmented_control.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/render/canvas.h"
#include "platform/render/text_layout.h"
#include "platform/ui/nib_values.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Rect;

SegmentedControl::SegmentedControl(std::vector<std::string> titles) {
  for (auto& t : titles) segments_.push_back({t, true});
}

// A clamped index appends or prepends. A selection at or after it moves up one, so selected 2 with
// an insert at 1 gives 3.
void SegmentedControl::insertSegment(const std::string& title, int index) {
  index = std::clamp(index, 0, numberOfSegments());
  segments_.insert(segments_.begin() + index, {title, true});
  if (selected_ >= index) ++selected_;
  setNeedsDisplay();
}

void SegmentedControl::removeSegment(int index) {
  if (index < 0 || index >= numberOfSegments()) return;
  segments_.erase(segments_.begin() + index);
  // Removing the selected segment leaves nothing selected; a later selection moves down one.
  if (selected_ == index) selected_ = kNoSegment;
  else if (selected_ > index) --selected_;
  setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
  segments_.clear();
  selected_ = kNoSegment;
  setNeedsDisplay();
}

std::string SegmentedControl::titleForSegment(int index) const {
  return index >= 0 && index < numberOfSegments() ? segments_[size_t(index)].title : "";
}

void SegmentedControl::setTitle(const std::string& title, int index) {
  if (index >= 0 && index < numberOfSegments()) segments_[size_t(index)].title = title;
  setNeedsDisplay();
}

bool SegmentedControl::isSegmentEnabled(int index) const {
  return index >= 0 && index < numberOfSegments() && segments_[size_t(index)].enabled;
}

void SegmentedControl::setSegmentEnabled(bool enabled, int index) {
  if (index >= 0 && index < numberOfSegments()) segments_[size_t(index)].enabled = enabled;
  setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
  selected_ = index >= 0 && index < numberOfSegments() ? index : kNoSegment;
  setNeedsDisplay();
}

int SegmentedControl::segmentAt(platform::base::Point p) const {
  if (segments_.empty() || !bounds().contains(p)) return kNoSegment;
  // Columns are equal: 300 points wide with 3 segments gives w = 100, and x = 250 lands in segment
  // 2. The clamp keeps the far edge inside the last segment.
  double w = bounds().width() / double(segments_.size());
  return std::clamp(int((p.x - bounds().x()) / w), 0, numberOfSegments() - 1);
}

void SegmentedControl::endTracking(const Touch& touch, const Event& event) {
  int i = segmentAt(touch.locationInView(this));
  if (i == kNoSegment || !isSegmentEnabled(i)) return;
  // A momentary control reports the tap but leaves the selection unchanged. Otherwise a tap on the
  // already-selected segment sends nothing.
  if (momentary_) {
    sendActions(ControlEvent::ValueChanged, &event);
    return;
  }
  if (i == selected_) return;
  selected_ = i;
  setNeedsDisplay();
  sendActions(ControlEvent::ValueChanged, &event);
}

platform::base::Size SegmentedControl::sizeThatFits(platform::base::Size) const {
  double widest = 0;
  for (auto& s : segments_)
    widest = std::max(widest, platform::render::measureText(s.title, platform::render::Font::system(13)).width);
  // The size passed in is ignored. Every segment is as wide as the widest title plus 20, so a
  // widest title of 60 with 3 segments gives 240 by 29.
  return {(widest + 20) * double(segments_.size()), 29};
}

void SegmentedControl::draw(platform::render::Canvas& canvas, const Rect&) {
  // Insetting by half a point keeps the 1-point outline inside the bounds.
  Rect b = bounds().insetBy(0.5, 0.5);
  Color tint = isEnabled() ? tintColor() : Color::white(0.7);
  canvas.fillRoundedRect(b, 4, Color::white());
  if (segments_.empty()) {
    canvas.strokeRoundedRect(b, 4, tint, 1);
    return;
  }
  double w = b.width() / double(segments_.size());
  for (size_t i = 0; i < segments_.size(); ++i) {
    Rect seg{b.x() + w * double(i), b.y(), w, b.height()};
    bool on = int(i) == selected_;
    if (on) {
      canvas.save();
      // Clipping to the rounded outline rounds the outer corners of a selected first or last
      // segment.
      canvas.clipRoundedRect(b, 4);
      canvas.fillRect(seg, tint);
      canvas.restore();
    }
    if (i > 0) canvas.strokeLine({seg.x(), seg.y()}, {seg.x(), seg.maxY()}, tint, 1);
    const auto title = drawnTitle(int(i));
    title.layout.draw(canvas, title.origin);
  }
  canvas.strokeRoundedRect(b, 4, tint, 1);
}

DrawnText SegmentedControl::drawnTitle(int index) const {
  const Rect b = bounds().insetBy(0.5, 0.5);
  // An out-of-range index is clamped to the nearest segment, and an empty control yields an empty
  // title across the whole width.
  const size_t i = size_t(std::clamp(index, 0, std::max(0, numberOfSegments() - 1)));
  const std::string title = i < segments_.size() ? segments_[i].title : "";
  const double w = segments_.empty() ? b.width() : b.width() / double(segments_.size());
  const Rect seg{b.x() + w * double(i), b.y(), w, b.height()};
  const Color tint = isEnabled() ? tintColor() : Color::white(0.7);
  const bool on = int(i) == selected_;
  // A selected title is white on the tint fill and a disabled segment is grey; a disabled control
  // greys the tint, so its other titles are grey too.
  const Color color = on ? Color::white() : (i < segments_.size() && segments_[i].enabled ? tint : Color::white(0.7));
  const auto font = platform::render::Font::system(13);
  platform::render::TextLayout t(title, font, color, w - 8, 1, platform::render::TextAlignment::Center,
                                 platform::render::LineBreak::TruncateTail);
  const double top = seg.midY() - t.size().height / 2;
  return {title, font, std::move(t), platform::render::TextAlignment::Center, {seg.x() + 4, top}, seg.insetBy(4, 0)};
}

PropertyResult SegmentedControl::applyProperty(const std::string& key, const platform::base::Record& value) {
  if (key == "segments") {
    if (!value.is_array()) return PropertyResult::Invalid;
    // The list is cleared first, so this drops the selection. An element that is not text returns
    // Invalid with only the earlier titles kept.
    removeAllSegments();
    for (auto& v : value) {
      auto t = nibvalue::text(v);
      if (!t) return PropertyResult::Invalid;
      insertSegment(*t, numberOfSegments());
    }
    return PropertyResult::Applied;
  }
  if (key == "selectedSegmentIndex") {
    auto n = nibvalue::number(value);
    if (!n) return PropertyResult::Invalid;
    setSelectedSegmentIndex(int(*n));
    return PropertyResult::Applied;
  }
  if (key == "momentary") {
    auto b = nibvalue::flag(value);
    if (!b) return PropertyResult::Invalid;
    setMomentary(*b);
    return PropertyResult::Applied;
  }
  return Control::applyProperty(key, value);
}

}  // namespace platform::ui
