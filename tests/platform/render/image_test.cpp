#include "platform/render/image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/render/canvas.h"
#include "tests/platform/render/bitmap_pictures.h"
#include "tests/platform/render/coded_pictures.h"
#include "tests/platform/render/gif_fixture.h"
#include "tests/platform/render/hostile_pictures.h"
#include "tests/platform/render/pixels.h"
#include "tests/support/test_env.h"

namespace platform::render {
namespace {

using base::Color;
using test::sameColor;

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A 10x6 point SVG: red left half, blue right half.
const char* kHalvesSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="6" viewBox="0 0 10 6">)"
    R"(<rect width="5" height="6" fill="#ff0000"/><rect x="5" width="5" height="6" fill="#0000ff"/></svg>)";

std::shared_ptr<Image> solid(int w, int h, double scale, const Color& c) {
  auto image = Image::create(w, h, scale);
  Canvas(image).fillRect({{0, 0}, image->size()}, c);
  return image;
}

TEST(Image, SizeIsPixelsOverScaleAndPixelsOutsideAreClear) {
  auto image = solid(6, 3, 3.0, Color::green());
  EXPECT_EQ(image->size(), (base::Size{2, 1}));
  EXPECT_TRUE(sameColor(image->pixel(5, 2), Color::green()));
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {6, 0}, {0, 3}}) EXPECT_TRUE(image->pixel(x, y).isClear());
}

TEST(Image, PngRoundTripKeepsPixelsIncludingAlpha) {
  hesha::test::TempDir dir;
  auto image = Image::create(4, 2, 2.0);
  {
    Canvas c(image);
    c.fillRect({0, 0, 1, 1}, Color::rgba(200, 40, 10));
    c.fillRect({1, 0, 1, 1}, Color::rgba(0, 128, 255, 0.5));
  }
  ASSERT_TRUE(image->writePng(dir.file("a.png")));
  auto loaded = Image::loadFile(dir.file("a.png"), 2.0);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->pixelWidth(), 4);
  EXPECT_EQ(loaded->pixelHeight(), 2);
  EXPECT_EQ(loaded->size(), (base::Size{2, 1}));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_TRUE(sameColor(loaded->pixel(x, y), image->pixel(x, y))) << x << "," << y;
  EXPECT_EQ(Image::loadFile(dir.file("a.png"), 1.0)->size(), (base::Size{4, 2}));
}

TEST(Image, UnreadableFilesGiveNothing) {
  hesha::test::TempDir dir;
  writeText(dir.path() / "text.png", "not a picture");
  writeText(dir.path() / "broken.svg", "<svg");
  std::filesystem::create_directories(dir.path() / "folder.png");
  for (const char* name : {"missing.png", "missing.svg", "text.png", "broken.svg", "folder.png"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Image::loadFile(dir.path() / name), nullptr);
    EXPECT_EQ(Image::loadSvg(dir.path() / name, {10, 10}), nullptr);
  }
  EXPECT_FALSE(Image::create(0, 0)->writePng(dir.file("empty.png")));
  EXPECT_FALSE(Image::create(1, 1)->writePng(dir.path() / "no-such-folder" / "x.png"));
}

TEST(Image, SvgLoadsAtItsOwnOrTheRequestedPointSize) {
  hesha::test::TempDir dir;
  writeText(dir.path() / "halves.svg", kHalvesSvg);
  auto own = Image::loadFile(dir.path() / "halves.svg", 2.0);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->pixelWidth(), 20);
  EXPECT_EQ(own->pixelHeight(), 12);
  EXPECT_EQ(own->size(), (base::Size{10, 6}));
  auto sized = Image::loadSvg(dir.path() / "halves.svg", {20, 12}, 3.0);
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->pixelWidth(), 60);
  EXPECT_EQ(sized->pixelHeight(), 36);
  for (const auto& image : {own, sized}) {
    int w = image->pixelWidth(), h = image->pixelHeight();
    EXPECT_TRUE(sameColor(image->pixel(1, 1), Color::red()));
    EXPECT_TRUE(sameColor(image->pixel(w / 2 - 1, h - 1), Color::red()));
    EXPECT_TRUE(sameColor(image->pixel(w / 2, 0), Color::blue()));
    EXPECT_TRUE(sameColor(image->pixel(w - 1, h - 1), Color::blue()));
  }
}

