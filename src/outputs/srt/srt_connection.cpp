/*
 * Opens one SRT link through a table of libsrt functions, then sends, receives or reads statistics
 * over it. open() resolves the address, makes a socket and sets its options before it listens,
 * meets or calls the other end, and leaves the live socket in dataSocket, which the other methods
 * test before use. A listener also keeps listenSocket until close(). Failures of open() are
 * described in the caller's string, those of sending and receiving in the `error` field.
 */
#include "outputs/srt/srt_connection.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "outputs/srt/srt_ffmpeg.h"

namespace brv::srt {

namespace {

// SRT_EASYNCRCV: nothing to accept or receive yet; SRT_ETIMEOUT: a blocking
// call's time-out passed.
constexpr int kAsyncRcv = 6002;
constexpr int kTimeout = 6003;

// Looks up IPv4 only and keeps the first address found, so a name with only IPv6 addresses fails.
// The datagram hint fits SRT, which runs over UDP.
bool resolve(const std::string& host, int port, sockaddr_storage* out, socklen_t* length) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res) return false;
  std::memcpy(out, res->ai_addr, res->ai_addrlen);
  *length = res->ai_addrlen;
  freeaddrinfo(res);
  return true;
}

}  // namespace

Connection::Connection(const Api* lib) : lib_(lib ? *lib : api()) {}

Connection::~Connection() { close(); }

// Must run before bind or connect, since libsrt fixes options such as the latency and the
// passphrase when the connection is made. It reads `receiver`, so open() sets that first.
void Connection::prepare(int s, const enc::SrtParams& p) const {
  auto setInt = [&](SRT_SOCKOPT opt, int v) { lib_.setsockflag(s, opt, &v, sizeof v); };
  auto setBool = [&](SRT_SOCKOPT opt, bool v) { lib_.setsockflag(s, opt, &v, sizeof v); };
  setInt(SRTO_TRANSTYPE, SRTT_LIVE);
  if (receiver)
    setInt(SRTO_RCVTIMEO, 500);
  else
    setBool(SRTO_SENDER, true);
  setInt(SRTO_LATENCY, std::max(p.latencyMs, kMinLatencyMs));
  setInt(SRTO_PAYLOADSIZE, kPayload);
  setInt(SRTO_CONNTIMEO, 3000);
  setBool(SRTO_REUSEADDR, true);
  setInt(SRTO_SNDTIMEO, 2000);
  if (!p.passphrase.empty()) {
    lib_.setsockflag(s, SRTO_PASSPHRASE, p.passphrase.data(), static_cast<int>(p.passphrase.size()));
    // Lengths other than 16 and 24, such as 0, become 32 bytes.
    setInt(SRTO_PBKEYLEN, p.keyLength == 16 || p.keyLength == 24 ? p.keyLength : 32);
  }
  if (!p.streamId.empty())
    lib_.setsockflag(s, SRTO_STREAMID, p.streamId.data(), static_cast<int>(p.streamId.size()));
}

