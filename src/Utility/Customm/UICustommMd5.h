#pragma once
// MD5 digests as hexadecimal text. Passwords travel to the server only as
// this digest, and the device id is the digest of the device identifier.
#include <string>
#include <string_view>

class UICustommMd5 {
 public:
  // 32 lowercase hexadecimal digits of the MD5 of the text's bytes up to its
  // first zero byte (the empty text has a digest too).
  static std::string md5(std::string_view text);
  // The same digest; kept for callers that ask for it by this name.
  static std::string md5HexDigest(std::string_view text);
};
