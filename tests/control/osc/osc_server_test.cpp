#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "app/call_turns.h"
#include "app/door_wait.h"
#include "app/preset_document.h"
#include "app/presets.h"
#include "app/registries/door_states.h"
#include "build_dirs.h"
#include "control/osc/osc_fixture.h"
#include "engine/catalog/function_catalog.h"
#include "held_checkpoints.h"
#include "net/limits.h"

namespace brv::test {
namespace {

using osc::Arg;
using osc::Message;

FunctionDef probe(const std::string& name, FunctionHandler handler) {
  FunctionDef def;
  def.name = name;
  def.owner = "test";
  def.handler = std::move(handler);
  return def;
}

// A function that records the Value of each call, and the message that
// calls it with `value`.
std::function<Message(const std::string&)> recordingProbe(const std::string& name,
                                                          std::vector<std::string>& values) {
  registerFunctions(
      "Test", {probe(name, [&values](Engine&, const CallArgs& a) { values.push_back(a.value); })});
  return [name](const std::string& value) {
    return Message{"/brv/function/" + name, {Arg::string("value=" + value)}};
  };
}

class OscServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProduction();
    addInput("k1", "Cam");
    addInput("k2", "Mic");
  }
};

TEST_F(OscServerTest, PingIsAnsweredFromTheListeningPort) {
  OscFixture f;
  ASSERT_EQ(f.server->status().toStdString(),
            "Listening on UDP port " + std::to_string(f.port) + " \u00b7 0 received \u00b7 0 sent");
  OscClient client;
  client.send(Message{"/brv/ping", {}}, f.port);
  ASSERT_TRUE(client.waitForAddress("/brv/pong"));
  EXPECT_EQ(client.got[0].senderPort(), f.port);
  EXPECT_EQ(client.messages("/brv/pong"),
            (std::vector<Message>{Message{"/brv/pong", {Arg::string("Brivane")}}}));
  EXPECT_EQ(f.server->received, 1u);
  // The pong is counted; the state feedback a slow machine sends the
  // sender meanwhile is counted too, so the count is at least one.
  EXPECT_GE(f.server->sent, 1u);
  ASSERT_TRUE(f.server->lastSender);
  EXPECT_EQ(f.server->lastSender->port, client.port());
}

// A function called over OSC that changes nothing says so to its sender in
// the words TCP and HTTP answer: a Value that does not read as a number is
// refused, and a call that matched nothing, or a switch of OSC's own that
// finds its state, is told as such.
TEST_F(OscServerTest, AFunctionThatChangedNothingSaysSo) {
  OscFixture f;
  registerFunctions("Test", {probe("OscNothingProbe", [](Engine& e, const CallArgs&) {
                      e.functions().setNothingMatched("Nothing changed: the probe has nothing");
                    })});
  const auto volume = [] { return std::as_const(Store::get()).input("k1")->audio.volume; };
  const double before = volume();
  OscClient client;
  f.server->dispatch("/brv/function/SetVolume", {Arg::string("k1"), Arg::string("abc")},
                     QHostAddress::LocalHost, client.port());
  f.server->dispatch("/brv/function/OscNothingProbe", {}, QHostAddress::LocalHost, client.port());
  // OSC's own switches, asked for what holds already, say so the same way.
  f.server->dispatch("/brv/ftb", {Arg::integer(0)}, QHostAddress::LocalHost, client.port());
  ASSERT_TRUE(waitFor([&] { return client.messages("/brv/error").size() >= 3; }));
  const std::vector<std::string> told = {
      "/brv/function/SetVolume Value is not a number: abc",
      "/brv/function/OscNothingProbe Nothing changed: the probe has nothing",
      "/brv/ftb Nothing changed: the Output is not faded to black"};
  EXPECT_EQ(client.errors(), told);
  EXPECT_EQ(volume(), before);
}

// A text for a number is answered /brv/error to its sender, changing
// nothing, where the volume's function would keep the level without a word
// and a mute or fade to black would read it as off; a number after it is
// taken and not answered. Only the error and the pong are counted: state
// feedback after the volume change may come between them.
TEST_F(OscServerTest, ATextForANumberIsAnsweredAnError) {
  OscFixture f;
  const auto volume = [] { return std::as_const(Store::get()).input("k1")->audio.volume; };
  const double before = volume();
  OscClient client;
  client.send(Message{"/brv/input/1/volume", {Arg::string("abc")}}, f.port);
  client.send(Message{"/brv/input/1/mute", {Arg::string("abc")}}, f.port);
  client.send(Message{"/brv/ftb", {Arg::string("abc")}}, f.port);
  ASSERT_TRUE(waitFor([&] { return client.messages("/brv/error").size() >= 3; }));
  const std::vector<std::string> told = {
      "/brv/input/1/volume Volume must be a number, not \"abc\"",
      "/brv/input/1/mute Mute must be a number, on or off, not \"abc\"",
      "/brv/ftb Fade to black must be a number, on or off, not \"abc\""};
  EXPECT_EQ(client.errors(), told);
  EXPECT_EQ(volume(), before);
  EXPECT_FALSE(std::as_const(Store::get()).input("k1")->audio.muted);
  EXPECT_FALSE(Store::get().production.fadeToBlack);
  client.send(Message{"/brv/input/1/volume", {Arg::real(0.25f)}}, f.port);
  client.send(Message{"/brv/ping", {}}, f.port);
  ASSERT_TRUE(client.waitForAddress("/brv/pong"));
  EXPECT_EQ(volume(), 25);
  EXPECT_EQ(client.messages("/brv/error").size(), 3u);
  EXPECT_EQ(client.messages("/brv/pong").size(), 1u);
}

TEST_F(OscServerTest, HostileDatagramsGetTheirErrorsAndTheServerKeepsAnswering) {
  OscFixture f;
  OscClient client;
  std::string nested = osc::encode({"/brv/ping", {}});
  for (int k = 0; k < 10; ++k) nested = osc::encodeBundle(1, {nested});
  std::string random(65507, '\0');
  std::uint32_t x = 12345;
  for (char& c : random) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  random[0] = '#';
  const std::string packets[] = {
      std::string("/brv/ping\0\0\0,s\0\0ab", 18),          // string without its NUL
      std::string("/brv/ping\0\0\0,b\0\0\xff\xff\xff\xff", 20),
      std::string("/brv/ping\0\0\0,b\0\0\x80\0\0\0", 20),
      nested,
      random,
  };
  for (const auto& p : packets) client.send(p, f.port);
  client.send(Message{"/brv/*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", {}}, f.port);
  client.send(Message{"/brv/ping", {}}, f.port);
  ASSERT_TRUE(client.waitForAddress("/brv/pong"));
  EXPECT_TRUE(f.hasError("Malformed packet: truncated arguments"));
  EXPECT_TRUE(f.hasError("Malformed packet: bundles nested too deep"));
  EXPECT_TRUE(f.hasError("Malformed packet: size is not a multiple of 4"));
  EXPECT_TRUE(f.hasError("Pattern matches no address"));
  bool sizeDetail = false;
  for (const auto& e : f.server->log) sizeDetail = sizeDetail || e.address == "(65507 bytes)";
  EXPECT_TRUE(sizeDetail);
}

