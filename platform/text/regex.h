#pragma once
// Regular expressions over UTF-8 text with ICU's syntax (\w, \d and
// character classes are Unicode-aware). A compiled Regex is immutable and may
// be shared between threads.
#include <memory>
#include <optional>
#include <string_view>

namespace platform::text {

class Regex {
 public:
  // Nothing for a pattern that does not compile.
  static std::optional<Regex> compile(std::string_view pattern);
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  // The whole text matches ("^…$" anchors are then implied).
  bool fullMatch(std::string_view text) const;
  // Some part of the text matches.
  bool contains(std::string_view text) const;

 private:
  struct Impl;
  explicit Regex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// One-off forms; a pattern that does not compile matches nothing.
bool regexFullMatch(std::string_view pattern, std::string_view text);
bool regexContains(std::string_view pattern, std::string_view text);

}  // namespace platform::text
