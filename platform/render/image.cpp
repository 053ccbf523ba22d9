#include "platform/render/image.h"

#include <cairo.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>
#include <png.h>  // before jpeglib.h, which needs <cstdio>; png.h brings setjmp
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/base/clock.h"
#include "platform/render/platform_fonts.h"
#include "platform/render/svg_process.h"

namespace platform::render {

using platform::base::Color;
using platform::base::Size;

namespace {

// A cairo surface over an image's own pixels; cairo never owns the memory.
cairo_surface_t* surfaceOver(const Image& image) {
  auto* bytes = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.data()));
  return cairo_image_surface_create_for_data(bytes, CAIRO_FORMAT_ARGB32, image.pixelWidth(), image.pixelHeight(),
                                             image.stride());
}

// Copies any cairo image surface (RGB24, A8, ARGB32) into a new Image.
std::shared_ptr<Image> imageFromSurface(cairo_surface_t* source, double scale) {
  int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
  auto image = Image::create(w, h, scale);
  if (!image) return nullptr;
  if (w == 0 || h == 0) return image;
  cairo_surface_t* target = surfaceOver(*image);
  cairo_t* cr = cairo_create(target);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  return image;
}

std::shared_ptr<Image> loadPng(const std::filesystem::path& path, double scale) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  std::shared_ptr<Image> image;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) image = imageFromSurface(surface, scale);
  cairo_surface_destroy(surface);
  return image;
}

RsvgHandle* openSvg(const std::filesystem::path& path) {
  usePlatformFonts();  // librsvg lays out an SVG's text through pango
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
  if (error) g_error_free(error);
  return handle;
}

bool paintSvg(RsvgHandle* handle, Image& image) {
  cairo_surface_t* target = surfaceOver(image);
  cairo_t* cr = cairo_create(target);
  RsvgRectangle viewport{0, 0, static_cast<double>(image.pixelWidth()), static_cast<double>(image.pixelHeight())};
  GError* error = nullptr;
  bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
  if (error) g_error_free(error);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  return ok;
}

std::pair<int, int> svgPixels(Size points, double scale) {
  return {std::max(static_cast<int>(std::ceil(points.width * scale - 1e-9)), 0),
          std::max(static_cast<int>(std::ceil(points.height * scale - 1e-9)), 0)};
}

std::shared_ptr<Image> renderSvg(RsvgHandle* handle, Size points, double scale) {
  auto [w, h] = svgPixels(points, scale);
  auto image = Image::create(w, h, scale);
  if (!image || w <= 0 || h <= 0) return image;
  return paintSvg(handle, *image) ? image : nullptr;
}

// Rendered on first use; the parsed document is kept until then. A document
// that parsed but fails to render leaves the image clear.
std::shared_ptr<Image> deferSvg(RsvgHandle* handle, Size points, double scale) {
  auto [w, h] = svgPixels(points, scale);
  if (w <= 0 || h <= 0) return Image::create(w, h, scale);
  std::shared_ptr<RsvgHandle> kept(handle, [](RsvgHandle* h) { g_object_unref(h); });
  g_object_ref(handle);
  return Image::deferred(w, h, scale, [kept](Image& image) { paintSvg(kept.get(), image); });
}

bool hasExtension(const std::filesystem::path& path, const char* ext) {
  std::string e = path.extension().string();
  for (auto& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e == ext;
}

// Frames and full-screen pictures (a screen at twice its size is 2.9 MB)
// take memory straight from the system in 2 MiB pages: one page fault where
// 4 KiB pages took some seven hundred, and the memory goes back when freed
// instead of staying in the heap. Null when the system says no.
constexpr size_t kLargePage = size_t(2) << 20;

std::shared_ptr<std::uint32_t[]> largeClearPixels(size_t bytes) {
  size_t length = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  // Room to start on a page boundary; only the aligned part is ever touched.
  size_t reserved = length + kLargePage;
  void* raw = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto start = (reinterpret_cast<std::uintptr_t>(raw) + kLargePage - 1) / kLargePage * kLargePage;
  ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);  // a hint: 4 KiB pages without it
  return std::shared_ptr<std::uint32_t[]>(reinterpret_cast<std::uint32_t*>(start),
                                          [raw, reserved](std::uint32_t*) { ::munmap(raw, reserved); });
}

// Clear pixels. calloc rather than a filled array: a large block comes
// straight from the system already zeroed, so no pass clears it again.
std::shared_ptr<std::uint32_t[]> clearPixels(int width, int height) {
  size_t count = std::max<size_t>(1, static_cast<size_t>(width) * static_cast<size_t>(height));
  if (count * sizeof(std::uint32_t) >= kLargePage)
    if (auto pixels = largeClearPixels(count * sizeof(std::uint32_t))) return pixels;
  auto* pixels = static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)));
  if (!pixels) throw std::bad_alloc();
  return std::shared_ptr<std::uint32_t[]>(pixels, [](std::uint32_t* p) { std::free(p); });
}

}  // namespace

Image::Image(int pixelWidth, int pixelHeight, double scale, std::shared_ptr<std::uint32_t[]> pixels)
    : width_(std::max(pixelWidth, 0)),
      height_(std::max(pixelHeight, 0)),
      scale_(scale > 0 ? scale : 1.0),
      pixels_(pixels ? std::move(pixels) : clearPixels(width_, height_)) {}

Image::Image(int pixelWidth, int pixelHeight, double scale, std::function<void(Image&)> paint)
    : width_(std::max(pixelWidth, 0)),
      height_(std::max(pixelHeight, 0)),
      scale_(scale > 0 ? scale : 1.0),
      paint_(std::move(paint)),
      painted_(!paint_) {
  if (!paint_) pixels_ = clearPixels(width_, height_);
}

std::shared_ptr<Image> Image::deferred(int pixelWidth, int pixelHeight, double scale,
                                       std::function<void(Image&)> paint) {
  return std::make_shared<Image>(pixelWidth, pixelHeight, scale, std::move(paint));
}

