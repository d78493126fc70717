// What the call web server spends per guest: a TLS request for the guest
// page on loopback (handshake included) against the plain-HTTP redirect,
// the header block of a join, the check of a browser-sized offer, a chat
// message of the control channel, and loading the kept certificate.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>

#include "call/certificate.h"
#include "call/control_messages.h"
#include "call/http_request.h"
#include "call/https_server.h"
#include "call/offer_check.h"

namespace {

using namespace brv::call;

// Drives this thread's event loop, which the client socket needs to connect, shake hands and read.
// done() is tested first, so a condition that already holds returns true without a pass. The 5 ms
// caps one pass, so that done() is looked at again even under a steady stream of events.
bool pump(const std::function<bool()>& done) {
  QDeadlineTimer deadline(10000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

struct Server {
  Server() {
    QDir().mkpath(dir.path() + "/root");
    QFile page(dir.path() + "/root/index.html");
    page.open(QIODevice::WriteOnly);
    page.write(QByteArray(6000, 'x'));
    page.close();
    CertPair pair;
    ensureCertificate(dir.path(), {}, pair, nullptr);
    // Port 0 leaves the choice of a free port to the system; request() asks port() for the one it
    // got.
    server.start(0, QSslCertificate(pair.certPem), QSslKey(pair.keyPem, QSsl::Rsa),
                 dir.path() + "/root", nullptr);
  }
  // Declared before the server, and so destroyed after it: the folder with the page and the
  // certificate outlives its user.
  QTemporaryDir dir;
  HttpsServer server;
};

// Built at the first call, once main has made the QCoreApplication, then shared by both request
// benchmarks.
Server& server() {
  static Server s;
  return s;
}

// One request on a new connection, read until the server closes it.
bool request(bool tls) {
  QSslSocket socket;
  // With verification on, a certificate the client cannot trace to a known authority would end the
  // handshake.
  socket.setPeerVerifyMode(QSslSocket::VerifyNone);
  if (tls)
    socket.connectToHostEncrypted("127.0.0.1", server().server.port());
  else
    socket.connectToHost("127.0.0.1", server().server.port());
  // Under TLS a connected socket is not enough: waiting for isEncrypted() puts the whole handshake
  // before the request.
  if (!pump([&] { return tls ? socket.isEncrypted() : socket.state() == QAbstractSocket::ConnectedState; }))
    return false;
  socket.write("GET /call HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  QByteArray got;
  // Reading comes before the state test, so bytes that arrived together with the close are still
  // collected. A connection left open runs into pump's ten seconds and counts as a failure.
  const bool ok = pump([&] {
    got += socket.readAll();
    return socket.state() == QAbstractSocket::UnconnectedState;
  });
  return ok && got.startsWith("HTTP/1.1 ");
}

void BM_GuestPageOverTls(benchmark::State& state) {
  for (auto _ : state)
    if (!request(true)) state.SkipWithError("no answer");
}
BENCHMARK(BM_GuestPageOverTls)->Unit(benchmark::kMillisecond);

void BM_PlainHttpRedirect(benchmark::State& state) {
  for (auto _ : state)
    if (!request(false)) state.SkipWithError("no answer");
}
BENCHMARK(BM_PlainHttpRedirect)->Unit(benchmark::kMillisecond);

void BM_JoinHeaderBlock(benchmark::State& state) {
  // Only the head is parsed: the block stops after its last header, without the closing blank
  // line, and the 6000 bytes announced are not there.
  const QByteArray block =
      "POST /call/join HTTP/1.1\r\nHost: 192.168.1.20:8089\r\nUser-Agent: Mozilla/5.0 (X11; Linux "
      "x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36\r\nAccept: */*\r\n"
      "Accept-Language: en-GB,en;q=0.9\r\nContent-Type: application/json\r\nContent-Length: "
      "6000\r\nOrigin: https://192.168.1.20:8089\r\nReferer: https://192.168.1.20:8089/call\r\n"
      "Connection: keep-alive";
  for (auto _ : state) {
    HttpRequest request;
    benchmark::DoNotOptimize(parseHead(block, request));
  }
}
BENCHMARK(BM_JoinHeaderBlock);

std::string browserOffer() {
  std::string sdp = "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";
  for (const char* kind : {"video", "audio"}) {
    sdp += std::string("m=") + kind + " 9 UDP/TLS/RTP/SAVPF 96 97 102 103 104 105 106 107\r\n";
    sdp += "c=IN IP4 0.0.0.0\r\na=rtcp:9 IN IP4 0.0.0.0\r\na=ice-ufrag:abcd\r\na=ice-pwd:0123456789abcdef01234567\r\n";
    // Payload types 96 to 123 give 28 rounds of three lines, so 84 lines for each of the two media
    // sections.
    for (int pt = 96; pt < 124; ++pt) {
      sdp += "a=rtpmap:" + std::to_string(pt) + (pt == 102 ? " H264/90000\r\n" : " VP8/90000\r\n");
      sdp += "a=rtcp-fb:" + std::to_string(pt) + " nack\r\na=fmtp:" + std::to_string(pt) +
             " level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f\r\n";
    }
  }
  sdp += "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=sctp-port:5000\r\n";
  return sdp;
}

void BM_BrowserOfferCheck(benchmark::State& state) {
  const std::string sdp = browserOffer();
  for (auto _ : state) checkOffer(sdp);
  state.counters["offer_bytes"] = static_cast<double>(sdp.size());
}
BENCHMARK(BM_BrowserOfferCheck);

void BM_ControlChatMessage(benchmark::State& state) {
  std::string body(400, 'a');
  // One character in two bytes: the body is 402 bytes long but 401 characters.
  body += "\xC3\xA9";
  const std::string text = chatMessage("Guest", body);
  for (auto _ : state) benchmark::DoNotOptimize(parseControl(text));
}
BENCHMARK(BM_ControlChatMessage);

void BM_KeptCertificateLoad(benchmark::State& state) {
  QTemporaryDir dir;
  CertPair pair;
  // Run once untimed on the empty folder, so that the timed calls find its files there.
  ensureCertificate(dir.path(), {"192.168.1.20"}, pair, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(ensureCertificate(dir.path(), {"192.168.1.20"}, pair, nullptr));
}
BENCHMARK(BM_KeptCertificateLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the benchmarks run, as pump() and the sockets depend on it.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
