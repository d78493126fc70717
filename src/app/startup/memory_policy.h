// How the process's allocator treats large blocks. Pictures, audio rings and
// the software renderer's textures are megabytes each; by default glibc
// raises its mmap threshold to the largest block freed, after which such
// blocks come from the heap and stay with the process after they are freed
// (removing inputs gave nothing back). A fixed threshold keeps every block of
// 128 KiB or more in its own mapping, returned to the system when freed.
#pragma once

namespace brv {

// Call first thing in main, before other threads start.
void returnLargeBlocksWhenFreed();

}  // namespace brv
