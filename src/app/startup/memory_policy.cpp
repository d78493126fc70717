#include "app/startup/memory_policy.h"

#include <malloc.h>

namespace brv {

void returnLargeBlocksWhenFreed() {
  constexpr int kLargeBlock = 128 * 1024;
  // Setting either value by hand also stops glibc from moving it.
  mallopt(M_MMAP_THRESHOLD, kLargeBlock);
  mallopt(M_TRIM_THRESHOLD, kLargeBlock);
}

}  // namespace brv
