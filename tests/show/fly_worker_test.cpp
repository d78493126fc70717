// The fly-through worker's supervisor against small stand-in workers
// written in plain Python: the command queue before "hello", missing
// packages, exits, the log, stop, and the interpreter setting.
#include <QFile>
#include <QTemporaryDir>

#include "app/module_ext.h"
#include "show/replay/fly_worker.h"
#include "show_fixture.h"
#include "test_support.h"

namespace brv::test {
namespace {

using nlohmann::json;

// Members are destroyed in reverse order, so worker goes before dir removes the folder that holds
// its script.
class FlyWorkerTest : public ::testing::Test {
 protected:
  // A worker script in the temporary folder.
  QString script(const char* body) {
    const QString path = dir.filePath(QString("w%1.py").arg(++scripts));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // f writes out its buffer when it closes at the return, so the script is complete before a
    // worker starts on it.
    f.write(body);
    return path;
  }
  void use(const char* body) {
    worker.pythonOverride = "/usr/bin/python3";
    worker.scriptOverride = script(body);
  }
  QTemporaryDir dir;
  int scripts = 0;
  FlyWorker worker;
};

// Says hello only after a while, then answers every command it reads.
constexpr const char* kFlyEchoWorker = R"(import sys, json, time
time.sleep(0.3)
print(json.dumps({"event": "hello"}), flush=True)
for line in sys.stdin:
    c = json.loads(line)
    if c["cmd"] == "quit": break
    if c["cmd"] == "warmup":
        print(json.dumps({"event": "ready", "device": "stub"}), flush=True); continue
    if c["cmd"] == "slow": continue
    print(json.dumps({"event": "progress", "id": c["id"], "pct": 50}), flush=True)
    print(json.dumps({"event": "done", "id": c["id"], "out": c.get("out", "")}), flush=True)
)";

// The stub sleeps 0.3 s before its hello, which leaves time to see that both commands are held
// back.
TEST_F(FlyWorkerTest, CommandsWaitForHelloAndFollowWarmup) {
  use(kFlyEchoWorker);
  std::vector<std::string> finals;
  int progress = 0;
  const int a = worker.send({{"cmd", "render"}, {"out", "a"}},
                            [&](const json& r) { finals.push_back(r["out"]); },
                            [&](const json&) { ++progress; });
  // No progress function is given here. The stub reports progress for both commands, so the count
  // of 1 checked below comes from the first alone.
  const int b = worker.send({{"cmd", "render"}, {"out", "b"}},
                            [&](const json& r) { finals.push_back(r["out"]); });
  EXPECT_EQ(b, a + 1);
  EXPECT_TRUE(worker.written.isEmpty());  // nothing before "hello"
  ASSERT_TRUE(waitFor([&] { return finals.size() == 2; }, 30000));
  ASSERT_GE(worker.written.size(), 3);
  EXPECT_EQ(worker.written[0], "{\"cmd\": \"warmup\"}\n");
  // The request is compact JSON with its keys sorted, as nlohmann::json dumps it, and with the id
  // that send added.
  EXPECT_EQ(worker.written[1], QByteArray("{\"cmd\":\"render\",\"id\":") + QByteArray::number(a) +
                                   ",\"out\":\"a\"}\n");
  EXPECT_TRUE(worker.written[2].contains("\"out\":\"b\""));
  EXPECT_EQ(finals, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(progress, 1);
  EXPECT_TRUE(waitFor([&] { return worker.state == FlyWorker::Ready; }, 30000));
  EXPECT_EQ(worker.status(), "Ready (stub)");
  // stop answers what is still pending, in order, and the count goes on.
  std::vector<int> stopped;
  // The stub never answers slow, so both requests are still pending at the stop. The answers are
  // checked right after it, without a wait, so they must be given before stop returns.
  const auto onStop = [&](const json& r) {
    EXPECT_EQ(r["message"], "worker stopped");
    stopped.push_back(r["id"]);
  };
  const int c = worker.send({{"cmd", "slow"}}, onStop);
  const int d = worker.send({{"cmd", "slow"}}, onStop);
  worker.stop();
  EXPECT_EQ(worker.state, FlyWorker::NotRunning);
  EXPECT_EQ(stopped, (std::vector<int>{c, d}));
  // The reply function is empty, so this last request holds no reference to the test's locals,
  // which are gone before the fixture destroys worker.
  EXPECT_EQ(worker.send({{"cmd", "render"}}, {}), d + 1);
}

// The 5 in the package list is no string and is left out of the message. One failure has to reach
// both requests.
TEST_F(FlyWorkerTest, MissingPackagesFailEveryPendingRequestOnce) {
  use(R"(import json, sys, time
print(json.dumps({"event": "hello"}), flush=True)
time.sleep(0.5)
print(json.dumps({"event": "missing", "packages": ["torch", "transformers", 5]}), flush=True)
time.sleep(0.5)
)");
  std::vector<std::string> messages;
  for (int i = 0; i < 2; ++i)
    worker.send({{"cmd", "render"}}, [&](const json& r) { messages.push_back(r["message"]); });
  ASSERT_TRUE(waitFor([&] { return messages.size() == 2; }, 30000));
  EXPECT_EQ(messages[0], "Python packages missing: torch transformers");
  EXPECT_EQ(messages[1], messages[0]);
  ASSERT_TRUE(waitFor([&] { return worker.process()->state() == QProcess::NotRunning; }, 30000));
  // The process has ended by now. Handlers still queued get their turn, so a second answer or a
  // status replaced by an exit text would show below.
  processPending();
  EXPECT_EQ(worker.status(), "Python packages missing: torch transformers");
  EXPECT_EQ(messages.size(), 2u);
}

// The stub exits without a hello, yet the waiting request is answered. Of the four lines on stderr
// the first is dropped, and the newline after d does not count as a line.
TEST_F(FlyWorkerTest, ExitTextCarriesTheLastThreeLines) {
  use(R"(import sys
sys.stderr.write("a\nb\nc\nd\n"); sys.stderr.flush()
sys.exit(1)
)");
  QString failure;
  worker.send({{"cmd", "render"}}, [&](const json& r) {
    failure = QString::fromStdString(r["message"].get<std::string>());
  });
  ASSERT_TRUE(waitFor([&] { return !failure.isEmpty(); }, 30000));
  EXPECT_EQ(failure, "the worker stopped (exit 1): b\nc\nd");
  EXPECT_EQ(worker.state, FlyWorker::Failed);
}

// The stub writes ten million characters and no newline, so waiting for the end of the line would
// never finish. The request has to fail instead, and the next one is answered by the same script.
TEST_F(FlyWorkerTest, AnEndlessLineFailsTheWorkerAndTheNextRequestRuns) {
  use(R"(import sys, json
print(json.dumps({"event": "hello"}), flush=True)
for line in sys.stdin:
    c = json.loads(line)
    if c["cmd"] == "huge":
        sys.stdout.write("x" * 10000000); sys.stdout.flush()
    elif c["cmd"] == "small":
        print(json.dumps({"event": "done", "id": c["id"]}), flush=True)
)");
  std::string first;
  worker.send({{"cmd", "huge"}}, [&](const json& r) { first = r["event"]; });
  ASSERT_TRUE(waitFor([&] { return !first.empty(); }, 60000));
  EXPECT_EQ(first, "error");
  EXPECT_TRUE(worker.error.contains("longer than"));
  std::string second;
  worker.send({{"cmd", "small"}}, [&](const json& r) { second = r["event"]; });
  ASSERT_TRUE(waitFor([&] { return !second.empty(); }, 30000));
  EXPECT_EQ(second, "done");
}

TEST_F(FlyWorkerTest, LinesAndRepliesWithoutARequest) {
  worker.onLine("plain text");
  EXPECT_EQ(worker.log, "plain text\n");
  // These 20001 characters follow the 11 already logged, and the log is cut to 12000.
  worker.onLine(QByteArray(20001, 'y'));
  EXPECT_EQ(worker.log.size(), 12000);
  worker.onLine(R"({"event": "done", "id": 99})");  // not pending: ignored
  worker.onLine(R"({"event": "ready", "id": 3, "device": "gpu"})");
  EXPECT_EQ(worker.status(), "Ready (gpu)");
  EXPECT_EQ(worker.pending(), 0u);
}

TEST_F(FlyWorkerTest, NoPythonFailsBeforeSendReturns) {
  worker.pythonOverride = "";
  worker.scriptOverride = script("print('x')");
  json reply;
  const int id = worker.send({{"cmd", "render"}}, [&](const json& r) { reply = r; });
  // The reply is compared without a wait, so it has to come from inside send. A reply function can
  // therefore run before its caller has the id.
  EXPECT_EQ(reply, (json{{"event", "error"},
                          {"id", id},
                          {"message", "no Python found (Replay ▸ Fly-throughs ▸ Install)"}}));
  EXPECT_TRUE(worker.written.isEmpty());
}

// Without a fixture the test resets the shared store itself, before and after. The first path is a
// file but no program, so the worker falls back to scriptPythonPath.
TEST(FlyWorkerPython, AnInterpreterSettingThatIsNoProgramIsIgnored) {
  Store::get().settings = AppSettings();
  setSettingsExt("freezefly", {{"python", "  /etc/passwd "}});
  EXPECT_TRUE(flyPythonSetting().isEmpty());
  FlyWorker worker;
  EXPECT_EQ(worker.python(), scriptPythonPath());
  setSettingsExt("freezefly", {{"python", "/usr/bin/python3"}});
  EXPECT_EQ(flyPythonSetting(), "/usr/bin/python3");
  Store::get().settings = AppSettings();
}

}  // namespace
}  // namespace brv::test
