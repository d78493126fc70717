#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "app/call_turns.h"
#include "app/door_wait.h"
#include "app/later_answer.h"
#include "app/prepared_calls.h"
#include "app/wayback/checkpoint.h"
#include "build_dirs.h"
#include "net/api.h"
#include "net/read_snapshot.h"
#include "net/tcp_api.h"
#include "net_test_env.h"
#include "state/api_error.h"
#include "tcp_client.h"

using namespace brv;
using namespace brv::net;
using brv::test::LineClient;

namespace {

struct TcpApiTest : test::NetTest {
  std::unique_ptr<TcpApi> api;
  quint16 port = 0;

  void SetUp() override {
    NetTest::SetUp();
    api = std::make_unique<TcpApi>();
    QString error;
    for (int attempt = 0; attempt < 5 && !api->isListening(); ++attempt) {
      port = test::freeLoopbackPort();
      api->start(port, true, &error, QHostAddress(QHostAddress::LocalHost));
    }
    ASSERT_TRUE(api->isListening()) << error.toStdString();
  }

  void TearDown() override {
    api.reset();
    NetTest::TearDown();
  }

  // A connected client whose greeting has been read.
  std::unique_ptr<LineClient> connect() {
    auto c = std::make_unique<LineClient>();
    EXPECT_TRUE(c->connectTo(port));
    EXPECT_EQ(c->line(), "VERSION OK 29.0.0.49");
    return c;
  }
};

}  // namespace

TEST_F(TcpApiTest, SimpleCommands) {
  auto c = connect();
  struct Case {
    QByteArray sent, reply;
  } cases[] = {
      {"VERSION\r\n", "VERSION OK 29.0.0.49"},
      {"  ping \t\r\n", "PING OK PONG"},
      {"Ping anything\n", "PING OK PONG"},
      {"foo bar\r\n", "FOO ER Unknown command"},
      {"\xC3\xA9t\xC3\xA9\r\n", "\xC3\x89T\xC3\x89 ER Unknown command"},
      {"tally\r\n", "TALLY OK "},
      {"SUBSCRIBE\r\n", "SUBSCRIBE ER"},
      {"SUBSCRIBE FOO\r\n", "SUBSCRIBE ER"},
      {"UNSUBSCRIBE\r\n", "UNSUBSCRIBE ER"},
      {"unsubscribe acts\r\n", "UNSUBSCRIBE OK ACTS"},
      {"UNSUBSCRIBE TALLY\r\n", "UNSUBSCRIBE OK TALLY"},
      {"ACTS\r\n", "ACTS ER"},
      {"ACTS   \r\n", "ACTS ER"},
      {"XMLTEXT zaro/nothing\r\n", "XMLTEXT ER"},
      {"XMLTEXT zaro/version\r\n", "XMLTEXT OK 29.0.0.49"},
      {"XMLTEXT\r\n", "XMLTEXT ER"},
  };
  for (const Case& k : cases) {
    c->send(k.sent);
    EXPECT_EQ(c->line(), k.reply) << k.sent.toStdString();
  }
  // Empty and blank lines are not answered.
  c->send("\r\n   \r\n\t\n");
  EXPECT_TRUE(c->silentFor(50));
}

TEST_F(TcpApiTest, LinesArriveInAnyPieces) {
  auto c = connect();
  c->send("PING\r\nVERSION\nFOO\r\n");
  EXPECT_EQ(c->line(), "PING OK PONG");
  EXPECT_EQ(c->line(), "VERSION OK 29.0.0.49");
  EXPECT_EQ(c->line(), "FOO ER Unknown command");

  c->send("PI");
  EXPECT_TRUE(c->silentFor(50));
  c->send("N");
  EXPECT_TRUE(c->silentFor(50));
  c->send("G\r");
  EXPECT_TRUE(c->silentFor(50)) << "a carriage return alone ends no line";
  c->send("\n");
  EXPECT_EQ(c->line(), "PING OK PONG");
}

TEST_F(TcpApiTest, FunctionCommand) {
  FunctionCall seen;
  addFunction("NetProbe", [&](const FunctionCall& call) { seen = call; });
  addFunction("NetFail", [](const FunctionCall&) { throw ApiError("line one\r\nline two\nend"); });
  auto c = connect();

  c->send("FUNCTION NetProbe Input=2&value=hello+world&Mix=%26\r\n");
  EXPECT_EQ(c->line(), "FUNCTION OK Completed");
  EXPECT_EQ(seen.function(), "NetProbe");
  EXPECT_EQ(seen.get("Input"), "2");
  EXPECT_EQ(seen.get("Value"), "hello world");
  EXPECT_EQ(seen.get("Mix"), "&");

  c->send("function NetProbe\r\n");
  EXPECT_EQ(c->line(), "FUNCTION OK Completed");
  EXPECT_EQ(seen.size(), 1u) << "no query, no parameters";

  c->send("FUNCTION NetFail\r\n");
  EXPECT_EQ(c->line(), "FUNCTION ER line one  line two end");
  c->send("FUNCTION NoSuchFunctionAnywhere\r\n");
  EXPECT_EQ(c->line(), "FUNCTION ER Function not found: NoSuchFunctionAnywhere");
  c->send("FUNCTION __netHiddenProbe\r\n");
  EXPECT_EQ(c->line(), "FUNCTION ER Function not found: __netHiddenProbe");
  c->send("FUNCTION\r\n");
  EXPECT_TRUE(c->line().startsWith("FUNCTION ER ")) << "an empty name reaches the engine";
}

// The value of a function's query arrives as the caller wrote it, blanks at
// its end included, as an HTTP caller's does; a line's CR and the blanks
// before a command or after a name without a query are still no part of it.
TEST_F(TcpApiTest, AFunctionsLastValueKeepsItsBlanks) {
  std::vector<std::pair<std::string, std::string>> seen;
  addFunction("NetEcho", [&seen](const FunctionCall& call) {
    seen.emplace_back(call.function(), call.value());
  });
  auto c = connect();
  c->send("FUNCTION NetEcho Value= \r\n");
  EXPECT_EQ(c->line(), "FUNCTION OK Completed");
  c->send("  FUNCTION NetEcho Value=two%20  \n");
  EXPECT_EQ(c->line(), "FUNCTION OK Completed");
  c->send("FUNCTION NetEcho   Value=x\r\n");
  EXPECT_EQ(c->line(), "FUNCTION OK Completed");
  c->send("FUNCTION NetEcho  \r\n");
  EXPECT_EQ(c->line(), "FUNCTION OK Completed");
  c->send("ping \t\r\n");
  EXPECT_EQ(c->line(), "PING OK PONG");
  const std::vector<std::pair<std::string, std::string>> expected{
      {"NetEcho", " "}, {"NetEcho", "two   "}, {"NetEcho", "x"}, {"NetEcho", ""}};
  EXPECT_EQ(seen, expected);
}

