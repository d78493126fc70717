// The VB-style script language, rewritten line by line into JavaScript that
// the script prelude can run. Pure: any thread, never throws, and the
// result has exactly as many lines as the source.
#pragma once

#include <string>

namespace brv {

std::string vbToJs(const std::string& source);
// The first line (from 1) of a logical line whose brackets do not pair up,
// which no translation can make sense of (a JavaScript call with a quote
// that starts a VB comment, say); 0 when there is none.
int vbUnreadableLine(const std::string& source);

}  // namespace brv
