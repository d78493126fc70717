// The automation web page's status and the Signal Monitor's cost, each
// against a neighbour in the same run:
//  - GET /automation/status with 100 macros over one keep-alive HTTP
//    connection against a TCP XMLTEXT query on a production of 100 inputs
//    over one connection (target: status requests/s at least the TCP rate);
//  - one Signal Monitor pass (a 160 x 90 capture, its luma and change, and
//    the evaluation) against one bare capture of the same size from the
//    same compositor (target: at most 1.2x).
// The compositor here keeps one finished 160 x 90 picture and copies it
// under a lock, as the render thread's capture slot does.
//   ./build/bench/control_macros_bench
#include <httplib.h>

#include <QApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "../tests/support/free_port.h"
#include "app/store.h"
#include "control/automation/autodirector/auto_director.h"
#include "control/automation/automation_common.h"
#include "control/automation/ducking/ducker.h"
#include "control/automation/macros/macro_player.h"
#include "control/automation/macros/macro_store.h"
#include "control/automation/watchdog/monitor.h"
#include "control/automation/web/automation_web.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "net/api.h"
#include "net/http/http_server.h"
#include "net/http/route_registry.h"
#include "net/tcp_api.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCalls = 3000;
constexpr int kPasses = 20000;

double since(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

// A loopback port claimed as the tests claim theirs (free_port.h), below
// the range where bind(0) and outgoing connections take theirs: a port
// found free by listening on port 0 and closing it again could be taken by
// another program before the server listened on it.
quint16 freePort() { return brv::test::freeLoopbackPort(); }

class HeldPicture : public brv::Compositor {
 public:
  HeldPicture() : picture_(160 * 90 * 4) {
    for (std::size_t i = 0; i < picture_.size(); ++i) picture_[i] = static_cast<std::uint8_t>(i * 7);
  }
  bool init(std::string*) override { return true; }
  void startThread() override {}
  void stopThread() override {}
  void setOutputSize(int, int) override {}
  bool threadRunning() const override { return false; }
  bool capture(const std::string&, const brv::ViewKind&, int, int, brv::CaptureFormat, Bytes& bytes, int*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes.resize(picture_.size());
    std::memcpy(bytes.data(), picture_.data(), picture_.size());
    return true;
  }

 private:
  std::mutex mutex_;
  Bytes picture_;
};

double rate(int calls, double micros) { return micros > 0 ? calls / (micros / 1e6) : 0; }

}  // namespace

