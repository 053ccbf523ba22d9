#pragma once
// What a map shows at a point: an annotation (the model: a coordinate, a
// title and a subtitle) and its annotation view (the picture on the map: an
// image or its own drawing, a callout while selected, dragging). The map view
// asks its delegate for the view of an annotation when the annotation comes
// near the screen and puts views far off screen in a reuse queue by their
// identifier. The user's own position is not an annotation (user_location.h).
// Main thread only.
#include <memory>
#include <string>

#include "platform/base/geometry.h"
#include "platform/map/projection.h"
#include "platform/ui/view.h"

namespace platform::render {
class Image;
}
namespace platform::ui {
class Label;
}

namespace platform::map {

class MapView;

class Annotation {
 public:
  virtual ~Annotation() = default;
  virtual Coordinate coordinate() const = 0;
  virtual std::string title() const { return {}; }
  virtual std::string subtitle() const { return {}; }
  // Dragging moves an annotation through this; one that cannot move ignores it.
  virtual void setCoordinate(Coordinate) {}
};

// An annotation that keeps what it is given.
class PointAnnotation : public Annotation {
 public:
  PointAnnotation() = default;
  explicit PointAnnotation(Coordinate c, std::string title = {}, std::string subtitle = {})
      : coordinate_(c), title_(std::move(title)), subtitle_(std::move(subtitle)) {}
  Coordinate coordinate() const override { return coordinate_; }
  void setCoordinate(Coordinate c) override { coordinate_ = c; }
  std::string title() const override { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  std::string subtitle() const override { return subtitle_; }
  void setSubtitle(std::string subtitle) { subtitle_ = std::move(subtitle); }

 private:
  Coordinate coordinate_;
  std::string title_, subtitle_;
};

enum class DragState { None, Starting, Dragging, Canceling, Ending };

// The view of one annotation. Its centre stands on the annotation's point,
// moved by centerOffset; the callout's tip stands at the middle of its top
// edge, moved by calloutOffset. A view with an image takes the image's size.
class AnnotationView : public platform::ui::View {
 public:
  AnnotationView(std::shared_ptr<Annotation> annotation, std::string reuseIdentifier);
  std::string className() const override { return "AnnotationView"; }

  const std::shared_ptr<Annotation>& annotation() const { return annotation_; }
  // The map binds a reused view to its new annotation through this.
  virtual void setAnnotation(std::shared_ptr<Annotation> annotation);
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  // Called before a view from the reuse queue is handed out again.
  virtual void prepareForReuse() {}

  const std::shared_ptr<platform::render::Image>& image() const { return image_; }
  void setImage(std::shared_ptr<platform::render::Image> image);
  platform::base::Point centerOffset() const { return centerOffset_; }
  void setCenterOffset(platform::base::Point offset);
  platform::base::Point calloutOffset() const { return calloutOffset_; }
  void setCalloutOffset(platform::base::Point offset) { calloutOffset_ = offset; }
  bool canShowCallout() const { return canShowCallout_; }
  void setCanShowCallout(bool can) { canShowCallout_ = can; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  // Views of a higher priority stand over those of a lower one, whatever the
  // order the map shows them in (0 unless set: a screen's bubble over a place
  // stands over the pins drawn after it). Set it before the map shows the view.
  double zPriority() const { return zPriority_; }
  void setZPriority(double priority) { zPriority_ = priority; }

  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { setSelected(selected, false); }
  // Shows or hides the callout (a title is needed for one); subclasses that
  // draw their own callout override this and call it.
  virtual void setSelected(bool selected, bool animated);
  // The standard callout while it shows (null otherwise).
  std::shared_ptr<platform::ui::View> calloutView() const { return callout_; }

  bool isDraggable() const { return draggable_; }
  void setDraggable(bool draggable) { draggable_ = draggable; }
  DragState dragState() const { return dragState_; }
  // Starting and Canceling become Dragging and None by themselves, as a
  // view's drag animations end; the map's delegate hears every change.
  virtual void setDragState(DragState state, bool animated);

  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
  bool pointInside(platform::base::Point point, const platform::ui::Event* event = nullptr) const override;
  void touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  void touchesMoved(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  void touchesEnded(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  void touchesCancelled(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

 protected:
  // The map view this view is on, if any.
  std::shared_ptr<MapView> mapView() const;

 private:
  friend class MapView;
  void changeDragState(DragState state);
  std::shared_ptr<Annotation> annotation_;
  std::string reuseIdentifier_;
  std::shared_ptr<platform::render::Image> image_;
  platform::base::Point centerOffset_, calloutOffset_;
  bool canShowCallout_ = false;
  bool enabled_ = true;
  bool selected_ = false;
  bool draggable_ = false;
  double zPriority_ = 0;
  DragState dragState_ = DragState::None;
  std::shared_ptr<platform::ui::View> callout_;
  std::weak_ptr<MapView> map_;
  platform::base::Point touchStart_;
  bool touchMoved_ = false;
};

enum class PinColor { Red, Green, Purple };

// The pin the map shows for an annotation when its delegate gives no view: a
// coloured head on a needle whose point stands on the coordinate. With
// animatesDrop it falls into place when it is added.
class PinAnnotationView : public AnnotationView {
 public:
  PinAnnotationView(std::shared_ptr<Annotation> annotation, std::string reuseIdentifier);
  std::string className() const override { return "PinAnnotationView"; }
  PinColor pinColor() const { return pinColor_; }
  void setPinColor(PinColor color);
  bool animatesDrop() const { return animatesDrop_; }
  void setAnimatesDrop(bool drops) { animatesDrop_ = drops; }
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;

  // The pin's head colour.
  static platform::base::Color color(PinColor color);

 private:
  PinColor pinColor_ = PinColor::Red;
  bool animatesDrop_ = false;
};

}  // namespace platform::map
