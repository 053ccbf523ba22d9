#pragma once
// SVG pictures from outside, drawn in a process of their own. librsvg cannot
// be interrupted once it draws, and a small file can ask for seconds of
// filters or a gigabyte of pixels; in a drawing process the drawing is
// bounded in memory (a limit of the process's: the picture's pixels and a
// fixed number of layers and filter surfaces of its size, whatever the
// machine's cores; a picture that needs more ends NoRoom), and in time and
// by stop() (the process is killed), and the caller's thread only waits for
// its pixels.
//
// The isolation is paid once, not per picture: a drawing process draws
// picture after picture, each parsed afresh and each finding the same state
// (the platform's fonts, whatever the pictures before it held), and is
// replaced only when a picture passes its time or is stopped (killed
// mid-picture), when it has ended (a crash or a want of memory ends the
// picture it was drawing, alone, and the picture is not tried again), when
// a drawing fails or the libraries under it report an error (what they keep
// between pictures, such as a font face, may be what broke: the picture is
// Refused and the process ends), or when a picture leaves it holding more
// memory than it started with; the replacement starts
// as the old one goes, so that the next picture finds it running. As many
// are held as pictures may draw at once (one a pictures' worker): while one
// draws, another waits started, so that a picture asked for meanwhile does
// not wait for a start behind one drawing to its bound. A drawing
// process ends with the program that started it, even one killed, and never
// writes a core. Internal to the images' decode (image.cpp).
#include <functional>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/clock.h"
#include "platform/render/image.h"

namespace platform::render::svg_process {

// Whether the bytes are an SVG document (after any byte-order mark and
// leading white space, markup that holds an svg element).
bool looksLikeSvg(std::string_view bytes);

// The longest side a picture is drawn at, and the most bytes of SVG a
// drawing process takes.
inline constexpr int kMaxSide = 4096;
inline constexpr std::size_t kMaxBytes = std::size_t(16) << 20;

// What the drawings under way in all drawing processes may take together,
// beyond their parsed documents: each takes its pixels, its layers and
// filter surfaces and a margin (what its process is limited to) from before
// it is drawn until its process has let them go. A drawing waits for room
// within its time, and ends NoRoom when none comes; the time it waited is
// not its drawing's. 256 MiB holds a blurred picture drawn at 2000 pixels.
inline constexpr std::size_t kDrawingBudget = std::size_t(256) << 20;

// Memory a drawing process may take beyond the picture's bytes and the
// surfaces below: the parsed document, paths, glyphs and the library's
// bookkeeping.
inline constexpr std::size_t kChildMargin = std::size_t(64) << 20;
// Surfaces of the drawn size a picture may hold at once beside its pixels:
// each group drawn with opacity, a clip or a mask is a layer that large, and
// a filter holds its source, its result and working copies of that size
// again (a blurred shape in a translucent group holds seven). A picture that
// needs more has no room.
inline constexpr std::size_t kSurfaces = 8;
// What a drawing at width x height may take beyond its parsed document: what
// its process is limited to, and what it holds of the drawings' budget.
constexpr std::size_t drawingBytes(int width, int height) {
  return (1 + kSurfaces) * std::size_t(width) * std::size_t(height) * 4 + kChildMargin;
}
// The most pixels one drawing may have: alone, it fills the budget. A
// picture to be drawn at more is drawn smaller (its shape kept), so that the
// budget decides how sharp a picture is, not whether it shows.
inline constexpr std::size_t kMostDrawnPixels = (kDrawingBudget - kChildMargin) / ((1 + kSurfaces) * 4);

// The pixels to draw a picture at (each side 1 to kMaxSide; the whole
// picture is fitted into them) and the scale of the image they make.
struct Drawn {
  int width = 0, height = 0;
  double scale = 1.0;
};

// One picture. size is asked once the picture's own size is known (in its
// units, finite and above zero), before any pixels of the caller's are made:
// it gives the pixels to draw at, or the end to give instead (Refused,
// NoRoom). maxSeconds counts from when a running drawing process has the
// picture, on clock (null: the system's): how long a process takes to start
// is not the picture's doing, nor how long it waits for room to draw.
struct Request {
  std::string_view bytes;
  double maxSeconds = 1.0;
  std::shared_ptr<const platform::base::Clock> clock;
  std::function<bool()> stop;
  std::function<std::variant<Drawn, Image::DecodeEnd>(double width, double height)> size;
};
Image::Decoded draw(const Request& request);

// Drawing processes this program has started, and the ids of those it holds
// now (drawing or waiting for a picture): for tests and benchmarks.
int processesStarted();
// Bytes of kDrawingBudget held now by drawings under way (or by killed
// drawing processes not yet reaped): for tests and benchmarks.
std::size_t budgetHeld();
std::vector<int> drawingProcesses();
// For tests: run on a picture's thread with the id of the drawing process
// it is about to be sent to (null: nothing).
void setBeforeSending(std::function<void(int pid)> hook);
// For tests: run with the id of a drawing process that was killed, on the
// thread that reaps it, before it does (null: nothing).
void setBeforeReaping(std::function<void(int pid)> hook);

}  // namespace platform::render::svg_process
