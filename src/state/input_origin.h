// Who gave an input the address or path it opens: kept in its params as
// "origin", written for a remote caller only, so the documents of the
// operator's inputs read as before. What a remote caller's input opens is
// opened by the remote callers' rules every time it connects.
#pragma once

#include "state/call_origin.h"
#include "state/input_source.h"

namespace brv {

CallOrigin inputOrigin(const InputSource& source);
void setInputOrigin(InputSource& source, CallOrigin origin);

}  // namespace brv
