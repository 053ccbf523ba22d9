#pragma once
// Small cryptographic helpers over nettle: DES-CBC with PKCS7 padding, MD5, SHA-256,
// Base64 and random UUIDs. Byte strings travel in std::string; nothing here
// interprets them as text. All functions are stateless and thread-safe.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::crypto {

// DES in CBC mode with PKCS7 padding. The first 8 bytes of key are the DES
// key (a shorter key fails); iv must be exactly 8 bytes. The cipher text is
// always a whole number of 8-byte blocks, one more than the plain text fills.
std::optional<std::string> desCbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv);
// Nothing for a short key, a wrong iv, input that is not whole blocks, or
// padding that does not check out (which is what a wrong key usually gives).
std::optional<std::string> desCbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv);

// MD5 digest of the bytes as 32 lowercase hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// SHA-256 digest as 64 lowercase hexadecimal digits: of the bytes, or of a
// whole file read in pieces (nothing when it cannot be read).
std::string sha256Hex(std::string_view bytes);
std::optional<std::string> sha256FileHex(const std::filesystem::path& file);

// Each byte as two lowercase hexadecimal digits.
std::string hexEncode(std::string_view bytes);

// Standard Base64 (RFC 4648, "+/" alphabet, "=" padding).
std::string base64Encode(std::string_view bytes);
// Spaces, tabs and line breaks are skipped; anything else outside the
// alphabet, or a missing or misplaced padding, is a failure.
std::optional<std::string> base64Decode(std::string_view text);

// A version-4 UUID from the system's random source, in the 36-character
// upper-case form "1B4E28BA-2FA1-41D2-883F-0016D3CCA427".
std::string randomUuid();

}  // namespace platform::crypto
