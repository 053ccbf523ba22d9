#pragma once
// The one rule for addresses that leave the app (the system's browser, a
// store page) or load in a web page screen: web pages only. Addresses come
// from servers and push messages, so anything else (a dialler, a file, a
// custom scheme, text that only looks like an address) stays refused.
#include <string>
#include <string_view>

namespace platform::net {

// True for an absolute http or https address with a non-empty host, as
// libcurl's URL parser reads it; a bare "http://" has no host and is refused.
bool isWebPageAddress(std::string_view address);
// The host of a web page address, lower-cased ("" when the address is not one):
// what a page screen compares to keep its pages on one site.
std::string webPageHost(std::string_view address);

}  // namespace platform::net
