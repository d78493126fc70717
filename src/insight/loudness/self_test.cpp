// The self-test's signals, cases, console report and worker threads.
#include "insight/loudness/self_test.h"

#include <QCoreApplication>
#include <QPointer>
#include <cmath>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>

#include "app/queued_call.h"
#include "audio/loudness/loudness_meter.h"

namespace brv::loud {

namespace {

// Feeds synthesised sines through the loudness meter and checks its readings against known values.
// selfTest builds a new Meter and ToneGenerator for each signal, and makeCase turns one reading
// into a pass or fail result. runSelfTestAsync does this on a thread kept in the Workers list and
// queues the results back through the application object. The threads share one stop flag, and
// joinSelfTests must run before the process ends, since destroying a thread that was not joined
// terminates the program.
constexpr double kRate = 48000;
constexpr std::size_t kChunk = 4800;

struct Segment {
  double level;
  double seconds;
};

bool stopped(const std::atomic<bool>* stop) {
  return stop && stop->load(std::memory_order_relaxed);
}

SelfTestCase makeCase(std::string name, double measured, double expected, double tolMinus,
                      double tolPlus, std::string unit) {
  return {std::move(name), expected,  measured, tolMinus,
          tolPlus,         passes(measured, expected, tolMinus, tolPlus), std::move(unit)};
}

// A 1 kHz generator and a fresh meter run through the segments.
Readings runSegments(const std::vector<Segment>& segments, const std::atomic<bool>* stop,
                     const std::function<void(double, double)>& onBlock = {}) {
  Meter meter(2, kRate);
  meter.onBlock = onBlock;
  ToneGenerator tone(1000);
  for (const Segment& s : segments) {
    // The flag is polled between segments, so a stop takes effect after the segment in progress
    // and the readings cover only what was fed.
    if (stopped(stop)) break;
    tone.feed(meter, s.level, s.seconds);
  }
  return meter.readings();
}

// Smallest and largest of one argument of onBlock, after `skip` calls.
struct Extremes {
  int calls = 0;
  // Start values far outside the level range: if a stopped run never gets past `skip`, they stay
  // and the case fails against -23.
  double min = 1e9, max = -1e9;
  void add(double value, int skip) {
    if (++calls <= skip) return;
    min = std::min(min, value);
    max = std::max(max, value);
  }
};

}  // namespace

ToneGenerator::ToneGenerator(double frequency, double phase, double fadeIn)
    : frequency_(frequency), phase_(phase), fadeIn_(fadeIn), buffer_(kChunk * 2) {}

void ToneGenerator::feed(Meter& meter, double levelDbfs, double seconds, double amplitude) {
  const auto frames = static_cast<std::int64_t>(std::llround(seconds * kRate));
  if (frames <= 0) return;
  const auto fadeFrames = static_cast<std::int64_t>(fadeIn_ * kRate);
  const double peak = amplitude > 0 ? amplitude : std::pow(10.0, levelDbfs / 20.0);
  const double step = 2 * std::numbers::pi * frequency_ / kRate;
  std::int64_t i = 0;
  while (i < frames) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(frames - i, kChunk));
    for (std::size_t k = 0; k < n; ++k, ++i) {
      // Without a fade fadeFrames is 0 and the division is never reached. A fade of 0.05 s gives
      // 2400 frames: the gain is 0 at i = 0, 0.5 at i = 1200 and close to 1 at the end.
      const double gain =
          i < fadeFrames ? 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) /
                                                static_cast<double>(fadeFrames))
                         : 1.0;
      const auto sample = static_cast<float>(peak * gain * std::sin(phase_));
      buffer_[2 * k] = sample;
      buffer_[2 * k + 1] = sample;
      phase_ += step;
      // One subtraction is enough while the frequency is below the sample rate, since step is then
      // less than a full turn. Keeping phase_ small preserves the precision of sin.
      if (phase_ > 2 * std::numbers::pi) phase_ -= 2 * std::numbers::pi;
    }
    meter.process(buffer_.data(), n);
  }
}

bool passes(double measured, double expected, double tolMinus, double tolPlus) {
  // The finite check makes -inf and NaN fail. The 1e-9 slack absorbs rounding at the edges, which
  // matters where tolMinus is 0.
  return std::isfinite(measured) && expected - tolMinus - 1e-9 <= measured &&
         measured <= expected + tolPlus + 1e-9;
}

