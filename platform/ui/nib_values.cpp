/*
 * Converts JSON property values from interface files into typed values: numbers, flags, text,
 * colours, rectangles, insets, fonts, named enumerations, autoresizing masks and images. Each
 * reader checks the JSON kind and shape first and answers std::nullopt for anything it cannot
 * read, so callers such as applyProperty can report the property as Invalid. The enumeration
 * readers share byName, which looks a string up in a static name table.
 */
#include "platform/ui/nib_values.h"

#include <map>
#include <nlohmann/json.hpp>

#include "platform/render/image.h"

namespace platform::ui::nibvalue {

using platform::base::Color;
using platform::base::Record;

// Any JSON number, integer or floating, comes back as a double; text such as "3" is not accepted.
std::optional<double> number(const Record& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

// Accepts true and false, and also an integer, where zero reads as false and any other integer as
// true (so 2 gives true); a floating number such as 1.0 is rejected.
std::optional<bool> flag(const Record& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<int64_t>() != 0;
  return std::nullopt;
}

std::optional<std::string> text(const Record& v) {
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

// Tries the array form first, then a name from the table, then hex text; an array of the wrong
// length, or one holding a non-number, yields nothing.
std::optional<Color> color(const Record& v) {
  if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    for (auto& c : v)
      if (!c.is_number()) return std::nullopt;
    // The first three components are read as int and alpha as double; a three-element array gets
    // alpha 1.0, so [255, 0, 0] becomes rgba(255, 0, 0, 1.0).
    return Color::rgba(v[0].get<int>(), v[1].get<int>(), v[2].get<int>(), v.size() == 4 ? v[3].get<double>() : 1.0);
  }
  if (!v.is_string()) return std::nullopt;
  // Built once on first use; lookups are case-sensitive, so "White" misses here and is handed to
  // Color::fromHex.
  static const std::map<std::string, Color> named = {
      {"white", Color::white()},       {"black", Color::black()},         {"clear", Color::clear()},
      {"red", Color::red()},           {"green", Color::green()},         {"blue", Color::blue()},
      {"gray", Color::gray()},         {"lightGray", Color::lightGray()}, {"darkGray", Color::darkGray()},
      {"orange", Color::orange()},     {"yellow", Color{1, 1, 0, 1}},     {"cyan", Color{0, 1, 1, 1}},
      {"magenta", Color{1, 0, 1, 1}}, {"brown", Color{0.6, 0.4, 0.2, 1}}, {"purple", Color{0.5, 0, 0.5, 1}}};
  auto s = v.get<std::string>();
  if (auto it = named.find(s); it != named.end()) return it->second;
  // Text not in the table falls through to Color::fromHex, and its optional answer is returned
  // unchanged.
  return Color::fromHex(s);
}

std::optional<platform::base::Rect> rect(const Record& v) {
  // Exactly four numeric elements are required; any other count or any non-number element yields
  // nothing.
  if (!v.is_array() || v.size() != 4) return std::nullopt;
  for (auto& c : v)
    if (!c.is_number()) return std::nullopt;
  return platform::base::Rect{v[0].get<double>(), v[1].get<double>(), v[2].get<double>(), v[3].get<double>()};
}

// Same checks as rect; the four numbers go to EdgeInsets in array order.
std::optional<platform::base::EdgeInsets> insets(const Record& v) {
  if (!v.is_array() || v.size() != 4) return std::nullopt;
  for (auto& c : v)
    if (!c.is_number()) return std::nullopt;
  return platform::base::EdgeInsets{v[0].get<double>(), v[1].get<double>(), v[2].get<double>(), v[3].get<double>()};
}

// A bare number is the system font at that size; an object starts from the system font at 17 and
// overrides size, bold and family one key at a time.
std::optional<platform::render::Font> font(const Record& v) {
  if (v.is_number()) return platform::render::Font::system(v.get<double>());
  if (!v.is_object()) return std::nullopt;
  platform::render::Font f = platform::render::Font::system(17);
  for (auto& [key, item] : v.items()) {
    if (key == "size" && item.is_number()) {
      f.size = item.get<double>();
    } else if (key == "bold" && item.is_boolean()) {
      f.bold = item.get<bool>();
    } else if (key == "family" && item.is_string()) {
      f.family = item.get<std::string>();
    } else {
      // Any other key, or a known key with a value of the wrong kind, rejects the whole font, so
      // {"size": "15"} yields nothing rather than a partial font.
      return std::nullopt;
    }
  }
  return f;
}

// Shared lookup for the enumeration readers: nothing for a non-text value or for a name missing
// from the table.
template <class T>
static std::optional<T> byName(const Record& v, const std::map<std::string, T>& names) {
  if (!v.is_string()) return std::nullopt;
  auto it = names.find(v.get<std::string>());
  if (it == names.end()) return std::nullopt;
  return it->second;
}

std::optional<platform::render::TextAlignment> alignment(const Record& v) {
  using A = platform::render::TextAlignment;
  static const std::map<std::string, A> names = {
      {"left", A::Left}, {"center", A::Center}, {"right", A::Right}, {"justified", A::Justified}};
  return byName(v, names);
}

std::optional<platform::render::LineBreak> lineBreak(const Record& v) {
  using L = platform::render::LineBreak;
  static const std::map<std::string, L> names = {{"wordWrap", L::WordWrap},         {"charWrap", L::CharWrap},
                                                 {"clip", L::Clip},                 {"truncateHead", L::TruncateHead},
                                                 {"truncateTail", L::TruncateTail}, {"truncateMiddle", L::TruncateMiddle}};
  return byName(v, names);
}

std::optional<ContentMode> contentMode(const Record& v) {
  using M = ContentMode;
  static const std::map<std::string, M> names = {
      {"scaleToFill", M::ScaleToFill}, {"aspectFit", M::ScaleAspectFit}, {"aspectFill", M::ScaleAspectFill},
      {"redraw", M::Redraw},           {"center", M::Center},            {"top", M::Top},
      {"bottom", M::Bottom},           {"left", M::Left},                {"right", M::Right},
      {"topLeft", M::TopLeft},         {"topRight", M::TopRight},        {"bottomLeft", M::BottomLeft},
      {"bottomRight", M::BottomRight}};
  return byName(v, names);
}

std::optional<uint32_t> autoresizing(const Record& v) {
  static const std::map<std::string, uint32_t> names = {
      {"flexibleWidth", Autoresizing::FlexibleWidth},
      {"flexibleHeight", Autoresizing::FlexibleHeight},
      {"flexibleLeftMargin", Autoresizing::FlexibleLeftMargin},
      {"flexibleRightMargin", Autoresizing::FlexibleRightMargin},
      {"flexibleTopMargin", Autoresizing::FlexibleTopMargin},
      {"flexibleBottomMargin", Autoresizing::FlexibleBottomMargin}};
  // A single text is one flag; an array ORs its flags together, e.g. ["flexibleWidth",
  // "flexibleHeight"] gives FlexibleWidth | FlexibleHeight, and an empty array gives mask 0.
  if (v.is_string()) return byName(v, names);
  if (!v.is_array()) return std::nullopt;
  uint32_t mask = 0;
  for (auto& item : v) {
    auto bit = byName(item, names);
    // One unknown name rejects the whole list.
    if (!bit) return std::nullopt;
    mask |= *bit;
  }
  return mask;
}

std::optional<std::shared_ptr<platform::render::Image>> image(const Record& v) {
  // Null and empty text both mean an explicit empty image pointer, which differs from nothing
  // (unreadable); other text is passed to imageNamed and its result returned as is.
  if (v.is_null()) return std::shared_ptr<platform::render::Image>();
  if (!v.is_string()) return std::nullopt;
  auto name = v.get<std::string>();
  if (name.empty()) return std::shared_ptr<platform::render::Image>();
  return platform::render::imageNamed(name);
}

}  // namespace platform::ui::nibvalue