void Image::paintNow() const {
  // First uses on two threads paint once; the painter's own data() calls
  // come back here on its thread and go on with the pixels as they are. A
  // once-flag per image rather than a lock: painting an SVG takes glib's
  // locks, and no lock of ours may be held around them.
  thread_local const Image* painting = nullptr;
  if (painting == this) return;
  std::call_once(paintOnce_, [this] {
    struct Mark {
      const Image* outer = painting;
      ~Mark() { painting = outer; }
    } mark;
    painting = this;
    pixels_ = clearPixels(width_, height_);
    auto paint = std::move(paint_);
    paint_ = nullptr;
    if (paint) paint(const_cast<Image&>(*this));
    painted_.store(true, std::memory_order_release);
  });
}

std::shared_ptr<Image> Image::create(int pixelWidth, int pixelHeight, double scale) {
  return std::make_shared<Image>(pixelWidth, pixelHeight, scale);
}

std::shared_ptr<Image> Image::adopt(int pixelWidth, int pixelHeight, double scale,
                                    std::shared_ptr<std::uint32_t[]> pixels) {
  if (!pixels) return create(pixelWidth, pixelHeight, scale);
  return std::make_shared<Image>(pixelWidth, pixelHeight, scale, std::move(pixels));
}

std::shared_ptr<Image> Image::loadFile(const std::filesystem::path& path, double scale) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  if (hasExtension(path, ".svg")) {
    RsvgHandle* handle = openSvg(path);
    if (!handle) return nullptr;
    double w = 0, h = 0;
    std::shared_ptr<Image> image;
    // An SVG without a usable size of its own cannot be drawn at "its size".
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) && w > 0 && h > 0)
      image = deferSvg(handle, {w, h}, scale);
    g_object_unref(handle);
    return image;
  }
  return loadPng(path, scale);
}

namespace {

// Header of a pixels file: magic, width, height, scale times 1000 (little
// endian 32-bit words), then width * height premultiplied ARGB32 words.
constexpr char kPixelsMagic[4] = {'H', 'P', 'X', '1'};
constexpr size_t kPixelsHeader = 16;
constexpr std::uint32_t kPixelsMaxSide = 4096;

std::uint32_t le32(const unsigned char* b) {
  return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

void putLe32(unsigned char* b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

std::shared_ptr<Image> Image::loadPixels(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  unsigned char h[kPixelsHeader];
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ::pread(fd, h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) && std::memcmp(h, kPixelsMagic, 4) == 0;
  std::uint32_t w = ok ? le32(h + 4) : 0, hgt = ok ? le32(h + 8) : 0, milli = ok ? le32(h + 12) : 0;
  ok = ok && w > 0 && hgt > 0 && w <= kPixelsMaxSide && hgt <= kPixelsMaxSide && milli > 0 &&
       static_cast<std::uintmax_t>(st.st_size) == kPixelsHeader + std::uintmax_t(w) * hgt * 4;
  // The file's pages mapped copy-on-write: read as the picture is drawn and
  // never copied (a start shows megabytes of them). The build replaces a copy
  // by renaming a new file over it, so a mapped file is never cut short.
  void* mapped =
      ok ? ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (mapped == MAP_FAILED) return nullptr;
  auto length = static_cast<size_t>(st.st_size);
  std::shared_ptr<std::uint32_t[]> pixels(
      reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(mapped) + kPixelsHeader),
      [mapped, length](std::uint32_t*) { ::munmap(mapped, length); });
  return Image::adopt(int(w), int(hgt), milli / 1000.0, std::move(pixels));
}

bool Image::writePixels(const std::filesystem::path& path) const {
  const std::uint32_t* pixels = data();
  unsigned char h[kPixelsHeader];
  std::memcpy(h, kPixelsMagic, 4);
  putLe32(h + 4, std::uint32_t(width_));
  putLe32(h + 8, std::uint32_t(height_));
  putLe32(h + 12, std::uint32_t(std::lround(scale_ * 1000)));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(h), sizeof h);
  if (width_ > 0 && height_ > 0)
    out.write(reinterpret_cast<const char*>(pixels), std::streamsize(size_t(width_) * size_t(height_) * 4));
  out.flush();
  return bool(out);
}

std::shared_ptr<Image> Image::loadSvg(const std::filesystem::path& path, Size pointSize, double scale) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  RsvgHandle* handle = openSvg(path);
  if (!handle) return nullptr;
  auto image = renderSvg(handle, pointSize, scale);
  g_object_unref(handle);
  return image;
}

namespace {

std::uint32_t premultiplied(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  if (a == 255) return 0xff000000u | (r << 16) | (g << 8) | b;
  auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (pre(r) << 16) | (pre(g) << 8) | pre(b);
}

// Straight RGBA bytes turned, where they lie, into premultiplied ARGB words:
// the same four bytes a pixel, so a decoder can write into the image itself.
void premultiplyInPlace(std::uint32_t* row, std::size_t count) {
  auto* bytes = reinterpret_cast<const unsigned char*>(row);
  for (std::size_t x = 0; x < count; ++x, bytes += 4) row[x] = premultiplied(bytes[0], bytes[1], bytes[2], bytes[3]);
}

// Copies straight (non-premultiplied) RGB or RGBA rows into premultiplied ARGB words.
std::shared_ptr<Image> imageFromPixbuf(GdkPixbuf* pixbuf, double scale) {
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), rowStride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (alpha ? 4 : 3)) return nullptr;
  const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
  auto image = Image::create(w, h, scale);
  for (int y = 0; y < h; ++y) {
    const guchar* row = source + static_cast<size_t>(y) * rowStride;
    std::uint32_t* out = image->data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const guchar* p = row + static_cast<size_t>(x) * channels;
      out[x] = premultiplied(p[0], p[1], p[2], alpha ? p[3] : 255);
    }
  }
  return image;
}

// A frame whose pixels are already four bytes a pixel, row after row, made
// into an image over those same pixels: the decode then holds them once.
// Null when they are laid out otherwise.
std::shared_ptr<Image> imageOverPixbuf(GdkPixbuf* pixbuf, double scale) {
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) != 4 ||
      !gdk_pixbuf_get_has_alpha(pixbuf) || gdk_pixbuf_get_rowstride(pixbuf) != w * 4 || w <= 0 || h <= 0)
    return nullptr;
  auto* pixels = reinterpret_cast<std::uint32_t*>(gdk_pixbuf_get_pixels(pixbuf));
  premultiplyInPlace(pixels, std::size_t(w) * std::size_t(h));
  g_object_ref(pixbuf);
  return Image::adopt(w, h, scale,
                      std::shared_ptr<std::uint32_t[]>(pixels, [pixbuf](std::uint32_t*) { g_object_unref(pixbuf); }));
}

