#pragma once
// A web page laid out and drawn through the canvas: HTML and CSS by litehtml,
// text by pango, pictures as Images. Nothing on a page is executed.
//
// A document never fetches anything itself. The style sheets and pictures a
// page refers to are looked up, by absolute address, in the HtmlResources it
// is given; those not there are listed (missingStyleSheets, missingImages) for
// the caller to fetch and put there. Style sheets take effect when the page is
// parsed again; pictures at the next layout.
//
// Coordinates are points from the top-left of the page; one CSS pixel is one
// point. Main thread only (litehtml and the text layout are not shared).
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/base/geometry.h"

namespace platform::render {

class Canvas;
class Image;

// Style sheets and pictures by absolute address, kept between parses of a
// page (and between pages, when the caller wishes). A resource that could not
// be had is stored as such (an empty sheet, a null picture), so that it is
// asked for once.
class HtmlResources {
 public:
  void setStyleSheet(const std::string& address, std::string text) { sheets_[address] = std::move(text); }
  void setImage(const std::string& address, std::shared_ptr<Image> image) { images_[address] = std::move(image); }
  const std::string* styleSheet(const std::string& address) const;
  // Whether the address has been settled (found or failed).
  bool hasImage(const std::string& address) const { return images_.count(address) != 0; }
  std::shared_ptr<Image> image(const std::string& address) const;
  void clear();

 private:
  std::map<std::string, std::string> sheets_;
  std::map<std::string, std::shared_ptr<Image>> images_;
};

class HtmlDocument {
 public:
  // Parses UTF-8 html (damaged markup is repaired as a browser repairs it;
  // damaged UTF-8 shows replacement marks). baseAddress resolves the page's
  // relative addresses; the viewport is what media queries and percentages
  // of the window see.
  HtmlDocument(std::string_view html, std::string baseAddress, std::shared_ptr<HtmlResources> resources,
               platform::base::Size viewport);
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  // Lays the page out to a width; returns the page's height. A picture that
  // would run past that width, whether the page sizes it or not, is
  // narrowed to end there, its shape kept.
  double layout(double width);
  platform::base::Size contentSize() const;
  // Draws the part of the page inside clip (page coordinates) with the
  // page's top-left at origin.
  void draw(Canvas& canvas, platform::base::Point origin, const platform::base::Rect& clip);

  // The absolute address of the link under a point of the page, as a tap
  // there follows it; nothing for a point on no link or on a link within the
  // page ("#…").
  std::optional<std::string> linkAt(platform::base::Point point);

  // The page's <title>.
  const std::string& title() const;
  // The base address in force (a <base href> in the page changes it).
  const std::string& baseAddress() const;
  // Resources the page refers to that the HtmlResources do not hold yet.
  const std::set<std::string>& missingStyleSheets() const;
  const std::set<std::string>& missingImages() const;
  // The size in points at which the laid-out page shows the picture at an
  // address through its img elements: on each side the largest, or 0 where
  // an element leaves that side to the picture's own size (as one laid out
  // before its picture came does when the page gives it no size there), or
  // where no element shows it.
  platform::base::Size pictureBox(const std::string& address) const;
  // The top of the highest place the laid-out page shows the picture at
  // through its img elements, in page coordinates; 0 when no element shows
  // it (it may still be drawn elsewhere, as a background).
  double pictureTop(const std::string& address) const;

  // An address as the page would resolve it: href against the base address.
  static std::string resolve(const std::string& base, const std::string& href);

 private:
  class Container;
  std::unique_ptr<Container> container_;
};

}  // namespace platform::render
