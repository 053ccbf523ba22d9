// Reading the live bicycle counts: the decoder that the bicycle map, the
// station card and the home favourites strip share.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/Utility/Customm/BicycleRealData.h"
#include "src/Utility/Customm/DesEncrypt.h"
#include "tests/src/Utility/Customm/core_test_env.h"

using platform::base::Record;

namespace {

class BicycleRealDataTest : public hesha::test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    install(hesha::test::appConfig());
  }
  static Record reply(std::string_view plain, std::string_view key = "Hs7q2Wx9") {
    return {{"success", true}, {"cryptograph", DesEncrypt::encryptWithText(plain, key)}};
  }
};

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
  };
  for (const auto& c : cases) {
    auto list = decodeBicycleList(c.reply, c.key);
    ASSERT_EQ(list.has_value(), c.size.has_value()) << c.why;
    if (c.size) {
      EXPECT_EQ(list->size(), *c.size) << c.why;
    }
  }
}

TEST_F(BicycleRealDataTest, UnpairedEscapedSurrogatesBecomeTheReplacementCharacter) {
  auto list = decodeBicycleList(
      reply(R"({"bicycleList":[{"servPosCode":"B1","name":"a\ud800b\udc00c\ud83d\ude00d\\ud800"}]})"), "Hs7q2Wx9");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0]["name"], "a\uFFFDb\uFFFDc\U0001F600d\\ud800")
      << "a pair stays; an escaped backslash is no escape";
  EXPECT_TRUE(parseJsonLenient(R"({"a":"\ud800)").is_discarded());
  EXPECT_TRUE(parseJsonLenient("[1,").is_discarded());
}

}  // namespace
