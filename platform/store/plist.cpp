#include "platform/store/plist.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/crypto/crypto.h"
#include "platform/store/atomic_file.h"

namespace platform::store {

using platform::base::Record;

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr int64_t kPlistEpoch = 978'307'200;

struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Dates from the year 1 to the year 9999, the ones the text form can hold.
constexpr double kFirstDate = -63'113'904'000.0;   // 0001-01-01T00:00:00Z
constexpr double kEndOfDates = 252'423'993'600.0;  // 10000-01-01T00:00:00Z

// Nothing for a date no calendar holds (a damaged list's "date" may be any
// 8 bytes: NaN, or far past what a time can count).
std::optional<std::string> isoDate(double secondsSince2001) {
  if (!(secondsSince2001 >= kFirstDate && secondsSince2001 < kEndOfDates)) return std::nullopt;
  std::time_t t = static_cast<std::time_t>(kPlistEpoch + static_cast<int64_t>(std::floor(secondsSince2001)));
  std::tm tm{};
  if (!::gmtime_r(&t, &tm)) return std::nullopt;
  // Four digits for every year, which %Y does not give below 1000.
  // Room for any int in every field, so no compiler can find it short.
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// An unreadable date is left out, as values without a record form are.
Record dateRecord(double secondsSince2001) {
  auto text = isoDate(secondsSince2001);
  return text ? Record(std::move(*text)) : Record(nullptr);
}

// The node as a one-object binary list: "bplist00", the object, then the
// offset table and the trailer.
std::string binaryOf(plist_t node) {
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(node, &bytes, &length);
  std::string out = bytes ? std::string(bytes, length) : std::string();
  free(bytes);
  return out;
}

// The library keeps integers in one 64-bit store: values past 2^63 are
// unsigned when it read them as such (it then writes them as 128-bit
// integers, marker 0x14), negative otherwise.
bool isNegativeInteger(plist_t node) {
  std::string bin = binaryOf(node);
  return bin.size() > 8 && static_cast<unsigned char>(bin[8]) != 0x14;
}

Record toRecord(plist_t node, int depth) {
  // A hostile binary list can nest (or even loop) very deeply; stop well before the stack does.
  if (depth > 256) return nullptr;
  switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
      Record object = Record::object();
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        if (!value) {
          free(key);
          break;
        }
        Record converted = toRecord(value, depth + 1);
        if (key && !converted.is_null()) object[key] = std::move(converted);
        free(key);
      }
      free(it);
      return object;
    }
    case PLIST_ARRAY: {
      Record array = Record::array();
      uint32_t n = plist_array_get_size(node);
      for (uint32_t i = 0; i < n; ++i) {
        Record converted = toRecord(plist_array_get_item(node, i), depth + 1);
        if (!converted.is_null()) array.push_back(std::move(converted));
      }
      return array;
    }
    case PLIST_STRING: {
      // By length: a string may hold NUL bytes, and its tail is part of it.
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return text ? std::string(text, length) : std::string();
    }
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return b != 0;
    }
    case PLIST_UINT: {
      // Stored as 64 bits; negative integers come back in two's complement.
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) && !isNegativeInteger(node)) return v;
      return static_cast<int64_t>(v);
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return v;
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);  // XML dates carry whole seconds
      return dateRecord(sec);
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      return platform::crypto::base64Encode(bytes ? std::string_view(bytes, length) : std::string_view());
    }
    default:
      return nullptr;
  }
}

