// What a Custom input's settings tab costs the GUI thread on each store
// change: the ports grid's check of its model when nothing changed (every
// refresh) against its rebuild (a port or a choice changed), with 10 and
// 200 other inputs to choose from, and the whole tab built once.
// Run by hand: QT_QPA_PLATFORM=offscreen ./build/bench/custom_pages_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QWidget>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/store.h"
#include "sources/custom/control_model.h"
#include "sources/custom/ui/port_editor.h"
#include "sources/custom/ui/settings_tab.h"
#include "state/input_state.h"

namespace {

using namespace brv;
using nlohmann::json;

void production(int others) {
  Store& store = Store::get();
  store.production = ProductionState();
  for (int i = 0; i < others; ++i) {
    InputState in;
    in.key = "c" + std::to_string(i);
    in.title = "Colour " + std::to_string(i);
    in.type = "Colour";
    in.hasAudio = i % 2 == 0;
    store.production.inputs.push_back(in);
  }
  InputState custom;
  custom.key = "cu";
  custom.title = "Fx";
  custom.type = "Custom";
  custom.source.params = json{{"script", "example:invert.py"},
                              {"ports", json::array({{{"name", "a"}, {"kind", "video"}},
                                                     {{"name", "b"}, {"kind", "video"}},
                                                     {{"name", "s"}, {"kind", "audio"}}})},
                              {"assign", {{"video:a", "in:c1"}}}};
  store.production.inputs.push_back(custom);
  store.renumber();
}

struct Grid {
  QWidget tab, container;
  custom::PortState state;
  Grid() {
    state.key = "cu";
    state.container = &container;
    state.grid = new QGridLayout(&container);
    state.context = &tab;
  }
};

void BM_PortsUnchanged(benchmark::State& s) {
  production(int(s.range(0)));
  Grid grid;
  custom::syncPorts(grid.state);
  for (auto _ : s) custom::syncPorts(grid.state);
}

void BM_PortsRebuilt(benchmark::State& s) {
  production(int(s.range(0)));
  Grid grid;
  for (auto _ : s) {
    *grid.state.model = json();
    custom::syncPorts(grid.state);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void BM_TabBuilt(benchmark::State& s) {
  production(int(s.range(0)));
  for (auto _ : s) {
    std::unique_ptr<QWidget> tab(custom::settingsTab("cu"));
    benchmark::DoNotOptimize(tab.get());
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

BENCHMARK(BM_PortsUnchanged)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PortsRebuilt)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TabBuilt)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
