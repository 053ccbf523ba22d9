#pragma once
// Text written into HTML or XML so that it reads back as it stands: &, <, >,
// " and ' escaped, fit for element content and for attribute values in
// either kind of quotes.
#include <string>
#include <string_view>

namespace platform::text {

void appendMarkupEscaped(std::string& out, std::string_view text);
std::string markupEscaped(std::string_view text);

}  // namespace platform::text
