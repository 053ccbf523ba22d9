#pragma once
// Colours from the hexadecimal texts written in the screens ("e3e7ea",
// "#627aa3", "0x2d6cb1"). Stateless.
#include <string_view>

#include "platform/base/color.h"

class UICustomColor {
 public:
  // Trimmed and upper-cased; a leading "0X", then a leading "#", is dropped;
  // exactly six hex digits give (red, green, blue, alpha); anything else is
  // opaque black. A pair that is no hex number reads as 0.
  static platform::base::Color hexStringToColor(std::string_view text, float alpha);
};
