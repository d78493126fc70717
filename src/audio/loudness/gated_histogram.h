#pragma once
// Loudness values on a fixed 0.01 LU grid from -70 to +10 LUFS, with the
// power that fell into each bin, so gated means and percentiles need no
// list of blocks however long a measurement runs.
#include <array>
#include <cstdint>
#include <limits>

namespace brv::loud {

// The loudness of silence (no power at all), LUFS.
inline constexpr double kNegInf = -std::numeric_limits<double>::infinity();

// Loudness of a mean-square power, LUFS.
double loudnessOf(double power);

class GatedHistogram {
 public:
  static constexpr int kBins = 8000;
  static constexpr double kFloor = -70.0;
  static constexpr double kStep = 0.01;

  void clear();
  int binOf(double loudness) const;
  static double centreOf(int bin) { return kFloor + (bin + 0.5) * kStep; }
  // Powers at or below the absolute gate (-70 LUFS) are ignored.
  void add(double power);
  // Loudness of the mean power of everything added, plus offset.
  double relativeGate(double offset) const;
  double gatedMean(double gate) const;
  // Nearest rank on the bin grid among the values above the gate; p in 0..1.
  double percentile(double gate, double p) const;

  std::array<std::uint32_t, kBins> counts{};
  std::array<double, kBins> sums{};
  std::uint64_t count = 0;
  double total = 0.0;

 private:
  int startBin(double gate, bool* firstCounts) const;
};

}  // namespace brv::loud
