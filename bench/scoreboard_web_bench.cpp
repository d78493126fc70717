// The remote scorekeeper and the Scoreboard Controller, each with its peer
// in the same run:
//  - "/scoreboard/state" from 4 keep-alive HTTP clients at once (the route
//    runs on the GUI thread, as in the application) against one TCP
//    connection's XMLTEXT round trip (target: state p99 at most 3x the
//    XMLTEXT p99);
//  - the controller's 100 ms clock tick plus a refresh that finds nothing
//    changed, against its refresh after a score change (target: at most
//    0.2x).
// Run under Xvfb (the controller's preview is an OpenGL view):
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/scoreboard_web_bench
#include <httplib.h>

#include <QApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "../tests/support/free_port.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "net/api.h"
#include "net/http/http_server.h"
#include "net/http/route_registry.h"
#include "net/tcp_api.h"
#include "show/prompter/prompter_module.h"
#include "show/prompter/ui/prompter_ui_module.h"
#include "show/scoreboard/score_params.h"
#include "show/scoreboard/score_store.h"
#include "show/scoreboard/scoreboard_module.h"
#include "show/scoreboard/ui/score_ui.h"
#include "show/scoreboard/ui/scoreboard_ui_module.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTcpCalls = 4000;
constexpr int kHttpClients = 4;
constexpr int kHttpCallsPerClient = 1000;
constexpr int kControllerRounds = 400;

struct Figures {
  std::vector<double> micros;
  bool ok = true;
  double pct(double p) {
    std::sort(micros.begin(), micros.end());
    return micros.empty() ? 0 : micros[std::min(micros.size() - 1, size_t(p * micros.size()))];
  }
};

double since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// A loopback port claimed as the tests claim theirs (free_port.h), below
// the range where bind(0) and outgoing connections take theirs: a port
// found free by listening on port 0 and closing it again could be taken by
// another program before the server listened on it.
quint16 freePort() { return brv::test::freeLoopbackPort(); }

Figures tcpRounds(quint16 port, const QByteArray& line, int calls) {
  Figures f;
  QTcpSocket socket;
  socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(5000)) return {{}, false};
  while (!socket.canReadLine())
    if (!socket.waitForReadyRead(5000)) return {{}, false};
  socket.readLine();  // greeting
  for (int i = 0; i < calls && f.ok; ++i) {
    const auto t0 = Clock::now();
    socket.write(line);
    socket.flush();
    while (f.ok && !socket.canReadLine()) f.ok = socket.waitForReadyRead(5000);
    const QByteArray reply = socket.readLine();
    f.micros.push_back(since(t0));
    if (!reply.startsWith("XMLTEXT OK")) f.ok = false;
  }
  return f;
}

Figures httpRounds(int port, const std::string& target) {
  std::vector<Figures> each(kHttpClients);
  std::vector<std::thread> threads;
  for (int c = 0; c < kHttpClients; ++c)
    threads.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      Figures& f = each[static_cast<size_t>(c)];
      for (int i = 0; i < kHttpCallsPerClient && f.ok; ++i) {
        const auto t0 = Clock::now();
        const auto r = client.Get(target);
        f.micros.push_back(since(t0));
        f.ok = r && r->status == 200 && r->body.find("\"state\":{") != std::string::npos;
      }
    });
  for (auto& t : threads) t.join();
  Figures all;
  for (Figures& f : each) {
    all.ok = all.ok && f.ok;
    all.micros.insert(all.micros.end(), f.micros.begin(), f.micros.end());
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  using namespace brv;
  Store& store = Store::get();
  for (int i = 0; i < 20; ++i) {
    InputState in;
    in.key = "key-" + std::to_string(i);
    in.title = "Input " + std::to_string(i + 1);
    store.production.inputs.push_back(in);
  }
  InputState board;
  board.key = "sb";
  board.title = "Scoreboard - Basketball";
  board.type = "Scoreboard";
  board.source.params = json(scoreboard::defaultScoreParams("Basketball"));
  store.production.inputs.push_back(board);
  store.renumber();
  store.touch();
  // No Last Preset writes while measuring.
  scoreboard::scoreSaver() = [] {};

  Engine& engine = Engine::get();
  ModuleContext context{store, engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"scoreboard", &scoreboard::init, &scoreboard::shutdown},
                 {"scoreboard_ui", &scoreboard::initUi, &scoreboard::shutdownUi},
                 {"prompter", &prompter::init, &prompter::shutdown},
                 {"prompter_ui", &prompter::initUi, &prompter::shutdownUi}},
                context);

  net::api::setEngine(&Engine::get());
  net::TcpApi tcp;
  QString error;
  const quint16 tcpPort = freePort();
  if (!tcp.start(tcpPort, true, &error, QHostAddress(QHostAddress::LocalHost))) {
    std::fprintf(stderr, "TCP: %s\n", qPrintable(error));
    return 1;
  }
  HttpRouteRegistry::freeze();
  net::HttpServer http;
  WebSettings web;
  web.port = freePort();
  if (!http.start(web, QCoreApplication::applicationDirPath(), {}, &error)) {
    std::fprintf(stderr, "HTTP: %s\n", qPrintable(error));
    return 1;
  }

  Figures xmlText, state;
  std::thread client([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the accept loops start
    xmlText = tcpRounds(tcpPort, "XMLTEXT zaro/inputs/input[@number='21']/@title\r\n", kTcpCalls);
    state = httpRounds(web.port, "/scoreboard/state?input=sb");
    QMetaObject::invokeMethod(
        &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  client.join();
  http.stop();
  if (!xmlText.ok || !state.ok) {
    std::fprintf(stderr, "a round trip failed\n");
    return 1;
  }
  const double xmlP99 = xmlText.pct(0.99), stateP99 = state.pct(0.99);
  std::printf("XMLTEXT, TCP, 1 connection:               p50 %7.1f us  p99 %7.1f us\n",
              xmlText.pct(0.5), xmlP99);
  std::printf("/scoreboard/state, HTTP, %d keep-alive:    p50 %7.1f us  p99 %7.1f us\n",
              kHttpClients, state.pct(0.5), stateP99);
  std::printf("  state p99 / XMLTEXT p99 = %.2f (target <= 3)\n", stateP99 / xmlP99);

  // The controller: nothing changed, against a score change.
  scoreboard::openScoreboardController("sb");
  QCoreApplication::processEvents();
  Figures idle, scored;
  for (int i = 0; i < kControllerRounds; ++i) {
    auto t0 = Clock::now();
    scoreboard::refreshScoreboardController();
    idle.micros.push_back(since(t0));
    scoreboard::editScore(
        "sb", [i](scoreboard::ScoreParams& p) { p.home.score = i + 1; }, false);
    t0 = Clock::now();
    scoreboard::refreshScoreboardController();
    scored.micros.push_back(since(t0));
    QCoreApplication::processEvents();
  }
  const double idleMedian = idle.pct(0.5), scoredMedian = scored.pct(0.5);
  std::printf("controller tick + refresh, nothing changed: p50 %7.1f us  p99 %7.1f us\n",
              idleMedian, idle.pct(0.99));
  std::printf("controller refresh after a score change:    p50 %7.1f us  p99 %7.1f us\n",
              scoredMedian, scored.pct(0.99));
  std::printf("  unchanged / changed = %.2f (target <= 0.2)\n", idleMedian / scoredMedian);
  if (QWidget* window = scoreboard::scoreboardController()) delete window;
  modules.stop();
  return 0;
}
