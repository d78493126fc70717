// Runs before a benchmark's main, and before any of its threads: whatever
// the benchmark starts (the application, Xvfb, ffmpeg, stand-ins) ends with
// it, however it ends (program_group.h). Its output goes out a line at a
// time, also into a pipe or a file, and a progress line on standard error
// every 30 s names what it is doing (progress_watch.h); at its bound
// (BRV_BENCH_BOUND seconds, an hour unless set, 0 for none) it ends and
// says whether the machine was too busy.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "program_group.h"
#include "progress_watch.h"

namespace {

constexpr int kEverySeconds = 30;
constexpr int kBoundSeconds = 3600;

int boundSeconds() {
  const char* text = std::getenv("BRV_BENCH_BOUND");
  if (!text || !*text) return kBoundSeconds;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 0 || value > 30 * 24 * 3600) {
    std::fprintf(stderr, "BRV_BENCH_BOUND=%s is no number of seconds: the bound stays %d s\n", text,
                 kBoundSeconds);
    return kBoundSeconds;
  }
  return static_cast<int>(value);
}

[[gnu::constructor]] void startBenchmark() {
  brv::test::endChildrenWithProgram();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  brv::test::setProgressPhase("running");
  brv::test::watchProgress(program_invocation_short_name, kEverySeconds, boundSeconds());
}

}  // namespace

namespace brv::bench {

void phase(const std::string& what) { brv::test::setProgressPhase(what); }

}  // namespace brv::bench
