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
  // Plain float arithmetic: the same products as std::complex's operator*,
  // without its infinity and NaN recovery, which costs far more than the
  // butterfly itself.
  float* v = reinterpret_cast<float*>(x.data());
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
    const float wr = static_cast<float>(std::cos(angle));
    const float wi = static_cast<float>(std::sin(angle));
    const size_t half = len / 2;
    // The running twiddle for position k is the same in every group, so each
    // one serves all groups before it advances.
    float tr = 1.0f, ti = 0.0f;
    for (size_t k = 0; k < half; ++k) {
      for (size_t start = 0; start < n; start += len) {
        float* a = v + 2 * (start + k);
        float* b = v + 2 * (start + k + half);
        const float br = b[0] * tr - b[1] * ti;
        const float bi = b[0] * ti + b[1] * tr;
        b[0] = a[0] - br;
        b[1] = a[1] - bi;
        a[0] += br;
        a[1] += bi;
      }
      const float nr = tr * wr - ti * wi;
      ti = tr * wi + ti * wr;
      tr = nr;
    }
  }
}

}  // namespace brv::dsp