TEST(Image, ADeferredImagePaintsOnceOnFirstUseEvenFromTwoThreads) {
  std::atomic<int> paints{0};
  auto image = Image::deferred(4, 2, 1.0, [&](Image& self) {
    ++paints;
    Canvas(std::shared_ptr<Image>(std::shared_ptr<Image>{}, &self)).fillRect({{0, 0}, self.size()}, Color::green());
  });
  EXPECT_EQ(paints, 0) << "nothing is painted before the pixels are wanted";
  EXPECT_EQ(image->size(), (base::Size{4, 2}));
  std::thread other([&] { EXPECT_TRUE(sameColor(image->pixel(3, 1), Color::green())); });
  EXPECT_TRUE(sameColor(image->pixel(0, 0), Color::green()));
  other.join();
  EXPECT_EQ(paints, 1);

  // A file that turns out blank when drawn gives a clear image, not garbage.
  hesha::test::TempDir dir;
  writeText(dir.path() / "empty.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="3" height="3"/>)");
  auto blank = Image::loadFile(dir.path() / "empty.svg", 1.0);
  ASSERT_TRUE(blank);
  EXPECT_TRUE(sameColor(blank->pixel(1, 1), Color::clear()));
}

class ImageNamed : public ::testing::Test {
 protected:
  void SetUp() override {
    images_ = dir_.path() / "images";
    std::filesystem::create_directories(images_);
    solid(4, 4, 2.0, Color::red())->writePng(images_ / "icon@2x.png");
    solid(2, 2, 1.0, Color::blue())->writePng(images_ / "icon.png");
    solid(3, 1, 1.0, Color::green())->writePng(images_ / "bar.png");
    writeText(images_ / "logo.svg", kHalvesSvg);
    setImageSearchPath(dir_.path());
  }
  void TearDown() override { setImageSearchPath(hesha::test::resourcesDir()); }
  hesha::test::TempDir dir_;
  std::filesystem::path images_;
};

TEST_F(ImageNamed, FindsDoubleScaleFirstThenPlainThenSvg) {
  struct Case {
    const char* name;
    int pixelWidth;
    double scale;
    Color topLeft;
  };
  const Case cases[] = {
      {"icon", 4, 2.0, Color::red()},
      {"icon.png", 4, 2.0, Color::red()},
      {"bar", 3, 1.0, Color::green()},
      {"logo", 20, 2.0, Color::red()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = imageNamed(c.name);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), c.pixelWidth);
    EXPECT_EQ(image->scale(), c.scale);
    EXPECT_TRUE(sameColor(image->pixel(0, 0), c.topLeft));
  }
  EXPECT_EQ(imageNamed("nothing"), nullptr);
  EXPECT_EQ(imageNamed(""), nullptr);
}

