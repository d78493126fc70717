#pragma once
// The meter proves itself against synthetic signals with known loudness,
// loudness range and true peak: one result per case, pass or fail.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace brv::loud {

class Meter;

struct SelfTestCase {
  std::string name;
  double expected = 0;
  double measured = 0;  // may be -inf
  double tolMinus = 0;  // allowed deviation below `expected`
  double tolPlus = 0;   // allowed deviation above `expected`
  bool pass = false;
  std::string unit;  // "LUFS", "LU", "dBTP" or "dBFS"
};

// A stereo sine at 48 kHz whose phase runs on from one segment to the next.
class ToneGenerator {
 public:
  explicit ToneGenerator(double frequency, double phase = 0, double fadeIn = 0);
  // Appends `seconds` of sine to the meter: peak `amplitude` when above 0,
  // else 10^(levelDbfs / 20). Every segment starts with the raised-cosine
  // fade of `fadeIn` seconds.
  void feed(Meter& meter, double levelDbfs, double seconds, double amplitude = 0);

 private:
  double frequency_, phase_, fadeIn_;
  std::vector<float> buffer_;
};

// True when `measured` is finite and within the case's tolerances.
bool passes(double measured, double expected, double tolMinus, double tolPlus);

// Runs every case on fresh meters; safe on any thread.
// `stop`, when given and set, ends the run early (the results are then
// incomplete).
std::vector<SelfTestCase> selfTest(const std::atomic<bool>* stop = nullptr);

// Runs selfTest on a worker thread and calls `done` with its results on the
// GUI thread; returns at once.
void runSelfTestAsync(std::function<void(std::vector<SelfTestCase>)> done);
// Waits for every running worker; results not yet delivered are dropped.
// Called when the application is about to quit.
void joinSelfTests();

// The console report: one line per case, then "N/M passed".
std::string selfTestReport(const std::vector<SelfTestCase>& results);
void printSelfTest(const std::vector<SelfTestCase>& results);

}  // namespace brv::loud