std::vector<SelfTestCase> selfTest(const std::atomic<bool>* stop) {
  std::vector<SelfTestCase> out;
  {
    // A sine with a peak of -23 dBFS has a mean square of about -26 dB; two equal channels add 3
    // dB, so at 1 kHz the LUFS reading equals the dBFS level.
    const Readings r = runSegments({{-23, 20}}, stop);
    const std::string n = "1 kHz -23 dBFS stereo: ";
    out.push_back(makeCase(n + "Momentary", r.momentary, -23, 0.1, 0.1, "LUFS"));
    out.push_back(makeCase(n + "Short-term", r.shortTerm, -23, 0.1, 0.1, "LUFS"));
    out.push_back(makeCase(n + "Integrated (Tech 3341 #1)", r.integrated, -23, 0.1, 0.1, "LUFS"));
    out.push_back(makeCase(n + "True Peak", r.truePeakMax, -23, 0.1, 0.1, "dBTP"));
    out.push_back(makeCase(n + "Loudness Range", r.range, 0, 0, 0.1, "LU"));
  }
  const auto integrated = [&](const char* name, std::vector<Segment> segments) {
    out.push_back(makeCase(name, runSegments(segments, stop).integrated, -23, 0.1, 0.1, "LUFS"));
  };
  out.push_back(makeCase("Tech 3341 #2: -33 dBFS 20 s", runSegments({{-33, 20}}, stop).integrated,
                         -33, 0.1, 0.1, "LUFS"));
  // The ungated mean over the 80 s is about -24.2 LUFS; the relative gate 10 LU below it drops the
  // -36 parts and leaves -23.
  integrated("Tech 3341 #3: -36/-23/-36 dBFS (relative gate)", {{-36, 10}, {-23, 60}, {-36, 10}});
  integrated("Tech 3341 #4: -72/-36/-23/-36/-72 dBFS (absolute gate)",
             {{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}});
  integrated("Tech 3341 #5: -26/-20/-26 dBFS", {{-26, 20}, {-20, 20.1}, {-26, 20}});
  {
    std::vector<Segment> bursts;
    // One pair lasts 3 s, the length of the short-term window, so a full window holds one whole
    // cycle wherever it starts: (1.34 * 0.01 + 1.66 * 0.001) / 3 = 0.00502, or -23 dB. The 30
    // skipped blocks let the window fill.
    for (int i = 0; i < 5; ++i) bursts.push_back({-20, 1.34}), bursts.push_back({-30, 1.66});
    Extremes e;
    runSegments(bursts, stop, [&](double, double shortTerm) { e.add(shortTerm, 30); });
    const std::string n = "Tech 3341 #9: Short-term ";
    out.push_back(makeCase(n + "min (-20/-30 bursts)", e.min, -23, 0.1, 0.1, "LUFS"));
    out.push_back(makeCase(n + "max (-20/-30 bursts)", e.max, -23, 0.1, 0.1, "LUFS"));
  }
  {
    std::vector<Segment> bursts;
    // The same for the 400 ms momentary window: (0.18 * 0.01 + 0.22 * 0.001) / 0.4 = 0.00505,
    // about -23 dB, after four blocks.
    for (int i = 0; i < 25; ++i) bursts.push_back({-20, 0.18}), bursts.push_back({-30, 0.22});
    Extremes e;
    runSegments(bursts, stop, [&](double momentary, double) { e.add(momentary, 4); });
    const std::string tail = " (0.18 s -20 / 0.22 s -30 dBFS)";
    out.push_back(makeCase("Momentary min" + tail, e.min, -23, 0.1, 0.1, "LUFS"));
    out.push_back(makeCase("Momentary max" + tail, e.max, -23, 0.1, 0.1, "LUFS"));
  }
  const auto range = [&](const char* name, std::vector<Segment> segments, double expected) {
    out.push_back(makeCase(name, runSegments(segments, stop).range, expected, 1, 1, "LU"));
  };
  range("Tech 3342 #1: LRA -20/-30 dBFS", {{-20, 20}, {-30, 20}}, 10);
  range("Tech 3342 #2: LRA -20/-15 dBFS", {{-20, 20}, {-15, 20}}, 5);
  range("Tech 3342 #3: LRA -40/-20 dBFS", {{-40, 20}, {-20, 20}}, 20);
  // The mean is about -26.7, so the -50 parts fall below the range's relative gate 20 LU under it,
  // and the spread runs from -35 to -20.
  range("Tech 3342 #4: LRA -50/-35/-20/-35/-50 dBFS",
        {{-50, 20}, {-35, 20}, {-20, 20}, {-35, 20}, {-50, 20}}, 15);
  const auto peak = [&](double frequency, double degrees, double amplitude) {
    Meter meter(2, kRate);
    ToneGenerator tone(frequency, degrees * std::numbers::pi / 180, 0.05);
    if (!stopped(stop)) tone.feed(meter, 0, 1, amplitude);
    return meter.readings();
  };
  const double minus6 = -6.020599913279624;
  out.push_back(makeCase("True Peak fs/4 0 dBFS, 0 deg", peak(12000, 0, 1.0).truePeakMax, 0, 0.4,
                         0.2, "dBTP"));
  {
    // At fs/4 and 45 degrees the samples land on 0.7071 of the peak, so an amplitude of 1.4142
    // gives samples of 1.0 (0 dBFS) while the wave between them reaches 20 * log10(1.4142) = 3.01
    // dB.
    const Readings r = peak(12000, 45, 1.4142135623730951);
    out.push_back(makeCase("True Peak fs/4, 45 deg, sample peak 0 dBFS", r.truePeakMax,
                           3.0102999566398125, 0.4, 0.2, "dBTP"));
    out.push_back(
        makeCase("  (sample peak of the same signal)", r.samplePeakMax, 0, 0.01, 0.01, "dBFS"));
  }
  // Samples at 60 and 120 degrees reach 0.866 of the peak, about 1.25 dB short, so a plain sample
  // peak would miss the 0.4 dB tolerance.
  out.push_back(makeCase("True Peak fs/6 -6 dBFS, 60 deg", peak(8000, 60, 0.5).truePeakMax, minus6,
                         0.4, 0.2, "dBTP"));
  out.push_back(makeCase("True Peak fs/8 -6 dBFS, 67.5 deg", peak(6000, 67.5, 0.5).truePeakMax,
                         minus6, 0.4, 0.2, "dBTP"));
  out.push_back(makeCase("True Peak 19 kHz -6 dBFS, 30 deg", peak(19000, 30, 0.5).truePeakMax,
                         minus6, 0.4, 0.2, "dBTP"));
  return out;
}