TEST_F(ImageNamed, TakesTheBuildsCopyOfAnSvgOnlyWhileItIsCurrentAndWhole) {
  const auto copies = dir_.path() / "copies";
  std::filesystem::create_directories(copies);
  const auto copy = copies / "logo@2x.pixels";
  ASSERT_TRUE(solid(20, 20, 2.0, Color::green())->writePixels(copy));
  const auto svgTime = std::filesystem::last_write_time(images_ / "logo.svg");
  setRasterisedImagesFolder(copies);

  auto topLeftOfLogo = [] {
    auto image = imageNamed("logo");
    return image ? image->pixel(0, 0) : Color::clear();
  };
  std::filesystem::last_write_time(copy, svgTime);
  EXPECT_TRUE(sameColor(topLeftOfLogo(), Color::green())) << "a copy as new as its SVG is read";

  // An SVG edited after the build is drawn from itself.
  std::filesystem::last_write_time(copy, svgTime - std::chrono::seconds(5));
  setRasterisedImagesFolder(copies);
  EXPECT_TRUE(sameColor(topLeftOfLogo(), Color::red()));

  // A copy cut short, or no copy at all, is never shown.
  std::filesystem::resize_file(copy, std::filesystem::file_size(copy) - 4);
  std::filesystem::last_write_time(copy, svgTime);
  setRasterisedImagesFolder(copies);
  EXPECT_TRUE(sameColor(topLeftOfLogo(), Color::red()));
  EXPECT_EQ(Image::loadPixels(copy), nullptr);
  EXPECT_EQ(Image::loadPixels(images_ / "logo.svg"), nullptr);

  // Drawing into a loaded copy changes that picture only, never the file.
  ASSERT_TRUE(solid(20, 20, 2.0, Color::green())->writePixels(copy));
  auto loaded = Image::loadPixels(copy);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->pixelWidth(), 20);
  EXPECT_EQ(loaded->scale(), 2.0);
  {
    Canvas canvas(loaded);
    canvas.fillRect({0, 0, 10, 10}, Color::red());
  }
  EXPECT_TRUE(sameColor(loaded->pixel(0, 0), Color::red()));
  EXPECT_TRUE(sameColor(Image::loadPixels(copy)->pixel(0, 0), Color::green()));

  setRasterisedImagesFolder({});
}

TEST_F(ImageNamed, CachesFoundImagesUntilTheFolderChanges) {
  auto first = imageNamed("bar");
  std::filesystem::remove(images_ / "bar.png");
  EXPECT_EQ(imageNamed("bar"), first);
  // A miss is looked up again, so an image added later is found.
  EXPECT_EQ(imageNamed("late"), nullptr);
  solid(1, 1, 1.0, Color::red())->writePng(images_ / "late.png");
  EXPECT_NE(imageNamed("late"), nullptr);
  setImageSearchPath(dir_.path());
  EXPECT_EQ(imageNamed("bar"), nullptr);
}

TEST_F(ImageNamed, LargePicturesAreSharedOnlyWhileHeld) {
  // A full-screen page is several megabytes: kept while shown, read again after.
  solid(640, 1136, 2.0, Color::blue())->writePng(images_ / "page@2x.png");
  auto page = imageNamed("page");
  ASSERT_TRUE(page);
  EXPECT_EQ(imageNamed("page"), page);
  std::weak_ptr<platform::render::Image> held = page;
  page.reset();
  EXPECT_TRUE(held.expired()) << "the cache does not keep a large picture alive";
  auto again = imageNamed("page");
  ASSERT_TRUE(again);
  EXPECT_TRUE(sameColor(again->pixel(320, 568), Color::blue()));
  // Small pictures stay cached with nobody holding them.
  std::weak_ptr<platform::render::Image> icon = imageNamed("icon");
  EXPECT_FALSE(icon.expired());
}

// The bytes of a file, as a server would send them.
std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// CRC-32 of PNG chunks, so that a test can forge a header libpng accepts.
uint32_t crc32(const std::string& bytes) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Decode bounds with one thing changed from the defaults.
template <class Set>
Image::DecodeBounds boundsWith(Set set) {
  Image::DecodeBounds b;
  set(b);
  return b;
}

