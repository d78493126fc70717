// GUI-thread time of one Call Manager refresh (panels, header and link
// rows, as the window's one-second timer runs them) with eight Video Call
// inputs against none, after the widgets exist, and the ratio of the two.
#include <QApplication>
#include <cstdio>

#include "app/store.h"
#include "bench_main.h"
#include "state/input_state.h"
#include "call/ui/call_manager.h"

namespace {

using namespace brv;

void setInputs(int count) {
  Store::get().production = ProductionState();
  for (int i = 0; i < count; ++i) {
    InputState in;
    in.key = "call" + std::to_string(i);
    in.number = i + 1;
    in.title = "Guest " + std::to_string(i);
    in.type = "VideoCall";
    CallSource s;
    s.password = "secret" + std::to_string(i);
    if (i % 2) {
      s.tab = "Connect to Call";
      s.connectId = std::to_string(100000000 + i);
    }
    in.source.call = s;
    Store::get().production.inputs.push_back(in);
  }
}

double refreshMs(call::CallManagerWindow& w, int count) {
  setInputs(count);
  w.refreshPanels();
  w.refreshHeader();
  return bench::medianMs(200, [&](int) {
    w.refreshPanels();
    w.refreshHeader();
  });
}

void BM_ManagerRefresh(benchmark::State& state) {
  call::CallManagerWindow w(nullptr);
  w.show();
  double none = 0, eight = 0;
  for (auto _ : state) {
    none = refreshMs(w, 0);
    eight = refreshMs(w, 8);
  }
  std::printf("Call Manager refresh: none %.4f ms, 8 calls %.4f ms, ratio %.2f\n", none, eight,
              none > 0 ? eight / none : 0.0);
  state.counters["none_ms"] = none;
  state.counters["eight_ms"] = eight;
}
BENCHMARK(BM_ManagerRefresh)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks<QApplication>(argc, argv); }
