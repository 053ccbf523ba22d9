#pragma once
// A row of segments with titles, one of them selected. A tap on another
// segment selects it and sends ValueChanged (a momentary control selects
// nothing lasting); setting the selection in code sends nothing.
#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/drawn_text.h"

namespace platform::ui {

class SegmentedControl : public Control {
 public:
  static constexpr int kNoSegment = -1;

  SegmentedControl() = default;
  explicit SegmentedControl(std::vector<std::string> titles);
  std::string className() const override { return "SegmentedControl"; }

  int numberOfSegments() const { return int(segments_.size()); }
  void insertSegment(const std::string& title, int index);
  void removeSegment(int index);
  void removeAllSegments();
  std::string titleForSegment(int index) const;
  void setTitle(const std::string& title, int index);
  bool isSegmentEnabled(int index) const;
  void setSegmentEnabled(bool enabled, int index);
  int selectedSegmentIndex() const { return selected_; }
  void setSelectedSegmentIndex(int index);
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool momentary) { momentary_ = momentary; }
  // The segment under a point in this view's coordinates, or kNoSegment.
  int segmentAt(platform::base::Point point) const;
  // A segment's title as it is drawn, in the middle of its segment.
  DrawnText drawnTitle(int index) const;

  platform::base::Size sizeThatFits(platform::base::Size size) const override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 protected:
  void endTracking(const Touch& touch, const Event& event) override;

 private:
  struct Segment {
    std::string title;
    bool enabled = true;
  };
  std::vector<Segment> segments_;
  int selected_ = kNoSegment;
  bool momentary_ = false;
};

}  // namespace platform::ui