TEST(ImageDecode, ReadsNetworkBytesAndRefusesDamagedOrOversizedPictures) {
  hesha::test::TempDir dir;
  solid(3, 2, 1.0, Color::blue())->writePng(dir.path() / "pic.png");
  const std::string png = bytesOf(dir.path() / "pic.png");
  auto image = Image::decode(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (base::Size{3, 2}));
  EXPECT_TRUE(sameColor(image->pixel(2, 1), Color::blue()));

  // The header claims 100000 x 100000 pixels (40 GB) with a valid checksum:
  // refused before any pixels are made, not allocated and failed.
  std::string huge = png;
  const std::string side = {'\x00', '\x01', '\x86', '\xa0'};
  huge.replace(16, 4, side);
  huge.replace(20, 4, side);
  uint32_t crc = crc32(huge.substr(12, 17));
  for (int i = 0; i < 4; ++i) huge[size_t(29 + i)] = char((crc >> (24 - 8 * i)) & 0xff);

  const std::string refused[] = {"", "\x89PNG\r\n\x1a\nnot really", png.substr(0, png.size() / 2), huge,
                                 "<html>not a picture</html>"};
  for (const auto& bytes : refused) EXPECT_EQ(Image::decode(bytes), nullptr);
  EXPECT_EQ(Image::decode(png, 1.0, 2), nullptr);  // wider than the limit asked
}

// Of an animation only the first frame is read: the input stops once it is
// in, whatever follows. A decode also ends, saying why, when its time is up,
// when it is told to stop, or when its pixels are refused.
TEST(ImageDecode, ReadsOnlyTheFirstFrameWithinItsBounds) {
  using End = Image::DecodeEnd;
  const std::string many = hesha::test::animatedGif(3000);          // one-pixel frames, 69 kB
  const std::string large = hesha::test::animatedGif(2, 300, 300);  // a first frame over several pieces
  constexpr std::size_t kLargePixels = 300 * 300 * 4;
  std::size_t asked = 0;
  auto grant = [&](std::size_t bytes) {
    asked += bytes;
    return true;
  };
  auto refuse = [&](std::size_t bytes) {
    asked += bytes;
    return false;
  };
  struct Case {
    const char* what;
    std::string bytes;
    Image::DecodeBounds bounds;
    End end;
    std::size_t claimed;
  };
  const Case cases[] = {
      {"many frames", many, {}, End::Decoded, 4},
      {"many frames, cut off after the first", many.substr(0, many.size() / 2), {}, End::Decoded, 4},
      {"cut off within the first frame", large.substr(0, large.size() / 3), {}, End::Refused, kLargePixels},
      // Looked at before anything is read: nothing is claimed.
      {"no time", large, boundsWith([](auto& b) { b.maxSeconds = 0; }), End::OutOfTime, 0},
      {"told to stop", large, boundsWith([](auto& b) { b.stop = [] { return true; }; }), End::Stopped, 0},
      {"pixels refused", large, boundsWith([&](auto& b) { b.claimPixels = refuse; }), End::NoRoom, 0},
      {"pixels granted", large, boundsWith([&](auto& b) { b.claimPixels = grant; }), End::Decoded, kLargePixels},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    asked = 0;
    const auto decoded = Image::decode(c.bytes, 1.0, c.bounds);
    EXPECT_EQ(decoded.end, c.end);
    EXPECT_EQ(decoded.claimedBytes, c.claimed);
    if (c.bounds.claimPixels) {
      EXPECT_EQ(asked, kLargePixels);
    }
    ASSERT_EQ(decoded.image != nullptr, c.end == End::Decoded);
    if (decoded.image) {
      EXPECT_TRUE(sameColor(decoded.image->pixel(0, 0), Color::blue()));
    }
  }
}

