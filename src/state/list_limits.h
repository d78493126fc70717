// How many items a List input holds.
#pragma once

#include <cstddef>

namespace brv {

// The most items a List input holds: a caller is refused more, so no list
// grows the production past what a preset stores. A playlist file is read
// up to the same number of lines.
inline constexpr std::size_t kMaxListItems = 10000;

}  // namespace brv
