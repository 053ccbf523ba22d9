#pragma once
// DES texts: the user server sends the live bicycle and dock counts DES
// encrypted (CBC, PKCS7 padding) as Base64 text. The key is the first 8 bytes
// of the key text that start-up fetches; the 8-byte initialisation vector is
// shared with the server and comes from the configuration (DES_IV), never
// from code.
//
// Every failure — a key shorter than 8 bytes, a missing vector, input that is
// not Base64 or not whole blocks, a wrong key, plain bytes that are not UTF-8 —
// answers the empty text, which callers treat as a missing value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class DesEncrypt {
 public:
  enum Operation : uint32_t { kEncrypt = 0, kDecrypt = 1 };

  // With the vector of the app's configuration (appConfig()).
  static std::string decryptWithText(std::string_view base64Text, std::string_view key);
  static std::string encryptWithText(std::string_view plainText, std::string_view key);
  static std::string encrypt(std::string_view text, uint32_t operation, std::string_view key);

  // With an explicit vector.
  static std::string decryptWithText(std::string_view base64Text, std::string_view key, std::string_view iv);
  static std::string encryptWithText(std::string_view plainText, std::string_view key, std::string_view iv);
  static std::string encrypt(std::string_view text, uint32_t operation, std::string_view key, std::string_view iv);

  // The text's bytes as lowercase hexadecimal, two digits per byte.
  static std::string hexStringFromString(std::string_view text);
  // Always nothing: no caller needs the way back.
  static std::optional<std::string> stringFromHexString(std::string_view text);
};