// A call that changed nothing because nothing it names matched is no
// failure, but the controller is told so in the place of "Completed", and
// the HTTP answer's body says it too.
TEST_F(TcpApiTest, ACallThatMatchedNothingSaysSo) {
  addInput("web", "Web").type = "Browser";
  InputState& lower = addInput("lt", "Lower third");
  lower.type = "Title";
  TitleField headline;
  headline.name = "Headline";
  headline.type = "Text";
  lower.gt = TitleState();
  lower.gt->fields = {headline};
  auto c = connect();
  c->send("FUNCTION SetText Input=1&Value=Hello\r\n");
  EXPECT_EQ(c->line(), "FUNCTION OK Nothing changed: Input 1 (Web) has no title fields");
  c->send("FUNCTION SetText Input=2&SelectedName=Nope&Value=Hello\r\n");
  EXPECT_EQ(c->line(),
            "FUNCTION OK Nothing changed: Input 2 (Lower third) has no field named Nope");
  c->send("FUNCTION SetText Input=2&SelectedName=Headline&Value=Hello\r\n");
  EXPECT_EQ(c->line(), "FUNCTION OK Completed");
  EXPECT_EQ(std::as_const(store).input("lt")->gt->fields[0].value, "Hello");
  const api::Reply http = api::function(makeCall("SetText", "1", "Hello"));
  EXPECT_EQ(http.status, 200);
  EXPECT_EQ(http.body, "Nothing changed: Input 1 (Web) has no title fields");
  EXPECT_TRUE(http.nothingMatched);
}

// A function readied off the GUI thread (a big preset's reading and
// parsing) holds up its own caller only: other controllers' functions run
// meanwhile, and its answer and the caller's later lines come in order once
// it ran, with what was readied, or with the reading's failure.
TEST_F(TcpApiTest, AReadiedFunctionWaitsForItsWorkWithoutHoldingOthersUp) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  setCallPreparer("NetReadied", [released](const FunctionCall& call, CallOrigin) {
    return std::make_shared<PreparedCall>("NetReadied", call.value(), [released, call] {
      released.wait();
      if (call.value() == "broken") throw std::runtime_error("Unable to open broken");
      return std::any(call.value() + " read");
    });
  });
  std::vector<std::string> ran;
  addFunction("NetReadied", [&](const FunctionCall& call) {
    const std::shared_ptr<PreparedCall> readied = takePreparedCall("NetReadied", call.value());
    ran.push_back(readied ? std::any_cast<std::string>(readied->take()) : call.value() + " unread");
  });
  addFunction("NetProbe",
              [&](const FunctionCall& call) { ran.push_back("probe " + call.value()); });
  auto waiting = connect();
  auto other = connect();

  waiting->send("FUNCTION NetReadied Value=show\r\nFUNCTION NetProbe Value=after\r\nPING\r\n");
  other->send("FUNCTION NetProbe Value=other\r\n");
  EXPECT_EQ(other->line(), "FUNCTION OK Completed") << "another controller is not held up";
  EXPECT_TRUE(waiting->silentFor(100));
  EXPECT_EQ(ran, std::vector<std::string>{"probe other"});

  release.set_value();
  EXPECT_EQ(waiting->line(), "FUNCTION OK Completed");
  EXPECT_EQ(waiting->line(), "FUNCTION OK Completed");
  EXPECT_EQ(waiting->line(), "PING OK PONG");
  EXPECT_EQ(ran, (std::vector<std::string>{"probe other", "show read", "probe after"}));

  waiting->send("FUNCTION NetReadied Value=broken\r\n");
  EXPECT_EQ(waiting->line(), "FUNCTION ER Unable to open broken");
  removeCallPreparer("NetReadied");
  EXPECT_EQ(preparedCallsWaiting(), 0u);
}

// Heavy calls take turns: however many controllers send one at once, one
// at a time reaches the GUI thread, each readied off it first (not only the
// first few), while another controller's light calls are answered at once.
TEST_F(TcpApiTest, HeavyCallsTakeTurnsAndEachIsReadiedFirst) {
  markHeavyCall("NetHeavy");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  setCallPreparer("NetHeavy", [released](const FunctionCall& call, CallOrigin) {
    return std::make_shared<PreparedCall>("NetHeavy", call.value(), [released, call] {
      released.wait();
      return std::any(call.value() + " read");
    });
  });
  std::vector<std::string> ran;
  addFunction("NetHeavy", [&](const FunctionCall& call) {
    const std::shared_ptr<PreparedCall> readied = takePreparedCall("NetHeavy", call.value());
    ran.push_back(readied ? std::any_cast<std::string>(readied->take()) : call.value() + " unread");
  });
  addFunction("NetProbe",
              [&](const FunctionCall& call) { ran.push_back("probe " + call.value()); });
  std::vector<std::unique_ptr<LineClient>> heavy;
  for (int i = 0; i < 5; ++i) {
    heavy.push_back(connect());
    heavy.back()->send("FUNCTION NetHeavy Value=" + QByteArray::number(i) + "\r\n");
  }
  EXPECT_TRUE(test::waitFor([] { return CallTurns::get().waiting() == 4; }))
      << "four wait for their turn while the first is readied";
  auto other = connect();
  other->send("FUNCTION NetProbe Value=other\r\n");
  EXPECT_EQ(other->line(), "FUNCTION OK Completed") << "a light call is not held up";
  EXPECT_EQ(ran, std::vector<std::string>{"probe other"});
  EXPECT_EQ(preparedCallsWaiting(), 1u) << "one heavy call is readied at a time";

  release.set_value();
  for (auto& c : heavy) EXPECT_EQ(c->line(), "FUNCTION OK Completed");
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, (std::vector<std::string>{"0 read", "1 read", "2 read", "3 read", "4 read",
                                           "probe other"}));
  // A heavy call's turn is kept until the writers have written what it
  // left them, which may come after its answer.
  EXPECT_TRUE(test::waitFor([] { return !CallTurns::get().held(); }));
  removeCallPreparer("NetHeavy");
}

