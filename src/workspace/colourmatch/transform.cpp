/*
 * Applies a fitted colour transform to single colours and writes it out as a 3D LUT. apply
 * interpolates each channel on its curve, decodes to linear light, mixes the channels with the
 * matrix and encodes again. cubeLut calls apply at each grid point, so the table follows the same
 * path as a direct call.
 */
#include "transform.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace brv::cm {

Transform::Transform() {
  for (auto& curve : curves)
    for (int k = 0; k < 33; ++k) curve[static_cast<size_t>(k)] = static_cast<float>(k) / 32.0f;
}

Rgb Transform::apply(const Rgb& rgb) const {
  float lin[3];
  for (int c = 0; c < 3; ++c) {
    const float x = static_cast<float>(rgb[static_cast<size_t>(c)]);
    const float t = x < 0.0f ? 0.0f : std::min(x, 1.0f) * 32.0f;
    int i = static_cast<int>(std::floor(t));
    // An input of 1 gives t = 32; with i capped at 31, f becomes 1, which yields the last point
    // without reading past it.
    if (i > 31) i = 31;
    const float f = t - static_cast<float>(i);
    const auto& curve = curves[static_cast<size_t>(c)];
    const float v = curve[static_cast<size_t>(i)] + (curve[static_cast<size_t>(i + 1)] - curve[static_cast<size_t>(i)]) * f;
    lin[c] = v < 0.081f ? v / 4.5f : std::pow((v + 0.099f) / 1.099f, 2.2222222f);
  }
  Rgb out;
  for (int r = 0; r < 3; ++r) {
    const float value = static_cast<float>(matrix[static_cast<size_t>(3 * r)]) * lin[0] +
                        static_cast<float>(matrix[static_cast<size_t>(3 * r + 1)]) * lin[1] +
                        static_cast<float>(matrix[static_cast<size_t>(3 * r + 2)]) * lin[2];
    // The matrix can give negative values. They take the linear branch and are clamped below,
    // whereas pow would return NaN.
    const float enc = value < 0.018f ? 4.5f * value : 1.099f * std::pow(value, 0.45f) - 0.099f;
    out[static_cast<size_t>(r)] = std::clamp(static_cast<double>(enc), 0.0, 1.0) + 0.0;  // never -0
  }
  return out;
}

bool Transform::identity() const {
  for (int i = 0; i < 9; ++i) {
    // Indices 0, 4 and 8 are the diagonal.
    const double want = (i % 4 == 0) ? 1.0 : 0.0;
    if (std::fabs(matrix[static_cast<size_t>(i)] - want) > 1e-9) return false;
  }
  for (const auto& curve : curves)
    for (int k = 0; k < 33; ++k)
      if (std::fabs(static_cast<double>(curve[static_cast<size_t>(k)]) - k / 32.0) > 1e-6) return false;
  return true;
}

namespace {

// "%.6f" in the C locale, whatever LC_NUMERIC says.
char* putFixed6(char* p, char* end, double v) {
  return std::to_chars(p, end, v, std::chars_format::fixed, 6).ptr;
}

// A double quote would end the TITLE string early, and a line break would split the header.
std::string oneLineTitle(const std::string& title) {
  std::string out;
  out.reserve(title.size());
  for (char ch : title) {
    if (ch == '\r' || ch == '\n') continue;
    out.push_back(ch == '"' ? '\'' : ch);
  }
  return out;
}

}  // namespace

std::string cubeLut(const Transform& transform, int n, const std::string& title) {
  std::string text;
  const size_t points = n > 0 ? static_cast<size_t>(n) * static_cast<size_t>(n) * static_cast<size_t>(n) : 0;
  text.reserve(points * 28 + 200 + title.size());
  text += "TITLE \"";
  text += oneLineTitle(title);
  text += "\"\n# Brivane colour chart match\nLUT_3D_SIZE ";
  text += std::to_string(n);
  text += "\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n";
  if (n <= 0) return text;
  // A single-point grid would divide by zero, so it samples black alone. With n = 33 the steps of
  // 1/32 fall exactly on the curve points.
  const double den = n > 1 ? n - 1 : 1;
  char line[128];
  char* const end = line + sizeof line;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const Rgb out = transform.apply({r / den, g / den, b / den});
        char* p = putFixed6(line, end, out[0]);
        *p++ = ' ';
        p = putFixed6(p, end, out[1]);
        *p++ = ' ';
        p = putFixed6(p, end, out[2]);
        *p++ = '\n';
        text.append(line, static_cast<size_t>(p - line));
      }
  return text;
}

}  // namespace brv::cm