struct DecodeClock {
  std::mutex mutex;
  std::shared_ptr<const platform::base::Clock> clock;
};
DecodeClock& decodeClockHeld() {
  static DecodeClock* held = new DecodeClock;
  return *held;
}

std::shared_ptr<const platform::base::Clock> decodeClock() {
  static const auto system = std::make_shared<const platform::base::SystemClock>();
  auto& held = decodeClockHeld();
  std::lock_guard lock(held.mutex);
  return held.clock ? held.clock : system;
}

// The state of one decode: what it has claimed and whether it must end.
struct Decoding {
  explicit Decoding(const Image::DecodeBounds& b) : bounds(b) {}
  const Image::DecodeBounds& bounds;
  const std::shared_ptr<const platform::base::Clock> clock = decodeClock();
  const double started = clock->now();
  bool refused = false;
  bool noRoom = false;
  std::optional<Image::DecodeEnd> cut;
  std::size_t claimed = 0;

  // Within the sides, and the bytes the decode will hold for the picture
  // granted: its pixels (4 a pixel) and, held at the same time, `beside`.
  // Asked when the size is known, and again of the frame that comes (an
  // animation may outgrow its screen); only what is more than before is claimed.
  bool allow(int width, int height, std::size_t beside = 0) {
    if (refused) return false;
    if (width > bounds.maxSide || height > bounds.maxSide) return !(refused = true);
    const std::size_t bytes = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * 4 + beside;
    if (bytes <= claimed) return true;
    if (bounds.claimPixels && !bounds.claimPixels(bytes - claimed)) return !(refused = noRoom = true);
    claimed = bytes;
    return true;
  }

  // Whether the decode is to end now, told to or past its time. The
  // decoders ask it as they go (by row, by scan), not only between pieces of
  // the input: one small piece can hold seconds of work.
  bool ended() {
    if (cut) return true;
    if (bounds.stop && bounds.stop())
      cut = Image::DecodeEnd::Stopped;
    else if (clock->now() - started >= bounds.maxSeconds)
      cut = Image::DecodeEnd::OutOfTime;
    return cut.has_value();
  }
};

void refuseOversized(GdkPixbufLoader* loader, int width, int height, gpointer decoding) {
  // A zero size tells the image loader to stop before it allocates the pixels.
  if (!static_cast<Decoding*>(decoding)->allow(width, height)) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// ---- PNG, read row by row straight into the image's pixels ----

struct PngRead {
  std::string_view bytes;
  std::size_t at = 0;
  Decoding* decoding = nullptr;
  double scale = 1.0;
  std::shared_ptr<Image> image;  // made once the size is known and granted
  png_structp png = nullptr;
  png_infop info = nullptr;
};

[[noreturn]] void pngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarned(png_structp, png_const_charp) {}

// Bytes that run out before the picture does: a picture cut short.
void pngBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
  if (count > read->bytes.size() - read->at) png_error(png, "cut short");
  std::memcpy(out, read->bytes.data() + read->at, count);
  read->at += count;
}

// True once every row of every pass and the end of the file are in. Holds
// no object with a destructor: the library's errors jump out of it.
bool readPngRows(PngRead* read) {
  png_structp png = read->png;
  png_infop info = read->info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const auto width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  if (width == 0 || height == 0 || width > 1u << 30 || height > 1u << 30) return false;
  // Pixels four bytes each, red first, straight alpha (255 where there is none).
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t(width) * 4) return false;
  if (!read->decoding->allow(int(width), int(height))) return false;
  read->image = Image::create(int(width), int(height), read->scale);
  std::uint32_t* pixels = read->image->data();
  for (int pass = 0; pass < passes; ++pass)
    for (std::size_t y = 0; y < height; ++y) {
      if (read->decoding->ended()) return false;
      std::uint32_t* row = pixels + y * width;
      png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr);
      if (passes == 1) premultiplyInPlace(row, width);
    }
  if (passes > 1) premultiplyInPlace(pixels, std::size_t(width) * height);
  png_read_end(png, nullptr);
  return true;
}

std::shared_ptr<Image> decodePng(std::string_view bytes, double scale, Decoding& decoding) {
  PngRead read;
  read.bytes = bytes;
  read.decoding = &decoding;
  read.scale = scale;
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
  if (!read.png) return nullptr;
  read.info = png_create_info_struct(read.png);
  png_set_read_fn(read.png, &read, pngBytes);
  const bool whole = read.info && readPngRows(&read);
  png_destroy_read_struct(&read.png, read.info ? &read.info : nullptr, nullptr);
  return whole ? std::move(read.image) : nullptr;
}

// ---- JPEG, read with the library's own progress and its warnings heard ----

struct JpegRead {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  Decoding* decoding = nullptr;
  bool cutShort = false;  // its data ended before the picture did
};

JpegRead* jpegRead(j_common_ptr info) { return reinterpret_cast<JpegRead*>(info->client_data); }

[[noreturn]] void jpegFailed(j_common_ptr info) { std::longjmp(jpegRead(info)->jump, 1); }

void jpegMessage(j_common_ptr info, int level) {
  // The library fills in what is missing (grey blocks, a made-up end) and
  // says so only as a warning: such a picture did not arrive whole.
  const int code = info->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC))
    jpegRead(info)->cutShort = true;
}

// Asked by the library scan after scan and row after row, so that a picture of
// a thousand scans ends at its bound or stop, not after all of them.
void jpegProgress(j_common_ptr info) {
  const bool end = jpegRead(info)->decoding->ended();
  if (end) std::longjmp(jpegRead(info)->jump, 1);
}

// The bytes a multi-scan picture's coefficients take while its scans come
// in: a block of 64 two-byte values for every 8 x 8 pixels of every
// component, rounded as the library rounds them.
std::size_t jpegCoefficientBytes(const jpeg_decompress_struct& info) {
  if (!jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(&info))) return 0;
  std::size_t bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const auto& component = info.comp_info[c];
    auto roundUp = [](std::size_t n, int to) { return (n + std::size_t(to) - 1) / std::size_t(to) * std::size_t(to); };
    bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
             roundUp(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
  }
  return bytes;
}

