// The account forms' input rules, as the user meets them at their edges.
#include <gtest/gtest.h>

#include <string>

#include "src/app/AccountInputRules.h"

namespace {

struct Case {
  std::string text;
  bool accepted;
};

TEST(AccountInputRules, PasswordsAreSixToSixteenLettersDigitsOrUnderscores) {
  const Case cases[] = {
      {"abc_12", true},                 // six, with an underscore
      {"ABCdef0123456789", true},       // sixteen
      {"abc12", false},                 // five
      {"ABCdef0123456789x", false},     // seventeen
      {"abc-123", false},               // a hyphen
      {"abc 123", false},               // a blank
      {"密码密码密码", false},          // letters of no Latin script
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AccountInputRules::isPassword(c.text), c.accepted) << c.text;
}

TEST(AccountInputRules, AnEmailAddressMayStandAnywhereInTheText) {
  const Case cases[] = {
      {"citizen@hesha-city.cn", true},
      {"first.last+tag@mail.example.com", true},
      {"mail me at a@b.cn please", true},  // words around a good address
      {"a@b", false},                      // no dot after the at sign
      {"@hesha.cn", false},
      {"citizen.hesha.cn", false},
      {"a@.cn", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AccountInputRules::isEmail(c.text), c.accepted) << c.text;
}

TEST(AccountInputRules, PhoneNumbers) {
  const Case eleven[] = {
      {"13800571001", true}, {"1380057100", false}, {"138005710012", false}, {"1380057100a", false}, {"", false}};
  for (const auto& c : eleven) EXPECT_EQ(AccountInputRules::isPhoneNumber(c.text), c.accepted) << c.text;

  const Case mobile[] = {
      {"13900571002", true},  {"15012345678", true},  {"15412345678", false},
      {"18112345678", false}, {"18512345678", true},  {"12012345678", false},
  };
  for (const auto& c : mobile) EXPECT_EQ(AccountInputRules::isMobileNumber(c.text), c.accepted) << c.text;
}

TEST(AccountInputRules, TheStrictAddressCheckCoversTheWholeText) {
  EXPECT_TRUE(AccountInputRules::isStrictEmail("citizen@hesha-city.cn"));
  EXPECT_FALSE(AccountInputRules::isStrictEmail("mail me at a@b.cn"));
  EXPECT_FALSE(AccountInputRules::isStrictEmail("a@b.museum"));  // at most four letters at the end
}

// The server counts the same units (its registration test has these names too).
TEST(AccountInputRules, UserNamesCountVisibleCharacters) {
  const Case cases[] = {
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", true},  // a family: one character
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"
       "abcdefghi",
       true},
      {"\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2", true},  // six bicycles
      {"十个字的用户名正好", true},
      {"abcdefghij", true},
      {"abcdefghijk", false},
      {"十一个字的用户名太长了", false},
      {"\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2\U0001F6B2",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(AccountInputRules::isUserNameShortEnough(c.text), c.accepted) << c.text;
}

}  // namespace
