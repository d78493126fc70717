// TCP API under load: 10, 100 and 500 clients on loopback, each sending
// "FUNCTION Cut", "TALLY" and "XML" in turn and waiting for every answer
// before the next request. The server answers on the main thread's event
// loop, as in the application; the clients run on a second thread. Each
// client count is run twice in the same process: with the budgets that keep
// one client from stalling the others, and without them (the behaviour
// before), and requests/s and p99 latency are printed side by side.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/store.h"
#include "engine/engine.h"
#include "net/tcp_api.h"
#include "tcp_bench_setup.h"

namespace {

constexpr int kRunMs = 2000;
const QByteArray kRequests[] = {"FUNCTION Cut\r\n", "TALLY\r\n", "XML\r\n"};

struct Figures {
  double perSecond = 0;
  double p99Ms = 0;
  long requests = 0;
};

// One client: sends a request, reads its whole answer, sends the next.
struct Client {
  std::unique_ptr<QTcpSocket> socket;
  QByteArray buffer;
  int next = 0;
  bool greeted = false;
  qint64 xmlBytes = -1;  // body bytes still expected for an XML answer
  QElapsedTimer sent;

  void send() {
    sent.start();
    socket->write(kRequests[next]);
    next = (next + 1) % 3;
  }
  // True when a complete answer (or the greeting) was taken off the buffer.
  bool takeAnswer() {
    if (xmlBytes >= 0) {
      if (buffer.size() < xmlBytes) return false;
      buffer.remove(0, xmlBytes);
      xmlBytes = -1;
      return true;
    }
    const qsizetype end = buffer.indexOf("\r\n");
    if (end < 0) return false;
    const QByteArray line = buffer.left(end);
    buffer.remove(0, end + 2);
    if (line.startsWith("XML ")) {
      xmlBytes = line.mid(4).toLongLong();
      return takeAnswer();
    }
    return true;
  }
};

Figures runClients(quint16 port, int count) {
  std::vector<double> latencies;
  long done = 0;
  QEventLoop loop;
  std::vector<std::unique_ptr<Client>> clients;
  QElapsedTimer clock;
  bool measuring = false;
  for (int i = 0; i < count; ++i) {
    auto c = std::make_unique<Client>();
    c->socket = std::make_unique<QTcpSocket>();
    c->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Client* raw = c.get();
    QObject::connect(raw->socket.get(), &QTcpSocket::readyRead, raw->socket.get(), [&, raw] {
      raw->buffer += raw->socket->readAll();
      while (raw->takeAnswer()) {
        if (!raw->greeted) {
          raw->greeted = true;
        } else if (measuring) {
          latencies.push_back(raw->sent.nsecsElapsed() / 1e6);
          ++done;
        }
        raw->send();
      }
    });
    c->socket->connectToHost(QHostAddress::LocalHost, port);
    clients.push_back(std::move(c));
  }
  // Warm up for a moment, then measure.
  QTimer::singleShot(300, &loop, [&] {
    measuring = true;
    clock.start();
  });
  QTimer::singleShot(300 + kRunMs, &loop, [&] { loop.quit(); });
  loop.exec();
  const double seconds = clock.nsecsElapsed() / 1e9;
  Figures f;
  f.requests = done;
  f.perSecond = seconds > 0 ? done / seconds : 0;
  if (!latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    f.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
  }
  for (auto& c : clients) c->socket->abort();
  return f;
}

Figures measure(QCoreApplication& app, const brv::net::ServerLimits& limits, int clients) {
  brv::net::TcpApi api;
  api.setLimits(limits);
  const quint16 port = brv::bench::listenOnLoopback(api);
  if (port == 0) return {};
  Figures figures;
  QThread* thread = QThread::create([&] { figures = runClients(port, clients); });
  QObject::connect(thread, &QThread::finished, &app, [] { QCoreApplication::quit(); });
  thread->start();
  app.exec();
  thread->wait();
  delete thread;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  // Both ends of 500 connections live in this process.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur =
        limit.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(limit.rlim_max, 65536);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  QCoreApplication app(argc, argv);
  brv::bench::setUpTenInputs();

  brv::net::ServerLimits budgets;
  budgets.maxConnections = 1000;
  std::printf("TCP API load over loopback, FUNCTION Cut / TALLY / XML in turn, %d ms per run\n",
              kRunMs);
  std::printf("%8s  %28s  %28s\n", "clients", "with budgets", "without budgets");
  for (int clients : {10, 100, 500}) {
    const Figures on = measure(app, budgets, clients);
    const Figures off = measure(app, brv::net::ServerLimits::unbudgeted(), clients);
    std::printf("%8d  %10.0f req/s p99 %6.2f ms  %10.0f req/s p99 %6.2f ms\n", clients,
                on.perSecond, on.p99Ms, off.perSecond, off.p99Ms);
  }
  return 0;
}
