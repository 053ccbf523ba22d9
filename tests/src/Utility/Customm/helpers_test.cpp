// DES, MD5, keychain, file paths, list chunks and safe lookups.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/crypto/crypto.h"
#include "platform/store/sandbox.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ArrayOperate.h"
#include "src/Utility/Customm/CHKeychain.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/DesEncrypt.h"
#include "src/Utility/Customm/SafeObjectForKey.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/Utility/Customm/ValueReading.h"
#include "tests/src/Utility/Customm/core_test_env.h"

using platform::base::Record;

namespace {

// Adds nothing to CoreTest; the tests use its install() and factory() to put an app configuration
// in place.
class HelpersTest : public hesha::test::CoreTest {};

TEST_F(HelpersTest, DesUsesTheConfiguredVectorSharedWithTheServer) {
  install(hesha::test::appConfig());
  // The two-argument decrypt takes its vector from the installed configuration, so install must
  // run first. The size check holds the vector to one 8-byte DES block.
  const std::string iv = *factory()->getLocalCfg()->getDesInitVector();
  ASSERT_EQ(iv.size(), 8u);
  // Cipher text made by another DES implementation with the same key and vector.
  const std::string fromServer = "S5MSKMRusWXjM5+QeeA2kiqVdURy5KkX";
  EXPECT_EQ(DesEncrypt::decryptWithText(fromServer, "3a7Fk9Qz"), "bikes:12;docks:8");
  // A key longer than 8 bytes gives the same plain text, so only its first 8 bytes are used.
  EXPECT_EQ(DesEncrypt::decryptWithText(fromServer, "3a7Fk9Qz-and-more"), "bikes:12;docks:8") << "first 8 bytes";

  // Covers the empty text, an input of exactly one block, and multi-byte UTF-8 text.
  for (std::string plain : {"", "12345678", "车位:还有 3 个 & 更多"}) {
    std::string cipher = DesEncrypt::encryptWithText(plain, "keykeyke");
    auto bytes = platform::crypto::base64Decode(cipher);
    ASSERT_TRUE(bytes);
    // The decoded cipher is whole 8-byte blocks and always longer than the plain text, so padding
    // is added even when the input already fills its blocks.
    EXPECT_EQ(bytes->size() % 8, 0u);
    EXPECT_GT(bytes->size(), plain.size());
    EXPECT_EQ(DesEncrypt::decryptWithText(cipher, "keykeyke"), plain);
  }
  // Worked case: 8 plain bytes fill one block and padding adds a whole second block, giving 16
  // cipher bytes.
  EXPECT_EQ(platform::crypto::base64Decode(DesEncrypt::encryptWithText("12345678", "keykeyke"))->size(), 16u);
}

TEST_F(HelpersTest, DesFailuresAnswerTheEmptyText) {
  const std::string iv = "73051902";
  // The three-argument form takes the vector explicitly, so these cases do not depend on the
  // installed configuration.
  const std::string good = DesEncrypt::encryptWithText("payload", "keykeyke", iv);
  struct Case {
    std::string text, key, iv, why;
  } cases[] = {
      {good, "short", iv, "key shorter than 8 bytes"},
      {good, "", iv, "no key"},
      {good, "otherkey", iv, "wrong key"},
      {good, "keykeyke", "", "no vector"},
      {"", "keykeyke", iv, "empty input"},
      {"not base64!", "keykeyke", iv, "not Base64"},
      {good.substr(0, good.size() - 4), "keykeyke", iv, "cut short"},
  };
  // Every failure, from a bad key to Base64 cut short mid-block, gives the empty string rather
  // than an error or part of the text.
  for (const auto& c : cases) EXPECT_EQ(DesEncrypt::decryptWithText(c.text, c.key, c.iv), "") << c.why;
  // Encryption turns away a short key the same way.
  EXPECT_EQ(DesEncrypt::encryptWithText("payload", "short", iv), "");
  Record noVector = hesha::test::appConfig();
  noVector.erase("DES_IV");
  // With DES_IV erased from the installed configuration, the two-argument form has no vector and
  // fails.
  install(noVector);
  EXPECT_EQ(DesEncrypt::decryptWithText(good, "keykeyke"), "") << "no configured vector";
  // Plain bytes that are no UTF-8 text are a failure too.
  auto latin1 = platform::crypto::desCbcEncrypt("caf\xE9", "keykeyke", iv);
  EXPECT_EQ(DesEncrypt::decryptWithText(platform::crypto::base64Encode(*latin1), "keykeyke", iv), "");

  // Hex is lowercase with two digits per byte: 'A' is 0x41 and the newline is 0x0a.
  EXPECT_EQ(DesEncrypt::hexStringFromString("A\n"), "410a");
  EXPECT_FALSE(DesEncrypt::stringFromHexString("41"));
}

TEST_F(HelpersTest, Md5KnownDigests) {
  struct Case {
    std::string text, digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"hello", "5d41402abc4b2a76b9719d911017c592"},
      {"禾沙", "1bdfd25c15cf7762d667c3841243c3de"},
      {std::string("hello\0world", 11), "5d41402abc4b2a76b9719d911017c592"},  // up to the first zero byte
  };
  for (const auto& c : cases) {
    // Both digest functions must agree on every case. In the embedded-zero case only the bytes
    // before the zero, "hello", are hashed.
    EXPECT_EQ(UICustommMd5::md5(c.text), c.digest);
    EXPECT_EQ(UICustommMd5::md5HexDigest(c.text), c.digest);
  }
  // The two characters are six UTF-8 bytes, which Base64 writes as eight characters with no
  // padding.
  EXPECT_EQ(platform::crypto::base64Encode("禾沙"), "56a+5rKZ");
}