TEST_F(OscServerTest, TimedMessagesAreHeldUpToTheCap) {
  OscFixture f;
  const std::int64_t now = 1700000000000;
  f.server->setClock([now] { return now; });
  std::vector<std::string> later;
  for (int k = 0; k < 2000; ++k) later.push_back(osc::encode({"/brv/nothing", {}}));
  f.server->receive(QByteArray::fromStdString(osc::encodeBundle(osc::timetagFromMs(now + 1800000.0), later)),
                    QHostAddress::LocalHost, 9);
  EXPECT_EQ(f.server->held, OscServer::kMaxHeld);
  EXPECT_EQ(f.server->received, 2000u);
  EXPECT_TRUE(f.hasError("Too many timed messages waiting (at most 1000)"));
  // An hour or more ahead (tomorrow, or just past the limit): neither run at
  // once nor held.
  for (const double due : {double(now + 86400000), double(now + OscServer::kHoldLimitMs + 1)}) {
    f.server->receive(
        QByteArray::fromStdString(osc::encodeBundle(osc::timetagFromMs(due), {osc::encode({"/brv/bogus", {}})})),
        QHostAddress::LocalHost, 9);
    EXPECT_FALSE(f.hasError("Unknown address")) << "ran at once";
    EXPECT_TRUE(f.hasError("Time tag an hour or more ahead: not run"));
    EXPECT_EQ(f.server->held, OscServer::kMaxHeld);
  }
}

// The server's clock stands still: the message is due 150 ms after the
// time it reads, however late the datagram is read, so it is held and runs
// no sooner than that after it arrived.
TEST_F(OscServerTest, ATimedMessageRunsWhenDueAndIsLoggedTwice) {
  OscFixture f;
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  f.server->setClock([now] { return now; });
  OscClient client;
  QElapsedTimer sent;
  sent.start();
  client.send(
      osc::encodeBundle(osc::timetagFromMs(double(now) + 150), {osc::encode({"/brv/ping", {}})}),
      f.port);
  ASSERT_TRUE(client.waitForAddress("/brv/pong"));
  EXPECT_GE(sent.elapsed(), 145) << "run before it was due";
  // Logged when it was held and again when it ran.
  EXPECT_EQ(f.entries('<'), (std::vector<std::string>{"/brv/ping ,", "/brv/ping ,"}));
  EXPECT_EQ(f.server->held, 0);
}

TEST_F(OscServerTest, LanRuleDropsOutsidePeersAndLogsOnceAMinute) {
  OscFixture f;
  std::int64_t now = 1000;
  f.server->setClock([&] { return now; });
  WarningCapture warnings;
  const QByteArray ping = QByteArray::fromStdString(osc::encode({"/brv/ping", {}}));
  for (int k = 0; k < 5; ++k) f.server->receive(ping, QHostAddress("8.8.8.8"), 4000);
  EXPECT_EQ(f.server->received, 0u);
  EXPECT_EQ(f.server->refused, 5u);
  EXPECT_EQ(warnings.warnings().size(), 1);
  now += 61000;
  f.server->receive(ping, QHostAddress("8.8.8.8"), 4000);
  EXPECT_EQ(warnings.warnings().size(), 2);
  EXPECT_TRUE(f.server->admit(QHostAddress("192.168.1.20")));
  EXPECT_TRUE(f.server->admit(QHostAddress("::ffff:10.0.0.1")));
  Store::get().settings.web.lanOnly = false;
  EXPECT_TRUE(f.server->admit(QHostAddress("8.8.8.8")));
}

TEST_F(OscServerTest, FloodsWriteOneWarningPerSenderAMinute) {
  OscFixture f;
  std::int64_t now = 1700000000000;
  f.server->setClock([&] { return now; });
  WarningCapture warnings;
  // 2,000 bundles, each held half an hour: the second thousand is dropped.
  const QByteArray held = QByteArray::fromStdString(osc::encodeBundle(
      osc::timetagFromMs(double(now) + 1800000.0), {osc::encode({"/brv/nothing", {}})}));
  for (int k = 0; k < 2000; ++k) f.server->receive(held, QHostAddress::LocalHost, 9000 + k % 7);
  EXPECT_EQ(f.server->held, OscServer::kMaxHeld);
  ASSERT_EQ(warnings.warnings().size(), 1) << warnings.warnings().join('\n').toStdString();
  EXPECT_TRUE(warnings.warnings()[0].startsWith("OSC: 1 timed message from 127.0.0.1:"))
      << warnings.warnings()[0].toStdString();
  // Refusals of a peer outside the network: one line, and one for another peer.
  const QByteArray ping = QByteArray::fromStdString(osc::encode({"/brv/ping", {}}));
  for (int k = 0; k < 50; ++k) f.server->receive(ping, QHostAddress("8.8.8.8"), 9001 + k);
  for (int k = 0; k < 50; ++k) f.server->receive(ping, QHostAddress("8.8.4.4"), 9001);
  EXPECT_EQ(warnings.warnings().size(), 3) << warnings.warnings().join('\n').toStdString();
  // A minute on, the next line counts what was held back.
  now += 60000;
  f.server->receive(held, QHostAddress::LocalHost, 9000);
  f.server->receive(held, QHostAddress::LocalHost, 9000);
  ASSERT_EQ(warnings.warnings().size(), 4) << warnings.warnings().join('\n').toStdString();
  EXPECT_TRUE(warnings.warnings()[3].startsWith("OSC: 1000 timed messages from 127.0.0.1:9000 dropped"))
      << warnings.warnings()[3].toStdString();
}