namespace {

// A short bound on the wait for a turn while it lives.
struct TurnWaitOf {
  explicit TurnWaitOf(int ms) { setTurnWaitMs(ms); }
  ~TurnWaitOf() { setTurnWaitMs(kTurnWaitMs); }
};

// A bound on a call's whole wait (for the writer and its turn, which it
// bounds too) while it lives.
struct WholeWaitOf {
  explicit WholeWaitOf(std::chrono::milliseconds bound) { setDoorsWholeWait(bound); }
  ~WholeWaitOf() { setDoorsWholeWait(kDoorsWholeWait); }
};

}  // namespace

// A heavy call that waits for its turn past the bound is answered busy in
// words that say it did not run and may be sent again: it never runs later,
// and the caller's next lines are served.
TEST_F(TcpApiTest, ATurnWaitPastItsBoundIsAnsweredBusyAndRunsNothing) {
  markHeavyCall("NetLongWait");
  int ran = 0;
  addFunction("NetLongWait", [&](const FunctionCall&) { ++ran; });
  std::shared_ptr<CallTurn> held = CallTurns::get().wait("another caller", nullptr, 1000);
  ASSERT_TRUE(held);
  {
    const TurnWaitOf bound(100);
    auto c = connect();
    c->send("FUNCTION NetLongWait\r\nPING\r\n");
    EXPECT_EQ(c->line(30000), QByteArray("FUNCTION ER ") + kTurnWaitBusy);
    EXPECT_EQ(c->line(), "PING OK PONG");
    EXPECT_EQ(CallTurns::get().waiting(), 0u) << "its place is given back";
    held.reset();
    c->send("PING\r\n");
    EXPECT_EQ(c->line(), "PING OK PONG");
    EXPECT_EQ(ran, 0) << "a call answered busy never runs";
    c->send("FUNCTION NetLongWait\r\n");
    EXPECT_EQ(c->line(), "FUNCTION OK Completed");
  }
  EXPECT_EQ(ran, 1);
}

// Eight machines keep 32 heavy calls each waiting, every connection and
// every place of the queue taken: a ninth machine still connects (one
// waiting connection of a machine holding the most gives its place up,
// answered busy), and its call runs after at most one call of each machine
// ahead of it. A connection waiting for its call's answer is never idle,
// however long the pile took to build: every connection here counts as
// idle from its first request on.
TEST_F(TcpApiTest, ANinthMachineHasItsTurnBesideEightMachinesPiles) {
  ServerLimits limits = api->limits();
  limits.idleAfterMs = 0;
  api->setLimits(limits);
  markHeavyCall("NetPile");
  std::vector<std::string> ranFor;
  addFunction("NetPile", [&](const FunctionCall&) { ranFor.push_back(currentTurnCaller()); });
  // The pile waits for as long as the test takes to build it.
  const TurnWaitOf bound(600000);
  const WholeWaitOf wholeBound(std::chrono::minutes(10));
  std::shared_ptr<CallTurn> held = CallTurns::get().wait("a holder", nullptr, 1000);
  ASSERT_TRUE(held);
  const auto from = [&](const QString& address) {
    auto c = std::make_unique<LineClient>();
    c->socket.bind(QHostAddress(address));
    c->socket.connectToHost(QHostAddress::LocalHost, port);
    return c;
  };
  std::vector<std::unique_ptr<LineClient>> pile;
  for (int machine = 0; machine < 8; ++machine)
    for (int i = 0; i < kDefaultMaxPerAddress; ++i) {
      pile.push_back(from(QStringLiteral("127.0.3.%1").arg(machine + 1)));
      ASSERT_EQ(pile.back()->line(20000), "VERSION OK 29.0.0.49");
      pile.back()->send("FUNCTION NetPile\r\n");
    }
  ASSERT_TRUE(test::waitFor([] { return CallTurns::get().waiting() == 256; }, 60000));
  ASSERT_EQ(api->connectionCount(), kDefaultMaxConnections);

  auto ninth = from("127.0.4.1");
  ASSERT_EQ(ninth->line(20000), "VERSION OK 29.0.0.49");
  ninth->send("FUNCTION NetPile\r\n");
  // The queue holds 256 before the ninth's call as after it: first the
  // connection that made room is told its call did not run (its call is
  // out of the queue), then the queue is full again with the ninth's.
  ASSERT_TRUE(test::waitFor(
      [&] {
        return std::any_of(pile.begin(), pile.end(), [](const std::unique_ptr<LineClient>& c) {
          c->buffer += c->socket.readAll();
          return c->buffer.contains(kTurnWaitBusy);
        });
      },
      60000))
      << "a connection of the pile makes room";
  ASSERT_TRUE(test::waitFor([] { return CallTurns::get().waiting() == 256; }, 60000))
      << "its call finds a place in the full queue";
  // The count alone can read 256 before the ninth's call is in: the call
  // that made room may leave the queue after its answer is sent.
  ASSERT_TRUE(test::waitFor(
      [] {
        const std::vector<std::string> callers = CallTurns::get().waitingCallers();
        return CallTurns::get().waiting() == 256 &&
               std::any_of(callers.begin(), callers.end(), [](const std::string& caller) {
                 return caller.rfind("127.0.4.1", 0) == 0;
               });
      },
      60000))
      << "the ninth's call is in the queue, and the call that made room is out of it";
  held.reset();
  EXPECT_EQ(ninth->line(60000), "FUNCTION OK Completed");
  const auto mine = std::find_if(ranFor.begin(), ranFor.end(), [](const std::string& caller) {
    return caller.rfind("127.0.4.1", 0) == 0;
  });
  ASSERT_NE(mine, ranFor.end());
  std::string order;
  for (auto it = ranFor.begin(); it != mine + 1; ++it) order += "\n  " + *it;
  EXPECT_LE(mine - ranFor.begin(), 8) << "one call of each machine ahead at most:" << order;

  int completed = 0, busy = 0;
  for (auto& c : pile) {
    const QByteArray answer = c->line(60000);
    completed += answer == "FUNCTION OK Completed";
    busy += answer == QByteArray("FUNCTION ER ") + kTurnWaitBusy;
  }
  EXPECT_EQ(busy, 1) << "the connection that made room was told its call did not run";
  EXPECT_EQ(completed, 255);
  EXPECT_EQ(static_cast<int>(ranFor.size()), 256);
}

// What a controller's call starts later (a macro's steps) takes that
// controller's turns: the call runs in its caller's name, and only then.
TEST_F(TcpApiTest, ACallRunsInItsCallersNameForWhatItStarts) {
  std::string who;
  addFunction("NetWho", [&](const FunctionCall&) { who = currentTurnCaller(); });
  auto c = connect();
  c->send("FUNCTION NetWho\r\n");
  EXPECT_EQ(c->line(), "FUNCTION OK Completed");
  EXPECT_FALSE(who.empty());
  EXPECT_TRUE(currentTurnCaller().empty()) << "the name goes with the call";
}