// A GIF's codes, a BMP's runs or a PNG's compressed rows can stand for
// millions of pixels in a few kilobytes, one piece of a loader's input: the
// bound and the stop are asked as the rows come in, and the rows are those of
// the picture.
TEST(ImageDecode, ExpandingPicturesEndAmongTheirRows) {
  using End = Image::DecodeEnd;
  // The decodes' clock stands still but for the looks below, each of which
  // moves it a second: a whole decode, of seconds on a loaded machine under
  // the sanitizers, is not ended at its bound.
  const auto clock = std::make_shared<platform::base::VirtualClock>();
  Image::setDecodeClock(clock);
  struct Restore {
    ~Restore() { Image::setDecodeClock(nullptr); }
  } restore;
  const struct {
    const char* what;
    std::string bytes;
    Color last;  // the colour of its last pixel
  } pictures[] = {
      {"gif", hesha::test::expandingGif(2048, 2048), Color::blue()},
      {"run-length bmp", hesha::test::runLengthBmp(2048, 2048), Color::blue()},
      {"one-bit palette png", hesha::test::pngOf(2048, 2048, PNG_COLOR_TYPE_PALETTE, 1), Color::red()},
  };
  for (const auto& picture : pictures) {
    SCOPED_TRACE(picture.what);
    ASSERT_LT(picture.bytes.size(), 48u * 1024);
    const auto whole = Image::decode(picture.bytes, 1.0, Image::DecodeBounds{});
    ASSERT_EQ(whole.end, End::Decoded);
    EXPECT_TRUE(sameColor(whole.image->pixel(0, 0), Color::blue()));
    EXPECT_TRUE(sameColor(whole.image->pixel(2047, 2047), picture.last));

    int looks = 0;
    auto looking = [&](bool stopAtTenth) {
      return [&, stopAtTenth] {
        clock->set(clock->now() + 1);
        return ++looks >= 10 && stopAtTenth;
      };
    };
    const struct {
      const char* what;
      bool stop;
      End end;
    } cases[] = {{"told to stop", true, End::Stopped}, {"out of time", false, End::OutOfTime}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      looks = 0;
      Image::DecodeBounds bounds;
      bounds.maxSeconds = 9.5;
      bounds.stop = looking(c.stop);
      EXPECT_EQ(Image::decode(picture.bytes, 1.0, bounds).end, c.end);
      EXPECT_EQ(looks, 10) << "not looked at among its rows";
    }
  }
}