int main(int argc, char** argv) {
  // No window is shown: it runs where there is no display, as the page says.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brv::Store& store = brv::Store::get();
  for (int i = 0; i < 100; ++i) {
    brv::InputState in;
    in.key = "key-" + std::to_string(i);
    in.number = i + 1;
    in.title = "Input " + std::to_string(i + 1);
    store.production.inputs.push_back(in);
  }
  store.production.active = "key-0";
  store.touch();
  brv::Engine& engine = brv::Engine::get();
  brv::automation::attach(&engine, engine.audioEngine());
  brv::automation::Macros& macros = brv::automation::Macros::get();
  for (int i = 0; i < 100; ++i) {
    brv::automation::Macro& m = macros.create("Macro " + std::to_string(i + 1));
    for (int s = 0; s < 5; ++s) m.steps.push_back({"Cut", "Input " + std::to_string(s + 1), "", 500.0 * s, {}});
  }
  macros.save();

  brv::HttpRouteRegistry::add("automation", &brv::automation::automationRoute);
  brv::HttpRouteRegistry::freeze();
  brv::net::api::setEngine(&brv::Engine::get());
  brv::net::TcpApi tcp;
  QString error;
  const quint16 tcpPort = freePort();
  if (!tcp.start(tcpPort, true, &error, QHostAddress(QHostAddress::LocalHost))) {
    std::fprintf(stderr, "TCP: %s\n", qPrintable(error));
    return 1;
  }
  brv::net::HttpServer http;
  brv::WebSettings web;
  web.port = freePort();
  if (!http.start(web, QCoreApplication::applicationDirPath(), {}, &error)) {
    std::fprintf(stderr, "HTTP: %s\n", qPrintable(error));
    return 1;
  }

  double tcpMicros = 0, httpMicros = 0;
  std::size_t statusBytes = 0;
  bool ok = true;
  std::thread client([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, tcpPort);
    ok = socket.waitForConnected(5000);
    while (ok && !socket.canReadLine()) ok = socket.waitForReadyRead(5000);
    socket.readLine();
    const QByteArray line = "XMLTEXT zaro/inputs/input[@number='50']/@title\r\n";
    auto t0 = Clock::now();
    for (int i = 0; ok && i < kCalls; ++i) {
      socket.write(line);
      socket.flush();
      while (ok && !socket.canReadLine()) ok = socket.waitForReadyRead(5000);
      ok = ok && socket.readLine().startsWith("XMLTEXT OK");
    }
    tcpMicros = since(t0);
    httplib::Client h("127.0.0.1", web.port);
    h.set_keep_alive(true);
    h.set_tcp_nodelay(true);
    t0 = Clock::now();
    for (int i = 0; ok && i < kCalls; ++i) {
      const auto r = h.Get("/automation/status");
      ok = r && r->status == 200;
      if (ok) statusBytes = r->body.size();
    }
    httpMicros = since(t0);
    QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  client.join();
  http.stop();
  if (!ok) {
    std::fprintf(stderr, "a round trip failed\n");
    return 1;
  }
  // The route itself, without the network and the hand-over to the GUI
  // thread.
  brv::HttpRequest request;
  request.method = "GET";
  request.path = "/automation/status";
  auto r0 = Clock::now();
  for (int i = 0; i < kCalls; ++i) ok = ok && brv::automation::automationRoute(request).status == 200;
  const double routeMicros = since(r0) / kCalls;
  const auto each = [](auto document) {
    const auto t = Clock::now();
    std::size_t n = 0;
    for (int i = 0; i < 300; ++i) n += document().size();
    return n > 0 ? since(t) / 300 : 0.0;
  };
  const double adMicros = each(&brv::automation::autoDirectorStatus);
  const double duckMicros = each(&brv::automation::duckingStatus);
  const double wdMicros = each(&brv::automation::watchdogStatus);
  const double macroMicros = each(&brv::automation::macrosStatus);
  const double tcpRate = rate(kCalls, tcpMicros), httpRate = rate(kCalls, httpMicros);
  std::printf("XMLTEXT, 100 inputs, TCP, 1 connection:        %8.0f requests/s\n", tcpRate);
  std::printf("/automation/status, 100 macros, 1 keep-alive:  %8.0f requests/s (%zu bytes each)\n", httpRate,
              statusBytes);
  std::printf("  status rate / TCP rate = %.2f (target >= 1)\n", httpRate / tcpRate);
  std::printf("/automation/status in process:                %8.1f us per document\n", routeMicros);
  std::printf("  Auto Director %.1f us, Ducking %.1f us, Signal Monitor %.1f us, Macros %.1f us\n", adMicros,
              duckMicros, wdMicros, macroMicros);

  HeldPicture picture;
  brv::automation::Monitor& monitor = brv::automation::Monitor::get();
  monitor.compositor = [&picture] { return &picture; };
  monitor.load();
  monitor.active = true;
  monitor.checks[brv::automation::kWdFrozen].enabled = true;
  double clock = 0;
  brv::automation::setClockForTests([&clock] { return clock; });
  brv::Compositor::Bytes bytes;
  brv::ViewKind view;
  auto t0 = Clock::now();
  for (int i = 0; i < kPasses; ++i) picture.capture("bench", view, 160, 90, brv::CaptureFormat::Rgba, bytes, nullptr);
  const double bare = since(t0) / kPasses;
  t0 = Clock::now();
  for (int i = 0; i < kPasses; ++i) {
    clock += 250;
    monitor.analyseFrame();
    monitor.tick();
  }
  const double pass = since(t0) / kPasses;
  t0 = Clock::now();
  for (int i = 0; i < kPasses; ++i) {
    clock += 250;
    monitor.analyseFrame();
  }
  const double analysis = since(t0) / kPasses;
  std::printf("bare 160 x 90 capture:                       %8.2f us\n", bare);
  std::printf("Signal Monitor pass (capture, analysis, tick): %8.2f us  (luma %.1f %%, change %.2f %%)\n", pass,
              monitor.luma, monitor.change);
  std::printf("  of which capture and analysis:              %8.2f us\n", analysis);
  std::printf("  pass / capture = %.2f (target <= 1.2)\n", pass / bare);
  monitor.timer.stop();
  return 0;
}
