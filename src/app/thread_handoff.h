// Work one thread hands another through a queue ThreadSanitizer cannot see
// into (Qt's thread pools are not built with it): the two ends are marked,
// so that its checks know what the task was given was made before it runs.
// In other builds they are nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace brv {

// Before the task is queued, on the thread that queues it.
inline void handOff([[maybe_unused]] void* queue) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(queue);
#endif
}

// First thing in the task, on the thread that runs it.
inline void takeOver([[maybe_unused]] void* queue) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(queue);
#endif
}

}  // namespace brv
