#include "engine/inputs/local_url.h"

#include <cctype>

#include "state/ascii.h"

namespace brv {

bool browserUrlNeedsLocalCaller(const std::string& url) {
  std::size_t start = 0;
  while (start < url.size() && std::isspace(static_cast<unsigned char>(url[start]))) ++start;
  const std::size_t colon = url.find(':', start);
  // Text without a colon has no scheme.
  if (colon == std::string::npos) return false;
  const std::string scheme = asciiLower(url.substr(start, colon - start));
  return scheme == "file" || scheme == "chrome" || scheme == "devtools" ||
         scheme == "view-source" || scheme == "javascript";
}

}  // namespace brv
