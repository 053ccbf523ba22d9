#pragma once
// A horizontally paged row of full-size images; the last page carries the
// "Start Loading" button, whose tap performs the action named pSel on pSender
// (a screen with that action in its action table). Every other page says to
// swipe or tap for the next, and a tap on it turns to the next page. With
// one image the row does not scroll. There is no page indicator and no skip.
//
// pSender is held weakly: the page view lies inside the screen it reports to.
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

namespace platform::render {
class Image;
}
namespace platform::ui {
class Button;
class ImageView;
}  // namespace platform::ui

class UICustomPageController : public platform::ui::View, public platform::ui::ScrollViewDelegate {
 public:
  static constexpr int kFirstImageTag = 10001;
  static constexpr double kButtonWidth = 178;
  static constexpr double kButtonHeight = 40;
  static constexpr double kButtonBottomOffset = 85;

  UICustomPageController();
  explicit UICustomPageController(const platform::base::Rect& frame);
  std::string className() const override { return "UICustomPageController"; }

  // Replaces the pages: the images in order, or, with none, one empty page.
  void reloadPageControlDataArray(const std::optional<std::vector<std::shared_ptr<platform::render::Image>>>& images);
  // Builds the pages from the images held.
  void configScrollView();
  // The start button's action.
  void tapAction();

  std::shared_ptr<platform::ui::ScrollView> myScrollView() const { return myScrollView_; }
  bool isShow() const { return isShow_; }
  void setIsShow(bool show) { isShow_ = show; }
  std::weak_ptr<platform::ui::Object> pSender;
  std::string pSel;
  // The start button on the last page (null before the pages are built).
  std::shared_ptr<platform::ui::Button> startButton() const { return startButton_; }
  size_t pageCount() const { return imageArray_.size(); }

 private:
  void addNextPageHint(platform::ui::View& page, size_t next);

  std::vector<std::shared_ptr<platform::render::Image>> imageArray_;
  std::shared_ptr<platform::ui::ScrollView> myScrollView_;
  std::shared_ptr<platform::ui::Button> startButton_;
  bool isShow_ = false;
};
