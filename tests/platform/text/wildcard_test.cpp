/*
 * Checks wildcardMatches: * matches any run of characters and ? exactly one. The whole text must
 * match, case and accents are folded, and no other character is special.
 */
#include "platform/text/wildcard.h"

#include <gtest/gtest.h>

namespace {

using platform::text::wildcardMatches;

TEST(Wildcard, MatchesTheWholeTextFoldingCaseAndDiacritics) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"*#*#bei*", "北京#BJP#beijing", true},
      {"*#*#BEI*", "北京#BJP#beijing", true},  // case folded
      {"*#*#bei*", "上海#SHH#shanghai", false},
      {"北*#*", "北京#BJP#beijing", true},
      {"*#*#x?an*", "西安#SIA#xian", true},  // "?" is one character
      {"*#*#x?an*", "西安#SIA#xan", false},
      {"caf?", "Café", true},  // the accent folded away
      {"cafe", "CAFÉ", true},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"**?", "禾", true},
      {"(*", "(x)", true},  // no other character is special
      {"[a]*", "a", false},
      {".*", "x", false},
  };
  // An empty pattern matches only empty text, and a*b*c fails on text that ends before a final c.
  for (const auto& c : cases) EXPECT_EQ(wildcardMatches(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
}

}  // namespace