TEST_F(OscServerTest, HeldWarningsAreCountedWhenTheirMinuteEnds) {
  // One burst of drops and refusals, then silence: the minute's count is
  // logged when the minute ends, without waiting for a later drop.
  OscFixture f;
  std::int64_t now = 1700000000000;
  f.server->setClock([&] { return now; });
  WarningCapture warnings;
  const QByteArray held = QByteArray::fromStdString(osc::encodeBundle(
      osc::timetagFromMs(double(now) + 1800000.0), {osc::encode({"/brv/nothing", {}})}));
  for (int k = 0; k < OscServer::kMaxHeld + 5; ++k)
    f.server->receive(held, QHostAddress::LocalHost, 9000);
  const QByteArray ping = QByteArray::fromStdString(osc::encode({"/brv/ping", {}}));
  for (int k = 0; k < 50; ++k) f.server->receive(ping, QHostAddress("8.8.8.8"), 9001);
  ASSERT_EQ(warnings.warnings().size(), 2) << warnings.warnings().join('\n').toStdString();
  EXPECT_TRUE(f.server->heldWarnings.isActive());

  now += 59000;
  f.server->tellHeldWarnings();
  EXPECT_EQ(warnings.warnings().size(), 2);
  EXPECT_TRUE(f.server->heldWarnings.isActive());

  now += 1000;
  f.server->tellHeldWarnings();
  ASSERT_EQ(warnings.warnings().size(), 4) << warnings.warnings().join('\n').toStdString();
  EXPECT_TRUE(
      warnings.warnings()[2].startsWith("OSC: 4 timed messages from 127.0.0.1:9000 dropped"))
      << warnings.warnings()[2].toStdString();
  EXPECT_TRUE(warnings.warnings()[3].startsWith("OSC: 49 more datagrams from 8.8.8.8 dropped"))
      << warnings.warnings()[3].toStdString();
  EXPECT_FALSE(f.server->heldWarnings.isActive());

  // Told once: a quiet minute after it logs nothing more.
  now += 60000;
  f.server->tellHeldWarnings();
  EXPECT_EQ(warnings.warnings().size(), 4);
}

TEST_F(OscServerTest, SpoofedSubscribeFloodKeepsTheNewest32) {
  OscFixture f;
  for (int p = 0; p < 100; ++p) f.server->dispatch("/brv/subscribe", {}, QHostAddress::LocalHost, 20000 + p);
  ASSERT_EQ(f.server->subscribers.size(), OscServer::kMaxSubscribers);
  EXPECT_EQ(f.server->subscribers.begin()->port, 20068);
  f.server->dispatch("/brv/unsubscribe", {}, QHostAddress::LocalHost, 20099);
  f.server->dispatch("/brv/unsubscribe", {}, QHostAddress::LocalHost, 20001);
  EXPECT_EQ(f.server->subscribers.size(), 31u);
  // Each destination gets one dump a second, however often it asks.
  const std::uint64_t sentBefore = f.server->sent;
  f.server->dispatch("/brv/state", {}, QHostAddress::LocalHost, 20070);
  EXPECT_EQ(f.server->sent, sentBefore);
}

TEST_F(OscServerTest, RemoteOriginHiddenAndLocalOnlyFunctions) {
  OscFixture f;
  CallOrigin seen = CallOrigin::Local;
  registerFunctions("Test", {probe("OscOriginProbe", [&](Engine& e, const CallArgs&) { seen = e.functions().origin(); })});
  OscClient client;
  f.server->dispatch("/brv/function/OscOriginProbe", {}, QHostAddress::LocalHost, client.port());
  EXPECT_EQ(seen, CallOrigin::Remote);
  f.server->dispatch("/brv/function/__RemoteClick", {Arg::string("a|b")}, QHostAddress::LocalHost, client.port());
  f.server->dispatch("/brv/function/ScriptStartDynamic", {Arg::string("API.Function(\"Cut\")")},
                     QHostAddress::LocalHost, client.port());
  f.server->dispatch("/brv/bogus", {}, QHostAddress::LocalHost, 0);
  EXPECT_TRUE(f.hasError("Function not found: __RemoteClick"));
  EXPECT_TRUE(f.hasError("Function not available with enhanced security enabled"));
  ASSERT_TRUE(waitFor([&] { return client.messages("/brv/error").size() == 2; }));
  const auto replies = client.messages("/brv/error");
  EXPECT_EQ(replies[0].args[0].s, "/brv/function/__RemoteClick");
  processPending();
  EXPECT_EQ(client.messages("/brv/error").size(), 2u);  // no reply to port 0
}

// A surface sends from one port and takes its feedback on another: a
// fader move that took nothing is answered at both, and another machine's
// feedback port hears nothing of it.
TEST_F(OscServerTest, ARefusedFaderMoveIsToldWhereTheSurfaceListens) {
  OscFixture f;
  OscClient sender, listener;
  f.server->dispatch("/brv/subscribe", {}, QHostAddress::LocalHost, listener.port());
  f.server->subscribers.insert({QHostAddress("127.0.0.2"), listener.port()});
  f.server->dispatch("/brv/active", {Arg::string("1")}, QHostAddress::LocalHost, sender.port());
  f.server->dispatch("/brv/preview", {Arg::string("2")}, QHostAddress::LocalHost, sender.port());
  const auto pull = [&](float at) {
    f.server->dispatch("/brv/tbar", {Arg::real(at)}, QHostAddress::LocalHost, sender.port());
  };
  const auto errors = [](const OscClient& client) {
    std::vector<std::string> texts;
    for (const Message& m : client.messages())
      if (m.address == "/brv/error" && m.args.size() == 2)
        texts.push_back(m.args[0].s + " " + m.args[1].s);
    return texts;
  };
  pull(1);
  EXPECT_EQ(Store::get().production.active, "k2");
  pull(1);  // spent at its end: nothing is taken
  EXPECT_EQ(Store::get().production.active, "k2");
  const std::string refusal =
      "/brv/tbar The fader completed a transition at its end: bring it back to 0 before the next "
      "one";
  ASSERT_TRUE(waitFor([&] { return errors(listener).size() == 1 && errors(sender).size() == 1; }));
  EXPECT_EQ(errors(listener)[0], refusal);
  EXPECT_EQ(errors(sender)[0], refusal);
  for (const auto& e : f.server->log)
    EXPECT_FALSE(e.dir == '>' && e.peer.startsWith("127.0.0.2") && e.address == "/brv/error");
  // Back to 0 and pulled again, it takes, and nothing more is said.
  pull(0);
  pull(1);
  EXPECT_EQ(Store::get().production.active, "k1");
  processPending();
  EXPECT_EQ(errors(listener).size(), 1u);
  EXPECT_EQ(errors(sender).size(), 1u);
}

// A heavy call runs later, in its caller's turn: when it fails there, its
// caller is told all the same, where the surface listens too.
TEST_F(OscServerTest, AHeavyCallThatFailsInItsTurnIsAnswered) {
  OscFixture f;
  registerFunctions("Test", {probe("OscHeavyFailure", [](Engine&, const CallArgs&) {
                      throw ApiError("nothing was taken");
                    })});
  noteCallCpu("OscHeavyFailure", 1000);
  ASSERT_TRUE(isHeavyCall("OscHeavyFailure"));
  OscClient sender, listener;
  f.server->dispatch("/brv/subscribe", {}, QHostAddress::LocalHost, listener.port());
  f.server->dispatch("/brv/function/OscHeavyFailure", {}, QHostAddress::LocalHost, sender.port());
  const auto told = [](const OscClient& client) {
    for (const Message& m : client.messages())
      if (m.address == "/brv/error" && m.args.size() == 2 && m.args[1].s == "nothing was taken")
        return true;
    return false;
  };
  EXPECT_TRUE(waitFor([&] { return told(sender) && told(listener); }));
  EXPECT_TRUE(f.hasError("nothing was taken"));
}

