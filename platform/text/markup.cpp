/*
 * Replaces each of the five markup-significant characters with its entity and copies every other
 * byte unchanged, so multi-byte UTF-8 passes through intact. markupEscaped is the fresh-string
 * form of appendMarkupEscaped.
 */
#include "platform/text/markup.h"

namespace platform::text {

void appendMarkupEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

std::string markupEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendMarkupEscaped(out, text);
  return out;
}

}  // namespace platform::text
