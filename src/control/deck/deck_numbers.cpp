/*
 * Turns text into a 32-bit integer by accumulating in 64 bits, so that overflow is caught instead
 * of wrapping.
 */
#include "control/deck/deck_numbers.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace brv {

std::optional<int> readDeckInt(std::string_view text, bool whole) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t digits = i;
  std::int64_t n = 0;
  // One above the largest int, because -2147483648 has that magnitude; +2147483648 gets past the
  // check in the loop and is refused once the sign is applied.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<int>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    if (n > kLimit) return std::nullopt;
  }
  if (i == digits) return std::nullopt;
  if (whole && i != text.size()) return std::nullopt;
  if (negative) n = -n;
  if (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min()) return std::nullopt;
  return static_cast<int>(n);
}

}  // namespace brv