TEST_F(OscServerTest, PatternsReachEveryInputButNeverTheFunctionCatalog) {
  OscFixture f;
  CallOrigin seen = CallOrigin::Local;
  int probes = 0;
  registerFunctions("Test", {probe("OscPatternProbe", [&](Engine& e, const CallArgs&) {
                              ++probes;
                              seen = e.functions().origin();
                            })});
  f.server->handle({"/brv/function/*", {Arg::string("x")}}, QHostAddress::LocalHost, 9);
  f.server->handle({"/brv/function/OscPattern*", {}}, QHostAddress::LocalHost, 9);
  EXPECT_EQ(probes, 0);
  EXPECT_TRUE(f.hasError("Pattern matches no address"));
  f.server->handle({"/brv/input/*/mute", {Arg::integer(1)}}, QHostAddress::LocalHost, 9);
  EXPECT_TRUE(Store::get().input("k1")->audio.muted);
  EXPECT_TRUE(Store::get().input("k2")->audio.muted);
}

// One datagram that fans out to thousands of calls makes at most its
// budget of them, a sender at most its budget a second, and the calls run
// in passes, the server answering in between.
TEST_F(OscServerTest, FanOutDatagramsKeepToTheirCallBudgets) {
  OscFixture f;
  std::int64_t now = 1'000'000;
  f.server->setClock([&] { return now; });
  int probes = 0;
  registerFunctions("Test", {probe("OscBudgetProbe", [&](Engine&, const CallArgs&) { ++probes; })});
  const auto datagram = [](int calls) {
    std::vector<std::string> elements;
    for (int i = 0; i < calls; ++i) elements.push_back(osc::encode({"/brv/function/OscBudgetProbe", {}}));
    return QByteArray::fromStdString(osc::encodeBundle(1, elements));
  };
  // The passes run a frame's share at a time: a loaded machine takes
  // longer over them.
  const int passes = 60000;
  f.server->receive(datagram(3000), QHostAddress("192.168.1.30"), 9);
  ASSERT_TRUE(waitFor([&] { return f.server->waitingCalls() == 0; }, passes));
  EXPECT_EQ(probes, OscServer::kMaxCallsPerDatagram);
  EXPECT_TRUE(f.hasError("Too many calls in one datagram (at most 1024)"));

  // Within one second the sender's budget runs out; the next second it has
  // its budget again, and another sender has its own throughout.
  probes = 0;
  for (int i = 0; i < 6; ++i) f.server->receive(datagram(1000), QHostAddress("192.168.1.30"), 9);
  ASSERT_TRUE(waitFor([&] { return f.server->waitingCalls() == 0; }, passes));
  EXPECT_EQ(probes, OscServer::kMaxCallsPerSecond - OscServer::kMaxCallsPerDatagram);
  EXPECT_TRUE(f.hasError("Too many calls this second (at most 4096)"));
  probes = 0;
  f.server->receive(datagram(10), QHostAddress("192.168.1.31"), 9);
  now += 1000;
  f.server->receive(datagram(10), QHostAddress("192.168.1.30"), 9);
  ASSERT_TRUE(waitFor([&] { return f.server->waitingCalls() == 0; }, passes));
  EXPECT_EQ(probes, 20);
}

