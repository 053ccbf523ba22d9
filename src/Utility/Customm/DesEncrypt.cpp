/*
 * Runs DES-CBC through the platform crypto layer and wraps it in Base64. Decryption decodes the
 * Base64, decrypts, then insists on well-formed UTF-8; encryption encrypts, then encodes. The
 * overloads without a vector read DES_IV from appConfig() on each call, and all of them forward to
 * the four-argument encrypt.
 */
#include "src/Utility/Customm/DesEncrypt.h"

#include "platform/crypto/crypto.h"
#include "src/Network/AppConfig.h"
#include "src/Network/LocalCfg.h"

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t extra;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      // The lead byte sets the count of continuation bytes and keeps its payload bits: 0xE4 asks
      // for two more bytes and starts the code point at 4.
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte must lie inside the text: a two-byte lead as the final byte
    // fails.
    if (i + extra >= s.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Each length has a smallest code point, so the overlong C0 80 (decoding to 0) is refused, as
    // are surrogates and values past U+10FFFF.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string configuredVector() { return appConfig().getDesInitVector().value_or(""); }

}  // namespace

std::string DesEncrypt::encrypt(std::string_view text, uint32_t operation, std::string_view key, std::string_view iv) {
  // Only kDecrypt decrypts; any other operation value encrypts.
  if (operation == kDecrypt) {
    auto cipher = platform::crypto::base64Decode(text);
    // A cipher that decodes to nothing is refused before DES sees it.
    if (!cipher || cipher->empty()) return {};
    auto plain = platform::crypto::desCbcDecrypt(*cipher, key, iv);
    if (!plain || !isUtf8(*plain)) return {};
    return *plain;
  }
  auto cipher = platform::crypto::desCbcEncrypt(text, key, iv);
  if (!cipher) return {};
  return platform::crypto::base64Encode(*cipher);
}

std::string DesEncrypt::decryptWithText(std::string_view base64Text, std::string_view key, std::string_view iv) {
  return encrypt(base64Text, kDecrypt, key, iv);
}

std::string DesEncrypt::encryptWithText(std::string_view plainText, std::string_view key, std::string_view iv) {
  return encrypt(plainText, kEncrypt, key, iv);
}

std::string DesEncrypt::encrypt(std::string_view text, uint32_t operation, std::string_view key) {
  return encrypt(text, operation, key, configuredVector());
}

std::string DesEncrypt::decryptWithText(std::string_view base64Text, std::string_view key) {
  return encrypt(base64Text, kDecrypt, key);
}

std::string DesEncrypt::encryptWithText(std::string_view plainText, std::string_view key) {
  return encrypt(plainText, kEncrypt, key);
}

std::string DesEncrypt::hexStringFromString(std::string_view text) { return platform::crypto::hexEncode(text); }

std::optional<std::string> DesEncrypt::stringFromHexString(std::string_view) { return std::nullopt; }
