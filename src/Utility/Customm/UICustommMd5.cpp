#include "src/Utility/Customm/UICustommMd5.h"

#include "platform/crypto/crypto.h"

std::string UICustommMd5::md5(std::string_view text) {
  // Texts end at their first zero byte, as C strings do.
  if (auto zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  return platform::crypto::md5Hex(text);
}

std::string UICustommMd5::md5HexDigest(std::string_view text) { return md5(text); }
