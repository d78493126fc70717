#include "engine/functions/function_support.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "app/store.h"

namespace brv::fn {

int indexFromDigits(std::string_view digits) {
  std::int32_t n = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || ptr != digits.data() + digits.size() || n < 1) return -1;
  return n - 1;
}

int indexFromNumber(double number) {
  if (!(number >= 1)) return -1;  // also NaN
  const double whole = std::trunc(number);
  if (whole > static_cast<double>(std::numeric_limits<std::int32_t>::max())) return -1;
  return static_cast<int>(whole) - 1;
}

OutputSize outputSize() {
  OutputSize size;
  int w = 0, h = 0;
  const int read = std::sscanf(Store::get().settings.display.outputSize.c_str(), "%dx%d", &w, &h);
  if (read >= 1) size.width = w;
  if (read >= 2) size.height = h;
  return size;
}

}  // namespace brv::fn
