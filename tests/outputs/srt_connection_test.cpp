#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "build_dirs.h"
#include "outputs/srt/srt_connection.h"
#include "session_helpers.h"

using brv::enc::SrtParams;
using brv::srt::Api;
using brv::srt::Connection;

namespace {

// A libsrt stand-in that records what it is asked.
struct Recorder {
  std::vector<int> sends;
  std::map<int, std::vector<int>> intOptions;  // option -> values set
  std::vector<int> optionOrder;
  int lastError = 0;
};
Recorder rec;

Api fakeApi() {
  rec = Recorder{};
  Api a;
  a.available = true;
  a.path = "fake";
  a.createSocket = [] { return 7; };
  a.setsockflag = [](SRTSOCKET, SRT_SOCKOPT opt, const void* v, int len) {
    rec.optionOrder.push_back(opt);
    if (len == sizeof(int)) rec.intOptions[opt].push_back(*static_cast<const int*>(v));
    return 0;
  };
  a.connect = [](SRTSOCKET, const sockaddr*, int) { return 0; };
  a.bind = [](SRTSOCKET, const sockaddr*, int) { return 0; };
  a.listen = [](SRTSOCKET, int) { return 0; };
  a.accept = [](SRTSOCKET, sockaddr*, int*) { return SRTSOCKET(-1); };
  a.getlasterror = [](int*) { return rec.lastError; };
  a.send = [](SRTSOCKET, const char*, int n) {
    rec.sends.push_back(n);
    return n;
  };
  a.recv = [](SRTSOCKET, char*, int) { return -1; };
  a.close = [](SRTSOCKET) { return 0; };
  a.getlasterrorStr = [] { return "fake error"; };
  return a;
}

const Api& real() {
  static const Api a = brv::srt::load({"libsrt.so.1.5", "libsrt-gnutls.so.1.5"});
  return a;
}

// A UDP port on the loopback that nothing holds now, as the kernel hands
// one out: ports counted from a base could be held by another test's
// process, and a caller knocking there is never answered.
int freePort() {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  if (s >= 0) ::close(s);
  return port;
}

}  // namespace

// The libsrt files mapped into this process.
std::set<std::string> mappedLibsrt() {
  std::set<std::string> out;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.find('/');
    if (slash != std::string::npos && line.find("/libsrt", slash) != std::string::npos) out.insert(line.substr(slash));
  }
  return out;
}

TEST(SrtLibrary, TheFlavourAlreadyMappedIsUsedAndNoOtherLoaded) {
  // libavformat links one flavour of libsrt; with both installed, loading
  // the other would put two copies of one C++ library in the process.
  const std::set<std::string> before = mappedLibsrt();
  const Api& process = brv::srt::api();
  const Api both = brv::srt::load({"libsrt.so.1.5", "libsrt-gnutls.so.1.5"});
  const Api reversed = brv::srt::load({"libsrt-gnutls.so.1.5", "libsrt.so.1.5"});
  const std::set<std::string> after = mappedLibsrt();
  if (after.empty()) GTEST_SKIP() << "libsrt missing";
  EXPECT_EQ(after.size(), 1u) << *after.begin() << " and " << *after.rbegin();
  if (!before.empty()) {
    EXPECT_EQ(before, after);
    EXPECT_EQ(both.path, reversed.path) << "the mapped flavour wins whatever the order";
  }
  EXPECT_TRUE(process.available);
  EXPECT_EQ(both.path, process.path);
}

TEST(SrtLibrary, FirstLoadableCandidateDecides) {
  const std::string stubPath = std::string(BRV_BINARY_DIR) + "/" BRV_SRT_STUB_NAME;
  const Api stub = brv::srt::load({stubPath, "/nonexistent/libsrt.so"});
  EXPECT_EQ(stub.path, stubPath);
  EXPECT_FALSE(stub.available) << "a library without srt_accept is unusable";
  const Api none = brv::srt::load({"/nonexistent/libsrt.so"});
  EXPECT_EQ(none.path, "");
  EXPECT_FALSE(none.available);

  Connection c(&none);
  std::string error;
  EXPECT_FALSE(c.open({}, {}, &error, false));
  EXPECT_EQ(error, "libsrt is not available");
  EXPECT_FALSE(c.send(reinterpret_cast<const std::uint8_t*>("x"), 1));
  std::uint8_t buf[4];
  EXPECT_EQ(c.recv(buf, 4), -1);
}

// Threads of this process, as the kernel lists them.
int threadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

int threadsBeforeSrt = 0;