// True once every row is in and the file ended where it says. Holds no
// object with a destructor: errors, the bound and the stop jump out of it.
bool readJpegRows(JpegRead* read, std::string_view bytes, double scale, std::shared_ptr<Image>* image) {
  jpeg_decompress_struct* info = &read->info;
  if (setjmp(read->jump)) return false;
  jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
  const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  if (cmyk)
    info->out_color_space = JCS_CMYK;
  else if (info->num_components == 1 || info->num_components == 3)
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    info->out_color_space = JCS_EXT_BGRA;  // the bytes of an opaque ARGB word
#else
    info->out_color_space = JCS_EXT_ARGB;
#endif
  else
    return false;
  const int width = int(info->image_width), height = int(info->image_height);
  if (width <= 0 || height <= 0 || !read->decoding->allow(width, height, jpegCoefficientBytes(*info))) return false;
  *image = Image::create(width, height, scale);
  std::uint32_t* pixels = (*image)->data();
  jpeg_start_decompress(info);
  if (int(info->output_width) != width || int(info->output_height) != height || info->output_components != 4)
    return false;
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels + std::size_t(info->output_scanline) * std::size_t(width));
    if (jpeg_read_scanlines(info, &row, 1) != 1) return false;
    if (cmyk) {
      // Four bytes a pixel in inverted CMYK, as such files are written.
      std::uint32_t* word = reinterpret_cast<std::uint32_t*>(row);
      for (int x = 0; x < width; ++x, row += 4) {
        const std::uint32_t k = row[3];
        word[x] = premultiplied(row[0] * k / 255, row[1] * k / 255, row[2] * k / 255, 255);
      }
    }
  }
  jpeg_finish_decompress(info);
  return !read->cutShort;
}

std::shared_ptr<Image> decodeJpeg(std::string_view bytes, double scale, Decoding& decoding) {
  auto read = std::make_unique<JpegRead>();
  read->decoding = &decoding;
  read->info.err = jpeg_std_error(&read->errors);
  read->errors.error_exit = jpegFailed;
  read->errors.emit_message = jpegMessage;
  read->progress.progress_monitor = jpegProgress;
  std::shared_ptr<Image> image;
  if (setjmp(read->jump)) {  // failed while being made
    jpeg_destroy_decompress(&read->info);
    return nullptr;
  }
  jpeg_create_decompress(&read->info);
  read->info.client_data = read.get();
  read->info.progress = &read->progress;
  const bool whole = readJpegRows(read.get(), bytes, scale, &image);
  jpeg_destroy_decompress(&read->info);
  return whole ? image : nullptr;
}

// ---- GIF: the first frame, read here row by row ----

// A GIF's pixels are LZW codes, and a few kilobytes of them can stand for a
// frame of millions of pixels: a library's loader reads a piece of input at
// once, asking nothing. Here only the first frame is read, into the image's
// own pixels, with the bound and the stop asked as each row comes in. Null
// for a damaged picture, one whose bytes end before its first frame does, or
// one whose decode was ended.
std::shared_ptr<Image> decodeGif(std::string_view bytes, double scale, Decoding& decoding) {
  const std::size_t size = bytes.size();
  auto byte = [&](std::size_t i) { return unsigned(static_cast<unsigned char>(bytes[i])); };
  auto word = [&](std::size_t i) { return int(byte(i) | byte(i + 1) << 8); };
  if (size < 13) return nullptr;
  const int width = word(6), height = word(8);
  std::size_t at = 13;
  // Colours as the image's words: opaque, or clear for the transparent index.
  // An index past the end of its frame's table is opaque black, as readers
  // draw it, whatever another table holds there.
  constexpr std::uint32_t kBlack = 0xff000000u;
  std::array<std::uint32_t, 256> global{}, palette{};
  auto readPalette = [&](unsigned flags, std::array<std::uint32_t, 256>& into) {
    const std::size_t count = std::size_t(2) << (flags & 7);
    if (size - at < count * 3) return false;
    into.fill(kBlack);
    for (std::size_t i = 0; i < count; ++i, at += 3) into[i] = premultiplied(byte(at), byte(at + 1), byte(at + 2), 255);
    return true;
  };
  const bool hasGlobal = byte(10) & 0x80;
  if (hasGlobal && !readPalette(byte(10), global)) return nullptr;
  if (width <= 0 || height <= 0 || !decoding.allow(width, height)) return nullptr;
  // Extensions up to the first frame: only a transparent index is kept, from
  // a graphic-control block of its whole four bytes; a shorter one says
  // nothing that can be read, and is passed over.
  int transparent = -1;
  for (;;) {
    if (at >= size || decoding.ended()) return nullptr;
    const unsigned kind = byte(at++);
    if (kind == 0x2C) break;
    if (kind != 0x21 || at >= size) return nullptr;
    const unsigned label = byte(at++);
    for (bool first = true;; first = false) {
      if (at >= size) return nullptr;
      const std::size_t length = byte(at++);
      if (length == 0) break;
      if (size - at < length) return nullptr;
      if (label == 0xF9 && first && length >= 4) transparent = (byte(at) & 1) ? int(byte(at + 3)) : -1;
      at += length;
    }
  }
  if (size - at < 10) return nullptr;
  const int left = word(at), top = word(at + 2), frameWidth = word(at + 4), frameHeight = word(at + 6);
  const unsigned flags = byte(at + 8);
  at += 9;
  if (frameWidth == 0 || frameHeight == 0) return nullptr;  // no picture to show
  palette = global;
  if ((flags & 0x80) && !readPalette(flags, palette)) return nullptr;
  if (!hasGlobal && !(flags & 0x80)) return nullptr;
  if (transparent >= 0) palette[std::size_t(transparent)] = 0;
  if (at >= size) return nullptr;
  const unsigned minimum = byte(at++);
  if (minimum < 2 || minimum > 8) return nullptr;

  auto image = Image::create(width, height, scale);
  std::uint32_t* pixels = image->data();
  // Where the next pixel goes: rows in the order they come (interlaced:
  // every eighth from 0, every eighth from 4, every fourth from 2, every
  // second from 1), clipped to the picture.
  const bool interlaced = flags & 0x40;
  static constexpr int kPassStart[] = {0, 4, 2, 1}, kPassStep[] = {8, 8, 4, 2};
  int x = 0, row = 0, pass = 0;
  const std::size_t framePixels = std::size_t(frameWidth) * std::size_t(frameHeight);
  std::size_t written = 0;
  auto put = [&](unsigned index) {
    const int px = left + x, py = top + row;
    if (px < width && py < height) pixels[std::size_t(py) * std::size_t(width) + std::size_t(px)] = palette[index];
    ++written;
    if (++x < frameWidth) return true;
    x = 0;
    if (!interlaced) {
      ++row;
    } else {
      row += kPassStep[pass];
      while (row >= frameHeight && pass < 3) row = kPassStart[++pass];
    }
    return !decoding.ended();
  };

  // The codes, in sub-blocks of at most 255 bytes; -1 once the data or the
  // bytes end.
  std::size_t blockLeft = 0;
  bool dataEnded = false;
  std::uint32_t held = 0;
  int heldBits = 0;
  auto code = [&](int bits) -> int {
    while (heldBits < bits) {
      if (blockLeft == 0) {
        if (at >= size) return -1;
        blockLeft = byte(at++);
        if (blockLeft == 0) {
          dataEnded = true;
          return -1;
        }
      }
      if (at >= size) return -1;
      held |= std::uint32_t(byte(at++)) << heldBits;
      heldBits += 8;
      --blockLeft;
    }
    const int value = int(held & ((1u << bits) - 1));
    held >>= bits;
    heldBits -= bits;
    return value;
  };

  const unsigned clear = 1u << minimum, end = clear + 1;
  std::array<std::uint16_t, 4096> prefix{};
  std::array<std::uint8_t, 4096> suffix{};
  std::array<std::uint8_t, 4097> string{};
  int bits = int(minimum) + 1, previous = -1;
  unsigned next = clear + 2, firstOfPrevious = 0;
  while (written < framePixels) {
    const int read = code(bits);
    if (read < 0) break;
    const unsigned c = unsigned(read);
    if (c == clear) {
      bits = int(minimum) + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (c == end) break;
    std::size_t length = 0;
    if (previous < 0) {
      if (c > clear) return nullptr;
      string[length++] = std::uint8_t(c);
      firstOfPrevious = c;
    } else {
      if (c > next) return nullptr;
      unsigned walk = c;
      if (c == next) {
        string[length++] = std::uint8_t(firstOfPrevious);
        walk = unsigned(previous);
      }
      while (walk > end) {
        string[length++] = suffix[walk];
        walk = prefix[walk];
      }
      if (walk >= clear) return nullptr;
      string[length++] = std::uint8_t(walk);
      firstOfPrevious = walk;
      if (next < 4096) {
        prefix[next] = std::uint16_t(previous);
        suffix[next] = std::uint8_t(walk);
        if (++next == (1u << bits) && bits < 12) ++bits;
      }
    }
    previous = int(c);
    while (length > 0 && written < framePixels)
      if (!put(string[--length])) return nullptr;
  }
  // Bytes that end before the frame does: a picture cut short. Data that
  // says it has ended early leaves the rest clear, as it was written.
  if (written < framePixels && !dataEnded && at >= size) return nullptr;
  return image;
}

// ---- BMP and ICO: the toolkit's loader, given only whole pictures ----
//
// The loader closes without complaint on a BMP or an icon whose bytes end
// early, and shows what rows came with the rest dark or clear. So the bytes
// such a picture takes are told here from its headers first, and one that
// has fewer is refused as cut short, as a PNG, JPEG or GIF is.

// A little-endian number of `width` bytes at `at`; 0 past the bytes' end.
std::uint64_t littleEndian(std::string_view b, std::uint64_t at, int width) {
  if (at > b.size() || b.size() - at < std::size_t(width)) return 0;
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[std::size_t(at) + std::size_t(i)]);
  return v;
}