// A sender's patterns keep to its budget a second call by call: a message
// that starts within the budget makes no more of its calls than are left.
TEST_F(OscServerTest, ASendersPatternsKeepToItsBudgetASecond) {
  for (int i = 3; i <= 7; ++i) addInput("k" + std::to_string(i), "In " + std::to_string(i));
  int calls = 0;
  OscFixture f;
  std::int64_t now = 1'000'000;
  f.server->setClock([&] { return now; });
  f.engine.functions().addObserver([&](const FunctionCall&) { ++calls; });
  // The GUI-wait bound's clock stands still: however long a loaded machine
  // takes over the passes, no datagram waits past it and is answered busy.
  f.server->setWaitClock([] { return std::int64_t{1'000'000'000}; });
  // 146 messages of 7 calls each: within a datagram's budget.
  const std::vector<std::string> elements(146,
                                          osc::encode({"/brv/input/*/mute", {Arg::integer(1)}}));
  const QByteArray datagram = QByteArray::fromStdString(osc::encodeBundle(1, elements));
  for (int i = 0; i < 5; ++i) f.server->receive(datagram, QHostAddress("192.168.1.30"), 9);
  ASSERT_TRUE(waitFor([&] { return f.server->waitingCalls() == 0; }, 30000));
  EXPECT_EQ(calls, OscServer::kMaxCallsPerSecond);
  EXPECT_TRUE(f.hasError("Too many calls this second (at most 4096)"));
}

// Senders gain nothing by their numbers: a frame runs at most its budget of
// calls over all of them, the rest wait for the frames after, and a second
// holds a few full state dumps however many destinations ask.
TEST_F(OscServerTest, AFramesWorkIsBoundedOverAllSenders) {
  OscFixture f;
  std::int64_t frameNs = 5'000'000'000;
  f.server->setFrameClock([&] { return frameNs; });
  int probes = 0;
  registerFunctions("Test", {probe("OscFrameProbe", [&](Engine&, const CallArgs&) { ++probes; })});
  const std::vector<std::string> four(4, osc::encode({"/brv/function/OscFrameProbe", {}}));
  const QByteArray datagram = QByteArray::fromStdString(osc::encodeBundle(1, four));
  for (int i = 0; i < 500; ++i)
    f.server->receive(datagram, QHostAddress(QString("10.1.%1.%2").arg(i / 200).arg(i % 200 + 1)),
                      9);
  EXPECT_GT(probes, 0);
  EXPECT_LE(probes, OscServer::kCallsPerFrame);
  // Without a new frame nothing more runs, however long it waits.
  const int first = probes;
  processPending();
  EXPECT_EQ(probes, first);
  for (int frames = 0; probes < 2000 && frames < 1000; ++frames) {
    const int before = probes;
    frameNs += OscServer::kFrameMs * 1'000'000LL;
    ASSERT_TRUE(waitFor([&] { return probes > before; })) << probes;
    EXPECT_LE(probes - before, OscServer::kCallsPerFrame);
  }
  EXPECT_EQ(probes, 2000);

  for (int p = 0; p < 100; ++p)
    f.server->dispatch("/brv/state", {}, QHostAddress::LocalHost, 21000 + p);
  std::set<QString> dumped;
  for (const auto& e : f.server->log)
    if (e.dir == '>' && e.peer.startsWith("127.0.0.1:21")) dumped.insert(e.peer);
  EXPECT_EQ(dumped.size(), static_cast<std::size_t>(OscServer::kDumpsPerSecond));
}

// Slow calls: a frame holds kFrameWorkMs of them over all its passes, not
// that much in each pass, and the rest wait for the frames after.
TEST_F(OscServerTest, AFramesWorkTimeIsSummedOverItsPasses) {
  OscFixture f;
  std::int64_t frameNs = 5'000'000'000;
  f.server->setFrameClock([&] { return frameNs; });
  int probes = 0;
  registerFunctions("Test", {probe("OscSlowProbe", [&](Engine&, const CallArgs&) {
                      ++probes;
                      frameNs += 1'000'000;  // each call takes a millisecond
                    })});
  const std::vector<std::string> forty(40, osc::encode({"/brv/function/OscSlowProbe", {}}));
  f.server->receive(QByteArray::fromStdString(osc::encodeBundle(1, forty)),
                    QHostAddress("192.168.1.30"), 9);
  const int perFrame = OscServer::kFrameWorkMs;
  EXPECT_EQ(probes, perFrame);
  // The next passes of the same frame run nothing: its work time is spent.
  EXPECT_FALSE(waitFor([&] { return probes > perFrame; }, 200)) << probes;
  for (int frames = 0; probes < 40 && frames < 100; ++frames) {
    const int before = probes;
    frameNs += OscServer::kFrameMs * 1'000'000LL;
    ASSERT_TRUE(waitFor([&] { return probes > before; })) << probes;
    EXPECT_FALSE(waitFor([&] { return probes > before + perFrame; }, 50)) << probes - before;
  }
  EXPECT_EQ(probes, 40);
}

// Calls slow enough that a datagram takes several passes: every message
// runs once, in the order sent, and a datagram received meanwhile waits
// behind the rest of the first.
TEST_F(OscServerTest, ADatagramLongerThanAPassRunsInOrderAcrossPasses) {
  OscFixture f;
  std::vector<std::string> order;
  registerFunctions("Test", {probe("OscOrderProbe", [&](Engine&, const CallArgs& a) {
                      order.push_back(a.value);
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    })});
  const auto datagram = [](const std::string& prefix, int calls) {
    std::vector<std::string> elements;
    for (int i = 0; i < calls; ++i)
      elements.push_back(
          osc::encode({"/brv/function/OscOrderProbe", {Arg::string("value=" + prefix + std::to_string(i))}}));
    return QByteArray::fromStdString(osc::encodeBundle(1, elements));
  };
  f.server->receive(datagram("a", 30), QHostAddress("192.168.1.30"), 9);
  EXPECT_GT(f.server->waitingCalls(), 0u);  // the rest waits for later passes
  f.server->receive(datagram("b", 5), QHostAddress("192.168.1.31"), 9);
  ASSERT_TRUE(waitFor([&] { return f.server->waitingCalls() == 0 && order.size() >= 35; }, 30000));
  std::vector<std::string> expected;
  for (int i = 0; i < 30; ++i) expected.push_back("a" + std::to_string(i));
  for (int i = 0; i < 5; ++i) expected.push_back("b" + std::to_string(i));
  EXPECT_EQ(order, expected);
  EXPECT_EQ(f.server->received, 35u);
}

// A sender's calls after the operator's act wait, in order, for the
// checkpoint of the operator's work written ahead of them, and run once it
// is written: none is dropped, and none takes that state away first.
TEST_F(OscServerTest, CallsWaitForTheOperatorsCheckpointAndThenRunInOrder) {
  OscFixture f;
  std::vector<std::string> order;
  registerFunctions("Test", {probe("OscRenameProbe", [&](Engine&, const CallArgs& a) {
                      order.push_back(a.value);
                      Store::get().update(
                          [&](ProductionState& p) { p.inputs.at(0).title = a.value; }, true);
                    })});
  const auto datagram = [](const std::vector<std::string>& values) {
    std::vector<std::string> elements;
    for (const std::string& v : values)
      elements.push_back(
          osc::encode({"/brv/function/OscRenameProbe", {Arg::string("value=" + v)}}));
    return QByteArray::fromStdString(osc::encodeBundle(1, elements));
  };
  const auto holdWriter = [] {
    auto release = std::make_shared<std::promise<void>>();
    Presets::get().writer().submit(
        [go = release->get_future().share()] {
          go.wait();
          return true;
        },
        [](bool) {});
    return release;
  };
  std::vector<std::string> ran;
  for (const auto& [act, values] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"the operator's", {"r1"}}, {"the operator's again", {"r2", "r3"}}}) {
    auto release = holdWriter();
    Store::get().update([&](ProductionState& p) { p.inputs.at(0).title = act; }, true);
    f.server->receive(datagram(values), QHostAddress("192.168.1.30"), 9);
    processPending();
    EXPECT_EQ(order, ran) << "ran before the operator's work was kept";
    EXPECT_GT(f.server->waitingCalls(), 0u);
    EXPECT_EQ(Store::get().production.inputs.at(0).title, act);
    release->set_value();
    ran.insert(ran.end(), values.begin(), values.end());
    // The next pass comes once the writer is done, which a loaded machine
    // may take a while to reach.
    ASSERT_TRUE(waitFor([&] { return order.size() == ran.size(); }, 30000));
    EXPECT_EQ(order, ran);
  }
  waitForCheckpoints();
  std::set<std::string> kept;  // (earlier tests' checkpoints hold other shows)
  for (const Checkpoint& c : listCheckpoints())
    for (const InputState& in :
         readPresetDocument(checkpointText(c.path).toStdString()).production.inputs)
      kept.insert(in.title);
  EXPECT_TRUE(kept.count("the operator's") && kept.count("the operator's again"));
}

// A datagram's rest, taken in and waiting for the next pass, when the GUI
// thread is then held past the bound: the reader answers busy what comes
// meanwhile, and the rest, older than those, is answered busy too once the
// GUI thread is free, never run late.
TEST_F(OscServerTest, ARestTakenInBeforeTheGuiThreadWasHeldIsAnsweredBusyAndNeverRuns) {
  OscFixture f;
  f.server->setGuiWaitMs(300);
  // The bound's clock moves only when this test moves it, while it holds
  // the GUI thread: nothing waits past the bound before then, however slow
  // the machine.
  static std::atomic<std::int64_t> waitNs{1'000'000'000};
  f.server->setWaitClock([] { return waitNs.load(); });
  std::vector<std::string> order;
  registerFunctions("Test", {probe("OscRestProbe", [&](Engine&, const CallArgs& a) {
                      order.push_back(a.value);
                      std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    })});
  std::vector<std::string> elements;
  for (int i = 0; i < 200; ++i)
    elements.push_back(
        osc::encode({"/brv/function/OscRestProbe", {Arg::string("value=" + std::to_string(i))}}));
  OscClient first;
  f.server->receive(QByteArray::fromStdString(osc::encodeBundle(1, elements)),
                    QHostAddress::LocalHost, first.port());
  ASSERT_GT(f.server->waitingCalls(), 0u) << "the rest waits for a later pass";
  const std::size_t ranInItsPass = order.size();
  ASSERT_LT(ranInItsPass, elements.size());

  // This thread runs no events until the reader has answered another
  // sender's datagram busy; meanwhile the bound's clock runs on, a tenth of
  // the bound at a time.
  OscClient other;
  other.send(Message{"/brv/function/OscRestProbe", {Arg::string("value=other")}}, f.port);
  QElapsedTimer held;
  held.start();
  while (!other.socket.hasPendingDatagrams() && held.elapsed() < 60000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    waitNs += std::int64_t{f.server->guiWaitMs()} * 100'000;
  }
  ASSERT_TRUE(other.socket.hasPendingDatagrams()) << "the reader answers past its bound";

  // The rest is answered busy: once, or once for each piece it waits in.
  const std::string busy = "/brv/function/OscRestProbe " + std::string(net::kGuiCallBusy);
  ASSERT_TRUE(waitFor([&] { return f.server->waitingCalls() == 0 && !first.errors().empty(); }));
  EXPECT_EQ(order.size(), ranInItsPass) << "none of the rest ran after the busy answers";
  for (const std::string& told : first.errors()) EXPECT_EQ(told, busy);
  ASSERT_TRUE(waitFor([&] { return !other.errors().empty(); }));
  EXPECT_EQ(other.errors(), std::vector<std::string>{"/brv/function/OscRestProbe " +
                                                     std::string(net::kGuiCallBusy)});
  EXPECT_EQ(std::count(order.begin(), order.end(), "other"), 0);
}

// What the server takes nothing of is answered to its sender as a failed
// call is: /brv/error with what was dropped and why.
TEST_F(OscServerTest, WhatTheServerDropsIsAnsweredToTheSender) {
  OscFixture f;
  int probes = 0;
  registerFunctions("Test", {probe("OscDropProbe", [&](Engine&, const CallArgs&) { ++probes; })});
  const std::vector<std::string> tooMany(OscServer::kMaxCallsPerDatagram + 6,
                                         osc::encode({"/brv/function/OscDropProbe", {}}));
  const double pastTheHour = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) +
                             static_cast<double>(OscServer::kHoldLimitMs) + 60000;
  const std::pair<std::string, std::string> cases[] = {
      {osc::encode({"/brv/zz*", {}}), "/brv/zz* Pattern matches no address"},
      {std::string("/brv/ping\0\0\0,s\0\0abcd", 20),
       "(20 bytes) Malformed packet: truncated arguments"},
      {osc::encode({"/brv", {}}),
       "/brv Incomplete address: /brv is followed by what to do, as /brv/cut or /brv/ping"},
      {osc::encodeBundle(osc::timetagFromMs(pastTheHour), {osc::encode({"/brv/ping", {}})}),
       "(1 message) Time tag an hour or more ahead: not run"},
      {osc::encodeBundle(1, tooMany), "(6 calls) Too many calls in one datagram (at most 1024)"},
  };
  OscClient client;
  std::vector<std::string> told;
  for (const auto& [datagram, answer] : cases) {
    client.got.clear();
    client.send(datagram, f.port);
    ASSERT_TRUE(client.waitForAddress("/brv/error")) << answer;
    for (const Message& m : client.messages())
      if (m.address == "/brv/error" && m.args.size() == 2)
        told.push_back(m.args[0].s + " " + m.args[1].s);
    EXPECT_EQ(told.back(), answer);
  }
  EXPECT_EQ(told.size(), std::size(cases));
  EXPECT_EQ(probes, OscServer::kMaxCallsPerDatagram);
}

// Forged source addresses make no callers of their own: all OSC senders
// together hold one caller's share of the heavy calls' turns, so another
// controller's heavy call still finds room, and has its turn after at most
// one of theirs.
TEST_F(OscServerTest, ForgedSendersHoldOneCallersShareOfTheTurns) {
  OscFixture f;
  int runs = 0;
  registerFunctions("Test", {probe("OscForgedHeavy", [&](Engine&, const CallArgs&) { ++runs; })});
  noteCallCpu("OscForgedHeavy", 1000);
  ASSERT_TRUE(isHeavyCall("OscForgedHeavy"));
  std::shared_ptr<CallTurn> holder;
  ASSERT_NE(CallTurns::get().request("a caller holding the turn",
                                     [&](std::shared_ptr<CallTurn> t) { holder = std::move(t); }),
            0u);
  ASSERT_TRUE(holder);
  for (int i = 0; i < 300; ++i)
    f.server->dispatch("/brv/function/OscForgedHeavy", {},
                       QHostAddress(QString("10.9.%1.%2").arg(i / 200).arg(i % 200 + 1)), 9);
  EXPECT_EQ(CallTurns::get().waiting(), kMaxTurnsWaitingPerCaller);
  // In the words every door answers with.
  EXPECT_TRUE(f.hasError(kTurnsBusy));
  int runsBeforeOthersTurn = -1;
  std::shared_ptr<CallTurn> others;
  ASSERT_NE(CallTurns::get().request("192.168.7.7",
                                     [&](std::shared_ptr<CallTurn> t) {
                                       runsBeforeOthersTurn = runs;
                                       others = std::move(t);
                                     }),
            0u)
      << "the forged senders took the queue";
  holder.reset();
  ASSERT_TRUE(waitFor([&] { return others != nullptr; }));
  EXPECT_LE(runsBeforeOthersTurn, 1);
  others.reset();
  ASSERT_TRUE(waitFor([&] { return runs == int(kMaxTurnsWaitingPerCaller); }, 30000));
  forgetCallCosts();
}

// A heavy call waits for its turn as long as a TCP or HTTP caller's at
// most: then its sender is told busy, and it never runs later.
TEST_F(OscServerTest, AHeavyCallPastItsTurnWaitIsAnsweredBusyAndNeverRuns) {
  OscFixture f;
  int runs = 0;
  registerFunctions("Test", {probe("OscLateHeavy", [&](Engine&, const CallArgs&) { ++runs; })});
  noteCallCpu("OscLateHeavy", 1000);
  ASSERT_TRUE(isHeavyCall("OscLateHeavy"));
  setTurnWaitMs(300);
  const auto restore = qScopeGuard([] {
    setTurnWaitMs(kTurnWaitMs);
    forgetCallCosts();
  });
  std::shared_ptr<CallTurn> holder;
  ASSERT_NE(CallTurns::get().request("a caller holding the turn",
                                     [&](std::shared_ptr<CallTurn> t) { holder = std::move(t); }),
            0u);
  ASSERT_TRUE(holder);
  OscClient sender;
  f.server->dispatch("/brv/function/OscLateHeavy", {}, QHostAddress::LocalHost, sender.port());
  ASSERT_TRUE(waitFor([&] { return !sender.errors().empty(); }))
      << "the call still waits for its turn";
  EXPECT_EQ(sender.errors()[0], std::string("/brv/function/OscLateHeavy ") + kTurnWaitBusy);
  EXPECT_EQ(CallTurns::get().waiting(), 0u);
  holder.reset();
  processPending();
  EXPECT_EQ(runs, 0);
}

// A heavy call whose turn comes while the operator's work is due behind a
// checkpoint still being written (its write held for a second) waits for
// the writer, within the doors' bound, and runs: it is not answered busy
// at once. Past the bound it is answered busy and does not run.
TEST_F(OscServerTest, AHeavyCallWaitsForALateCheckpointAndRuns) {
  HeldCheckpoints checkpoints;
  OscFixture f;
  int runs = 0;
  registerFunctions("Test", {probe("OscHeavyRename", [&](Engine&, const CallArgs&) { ++runs; })});
  noteCallCpu("OscHeavyRename", 1000);
  const auto restore = qScopeGuard([] { forgetCallCosts(); });
  ASSERT_TRUE(isHeavyCall("OscHeavyRename"));
  for (const bool pastTheBound : {false, true}) {
    SCOPED_TRACE(pastTheBound ? "past the bound" : "within the bound");
    if (pastTheBound) setDoorsWholeWait(std::chrono::milliseconds(300));
    runs = 0;
    checkpoints.leaveBehind(pastTheBound ? "third" : "first", pastTheBound ? "fourth" : "second");
    ASSERT_TRUE(checkpointBehind());
    OscClient sender;
    f.server->dispatch("/brv/function/OscHeavyRename", {}, QHostAddress::LocalHost, sender.port());
    if (!pastTheBound) {
      waitFor([&] { return !sender.errors().empty() || runs > 0; }, 300);
      ASSERT_TRUE(sender.errors().empty()) << sender.errors()[0];
    }
    EXPECT_EQ(runs, 0) << "ran before the operator's work was kept";
    if (pastTheBound) {
      ASSERT_TRUE(waitFor([&] { return !sender.errors().empty(); }));
      EXPECT_EQ(sender.errors()[0], std::string("/brv/function/OscHeavyRename ") + kCheckpointBusy);
      EXPECT_EQ(runs, 0);
      checkpoints.letGo();
      continue;
    }
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      checkpoints.letGo();
    });
    const bool ran = waitFor([&] { return runs == 1; }, 20000);
    later.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(sender.errors().empty());
    waitForCheckpoints();
    processPending();
  }
}