// Runs at exit after the library's cleanup (registered before the first
// start): a thread of libsrt still running here would go on freeing sockets
// while the process's static objects are destroyed.
void exitWithSrtThreadsCounted() {
  // A joined thread can stay listed for a moment.
  for (int i = 0; i < 200 && threadCount() > threadsBeforeSrt; ++i) ::usleep(10'000);
  ::_exit(threadCount() > threadsBeforeSrt ? 3 : 0);
}

TEST(SrtLibrary, ItsThreadsEndBeforeTheProcessTearsDown) {
  if (qEnvironmentVariableIsSet("BRV_SRT_EXIT_CHILD")) {
    // The child: start the library twice (the library's own teardown at
    // exit cleans up one start only), leave a closed listener for its
    // collector, and exit as a program does.
    threadsBeforeSrt = threadCount();
    std::atexit(exitWithSrtThreadsCounted);
    brv::srt::load({"libsrt.so.1.5", "libsrt-gnutls.so.1.5"});
    const Api a = brv::srt::load({"libsrt.so.1.5", "libsrt-gnutls.so.1.5"});
    if (!a.available) ::_exit(77);
    const SRTSOCKET s = a.createSocket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    a.listen(s, 1);
    a.close(s);
    std::exit(0);
  }
  if (!real().available) GTEST_SKIP() << "libsrt missing";
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("BRV_SRT_EXIT_CHILD", "1");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=SrtLibrary.ItsThreadsEndBeforeTheProcessTearsDown"});
  ASSERT_TRUE(child.waitForFinished(60'000));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << "3: libsrt's threads were still running at exit";
}

TEST(SrtConnection, SocketOptionsAndPayloads) {
  struct Case {
    int latency, keyLength;
    std::string passphrase;
    int wantLatency, wantKey;  // wantKey 0: not set
  } cases[] = {{0, 32, "", 20, 0}, {10, 16, "", 20, 0}, {120, 16, "pass-phrase", 120, 16},
               {120, 0, "pass-phrase", 120, 32}, {120, 20, "pass-phrase", 120, 32}, {120, 24, "pass-phrase", 120, 24}};
  for (const auto& c : cases) {
    const Api a = fakeApi();
    Connection conn(&a);
    SrtParams p;
    p.latencyMs = c.latency;
    p.keyLength = c.keyLength;
    p.passphrase = c.passphrase;
    std::string error;
    ASSERT_TRUE(conn.open(p, {}, &error, false)) << error;
    EXPECT_EQ(rec.intOptions[SRTO_LATENCY], std::vector<int>{c.wantLatency});
    EXPECT_EQ(rec.intOptions[SRTO_PAYLOADSIZE], std::vector<int>{1316});
    if (c.wantKey)
      EXPECT_EQ(rec.intOptions[SRTO_PBKEYLEN], std::vector<int>{c.wantKey});
    else
      EXPECT_EQ(rec.intOptions.count(SRTO_PBKEYLEN), 0u);
  }
  const Api a = fakeApi();
  Connection conn(&a);
  std::string error;
  ASSERT_TRUE(conn.open({}, {}, &error, false));
  std::vector<std::uint8_t> data(3000, 0x47);
  EXPECT_TRUE(conn.send(data.data(), 3000));
  EXPECT_EQ(rec.sends, (std::vector<int>{1316, 1316, 368}));
  EXPECT_TRUE(conn.send(data.data(), 0));

  // A receive time-out is "nothing yet", for blocking (6003) and
  // non-blocking (6002) sockets; anything else is an error.
  std::uint8_t buf[16];
  for (auto [code, want] : std::vector<std::pair<int, int>>{{6003, 0}, {6002, 0}, {2001, -1}}) {
    rec.lastError = code;
    EXPECT_EQ(conn.recv(buf, 16), want) << code;
  }
  EXPECT_EQ(conn.error, "fake error");

  // Unresolvable host: no socket made.
  SrtParams bad;
  bad.host = "no-such-host.invalid";
  EXPECT_FALSE(conn.open(bad, {}, &error, false));
  EXPECT_EQ(error, "Unable to resolve no-such-host.invalid");
  EXPECT_EQ(conn.dataSocket, -1);
}

TEST(SrtConnection, CancelledListenerHoldsNoSockets) {
  if (!real().available) GTEST_SKIP() << "libsrt missing";
  Connection c(&real());
  SrtParams p;
  p.mode = "listener";
  p.port = freePort();
  std::atomic<int> polls{0};
  std::string error;
  EXPECT_FALSE(c.open(p, [&] { return ++polls > 2; }, &error, true));
  EXPECT_EQ(error, "Stopped");
  EXPECT_EQ(c.dataSocket, -1);
  EXPECT_EQ(c.listenSocket, -1);
}

TEST(SrtConnection, CallerAndListenerOnLoopback) {
  if (!real().available) GTEST_SKIP() << "libsrt missing";
  for (const std::string pass : {"", "loopback-pass-1"}) {
    const int port = freePort();
    SrtParams lp;
    lp.mode = "listener";
    lp.host = "127.0.0.1";
    lp.port = port;
    lp.passphrase = pass;
    Connection listener(&real());
    std::string lerr;
    std::atomic<bool> accepted{false}, stop{false};
    std::thread t([&] { accepted = listener.open(lp, [&] { return stop.load(); }, &lerr, true); });

    SrtParams cp;
    cp.mode = "Listener";  // capitalised: a caller
    cp.port = port;        // empty host: 127.0.0.1
    cp.passphrase = pass;
    Connection caller(&real());
    std::string cerr;
    // The listener thread may not have bound its socket yet when the caller
    // first knocks, and on a busy machine a handshake can time out; the
    // caller tries again while the listener still waits.
    bool connected = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (!connected && std::chrono::steady_clock::now() < until) {
      connected = caller.open(cp, {}, &cerr, false);
      if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!connected) stop = true;
    t.join();
    ASSERT_TRUE(connected) << cerr << "; listener: " << lerr;
    ASSERT_TRUE(accepted) << lerr;
    EXPECT_GE(listener.listenSocket, 0);

    std::vector<std::uint8_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(caller.send(data.data(), 3000));
    std::vector<int> sizes;
    std::vector<std::uint8_t> got;
    std::uint8_t buf[1500];
    while (got.size() < 3000) {
      const int n = listener.recv(buf, sizeof buf);
      ASSERT_GT(n, 0) << listener.error;
      sizes.push_back(n);
      got.insert(got.end(), buf, buf + n);
    }
    EXPECT_EQ(sizes, (std::vector<int>{1316, 1316, 368}));
    EXPECT_EQ(got, data);
    Connection::Stats st;
    EXPECT_TRUE(caller.stats(&st));
    EXPECT_GE(st.bytes, 3000);
    // Nothing more arrives: the 500 ms receive time-out gives 0, not -1.
    EXPECT_EQ(listener.recv(buf, sizeof buf), 0) << listener.error;
  }
}

TEST(SrtConnection, WrongPassphraseIsRefused) {
  if (!real().available) GTEST_SKIP() << "libsrt missing";
  const int port = freePort();
  SrtParams lp;
  lp.mode = "listener";
  lp.host = "127.0.0.1";
  lp.port = port;
  lp.passphrase = "the-right-phrase";
  Connection listener(&real());
  std::string lerr;
  std::atomic<bool> stop{false};
  std::thread t([&] { listener.open(lp, [&] { return stop.load(); }, &lerr, true); });
  SrtParams cp;
  cp.port = port;
  cp.passphrase = "the-wrong-phrase";
  Connection caller(&real());
  std::string cerr;
  EXPECT_FALSE(caller.open(cp, {}, &cerr, false));
  EXPECT_EQ(cerr.rfind("SRT connection to 127.0.0.1:" + std::to_string(port) + " failed: ", 0), 0u) << cerr;
  EXPECT_EQ(cerr.find("the-wrong-phrase"), std::string::npos);
  stop = true;
  t.join();
}

TEST(SrtConnection, RendezvousBindsTheSamePortOnEveryAddress) {
  // Both ends of a rendezvous use one port number, so two ends cannot meet
  // on one host: what is handed to libsrt is checked here.
  static sockaddr_in local{}, remote{};
  Api a = fakeApi();
  a.rendezvous = [](SRTSOCKET, const sockaddr* l, int, const sockaddr* r, int) {
    local = *reinterpret_cast<const sockaddr_in*>(l);
    remote = *reinterpret_cast<const sockaddr_in*>(r);
    return 0;
  };
  Connection c(&a);
  SrtParams p;
  p.mode = "rendezvous";
  p.host = "127.0.0.2";
  p.port = 4242;
  std::string error;
  ASSERT_TRUE(c.open(p, {}, &error, false)) << error;
  EXPECT_EQ(rec.intOptions.count(SRTO_RENDEZVOUS), 0u);  // a bool option
  EXPECT_NE(std::find(rec.optionOrder.begin(), rec.optionOrder.end(), SRTO_RENDEZVOUS), rec.optionOrder.end());
  EXPECT_EQ(ntohs(local.sin_port), 4242);
  EXPECT_EQ(local.sin_addr.s_addr, htonl(INADDR_ANY));
  EXPECT_EQ(ntohs(remote.sin_port), 4242);
  EXPECT_EQ(remote.sin_addr.s_addr, htonl(0x7f000002));

  a.rendezvous = nullptr;
  Connection without(&a);
  EXPECT_FALSE(without.open(p, {}, &error, false));
  EXPECT_EQ(error, "SRT rendezvous failed: fake error");
  EXPECT_EQ(without.dataSocket, -1);
}