TEST_F(TcpApiTest, HiddenFunctionsNeverRunFromTcp) {
  bool ran = false;
  addFunction("__netHiddenProbe", [&](const FunctionCall&) { ran = true; });
  auto c = connect();
  c->send("FUNCTION __netHiddenProbe\r\n");
  EXPECT_EQ(c->line(), "FUNCTION ER Function not found: __netHiddenProbe");
  EXPECT_FALSE(ran);
}

// A web page can make a browser send HTTP to this port with commands in its
// body (a no-cors fetch, a text/plain form): a connection whose lines are
// HTTP's is closed before anything it sent runs, and the log says why.
TEST_F(TcpApiTest, HttpLinesCloseTheConnectionBeforeAnythingRuns) {
  int ran = 0;
  addFunction("NetProbe", [&](const FunctionCall&) { ++ran; });
  struct Case {
    QByteArray sent;
    QByteArray firstReply;  // before the close; empty for none
    QString logged;
  } cases[] = {
      {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n\r\n\r\n"
       "FUNCTION NetProbe Input=1\r\n",
       "", "an HTTP request line"},
      {"GET /?FUNCTION%20NetProbe HTTP/1.0\r\n", "", "an HTTP request line"},
      {"PUT * HTTP/2\r\nFUNCTION NetProbe\r\n", "", "an HTTP request line"},
      {"PING\r\nHost: 127.0.0.1\r\nFUNCTION NetProbe\r\n", "PING OK PONG", "the HTTP header Host"},
      {"Origin: http://example.com\r\nFUNCTION NetProbe\r\n", "", "the HTTP header Origin"},
      {"user-agent:curl/7.88\r\nFUNCTION NetProbe\r\n", "", "the HTTP header user-agent"},
      {"VERSION\r\nContent-Type: text/plain\r\nFUNCTION NetProbe\r\n", "VERSION OK 29.0.0.49",
       "the HTTP header Content-Type"},
      // The functions read together with an HTTP line do not run either.
      {"FUNCTION NetProbe\r\nFUNCTION NetProbe Input=2\r\nContent-Type: text/plain\r\n", "",
       "the HTTP header Content-Type"},
  };
  for (const Case& k : cases) {
    test::WarningLog log;
    auto c = connect();
    c->send(k.sent);
    if (!k.firstReply.isEmpty()) {
      EXPECT_EQ(c->line(), k.firstReply) << k.sent.toStdString();
    }
    EXPECT_TRUE(c->waitClosed()) << k.sent.toStdString();
    EXPECT_TRUE(c->buffer.isEmpty()) << k.sent.toStdString() << ": " << c->buffer.toStdString();
    EXPECT_TRUE(test::waitFor([&] { return log.count(k.logged) == 1; }))
        << k.sent.toStdString() << ": " << log.all().join('\n').toStdString();
    EXPECT_EQ(log.count("before anything runs"), 1) << k.sent.toStdString();
  }
  EXPECT_EQ(ran, 0);

  // The lines of the protocol with a colon or "HTTP" in their arguments are
  // commands as before.
  auto c = connect();
  c->send("FUNCTION NetProbe Value=http://host:80/ HTTP/1.1\r\n");
  EXPECT_EQ(c->line(), "FUNCTION OK Completed");
  c->send("XMLTEXT zaro/inputs/input[@title='a: b']\r\n");
  EXPECT_EQ(c->line(), "XMLTEXT ER");
  c->send("ACTS Input:1\r\n");
  EXPECT_EQ(c->line(), "ACTS ER Input:1");
  EXPECT_EQ(ran, 1);
}

TEST_F(TcpApiTest, CutThenTally) {
  addInput("a", "A");
  addInput("b", "B");
  addInput("c", "C");
  store.production.preview = "b";
  store.production.active = "a";
  engine.switcher().computeTally();  // as every frame does
  auto c = connect();
  c->send("TALLY\r\nFUNCTION Cut\r\nTALLY\r\n");
  EXPECT_EQ(c->line(), "TALLY OK 120");
  EXPECT_EQ(c->line(), "FUNCTION OK Completed");
  EXPECT_EQ(c->line(), "TALLY OK 210");
}

// The first answer is true before any frame has taken the state up (the
// doors open before the first frame): TALLY, a subscription's first line
// and a show changed between two frames.
TEST_F(TcpApiTest, TallyIsTrueBeforeAnyFrame) {
  for (const char* key : {"a", "b", "c"}) addInput(key, key);
  store.production.active = "b";
  store.production.preview = "c";
  auto c = connect();
  c->send("TALLY\r\nSUBSCRIBE TALLY\r\n");
  EXPECT_EQ(c->line(), "TALLY OK 012");
  EXPECT_EQ(c->line(), "SUBSCRIBE OK TALLY");
  EXPECT_EQ(c->line(), "TALLY OK 012");
  // The first frame takes up the tally the subscriber was told: not again.
  engine.switcher().computeTally();
  engine.activators().update();
  c->send("PING\r\n");
  EXPECT_EQ(c->line(), "PING OK PONG");
  store.update([](ProductionState& p) { std::swap(p.active, p.preview); }, false);
  test::processPending();
  c->send("TALLY\r\n");
  EXPECT_EQ(c->line(), "TALLY OK 021");
  // The next frame's change is pushed.
  engine.switcher().computeTally();
  engine.activators().update();
  EXPECT_EQ(c->line(), "TALLY OK 021");
}

// A controller that asks after its own call reads the state the call made,
// before any frame has taken it up.
TEST_F(TcpApiTest, TallyAfterAFunctionOnTheSameConnection) {
  for (const char* key : {"a", "b", "c", "d"}) addInput(key, key);
  store.production.active = "a";
  store.production.preview = "b";
  engine.switcher().computeTally();
  auto c = connect();
  c->send("TALLY\r\nFUNCTION PreviewInput Input=3\r\nTALLY\r\n");
  EXPECT_EQ(c->line(), "TALLY OK 1200");
  EXPECT_EQ(c->line(), "FUNCTION OK Completed");
  EXPECT_EQ(c->line(), "TALLY OK 1020");
  c->send("FUNCTION PreviewInput Input=4\r\nXMLTEXT zaro/preview\r\nTALLY\r\n");
  EXPECT_EQ(c->line(), "FUNCTION OK Completed");
  EXPECT_EQ(c->line(), "XMLTEXT OK 4");
  EXPECT_EQ(c->line(), "TALLY OK 1002");
}

