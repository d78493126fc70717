// Addresses that only callers inside the program may give a Web Browser
// input: a remote controller must not make a page read the machine's files,
// open the engine's own pages or run a script in the page.
#pragma once

#include <string>

namespace brv {

// The answer to a remote caller that gave such an address.
inline constexpr const char* kLocalUrlRefused = "Local files need a local caller";

// True for URLs (leading and trailing white space ignored, scheme in any
// letter case) with the scheme file:, chrome:, devtools:, view-source: or
// javascript: (a script run in the page shown).
bool browserUrlNeedsLocalCaller(const std::string& url);

}  // namespace brv
