/*
 * Checks compiled regular expressions, comparing a full match with a search anywhere in the text.
 * Patterns that fail to compile must give false results. UTF-8 helpers must count and cut by
 * user-visible characters, or count UTF-16 code units.
 */
#include <gtest/gtest.h>

#include "platform/text/regex.h"
#include "platform/text/utf8.h"

namespace {

using namespace platform::text;

TEST(Regex, PasswordRuleIsAFullMatchOfSixToSixteenWordCharacters) {
  auto rule = Regex::compile("^[A-Z_a-z_0-9]{6,16}$");
  ASSERT_TRUE(rule);
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"abcde", false},
      {"abcdef", true},
      {"Abc_123", true},
      {"0123456789abcdef", true},
      {"0123456789abcdefg", false},
      {"abc-123", false},
      {"abc 1234", false},
      {"密码abcdef", false},
      {"abcdef\n", false},
      {"", false},
      {"ABCDEF_", true},
  };
  // The trailing-newline case must fail, so under fullMatch $ accepts no newline before the end.
  // Non-ASCII letters fail because the class lists ASCII only.
  for (const auto& c : cases) EXPECT_EQ(rule->fullMatch(c.text), c.ok) << '"' << c.text << '"';
}

TEST(Regex, EmailRuleMustOccurSomewhereInTheText) {
  // The pattern has no anchors and needs a dot in the part after @. So user@localhost fails, while
  // an address inside a sentence passes contains.
  auto rule = Regex::compile(R"(\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)");
  ASSERT_TRUE(rule);
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"user@example.com", true},
      {"a.b-c+d@mail.hesha.gov.cn", true},
      {"mail me: user@example.com please", true},
      {"user@localhost", false},
      {"@example.com", false},
      {"user@.com", false},
      {"user@example.", false},
      {"user example.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rule->contains(c.text), c.ok) << '"' << c.text << '"';
  EXPECT_FALSE(rule->fullMatch("mail me: user@example.com")) << "contains is not a full match";
}

TEST(Regex, PatternThatDoesNotCompileMatchesNothing) {
  EXPECT_FALSE(Regex::compile("(unclosed"));
  // A pattern that fails to compile gives false rather than throwing, even when matched against
  // its own text.
  EXPECT_FALSE(regexContains("(unclosed", "(unclosed"));
  EXPECT_FALSE(regexFullMatch("[", "["));
  EXPECT_TRUE(regexFullMatch(R"(\d{3})", "123"));
  EXPECT_TRUE(regexContains(R"(\d)", "一2三"));
}

TEST(Utf8, LengthsCountWhatTheUserSeesOrUtf16Units) {
  struct Case {
    const char* text;
    size_t characters, utf16;
  } cases[] = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"禾沙", 2, 2},
      {"😀", 1, 2},                                 // outside the basic plane: a surrogate pair
      {"e\xCC\x81", 1, 2},                         // e + combining acute accent
      {"\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", 1, 4},  // a flag: two regional indicators
      {"a\xFF\x62", 3, 3},                         // an invalid byte is one replacement character
  };
  // Characters are what the user sees: a letter with a combining accent, or a pair of regional
  // indicators, counts once. utf16Length counts code units, which is 2 for a single emoji.
  for (const auto& c : cases) {
    EXPECT_EQ(characterCount(c.text), c.characters) << c.text;
    EXPECT_EQ(utf16Length(c.text), c.utf16) << c.text;
  }
}

TEST(Utf8, SubstringCutsBetweenCharactersOnly) {
  const std::string flag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";
  struct Case {
    std::string text;
    size_t start, count;
    std::string expected;
  } cases[] = {
      {"禾沙市公交", 1, 2, "沙市"},   {"禾沙市公交", 3, std::string::npos, "公交"},
      {"禾沙市公交", 3, 10, "公交"},  {"禾沙市公交", 5, 1, ""},
      {"禾沙市公交", 9, 1, ""},       {"禾沙", 0, 0, ""},
      {"a" + flag + "b", 1, 1, flag}, {"😀x", 0, 1, "😀"},
  };
  for (const auto& c : cases) {
    // Start and count are in characters. A start past the end gives an empty string. A count
    // beyond the end, or npos, stops at the end without splitting the flag.
    EXPECT_EQ(substringByCharacters(c.text, c.start, c.count), c.expected) << c.text << " " << c.start;
  }
}

}  // namespace
