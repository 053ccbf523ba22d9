#pragma once
// Bitmaps: ARGB32 premultiplied pixels with a scale that maps points to pixels.
// Images are shared (std::shared_ptr) between views, caches and canvases; a
// Canvas draws straight into an image's pixels. Not thread-safe: an image is
// drawn on one thread at a time.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/color.h"
#include "platform/base/geometry.h"

namespace platform::base {
class Clock;
}

namespace platform::render {

class Image {
 public:
  // A transparent image of the given pixel size; a zero size is allowed and
  // draws nothing.
  static std::shared_ptr<Image> create(int pixelWidth, int pixelHeight, double scale = 2.0);
  // An image over pixels allocated elsewhere (a buffer pool's), at least
  // pixelWidth * pixelHeight words, kept as they are; they go with their
  // deleter when the image's last holder lets it go.
  static std::shared_ptr<Image> adopt(int pixelWidth, int pixelHeight, double scale,
                                      std::shared_ptr<std::uint32_t[]> pixels);
  // An image whose pixels paint fills on first use (data(), pixel(),
  // writePng), so that a picture that is never drawn, such as a page not yet
  // scrolled to, is never rendered. paint gets the image with its pixels
  // cleared and runs once, on the thread that first uses it.
  static std::shared_ptr<Image> deferred(int pixelWidth, int pixelHeight, double scale,
                                         std::function<void(Image&)> paint);
  // PNG (by cairo) or SVG (by librsvg, at its own size in points times scale,
  // rendered on first use); nullptr when the file is missing or unreadable.
  // For the bundle's own pictures only: bytes from outside go through decode.
  static std::shared_ptr<Image> loadFile(const std::filesystem::path& path, double scale = 2.0);
  // An SVG rendered to fill pointSize; nullptr when missing or unreadable.
  static std::shared_ptr<Image> loadSvg(const std::filesystem::path& path, platform::base::Size pointSize,
                                        double scale = 2.0);

  // How a decode of network bytes may end.
  enum class DecodeEnd {
    Decoded,
    Refused,    // no picture, a damaged or cut-short one, or wider or taller than maxSide
    NoRoom,     // its pixels were refused by claimPixels, or an SVG's drawing needed more
                // memory than its drawing process may have (svg_process.h)
    OutOfTime,  // its first frame was not in within maxSeconds
    Stopped,    // stop() held
  };
  // What one decode may spend. A decode may run on any thread; the
  // functions run on that thread.
  struct DecodeBounds {
    int maxSide = 4096;
    // The longer side an SVG is drawn at, in pixels, when its own size times
    // scale is larger (0: maxSide): a drawing loses nothing by being drawn
    // smaller, so it is fitted rather than refused.
    int drawnSide = 0;
    // Asked once the picture's size is known, with the bytes the decode will
    // hold for it at once: its pixels (4 a pixel) and what a decoder keeps
    // beside them (a many-scan JPEG's coefficients, a copy out of a loader's
    // own pixels); and for the rest should more be needed. false refuses it
    // before they are allocated, so that a hostile file cannot claim
    // gigabytes. None: any size within maxSide.
    std::function<bool(std::size_t pixelBytes)> claimPixels;
    // The time the first frame (or an SVG's drawing) may take to come in,
    // and whether to give up anyway; both are looked at before the decode
    // starts and as it goes (a PNG's rows, a JPEG's scans and rows, a
    // loader's pieces of input), and while an SVG is drawn, which happens in
    // a process of its own that is killed when either ends it.
    double maxSeconds = 1.0;
    std::function<bool()> stop;
    // Where an SVG is shown, when its caller knows: given the picture's own
    // size (its units, one a point), the size in points it is shown at and
    // the pixels a point has there. It is then drawn just large enough to
    // cover that size at that density, its shape kept (within drawnSide and
    // maxSide), instead of at its own size times scale, and its image has
    // that density for its scale. None, or a size not above zero: its own.
    struct SvgShown {
      platform::base::Size points;
      double pixelsPerPoint = 1.0;
    };
    std::function<SvgShown(platform::base::Size own)> svgShown;
  };
  struct Decoded {
    std::shared_ptr<Image> image;  // null unless end is Decoded
    DecodeEnd end = DecodeEnd::Refused;
    // What claimPixels granted, whatever the end: the caller's to give back
    // when it does not keep the image.
    std::size_t claimedBytes = 0;
  };
  // An image from encoded bytes as they came from the network: PNG, JPEG,
  // GIF, BMP, ICO or SVG, told by their first bytes (never by the loaders'
  // guess, which would draw an SVG in this process). Of an animation
  // only the first frame is read, and the input stops once it is in: a GIF
  // of many thousand frames costs what its first one does.
  static Decoded decode(std::string_view bytes, double scale, const DecodeBounds& bounds);
  // The same with only a bound on the sides; nullptr unless decoded.
  static std::shared_ptr<Image> decode(std::string_view bytes, double scale = 1.0, int maxSide = 4096);
  // The clock decodes started after the call count their maxSeconds on
  // (null: the system's). Tests give one that moves only when they move it,
  // so that a picture's bound passes when they say, not when a loaded
  // machine makes a drawing slow.
  static void setDecodeClock(std::shared_ptr<const platform::base::Clock> clock);

  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  double scale() const { return scale_; }
  // The size in points: pixels divided by scale.
  platform::base::Size size() const;
  // The colour of one pixel, un-premultiplied; clear outside the image.
  platform::base::Color pixel(int x, int y) const;
  bool writePng(const std::filesystem::path& path) const;
  // The pixels as they are in memory, with a small header: for the build's
  // copies of the bundle's pictures, which a start reads without decoding.
  // Only for files this machine wrote (native byte order of the pixels).
  bool writePixels(const std::filesystem::path& path) const;
  // A pixels file, mapped and read as it is drawn; nullptr when it is not one
  // or its size does not match its header. Replace such a file by renaming a
  // new one over it, never by rewriting it in place, while a process may
  // have it mapped.
  static std::shared_ptr<Image> loadPixels(const std::filesystem::path& path);

