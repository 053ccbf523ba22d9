#pragma once
// A pin view with a callout of its own drawing (CustomCalloutView) that it
// shows while selected: a "Test" button that logs the pin's coordinate and a
// greeting. No screen uses it yet. Main thread only.
#include <memory>
#include <string>

#include "platform/map/annotation.h"

namespace platform::render {
class Image;
}
namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

// A dark translucent bubble: a rectangle with rounded corners over its
// bounds less 10 pt at the bottom, with a pointer 20 wide and 10 high whose
// tip stands at the middle of the bottom edge.
class CustomCalloutView : public platform::ui::View {
 public:
  CustomCalloutView();
  explicit CustomCalloutView(const platform::base::Rect& frame);
  std::string className() const override { return "CustomCalloutView"; }
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
};

class CusAnnotationView : public platform::map::AnnotationView {
 public:
  static constexpr const char* kGreeting = "你好，禾沙";

  CusAnnotationView(std::shared_ptr<platform::map::Annotation> annotation, std::string reuseIdentifier);
  std::string className() const override { return "CusAnnotationView"; }

  std::shared_ptr<CustomCalloutView> customCalloutView() const { return calloutView_; }
  // The name and the picture; nothing makes their views, so both read empty.
  std::string name() const;
  void setName(const std::string& name);
  std::shared_ptr<platform::render::Image> portrait() const;
  void setPortrait(std::shared_ptr<platform::render::Image> image);

  // Acts only when the state changes: shows the callout (made once) on
  // selection and takes it away on deselection.
  void setSelected(bool selected, bool animated) override;
  // Points on the callout count as the pin's while it is selected.
  bool pointInside(platform::base::Point point, const platform::ui::Event* event = nullptr) const override;

 private:
  void makeCallout();

  std::shared_ptr<CustomCalloutView> calloutView_;
  std::shared_ptr<platform::ui::ImageView> portraitImageView;
  std::shared_ptr<platform::ui::Label> nameLabel;
};
