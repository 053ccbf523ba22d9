#pragma once
// JPEG and PNG pictures made on the spot with the codecs' own writers, in the
// shapes a decoder must read or refuse: progressive JPEGs of many scans,
// interlaced, grey, palette and 16-bit PNGs. Tests and benchmarks that include
// this link libjpeg and libpng.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

namespace hesha::test {

// A side x side JPEG of one colour (grey when components is 1). scans: 0 for
// a baseline picture; otherwise a progressive one whose every coefficient is
// sent in its own scans, one first and `refinements` after it, so that the
// picture is a few bytes a scan and each scan is still a pass over every
// block: with three components and 10 refinements (the most), 2,080 scans.
inline std::string jpegOf(int side, int components = 3, bool progressive = false, int refinements = 10,
                          unsigned char r = 0, unsigned char g = 0, unsigned char b = 255) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(side);
  info.image_height = JDIMENSION(side);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  std::vector<jpeg_scan_info> scans;
  if (progressive) {
    scans.push_back({components, {0, 1, 2, 0}, 0, 0, 0, 0});  // every component's DC at once
    for (int c = 0; c < components; ++c)
      for (int k = 1; k < 64; ++k) {
        scans.push_back({1, {c, 0, 0, 0}, k, k, 0, refinements});
        for (int bit = refinements; bit > 0; --bit) scans.push_back({1, {c, 0, 0, 0}, k, k, bit, bit - 1});
      }
    info.scan_info = scans.data();
    info.num_scans = int(scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(std::size_t(side) * std::size_t(components));
  for (int x = 0; x < side; ++x)
    if (components == 1)
      row[std::size_t(x)] = g;
    else
      for (int c = 0; c < 3; ++c) row[std::size_t(x) * 3 + std::size_t(c)] = c == 0 ? r : c == 1 ? g : b;
  JSAMPROW rows[1] = {row.data()};
  while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

// The same JPEG without the Huffman tables that repeat the one in force (the
// writer sends each scan its own): a scan of a flat picture then takes a
// dozen bytes, as a hand-made file's would.
inline std::string withoutRepeatedTables(const std::string& jpeg) {
  std::string out = jpeg.substr(0, 2);
  std::map<unsigned char, std::string> inForce;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && (unsigned char)jpeg[at] == 0xFF) {
    const auto marker = (unsigned char)jpeg[at + 1];
    if (marker == 0xD9) break;
    const std::size_t length = std::size_t((unsigned char)jpeg[at + 2]) << 8 | (unsigned char)jpeg[at + 3];
    std::size_t end = at + 2 + length;
    if (marker == 0xDA)  // the scan's coded data runs to the next marker that is not a stuffed byte or a restart
      while (end + 1 < jpeg.size() && !((unsigned char)jpeg[end] == 0xFF && (unsigned char)jpeg[end + 1] != 0 &&
                                        ((unsigned char)jpeg[end + 1] < 0xD0 || (unsigned char)jpeg[end + 1] > 0xD7)))
        ++end;
    const std::string segment = jpeg.substr(at, end - at);
    if (marker != 0xC4 || inForce[(unsigned char)segment[4]] != segment) out += segment;
    if (marker == 0xC4) inForce[(unsigned char)segment[4]] = segment;
    at = end;
  }
  return out + "\xFF\xD9";
}

// A width x height PNG whose left half is opaque blue and right half red,
// half transparent where there is alpha (grey: black, then white), at the
// colour type, bit depth and interlacing given.
inline std::string pngOf(int width, int height, int colourType = PNG_COLOR_TYPE_RGB, int bitDepth = 8,
                         bool interlaced = false) {
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[2] = {{0, 0, 255}, {255, 0, 0}};
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 2);
  png_write_info(png, info);
  const int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : colourType == PNG_COLOR_TYPE_RGB     ? 3
                       : colourType == PNG_COLOR_TYPE_GA      ? 2
                                                              : 1;
  const int sample = bitDepth == 16 ? 2 : 1;
  if (bitDepth < 8) png_set_packing(png);
  std::vector<std::vector<unsigned char>> rows(std::size_t(height),
                                               std::vector<unsigned char>(std::size_t(width * channels * sample)));
  for (auto& row : rows)
    for (int x = 0; x < width; ++x) {
      const bool right = x >= width / 2;
      unsigned char px[4] = {};
      if (colourType == PNG_COLOR_TYPE_PALETTE)
        px[0] = right ? 1 : 0;
      else if (channels <= 2) {
        px[0] = right ? 255 : 0;
        px[1] = right ? 128 : 255;
      } else {
        px[0] = right ? 255 : 0;
        px[1] = 0;
        px[2] = right ? 0 : 255;
        px[3] = right ? 128 : 255;
      }
      for (int c = 0; c < channels; ++c)
        for (int s = 0; s < sample; ++s) row[std::size_t((x * channels + c) * sample + s)] = px[c];
    }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

}  // namespace hesha::test
