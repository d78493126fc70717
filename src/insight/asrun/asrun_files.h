// Where an export named by a caller may be written.
#pragma once

#include <string>

namespace brv::asrun {

// A remote caller names a bare file in the export folder: no separators,
// no "..", no control characters. The result is the free path it gets (an
// existing file gets a numbered name and is never overwritten). The local
// operator's path is taken as given. Throws ApiError when refused.
std::string exportPath(const std::string& requested, bool remote, const std::string& folder);

// The export folder: the option, else the recording folder, else the
// documents folder.
std::string exportFolder();

}  // namespace brv::asrun
