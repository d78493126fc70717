// The VB-style script language, rewritten line by line into JavaScript that
// the script prelude can run. Pure: any thread, never throws, and the
// result has exactly as many lines as the source.
#pragma once

#include <string>

namespace brv {

std::string vbToJs(const std::string& source);

}  // namespace brv
