// Frees large JSON trees on a worker thread. A blob of a hundred thousand
// records is millions of small allocations, and freeing them one by one
// holds the GUI thread for a good part of a second.
#pragma once

#include <nlohmann/json.hpp>

namespace brv {

// Takes the value and frees it on the worker, in the order values came; a
// value of fewer than kFreedHere members at its top is freed here at once.
inline constexpr std::size_t kFreedHere = 64;
void freeInBackground(nlohmann::json&& value);

}  // namespace brv