TEST_F(TcpApiTest, XmlCarriesItsByteCount) {
  addInput("a", "Caf\xC3\xA9 & \"bar\"");
  auto c = connect();
  c->send("xml ignored argument\r\n");
  const QByteArray head = c->line();
  ASSERT_TRUE(head.startsWith("XML ")) << head.toStdString();
  bool ok = false;
  const qsizetype count = head.mid(4).toLongLong(&ok);
  ASSERT_TRUE(ok);
  const QByteArray body = c->bytes(count);
  const std::string expected = api::xml() + "\r\n";
  EXPECT_EQ(count, static_cast<qsizetype>(expected.size()));
  EXPECT_EQ(body.toStdString(), expected);
  c->send("PING\r\n");
  EXPECT_EQ(c->line(), "PING OK PONG") << "nothing follows the document";
}

TEST_F(TcpApiTest, XmlTextKeepsTheQueryCaseAndFlattensLineBreaks) {
  addInput("a", "Two\nlines\rhere");
  addInput("b", "B");
  auto c = connect();
  c->send("XMLTEXT zaro/inputs/input[@key='a']/text()\r\n");
  EXPECT_EQ(c->line(), "XMLTEXT OK Two lines here");
  c->send("XMLTEXT ZARO/VERSION\r\n");
  EXPECT_EQ(c->line(), "XMLTEXT ER");
  c->send("XMLTEXT zaro/inputs/input[2]/@title\r\n");
  EXPECT_EQ(c->line(), "XMLTEXT OK B");
}

TEST_F(TcpApiTest, TallySubscriptionPushesChanges) {
  addInput("a", "A");
  addInput("b", "B");
  store.production.active = "b";
  store.production.preview = "a";
  engine.switcher().computeTally();
  engine.activators().update();  // the frames so far announced "21"
  auto subscriber = connect();
  auto other = connect();
  subscriber->send("subscribe tally\r\n");
  EXPECT_EQ(subscriber->line(), "SUBSCRIBE OK TALLY");
  EXPECT_EQ(subscriber->line(), "TALLY OK 21");

  // A cut from another controller; the next frame's update pushes the tally
  // to the subscriber only, and only once.
  other->send("FUNCTION Cut\r\n");
  EXPECT_EQ(other->line(), "FUNCTION OK Completed");
  engine.activators().update();
  engine.activators().update();
  EXPECT_EQ(subscriber->line(), "TALLY OK 12");
  EXPECT_TRUE(subscriber->silentFor(50)) << "an unchanged tally is not pushed again";
  EXPECT_TRUE(other->silentFor(50)) << "only subscribers get pushes";

  subscriber->send("UNSUBSCRIBE TALLY\r\n");
  EXPECT_EQ(subscriber->line(), "UNSUBSCRIBE OK TALLY");
  other->send("FUNCTION Cut\r\n");
  EXPECT_EQ(other->line(), "FUNCTION OK Completed");
  engine.activators().update();
  EXPECT_EQ(engine.activators().lastTally(), "21");
  subscriber->send("PING\r\n");
  EXPECT_EQ(subscriber->line(), "PING OK PONG");
}

TEST_F(TcpApiTest, ActsSubscriptionPushesChanges) {
  addInput("a", "A");
  addInput("b", "B");
  engine.activators().update();
  auto subscriber = connect();
  auto other = connect();
  subscriber->send("SUBSCRIBE ACTS\r\n");
  EXPECT_EQ(subscriber->line(), "SUBSCRIBE OK ACTS");

  // Changes of one frame arrive in the engine's key order; global values
  // carry no index.
  store.production.inputs[1].audio.volume = 75;
  store.production.fadeToBlack = true;
  engine.activators().update();
  EXPECT_EQ(subscriber->line(), "ACTS OK FadeToBlack 1");
  EXPECT_EQ(subscriber->line(), "ACTS OK InputVolume 2 0.75");
  EXPECT_TRUE(subscriber->silentFor(50));
  EXPECT_TRUE(other->silentFor(50));
  subscriber->send("ACTS InputVolume 2\r\n");
  EXPECT_EQ(subscriber->line(), "ACTS OK InputVolume 2 0.75");

  subscriber->send("UNSUBSCRIBE ACTS\r\n");
  EXPECT_EQ(subscriber->line(), "UNSUBSCRIBE OK ACTS");
  store.production.fadeToBlack = false;
  engine.activators().update();
  subscriber->send("PING\r\n");
  EXPECT_EQ(subscriber->line(), "PING OK PONG");
}

TEST_F(TcpApiTest, ActsQueries) {
  engine.activators().setValue("NetTcpAct", 0, "Zero");
  engine.activators().setValue("NetTcpAct", 3, "True");
  auto c = connect();
  struct Case {
    QByteArray sent, reply;
  } cases[] = {
      {"ACTS NetTcpAct\r\n", "ACTS OK NetTcpAct Zero"},
      {"ACTS NetTcpAct 0\r\n", "ACTS OK NetTcpAct Zero"},
      {"ACTS NetTcpAct abc\r\n", "ACTS OK NetTcpAct Zero"},
      {"ACTS NetTcpAct 99999999999\r\n", "ACTS OK NetTcpAct Zero"},
      {"acts   NetTcpAct   3   extra\r\n", "ACTS OK NetTcpAct 3 True"},
      {"ACTS NetTcpAct 4\r\n", "ACTS ER NetTcpAct 4"},
      {"ACTS nettcpact 3\r\n", "ACTS ER nettcpact 3"},
  };
  for (const Case& k : cases) {
    c->send(k.sent);
    EXPECT_EQ(c->line(), k.reply) << k.sent.toStdString();
  }
}

TEST_F(TcpApiTest, QuitClosesAfterTheReply) {
  auto c = connect();
  c->send("QUIT\r\nPING\r\n");
  EXPECT_EQ(c->line(), "QUIT OK Bye");
  EXPECT_TRUE(c->waitClosed());
  EXPECT_TRUE(c->buffer.isEmpty()) << "nothing is sent after QUIT";
}

