// The HTTP function API against the TCP API in the same run, over loopback:
//  - "PreviewInput" from 4 keep-alive HTTP clients at once (requests/s, p99)
//    against one TCP connection's round trip (targets: HTTP p99 at most 3x
//    the TCP p99, HTTP throughput at least the single-connection TCP rate);
//  - an XMLTEXT query on a production of 100 inputs, TCP and HTTP (target:
//    under 0.1 ms), and the in-process cost of the query on the shared tree.
//  - PING over one TCP connection while the main window draws back to back
//    on the GUI thread, against the same with drawing paused (target: p99
//    drawing at most 2x paused): reads never wait for the GUI thread.
// Functions run on the main thread's event loop, as in the application.
// Run under Xvfb for the drawing part (Mesa llvmpipe):
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/net_http_api
#include <httplib.h>

#include <QApplication>
#include <QTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "../tests/support/free_port.h"
#include "app/store.h"
#include "engine/engine.h"
#include "net/api.h"
#include "net/http/http_server.h"
#include "net/http/route_registry.h"
#include "net/tcp_api.h"
#include "ui/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTcpCalls = 5000;
constexpr int kHttpClients = 4;
constexpr int kHttpCallsPerClient = 2500;
constexpr int kQueryCalls = 2000;
const char* const kQuery = "zaro/inputs/input[@number='50']/@title";

struct Figures {
  std::vector<double> micros;
  double seconds = 0;
  bool ok = true;

  double pct(double p) {
    std::sort(micros.begin(), micros.end());
    return micros.empty() ? 0 : micros[std::min(micros.size() - 1, size_t(p * micros.size()))];
  }
  double rate() const { return seconds > 0 ? micros.size() / seconds : 0; }
};

double since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

QByteArray exchange(QTcpSocket& socket, const QByteArray& line) {
  socket.write(line);
  socket.flush();
  while (!socket.canReadLine())
    if (!socket.waitForReadyRead(5000)) return {};
  return socket.readLine();
}

Figures tcpRounds(quint16 port, const QByteArray& line, int calls, const char* expect) {
  Figures f;
  QTcpSocket socket;
  socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(5000)) return {{}, 0, false};
  while (!socket.canReadLine())
    if (!socket.waitForReadyRead(5000)) return {{}, 0, false};
  socket.readLine();
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) {
    const auto t0 = Clock::now();
    const QByteArray reply = exchange(socket, line);
    f.micros.push_back(since(t0));
    if (!reply.startsWith(expect)) {
      std::fprintf(stderr, "TCP reply: %s\n", reply.constData());
      f.ok = false;
      break;
    }
  }
  f.seconds = since(start) / 1e6;
  return f;
}

Figures httpRounds(int port, const std::string& target, int clients, int callsEach) {
  std::vector<Figures> each(static_cast<size_t>(clients));
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      Figures& f = each[static_cast<size_t>(c)];
      for (int i = 0; i < callsEach; ++i) {
        const auto t0 = Clock::now();
        const auto r = client.Get(target);
        f.micros.push_back(since(t0));
        if (!r || r->status != 200) {
          std::fprintf(stderr, "HTTP reply: %d\n", r ? r->status : -1);
          f.ok = false;
          break;
        }
      }
    });
  for (auto& t : threads) t.join();
  Figures all;
  all.seconds = since(start) / 1e6;
  for (Figures& f : each) {
    all.ok = all.ok && f.ok;
    all.micros.insert(all.micros.end(), f.micros.begin(), f.micros.end());
  }
  return all;
}

// A loopback port claimed as the tests claim theirs (free_port.h), below
// the range where bind(0) and outgoing connections take theirs: a port
// found free by listening on port 0 and closing it again could be taken by
// another program before the server listened on it.
quint16 freePort() { return brv::test::freeLoopbackPort(); }

}  // namespace

