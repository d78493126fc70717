// The content type of a file name, by its suffix.
#pragma once

#include <string>

namespace brv::net::http {

// The content type for the suffix after the last "." of `name` (compared
// in lower case); "application/octet-stream" for an unknown suffix or none.
const char* mimeType(const std::string& name);

}  // namespace brv::net::http
