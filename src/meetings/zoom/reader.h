// The reader thread of one plug-in start: accepts the plug-in (only the
// child process it was started as), then reads frames until the link ends.
// Pictures and sound go straight to the delivery table; "mapped" is handled
// here; every other message is posted to the GUI thread with the generation.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>

namespace brv::zipc {
class Pipe;
}

namespace brv::zoom {

class Service;
struct RingTable;

void runReader(Service* service, std::shared_ptr<zipc::Pipe> link, std::shared_ptr<RingTable> rings,
               std::uint64_t generation, pid_t child);

}  // namespace brv::zoom