// Pictures in their usual shapes are read whole; a picture whose bytes end
// early is refused, never shown with a part of it missing. A GIF's edges are
// read as readers read them: a colour past its table is black, a first frame
// of no pixels no picture, a control block too short to hold its colour
// passed over.
TEST(ImageDecode, ReadsPicturesWholeOrNotAtAll) {
  using hesha::test::jpegOf;
  using hesha::test::pngOf;
  using hesha::test::stillGif;
  const Color blue = Color::blue(), red = Color::red(), halfRed{1, 0, 0, 128 / 255.0};
  const Color black = Color::black(), white = Color::white(), halfWhite{1, 1, 1, 128 / 255.0};
  const Color green = Color::green(), clear = Color::clear();
  const std::string png = pngOf(300, 300), interlaced = pngOf(300, 300, PNG_COLOR_TYPE_RGB, 8, true);
  const std::string jpeg = jpegOf(300), progressive = jpegOf(64, 3, true, 2);
  const std::string bmp = hesha::test::bmpOf(100, 100), runs = hesha::test::runLengthBmp(100, 100);
  const std::string ico = hesha::test::icoOf({16, 100});  // the larger picture last, and shown
  const std::size_t mask = 100 * 16;                      // its mask's bytes, at the file's end
  // Of two pictures of one size the loader shows the later, not the one of more bytes.
  const std::string tie = hesha::test::icoOf({{32, 32}, {32, 8}});
  // Which whole picture is shown: of one size the deeper, first or last; of
  // one size and depth the later (the mirrored one: red on the left).
  const std::string deeperFirst = hesha::test::icoOf({{32, 32}, {32, 8, {}, true}});
  const std::string deeperLast = hesha::test::icoOf({{32, 8, {}, true}, {32, 32}});
  const std::string twins = hesha::test::icoOf({{32, 32}, {32, 32, {}, true}});
  // Icons as sites serve them, small BMPs beside a large PNG: the PNG is
  // shown, its own pixels (black then white), in either order.
  const std::string greyPng = pngOf(64, 64, PNG_COLOR_TYPE_GRAY);
  const std::string pngLast = hesha::test::icoOf({{16, 32}, {64, 32, greyPng}});
  const std::string pngFirst = hesha::test::icoOf({{64, 32, greyPng}, {16, 32}});
  const std::string gapped = hesha::test::bmpOf(100, 100, 64);  // pixels 64 bytes past its headers
  // A graphic-control block's data: of four bytes, index 0 clear; of two;
  // of three, whose fourth byte read would be the blocks' end, 0.
  const std::string clearFirst("\x04\x01\x00\x00\x00", 5), shortControl("\x02\x01\x00", 3);
  const std::string threeByteControl("\x03\x01\x00\x00", 4);
  struct Case {
    const char* what;
    std::string bytes;
    bool shown;
    Color left, right;  // of a picture shown
  };
  const Case cases[] = {
      {"PNG", png, true, blue, red},
      {"interlaced PNG", interlaced, true, blue, red},
      {"PNG of 16-bit samples with alpha", pngOf(30, 20, PNG_COLOR_TYPE_RGB_ALPHA, 16), true, blue, halfRed},
      {"one-bit palette PNG", pngOf(30, 20, PNG_COLOR_TYPE_PALETTE, 1), true, blue, red},
      {"one-bit grey PNG", pngOf(30, 20, PNG_COLOR_TYPE_GRAY, 1), true, black, white},
      {"interlaced grey PNG with alpha", pngOf(30, 20, PNG_COLOR_TYPE_GA, 8, true), true, black, halfWhite},
      {"baseline JPEG", jpeg, true, blue, blue},
      {"progressive JPEG", progressive, true, blue, blue},
      {"grey JPEG", jpegOf(40, 1), true, black, black},
      {"BMP", bmp, true, blue, red},
      {"BMP whose pixels start past its headers", gapped, true, blue, red},
      {"run-length BMP", runs, true, blue, blue},
      {"ICO of two pictures", ico, true, blue, red},
      {"32-bit ICO written without its mask", ico.substr(0, ico.size() - mask), true, blue, red},
      {"ICO of two pictures of one size", tie, true, blue, red},
      {"ICO of 32 bits then 8 bits, of one size", deeperFirst, true, blue, red},
      {"ICO of 8 bits then 32 bits, of one size", deeperLast, true, blue, red},
      {"ICO of two pictures of one size and depth", twins, true, red, blue},
      {"ICO of a 16 x 16 BMP then a 64 x 64 PNG", pngLast, true, black, white},
      {"ICO of a 64 x 64 PNG then a 16 x 16 BMP", pngFirst, true, black, white},
      {"GIF with a clear colour", stillGif(2, 1, 2, 1, {0, 1}, 4, 0, clearFirst), true, clear, blue},
      {"GIF index past a two-colour table", stillGif(2, 1, 2, 1, {1, 3}, 2), true, blue, black},
      {"GIF index past its frame's own two-colour table", stillGif(2, 1, 2, 1, {1, 3}, 4, 2), true, green, black},
      {"GIF control block too short to read", stillGif(2, 1, 2, 1, {0, 1}, 4, 0, shortControl), true, red, blue},
      {"GIF control block one byte short", stillGif(2, 1, 2, 1, {0, 1}, 4, 0, threeByteControl), true, red, blue},
      {"PNG cut to 60 %", png.substr(0, png.size() * 6 / 10), false, {}, {}},
      {"PNG without its end", png.substr(0, png.size() - 12), false, {}, {}},
      {"interlaced PNG cut to 60 %", interlaced.substr(0, interlaced.size() * 6 / 10), false, {}, {}},
      {"baseline JPEG cut to 60 %", jpeg.substr(0, jpeg.size() * 6 / 10), false, {}, {}},
      {"progressive JPEG cut between its scans", progressive.substr(0, progressive.size() * 6 / 10), false, {}, {}},
      {"BMP cut at half", bmp.substr(0, bmp.size() / 2), false, {}, {}},
      {"BMP short of its last byte", bmp.substr(0, bmp.size() - 1), false, {}, {}},
      {"BMP whose pixels start past its headers, short of a row", gapped.substr(0, gapped.size() - 64), false, {}, {}},
      {"run-length BMP cut at half", runs.substr(0, runs.size() / 2), false, {}, {}},
      {"ICO cut within its larger picture", ico.substr(0, ico.size() / 2), false, {}, {}},
      {"ICO of two pictures of one size cut within the later", tie.substr(0, tie.size() - 200), false, {}, {}},
      {"GIF whose first frame is 0 wide", stillGif(2, 1, 0, 1, {}), false, {}, {}},
      {"GIF whose first frame is 0 high", stillGif(2, 1, 2, 0, {}), false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto decoded = Image::decode(c.bytes, 1.0, Image::DecodeBounds{});
    EXPECT_EQ(decoded.image != nullptr, c.shown);
    EXPECT_EQ(decoded.end, c.shown ? Image::DecodeEnd::Decoded : Image::DecodeEnd::Refused);
    if (!c.shown || !decoded.image) continue;
    const auto& image = *decoded.image;
    EXPECT_TRUE(sameColor(image.pixel(0, image.pixelHeight() - 1), c.left));
    EXPECT_TRUE(sameColor(image.pixel(image.pixelWidth() - 1, image.pixelHeight() - 1), c.right));
  }
}

// Which picture of an icon the loader shows turns on its sides, depths and
// ties, and it reads on past the one it shows: an icon cut anywhere short of
// its end is refused, whichever of its pictures the cut falls in.
TEST(ImageDecode, AnIconCutAnywhereIsRefused) {
  using hesha::test::icoOf;
  const struct {
    const char* what;
    std::string bytes;
  } layouts[] = {
      {"16 x 16 of 32 bits, then 48 x 48 of 1 bit", icoOf({{16, 32}, {48, 1}})},
      {"32 x 32 of 32 bits, then 32 x 32 of 8 bits", icoOf({{32, 32}, {32, 8}})},
      {"16 x 16 of 32 bits, then a 64 x 64 PNG", icoOf({{16, 32}, {64, 32, hesha::test::pngOf(64, 64)}})},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.what);
    ASSERT_EQ(Image::decode(layout.bytes, 1.0, Image::DecodeBounds{}).end, Image::DecodeEnd::Decoded);
    std::vector<std::size_t> shown;
    for (std::size_t cut = 0; cut < layout.bytes.size(); ++cut)
      if (Image::decode(std::string_view(layout.bytes).substr(0, cut), 1.0, Image::DecodeBounds{}).image)
        shown.push_back(cut);
    EXPECT_TRUE(shown.empty()) << shown.size() << " of " << layout.bytes.size() << " cuts shown, the first at "
                               << shown.front() << " bytes";
  }
}

