#include "audio/dsp/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace brv::dsp {

void fft(std::vector<std::complex<float>>& x) {
  const size_t n = x.size();
  if (n < 2) return;
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
    const std::complex<float> w(static_cast<float>(std::cos(angle)),
                                static_cast<float>(std::sin(angle)));
    const size_t half = len / 2;
    for (size_t start = 0; start < n; start += len) {
      std::complex<float> t(1.0f, 0.0f);
      for (size_t k = 0; k < half; ++k) {
        const std::complex<float> u = x[start + k];
        const std::complex<float> v = x[start + k + half] * t;
        x[start + k] = u + v;
        x[start + k + half] = u - v;
        t *= w;
      }
    }
  }
}

}  // namespace brv::dsp
