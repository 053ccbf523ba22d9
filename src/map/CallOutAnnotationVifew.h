#pragma once
// The bubble over a selected place of a point map: a white panel with rounded
// corners and a pointer at the middle of its bottom edge, standing on the
// place's CalloutMapAnnotation. The screen puts its card for the place into
// contentView, which is 15 pt (the pointer's height) shorter than the bubble
// so that the card never covers the pointer. It stands over every pin of the
// map (those of a route drawn after it too). Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/map/annotation.h"

class CallOutAnnotationVifew : public platform::map::AnnotationView {
 public:
  static constexpr double kArrowHeight = 15;
  static constexpr double kCornerRadius = 6;

  // The bubble with its content view: what the point maps make.
  static std::shared_ptr<CallOutAnnotationVifew> create(std::shared_ptr<platform::map::Annotation> annotation,
                                                        std::string reuseIdentifier, const platform::base::Rect& frame);
  // Without its content view until one is set (create sets it).
  CallOutAnnotationVifew(std::shared_ptr<platform::map::Annotation> annotation, std::string reuseIdentifier,
                         const platform::base::Rect& frame);
  std::string className() const override { return "CallOutAnnotationVifew"; }

  // Moves the bubble above its point by the screen's layout mark: 2 → 40 pt,
  // 4 → 30 pt, 5 → 80 pt; any other mark keeps the offset it has.
  void getMark(int mark);
  // Stands the bubble with its pointer's tip `gap` points off its point:
  // above it, or below it with the pointer on top, and moved `shift` points
  // sideways with its pointer still on the point (while a route drawn to the
  // place would run under it otherwise). The pointer stays within the
  // straight part of the edge: the shift is held to maxShift().
  void standClear(double gap, bool below, double shift = 0);
  double maxShift() const;
  bool opensBelow() const { return below_; }

  const std::shared_ptr<platform::ui::View>& contentView() const { return contentView_; }
  void setContentView(std::shared_ptr<platform::ui::View> view);
  // Whether the bubble draws its panel (it does unless told): a card that
  // brings a panel of its own (the bicycle station's page) asks for none,
  // or the two outlines would show one beside the other.
  bool drawsPanel() const { return drawsPanel_; }
  void setDrawsPanel(bool draws);

  // The panel's outline in the view's own points.
  std::vector<platform::base::Point> getDrawPath() const;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;

  // Nothing reads or writes it.
  int m_iMark = 0;

 private:
  std::shared_ptr<platform::ui::View> contentView_;
  bool below_ = false;
  double shift_ = 0;
  bool drawsPanel_ = true;
};
