#pragma once
// SVG pictures from outside, drawn in a process of their own. librsvg cannot
// be interrupted once it draws, and a small file can ask for seconds of
// filters or a gigabyte of pixels; in a child process the drawing is bounded
// in memory (a limit of the child's), and in time and by stop() (the child is
// killed), and the caller's thread only waits for its pixels. Internal to the
// images' decode (image.cpp).
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/render/image.h"

namespace platform::render::svg_process {

// Whether the bytes are an SVG document (after any byte-order mark and
// leading white space, markup that holds an svg element).
bool looksLikeSvg(std::string_view bytes);

// Draws the SVG at its own size times scale, made smaller in proportion to
// fit within fitSide pixels on each side. allow(width, height) is asked once
// the size is known, before any pixels of the caller's are made: false ends
// the drawing (its end then is what refuse() says). maxSeconds counts from
// when the child has started, before it reads the picture.
struct Request {
  std::string_view bytes;
  double scale = 1.0;
  int fitSide = 4096;
  double maxSeconds = 1.0;
  std::function<bool()> stop;
  std::function<bool(int width, int height)> allow;
  std::function<Image::DecodeEnd()> refusal;  // the end when allow said no
};
Image::Decoded draw(const Request& request);

}  // namespace platform::render::svg_process
