// Faults planted for the AddressSanitizer build: each is run by a check
// that expects the sanitizer's report and its exit code, so a build whose
// flags or options stopped reporting them fails there.
//   planted_fault use-after-free   a worker reads a buffer its owner freed
//   planted_fault overflow         a signed addition that overflows
//   planted_fault null-read        a read through a null pointer, which
//                                  the build leaves to AddressSanitizer
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

int useAfterFree() {
  auto frames = std::make_unique<std::vector<int>>(64, 7);
  const int* first = frames->data();
  frames.reset();
  // The worker still holds the buffer's address, as a waiting thread holds
  // what its owner freed before it woke.
  int seen = 0;
  std::thread worker([first, &seen] { seen = *static_cast<const volatile int*>(first); });
  worker.join();
  return seen == 7 ? 0 : 2;
}

int overflow(int start) {
  int total = start;
  for (int i = 0; i < 4; ++i) total += 0x40000000;
  return total == 0 ? 0 : 2;
}

// The pointer is volatile so the compiler cannot see it is null.
int nullRead(int argc) {
  const int* volatile value = nullptr;
  if (argc > 64) value = &argc;
  return *value == 7 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "use-after-free") == 0) return useAfterFree();
  if (argc == 2 && std::strcmp(argv[1], "overflow") == 0) return overflow(argc);
  if (argc == 2 && std::strcmp(argv[1], "null-read") == 0) return nullRead(argc);
  std::fprintf(stderr, "usage: %s use-after-free|overflow|null-read\n", argv[0]);
  return 64;
}
