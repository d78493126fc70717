// Reading the numbers that deck functions and routes are given as text.
#pragma once

#include <optional>
#include <string_view>

namespace brv {

// The decimal integer at the start of `text`: leading white space and a
// sign allowed, reading stops at the first character that is not a digit.
// Empty when there are no digits or the number does not fit 32 bits; with
// `whole`, also when anything follows the number.
std::optional<int> readDeckInt(std::string_view text, bool whole = false);

}  // namespace brv
