/*
 * Checks the property-list reader and writer. Records written out read back equal, nulls are
 * dropped, and parent folders are made. Hand-built binary lists pin how the reader keeps strings
 * with NUL bytes, unsigned and signed integers, and dates. Dates outside the years 1 to 9999 are
 * dropped, and missing, damaged or empty files and folders read as nothing. oneObjectBinaryList,
 * bigEndian and binaryDate assemble those binary lists byte by byte, from an object's marker and
 * body up to the trailer.
 */
#include "platform/store/plist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tests/support/test_env.h"

namespace {

using platform::base::Record;
using platform::store::readPlist;
using platform::store::writePlist;

// The length comes from the view rather than a terminator, so bytes after an embedded NUL are
// written too.
void writeBytes(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(Plist, RoundTripKeepsNestingChineseTextAndScalarTypes) {
  hesha::test::TempDir dir;
  // The record holds characters a text format must escape, including quotes, ampersands, angle
  // brackets and the sequence that ends a character-data section. It also has an integer past 32
  // bits, an empty string, an empty array and deep nesting.
  Record record = {
      {"城市", "禾沙"},
      {"count", -42},
      {"big", 9'000'000'000LL},
      {"ratio", 0.1},
      {"on", true},
      {"off", false},
      {"empty", ""},
      {"markup", "<a href=\"x\">&amp; 'q'</a> ]]>"},
      {"lines", {{{"name", "1路"}, {"stops", {"东站", "西站"}}}, Record::array()}},
      {"nested", {{"deeper", {{"deepest", {1, 2.5, "三"}}}}}},
  };
  ASSERT_TRUE(writePlist(dir.file("a.plist"), record));
  EXPECT_EQ(readPlist(dir.file("a.plist")), record);

  // Writing again replaces the file whole and leaves no temporary behind.
  ASSERT_TRUE(writePlist(dir.file("a.plist"), Record::array({"只有一个"})));
  EXPECT_EQ(readPlist(dir.file("a.plist")), Record::array({"只有一个"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(Plist, NullsAreLeftOutAndParentFoldersAreMade) {
  hesha::test::TempDir dir;
  std::string path = (dir.path() / "new" / "folder" / "b.plist").string();
  // Nulls are dropped both as dictionary values and as array items, so the array closes up to {1,
  // 2}.
  ASSERT_TRUE(writePlist(path, Record{{"kept", 1}, {"gone", nullptr}, {"list", {1, nullptr, 2}}}));
  EXPECT_EQ(readPlist(path), (Record{{"kept", 1}, {"list", {1, 2}}}));
}

// The expected record shows that the date and the data, which have no direct counterpart in a
// record, come back as text.
TEST(Plist, ReadsBinaryListWithDateAndData) {
  // Made by another writer: UTF-16 text, a negative integer, a date and data.
  static const unsigned char kBinary[] = {
      0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd7, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
      0x10, 0x11, 0x12, 0x13, 0x54, 0x62, 0x6c, 0x6f, 0x62, 0x55, 0x63, 0x6f, 0x75, 0x6e, 0x74, 0x54, 0x6c, 0x69, 0x73,
      0x74, 0x54, 0x6e, 0x61, 0x6d, 0x65, 0x52, 0x6f, 0x6b, 0x55, 0x72, 0x61, 0x74, 0x69, 0x6f, 0x54, 0x77, 0x68, 0x65,
      0x6e, 0x44, 0x00, 0x01, 0x68, 0x69, 0x13, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfd, 0xa3, 0x0b, 0x0c, 0x0d,
      0x10, 0x01, 0x53, 0x74, 0x77, 0x6f, 0xd1, 0x0e, 0x0f, 0x51, 0x6b, 0x51, 0x76, 0x62, 0x79, 0xbe, 0x6c, 0x99, 0x09,
      0x23, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x33, 0x41, 0xc5, 0xf1, 0x1a, 0x84, 0x00, 0x00, 0x00, 0x08,
      0x17, 0x1c, 0x22, 0x27, 0x2c, 0x2f, 0x35, 0x3a, 0x3f, 0x48, 0x4c, 0x4e, 0x52, 0x55, 0x57, 0x59, 0x5e, 0x5f, 0x68,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x71};
  hesha::test::TempDir dir;
  writeBytes(dir.file("bin.plist"), std::string_view(reinterpret_cast<const char*>(kBinary), sizeof kBinary));
  Record expected = {
      {"name", "禾沙"},
      {"count", -3},
      {"ok", true},
      {"ratio", 2.5},
      {"when", "2024-05-01T08:30:00Z"},
      {"blob", "AAFoaQ=="},
      {"list", {1, "two", {{"k", "v"}}}},
  };
  EXPECT_EQ(readPlist(dir.file("bin.plist")), expected);
}

// A binary list whose root is the one object given (marker byte and body).
std::string oneObjectBinaryList(std::string_view object) {
  std::string out = "bplist00";
  out += object;
  // The offset table follows the object at once. Its single 1-byte entry points at byte 8, just
  // past the 8-byte header.
  const size_t offsetTable = out.size();
  out += '\x08';  // the object's offset
  // The 32-byte trailer holds big-endian fields. Byte 6 is the offset size, byte 7 the reference
  // size, bytes 8 to 15 the object count, 16 to 23 the root's index (left 0), and 24 to 31 the
  // offset table's position. Only that position's last byte is set, so the object must be under
  // 248 bytes. For example, a 17-byte 128-bit integer puts the table at 25.
  std::string trailer(32, '\0');
  trailer[6] = 1;   // offset size
  trailer[7] = 1;   // object reference size
  trailer[15] = 1;  // one object, the root (index 0)
  trailer[31] = static_cast<char>(offsetTable);
  return out + trailer;
}

std::string bigEndian(uint64_t v, int bytes) {
  std::string out(static_cast<size_t>(bytes), '\0');
  // The loop fills from the last byte backward and stops once v is used up, leaving the leading
  // bytes zero. So bigEndian(0x0102, 4) gives 00 00 01 02, and bits beyond the given width are
  // dropped.
  for (int i = bytes - 1; i >= 0 && v; --i, v >>= 8) out[static_cast<size_t>(i)] = static_cast<char>(v & 0xff);
  return out;
}

std::string binaryDate(double secondsSince2001) {
  uint64_t raw = 0;
  // The double's bit pattern is copied into an integer so it can be written big-endian after the
  // 0x33 date marker.
  std::memcpy(&raw, &secondsSince2001, sizeof raw);
  return "\x33" + bigEndian(raw, 8);
}

TEST(Plist, KeepsWhatABinaryListHolds) {
  struct Case {
    const char* what;
    std::string object;
    Record expected;
  } cases[] = {
      {"a NUL byte inside a string",
       std::string("\x55"
                   "ab\0cd",
                   6),
       std::string("ab\0cd", 5)},
      {"an unsigned 128-bit integer past 2^63", "\x14" + bigEndian(0, 8) + bigEndian(18'446'744'073'709'551'615ULL, 8),
       Record(18'446'744'073'709'551'615ULL)},
      {"just past 2^63", "\x14" + bigEndian(0, 8) + bigEndian(9'223'372'036'854'775'808ULL, 8),
       Record(9'223'372'036'854'775'808ULL)},
      {"a negative integer", "\x13" + bigEndian(static_cast<uint64_t>(-7), 8), Record(-7)},
      {"half a second before 2001", binaryDate(-0.5), "2000-12-31T23:59:59Z"},
      {"a second and a half before 2001", binaryDate(-1.5), "2000-12-31T23:59:58Z"},
      {"a day before 2001 with a fraction", binaryDate(-86'399.25), "2000-12-31T00:00:00Z"},
      {"half a second after 2001", binaryDate(0.5), "2001-01-01T00:00:00Z"},
  };
  hesha::test::TempDir dir;
  // Each object is written as the whole list's root. Dates round down to the whole second, toward
  // earlier times: -0.5 becomes 23:59:59 and -1.5 becomes 23:59:58 on the last day of 2000.
  // Likewise -86,399.25 falls to that day's midnight, and 0.5 stays at 2001-01-01T00:00:00.
  for (const auto& c : cases) {
    writeBytes(dir.file("one.plist"), oneObjectBinaryList(c.object));
    auto read = readPlist(dir.file("one.plist"));
    ASSERT_TRUE(read.has_value()) << c.what;
    EXPECT_EQ(*read, c.expected) << c.what;
    // Equal values are not enough. The type must match too, so 2^64−1 and 2^63 have to come back
    // unsigned and -7 signed.
    EXPECT_EQ(read->type(), c.expected.type()) << c.what;
  }
  // The text form keeps the largest unsigned 64-bit integer next to a negative one in the same
  // array.
  writeBytes(dir.file("big.plist"),
             "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>18446744073709551615</integer>"
             "<integer>-5</integer></array></plist>");
  EXPECT_EQ(readPlist(dir.file("big.plist")), (Record{18'446'744'073'709'551'615ULL, -5}));
}

TEST(Plist, DatesAreReadFromTheYear1ToTheYear9999AndOthersLeftOut) {
  struct Case {
    double seconds;
    std::optional<std::string> text;  // nothing: the date is left out
  } cases[] = {
      {-63'113'904'000.0, "0001-01-01T00:00:00Z"},
      {252'423'993'599.0, "9999-12-31T23:59:59Z"},
      {-63'113'904'000.5, std::nullopt},
      {252'423'993'600.0, std::nullopt},
      {1.86619e+237, std::nullopt},
      {-1e300, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
  };
  hesha::test::TempDir dir;
  // -63,113,904,000 seconds is the first second of year 1 and 252,423,993,599 the last of year
  // 9999. Half a second earlier, one second later, huge values and non-finite values have no date.
  // As the root, such a date leaves the whole read empty.
  for (const auto& c : cases) {
    writeBytes(dir.file("date.plist"), oneObjectBinaryList(binaryDate(c.seconds)));
    auto read = readPlist(dir.file("date.plist"));
    if (c.text) {
      EXPECT_EQ(read, Record(*c.text)) << c.seconds;
    } else {
      EXPECT_FALSE(read.has_value()) << c.seconds << " as the whole list";
    }
  }
  // Within a list, only the date goes.
  const std::string array = "\xa2\x01\x02";
  std::string out = "bplist00" + array + binaryDate(1e300) + "\x10\x07";
  const size_t table = out.size();
  out += std::string("\x08\x0b\x14", 3);
  std::string trailer(32, '\0');
  // The trailer declares three objects with one-byte offsets and references, and the table's start
  // again fits in its last byte.
  trailer[6] = 1, trailer[7] = 1, trailer[15] = 3, trailer[31] = static_cast<char>(table);
  writeBytes(dir.file("list.plist"), out + trailer);
  EXPECT_EQ(readPlist(dir.file("list.plist")), Record::array({7}));
}

TEST(Plist, MissingCorruptOrEmptyFileIsNothing) {
  hesha::test::TempDir dir;
  writeBytes(dir.file("corrupt.plist"), "<?xml version=\"1.0\"?><plist><dict><key>a</key><string>b");
  // The binary file has the right header but is shorter than header plus 32-byte trailer.
  writeBytes(dir.file("garbage.plist"), "bplist00\x01\x02\x03 not really");
  writeBytes(dir.file("empty.plist"), "");
  for (const char* name : {"missing.plist", "corrupt.plist", "garbage.plist", "empty.plist"}) {
    EXPECT_FALSE(readPlist(dir.file(name)).has_value()) << name;
  }
  EXPECT_FALSE(readPlist(dir.path()).has_value()) << "a folder";
}

TEST(Plist, WriteWhereNoFileCanBeMadeFails) {
  hesha::test::TempDir dir;
  // The target's folder is a file, so nothing can be written under it.
  writeBytes(dir.file("blocker"), "x");
  EXPECT_FALSE(writePlist(dir.path() / "blocker" / "c.plist", Record{{"a", 1}}));
}

}  // namespace
