/*
 * Wraps nettle for DES-CBC with PKCS7 padding, MD5 and SHA-256 digests and Base64, and builds
 * version-4 UUIDs from the kernel's random source. Both DES functions go through setUp, which
 * checks the key and iv sizes and loads them into a CBC context made fresh for each call, so
 * nothing carries over between calls. Every digest is turned into text by hexEncode, and
 * randomUuid draws its bytes through fillRandom.
 */
#include "platform/crypto/crypto.h"

#include <fcntl.h>
#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::crypto {

namespace {

const uint8_t* bytesOf(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint8_t* bytesOf(std::string& s) { return reinterpret_cast<uint8_t*>(s.data()); }

struct DesCbc {
  struct CBC_CTX(struct des_ctx, DES_BLOCK_SIZE) ctx;
};

// False for a key or iv of the wrong size. Weak DES keys are accepted as the
// server side accepts them; the parity bits are ignored.
bool setUp(DesCbc& cbc, std::string_view key, std::string_view iv) {
  if (key.size() < DES_KEY_SIZE || iv.size() != DES_BLOCK_SIZE) return false;
  des_set_key(&cbc.ctx.ctx, bytesOf(key));
  CBC_SET_IV(&cbc.ctx, bytesOf(iv));
  return true;
}

void fillRandom(uint8_t* out, size_t length) {
  while (length > 0) {
    // getrandom may return fewer bytes than asked, so the loop advances past what it got and asks
    // again for the rest.
    ssize_t n = ::getrandom(out, length, 0);
    if (n < 0) {
      // An interrupted call is retried; any other error switches to the device file for the
      // remaining bytes, keeping those already filled.
      if (errno == EINTR) continue;
      // No getrandom (old kernel, seccomp): the device file is as good.
      int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
      if (fd < 0) std::abort();  // no source of randomness at all: better to stop than to make guessable ids
      while (length > 0) {
        ssize_t m = ::read(fd, out, length);
        if (m <= 0) {
          if (m < 0 && errno == EINTR) continue;
          std::abort();
        }
        out += m;
        length -= static_cast<size_t>(m);
      }
      ::close(fd);
      return;
    }
    out += n;
    length -= static_cast<size_t>(n);
  }
}

}  // namespace

std::optional<std::string> desCbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv) {
  DesCbc cbc;
  if (!setUp(cbc, key, iv)) return std::nullopt;
  // Padding is always added, one to eight bytes each holding the pad length: 13 bytes of plain
  // text give pad 3 and 16 bytes out, and 16 bytes give a whole extra block of eight 8s.
  size_t pad = DES_BLOCK_SIZE - plain.size() % DES_BLOCK_SIZE;
  std::string padded(plain);
  padded.append(pad, static_cast<char>(pad));
  std::string out(padded.size(), '\0');
  CBC_ENCRYPT(&cbc.ctx, des_encrypt, padded.size(), bytesOf(out), bytesOf(std::string_view(padded)));
  return out;
}

std::optional<std::string> desCbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv) {
  DesCbc cbc;
  if (!setUp(cbc, key, iv)) return std::nullopt;
  // Empty input fails because a valid cipher text carries at least one block of padding.
  if (cipher.empty() || cipher.size() % DES_BLOCK_SIZE != 0) return std::nullopt;
  std::string out(cipher.size(), '\0');
  CBC_DECRYPT(&cbc.ctx, des_decrypt, cipher.size(), bytesOf(out), bytesOf(cipher));
  // The last byte names the padding length: 3 requires the last three bytes all to be 3, and they
  // are cut off. A value of 0 or above 8 cannot come from desCbcEncrypt.
  auto pad = static_cast<unsigned char>(out.back());
  if (pad == 0 || pad > DES_BLOCK_SIZE) return std::nullopt;
  for (size_t i = out.size() - pad; i < out.size(); ++i) {
    if (static_cast<unsigned char>(out[i]) != pad) return std::nullopt;
  }
  out.resize(out.size() - pad);
  return out;
}

std::string md5Hex(std::string_view bytes) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, bytes.size(), bytesOf(bytes));
  std::array<uint8_t, MD5_DIGEST_SIZE> digest{};
  md5_digest(&ctx, digest.size(), digest.data());
  return hexEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string sha256Hex(std::string_view bytes) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), bytesOf(bytes));
  std::array<uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&ctx, digest.size(), digest.data());
  return hexEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::optional<std::string> sha256FileHex(const std::filesystem::path& file) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return std::nullopt;
  sha256_ctx ctx;
  sha256_init(&ctx);
  // The file is hashed in 64 KiB pieces, so its size does not bound memory; an empty file gives
  // the digest of no bytes.
  std::array<uint8_t, 64 * 1024> buffer{};
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) sha256_update(&ctx, n, buffer.data());
  // fread returns 0 both at end of file and on an error; ferror tells them apart, and a read error
  // yields nothing rather than a digest of part of the file.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return std::nullopt;
  std::array<uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&ctx, digest.size(), digest.data());
  return hexEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string hexEncode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xf]);
  }
  return out;
}

std::string base64Encode(std::string_view bytes) {
  // The raw length counts four characters for each started group of three bytes, padding included:
  // 5 bytes give 8 characters.
  std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(out.data(), bytes.size(), bytesOf(bytes));
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact.push_back(c);
  }
  // RFC 4648 form: whole quanta of four, padding only at the very end.
  if (compact.size() % 4 != 0) return std::nullopt;
  // At most two '=' may appear, and only as the last characters: 'QQ==' passes, 'Q===' has three,
  // and 'QQ=A' has a character after the padding.
  size_t firstPad = compact.find('=');
  if (firstPad != std::string::npos &&
      (compact.size() - firstPad > 2 || compact.find_first_not_of('=', firstPad) != std::string::npos)) {
    return std::nullopt;
  }
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  // BASE64_DECODE_LENGTH is an upper bound; decode_update lowers length to the bytes actually
  // written, and the string is cut to it.
  std::string out(BASE64_DECODE_LENGTH(compact.size()), '\0');
  size_t length = out.size();
  if (!base64_decode_update(&ctx, &length, bytesOf(out), compact.size(), compact.data()) ||
      !base64_decode_final(&ctx)) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string randomUuid() {
  std::array<uint8_t, 16> b{};
  fillRandom(b.data(), b.size());
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);  // version 4: random
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

}  // namespace platform::crypto
