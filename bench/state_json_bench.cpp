// Cost of writing and reading a production of 200 inputs as a preset
// document, against the JSON library's own dump and parse of the same text.
//
// Counters: "ms_per_doc" is the mapping (record to text, or text to record),
// "raw_ms_per_doc" the library alone (dump of the built JSON value, or parse
// of the text), "x_raw" their ratio. Target: x_raw at most 3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "state/production_state.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A production of 200 inputs of mixed kinds, as a busy show would have.
brv::ProductionState makeProduction() {
  using namespace brv;
  ProductionState p;
  p.transitions = std::vector<TransitionSlot>(4);
  p.overlaySettings = std::vector<OverlaySettings>(16);
  p.streamingDestinations = std::vector<StreamDestination>(5);
  p.audio.fx[kMasterEffectsKey] = FxSettings{};
  for (char letter : kBusLetters) p.audio.fx[busEffectsKey(letter)] = FxSettings{};
  for (int i = 0; i < 200; ++i) {
    InputState in;
    in.key = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
    in.number = i + 1;
    in.title = "Input " + std::to_string(i + 1);
    switch (i % 4) {
      case 0:
        in.type = "Video";
        in.source.path = "/media/show/clip" + std::to_string(i) + ".mp4";
        in.hasAudio = true;
        break;
      case 1: {
        in.type = "GT";
        in.gt = TitleState{};
        for (int f = 0; f < 4; ++f) {
          TitleField field;
          field.name = "Field" + std::to_string(f);
          field.value = "Text of field " + std::to_string(f);
          in.gt->fields.push_back(field);
        }
        break;
      }
      case 2:
        in.type = "List";
        in.list = ListState{};
        for (int k = 0; k < 5; ++k)
          in.list->items.push_back(ListItem{"/media/list/" + std::to_string(k) + ".mp4", true, {}});
        break;
      default:
        in.type = "Camera";
        in.source.deviceId = "/dev/video" + std::to_string(i % 8);
        in.triggers.push_back(
            InputTrigger{"OnTransitionIn", "OverlayInput1In", "", 0, 0, "", 0, true});
        break;
    }
    in.layers[0].input = "00000000-0000-4000-8000-100000000000";
    p.inputs.push_back(std::move(in));
  }
  return p;
}

void BM_WriteProduction(benchmark::State& state) {
  const brv::ProductionState production = makeProduction();
  const brv::json value = production;
  double mapMs = 0, rawMs = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    brv::json j = production;
    std::string text = brv::dumpJson(j, 1);
    benchmark::DoNotOptimize(text.data());
    mapMs += msSince(start);

    start = Clock::now();
    std::string raw = value.dump(1);
    benchmark::DoNotOptimize(raw.data());
    rawMs += msSince(start);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ms_per_doc"] = mapMs / n;
  state.counters["raw_ms_per_doc"] = rawMs / n;
  state.counters["x_raw"] = mapMs / rawMs;
}
BENCHMARK(BM_WriteProduction)->Unit(benchmark::kMillisecond);

void BM_ReadProduction(benchmark::State& state) {
  const std::string text = brv::dumpJson(brv::json(makeProduction()), 1);
  state.counters["doc_kB"] = static_cast<double>(text.size()) / 1024.0;
  double mapMs = 0, rawMs = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    brv::json j;
    if (!brv::parseJson(text, j)) state.SkipWithError("document does not parse");
    brv::ProductionState production;
    from_json(j, production);
    benchmark::DoNotOptimize(production.inputs.data());
    mapMs += msSince(start);

    start = Clock::now();
    brv::json raw = brv::json::parse(text);
    benchmark::DoNotOptimize(raw);
    rawMs += msSince(start);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ms_per_doc"] = mapMs / n;
  state.counters["raw_ms_per_doc"] = rawMs / n;
  state.counters["x_raw"] = mapMs / rawMs;
}
BENCHMARK(BM_ReadProduction)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
