/*
 * Collects block powers by loudness and answers gated means and percentiles from the bins. add()
 * keeps a count and a power sum per bin; relativeGate() derives a gate from the overall mean, and
 * the other queries take that gate and start at the bin startBin() picks. With nothing to measure
 * they return kNegInf.
 */
#include "audio/loudness/gated_histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brv::loud {

double loudnessOf(double power) { return 10.0 * std::log10(power) - 0.691; }

void GatedHistogram::clear() {
  counts.fill(0);
  sums.fill(0.0);
  count = 0;
  total = 0.0;
}

int GatedHistogram::binOf(double loudness) const {
  const double b = std::floor((loudness - kFloor) / kStep);
  // Written negated so that NaN also lands in bin 0; values above the grid share the last bin.
  if (!(b > 0)) return 0;
  if (b >= kBins - 1) return kBins - 1;
  return static_cast<int>(b);
}

void GatedHistogram::add(double power) {
  if (!(power > 0)) return;
  const double l = loudnessOf(power);
  if (!(l > kFloor)) return;
  const int b = binOf(l);
  counts[static_cast<std::size_t>(b)] += 1;
  sums[static_cast<std::size_t>(b)] += power;
  count += 1;
  total += power;
}

double GatedHistogram::relativeGate(double offset) const {
  if (count == 0) return kNegInf;
  const double mean = total / static_cast<double>(count);
  return mean > 0 ? loudnessOf(mean) + offset : kNegInf;
}

// The gate's own bin counts only when the gate lies below its centre.
int GatedHistogram::startBin(double gate, bool* firstCounts) const {
  // A gate of kNegInf also comes here and lets every bin count.
  if (gate <= kFloor) {
    *firstCounts = true;
    return 0;
  }
  // A gate of -30.002 falls in bin 3999, centre -30.005, so counting starts at bin 4000; a gate of
  // -30.008 still includes bin 3999.
  const int s = binOf(gate);
  *firstCounts = gate < centreOf(s);
  return s;
}

double GatedHistogram::gatedMean(double gate) const {
  if (count == 0) return kNegInf;
  bool first = false;
  const int s = startBin(gate, &first);
  double n = 0.0, sum = 0.0;
  for (int i = first ? s : s + 1; i < kBins; ++i) {
    n += counts[static_cast<std::size_t>(i)];
    // Uses the summed powers, not bin centres, so the grid rounds only the gate and not the mean.
    sum += sums[static_cast<std::size_t>(i)];
  }
  return n > 0 && sum / n > 0 ? loudnessOf(sum / n) : kNegInf;
}

double GatedHistogram::percentile(double gate, double p) const {
  if (count == 0) return kNegInf;
  bool first = false;
  const int s = startBin(gate, &first);
  const int from = first ? s : s + 1;
  std::uint64_t n = 0;
  for (int i = from; i < kBins; ++i) n += counts[static_cast<std::size_t>(i)];
  if (n == 0) return kNegInf;
  // A zero-based rank: 10 values at p = 0.95 give floor(8.55 + 0.5) = 9, the tenth value.
  const auto rank = static_cast<std::uint64_t>(std::floor(static_cast<double>(n - 1) * p + 0.5));
  std::uint64_t run = 0;
  for (int i = from; i < kBins; ++i) {
    run += counts[static_cast<std::size_t>(i)];
    if (run > rank) return centreOf(i);
  }
  return centreOf(kBins - 1);
}

}  // namespace brv::loud
