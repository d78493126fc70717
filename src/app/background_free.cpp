#include "app/background_free.h"


#include "app/give_back_memory.h"
#include "app/one_thread_pool.h"
#include "app/thread_handoff.h"

namespace brv {

namespace {

QThreadPool& freeingPool() {
  // One thread, so freeing never takes more than one core; it ends when
  // idle, and the pool waits for what is queued when the program ends.
  static OneThreadPool pool(5000);
  return pool;
}

}  // namespace

void freeInBackground(nlohmann::json&& value) {
  nlohmann::json taken = std::move(value);
  if (!taken.is_structured() || taken.size() < kFreedHere) return;
  auto* held = new nlohmann::json(std::move(taken));
  std::function<void()> task = [held] {
    takeOver(&freeingPool());
    delete held;
  };
  handOff(&freeingPool());
  freeingPool().start(std::move(task));
}

void runOnFreeingThread(std::function<void()> job) {
  std::function<void()> task = [job = std::move(job)] {
    takeOver(&freeingPool());
    job();
    // A large value leaves its blocks in the arenas as holes.
    giveBackFreedMemory();
  };
  handOff(&freeingPool());
  freeingPool().start(std::move(task));
}

}  // namespace brv
