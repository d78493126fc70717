// Which replay function names this build runs (the catalog lists more).
#pragma once

#include <string>

namespace brv {

bool replayNameBuilt(const std::string& name);

}  // namespace brv
