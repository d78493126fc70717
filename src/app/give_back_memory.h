// Gives the memory that freed small allocations leave in the allocator's
// arenas back to the system. A show of a hundred thousand rundown rows is
// millions of small blocks in each copy the Last Preset write takes; freed,
// they stay with the process as holes in its heap, and a few writes held
// gigabytes that nothing used.
#pragma once

namespace brv {

// Trims every arena; at most once a second, so callers on any thread may
// ask after each large free. Asked within the second after a trim, it trims
// once more at that second's end (on a thread of its own).
void giveBackFreedMemory();

}  // namespace brv
