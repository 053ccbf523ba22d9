/*
 * Draws a custom callout bubble and makes a pin view that shows that callout while selected. The
 * callout is built once, on first selection, with a button that logs the pin's coordinate and a
 * text label. It is then attached and detached as the selection changes, and hit testing counts
 * its area as part of the pin.
 */
#include "src/map/CusAnnotationView.h"

#include "platform/base/log.h"
#include "platform/render/canvas.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "src/map/BubblePath.h"

using platform::base::Color;

// ---- the callout ----

CustomCalloutView::CustomCalloutView() : CustomCalloutView(platform::base::Rect{}) {}

CustomCalloutView::CustomCalloutView(const platform::base::Rect& frame) : View(frame) {
  // A clear background leaves only the filled bubble path visible, so the corners outside it show
  // the map.
  setBackgroundColor(Color::clear());
}

void CustomCalloutView::draw(platform::render::Canvas& canvas, const platform::base::Rect&) {
  // The bubble outline comes from bubblePath over the whole bounds; only the fill colour is chosen
  // here.
  const auto path = mapbubble::bubblePath(bounds(), {10, 10}, 6);
  canvas.fillPolygon(path, Color::white(0.3, 0.8));
}

// ---- the pin ----

CusAnnotationView::CusAnnotationView(std::shared_ptr<platform::map::Annotation> annotation, std::string reuseIdentifier)
    : AnnotationView(std::move(annotation), std::move(reuseIdentifier)) {}

// With no label, the name reads as empty, and setName does nothing.
std::string CusAnnotationView::name() const { return nameLabel ? nameLabel->text() : ""; }

void CusAnnotationView::setName(const std::string& name) {
  if (nameLabel) nameLabel->setText(name);
}

std::shared_ptr<platform::render::Image> CusAnnotationView::portrait() const {
  return portraitImageView ? portraitImageView->image() : nullptr;
}

void CusAnnotationView::setPortrait(std::shared_ptr<platform::render::Image> image) {
  if (portraitImageView) portraitImageView->setImage(std::move(image));
}

void CusAnnotationView::makeCallout() {
  constexpr double kWidth = 200, kHeight = 70;
  calloutView_ = std::make_shared<CustomCalloutView>(platform::base::Rect{0, 0, kWidth, kHeight});
  // The callout's centre is set half its height above calloutOffset().y, so its bottom edge lies
  // at that y. For a pin 30 wide with zero offset, the centre is (15, -35), spanning y -70 to 0
  // above the pin.
  calloutView_->setCenter({bounds().size.width / 2 + calloutOffset().x, calloutOffset().y - kHeight / 2});

  auto button = platform::ui::Button::create();
  button->setFrame({10, 10, 40, 40});
  button->setTitle("Test");
  button->setBackgroundColor(Color::white());
  button->setTitleColor(Color::black());
  button->setTitleColor(Color::red(), platform::ui::ControlState::Highlighted);
  // The button is owned by the callout, which the pin owns; capturing the pin weakly keeps this
  // handler from holding the pin alive.
  std::weak_ptr<CusAnnotationView> weak = sharedAs<CusAnnotationView>();
  button->addTarget(
      weak,
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock())
          platform::base::logInfo("coordinate = {{{:f}, {:f}}}", self->annotation()->coordinate().latitude,
                                  self->annotation()->coordinate().longitude);
      },
      platform::ui::ControlEvent::TouchUpInside);
  calloutView_->addSubview(button);

  auto greeting = std::make_shared<platform::ui::Label>();
  greeting->setFrame({60, 10, 100, 30});
  greeting->setBackgroundColor(Color::clear());
  greeting->setTextColor(Color::white());
  greeting->setText(kGreeting);
  calloutView_->addSubview(greeting);
}

void CusAnnotationView::setSelected(bool selected, bool animated) {
  // Repeating the current state returns before the base call, so the callout is never added twice.
  if (selected == isSelected()) return;
  if (selected) {
    if (!calloutView_) makeCallout();
    addSubview(calloutView_);
  } else if (calloutView_) {
    calloutView_->removeFromSuperview();
  }
  AnnotationView::setSelected(selected, animated);
}

bool CusAnnotationView::pointInside(platform::base::Point point, const platform::ui::Event* event) const {
  if (AnnotationView::pointInside(point, event)) return true;
  // The callout sits above the pin's bounds, so without this check, taps on its button would miss
  // the pin.
  return isSelected() && calloutView_ && calloutView_->frame().contains(point);
}
