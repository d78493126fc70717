// Cost of the XML state document for a production of 100 inputs (target:
// under 5 ms) and of 900, written whole and written again after a change of
// one input by the writer that keeps the other inputs' elements, of one
// text query over it, and of a query refused for its cost.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "net/xml_state.h"
#include "net/xpath.h"
#include "state/app_settings.h"
#include "state/production_state.h"

namespace {

brv::ProductionState production(int inputs) {
  brv::ProductionState p;
  const char* types[] = {"Video", "Camera", "Title", "List", "Image"};
  for (int i = 0; i < inputs; ++i) {
    brv::InputState in;
    in.key = "key-" + std::to_string(i);
    in.number = i + 1;
    in.type = types[i % 5];
    in.title = "Input " + std::to_string(i + 1) + " & more";
    in.hasAudio = i % 2 == 0;
    in.audio.volume = 73.5;
    in.audio.meterLeft = 0.125;
    in.audio.meterRight = 0.25;
    in.position = 1234.5 * i;
    in.duration = 600000;
    in.layers[0].input = "key-" + std::to_string((i + 1) % inputs);
    if (in.type == "Title") {
      in.gt.emplace();
      for (int f = 0; f < 4; ++f) {
        brv::TitleField field;
        field.name = "Field" + std::to_string(f);
        field.value = "Value <" + std::to_string(f) + ">";
        in.gt->fields.push_back(field);
      }
    }
    if (in.type == "List") {
      in.list.emplace();
      for (int k = 0; k < 10; ++k)
        in.list->items.push_back({"/media/clip" + std::to_string(k) + ".mp4", true, {}});
    }
    p.inputs.push_back(std::move(in));
  }
  p.preview = "key-1";
  p.active = "key-0";
  return p;
}

void BM_StateToXml100Inputs(benchmark::State& state) {
  const brv::ProductionState p = production(100);
  const brv::AppSettings settings;
  const brv::net::XmlClock clock = brv::net::XmlClock::now();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string xml = brv::net::stateToXml(p, settings, clock);
    bytes = xml.size();
    benchmark::DoNotOptimize(xml);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StateToXml100Inputs)->Unit(benchmark::kMicrosecond);

void BM_StateToXml900Inputs(benchmark::State& state) {
  const brv::ProductionState p = production(900);
  const brv::AppSettings settings;
  const brv::net::XmlClock clock = brv::net::XmlClock::now();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string xml = brv::net::stateToXml(p, settings, clock);
    bytes = xml.size();
    benchmark::DoNotOptimize(xml);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StateToXml900Inputs)->Unit(benchmark::kMicrosecond);

// A remote SetVolume, then the next document, as the state document's cache
// writes it.
void BM_XmlStateWriter900InputsOneChange(benchmark::State& state) {
  brv::ProductionState p = production(900);
  const brv::AppSettings settings;
  const brv::net::XmlClock clock = brv::net::XmlClock::now();
  brv::net::XmlStateWriter writer;
  writer.write(p, settings, clock);
  int i = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    p.inputs[0].audio.volume = 40 + (++i % 20);
    std::string xml = writer.write(p, settings, clock);
    bytes = xml.size();
    benchmark::DoNotOptimize(xml);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_XmlStateWriter900InputsOneChange)->Unit(benchmark::kMicrosecond);

void BM_XmlText100Inputs(benchmark::State& state) {
  const std::string xml =
      brv::net::stateToXml(production(100), brv::AppSettings(), brv::net::XmlClock::now());
  for (auto _ : state) {
    auto value = brv::net::xmlText(xml, "zaro/inputs/input[@number='50']/@title");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_XmlText100Inputs)->Unit(benchmark::kMicrosecond);

// How long a query that revisits the whole document for every element holds
// the caller before it is refused for its cost.
void BM_XmlTextRefusedQuery100Inputs(benchmark::State& state) {
  const std::string xml =
      brv::net::stateToXml(production(100), brv::AppSettings(), brv::net::XmlClock::now());
  for (auto _ : state) {
    auto value = brv::net::xmlText(xml, "//*[//*[//*]]");
    if (value) state.SkipWithError("the costly query was not refused");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_XmlTextRefusedQuery100Inputs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