TEST_F(TcpApiTest, LineLimitIsOneMebibyte) {
  auto kept = connect();
  kept->send(QByteArray(TcpApi::kMaxLineBytes, 'a'));
  EXPECT_TRUE(kept->silentFor(100));
  EXPECT_EQ(kept->socket.state(), QAbstractSocket::ConnectedState);
  kept->send("\r\nPING\r\n");
  const QByteArray reply = kept->line(10000);
  EXPECT_EQ(reply.size(), TcpApi::kMaxLineBytes + 19);
  EXPECT_TRUE(reply.endsWith("A ER Unknown command"));
  EXPECT_EQ(kept->line(), "PING OK PONG");

  auto dropped = connect();
  dropped->send(QByteArray(TcpApi::kMaxLineBytes + 1, 'a'));
  EXPECT_TRUE(dropped->waitClosed());
  EXPECT_TRUE(dropped->buffer.isEmpty()) << "no reply";
}

TEST_F(TcpApiTest, ClientThatStopsReadingIsHeldBackThenDropped) {
  // A document of about 1 MB, so that unread replies pile up quickly.
  addInput("big", std::string(350 * 1024, 'x'));
  ServerLimits limits;
  limits.maxUnsentPerClient = 8 << 20;
  api->setLimits(limits);
  test::WarningLog warnings;

  LineClient c;
  ASSERT_TRUE(c.connectTo(port));
  c.send("SUBSCRIBE TALLY\r\n");
  ASSERT_TRUE(test::waitFor([&] {
    c.buffer += c.socket.readAll();
    return c.buffer.contains("TALLY OK");
  }));
  c.socket.setReadBufferSize(4096);
  c.socket.readAll();
  QByteArray many;
  for (int i = 0; i < 60; ++i) many += "XML\r\n";
  c.send(many);

  // Its requests wait once its replies back up: a few documents are held
  // for it, not sixty, and nobody is dropped for that.
  test::waitFor([] { return false; }, 300);
  EXPECT_LT(api->unsentBytes(), 3 << 20);
  EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
  auto other = connect();
  other->send("PING\r\n");
  EXPECT_EQ(other->line(), "PING OK PONG");

  // Pushes still pile up; past its share the client is dropped, said once.
  const QString tally(64 * 1024, '1');
  for (int i = 0; i < 400 && warnings.all().isEmpty(); ++i) {
    Q_EMIT engine.tallyChanged(tally);
    test::processPending();
  }
  // The server's thread takes the pushes in its own time.
  test::waitFor([&] { return !warnings.all().isEmpty(); }, 5000);
  ASSERT_EQ(warnings.all().size(), 1);
  const QString warning = warnings.all().first();
  EXPECT_TRUE(warning.startsWith("TCP API: client not reading, disconnecting 127.0.0.1 ("))
      << warning.toStdString();
  EXPECT_TRUE(warning.endsWith(" bytes held for it)")) << warning.toStdString();
  for (int i = 0; i < 20; ++i) Q_EMIT engine.tallyChanged(tally);

  // The server has aborted the connection: the client sees it close.
  c.socket.setReadBufferSize(0);
  EXPECT_TRUE(test::waitFor(
      [&] {
        c.socket.readAll();
        return c.socket.state() == QAbstractSocket::UnconnectedState;
      },
      10000));
  EXPECT_EQ(warnings.all().size(), 1) << "said once: " << warnings.all().join('\n').toStdString();
}

TEST_F(TcpApiTest, OutputHeldForAllClientsStaysWithinTheTotal) {
  // A total of 4 MiB: each of 20 subscribers that stop reading may hold a
  // twentieth of it.
  ServerLimits limits;
  limits.maxUnsentTotal = 4 << 20;
  api->setLimits(limits);
  test::WarningLog warnings;
  std::vector<std::unique_ptr<LineClient>> clients;
  for (int i = 0; i < 20; ++i) {
    clients.push_back(connect());
    clients.back()->send("SUBSCRIBE TALLY\r\n");
    EXPECT_EQ(clients.back()->line(), "SUBSCRIBE OK TALLY");
    clients.back()->socket.setReadBufferSize(4096);
  }
  test::processPending();
  const QString tally(64 * 1024, '2');
  qint64 mostHeld = 0;
  for (int i = 0; i < 2000 && api->connectionCount() > 0; ++i) {
    Q_EMIT engine.tallyChanged(tally);
    mostHeld = std::max(mostHeld, api->unsentBytes());
    if (i % 10 == 0) test::processPending();
  }
  ASSERT_TRUE(test::waitFor([&] { return api->connectionCount() == 0; }))
      << api->connectionCount() << " still connected";
  // The shares, plus one push each that went out before the drop.
  EXPECT_LE(mostHeld, (4 << 20) + 20 * 2 * tally.size());
  EXPECT_EQ(warnings.count("client not reading"), 20);
}

TEST_F(TcpApiTest, OneClientsBurstDoesNotStallAnother) {
  for (int i = 0; i < 10; ++i) addInput("in" + std::to_string(i), "Input");
  auto busy = connect();
  auto quick = connect();
  QByteArray burst;
  for (int i = 0; i < 1000; ++i) burst += "XMLTEXT //*[//*[//*]]\r\n";
  // The time from the burst to each answer is the time the server took to
  // get to the second client.
  // The burst's answers that have come so far.
  const auto burstAnswered = [&busy] {
    busy->buffer += busy->socket.readAll();
    return busy->buffer.count("\r\n");
  };
  busy->send(burst);
  for (int round = 0; round < 5; ++round) {
    quick->send("PING\r\n");
    EXPECT_EQ(quick->line(), "PING OK PONG") << "round " << round;
  }
  // However slow the machine, the pings were answered between the burst's
  // queries, not behind them all: the burst is still being answered.
  test::processPending();
  EXPECT_LT(burstAnswered(), 1000);
  // And the busy client is answered meanwhile too.
  EXPECT_TRUE(busy->line(30000).startsWith("XMLTEXT "));
}

TEST_F(TcpApiTest, ConnectionsPastTheCapAreRefusedWithOneLine) {
  api->setMaxConnections(3);
  test::WarningLog warnings;
  std::vector<std::unique_ptr<LineClient>> kept;
  for (int i = 0; i < 3; ++i) kept.push_back(connect());
  for (int i = 0; i < 4; ++i) {
    LineClient refused;
    refused.socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(refused.waitClosed()) << i;
    EXPECT_TRUE(refused.buffer.isEmpty()) << "no greeting";
  }
  EXPECT_EQ(warnings.count("3 connections are open, the most allowed"), 1)
      << warnings.all().join('\n').toStdString();
  EXPECT_EQ(api->connectionCount(), 3);

  // One leaves: the next is served.
  kept.pop_back();
  ASSERT_TRUE(test::waitFor([&] { return api->connectionCount() == 2; }));
  auto next = connect();
  next->send("PING\r\n");
  EXPECT_EQ(next->line(), "PING OK PONG");
}