plist_t toPlist(const Record& value) {
  switch (value.type()) {
    case Record::value_t::object: {
      plist_t dict = plist_new_dict();
      for (const auto& [key, item] : value.items()) {
        if (plist_t child = toPlist(item)) plist_dict_set_item(dict, key.c_str(), child);
      }
      return dict;
    }
    case Record::value_t::array: {
      plist_t array = plist_new_array();
      for (const auto& item : value) {
        if (plist_t child = toPlist(item)) plist_array_append_item(array, child);
      }
      return array;
    }
    case Record::value_t::string:
      return plist_new_string(value.get_ref<const std::string&>().c_str());
    case Record::value_t::boolean:
      return plist_new_bool(value.get<bool>() ? 1 : 0);
    case Record::value_t::number_integer:
      return plist_new_uint(static_cast<uint64_t>(value.get<int64_t>()));
    case Record::value_t::number_unsigned:
      return plist_new_uint(value.get<uint64_t>());
    case Record::value_t::number_float:
      return plist_new_real(value.get<double>());
    case Record::value_t::binary: {
      const auto& bytes = value.get_binary();
      return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    default:
      return nullptr;
  }
}

// Binary lists are read here rather than by the library, which cuts a string
// at its first NUL byte and keeps no sign apart from a 64-bit value.
class BinaryReader {
 public:
  explicit BinaryReader(std::string_view bytes) : b_(bytes) {}

  std::optional<Record> read() {
    if (b_.size() < 8 + 32 || b_.substr(0, 8) != "bplist00") return std::nullopt;
    const size_t t = b_.size() - 32;
    offsetSize_ = byte(t + 6);
    refSize_ = byte(t + 7);
    const uint64_t count = number(t + 8, 8), top = number(t + 16, 8), table = number(t + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count == 0 || top >= count ||
        table >= t || count > (t - table) / offsetSize_)
      return std::nullopt;
    count_ = count;
    table_ = table;
    Record root = object(top, 0);
    if (!ok_ || root.is_null()) return std::nullopt;
    return root;
  }

 private:
  unsigned byte(size_t at) {
    if (at >= b_.size()) return ok_ = false, 0;
    return static_cast<unsigned char>(b_[at]);
  }
  uint64_t number(size_t at, size_t width) {
    if (width > 8 || at > b_.size() || b_.size() - at < width) return ok_ = false, 0;
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(b_[at + i]);
    return v;
  }
  double real(size_t at, size_t width) {
    if (width == 4) {
      uint32_t raw = static_cast<uint32_t>(number(at, 4));
      float f = 0;
      std::memcpy(&f, &raw, sizeof f);
      return f;
    }
    uint64_t raw = number(at, 8);
    double d = 0;
    std::memcpy(&d, &raw, sizeof d);
    return d;
  }
  // The length in an object's low nibble, or in the integer that follows it (nibble 0xF).
  uint64_t length(size_t& at) {
    unsigned info = byte(at) & 0x0f;
    ++at;
    if (info != 0x0f) return info;
    unsigned marker = byte(at);
    if ((marker & 0xf0) != 0x10 || (marker & 0x0f) > 3) return ok_ = false, 0;
    size_t width = size_t{1} << (marker & 0x0f);
    uint64_t n = number(at + 1, width);
    at += 1 + width;
    return n;
  }
  std::string_view span(size_t at, uint64_t n) {
    if (at > b_.size() || n > b_.size() - at) return ok_ = false, std::string_view();
    return b_.substr(at, static_cast<size_t>(n));
  }
  static std::string utf8FromUtf16(std::string_view be) {
    std::string out;
    for (size_t i = 0; i + 1 < be.size(); i += 2) {
      uint32_t c = (static_cast<unsigned char>(be[i]) << 8) | static_cast<unsigned char>(be[i + 1]);
      if (c >= 0xd800 && c < 0xdc00 && i + 3 < be.size()) {
        uint32_t low = (static_cast<unsigned char>(be[i + 2]) << 8) | static_cast<unsigned char>(be[i + 3]);
        if (low >= 0xdc00 && low < 0xe000) {
          c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
          i += 2;
        }
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
      } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
      }
    }
    return out;
  }
  uint64_t ref(size_t at) { return number(at, refSize_); }

  Record object(uint64_t index, int depth) {
    // A hostile list can nest (or loop) very deeply; stop well before the stack does.
    if (!ok_ || depth > 256 || index >= count_) return ok_ = false, nullptr;
    size_t at = static_cast<size_t>(number(table_ + index * offsetSize_, offsetSize_));
    const unsigned marker = byte(at);
    const unsigned info = marker & 0x0f;
    switch (marker >> 4) {
      case 0x0:
        if (marker == 0x08 || marker == 0x09) return marker == 0x09;
        return nullptr;
      case 0x1: {
        if (info > 4) return ok_ = false, nullptr;
        const size_t width = size_t{1} << info;
        if (width == 16) {
          // 128 bits: what fits in 64 comes back, unsigned unless the high half is all ones.
          uint64_t high = number(at + 1, 8), low = number(at + 9, 8);
          if (high == ~uint64_t{0}) return static_cast<int64_t>(low);
          return low;
        }
        uint64_t v = number(at + 1, width);
        if (width == 8) return static_cast<int64_t>(v);  // 8 bytes are signed
        return v;
      }
      case 0x2:
        if (info != 2 && info != 3) return ok_ = false, nullptr;
        return real(at + 1, size_t{1} << info);
      case 0x3:
        return dateRecord(real(at + 1, 8));
      case 0x4: {
        uint64_t n = length(at);
        return platform::crypto::base64Encode(span(at, n));
      }
      case 0x5: {
        uint64_t n = length(at);
        return std::string(span(at, n));
      }
      case 0x6: {
        uint64_t n = length(at);
        if (n > b_.size() / 2) return ok_ = false, nullptr;
        return utf8FromUtf16(span(at, n * 2));
      }
      case 0xa: {
        uint64_t n = length(at);
        if (n > b_.size() / refSize_) return ok_ = false, nullptr;
        Record array = Record::array();
        for (uint64_t i = 0; i < n && ok_; ++i) {
          Record item = object(ref(at + i * refSize_), depth + 1);
          if (!item.is_null()) array.push_back(std::move(item));
        }
        return array;
      }
      case 0xd: {
        uint64_t n = length(at);
        if (n > b_.size() / refSize_ / 2) return ok_ = false, nullptr;
        Record dict = Record::object();
        for (uint64_t i = 0; i < n && ok_; ++i) {
          Record key = object(ref(at + i * refSize_), depth + 1);
          Record value = object(ref(at + (n + i) * refSize_), depth + 1);
          if (key.is_string() && !value.is_null()) dict[key.get<std::string>()] = std::move(value);
        }
        return dict;
      }
      default:
        return nullptr;  // UIDs, sets: no record form
    }
  }

  std::string_view b_;
  size_t offsetSize_ = 0, refSize_ = 0;
  uint64_t count_ = 0, table_ = 0;
  bool ok_ = true;
};

}  // namespace

std::optional<Record> readPlist(const std::filesystem::path& path) {
  std::optional<std::string> bytes = readWholeFile(path);
  if (!bytes) return std::nullopt;
  return readPlistBytes(*bytes);
}

std::optional<Record> readPlistBytes(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  if (bytes.starts_with("bplist00")) return BinaryReader(bytes).read();
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return std::nullopt;
  PlistPtr owner(root);
  Record record = toRecord(root, 0);
  if (record.is_null()) return std::nullopt;
  return record;
}

bool writePlist(const std::filesystem::path& path, const Record& record) {
  plist_t root = toPlist(record);
  if (!root) return false;
  PlistPtr owner(root);
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root, &xml, &length);
  if (!xml) return false;
  std::string text(xml, length);
  plist_to_xml_free(xml);
  return writeFileAtomically(path, text);
}

}  // namespace platform::store