// While the operator's checkpoint waits for the writer, the datagrams that
// come are kept by the program, each sender's in the order sent, and run
// once it is written: none is left to the system's buffer to drop.
TEST_F(OscServerTest, DatagramsThatComeWhileTheCheckpointWaitsAreKeptInOrder) {
  HeldCheckpoints checkpoints;
  OscFixture f;
  std::vector<std::string> order;
  const auto call = recordingProbe("OscKeptProbe", order);
  checkpoints.leaveBehind("first", "second");
  ASSERT_TRUE(checkpointBehind());
  OscClient a, b(QHostAddress("127.0.0.2"));
  const std::size_t each = 600;  // more than the system's buffer holds
  for (std::size_t i = 0; i < each; ++i) {
    a.send(call("a" + std::to_string(i)), f.port);
    b.send(call("b" + std::to_string(i)), f.port);
    if (i % 50 == 49) {
      ASSERT_TRUE(waitFor([&] { return f.server->waitingCalls() == 2 * (i + 1); }))
          << f.server->waitingCalls() << " of " << 2 * (i + 1);
    }
  }
  EXPECT_TRUE(order.empty());
  checkpoints.letGo();
  ASSERT_TRUE(waitFor([&] { return order.size() == 2 * each; }, 30000)) << order.size();
  std::vector<std::string> fromA, fromB, expectedA, expectedB;
  for (const std::string& v : order) (v[0] == 'a' ? fromA : fromB).push_back(v);
  for (std::size_t i = 0; i < each; ++i) {
    expectedA.push_back("a" + std::to_string(i));
    expectedB.push_back("b" + std::to_string(i));
  }
  EXPECT_EQ(fromA, expectedA);
  EXPECT_EQ(fromB, expectedB);
  EXPECT_EQ(f.server->droppedDatagrams(), 0u);
}

