// The function picker's refilter as the operator types: for every
// keystroke of a few searches, the whole catalog ("All") filtered and the
// help of the first listed function composed (the text the picker shows
// once that row is chosen), against a plain case-insensitive substring
// filter over the names alone in the same run. Median of 15 rounds of
// every keystroke; "ratio": target at most 5.
// Run by hand: ./build/bench/control_editors_bench
#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <cstdio>

#include "bench_main.h"
#include "control/editors/function_help.h"
#include "control/editors/ui/function_picker.h"
#include "engine/catalog/function_catalog.h"

namespace {

const char* const kSearches[] = {"setvolume", "overlayinput", "zoom", "startstoprecording", "ptz"};

std::size_t pickerRound(const brv::FunctionFilter& filter) {
  std::size_t work = 0;
  for (const char* search : kSearches) {
    const QString text = QString::fromLatin1(search);
    for (int n = 1; n <= text.size(); ++n) {
      const auto rows = filter.matching(text.left(n));
      work += rows.size();
      if (!rows.empty()) work += static_cast<std::size_t>(brv::functionHelp(*rows.front()).size());
    }
  }
  return work;
}

std::size_t plainRound(const std::vector<std::string>& names) {
  std::size_t work = 0;
  for (const char* search : kSearches) {
    const QString text = QString::fromLatin1(search);
    for (int n = 1; n <= text.size(); ++n) {
      const QString needle = text.left(n);
      for (const std::string& name : names)
        if (QString::fromStdString(name).contains(needle, Qt::CaseInsensitive)) ++work;
    }
  }
  return work;
}

void BM_PickerRefilter(benchmark::State& state) {
  brv::FunctionFilter filter;
  filter.setCategory("All");
  const std::vector<std::string> names = brv::functionsInCategory("All");
  std::size_t sink = pickerRound(filter) + plainRound(names);  // builds the lazy tables
  double picker = 0, plain = 0;
  for (auto _ : state) {
    picker = brv::bench::medianMs(15, [&](int) { sink += pickerRound(filter); });
    plain = brv::bench::medianMs(15, [&](int) { sink += plainRound(names); });
  }
  benchmark::DoNotOptimize(sink);
  int keystrokes = 0;
  for (const char* s : kSearches) keystrokes += static_cast<int>(std::char_traits<char>::length(s));
  state.counters["names"] = static_cast<double>(names.size());
  state.counters["picker_us_per_key"] = picker * 1000.0 / keystrokes;
  state.counters["plain_us_per_key"] = plain * 1000.0 / keystrokes;
  state.counters["ratio"] = picker / plain;
  std::printf(
      "catalog %zu names, %d keystrokes: picker %.1f us/key, plain %.1f us/key, ratio %.2f "
      "(target <= 5)\n",
      names.size(), keystrokes, picker * 1000.0 / keystrokes, plain * 1000.0 / keystrokes,
      picker / plain);
}
BENCHMARK(BM_PickerRefilter)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