  // Raw premultiplied ARGB32 words in native byte order, row after row;
  // stride is in bytes. For canvases and for uploading to a window.
  std::uint32_t* data() {
    realize();
    return pixels_.get();
  }
  const std::uint32_t* data() const {
    realize();
    return pixels_.get();
  }
  int stride() const { return width_ * 4; }

  // Public for make_shared; use create or adopt.
  Image(int pixelWidth, int pixelHeight, double scale, std::shared_ptr<std::uint32_t[]> pixels = nullptr);
  Image(int pixelWidth, int pixelHeight, double scale, std::function<void(Image&)> paint);
  // Pixels are shared only on purpose (adopt): a copy would alias them.
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

 private:
  void realize() const {
    if (!painted_.load(std::memory_order_acquire)) paintNow();
  }
  void paintNow() const;

  int width_;
  int height_;
  double scale_;
  mutable std::shared_ptr<std::uint32_t[]> pixels_;
  mutable std::function<void(Image&)> paint_;
  mutable std::atomic<bool> painted_{true};
  mutable std::once_flag paintOnce_;
};

// Images by name from <bundle>/images/: NAME@2x.png (scale 2), NAME.png
// (scale 1), NAME.svg (scale 2, or the build's copy), first found wins; a trailing ".png" in name
// is ignored. Found images are cached by name; missing gives nullptr, which
// draws nothing. The folder defaults to $HESHA_RESOURCES/images.
std::shared_ptr<Image> imageNamed(const std::string& name);
// Sets the bundle folder (the one holding images/) and empties the cache.
void setImageSearchPath(const std::filesystem::path& bundle);
// The folder of the build's copies of the bundle's SVG icons
// (NAME@2x.pixels, made by hesha-rasterise), used in their place while not
// older than them; by
// default (and for an empty path) $HESHA_GENERATED/images, else the build's
// own. Empties the cache.
void setRasterisedImagesFolder(const std::filesystem::path& folder);

}  // namespace platform::render