// PING round trips over one connection, `calls` of them, while `drawing`
// keeps the main window repainting on the GUI thread.
Figures pingWhile(QApplication& app, quint16 port, bool drawing, int calls) {
  brv::MainWindow window(brv::Engine::get());
  window.resize(1600, 900);
  window.show();
  QTimer repaint;
  QObject::connect(&repaint, &QTimer::timeout, &window, [&window] { window.repaint(); });
  if (drawing) repaint.start(0);
  Figures f;
  std::thread client([&] {
    f = tcpRounds(port, "PING\r\n", calls, "PING OK");
    // exit, not quit: quit would first ask the main window to close.
    QMetaObject::invokeMethod(
        &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  });
  app.exec();
  client.join();
  return f;
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  brv::Store& store = brv::Store::get();
  for (int i = 0; i < 100; ++i) {
    brv::InputState in;
    in.key = "key-" + std::to_string(i);
    in.number = i + 1;
    in.title = "Input " + std::to_string(i + 1);
    store.production.inputs.push_back(in);
  }
  store.production.preview = "key-1";
  store.production.active = "key-0";
  store.touch();
  brv::Engine::get();

  brv::net::api::setEngine(&brv::Engine::get());
  brv::net::TcpApi tcp;
  QString error;
  const quint16 tcpPort = freePort();
  if (!tcp.start(tcpPort, true, &error, QHostAddress(QHostAddress::LocalHost))) {
    std::fprintf(stderr, "TCP: %s\n", qPrintable(error));
    return 1;
  }
  brv::HttpRouteRegistry::freeze();
  brv::net::HttpServer http;
  brv::WebSettings web;
  web.port = freePort();
  if (!http.start(web, QCoreApplication::applicationDirPath(), {}, &error)) {
    std::fprintf(stderr, "HTTP: %s\n", qPrintable(error));
    return 1;
  }

  Figures tcpCall, httpCall, httpSingle, tcpQuery, httpQuery;
  std::thread client([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the accept loop start
    tcpCall = tcpRounds(tcpPort, "FUNCTION PreviewInput Input=2\r\n", kTcpCalls, "FUNCTION OK");
    httpCall = httpRounds(web.port, "/api?Function=PreviewInput&Input=2", kHttpClients,
                          kHttpCallsPerClient);
    httpSingle = httpRounds(web.port, "/api?Function=PreviewInput&Input=2", 1, kTcpCalls);
    tcpQuery =
        tcpRounds(tcpPort, QByteArray("XMLTEXT ") + kQuery + "\r\n", kQueryCalls, "XMLTEXT OK");
    std::string path = "/api?XMLTEXT=";
    path += kQuery;
    httpQuery = httpRounds(web.port, path, 1, kQueryCalls);
    QMetaObject::invokeMethod(
        &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  client.join();

  Figures pingDrawing = pingWhile(app, tcpPort, true, 2000);
  Figures pingPaused = pingWhile(app, tcpPort, false, 2000);

  // The query itself on the shared tree, without the network.
  Figures inProcess;
  for (int i = 0; i < kQueryCalls; ++i) {
    const auto t0 = Clock::now();
    const auto v = brv::net::api::xmlText(kQuery);
    inProcess.micros.push_back(since(t0));
    if (!v) inProcess.ok = false;
  }
  http.stop();

  if (!tcpCall.ok || !httpCall.ok || !httpSingle.ok || !tcpQuery.ok || !httpQuery.ok ||
      !inProcess.ok || !pingDrawing.ok || !pingPaused.ok) {
    std::fprintf(stderr, "a round trip failed\n");
    return 1;
  }
  const double tcpP99 = tcpCall.pct(0.99), httpP99 = httpCall.pct(0.99);
  std::printf("PreviewInput, TCP, 1 connection:   %8.0f calls/s  p50 %6.1f us  p99 %6.1f us\n",
              tcpCall.rate(), tcpCall.pct(0.5), tcpP99);
  std::printf("PreviewInput, HTTP, %d keep-alive: %8.0f req/s    p50 %6.1f us  p99 %6.1f us\n",
              kHttpClients, httpCall.rate(), httpCall.pct(0.5), httpP99);
  std::printf("PreviewInput, HTTP, 1 keep-alive: %8.0f req/s    p50 %6.1f us  p99 %6.1f us\n",
              httpSingle.rate(), httpSingle.pct(0.5), httpSingle.pct(0.99));
  std::printf(
      "  HTTP p99 / TCP p99 = %.2f (target <= 3); HTTP rate / TCP rate = %.2f (target >= 1)\n",
      httpP99 / tcpP99, httpCall.rate() / tcpCall.rate());
  std::printf(
      "XMLTEXT, 100 inputs, TCP round trip:  p50 %6.1f us  p99 %6.1f us (target < 100 us)\n",
      tcpQuery.pct(0.5), tcpQuery.pct(0.99));
  std::printf(
      "XMLTEXT, 100 inputs, HTTP round trip: p50 %6.1f us  p99 %6.1f us (target < 100 us)\n",
      httpQuery.pct(0.5), httpQuery.pct(0.99));
  std::printf("XMLTEXT, 100 inputs, in process:      p50 %6.1f us  p99 %6.1f us\n",
              inProcess.pct(0.5), inProcess.pct(0.99));
  const double drawingP99 = pingDrawing.pct(0.99), pausedP99 = pingPaused.pct(0.99);
  std::printf("PING, TCP, main window drawing: p50 %6.1f us  p99 %8.1f us\n", pingDrawing.pct(0.5),
              drawingP99);
  std::printf("PING, TCP, drawing paused:      p50 %6.1f us  p99 %8.1f us\n", pingPaused.pct(0.5),
              pausedP99);
  std::printf("  drawing p99 / paused p99 = %.2f (target <= 2)\n", drawingP99 / pausedP99);
  return 0;
}
