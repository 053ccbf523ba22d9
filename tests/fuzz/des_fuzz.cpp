// DES text from the server: the first byte picks what the rest is, cipher
// bytes, Base64 text as the server sends it, or plain text that must come
// back from its own cipher text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/crypto/crypto.h"
#include "src/Utility/Customm/DesEncrypt.h"

namespace {

constexpr std::string_view kKey = "Hs7q2Wx9kLm4", kIv = "\x12\x34\x56\x78\x90\xab\xcd\xef";

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  using namespace platform::crypto;
  switch (data[0] % 3) {
    case 0: {
      auto plain = desCbcDecrypt(rest, kKey, kIv);
      check(!plain || (rest.size() % 8 == 0 && plain->size() < rest.size() && rest.size() - plain->size() <= 8));
      break;
    }
    case 1: {
      std::string plain = DesEncrypt::decryptWithText(rest, kKey, kIv);
      if (auto bytes = base64Decode(rest)) check(plain.size() <= bytes->size());
      break;
    }
    default: {
      auto cipher = desCbcEncrypt(rest, kKey, kIv);
      check(cipher && cipher->size() == (rest.size() / 8 + 1) * 8);
      auto plain = desCbcDecrypt(*cipher, kKey, kIv);
      check(plain && *plain == rest);
      auto text = base64Decode(base64Encode(rest));
      check(text && *text == rest);
      break;
    }
  }
  return 0;
}