std::string selfTestReport(const std::vector<SelfTestCase>& results) {
  std::string text;
  char line[512];
  int passed = 0;
  for (const SelfTestCase& c : results) {
    passed += c.pass ? 1 : 0;
    std::snprintf(line, sizeof line,
                  "[loudness-selftest] %s  %-58s expected %8.3f  measured %8.3f %s (-%.1f/+%.1f)\n",
                  c.pass ? "PASS" : "FAIL", c.name.c_str(), c.expected, c.measured,
                  c.unit.c_str(), c.tolMinus, c.tolPlus);
    text += line;
  }
  std::snprintf(line, sizeof line, "[loudness-selftest] %d/%d passed\n", passed,
                static_cast<int>(results.size()));
  return text + line;
}

void printSelfTest(const std::vector<SelfTestCase>& results) {
  std::fputs(selfTestReport(results).c_str(), stdout);
  std::fflush(stdout);
}

namespace {

// The running workers. Each is joined by the next start once it has
// finished, or by joinSelfTests at quit, which also asks them to stop.
struct Workers {
  std::mutex mutex;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::list<Worker> list;
  std::atomic<bool> stop{false};

  // The caller holds the mutex. `finished` is the last thing a worker sets, so the join waits for
  // little more than the thread's exit.
  void reap() {
    for (auto it = list.begin(); it != list.end();) {
      if (it->finished->load()) {
        it->thread.join();
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  }
};

Workers& workers() {
  static Workers w;
  return w;
}

}  // namespace

void runSelfTestAsync(std::function<void(std::vector<SelfTestCase>)> done) {
  Workers& w = workers();
  std::lock_guard lock(w.mutex);
  w.reap();
  // joinSelfTests sets the flag and empties the list under this same mutex, so no earlier worker
  // can lose its stop request here.
  w.stop = false;
  auto finished = std::make_shared<std::atomic<bool>>(false);
  QPointer<QCoreApplication> app(QCoreApplication::instance());
  std::thread thread([done = std::move(done), finished, app, &w]() mutable {
    std::vector<SelfTestCase> results = selfTest(&w.stop);
    // A stopped run has incomplete results, so they are dropped, as they are once the application
    // object is gone.
    if (!w.stop && app) {
      queueCall(app.data(),
                [done = std::move(done), results = std::move(results)]() { done(results); });
    }
    finished->store(true);
  });
  w.list.push_back({std::move(thread), std::move(finished)});
}

void joinSelfTests() {
  Workers& w = workers();
  std::lock_guard lock(w.mutex);
  w.stop = true;
  // Blocks with the mutex held; the worker's lambda does not lock it and so can still finish.
  for (auto& worker : w.list) worker.thread.join();
  w.list.clear();
}

}  // namespace brv::loud