TEST_F(HelpersTest, KeychainReplacesWholeItems) {
  // No item is expected before the first save.
  EXPECT_FALSE(CHKeychain::load("item"));
  CHKeychain::save("item", Record{{"a", "1"}, {"b", "2"}});
  // The second save replaces the whole record, so keys "a" and "b" are gone instead of merged.
  CHKeychain::save("item", Record{{"c", "3"}});
  EXPECT_EQ(CHKeychain::load("item"), (Record{{"c", "3"}}));
  CHKeychain::deleteItem("item");
  EXPECT_FALSE(CHKeychain::load("item"));
  // The query record carries the item name under "service".
  EXPECT_EQ(CHKeychain::getKeychainQuery("x")["service"], "x");
}

TEST_F(HelpersTest, FilePathsStayInTheirFolders) {
  const auto documents = platform::store::Sandbox::documents();
  // dataFilePath joins the name onto the documents folder. getPathByFileName adds the extension
  // and puts the file in the DownLoadFile subfolder.
  EXPECT_EQ(UICustommFile::dataFilePath("h.plist"), documents / "h.plist");
  EXPECT_EQ(UICustommFile::getPathByFileName("map", "zip"), documents / "DownLoadFile" / "map.zip");

  // Built resources are found after the bundle; names cannot climb out.
  EXPECT_TRUE(UICustommFile::getBundleFilePath("CitySql", "s3db"));
  EXPECT_TRUE(UICustommFile::getBundleCfgFilePath("LocalCfg"));
  EXPECT_FALSE(UICustommFile::getBundleCfgFilePath("Nothing"));
  // Names holding ".." are refused even when the target exists, whether the ".." comes first or
  // after a subfolder.
  EXPECT_FALSE(UICustommFile::getBundleFilePath("../resources/LocalCfg", "plist"));
  EXPECT_FALSE(UICustommFile::getBundleFilePath("maps/../../resources/LocalCfg", "plist"));
  // A file in a folder of the resources: the bundled city package.
  EXPECT_TRUE(UICustommFile::getBundleFilePath("maps/hesha.citypack", ""));

  // Creates DownLoadFile, which the file written below needs.
  UICustommFile::creatFileDownDocm();
  const auto folder = documents / "DownLoadFile";
  std::ofstream(folder / "f.txt") << "x";
  EXPECT_TRUE(UICustommFile::judgeIsHaveOneFileWithPath(folder.string()));
  // The "(null)" and empty paths delete nothing, as the existence check below shows.
  UICustommFile::deleteFileWithPath("(null)");
  UICustommFile::deleteFileWithPath("");
  EXPECT_TRUE(std::filesystem::exists(folder / "f.txt"));
  UICustommFile::deleteFileWithPath(folder.string());
  // Deleting the folder path removes the folder and its file, so the check then fails. A "<null>"
  // path is never found.
  EXPECT_FALSE(UICustommFile::judgeIsHaveOneFileWithPath(folder.string()));
  EXPECT_FALSE(UICustommFile::judgeIsHaveOneFileWithPath("<null>"));
}

