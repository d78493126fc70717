// Frees large values on a worker thread. A blob of a hundred thousand
// records is millions of small allocations, and freeing them one by one
// holds the GUI thread for a good part of a second.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <utility>

namespace brv {

// Takes the value and frees it on the worker, in the order values came; a
// value of fewer than kFreedHere members at its top is freed here at once.
inline constexpr std::size_t kFreedHere = 64;
void freeInBackground(nlohmann::json&& value);

// Runs `job` on the freeing worker, after what was queued before it.
void runOnFreeingThread(std::function<void()> job);

// Takes any value (a production, a record list) and frees it on the worker,
// whose allocator's arenas give the freed memory back afterwards.
template <typename T>
void freeValueInBackground(T&& value) {
  auto* held = new std::decay_t<T>(std::forward<T>(value));
  runOnFreeingThread([held] { delete held; });
}

}  // namespace brv
