#pragma once
// A table's section index: a narrow strip of titles ("A" … "Z") along the
// table's right edge that stays in sight while the rows scroll. A touch on a
// title, or a finger sliding over the strip, reports that title's position
// once each time it changes. The table makes and places it; the table's data
// source gives the titles and says which section a title goes to.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

class Label;

class TableSectionIndex : public View {
 public:
  static constexpr double kWidth = 20;

  TableSectionIndex();
  std::string className() const override { return "TableSectionIndex"; }

  const std::vector<std::string>& titles() const { return titles_; }
  void setTitles(std::vector<std::string> titles);
  // The title at a point of this view, or -1 when there is none.
  int titleIndexAt(platform::base::Point point) const;
  // Runs on the main thread with the touched title's position.
  std::function<void(int index)> onTouchTitle;

  void layoutSubviews() override;
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;

 private:
  double rowHeight() const;
  void touchAt(const TouchSet& touches);

  std::vector<std::string> titles_;
  std::vector<std::shared_ptr<Label>> labels_;
  int lastTouched_ = -1;
};

}  // namespace platform::ui