TEST_F(TcpApiTest, EachAddressHoldsItsShareAndIdleOnesMakeRoom) {
  ServerLimits limits;
  limits.maxConnections = 4;
  limits.maxPerAddress = 2;
  limits.idleAfterMs = 60000;
  api->setLimits(limits);
  const auto from = [&](const char* address) {
    auto c = std::make_unique<LineClient>();
    c->socket.bind(QHostAddress(QString::fromLatin1(address)));
    c->socket.connectToHost(QHostAddress::LocalHost, port);
    return c;
  };
  const auto greeted = [](LineClient& c) { return c.line() == "VERSION OK 29.0.0.49"; };
  const auto refused = [](LineClient& c) { return c.waitClosed() && c.buffer.isEmpty(); };

  auto active = from("127.0.0.1");
  ASSERT_TRUE(greeted(*active));
  active->send("PING\r\n");
  ASSERT_EQ(active->line(), "PING OK PONG");
  auto silent = from("127.0.0.1");
  ASSERT_TRUE(greeted(*silent));
  // The address's share is taken and none of its connections is idle yet:
  // its third is refused, while other addresses still get in.
  EXPECT_TRUE(refused(*from("127.0.0.1")));
  auto other1 = from("127.0.0.2");
  auto other2 = from("127.0.0.2");
  ASSERT_TRUE(greeted(*other1) && greeted(*other2));
  other1->send("PING\r\n");
  ASSERT_EQ(other1->line(), "PING OK PONG");
  other2->send("PING\r\n");
  ASSERT_EQ(other2->line(), "PING OK PONG");
  // Every place is taken, none idle.
  auto late1 = from("127.0.0.3");
  ASSERT_TRUE(test::waitFor([&] { return api->connectionCount() == 4; }));
  // A newcomer of an address holding none takes the place of the quietest
  // connection of the address holding the most, though it is in use: busy
  // peers that fill every place never lock out a new controller.
  EXPECT_TRUE(greeted(*late1));
  EXPECT_TRUE(silent->waitClosed()) << "127.0.0.1 holds two, its quietest goes";
  active->send("PING\r\n");
  EXPECT_EQ(active->line(), "PING OK PONG");
  EXPECT_TRUE(refused(*from("127.0.0.3"))) << "2, 2 and 1: a second of 127.0.0.3 evens nothing";
  EXPECT_EQ(api->connectionCount(), 4);

  // Once they count as idle, an idle connection of the address holding the
  // most makes room whatever the newcomer holds.
  limits.idleAfterMs = 0;
  api->setLimits(limits);
  auto newcomer = from("127.0.0.3");
  EXPECT_TRUE(greeted(*newcomer));
  // One of 127.0.0.2's two goes (both pinged within the same moment).
  ASSERT_TRUE(test::waitFor([&] {
    return other1->socket.state() == QAbstractSocket::UnconnectedState ||
           other2->socket.state() == QAbstractSocket::UnconnectedState;
  }));
  LineClient& kept = other1->socket.state() == QAbstractSocket::UnconnectedState ? *other2 : *other1;
  kept.send("PING\r\n");
  EXPECT_EQ(kept.line(), "PING OK PONG");
  EXPECT_EQ(api->connectionCount(), 4);
}

// Programs on this machine share the loopback address but not its places:
// another program holding all of its share leaves this one's intact.
TEST_F(TcpApiTest, EachLocalProgramHoldsAShareOfItsOwn) {
  if (!QFileInfo::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  ServerLimits limits;
  limits.maxPerAddress = 3;
  api->setLimits(limits);
  QProcess holder;
  holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  holder.start("/usr/bin/python3",
               {"-c", QString("import socket, sys, time\n"
                              "s = [socket.create_connection(('127.0.0.1', %1)) for _ in range(5)]\n"
                              "print(sum(1 for c in s if c.recv(64)), flush=True)\n"
                              "sys.stdin.read()\n")
                          .arg(port)});
  ASSERT_TRUE(holder.waitForReadyRead(20000));
  const int greetedThere = holder.readAll().trimmed().toInt();
  EXPECT_EQ(greetedThere, 3) << "the other program gets its share";
  std::vector<std::unique_ptr<LineClient>> mine;
  for (int i = 0; i < 3; ++i) {
    mine.push_back(connect());
    mine.back()->send("PING\r\n");
    EXPECT_EQ(mine.back()->line(), "PING OK PONG") << i;
  }
  EXPECT_EQ(api->connectionCount(), 6);
  holder.closeWriteChannel();
  EXPECT_TRUE(holder.waitForFinished(10000));
}

TEST_F(TcpApiTest, HalfClosedClientGetsEveryReply) {
  LineClient c;
  ASSERT_TRUE(c.connectTo(port));
  QByteArray lines;
  for (int i = 0; i < 20; ++i) lines += "PING\r\n";
  c.socket.write(lines);
  c.socket.flush();
  ASSERT_EQ(::shutdown(static_cast<int>(c.socket.socketDescriptor()), SHUT_WR), 0);
  test::waitFor(
      [&] {
        c.buffer += c.socket.readAll();
        return c.socket.state() == QAbstractSocket::UnconnectedState;
      },
      5000);
  c.buffer += c.socket.readAll();
  EXPECT_EQ(c.buffer.count("PING OK PONG\r\n"), 20) << c.buffer.toStdString();
}

TEST_F(TcpApiTest, RestartDropsConnectionsAndGreetsNewOnes) {
  auto old = connect();
  QString error;
  const quint16 newPort = test::freeLoopbackPort();
  ASSERT_TRUE(api->start(newPort, true, &error, QHostAddress(QHostAddress::LocalHost)))
      << error.toStdString();
  EXPECT_TRUE(old->waitClosed());
  EXPECT_TRUE(old->buffer.isEmpty()) << "dropped without a reply";
  port = newPort;
  auto fresh = connect();
  fresh->send("PING\r\n");
  EXPECT_EQ(fresh->line(), "PING OK PONG");

  api->stop();
  EXPECT_FALSE(api->isListening());
  EXPECT_TRUE(fresh->waitClosed());
}

TEST_F(TcpApiTest, StartFailures) {
  QString error;
  TcpApi second;
  EXPECT_FALSE(second.start(port, true, &error, QHostAddress(QHostAddress::LocalHost)));
  EXPECT_TRUE(error.startsWith(QString("Unable to listen on port %1: ").arg(port)))
      << error.toStdString();
  EXPECT_GT(error.size(), QString("Unable to listen on port %1: ").arg(port).size());

  for (int bad : {0, -1, 65536, 70000 + 8099}) {
    error.clear();
    EXPECT_FALSE(second.start(bad, true, &error, QHostAddress(QHostAddress::LocalHost))) << bad;
    EXPECT_TRUE(error.startsWith(QString("Unable to listen on port %1: ").arg(bad)))
        << error.toStdString();
    EXPECT_FALSE(second.isListening());
  }
}

// Work a call left to a writer answers within its bound: past it the caller
// is told busy when the work was taken back, else that it is still under
// way, never "Completed"; the work's own end, later, changes no answer.
TEST_F(TcpApiTest, ALaterAnswerPastItsBoundIsAnsweredBusyOrUnderWay) {
  struct Case {
    bool takenBack;
    QByteArray answer;
  } const cases[] = {
      {true, "FUNCTION ER Busy: nothing was done"},
      {false, "FUNCTION ER Not completed yet: see the log"},
  };
  const Case* now = nullptr;
  std::shared_ptr<LaterAnswer> pending;
  addFunction("NetLater", [&](const FunctionCall&) {
    pending = laterAnswer("NetLater");
    if (pending)
      pending->boundWithin(
          std::chrono::milliseconds(100), [&] { return now->takenBack; }, "Busy: nothing was done",
          "Not completed yet: see the log");
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.toStdString());
    now = &c;
    auto client = connect();
    client->send("FUNCTION NetLater\r\nPING\r\n");
    EXPECT_EQ(client->line(20000), c.answer);
    EXPECT_EQ(client->line(), "PING OK PONG");
    ASSERT_TRUE(pending);
    pending->finish("");
    EXPECT_TRUE(client->silentFor(100));
  }
}

namespace {

// A controller on a thread of its own, with a plain blocking socket: it
// needs nothing of the GUI thread, which the test holds meanwhile. Sends
// `lines` and returns the first `answers` lines after the greeting.
std::vector<QByteArray> askBlocking(quint16 port, const QByteArray& lines, int answers) {
  std::vector<QByteArray> got;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return got;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{30, 0};  // a server that never answers ends the test, not hangs it
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, lines.constData(), static_cast<size_t>(lines.size()), 0) == lines.size()) {
    QByteArray pending;
    char buffer[4096];
    while (static_cast<int>(got.size()) < answers + 1) {
      const qsizetype end = pending.indexOf("\r\n");
      if (end >= 0) {
        got.push_back(pending.left(end));
        pending.remove(0, end + 2);
        continue;
      }
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      pending.append(buffer, static_cast<qsizetype>(n));
    }
  }
  ::close(fd);
  if (!got.empty()) got.erase(got.begin());  // the greeting
  return got;
}

}  // namespace