// Whether `rows` rows of count-and-value runs from `at` reach their end: the
// mark that ends the picture, or the end of its last row. A count of 0 is an
// escape: 0 ends a row, 1 the picture, 2 moves right and down, more is that
// many pixels as they are, padded to two bytes.
bool runsEnd(std::string_view b, std::uint64_t at, bool fourBits, std::uint64_t rows) {
  for (std::uint64_t row = 0; row < rows;) {
    if (at > b.size() || b.size() - at < 2) return false;
    const std::uint64_t count = littleEndian(b, at, 1), value = littleEndian(b, at + 1, 1);
    at += 2;
    if (count > 0 || value == 0) {
      row += count == 0;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      if (b.size() - at < 2) return false;
      row += littleEndian(b, at + 1, 1);
      at += 2;
    } else {
      const std::uint64_t bytes = fourBits ? (value + 1) / 2 : value;
      at += bytes + (bytes & 1);
    }
  }
  return true;
}

// Whether `rows` rows of `each` bytes fit between `start` and the end.
bool rowsFit(std::string_view b, std::uint64_t start, std::uint64_t rows, std::uint64_t each) {
  return start <= b.size() && each > 0 && rows <= (b.size() - start) / each;
}

// The bits a pixel of a BMP or an icon's picture may take.
bool knownDepth(std::uint64_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The bytes of a row of pixels, padded to four.
std::uint64_t rowBytes(std::uint64_t width, std::uint64_t bits) { return (width * bits + 31) / 32 * 4; }

// Whether a BMP holds all its pixels: from where they start (never before
// its headers and colour table end), rows padded to four bytes, or coded runs
// to their end. False too for headers the loader does not read.
bool wholeBmp(std::string_view b) {
  const std::uint64_t headerBytes = littleEndian(b, 14, 4);
  std::int64_t width = 0, height = 0;
  std::uint64_t bits = 0, coding = 0, colours = 0;
  if (headerBytes == 12) {  // the oldest header: sides of 16 bits, nothing coded
    width = std::int16_t(littleEndian(b, 18, 2));
    height = std::int16_t(littleEndian(b, 20, 2));
    bits = littleEndian(b, 24, 2);
  } else if (headerBytes == 40 || headerBytes == 52 || headerBytes == 56 || headerBytes == 64 || headerBytes == 108 ||
             headerBytes == 124) {
    width = std::int32_t(littleEndian(b, 18, 4));
    height = std::int32_t(littleEndian(b, 22, 4));
    bits = littleEndian(b, 28, 2);
    coding = littleEndian(b, 30, 4);
    colours = littleEndian(b, 46, 4);
  } else {
    return false;
  }
  if (b.size() < 14 + headerBytes || width <= 0 || height == 0) return false;
  const std::uint64_t rows = std::uint64_t(height < 0 ? -height : height);
  std::uint64_t table = 0;
  if (bits <= 8)
    table = (headerBytes == 12 || colours == 0 ? std::uint64_t(1) << bits : colours) * (headerBytes == 12 ? 3 : 4);
  if (coding == 3 && headerBytes == 40) table = 12;  // the three colour masks
  const std::uint64_t start = std::max(littleEndian(b, 10, 4), 14 + headerBytes + table);
  if (coding == 1 || coding == 2)
    return bits == (coding == 1 ? 8u : 4u) && start <= b.size() && runsEnd(b, start, coding == 2, rows);
  const bool plain = coding == 0 || coding == 3;
  return plain && knownDepth(bits) && rowsFit(b, start, rows, rowBytes(std::uint64_t(width), bits));
}

// Whether an icon holds every picture its directory lists. Which one the
// loader shows turns on sides, depths and ties, and it reads on from where
// it stopped weighing them, past the end of the one it shows: so no picture
// may end past the bytes. One the loader passes over as compressed (a PNG)
// ends where its directory entry says; an uncompressed one where its 40-byte
// header, colour table, rows of pixels and, but for 32-bit pictures, whose
// pixels hold their own alpha, rows of its one-bit mask end.
bool wholeIco(std::string_view b) {
  const std::uint64_t count = littleEndian(b, 4, 2);
  if (count == 0 || b.size() < 6 + 16 * count) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t bytes = littleEndian(b, 6 + 16 * i + 8, 4), at = littleEndian(b, 6 + 16 * i + 12, 4);
    // The loader waits for a header that never comes, and shows nothing.
    if (at > 0x7fffffff || at + 40 > b.size()) return false;
    if (littleEndian(b, at + 16, 4) != 0) {
      if (bytes > b.size() - at) return false;
      continue;
    }
    const std::int64_t w = std::int32_t(littleEndian(b, at + 4, 4)), h = std::int32_t(littleEndian(b, at + 8, 4)) / 2;
    const std::uint64_t width = w == 0 ? 256 : std::uint64_t(w < 0 ? -w : w);
    const std::uint64_t height = h == 0 ? 256 : std::uint64_t(h < 0 ? -h : h);
    const std::uint64_t bits = littleEndian(b, at + 14, 2), colours = littleEndian(b, at + 32, 4);
    if (!knownDepth(bits)) return false;
    const std::uint64_t table = colours ? colours * 4 : bits <= 8 ? (std::uint64_t(1) << bits) * 4 : 0;
    const std::uint64_t mask = bits == 32 ? 0 : rowBytes(width, 1);
    if (!rowsFit(b, at + 40 + table, height, rowBytes(width, bits) + mask)) return false;
  }
  return true;
}