bool Connection::open(const enc::SrtParams& p, const std::function<bool()>& cancelled, std::string* err,
                      bool asReceiver) {
  if (!lib_.available) {
    *err = "libsrt is not available";
    return false;
  }
  close();
  receiver = asReceiver;
  const bool listener = p.mode == "listener";
  // With no host, a listener takes calls on every IPv4 interface and the other modes aim at this
  // machine.
  const std::string host = !p.host.empty() ? p.host : listener ? "0.0.0.0" : "127.0.0.1";
  sockaddr_storage addr{};
  socklen_t addrLen = 0;
  if (!resolve(host, p.port, &addr, &addrLen)) {
    *err = "Unable to resolve " + host;
    return false;
  }
  const auto* sa = reinterpret_cast<const sockaddr*>(&addr);
  auto fail = [&](const std::string& text) {
    *err = text;
    close();
    return false;
  };

  if (listener) {
    listenSocket = lib_.createSocket();
    if (listenSocket < 0) {
      listenSocket = -1;
      *err = lib_.lastError();
      return false;
    }
    prepare(listenSocket, p);
    // accept() then returns at once instead of blocking, so the loop can ask `cancelled` about
    // every 50 milliseconds.
    const bool off = false;
    lib_.setsockflag(listenSocket, SRTO_RCVSYN, &off, sizeof off);
    if (lib_.bind(listenSocket, sa, static_cast<int>(addrLen)) != 0) return fail("SRT bind failed: " + lib_.lastError());
    if (lib_.listen(listenSocket, 1) != 0) return fail("SRT listen failed: " + lib_.lastError());
    for (;;) {
      if (cancelled && cancelled()) return fail("Stopped");
      sockaddr_storage peer{};
      int peerLen = 128;
      const int s = lib_.accept(listenSocket, reinterpret_cast<sockaddr*>(&peer), &peerLen);
      if (s >= 0) {
        dataSocket = s;
        // The accepted socket takes over the listener's non-blocking receive mode, so for a
        // receiver blocking calls and the receive time-out are set again on it.
        const bool on = true;
        lib_.setsockflag(s, SRTO_SNDSYN, &on, sizeof on);
        if (receiver) {
          lib_.setsockflag(s, SRTO_RCVSYN, &on, sizeof on);
          const int timeout = 500;
          lib_.setsockflag(s, SRTO_RCVTIMEO, &timeout, sizeof timeout);
        }
        return true;
      }
      if (lib_.getlasterror && lib_.getlasterror(nullptr) != kAsyncRcv)
        return fail("SRT accept failed: " + lib_.lastError());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  dataSocket = lib_.createSocket();
  if (dataSocket < 0) {
    dataSocket = -1;
    *err = lib_.lastError();
    return false;
  }
  prepare(dataSocket, p);
  if (p.mode == "rendezvous") {
    const bool on = true;
    lib_.setsockflag(dataSocket, SRTO_RENDEZVOUS, &on, sizeof on);
    sockaddr_storage local{};
    socklen_t localLen = 0;
    // Both ends of a rendezvous bind and call each other; the local side uses the same port number
    // as the remote one.
    if (resolve("0.0.0.0", p.port, &local, &localLen) && lib_.rendezvous &&
        lib_.rendezvous(dataSocket, reinterpret_cast<const sockaddr*>(&local), static_cast<int>(localLen), sa,
                        static_cast<int>(addrLen)) == 0)
      return true;
    return fail("SRT rendezvous failed: " + lib_.lastError());
  }
  // `cancelled` is not asked here: the three-second connection time-out from prepare() bounds a
  // caller's wait.
  if (lib_.connect(dataSocket, sa, static_cast<int>(addrLen)) == 0) return true;
  return fail("SRT connection to " + host + ":" + std::to_string(p.port) + " failed: " + lib_.lastError());
}

void Connection::close() {
  if (!lib_.available) return;
  if (dataSocket >= 0) lib_.close(dataSocket);
  if (listenSocket >= 0) lib_.close(listenSocket);
  // Back to -1, so a second close() or the destructor finds nothing to close.
  dataSocket = -1;
  listenSocket = -1;
}

bool Connection::send(const std::uint8_t* data, int length) {
  if (dataSocket < 0 || !lib_.available) return false;
  // Cuts the data to the live payload: 3000 bytes go out as 1316, 1316 and 368. When a later piece
  // fails, the earlier ones have already been handed over.
  for (int at = 0; at < length;) {
    const int chunk = std::min(kPayload, length - at);
    if (lib_.send(dataSocket, reinterpret_cast<const char*>(data + at), chunk) < 0) {
      error = lib_.lastError();
      return false;
    }
    at += chunk;
  }
  return true;
}

int Connection::recv(std::uint8_t* buffer, int capacity) {
  if (dataSocket < 0 || !lib_.available || !lib_.recv) return -1;
  const int n = lib_.recv(dataSocket, reinterpret_cast<char*>(buffer), capacity);
  if (n >= 0) return n;
  // A blocking socket reports its receive time-out as SRT_ETIMEOUT, a
  // non-blocking one as SRT_EASYNCRCV: neither is a failure.
  const int code = lib_.getlasterror ? lib_.getlasterror(nullptr) : 0;
  if (code == kAsyncRcv || code == kTimeout) return 0;
  error = lib_.lastError();
  return -1;
}

bool Connection::stats(Stats* out) const {
  if (dataSocket < 0 || !lib_.available || !lib_.bstats) return false;
  SRT_TRACEBSTATS s{};
  if (lib_.bstats(dataSocket, &s, 0) != 0) return false;
  double divisor = 0;
  if (receiver) {
    out->bytes = static_cast<std::int64_t>(s.byteRecvTotal);
    out->mbps = s.mbpsRecvRate;
    // Received packets leave out the lost ones, so both are added: 990 received and 10 lost give 1
    // percent.
    divisor = static_cast<double>(s.pktRecvTotal) + s.pktRcvLossTotal;
    out->lossPercent = divisor < 1 ? 0 : s.pktRcvLossTotal * 100.0 / divisor;
  } else {
    out->bytes = static_cast<std::int64_t>(s.byteSentTotal);
    out->mbps = s.mbpsSendRate;
    // Lost packets are already among those sent, so the sent total alone divides: 10 lost of 1000
    // sent give 1 percent. Below one packet the answer is 0, which avoids a division by zero.
    divisor = static_cast<double>(s.pktSentTotal);
    out->lossPercent = divisor < 1 ? 0 : s.pktSndLossTotal * 100.0 / divisor;
  }
  out->rttMs = s.msRTT;
  return true;
}

}  // namespace brv::srt
