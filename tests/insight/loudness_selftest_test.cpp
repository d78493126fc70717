// The meter's self-test: every case passes with our meter, the pass rule's
// edges, the console report and the worker that posts back to the GUI thread.
#include <cmath>
#include <limits>
#include <QThread>
#include <string>

#include "audio/loudness/loudness_meter.h"
#include "insight/loudness/self_test.h"
#include "test_support.h"

namespace brv::loud {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(LoudnessSelfTest, AllCasesPassWithTheMeterAndTheReportSaysSo) {
  const std::vector<SelfTestCase> results = selfTest();
  // Stops the test here on a wrong count, because the checks below index into the list.
  ASSERT_EQ(results.size(), 23u);
  for (const SelfTestCase& c : results)
    EXPECT_TRUE(c.pass) << c.name << " measured " << c.measured << " expected " << c.expected;
  EXPECT_EQ(results[0].name, "1 kHz -23 dBFS stereo: Momentary");
  // The two leading spaces are part of the name.
  EXPECT_EQ(results[19].name, "  (sample peak of the same signal)");
  EXPECT_EQ(results[19].unit, "dBFS");
  const std::string report = selfTestReport(results);
  EXPECT_NE(report.find("[loudness-selftest] 23/23 passed\n"), std::string::npos);
  EXPECT_NE(report.find("[loudness-selftest] PASS  1 kHz -23 dBFS stereo: Momentary"),
            std::string::npos);
}

TEST(LoudnessSelfTest, PassRuleNeedsAFiniteValueInsideTheTolerances) {
  // The tolerances are distances below and above the expected value: 3.0103 with 0.4 and 0.2
  // accepts 2.6103 to 3.2103, so 3.2 and 2.62 pass and 3.22 fails. The bounds have a tiny slack
  // for rounding: 1e-10 too much still passes, 1e-6 too little does not.
  struct Row {
    double measured, expected, minus, plus;
    bool pass;
  } rows[] = {
      {-kInf, -23, 0.1, 0.1, false},  // a missing reading fails whatever its tolerance
      {-kInf, -kInf, 100, 100, false},
      {std::nan(""), -23, 0.1, 0.1, false},
      {-23.1, -23, 0.1, 0.1, true},  // the bounds count as inside
      {-22.9, -23, 0.1, 0.1, true},
      {-23.11, -23, 0.1, 0.1, false},
      {0.0, 0, 0, 0.1, true},  // the loudness-range row: 0 to 0.1 only
      {-1e-6, 0, 0, 0.1, false},
      {0.1000000001, 0, 0, 0.1, true},
      {3.2, 3.0103, 0.4, 0.2, true}, {2.62, 3.0103, 0.4, 0.2, true},
      {3.22, 3.0103, 0.4, 0.2, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(passes(r.measured, r.expected, r.minus, r.plus), r.pass)
        << r.measured << " vs " << r.expected;
}

TEST(LoudnessSelfTest, ReportPadsNamesAndCountsFailures) {
  // The expected value comes before the measured one here, the reverse of the arguments of
  // passes().
  std::vector<SelfTestCase> cases{
      {"short", -23, -kInf, 0.1, 0.1, false, "LUFS"},
      {std::string(70, 'x'), 0, 0.05, 0.4, 0.2, true, "dBTP"}};
  const std::string report = selfTestReport(cases);
  // Names are padded to 58 characters, 5 for "short" plus 53 spaces, and numbers are right-aligned
  // in 8 with three decimals.
  EXPECT_NE(report.find("[loudness-selftest] FAIL  short" + std::string(53, ' ') +
                        " expected  -23.000  measured     -inf LUFS (-0.1/+0.1)\n"),
            std::string::npos)
      << report;
  // A name longer than the column is printed whole and pushes the rest of its line to the right.
  EXPECT_NE(report.find(std::string(70, 'x') + " expected    0.000"), std::string::npos);
  EXPECT_NE(report.find("[loudness-selftest] 1/2 passed\n"), std::string::npos);
}

TEST(LoudnessSelfTest, GeneratorKeepsItsPhaseAcrossSegmentsAndFades) {
  // Two halves of a sine read like one whole: the phase runs on.
  Meter whole(2, 48000), halves(2, 48000);
  // A generator carries its own phase from one feed to the next, so each meter needs a separate
  // one to start from the same point.
  ToneGenerator a(997), b(997);
  a.feed(whole, -20, 2.0);
  b.feed(halves, -20, 1.0);
  b.feed(halves, -20, 1.0);
  EXPECT_DOUBLE_EQ(whole.readings().integrated, halves.readings().integrated);
  EXPECT_DOUBLE_EQ(whole.readings().samplePeakMax, halves.readings().samplePeakMax);
  // Zero frames feed nothing.
  Meter empty(2, 48000);
  // 0.00001 s at 48 kHz is 0.48 of a frame, which comes to no frames.
  ToneGenerator(1000).feed(empty, -20, 0.00001);
  EXPECT_EQ(empty.readings().seconds, 0);
}

TEST(LoudnessSelfTest, AsyncRunnerDeliversOnTheGuiThread) {
  bool delivered = false;
  std::size_t count = 0;
  runSelfTestAsync([&](std::vector<SelfTestCase> results) {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    count = results.size();
    // Set last, so the count is already in place when the wait below ends.
    delivered = true;
  });
  EXPECT_TRUE(test::waitFor([&] { return delivered; }, 600000));
  EXPECT_EQ(count, 23u);
  // The callback refers to locals of this test, so the worker is joined before they go out of
  // scope, even if the wait timed out.
  joinSelfTests();
}

TEST(LoudnessSelfTest, JoiningAtQuitStopsARunWithoutDelivering) {
  bool delivered = false;
  runSelfTestAsync([&](std::vector<SelfTestCase>) { delivered = true; });
  joinSelfTests();
  // Runs whatever the worker may have posted before the join; without this a queued delivery would
  // go unnoticed and the check would prove nothing.
  test::processPending();
  EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace brv::loud
