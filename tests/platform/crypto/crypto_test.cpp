/*
 * Tests of the crypto helpers against known results. They cover DES-CBC both ways, its padding and
 * the inputs it refuses, MD5 and SHA-256 of bytes and of a file, and base64 with whitespace and
 * invalid text. They also check the form of random UUIDs and that they differ.
 */
#include "platform/crypto/crypto.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "tests/support/test_env.h"

namespace {

using namespace platform::crypto;

const std::string kKey = "hesha123";
const std::string kIv = "20140808";

// Only for base64 the tests wrote themselves, which must decode.
std::string unbase64(std::string_view text) { return base64Decode(text).value(); }

TEST(Des, KnownVectorsBothWays) {
  // Cipher texts made with an independent DES-CBC implementation, same key and iv.
  struct Case {
    std::string plain, cipherBase64;
  } cases[] = {
      {"", "ZsMgdJ6sSoM="},                          // padding block only
      {"12345678", "nyrUzpOp7OvJc2Cgw8S8Ow=="},      // full block + padding block
      {"Hello, 禾沙!", "ZQwGM3Kb2asJDOuluyR/8A=="},  // UTF-8 bytes
      {R"({"bikes":12,"docks":8})", "qo5c7MjjEq9+HwxG/CCQsUaL6W6/suav"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(desCbcEncrypt(c.plain, kKey, kIv).value()), c.cipherBase64) << c.plain;
    EXPECT_EQ(desCbcDecrypt(unbase64(c.cipherBase64), kKey, kIv), c.plain) << c.plain;
  }
}

TEST(Des, PublishedCbcVectorAndOnlyFirstEightKeyBytesCount) {
  // The classic CBC example: "Now is the time for all " under 0123456789ABCDEF, iv 1234567890ABCDEF.
  const std::string key = "\x01\x23\x45\x67\x89\xab\xcd\xef";
  const std::string iv = "\x12\x34\x56\x78\x90\xab\xcd\xef";
  const std::string expected(
      "\xe5\xc7\xcd\xde\x87\x2b\xf2\x7c\x43\xe9\x34\x00\x8c\x38\x9c\x0f"
      "\x68\x37\x88\x49\x9a\x7c\x05\xf6",
      24);
  auto cipher = desCbcEncrypt("Now is the time for all ", key, iv);
  ASSERT_TRUE(cipher);
  // 24 plain bytes fill three blocks, so padding adds a fourth: 32 bytes. The known result covers
  // only the first 24.
  EXPECT_EQ(cipher->size(), 32u);
  EXPECT_EQ(cipher->substr(0, 24), expected);
  // A longer key text works like its first 8 bytes.
  EXPECT_EQ(desCbcEncrypt("Now is the time for all ", key + "ignored", iv), cipher);
}

TEST(Des, FailuresGiveNothing) {
  const std::string good = unbase64("nyrUzpOp7OvJc2Cgw8S8Ow==");
  // Key and iv must each be 8 bytes or more; 7 gives nothing rather than a result.
  EXPECT_FALSE(desCbcEncrypt("x", "1234567", kIv)) << "short key";
  EXPECT_FALSE(desCbcDecrypt(good, "1234567", kIv)) << "short key";
  EXPECT_FALSE(desCbcEncrypt("x", kKey, "2014080")) << "short iv";
  // A key one character off gives nothing, not garbled text.
  EXPECT_FALSE(desCbcDecrypt(good, "hesha124", kIv)) << "wrong key";
  EXPECT_FALSE(desCbcDecrypt("", kKey, kIv)) << "empty";
  // 12 bytes is a block and a half, refused before any padding check.
  EXPECT_FALSE(desCbcDecrypt(good.substr(0, 12), kKey, kIv)) << "not whole blocks";
  // Whole blocks whose last plain byte is no valid padding: a block of "12345678" without its padding block.
  EXPECT_FALSE(desCbcDecrypt(good.substr(0, 8), kKey, kIv)) << "bad padding";
  // Padding bytes that disagree: plain "1234567" + "\x01" is fine, "\x02" after "1234567" is not.
  auto badPad = desCbcEncrypt("123456\x03\x02", kKey, kIv);
  EXPECT_FALSE(desCbcDecrypt(badPad->substr(0, 8), kKey, kIv)) << "inconsistent padding";
}

TEST(Md5, Rfc1321Vectors) {
  struct Case {
    std::string in, hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(md5Hex(c.in), c.hex) << c.in;
}

TEST(Sha256, Fips180VectorsOfBytesAndOfAFileReadInPieces) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A file larger than one read: the same digest as its bytes at once.
  hesha::test::TempDir dir;
  std::string bytes;
  // i*7 mod 251 runs through every byte value below 251, so no byte value is left out of the file.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7 % 251);
  std::ofstream(dir.path() / "f", std::ios::binary) << bytes;
  EXPECT_EQ(sha256FileHex(dir.path() / "f"), sha256Hex(bytes));
  // A file that cannot be read gives no digest, not the digest of nothing.
  EXPECT_EQ(sha256FileHex(dir.path() / "missing"), std::nullopt);
}

TEST(Base64, Rfc4648VectorsBothWays) {
  std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  // Each pair is checked both ways, so encoding and decoding must agree on padding: 1 byte gives
  // "==" and 2 bytes give "=".
  for (const auto& [plain, text] : cases) {
    EXPECT_EQ(base64Encode(plain), text);
    EXPECT_EQ(base64Decode(text), plain) << text;
  }
}

TEST(Base64, DecodeSkipsWhitespaceAndRejectsInvalidText) {
  EXPECT_EQ(base64Decode("Zm9v\r\nYmFy\n"), "foobar");
  EXPECT_EQ(base64Decode(" Zm9v YmE=\t"), "fooba");
  // Whitespace may come even between the two padding characters.
  EXPECT_EQ(base64Decode("Zg=\n="), "f");
  // Refused: lengths not a multiple of four, '=' inside or after the data, too much padding,
  // padding alone, and characters outside the standard alphabet, including '-' and '_'.
  for (const char* bad : {"Zm9", "Zm9vY", "Zm=v", "Zg==Zg==", "Z===", "====", "Zm9v!mFy", "Zm9v-_8="}) {
    EXPECT_FALSE(base64Decode(bad)) << bad;
  }
  // The length is given, so the zero byte is read as a character and refused, not taken as the
  // end.
  EXPECT_FALSE(base64Decode(std::string_view("Zm9v\0AAA", 8))) << "embedded zero byte";
}

TEST(Uuid, StandardUpperCaseVersion4FormAndNoRepeats) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string id = randomUuid();
    ASSERT_EQ(id.size(), 36u);
    for (size_t k = 0; k < id.size(); ++k) {
      // Dashes at 8, 13, 18 and 23 split the 32 hex digits into 8-4-4-4-12.
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        EXPECT_EQ(id[k], '-') << id;
      } else {
        EXPECT_TRUE((id[k] >= '0' && id[k] <= '9') || (id[k] >= 'A' && id[k] <= 'F')) << id;
      }
    }
    // Position 14 holds the version digit and position 19 the variant, one of 8, 9, A or B.
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
    seen.insert(id);
  }
  // 50 ids in the set from 50 draws means no two matched.
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