// Past the program's bound a flood's datagrams are dropped, counted in the
// log and answered; another sender's datagram still finds room, the
// flood's newest giving way, and runs with the rest once the calls may.
TEST_F(OscServerTest, AFloodPastTheBoundIsCountedAndAnsweredAndAnotherSenderStillGetsIn) {
  HeldCheckpoints checkpoints;
  OscFixture f;
  WarningCapture warnings;
  std::vector<std::string> order;
  const auto call = recordingProbe("OscFloodProbe", order);
  checkpoints.leaveBehind("first", "second");
  OscClient flood, other(QHostAddress("127.0.0.2"));
  // The inbox's bound is kept, the rest dropped.
  const std::size_t kept = osc::Inbox::kMaxDatagrams, extra = 40;
  const auto taken = [&] { return f.server->waitingCalls() + f.server->droppedDatagrams(); };
  for (std::size_t i = 0; i < kept + extra; ++i) {
    flood.send(call("f" + std::to_string(i)), f.port);
    if (i % 100 == 99) {
      ASSERT_TRUE(waitFor([&] { return taken() == i + 1; })) << taken();
    }
  }
  ASSERT_TRUE(waitFor([&] { return taken() == kept + extra; })) << taken();
  other.send(call("other"), f.port);
  ASSERT_TRUE(waitFor([&] { return f.server->droppedDatagrams() == extra + 1; }))
      << f.server->droppedDatagrams() << " dropped, " << f.server->waitingCalls() << " waiting";
  EXPECT_EQ(f.server->waitingCalls(), kept);
  const std::string busy = std::string("/brv/function/OscFloodProbe ") + OscServer::kInboxFullText;
  ASSERT_TRUE(waitFor([&] { return flood.errors().size() == extra + 1; })) << flood.errors().size();
  for (const std::string& e : flood.errors()) EXPECT_EQ(e, busy);
  ASSERT_TRUE(waitFor([&] {
    return warnings.warnings().join('\n').contains(QRegularExpression(
        "OSC: \\d+ datagrams? dropped \\(the most from 127\\.0\\.0\\.1:\\d+\\)"));
  })) << warnings.warnings().join('\n').toStdString();
  EXPECT_TRUE(other.errors().empty());
  EXPECT_TRUE(f.hasError(OscServer::kInboxFullText));

  checkpoints.letGo();
  ASSERT_TRUE(waitFor([&] { return order.size() == kept; }, 60000)) << order.size();
  EXPECT_NE(std::find(order.begin(), order.end(), "other"), order.end());
}

