#include "app/give_back_memory.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace brv {

void giveBackFreedMemory() {
  static std::atomic<std::int64_t> last{INT64_MIN / 2};
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  std::int64_t before = last.load();
  if (now - before < 1000 || !last.compare_exchange_strong(before, now)) return;
  ::malloc_trim(0);
}

}  // namespace brv
