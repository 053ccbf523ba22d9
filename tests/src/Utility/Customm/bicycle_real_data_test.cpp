// Reading the live bicycle counts: the decoder that the bicycle map, the
// station card and the home favourites strip share.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/crypto/crypto.h"
#include "src/Utility/Customm/BicycleRealData.h"
#include "src/Utility/Customm/DesEncrypt.h"
#include "tests/src/Utility/Customm/core_test_env.h"

using platform::base::Record;

namespace {

// Each test gets the shipped configuration installed in a fresh ClassFactory.
class BicycleRealDataTest : public hesha::test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    install(hesha::test::appConfig());
  }
  // Builds a reply as the server sends it: a success flag and the list encrypted by DesEncrypt
  // under the key. The cases expect decoding to succeed with a 12-byte key that begins with this
  // default 8-byte key.
  static Record reply(std::string_view plain, std::string_view key = "Hs7q2Wx9") {
    return {{"success", true}, {"cryptograph", DesEncrypt::encryptWithText(plain, key)}};
  }
};

// decodeBicycleList gives no value for every failure, from a missing field or key to bad padding
// and invalid UTF-8, and a list, empty or not, on success. Entries that are not objects are
// dropped, so the mixed list keeps one entry.
TEST_F(BicycleRealDataTest, NoListAndAnEmptyListAreDifferentAnswers) {
  const std::string key = "Hs7q2Wx9kLm4";
  struct Case {
    const char* why;
    Record reply;
    std::string key;
    std::optional<std::size_t> size;  // nothing: no list
  } cases[] = {
      {"a list", reply(R"({"bicycleList":[{"servPosCode":12,"realCount":"7"}],"other":1})"), key, 1},
      {"an empty list", reply(R"({"bicycleList":[]})"), key, 0},
      {"no cryptograph", Record{{"success", true}}, key, std::nullopt},
      {"a missing-value cryptograph", Record{{"cryptograph", "(null)"}}, key, std::nullopt},
      {"no key yet", reply(R"({"bicycleList":[]})"), "", std::nullopt},
      {"a missing-value key", reply(R"({"bicycleList":[]})"), "<null>", std::nullopt},
      {"a wrong key", reply(R"({"bicycleList":[]})"), "wrongkey", std::nullopt},
      {"not Base64", Record{{"cryptograph", "%%%"}}, key, std::nullopt},
      {"not JSON", reply("bikes:12"), key, std::nullopt},
      {"no bicycleList", reply(R"({"list":[]})"), key, std::nullopt},
      {"bicycleList no array", reply(R"({"bicycleList":{"servPosCode":1}})"), key, std::nullopt},
      {"entries that are no objects", reply(R"({"bicycleList":[1,"B1",null,{"servPosCode":"B2"}]})"), key, 1},
      {"a key under 8 bytes", reply(R"({"bicycleList":[]})"), "Hs7q2Wx", std::nullopt},
      {"bad padding", Record{{"cryptograph", platform::crypto::base64Encode(std::string(16, 'x'))}}, key, std::nullopt},
      {"plain text no UTF-8", reply("{\"bicycleList\":[\"\xff\xfe\"]}"), key, std::nullopt},
  };
  for (const auto& c : cases) {
    auto list = decodeBicycleList(c.reply, c.key);
    ASSERT_EQ(list.has_value(), c.size.has_value()) << c.why;
    if (c.size) {
      EXPECT_EQ(list->size(), *c.size) << c.why;
    }
  }
}

// An escaped surrogate without its partner becomes U+FFFD, and a valid pair becomes one code
// point. Text after an escaped backslash is no escape and stays literal.
TEST_F(BicycleRealDataTest, UnpairedEscapedSurrogatesBecomeTheReplacementCharacter) {
  auto list = decodeBicycleList(
      reply(R"({"bicycleList":[{"servPosCode":"B1","name":"a\ud800b\udc00c\ud83d\ude00d\\ud800"}]})"), "Hs7q2Wx9");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0]["name"], "a\uFFFDb\uFFFDc\U0001F600d\\ud800")
      << "a pair stays; an escaped backslash is no escape";
  // Truncated input, whether it ends in an unfinished string or an unfinished array, comes back
  // discarded rather than throwing.
  EXPECT_TRUE(parseJsonLenient(R"({"a":"\ud800)").is_discarded());
  EXPECT_TRUE(parseJsonLenient("[1,").is_discarded());
}

// bicycleFigure writes numbers, strings and booleans as text, with true as "1". Objects, arrays,
// null, the "(null)" marker and absent keys give "".
TEST_F(BicycleRealDataTest, FiguresAreReadAsTextsOfTheirOwnTypeOnly) {
  const Record entry = Record::parse(
      R"j({"code":12,"text":"B1","float":2.5,"yes":true,"object":{"n":1},"list":[1],"null":null,"missing":"(null)"})j");
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {{"code", "12"}, {"text", "B1"}, {"float", "2.5"}, {"yes", "1"},  {"object", ""},
               {"list", ""},   {"null", ""},   {"missing", ""},  {"absent", ""}};
  for (const auto& c : cases) EXPECT_EQ(bicycleFigure(entry, c.key), c.text) << c.key;

  const Record flags = Record::parse(
      R"({"t":true,"f":false,"n":2,"z":0,"one":" +001","zero":"000","y":"yes","T":"True","no":"no","o":{"a":1}})");
  // A value is a flag when it is true, a non-zero number, a string holding a non-zero number
  // (spaces and a plus sign allowed), or "yes" or "True" in any of these forms.
  for (const char* key : {"t", "n", "one", "y", "T"}) EXPECT_TRUE(bicycleFlag(flags, key)) << key;
  for (const char* key : {"f", "z", "zero", "no", "o", "absent"}) EXPECT_FALSE(bicycleFlag(flags, key)) << key;

  const Record stations = Record::parse(R"j([{"bike_site_code":"B1"},{"bike_site_code":12},
      {"bike_site_code":"(null)"},{},{"bike_site_code":{"x":1}},{"bike_site_code":"B9"}])j");
  // Codes are joined with commas in list order. Entries whose code is "(null)", missing or an
  // object are skipped, and no code at all gives "".
  EXPECT_EQ(bicyclePosCodes(stations), "B1,12,B9");
  EXPECT_EQ(bicyclePosCodes(Record::parse(R"([{"_name":"无编码"}])")), "");
}

}  // namespace
