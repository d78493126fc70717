// Round trip of one "FUNCTION PreviewInput" line over loopback: a client
// thread sends 10,000 calls one after the other and times each reply; the
// TCP API answers on the main thread's event loop, as in the application.
// Prints p50 and p99 (target: p99 under 1 ms). When the engine has no
// PreviewInput yet, the cheap "Cut" is timed instead and the output says so.
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/store.h"
#include "engine/engine.h"
#include "net/tcp_api.h"
#include "tcp_bench_setup.h"

namespace {

constexpr int kCalls = 10000;

struct Result {
  std::vector<double> micros;
  QByteArray function;
  QByteArray firstReply;
  bool ok = false;
};

QByteArray exchange(QTcpSocket& socket, const QByteArray& line) {
  socket.write(line);
  socket.flush();
  while (!socket.canReadLine())
    if (!socket.waitForReadyRead(5000)) return {};
  return socket.readLine();
}

void runClient(quint16 port, Result* result) {
  QTcpSocket socket;
  socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(5000)) return;
  while (!socket.canReadLine())
    if (!socket.waitForReadyRead(5000)) return;
  socket.readLine();  // greeting

  result->function = "PreviewInput";
  QByteArray line = "FUNCTION PreviewInput Input=2\r\n";
  result->firstReply = exchange(socket, line).trimmed();
  if (!result->firstReply.startsWith("FUNCTION OK")) {
    result->function = "Cut";
    line = "FUNCTION Cut\r\n";
    result->firstReply = exchange(socket, line).trimmed();
  }
  result->micros.reserve(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const QByteArray reply = exchange(socket, line);
    const auto t1 = std::chrono::steady_clock::now();
    if (!reply.startsWith("FUNCTION ")) return;
    result->micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  result->ok = true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  brv::bench::setUpTenInputs();

  brv::net::TcpApi api;
  const quint16 port = brv::bench::listenOnLoopback(api);
  if (port == 0) return 1;

  Result result;
  std::thread client([&] {
    runClient(port, &result);
    QMetaObject::invokeMethod(
        &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  client.join();

  if (!result.ok || result.micros.empty()) {
    std::fprintf(stderr, "round trip failed (first reply: %s)\n", result.firstReply.constData());
    return 1;
  }
  std::vector<double> sorted = result.micros;
  std::sort(sorted.begin(), sorted.end());
  const auto pct = [&](double p) {
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()))];
  };
  std::printf("FUNCTION %s round trip over loopback, %zu calls\n", result.function.constData(),
              sorted.size());
  if (result.function != "PreviewInput")
    std::printf("(PreviewInput is not available yet; timed Cut instead)\n");
  std::printf("p50 %.1f us  p99 %.1f us  max %.1f us  (target p99 < 1000 us)\n", pct(0.50),
              pct(0.99), sorted.back());
  return 0;
}
