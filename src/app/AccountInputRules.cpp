/*
 * Implements the account form checks. Each named rule compiles its pattern once into a
 * function-local static and searches the text with it. A pattern that fails to compile leaves an
 * empty optional, and that rule then answers false for every input.
 */
#include "src/app/AccountInputRules.h"

#include <optional>

#include "platform/text/regex.h"
#include "platform/text/utf8.h"

namespace {

using platform::text::Regex;

// Shared by the search-style rules; a missing compiled pattern counts as no match.
bool searchCompiled(const std::optional<Regex>& regex, std::string_view text) {
  return regex && regex->contains(text);
}

}  // namespace

bool AccountInputRules::isPassword(std::string_view text) {
  // A function-local static is initialised once, on first call, and the language makes that
  // initialisation thread-safe.
  static const auto regex = Regex::compile(kPasswordPattern);
  return searchCompiled(regex, text);
}

bool AccountInputRules::isUserNameShortEnough(std::string_view text) {
  // The length is counted in characters, not bytes: 10 passes and 11 fails.
  return platform::text::characterCount(text) <= kLongestUserName;
}

bool AccountInputRules::isEmail(std::string_view text) {
  static const auto regex = Regex::compile(kEmailPattern);
  return searchCompiled(regex, text);
}

bool AccountInputRules::isMobileNumber(std::string_view text) {
  static const auto regex = Regex::compile(kMobilePattern);
  return searchCompiled(regex, text);
}

bool AccountInputRules::isPhoneNumber(std::string_view text) {
  static const auto regex = Regex::compile(kPhonePattern);
  return searchCompiled(regex, text);
}

bool AccountInputRules::isStrictEmail(std::string_view text) {
  static const auto regex = Regex::compile(kStrictEmailPattern);
  // Unlike the other rules, this needs the pattern to match the whole text.
  return regex && regex->fullMatch(text);
}

bool AccountInputRules::search(std::string_view pattern, std::string_view text) {
  // The pattern is compiled on every call, because nothing is cached here.
  return platform::text::regexContains(pattern, text);
}