// A progressive JPEG can hold thousands of scans in a few kilobytes, each a
// pass over every block: its decode asks the bound and the stop among its
// scans, before it reads anything, and ends as soon as either holds. What it
// holds while the scans come in, the coefficients of every block beside the
// pixels, is claimed with them.
TEST(ImageDecode, AManyScanJpegEndsAmongItsScans) {
  using End = Image::DecodeEnd;
  const std::string many = hesha::test::jpegOf(64, 1, true, 5);  // 379 scans
  ASSERT_LT(many.size(), 16u * 1024) << "within what a loader took as one piece";
  constexpr std::size_t kPixels = 64 * 64 * 4, kCoefficients = 64 * 64 / 64 * 64 * 2;
  int asked = 0;
  std::size_t claimed = 0;
  struct Case {
    const char* what;
    Image::DecodeBounds bounds;
    End end;
    int asked;  // times the stop was asked, when it is counted
  };
  const Case cases[] = {
      {"whole", boundsWith([&](auto& b) { b.stop = [&] { return ++asked < 0; }; }), End::Decoded, -1},
      {"told to stop after its third look", boundsWith([&](auto& b) { b.stop = [&] { return ++asked > 3; }; }),
       End::Stopped, 4},
      {"no time", boundsWith([](auto& b) { b.maxSeconds = 0; }), End::OutOfTime, 0},
      {"its pixels and coefficients refused", boundsWith([&](auto& b) {
         b.claimPixels = [&](std::size_t bytes) {
           claimed += bytes;
           return false;
         };
       }),
       End::NoRoom, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    asked = 0;
    claimed = 0;
    const auto decoded = Image::decode(many, 1.0, c.bounds);
    EXPECT_EQ(decoded.end, c.end);
    if (c.asked >= 0) {
      EXPECT_EQ(asked, c.asked);
    } else {
      EXPECT_GT(asked, 379) << "asked at every scan, and at rows";
    }
    if (c.end == End::Decoded) {
      EXPECT_EQ(decoded.claimedBytes, kPixels + kCoefficients);
      EXPECT_TRUE(sameColor(decoded.image->pixel(63, 63), Color::black()));
    }
    if (c.end == End::NoRoom) {
      EXPECT_EQ(claimed, kPixels + kCoefficients);
    }
  }
}

// An SVG from outside is drawn in a process of its own, within the decode's
// bounds: fitted to drawnSide (or maxSide), or to where it is shown, its
// pixels claimed before any are made here, and refused or cut off when it
// asks for more, takes too long or is told to stop.
TEST(ImageDecode, DrawsAnSvgWithinItsBoundsOrNotAtAll) {
  using End = Image::DecodeEnd;
  bool stopNow = false;
  struct Case {
    const char* what;
    std::string bytes;
    Image::DecodeBounds bounds;
    End end;
    int width, height;  // of a decoded picture
  };
  const std::string slow = hesha::test::slowSvg();
  const Case cases[] = {
      {"its own size times the scale", kHalvesSvg, {}, End::Decoded, 20, 12},
      {"fitted to the side it is drawn at", hesha::test::largeSvg(), boundsWith([](auto& b) { b.drawnSide = 64; }),
       End::Decoded, 64, 64},
      {"fitted to the largest side", hesha::test::largeSvg(), boundsWith([](auto& b) { b.maxSide = 100; }),
       End::Decoded, 100, 100},
      {"covering where it is shown", hesha::test::largeSvg(), boundsWith([](auto& b) {
         b.svgShown = [](base::Size) { return Image::DecodeBounds::SvgShown{{80, 60}, 2}; };
       }),
       End::Decoded, 160, 160},
      {"its pixels refused", hesha::test::largeSvg(),
       boundsWith([](auto& b) { b.claimPixels = [](std::size_t) { return false; }; }), End::NoRoom, 0, 0},
      {"no size of its own",
       R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="5" height="5"/></svg>)",
       {},
       End::Refused,
       0,
       0},
      {"no SVG after all", "<svg width='5' <<<", {}, End::Refused, 0, 0},
      {"past its time", slow, boundsWith([](auto& b) { b.maxSeconds = 0.05; }), End::OutOfTime, 0, 0},
      {"told to stop while it draws", slow, boundsWith([&](auto& b) {
         b.maxSeconds = 60;
         b.claimPixels = [&](std::size_t) { return stopNow = true; };
         b.stop = [&] { return stopNow; };
       }),
       End::Stopped, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stopNow = false;
    const auto decoded = Image::decode(c.bytes, 2.0, c.bounds);
    EXPECT_EQ(decoded.end, c.end);
    ASSERT_EQ(decoded.image != nullptr, c.end == End::Decoded);
    if (!decoded.image) continue;
    EXPECT_EQ(decoded.image->pixelWidth(), c.width);
    EXPECT_EQ(decoded.image->pixelHeight(), c.height);
    EXPECT_EQ(decoded.claimedBytes, std::size_t(c.width) * std::size_t(c.height) * 4);
    EXPECT_TRUE(sameColor(decoded.image->pixel(c.width - 1, c.height - 1), Color::blue()));
  }
  const auto halves = Image::decode(kHalvesSvg, 2.0, Image::DecodeBounds{});
  ASSERT_TRUE(halves.image);
  EXPECT_TRUE(sameColor(halves.image->pixel(2, 2), Color::red()));
}

}  // namespace
}  // namespace platform::render
