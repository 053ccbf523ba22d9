#pragma once
// What the account forms (registration, password recovery, profile, feedback)
// accept before anything is sent. Every rule is a regular expression searched
// for anywhere in the text (ICU syntax, no options): a pattern that must cover
// the whole text says so with its own anchors, and the e-mail pattern has
// none, so an address with words around it passes, as it does on the server.
// Stateless; the patterns are compiled once and may be used from any thread.
#include <cstddef>
#include <string_view>

class AccountInputRules {
 public:
  // 6 to 16 letters, digits or underscores.
  static constexpr std::string_view kPasswordPattern = "^[A-Z_a-z_0-9]{6,16}$";
  // Some well-formed address somewhere in the text.
  static constexpr std::string_view kEmailPattern = "\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*";
  // A mainland mobile number by its leading digits (13x, 15x but 154, 180/182/183/185-189).
  static constexpr std::string_view kMobilePattern = "^((13[0-9])|(15[^4,\\D])|(18[0,2,3,5-9]))\\d{8}$";
  // Exactly eleven digits: the profile's phone rule.
  static constexpr std::string_view kPhonePattern = "^[0-9]{11}$";
  // A whole-text address check that no form uses; kept beside the others.
  static constexpr std::string_view kStrictEmailPattern = "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}";

  // The longest user name, in visible characters (grapheme clusters): the
  // unit the server counts too, so a family emoji is one and a bicycle one.
  static constexpr size_t kLongestUserName = 10;

  static bool isPassword(std::string_view text);
  static bool isUserNameShortEnough(std::string_view text);
  static bool isEmail(std::string_view text);
  static bool isMobileNumber(std::string_view text);
  static bool isPhoneNumber(std::string_view text);
  // The strict pattern over the whole text.
  static bool isStrictEmail(std::string_view text);

  // A first-match search of any pattern; false for one that does not compile.
  static bool search(std::string_view pattern, std::string_view text);
};