// The one picture of a whole icon that is shown, chosen here rather than by
// the loader, which passes over a PNG picture and then reads a BMP one's rows
// from wherever it stopped: the largest by its sides, then by its bits a
// pixel, the later of equals. A PNG is handed over as the PNG it is; a BMP as
// an icon of that one picture, its bytes from its header to the end of its
// rows and mask (or to where its entry says, if that is further and within
// the bytes).
struct IcoShown {
  std::string_view png;  // the picture's bytes, if it is a PNG
  std::string icon;      // otherwise an icon of it alone; empty for a PNG
};

IcoShown icoShown(std::string_view b) {
  const std::uint64_t count = littleEndian(b, 4, 2);
  std::uint64_t chosen = 0, bestArea = 0, bestBits = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t entry = 6 + 16 * i;
    const std::uint64_t width = littleEndian(b, entry, 1), height = littleEndian(b, entry + 1, 1);
    const std::uint64_t area = (width == 0 ? 256 : width) * (height == 0 ? 256 : height);
    const std::uint64_t bits = littleEndian(b, entry + 6, 2);
    if (i == 0 || area > bestArea || (area == bestArea && bits >= bestBits)) {
      chosen = entry;
      bestArea = area;
      bestBits = bits;
    }
  }
  const std::uint64_t bytes = littleEndian(b, chosen + 8, 4), at = littleEndian(b, chosen + 12, 4);
  IcoShown shown;
  if (b.substr(at, 8) == "\x89PNG\r\n\x1a\n") {
    shown.png = b.substr(at, bytes);
    return shown;
  }
  // wholeIco saw the entry's bytes within the file, or, for an uncompressed
  // picture, its rows (the mask may be left off a 32-bit one).
  std::uint64_t end = at + bytes;
  if (littleEndian(b, at + 16, 4) == 0) {
    const std::int64_t w = std::int32_t(littleEndian(b, at + 4, 4)), h = std::int32_t(littleEndian(b, at + 8, 4)) / 2;
    const std::uint64_t width = w == 0 ? 256 : std::uint64_t(w < 0 ? -w : w);
    const std::uint64_t height = h == 0 ? 256 : std::uint64_t(h < 0 ? -h : h);
    const std::uint64_t pixelBits = littleEndian(b, at + 14, 2), colours = littleEndian(b, at + 32, 4);
    const std::uint64_t table = colours ? colours * 4 : pixelBits <= 8 ? (std::uint64_t(1) << pixelBits) * 4 : 0;
    const std::uint64_t rows = height * (rowBytes(width, pixelBits) + rowBytes(width, 1));
    end = std::min(b.size(), at + std::max(bytes, 40 + table + rows));
  }
  shown.icon.assign(b.substr(0, 6));
  shown.icon[4] = 1;
  shown.icon[5] = 0;
  shown.icon.append(b.substr(chosen, 12));
  const std::uint64_t newAt = 6 + 16;
  for (int i = 0; i < 4; ++i) shown.icon += char((newAt >> (8 * i)) & 0xff);
  shown.icon.append(b.substr(at, end - at));
  return shown;
}

// The first frame once it is whole, with a reference of the caller's; null
// while it is still coming. An animation's first frame is whole once a later
// one has begun; a still picture's only at the end of its bytes.
GdkPixbuf* wholeFirstFrame(GdkPixbufLoader* loader) {
  GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader);
  if (!animation) return nullptr;
  GdkPixbufAnimationIter* first = gdk_pixbuf_animation_get_iter(animation, nullptr);
  const bool whole = !gdk_pixbuf_animation_iter_on_currently_loading_frame(first);
  g_object_unref(first);
  GdkPixbuf* frame = whole ? gdk_pixbuf_animation_get_static_image(animation) : nullptr;
  return frame ? GDK_PIXBUF(g_object_ref(frame)) : nullptr;
}

