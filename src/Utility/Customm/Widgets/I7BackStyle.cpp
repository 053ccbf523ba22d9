/*
 * Keeps the pictures of a page control's dots in step with its current page. apply hooks a
 * value-changed action and draws once, and setCurrentPageBypass draws again after a page is set in
 * code. Both go through updateDots.
 */
#include "src/Utility/Customm/Widgets/I7BackStyle.h"

#include "platform/render/image.h"

void I7BackStyle::updateDots(platform::ui::PageControl& control) {
  // With no pages nothing is drawn; this also keeps a negative count out of the size_t conversion
  // below.
  if (control.numberOfPages() < 1) return;
  const auto& dots = control.subviews();
  const size_t pages = static_cast<size_t>(control.numberOfPages());
  // Only the first min(subviews, pages) views are touched: with 5 subviews and 3 pages, views 0 to
  // 2 get pictures.
  for (size_t i = 0; i < dots.size() && i < pages; ++i) {
    auto* dot = dynamic_cast<platform::ui::ImageView*>(dots[i].get());
    if (!dot) continue;
    const bool current = static_cast<int>(i) == control.currentPage();
    dot->setImage(platform::render::imageNamed(current ? "black_page_control_active.png" : "black_page_control.png"));
  }
}

void I7BackStyle::apply(const std::shared_ptr<platform::ui::PageControl>& control) {
  if (!control) return;
  control->addAction(
      [](platform::ui::Control& sender, const platform::ui::Event*) {
        if (auto* pages = dynamic_cast<platform::ui::PageControl*>(&sender)) updateDots(*pages);
      },
      platform::ui::ControlEvent::ValueChanged);
  // Draws once now, because no value-changed event has fired yet.
  updateDots(*control);
}

void I7BackStyle::setCurrentPageBypass(platform::ui::PageControl& control, int page) {
  control.setCurrentPage(page);
  updateDots(control);
}