TEST_F(OscServerTest, ConfigReadsLenientlyAndBindFailureIsReported) {
  EXPECT_EQ(OscConfig::fromJson(nullptr), OscConfig{});
  const OscConfig clamped = OscConfig::fromJson(
      {{"port", 0}, {"rate", 100}, {"targets", {5, "", "a:1"}}, {"enabled", 1}, {"meters", "yes"}});
  EXPECT_EQ(clamped.port, 1);
  EXPECT_EQ(clamped.rate, 60);
  EXPECT_EQ(clamped.targets, std::vector<std::string>{"a:1"});
  EXPECT_FALSE(clamped.enabled);
  EXPECT_FALSE(clamped.meters);
  EXPECT_EQ(OscConfig::fromJson({{"port", 70000}, {"rate", 0}, {"port2", 1}}).port, 65535);
  EXPECT_EQ(OscConfig::fromJson({{"rate", 0}}).rate, 1);
  EXPECT_EQ(OscConfig::fromJson({{"port", "9100"}}).port, 9000);
  EXPECT_EQ(OscConfig::fromJson(clamped.toJson()), clamped);

  OscFixture f(nlohmann::json{{"bind", "10.255.255.1"}});
  EXPECT_TRUE(f.server->status().startsWith(QStringLiteral("Unable to listen on UDP port %1: ").arg(f.port)));
  EXPECT_TRUE(f.server->feedbackTimer.isActive());
  // OSCSend still goes out, from the unbound sending socket.
  OscClient client;
  f.server->sendCommand("127.0.0.1:" + std::to_string(client.port()) + " /x");
  ASSERT_TRUE(client.waitForAddress("/x"));
  setSettingsExt("osc", {{"enabled", false}});
  EXPECT_EQ(f.server->status(), "OSC disabled");
  EXPECT_FALSE(f.server->feedbackTimer.isActive());
}

// A port another socket holds: the status, the log (once) and the door's
// state among the control doors say so, with the cause.
TEST_F(OscServerTest, APortHeldElsewhereIsToldOnceWithTheCause) {
  QUdpSocket holder;
  ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
  const quint16 taken = holder.localPort();
  WarningLog log;
  OscFixture f(nlohmann::json{{"port", taken}});
  const QString said = QString("Unable to listen on UDP port %1: the port is in use").arg(taken);
  EXPECT_EQ(f.server->status(), said);
  EXPECT_EQ(log.count("OSC: " + said), 1) << log.all().join("\n").toStdString();
  const auto door = [] {
    for (const DoorState& state : DoorStates::all())
      if (state.name == "OSC") return state.port + ": " + state.text();
    return QString("none");
  };
  EXPECT_EQ(door(), QString("UDP port %1: not listening (the port is in use)").arg(taken));
  // A change that does not bind again tells nothing more.
  setSettingsExt("osc", {{"enabled", true}, {"port", taken}, {"rate", 30}});
  setSettingsExt("osc", {{"enabled", false}, {"port", taken}});
  EXPECT_EQ(door(), QString("UDP port %1: disabled").arg(taken));
  EXPECT_EQ(log.count("OSC: Unable to listen"), 1);
  setSettingsExt("osc", {{"enabled", true}, {"port", f.port}});
  EXPECT_EQ(door(), QString("UDP port %1: listening").arg(f.port));
  f.server.reset();
  EXPECT_EQ(door(), "none");
}

TEST_F(OscServerTest, LogKeepsTheNewest2000) {
  OscFixture f;
  for (int k = 0; k < 2001; ++k) f.server->addError("p", QString::number(k), "e");
  ASSERT_EQ(f.server->log.size(), 2000u);
  EXPECT_EQ(f.server->log.front().address, "1");
  EXPECT_EQ(f.server->log.back().seq, 2001u);
  EXPECT_EQ(f.server->errors, 2001u);
}

}  // namespace
}  // namespace brv::test

namespace brv::test {
namespace {

// A surface on a thread of its own, with a plain blocking socket: it needs
// nothing of the GUI thread, which the test holds meanwhile. Sends each
// datagram to `port` and returns the messages that come back until
// `answers` have come or 10 s have passed, with the milliseconds the last
// took.
std::pair<std::vector<Message>, double> surfaceAsks(quint16 port,
                                                    const std::vector<std::string>& datagrams,
                                                    std::size_t answers) {
  std::vector<Message> got;
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& d : datagrams)
    ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  char buffer[65536];
  while (got.size() < answers) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    std::vector<osc::Timed> out;
    osc::decode(buffer, static_cast<std::size_t>(n), out);
    for (auto& t : out)
      if (t.message.address == "/brv/error") got.push_back(std::move(t.message));
  }
  ::close(fd);
  return {
      got,
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()};
}

}  // namespace

// With the GUI thread held past the bound of every door, each datagram
// waiting for it is answered /brv/error busy, in the words TCP and HTTP
// use, within the bound; none of them runs when the GUI thread is free
// again (a surface that sends again after the answer adds nothing twice).
// The log tells how many in one line.
TEST_F(OscServerTest, AHeldGuiThreadAnswersBusyWithinTheBoundAndRunsNothingLate) {
  OscFixture f;
  f.server->setGuiWaitMs(300);
  int ran = 0;
  registerFunctions("Test", {probe("OscHeldProbe", [&](Engine&, const CallArgs&) { ++ran; })});
  const std::vector<std::string> datagrams = {
      osc::encode({"/brv/function/OscHeldProbe", {}}),
      osc::encode({"/brv/function/OscHeldProbe", {Arg::string("2")}}),
      osc::encodeBundle(1, {osc::encode({"/brv/function/OscHeldProbe", {}})})};
  // This thread runs no events until the surface has its answers.
  auto asked = std::async(std::launch::async, [&] { return surfaceAsks(f.port, datagrams, 3); });
  const auto [answers, ms] = asked.get();
  ASSERT_EQ(answers.size(), 3u);
  for (const Message& m : answers)
    EXPECT_EQ(m.args, (std::vector<Arg>{Arg::string("/brv/function/OscHeldProbe"),
                                        Arg::string(net::kGuiCallBusy)}));
  EXPECT_LT(ms, 5000);
  processPending();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) processPending();
  EXPECT_EQ(ran, 0) << "a datagram answered busy never runs";

  // Free again, the same call runs at once and is not answered.
  OscClient client;
  client.send(datagrams[0], f.port);
  client.send(Message{"/brv/ping", {}}, f.port);
  ASSERT_TRUE(client.waitForAddress("/brv/pong"));
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(client.messages("/brv/error").empty());

  // The words are those the control guide's Busy table gives OSC.
  const QByteArray guide = readFile(QString(BRV_SOURCE_DIR) + "/docs/control.md");
  const qsizetype row = guide.indexOf(QByteArray("| `") + net::kGuiCallBusy + "` |");
  ASSERT_GE(row, 0);
  EXPECT_TRUE(guide.mid(row, guide.indexOf('\n', row) - row).contains("OSC (`/brv/error`"));
}

}  // namespace brv::test
