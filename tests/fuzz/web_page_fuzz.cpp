// Web pages: any HTML parsed, laid out and drawn at a phone's width, with a
// few taps looked up; nothing is fetched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/render/canvas.h"
#include "platform/render/html_document.h"
#include "platform/render/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::render;
  constexpr double kWidth = 320, kHeight = 480;
  auto resources = std::make_shared<HtmlResources>();
  HtmlDocument page(std::string_view(reinterpret_cast<const char*>(data), size), "http://127.0.0.1/pages/", resources,
                    {kWidth, kHeight});
  page.layout(kWidth);
  // One picture for every input, cleared: a fresh one per input costs more
  // in page faults than the page costs to draw.
  static const auto target = Image::create(int(kWidth), int(kHeight), 1.0);
  std::fill_n(target->data(), std::size_t(target->pixelWidth()) * std::size_t(target->pixelHeight()), 0u);
  Canvas canvas(target);
  page.draw(canvas, {0, 0}, {0, 0, kWidth, kHeight});
  for (double y : {5.0, 40.0, 200.0}) page.linkAt({30, y});
  page.title();
  page.missingImages();
  page.missingStyleSheets();
  return 0;
}