// With the GUI thread held, every command that needs it is answered within
// the one bound and says that it did not run or read; one the GUI thread
// took up in time is answered when it ends, as run, however late.
TEST_F(TcpApiTest, AHeldGuiThreadAnswersEveryCommandWithinItsBound) {
  addInput("a", "A");
  int ran = 0;
  addFunction("NetHeldCall", [&](const FunctionCall&) { ++ran; });
  ServerLimits limits = api->limits();
  limits.guiWaitMs = 200;
  api->setLimits(limits);
  const QByteArray callBusy = kGuiCallBusy, readBusy = kGuiReadBusy;
  struct Case {
    const char* line;
    QByteArray answer;
  };
  test::WarningLog log;
  QElapsedTimer held;
  held.start();
  for (const Case& c : {Case{"FUNCTION NetHeldCall", "FUNCTION ER " + callBusy},
                        Case{"TALLY", "TALLY ER " + readBusy}, Case{"XML", "XML ER " + readBusy},
                        Case{"XMLTEXT zaro/active", "XMLTEXT ER " + readBusy},
                        Case{"ACTS Input 1", "ACTS ER " + readBusy},
                        Case{"SUBSCRIBE TALLY", "SUBSCRIBE ER " + callBusy}}) {
    SCOPED_TRACE(c.line);
    // An edit the published state does not hold yet: a read must ask the
    // GUI thread.
    store.schedule();
    requireFreshSnapshot();
    // This thread runs no events until the controller has its answers.
    auto answers = std::async(std::launch::async, [&] {
      return askBlocking(port, QByteArray(c.line) + "\r\nPING\r\n", 2);
    });
    EXPECT_EQ(answers.get(), (std::vector<QByteArray>{c.answer, "PING OK PONG"}));
    test::processPending();
    EXPECT_EQ(ran, 0) << "a command answered busy never runs";
  }
  // The log tells each busy answer, in a line a second at most that says
  // how many calls and reads.
  const auto told = [&log] {
    int n = 0;
    static const QRegularExpression counts(QStringLiteral("(\\d+) (call|read)s?"));
    for (const QString& line : log.all()) {
      if (!line.startsWith(QLatin1String("TCP: ")) ||
          !line.contains(QLatin1String("answered busy")))
        continue;
      for (auto it = counts.globalMatch(line); it.hasNext();) n += it.next().captured(1).toInt();
    }
    return n;
  };
  EXPECT_TRUE(test::waitFor([&] { return told() == 6; })) << told();
  // The first line at once, then a line a second at most, however long
  // a slow machine took over the six.
  EXPECT_LE(log.count(QStringLiteral("answered busy")), 1 + (held.elapsed() + 999) / 1000);
  // The words are those the control guide's Busy table gives controllers.
  const QByteArray guide = test::readFile(QString(BRV_SOURCE_DIR) + "/docs/control.md");
  for (const char* words : {kGuiCallBusy, kGuiReadBusy})
    EXPECT_TRUE(guide.contains(QByteArray("| `") + words + "` | TCP")) << words;

  // Taken up in time, a call that runs past the bound is answered as run.
  addFunction("NetLateCall", [&](const FunctionCall&) {
    ++ran;
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * limits.guiWaitMs));
  });
  // A machine too busy to take it up within the short bound answers it
  // busy, and it did not run: it is sent again until it is taken up.
  std::vector<QByteArray> got;
  for (int attempt = 0; attempt < 20; ++attempt) {
    auto late = std::async(std::launch::async, [&] {
      return askBlocking(port, "FUNCTION NetLateCall\r\nTALLY\r\n", 2);
    });
    ASSERT_TRUE(test::waitFor(
        [&] { return late.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    got = late.get();
    if (got.empty() || got[0] != "FUNCTION ER " + callBusy) break;
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "FUNCTION OK Completed");
  EXPECT_TRUE(got[1].startsWith("TALLY OK ")) << got[1].toStdString();
  EXPECT_EQ(ran, 1);
}