TEST(ArrayOperate, ChunksOfEqualSizeThenTheRest) {
  using Chunks = std::vector<std::vector<int>>;
  struct Case {
    std::vector<int> items;
    size_t n;
    Chunks chunks;
  } cases[] = {
      {{1, 2, 3, 4, 5, 6, 7}, 3, {{1, 2, 3}, {4, 5, 6}, {7}}},
      {{1, 2, 3, 4, 5, 6}, 3, {{1, 2, 3}, {4, 5, 6}}},
      {{1, 2}, 3, {{1, 2}}},
      {{}, 3, {}},
      {{1, 2, 3}, 0, {{1, 2, 3}}},
  };
  // Worked case: 7 items in chunks of 3 give 3, 3 and 1. An exact multiple leaves no empty tail
  // chunk, a short list makes one chunk, an empty list makes none, and n of 0 keeps the whole list
  // as one chunk.
  for (const auto& c : cases) EXPECT_EQ(ArrayOperate::spliteArray(c.items, c.n), c.chunks) << c.items.size();

  // Each call answers a list of its own: the first result survives the second call.
  Record first = ArrayOperate::spliteArray(Record{1, 2, 3, 4, 5, 6, 7}, 3);
  Record second = ArrayOperate::spliteArray(Record{"a", "b"}, 3);
  EXPECT_EQ(first, Record::parse("[[1,2,3],[4,5,6],[7]]"));
  EXPECT_EQ(second, Record::parse(R"([["a","b"]])"));
  // An object instead of a list gives an empty array.
  EXPECT_EQ(ArrayOperate::spliteArray(Record{{"a", 1}}, 2), Record::array());
}

TEST(SafeObjectForKey, AlwaysAnswersText) {
  // One field of each kind, plus a "(null)" text.
  Record r = {{"s", "x"}, {"n", nullptr}, {"i", 42}, {"f", 2.5}, {"b", true}, {"null", "(null)"}, {"l", {1, 2}}};
  struct Case {
    std::string key, text;
  } cases[] = {{"s", "x"},   {"n", ""},  {"absent", ""},     {"i", "42"},
               {"f", "2.5"}, {"b", "1"}, {"null", "(null)"}, {"l", "[1,2]"}};
  // Texts come back as stored, "(null)" included. Null and absent keys give "", numbers print in
  // their shortest form, true prints as "1", and a list prints as compact JSON.
  for (const auto& c : cases) EXPECT_EQ(safeObjectForKey(r, c.key), c.text) << c.key;
  // A record that is not an object answers "" for any key.
  EXPECT_EQ(safeObjectForKey(Record::array(), "s"), "");
}

TEST(ValueReading, MissingTextsReadEmptyAndAFieldOfTheWrongKindGivesNoValue) {
  const Record r = {{"s", "禾沙"}, {"n", 12}, {"null", nullptr}, {"nullText", "(null)"}, {"b", true}, {"a", {1}}};
  struct Case {
    const char* key;
    std::optional<std::string> text;  // nothing: the record gives no value
  } cases[] = {{"s", "禾沙"}, {"n", "12"}, {"absent", ""}, {"null", ""}, {"nullText", ""}, {"b", {}}, {"a", {}}};
  for (const auto& c : cases) {
    // textAt gives "" for an absent key, a null or the "(null)" text, and digits for a number. For
    // a bool or a list the whole read gives no value.
    const auto read = valuereading::fromObject(r, [&] { return valuereading::textAt(r, c.key); });
    EXPECT_EQ(read, c.text) << c.key;
  }
  for (const Record& notObject : {Record("s"), Record::array({r}), Record()})
    EXPECT_FALSE(valuereading::fromObject(notObject, [] { return 1; })) << notObject.dump();
}

TEST(ValueReading, AListKeepsTheEntriesThatReadAndNoListReadsEmpty) {
  // An entry reads when it is an object with a name; a reader that declines
  // gives one optional, not one inside another.
  auto named = [](const Record& entry) {
    return valuereading::fromObject(entry, [&]() -> std::optional<std::string> {
      std::string name = valuereading::textAt(entry, "name");
      if (name.empty()) return std::nullopt;
      return name;
    });
  };
  // Compile-time check that a reader returning an optional is flattened into one optional, not
  // wrapped again.
  static_assert(std::is_same_v<decltype(named(Record())), std::optional<std::string>>);
  struct Case {
    Record reply;
    std::vector<std::string> names;
  } cases[] = {
      {{{"list", {{{"name", "甲"}}, {{"name", ""}}, "text", {{"name", true}}, {{"name", "乙"}}}}}, {"甲", "乙"}},
      {{{"list", Record::array()}}, {}},
      {{{"list", {{"name", "甲"}}}}, {}},  // an object, no list
      {{{"other", {{{"name", "甲"}}}}}, {}},
      {Record::array({{{"name", "甲"}}}), {}},
  };
  for (const auto& c : cases) {
    // In the first case only the first and last entries read; the empty name, the bare text and
    // the bool name are skipped, and order is kept. An object under "list", a missing key or an
    // array reply all give no names.
    EXPECT_EQ(valuereading::valuesIn(c.reply, "list", named), c.names) << c.reply.dump();
    // listAt is non-null exactly when the reply is an object whose "list" field is an array.
    EXPECT_EQ(valuereading::listAt(c.reply, "list") != nullptr,
              c.reply.is_object() && c.reply.contains("list") && c.reply["list"].is_array())
        << c.reply.dump();
  }
}

}  // namespace
