// The log's account of the busy answers a door gives while the GUI thread
// is held: the first at once, then at most a line a second for each door,
// saying how many calls and reads were answered so since the last line.
// Any thread.
#pragma once

namespace brv::net {

// One busy answer of `door` ("TCP", "HTTP") to a call (`read` false) or a
// read of the state.
void noteHeldBusy(const char* door, bool read);

}  // namespace brv::net