// The image loader for the bytes, by their first bytes; null for anything
// else. Named, so that the loaders never guess: their guess sends SVG text to
// a loader that draws it here, at its own size and for as long as it takes.
const char* rasterType(std::string_view b) {
  auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
  if (starts("\x89PNG\r\n\x1a\n")) return "png";
  if (starts("\xFF\xD8\xFF")) return "jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "gif";
  if (starts("BM")) return "bmp";
  if (starts(std::string_view("\0\0\1\0", 4))) return "ico";
  return nullptr;
}

// The pixels an SVG is drawn at, from its own size (one unit a point): that
// size times scale, or just enough to cover where it is shown at the density
// there; made smaller in proportion to fit drawnSide and maxSide, and
// sharp only as far as the drawings' budget holds (kMostDrawnPixels).
svg_process::Drawn svgDrawn(Size own, double scale, const Image::DecodeBounds& bounds) {
  double density = scale > 0 ? scale : 1.0, factor = density;
  if (bounds.svgShown) {
    const auto shown = bounds.svgShown(own);
    const double cover = std::max(shown.points.width / own.width, shown.points.height / own.height);
    if (shown.points.width > 0 && shown.points.height > 0 && shown.pixelsPerPoint > 0 && std::isfinite(cover)) {
      density = shown.pixelsPerPoint;
      factor = cover * density;
    }
  }
  const double w = own.width * factor, h = own.height * factor, longest = std::max(w, h);
  if (!std::isfinite(longest)) return {};
  const int side =
      std::min({bounds.drawnSide > 0 ? bounds.drawnSide : bounds.maxSide, bounds.maxSide, svg_process::kMaxSide});
  const double shrink = longest > side ? std::max(side, 1) / longest : 1.0;
  svg_process::Drawn drawn{std::max(1, int(std::lround(w * shrink))), std::max(1, int(std::lround(h * shrink))),
                           density};
  if (std::size_t(drawn.width) * std::size_t(drawn.height) > svg_process::kMostDrawnPixels) {
    // Rounded down, so that it stays within; the same size in points, at
    // fewer pixels a point.
    const double fit = std::sqrt(double(svg_process::kMostDrawnPixels) / (w * shrink * h * shrink));
    drawn.width = std::max(1, int(w * shrink * fit));
    drawn.height = std::max(1, int(h * shrink * fit));
    drawn.scale = density * fit;
  }
  return drawn;
}

}  // namespace

Image::Decoded Image::decode(std::string_view bytes, double scale, const DecodeBounds& bounds) {
  if (bytes.empty()) return {};
  Decoding decoding{bounds};
  if (svg_process::looksLikeSvg(bytes)) {
    svg_process::Request request;
    request.bytes = bytes;
    request.maxSeconds = bounds.maxSeconds;
    request.clock = decoding.clock;
    request.stop = bounds.stop;
    request.size = [&](double width, double height) -> std::variant<svg_process::Drawn, DecodeEnd> {
      const auto drawn = svgDrawn(Size{width, height}, scale, bounds);
      if (!decoding.allow(drawn.width, drawn.height)) return decoding.noRoom ? DecodeEnd::NoRoom : DecodeEnd::Refused;
      return drawn;
    };
    Decoded result = svg_process::draw(request);
    result.claimedBytes = decoding.claimed;
    return result;
  }
  const char* type = rasterType(bytes);
  if (!type) return {};
  Decoded result;
  auto ending = [&] {
    result.end = result.image      ? DecodeEnd::Decoded
                 : decoding.noRoom ? DecodeEnd::NoRoom
                                   : decoding.cut.value_or(DecodeEnd::Refused);
    result.claimedBytes = decoding.claimed;
    return result;
  };
  // Told to stop or out of time before it starts: nothing is read.
  if (decoding.ended()) return ending();
  // PNG and JPEG, the pictures most often sent, are read straight into the
  // image's pixels, asking the bound and the stop as they go; a picture
  // whose bytes end early is refused, not shown with a part missing.
  if (std::strcmp(type, "png") == 0) {
    result.image = decodePng(bytes, scale, decoding);
    return ending();
  }
  if (std::strcmp(type, "jpeg") == 0) {
    result.image = decodeJpeg(bytes, scale, decoding);
    return ending();
  }
  if (std::strcmp(type, "gif") == 0) {
    result.image = decodeGif(bytes, scale, decoding);
    return ending();
  }
  // BMP and ICO go to the toolkit's loader, which would show one cut short
  // with a part missing: such a one is refused before it is read.
  const bool bmp = std::strcmp(type, "bmp") == 0;
  if (!(bmp ? wholeBmp(bytes) : wholeIco(bytes))) return ending();
  // Of an icon, only the picture shown is read: a PNG as other PNGs are.
  IcoShown icon;
  if (!bmp) {
    icon = icoShown(bytes);
    if (icon.icon.empty()) {
      result.image = decodePng(icon.png, scale, decoding);
      return ending();
    }
    bytes = icon.icon;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
  if (!loader) return {};
  // Fed in pieces, so that the decode can stop once the first frame is in,
  // when it is told to, or when its time is up. A run-length coded BMP in
  // small ones: a kilobyte of its runs can stand for over a hundred thousand
  // pixels (other pictures' bytes stand for about as many pixels as they are).
  const std::uint64_t coding = bmp ? littleEndian(bytes, 30, 4) : 0;
  const bool runLength = coding == 1 || coding == 2;
  const std::size_t piece = runLength ? 1024 : 16 * 1024;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(refuseOversized), &decoding);
  GdkPixbuf* frame = nullptr;
  bool fed = true;  // every piece went in without complaint
  for (std::size_t at = 0; fed && !frame && at < bytes.size() && !decoding.ended(); at += piece)
    if ((fed = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + at),
                                       std::min(piece, bytes.size() - at), nullptr)))
      frame = wholeFirstFrame(loader);
  // A loader is always closed; one left early fails to close, which is no matter then.
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  if (!frame && !decoding.cut && fed && closed)
    if (GdkPixbuf* last = gdk_pixbuf_loader_get_pixbuf(loader)) frame = GDK_PIXBUF(g_object_ref(last));
  g_object_unref(loader);
  // The frame's own pixels become the image's where they are laid out as
  // its are; otherwise a copy is made, and claimed, beside them.
  if (frame && decoding.allow(gdk_pixbuf_get_width(frame), gdk_pixbuf_get_height(frame))) {
    result.image = imageOverPixbuf(frame, scale);
    if (!result.image && decoding.allow(gdk_pixbuf_get_width(frame), gdk_pixbuf_get_height(frame),
                                        std::size_t(gdk_pixbuf_get_width(frame)) * gdk_pixbuf_get_height(frame) * 4))
      result.image = imageFromPixbuf(frame, scale);
  }
  if (frame) g_object_unref(frame);
  return ending();
}

