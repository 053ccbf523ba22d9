#include "platform/store/plist.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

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

std::string isoDate(int32_t sec, int32_t usec) {
  std::time_t t = static_cast<std::time_t>(kPlistEpoch + sec + (usec < 0 ? -1 : 0));
  std::tm tm{};
  if (!::gmtime_r(&t, &tm)) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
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
      char* text = nullptr;
      plist_get_string_val(node, &text);
      Record value = text ? Record(std::string(text)) : Record(std::string());
      free(text);
      return value;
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
      return static_cast<int64_t>(v);
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return v;
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return isoDate(sec, usec);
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

}  // namespace

std::optional<Record> readPlist(const std::filesystem::path& path) {
  std::optional<std::string> bytes = readWholeFile(path);
  if (!bytes || bytes->empty() || bytes->size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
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
