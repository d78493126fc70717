// The shortcut service's two hot paths, each against its floor in the same
// run.
//  - midi_to_function: 10,000 controller messages handed in one at a time
//    from a thread (as the MIDI library's thread does) until the bound
//    function starts, against a bare queued call from a thread into the same
//    engine execute. p99 of each; "ratio_p99": target at most 1.5.
//  - activator_fanout: one activator change fanned out to 500 activators
//    (each matched, levelled and sent) against writing the same 500 messages
//    to the back end. "ratio": target at most 2.
// Run by hand: ./build/bench/control_shortcuts_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/store.h"
#include "bench_main.h"
#include "control/shortcuts/activator_feedback.h"
#include "control/shortcuts/loopback_midi.h"
#include "control/shortcuts/shortcuts.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<Clock::rep> gStarted{0};

void registerProbe() {
  static bool done = false;
  if (done) return;
  done = true;
  brv::FunctionDef def;
  def.name = "BenchProbeVolume";
  def.parameters = {"Value"};
  def.owner = "bench";
  def.handler = [](brv::Engine&, const brv::CallArgs&) {
    gStarted.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
  };
  brv::registerFunctions("Bench", {def});
}

double p99(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() * 99 / 100];
}

// Runs `send` on a worker thread `count` times, each time waiting (while the
// GUI thread turns its event loop) until the probe function started; returns
// the latencies in microseconds.
template <class Send>
std::vector<double> latencies(int count, Send send) {
  std::vector<double> out;
  out.reserve(count);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < count; ++i) {
      gStarted.store(0, std::memory_order_release);
      const auto sent = Clock::now();
      send(i);
      Clock::rep started = 0;
      while ((started = gStarted.load(std::memory_order_acquire)) == 0) std::this_thread::yield();
      out.push_back(std::chrono::duration<double, std::micro>(
                        Clock::time_point(Clock::duration(started)) - sent)
                        .count());
    }
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  worker.join();
  return out;
}

brv::Shortcuts::Devices loopbackDevices(brv::LoopbackMidi** loopback) {
  brv::Shortcuts::Devices devices;
  auto midi = std::make_unique<brv::LoopbackMidi>();
  *loopback = midi.get();
  devices.midi = std::move(midi);
  struct NoPads : brv::gamepad::Source {
    std::vector<brv::gamepad::State> poll() override { return {}; }
  };
  devices.gamepads = std::make_unique<NoPads>();
  devices.timers = false;
  return devices;
}

void BM_MidiToFunction(benchmark::State& state) {
  registerProbe();
  brv::Store& store = brv::Store::get();
  store.settings = brv::AppSettings();
  brv::Shortcut binding;
  binding.fn = "BenchProbeVolume";
  binding.midi = brv::ShortcutMidi{0, 7, "ControlChange"};
  store.settings.shortcuts = {binding};
  brv::Engine engine;
  brv::Shortcuts service;
  brv::LoopbackMidi* loopback = nullptr;
  service.init(engine, store, loopbackDevices(&loopback));
  constexpr int kMessages = 10000;
  double midi = 0, bare = 0;
  for (auto _ : state) {
    midi = p99(latencies(kMessages, [&](int i) {
      const std::vector<std::uint8_t> bytes{0xB0, 7, static_cast<std::uint8_t>(i % 128)};
      loopback->inject(bytes);
    }));
    bare = p99(latencies(kMessages, [&](int i) {
      QMetaObject::invokeMethod(
          &service,
          [&engine, i] {
            engine.functions().execute(
                brv::makeCall("BenchProbeVolume", "", std::to_string(i % 100)));
          },
          Qt::QueuedConnection);
    }));
  }
  service.shutdown();
  state.counters["midi_p99_us"] = midi;
  state.counters["bare_p99_us"] = bare;
  state.counters["ratio_p99"] = midi / bare;
}
BENCHMARK(BM_MidiToFunction)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ActivatorFanout(benchmark::State& state) {
  brv::Store& store = brv::Store::get();
  store.settings = brv::AppSettings();
  store.production = brv::ProductionState();
  for (int k = 0; k < 3; ++k) {
    brv::InputState in;
    in.key = "k" + std::to_string(k);
    in.title = "Camera " + std::to_string(k);
    in.type = "Colour";
    store.production.inputs.push_back(in);
  }
  store.renumber();
  for (int k = 0; k < 500; ++k) {
    brv::Activator a;
    a.event = "Input";
    a.input = k % 2 ? "2" : "";
    a.control = k % 3 ? "Note" : "ControlChange";
    a.channel = 1 + k % 16;
    a.noteFrom = a.noteTo = k % 128;
    store.settings.activators.push_back(a);
  }
  brv::Engine engine;
  brv::Shortcuts service;
  brv::LoopbackMidi* loopback = nullptr;
  service.init(engine, store, loopbackDevices(&loopback));
  loopback->takeSent();
  std::vector<std::array<std::uint8_t, 3>> messages;
  for (const brv::Activator& a : store.settings.activators) {
    for (const auto& m : brv::activatorMessages(a, "True")) messages.push_back(m);
  }
  std::vector<double> fanout, floor;
  constexpr int kRounds = 20;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      auto start = Clock::now();
      service.activator("Input", 2, r % 2 ? "True" : "False");
      fanout.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      loopback->takeSent();
      start = Clock::now();
      for (const auto& m : messages) loopback->send(m.data(), m.size());
      floor.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      loopback->takeSent();
    }
  }
  service.shutdown();
  state.counters["fanout_us"] = brv::bench::median(fanout);
  state.counters["backend_us"] = brv::bench::median(floor);
  state.counters["ratio"] = brv::bench::median(fanout) / brv::bench::median(floor);
}
BENCHMARK(BM_ActivatorFanout)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return brv::bench::runBenchmarks<QApplication>(argc, argv);
}
