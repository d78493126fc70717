// The in-place radix-2 fast Fourier transform of the analyzer and the
// denoiser: forward (negative exponent), unscaled, single precision.
#pragma once

#include <complex>
#include <vector>

namespace brv::dsp {

// Transforms `x` in place; its size must be a power of two. Fewer than two
// values are left as they are.
void fft(std::vector<std::complex<float>>& x);

}  // namespace brv::dsp
