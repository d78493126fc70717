#include <gtest/gtest.h>

#include <vector>

#include "outputs/enc/frame_pacer.h"

using brv::enc::FramePacer;

namespace {

struct PaceResult {
  std::vector<int64_t> pts;  // encoded frames only
  int64_t dropped = 0;
};

PaceResult pace(const std::vector<double>& indices) {
  FramePacer pacer;
  PaceResult r;
  for (double b : indices) {
    auto step = pacer.next(b);
    r.dropped += step.dropped;
    if (step.encode) {
      pacer.commit(step.pts);
      r.pts.push_back(step.pts);
    }
  }
  return r;
}

std::vector<double> ramp(double start, double step, int n) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(start + step * i);
  return v;
}

}  // namespace

TEST(FramePacer, CadenceTable) {
  struct Case {
    const char* name;
    std::vector<double> indices;
    std::vector<int64_t> pts;
    int64_t dropped;
  } cases[] = {
      {"one period apart", {0, 1, 2, 3}, {0, 1, 2, 3}, 0},
      {"double rate", ramp(0, 0.5, 9), {0, 1, 2, 3, 4}, 0},
      {"one missing frame", {0, 1, 2, 4, 5}, {0, 1, 2, 4, 5}, 1},
      {"half rate", ramp(0, 2, 5), {0, 2, 4, 6, 8}, 0},
      {"small jitter", {0, 1.05, 1.98, 3.04, 3.97}, {0, 1, 2, 3, 4}, 0},
  };
  for (const auto& c : cases) {
    auto r = pace(c.indices);
    EXPECT_EQ(r.pts, c.pts) << c.name;
    EXPECT_EQ(r.dropped, c.dropped) << c.name;
  }
}

TEST(FramePacer, CadenceChangeReanchorsOnce) {
  // The capture slips by 0.45 of a period and stays there: the frame at the
  // slip lands on a taken slot, then the new phase holds against jitter
  // (5.55 would round to 6 without it).
  auto r = pace({0, 1, 2, 3, 3.45, 4.45, 5.55, 6.45});
  EXPECT_EQ(r.pts, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(r.dropped, 1);
}
