// Whether the bytes a received picture's header says it spans can be read.
// A runtime that hands on a frame whose buffer is shorter than its header
// (a sender that lied, a runtime that did not check) would make the upload
// read past the buffer; where the runtime gives no payload length with the
// frame, the receiver asks the system whether every page of the span is
// readable memory before it shows the picture.
#pragma once

#include <cstdint>

namespace brv::netin {

// True when each page from `data` to `data + bytes` can be read by this
// process (nothing is read from the span itself). Any thread.
bool readableSpan(const void* data, std::int64_t bytes);

}  // namespace brv::netin
