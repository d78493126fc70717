// The button deck against the pieces it is built on, in the same run:
//  - /deck/state of a 12 x 16 page whose labels are all "{title}" (each
//    button with its own tally input), over one keep-alive HTTP client,
//    against TCP XMLTEXT round trips on the same production of 100 inputs
//    over one connection (target: deck requests/s at least the XMLTEXT
//    rate, ratio >= 1);
//  - the Button Deck grid's signature poll of those 192 buttons against 192
//    bare Store::resolve calls of their tally references (target: at most
//    3x).
// Run by hand: ./build/bench/control_deck_bench
#include <httplib.h>

#include <QApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "../tests/support/free_port.h"
#include "app/store.h"
#include "bench_main.h"
#include "control/deck/deck.h"
#include "control/deck/deck_routes.h"
#include "control/deck/ui/deck_window.h"
#include "engine/engine.h"
#include "net/api.h"
#include "net/http/http_server.h"
#include "net/http/route_registry.h"
#include "net/tcp_api.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCalls = 3000;
const char* const kQuery = "zaro/inputs/input[@number='50']/@title";

double since(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

struct Rate {
  double seconds = 0;
  int calls = 0;
  bool ok = true;
  double perSecond() const { return seconds > 0 ? calls / seconds : 0; }
};

// A loopback port claimed as the tests claim theirs (free_port.h), below
// the range where bind(0) and outgoing connections take theirs: a port
// found free by listening on port 0 and closing it again could be taken by
// another program before the server listened on it.
quint16 freePort() { return brv::test::freeLoopbackPort(); }

Rate tcpRounds(quint16 port, const QByteArray& line, int calls) {
  Rate r;
  QTcpSocket socket;
  socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(5000)) return {0, 0, false};
  while (!socket.canReadLine())
    if (!socket.waitForReadyRead(5000)) return {0, 0, false};
  socket.readLine();
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) {
    socket.write(line);
    socket.flush();
    while (!socket.canReadLine())
      if (!socket.waitForReadyRead(5000)) return {0, i, false};
    if (!socket.readLine().startsWith("XMLTEXT OK")) r.ok = false;
  }
  r.seconds = since(start) / 1e6;
  r.calls = calls;
  return r;
}

Rate httpRounds(int port, const std::string& target, int calls) {
  Rate r;
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) {
    const auto reply = client.Get(target);
    if (!reply || reply->status != 200) {
      std::fprintf(stderr, "HTTP reply: %d\n", reply ? reply->status : -1);
      r.ok = false;
      break;
    }
  }
  r.seconds = since(start) / 1e6;
  r.calls = calls;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  // No window is shown: it runs where there is no display, as the page says.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brv::Store& store = brv::Store::get();
  store.setSettingsSaveDelayMs(3600000);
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
  brv::Engine& engine = brv::Engine::get();

  brv::Deck& deck = brv::Deck::get();
  deck.init(engine);
  brv::DeckData data;
  brv::DeckPage page;
  page.name = "Big";
  page.rows = 12;
  page.cols = 16;
  std::vector<std::string> references;
  for (int i = 0; i < 192; ++i) {
    brv::DeckButton b;
    b.label = "{title}";
    b.tally = std::to_string(i % 100 + 1);
    references.push_back(b.tally);
    b.actions.push_back({"PreviewInput", b.tally, "", 0});
    page.buttons.push_back(b);
  }
  data.pages.push_back(page);
  deck.data = data;
  deck.save();
  brv::HttpRouteRegistry::add("deck", &brv::deckRoute);
  brv::HttpRouteRegistry::add("floor", [](const brv::HttpRequest&) { return brv::HttpReply{200, "text/plain", "ok"}; });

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

  Rate state, xml, floor;
  std::thread client([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the accept loops start
    state = httpRounds(web.port, "/deck/state?page=1", kCalls);
    xml = tcpRounds(tcpPort, QByteArray("XMLTEXT ") + kQuery + "\r\n", kCalls);
    floor = httpRounds(web.port, "/floor", kCalls);
    QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  client.join();
  http.stop();
  if (!state.ok || !xml.ok) {
    std::fprintf(stderr, "a round trip failed\n");
    return 1;
  }

  // The grid's poll, on a window of its own.
  brv::openButtonDeck();
  brv::DeckGrid* grid = brv::buttonDeckGrid();
  constexpr int kRounds = 2000;
  std::vector<double> pollUs, resolveUs;
  for (int round = 0; round < 15; ++round) {
    auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      grid->lastSignature.clear();
      grid->poll();
    }
    pollUs.push_back(since(start) / kRounds);
    start = Clock::now();
    std::size_t found = 0;
    for (int i = 0; i < kRounds; ++i)
      for (const std::string& r : references) found += store.resolve(r) != nullptr;
    resolveUs.push_back(since(start) / kRounds);
    if (found != references.size() * kRounds) std::fprintf(stderr, "resolve missed\n");
  }
  const double poll = brv::bench::median(pollUs), resolve = brv::bench::median(resolveUs);
  std::vector<double> documentUs;
  for (int round = 0; round < 15; ++round) {
    const auto start = Clock::now();
    for (int i = 0; i < 200; ++i) benchmark::DoNotOptimize(deck.stateText(0));
    documentUs.push_back(since(start) / 200);
  }

  std::printf("/deck/state, 12x16 {title} page, HTTP keep-alive: %8.0f req/s\n", state.perSecond());
  std::printf("XMLTEXT, 100 inputs, TCP, 1 connection:         %8.0f req/s\n", xml.perSecond());
  std::printf("  deck state rate / XMLTEXT rate = %.2f (target >= 1)\n", state.perSecond() / xml.perSecond());
  std::printf("a route answering \"ok\", HTTP keep-alive: %8.0f req/s\n", floor.perSecond());
  std::printf("  the state document in process: %.1f us\n", brv::bench::median(documentUs));
  std::printf("signature poll, 192 buttons:    %8.1f us\n", poll);
  std::printf("192 bare Store::resolve calls:  %8.1f us\n", resolve);
  std::printf("  poll / resolve = %.2f (target <= 3)\n", poll / resolve);
  return 0;
}