void Image::setDecodeClock(std::shared_ptr<const platform::base::Clock> clock) {
  auto& held = decodeClockHeld();
  std::lock_guard lock(held.mutex);
  held.clock = std::move(clock);
}

std::shared_ptr<Image> Image::decode(std::string_view bytes, double scale, int maxSide) {
  DecodeBounds bounds;
  bounds.maxSide = maxSide;
  return decode(bytes, scale, bounds).image;
}

Size Image::size() const { return {width_ / scale_, height_ / scale_}; }

Color Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::clear();
  std::uint32_t p = data()[static_cast<size_t>(y) * width_ + x];
  double a = ((p >> 24) & 0xff) / 255.0;
  if (a <= 0) return Color::clear();
  auto channel = [&](int shift) { return std::min(1.0, ((p >> shift) & 0xff) / 255.0 / a); };
  return {channel(16), channel(8), channel(0), a};
}

bool Image::writePng(const std::filesystem::path& path) const {
  if (width_ == 0 || height_ == 0) return false;
  cairo_surface_t* surface = surfaceOver(*this);
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// ---- images by name ----

namespace {

// Pictures up to this many pixels (icons, buttons, bars) are kept for the
// process's life; larger ones (backgrounds, full-screen pages) are several
// megabytes each and shown on one screen at a time, so they are shared only
// while something holds them and read again after.
constexpr size_t kKeptPixels = 256 * 256;

struct NamedImages {
  std::mutex mutex;
  std::optional<std::filesystem::path> bundle;
  std::optional<std::filesystem::path> rasterised;
  std::unordered_map<std::string, std::shared_ptr<Image>> kept;
  std::unordered_map<std::string, std::weak_ptr<Image>> inUse;
};

NamedImages& named() {
  static NamedImages n;
  return n;
}

std::filesystem::path imagesFolder(const NamedImages& n) {
  if (n.bundle) return *n.bundle / "images";
  const char* env = std::getenv("HESHA_RESOURCES");
  return std::filesystem::path(env && *env ? env : "resources") / "images";
}

std::filesystem::path rasterisedFolder(const NamedImages& n) {
  if (n.rasterised && !n.rasterised->empty()) return *n.rasterised;
  if (const char* env = std::getenv("HESHA_GENERATED"); env && *env) return std::filesystem::path(env) / "images";
#ifdef HESHA_DEFAULT_GENERATED
  return std::filesystem::path(HESHA_DEFAULT_GENERATED) / "images";
#else
  return {};
#endif
}

// The build's copy of a bundle SVG (NAME@2x.pixels, see writePixels), read
// in one go on first use instead of parsing and rendering the SVG; only while
// it is at least as new as the SVG, so an edited or replaced SVG is never
// shown stale, and only when its size matches its header.
std::shared_ptr<Image> rasterisedCopy(const std::filesystem::path& folder, const std::filesystem::path& svg,
                                      const std::string& base) {
  if (folder.empty()) return nullptr;
  std::filesystem::path copy = folder / (base + "@2x.pixels");
  std::error_code ec1, ec2;
  auto svgTime = std::filesystem::last_write_time(svg, ec1);
  auto copyTime = std::filesystem::last_write_time(copy, ec2);
  if (ec1 || ec2 || copyTime < svgTime) return nullptr;
  return Image::loadPixels(copy);
}

}  // namespace

std::shared_ptr<Image> imageNamed(const std::string& name) {
  if (name.empty()) return nullptr;
  std::string base = name;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
  auto& n = named();
  std::filesystem::path folder, copies;
  {
    std::lock_guard lock(n.mutex);
    if (auto it = n.kept.find(base); it != n.kept.end()) return it->second;
    if (auto it = n.inUse.find(base); it != n.inUse.end()) {
      if (auto image = it->second.lock()) return image;
      n.inUse.erase(it);
    }
    folder = imagesFolder(n);
    copies = rasterisedFolder(n);
  }
  // Decoded outside the lock: the decoders take glib's type-system locks,
  // which must never be taken while this lock is held (the opposite order
  // happens too), and a large picture does not hold up every other look-up.
  std::shared_ptr<Image> image = Image::loadFile(folder / (base + "@2x.png"), 2.0);
  if (!image) image = Image::loadFile(folder / (base + ".png"), 1.0);
  if (!image) image = rasterisedCopy(copies, folder / (base + ".svg"), base);
  if (!image) image = Image::loadFile(folder / (base + ".svg"), 2.0);
  // Misses are not cached: an image may be added to the folder later.
  if (!image) return image;
  std::lock_guard lock(n.mutex);
  // Another thread may have loaded the same picture meanwhile: one copy is shared.
  if (static_cast<size_t>(image->pixelWidth()) * static_cast<size_t>(image->pixelHeight()) <= kKeptPixels)
    return n.kept.try_emplace(base, image).first->second;
  auto& slot = n.inUse[base];
  if (auto other = slot.lock()) return other;
  slot = image;
  return image;
}

void setImageSearchPath(const std::filesystem::path& bundle) {
  auto& n = named();
  std::lock_guard lock(n.mutex);
  n.bundle = bundle;
  n.kept.clear();
  n.inUse.clear();
}

void setRasterisedImagesFolder(const std::filesystem::path& folder) {
  auto& n = named();
  std::lock_guard lock(n.mutex);
  n.rasterised = folder;
  n.kept.clear();
  n.inUse.clear();
}

}  // namespace platform::render

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its font-matching caches for the life of the process;
// LeakSanitizer would report them at exit in every program that draws text or a picture
// (librsvg lays out an SVG's text through it). Here, with the images, it is
// in every program that draws at all.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
