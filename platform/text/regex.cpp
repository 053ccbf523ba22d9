/*
 * Regex wraps a compiled ICU pattern behind an Impl pointer. The private constructor is reached
 * only through compile(), which logs and gives nothing when ICU rejects the pattern. Each match
 * converts the UTF-8 input to UTF-16 and creates its own short-lived matcher, leaving the pattern
 * untouched. The one-off functions compile anew on every call.
 */
#include "platform/text/regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "platform/base/log.h"

namespace platform::text {

struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

icu::UnicodeString patternUnicode(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

}  // namespace

Regex::Regex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

std::optional<Regex> Regex::compile(std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(patternUnicode(pattern), 0, where, status));
  // Both the status and the pointer are checked before the pattern is kept.
  if (U_FAILURE(status) || !compiled) {
    platform::base::logWarning("regex: \"{}\" does not compile ({} at offset {})", pattern, u_errorName(status),
                               where.offset);
    return std::nullopt;
  }
  return Regex(std::make_unique<Impl>(Impl{std::move(compiled)}));
}

// A matcher per call keeps the compiled pattern shareable between threads.
bool Regex::fullMatch(std::string_view text) const {
  icu::UnicodeString input = patternUnicode(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return false;
  // matches() must consume the whole input. For example, "\d+" against "a12" fails here but
  // succeeds in contains().
  bool matched = matcher->matches(status);
  return U_SUCCESS(status) && matched;
}

bool Regex::contains(std::string_view text) const {
  icu::UnicodeString input = patternUnicode(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return false;
  // find(0) looks for a match anywhere from the start of the input.
  bool found = matcher->find(0, status);
  return U_SUCCESS(status) && found;
}

bool regexFullMatch(std::string_view pattern, std::string_view text) {
  auto regex = Regex::compile(pattern);
  // The pattern is compiled again on each call, so a Regex kept from compile() is cheaper for
  // repeated use.
  return regex && regex->fullMatch(text);
}

bool regexContains(std::string_view pattern, std::string_view text) {
  auto regex = Regex::compile(pattern);
  return regex && regex->contains(text);
}

}  // namespace platform::text
