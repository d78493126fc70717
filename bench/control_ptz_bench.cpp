// PTZ control and send-keys against the bare operations they wrap, in the
// same run:
//  - digital_tick: one digital PTZ tick moving 16 inputs against 16 bare
//    `store.updateInput` calls making the same change.
//    "ratio_to_bare": target at most 1.5.
//  - visca_call: "PTZZoomIn" on a VISCA-over-IP camera, from the function
//    call to the datagram handed to the system, against a bare
//    `QUdpSocket::writeDatagram` of the same bytes.
//    "ratio_to_bare": target at most 3.
//  - keystroke: GUI time of one typed stroke (the typist's step through
//    XTest) against a bare XTestFakeKeyEvent press and release with
//    XFlush. Needs an X display (DISPLAY); it presses F13 (F12 where the
//    keyboard has no F13).
//    "ratio_to_bare": target at most 2.
// Run by hand: ./build/bench/control_ptz_bench (under xvfb-run for all three)
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <algorithm>
#include <chrono>

#include "app/store.h"
#include "bench_main.h"
#include "control/ptz/ptz_control.h"
#include "control/ptz/ptz_module.h"
#include "control/ptz/visca.h"
#include "control/sendkeys/send_keys.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/input_state.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void productionOf(int inputs, const std::string& deviceType, const std::string& address) {
  brv::Store& store = brv::Store::get();
  store.production = brv::ProductionState();
  for (int i = 0; i < inputs; ++i) {
    brv::InputState in;
    in.key = "cam" + std::to_string(i);
    in.title = "Cam " + std::to_string(i);
    in.type = "Colour";
    in.positionMain.zoom = 3;
    in.ptz = brv::PtzState{};
    in.ptz->deviceType = deviceType;
    in.ptz->address = address;
    store.production.inputs.push_back(in);
  }
  store.renumber();
}

void BM_DigitalTick(benchmark::State& state) {
  productionOf(16, "Virtual PTZ", "");
  brv::Store& store = brv::Store::get();
  brv::Engine engine;
  brv::ptz::Digital digital(store);
  int flip = 0;
  std::vector<double> ours, bare;
  for (auto _ : state) {
    for (int round = 0; round < 200; ++round) {
      const double dir = (++flip / 50) % 2 ? 1 : -1;  // back and forth inside the range
      for (const auto& in : store.production.inputs)
        digital.drive(in, [&](brv::ptz::Digital::Move& m) { m.panDir = dir; m.speed = 0.5; });
      auto start = Clock::now();
      digital.tick();
      ours.push_back(since(start));
      start = Clock::now();
      for (int i = 0; i < 16; ++i)
        store.updateInput("cam" + std::to_string(i), [&](brv::InputState& in) {
          in.positionMain.panX = std::clamp(in.positionMain.panX + dir * 0.01, -2.0, 2.0);
        }, true);
      bare.push_back(since(start));
    }
    QCoreApplication::processEvents();
  }
  state.counters["tick_us"] = brv::bench::median(ours);
  state.counters["bare_us"] = brv::bench::median(bare);
  state.counters["ratio_to_bare"] = brv::bench::median(ours) / brv::bench::median(bare);
}
BENCHMARK(BM_DigitalTick)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ViscaCall(benchmark::State& state) {
  QUdpSocket camera;
  camera.bind(QHostAddress::LocalHost, 0);
  productionOf(4, "Sony VISCA over IP", "127.0.0.1:" + std::to_string(camera.localPort()));
  brv::Engine engine;
  brv::ModuleContext context{brv::Store::get(), engine, engine.sourceTypes()};
  brv::ModuleHost modules;
  modules.start({{"ptz", &brv::ptz::init, &brv::ptz::shutdown}}, context);
  QUdpSocket sender;
  const QByteArray datagram = brv::ptz::viscaOverIp(*brv::ptz::viscaPayload("PTZZoomIn", 0.5, -1), 1);
  const brv::FunctionCall call = brv::makeCall("PTZZoomIn", "cam2", "0.5");
  std::vector<double> ours, bare;
  for (auto _ : state) {
    for (int round = 0; round < 500; ++round) {
      auto start = Clock::now();
      engine.functions().execute(call);
      ours.push_back(since(start));
      start = Clock::now();
      sender.writeDatagram(datagram, QHostAddress::LocalHost, camera.localPort());
      bare.push_back(since(start));
      while (camera.hasPendingDatagrams()) camera.receiveDatagram();
    }
  }
  modules.stop();
  state.counters["call_us"] = brv::bench::median(ours);
  state.counters["bare_us"] = brv::bench::median(bare);
  state.counters["ratio_to_bare"] = brv::bench::median(ours) / brv::bench::median(bare);
}
BENCHMARK(BM_ViscaCall)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Keystroke(benchmark::State& state) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* dpy = x11 ? x11->display() : nullptr;
  // F13 where the keyboard has it (no application reacts to it), else F12.
  KeyCode code = dpy ? XKeysymToKeycode(dpy, XK_F13) : 0;
  std::string stroke = "{F13}";
  if (dpy && !code) {
    code = XKeysymToKeycode(dpy, XK_F12);
    stroke = "{F12}";
  }
  if (!dpy || !code) {
    state.SkipWithError("needs an X display");
    return;
  }
  brv::sendkeys::Typist typist(brv::makeX11KeyOutput());
  std::vector<double> ours, bare;
  for (auto _ : state) {
    for (int round = 0; round < 200; ++round) {
      typist.send(stroke + stroke);  // the first leaves at once, the second is the timer's
      auto start = Clock::now();
      typist.step();
      ours.push_back(since(start));
      start = Clock::now();
      XTestFakeKeyEvent(dpy, code, True, CurrentTime);
      XTestFakeKeyEvent(dpy, code, False, CurrentTime);
      XFlush(dpy);
      bare.push_back(since(start));
    }
    XSync(dpy, False);
  }
  state.counters["stroke_us"] = brv::bench::median(ours);
  state.counters["bare_us"] = brv::bench::median(bare);
  state.counters["ratio_to_bare"] = brv::bench::median(ours) / brv::bench::median(bare);
}
BENCHMARK(BM_Keystroke)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return brv::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
