#pragma once
// A row of dots, one per page, the current one brighter. Each dot is a
// PageIndicatorView subview (an image view: it shows an image when given
// one, a dot in its colour otherwise), so a screen may dress the dots.
// A tap on the left or right half moves one page and sends ValueChanged.
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/image_view.h"

namespace platform::ui {

class PageIndicatorView : public ImageView {
 public:
  std::string className() const override { return "PageIndicatorView"; }
  void setDotColor(const platform::base::Color& color) {
    dotColor_ = color;
    setNeedsDisplay();
  }
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;

 private:
  platform::base::Color dotColor_ = platform::base::Color::white();
};

class PageControl : public Control {
 public:
  PageControl() = default;
  std::string className() const override { return "PageControl"; }

  int numberOfPages() const { return pages_; }
  void setNumberOfPages(int pages);
  int currentPage() const { return current_; }
  void setCurrentPage(int page);
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool hides);
  platform::base::Color pageIndicatorTintColor() const { return dotColor_; }
  void setPageIndicatorTintColor(const platform::base::Color& color);
  platform::base::Color currentPageIndicatorTintColor() const { return currentColor_; }
  void setCurrentPageIndicatorTintColor(const platform::base::Color& color);
  // The dot views, one per page, in order.
  std::vector<std::shared_ptr<PageIndicatorView>> indicators() const;
  platform::base::Size sizeForNumberOfPages(int pages) const;

  platform::base::Size sizeThatFits(platform::base::Size size) const override;
  void layoutSubviews() override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 protected:
  void endTracking(const Touch& touch, const Event& event) override;

 private:
  void rebuild();
  void recolour();
  int pages_ = 0;
  int current_ = 0;
  bool hidesForSinglePage_ = false;
  platform::base::Color dotColor_ = platform::base::Color::white(1, 0.3);
  platform::base::Color currentColor_ = platform::base::Color::white();
  std::vector<std::shared_ptr<PageIndicatorView>> dots_;
};

}  // namespace platform::ui
