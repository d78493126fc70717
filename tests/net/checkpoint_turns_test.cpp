// A controller's functions while the writer is behind with the operator's
// checkpoints: every state the operator left before a remote change is in a
// checkpoint, the controller waits for its turn on its own connection while
// another one is answered, and past the wait bound it is refused with
// nothing changed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "app/call_turns.h"
#include "app/credentials/credential_store.h"
#include "app/door_wait.h"
#include "app/edit_authors.h"
#include "app/preset_document.h"
#include "app/presets.h"
#include "app/queued_call.h"
#include "app/wayback/checkpoint.h"
#include "net/limits.h"
#include "net/tcp_api.h"
#include "net_test_env.h"
#include "no_room_for_parts.h"
#include "slow_disk.h"
#include "tcp_client.h"
#include "writer_holds.h"

using namespace brv;
using namespace brv::net;
using brv::test::LineClient;

namespace {

struct CheckpointTurnsTest : test::NetTest {
  std::unique_ptr<TcpApi> api;
  quint16 port = 0;
  // The holds the test queued on the presets' writer, oldest first.
  test::WriterHolds holds;

  void SetUp() override {
    NetTest::SetUp();
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    resetCheckpoints();
    api = std::make_unique<TcpApi>();
    QString error;
    for (int attempt = 0; attempt < 5 && !api->isListening(); ++attempt) {
      port = test::freeLoopbackPort();
      api->start(port, true, &error, QHostAddress(QHostAddress::LocalHost));
    }
    ASSERT_TRUE(api->isListening()) << error.toStdString();
    // The controller's change: it takes away the input the operator added.
    addFunction("TakeAway", [this](const FunctionCall& call) {
      store.update(
          [&](ProductionState& p) {
            p.inputs.eraseIf([&](const InputState& in) { return in.title == call.get("Input"); });
          },
          true);
    });
  }

  void TearDown() override {
    holds.letAllGo();
    waitForCheckpoints();
    api.reset();
    setDoorsWholeWait(kDoorsWholeWait);
    setKeepUnkeptEvery(kKeepUnkeptEvery);
    resetCheckpoints();
    NetTest::TearDown();
  }

  // The writer starts on nothing it is given after this until the hold is
  // let go (letWriterGo, oldest first).
  void holdWriter() { holds.hold(); }
  void letWriterGo() { holds.letGo(); }

  std::unique_ptr<LineClient> connect() {
    auto c = std::make_unique<LineClient>();
    EXPECT_TRUE(c->connectTo(port));
    EXPECT_EQ(c->line(), "VERSION OK 29.0.0.49");
    return c;
  }

  // The operator adds an input named `title`.
  void operatorAdds(const std::string& title) {
    store.update(
        [&](ProductionState& p) {
          InputState in;
          in.key = title;
          in.title = title;
          p.inputs.push_back(std::move(in));
        },
        true);
  }
  // A busy answer of the door's for a change past its wait: for the writer,
  // or for a GUI thread that had not taken it up by then.
  static bool anyBusy(const QByteArray& line) {
    return line == QByteArray("FUNCTION ER ") + kCheckpointBusy ||
           line == QByteArray("FUNCTION ER ") + net::kGuiCallBusy;
  }
  bool showHas(const std::string& title) const {
    for (const InputState& in : store.production.inputs)
      if (in.title == title) return true;
    return false;
  }
  // The titles of the inputs of every checkpoint written.
  static std::set<std::string> keptTitles() {
    std::set<std::string> out;
    for (const Checkpoint& c : listCheckpoints()) {
      const ProductionState p = readPresetDocument(checkpointText(c.path).toStdString()).production;
      for (const InputState& in : p.inputs) out.insert(in.title);
    }
    return out;
  }
};

}  // namespace

// Rounds of an operator's act and a controller's change: the operator's
// state is written ahead of each change, none takes the place of another,
// and the controller waits for the writer while another controller is
// answered.
TEST_F(CheckpointTurnsTest, EveryOperatorStateIsKeptWhileTheControllerWaitsItsTurn) {
  auto controller = connect();
  auto other = connect();
  for (const std::string title : {"OPIN-0", "OPIN-1", "OPIN-2"}) {
    holdWriter();
    operatorAdds(title);
    controller->send(QByteArray::fromStdString("FUNCTION TakeAway Input=" + title + "\r\n"));
    // Another controller's reads are answered meanwhile.
    other->send("PING\r\nXMLTEXT zaro/version\r\n");
    EXPECT_EQ(other->line(), "PING OK PONG");
    EXPECT_EQ(other->line(), "XMLTEXT OK 29.0.0.49");
    EXPECT_TRUE(controller->silentFor(200));
    EXPECT_TRUE(showHas(title)) << "the change waits for the operator's state to be kept";
    letWriterGo();
    EXPECT_EQ(controller->line(10000), "FUNCTION OK Completed");
    EXPECT_FALSE(showHas(title));
  }
  waitForCheckpoints();
  const std::set<std::string> kept = keptTitles();
  for (const char* title : {"OPIN-0", "OPIN-1", "OPIN-2"})
    EXPECT_TRUE(kept.count(title)) << title << " is in no checkpoint";
  EXPECT_EQ(listCheckpoints().size(), 3u);
}

// Past the wait bound the call is refused and changes nothing; once the
// writer is done the next call runs.
TEST_F(CheckpointTurnsTest, AControllerThatWaitedPastTheBoundIsRefusedWithNothingChanged) {
  setDoorsWholeWait(std::chrono::milliseconds(300));
  auto controller = connect();
  holdWriter();
  operatorAdds("first");
  controller->send("FUNCTION TakeAway Input=first\r\n");
  // Busy for the writer, or for the GUI thread on a machine too loaded to
  // take the call up within the short bound.
  EXPECT_TRUE(anyBusy(controller->line(10000)));
  EXPECT_TRUE(showHas("first"));
  letWriterGo();
  waitForCheckpoints();
  test::processPending();
  controller->send("FUNCTION TakeAway Input=first\r\n");
  EXPECT_EQ(controller->line(10000), "FUNCTION OK Completed");
  EXPECT_FALSE(showHas("first"));
  waitForCheckpoints();
  EXPECT_EQ(keptTitles(), (std::set<std::string>{"first"}));
}

// A disk whose writes take long holds no GUI thread: with the writer in
// the middle of the operator's latest state, a controller's rename after
// the operator's act waits at its own connection for the writer's probe of
// the store and the checkpoint, while a call queued to the GUI thread runs
// and another controller's read is answered, the writes still held; past
// the doors' bound it is answered busy, the writes still held; once they
// go, the rename runs with the operator's work kept before it.
TEST_F(CheckpointTurnsTest, ASlowDiskHoldsNoGuiThreadWhileAControllerWaits) {
  keepOperatorsLatestStates(true);
  const auto local = qScopeGuard([] { keepOperatorsLatestStates(false); });
  addFunction("Rename", [this](const FunctionCall& call) {
    store.update(
        [&](ProductionState& p) {
          for (InputState& in : p.inputs)
            if (in.title == call.get("Input")) in.title = call.get("Value");
        },
        true);
  });
  auto controller = connect();
  auto other = connect();
  operatorAdds("CAM");
  waitForCheckpoints();
  for (const bool pastTheBound : {false, true}) {
    SCOPED_TRACE(pastTheBound ? "past the doors' bound" : "within the doors' bound");
    setDoorsWholeWait(pastTheBound ? std::chrono::milliseconds(300) : kDoorsWholeWait);
    const std::string title = pastTheBound ? "OPERATORS-2" : "OPERATORS-1";
    test::SlowDisk disk;
    operatorAdds(title);
    ASSERT_TRUE(test::waitFor([&] { return disk.waiting() > 0; }))
        << "the operator's latest state is written";
    controller->send(QByteArray::fromStdString("FUNCTION Rename Input=" + title + "&Value=R\r\n"));
    // The rename has reached the GUI thread: it waits for the writer.
    EXPECT_TRUE(test::waitFor([] { return checkpointsPending(); }, 60000));
    bool ran = false, ranWhileHeld = false;
    queueCall(QCoreApplication::instance(), [&] {
      ran = true;
      ranWhileHeld = disk.held();
    });
    EXPECT_TRUE(test::waitFor([&] { return ran; }, 60000));
    EXPECT_TRUE(ranWhileHeld) << "the GUI thread waited for the disk";
    other->send("XMLTEXT zaro/version\r\n");
    EXPECT_EQ(other->line(60000), "XMLTEXT OK 29.0.0.49");
    EXPECT_TRUE(disk.held()) << "another controller's read waited for the disk";
    if (pastTheBound) {
      EXPECT_TRUE(anyBusy(controller->line(60000)));
      EXPECT_TRUE(disk.held()) << "the busy answer waited for the disk";
      EXPECT_TRUE(showHas(title));
      disk.letGo();
      continue;
    }
    EXPECT_TRUE(showHas(title)) << "the change waits for the operator's work to be kept";
    disk.letGo();
    EXPECT_EQ(controller->line(), "FUNCTION OK Completed");
    EXPECT_FALSE(showHas(title));
    EXPECT_FALSE(disk.overran());
  }
  waitForCheckpoints();
  EXPECT_TRUE(keptTitles().count("OPERATORS-1")) << "no checkpoint holds the operator's act";
}

// A checkpoint written ahead of a controller's batch meets a disk with no
// room left for its parts (the probe still passes): the changes behind it
// are refused at the door with the cause and never run, and once there is
// room the operator's show before them is kept and reads back after a
// restart.
TEST_F(CheckpointTurnsTest, AFailedCheckpointRefusesTheBatchBehindItAtTheDoor) {
  setKeepUnkeptEvery(std::chrono::milliseconds(50));
  // The program's engine tells its remote callers' calls, as at its start.
  setRemoteEditing([this] { return engine.functions().origin().remote(); });
  const auto local = qScopeGuard([] { setRemoteEditing({}); });
  auto controller = connect();
  operatorAdds("CAM");
  waitForCheckpoints();
  test::NoRoomForParts noRoom;
  operatorAdds("OPERATORS");
  controller->send(
      "FUNCTION SetInputName Input=CAM&Value=R-ONE\r\n"
      "FUNCTION RemoveInput Input=OPERATORS\r\n");
  const QByteArray refused =
      "FUNCTION ER Unable to keep the operator's work before this change: the way back cannot "
      "write (No space left on device)";
  EXPECT_EQ(controller->line(10000), refused);
  EXPECT_EQ(controller->line(10000), refused);
  EXPECT_TRUE(showHas("CAM"));
  EXPECT_TRUE(showHas("OPERATORS")) << "the operator's input stays on air";
  EXPECT_FALSE(showHas("R-ONE"));

  // Room again: the operator's work is written before anything else.
  noRoom.lift();
  EXPECT_TRUE(test::waitFor([] {
    test::processPending();
    return !unkeptWorkHeld() && !checkpointsPending();
  }));
  waitForCheckpoints();
  setKeepUnkeptEvery(kKeepUnkeptEvery);
  resetCheckpoints();  // read from disk again, as after a restart
  const std::set<std::string> kept = keptTitles();
  EXPECT_TRUE(kept.count("CAM") && kept.count("OPERATORS")) << "no state holds the operator's show";
  EXPECT_FALSE(kept.count("R-ONE"));
}

// The operator's work a failed checkpoint held is the first state written
// once the store writes again: the operator's next act sends it to the
// writer ahead of the operator's latest state, whatever the pace of the
// tries in between.
TEST_F(CheckpointTurnsTest, TheUnkeptShowIsWrittenAheadOfTheOperatorsNextState) {
  setKeepUnkeptEvery(std::chrono::minutes(10));
  setRemoteEditing([this] { return engine.functions().origin().remote(); });
  keepOperatorsLatestStates(true);
  const auto local = qScopeGuard([] {
    keepOperatorsLatestStates(false);
    setRemoteEditing({});
  });
  auto controller = connect();
  operatorAdds("CAM");
  waitForCheckpoints();
  test::NoRoomForParts noRoom;
  operatorAdds("OPERATORS");
  controller->send("FUNCTION RemoveInput Input=OPERATORS\r\n");
  EXPECT_TRUE(controller->line(10000).startsWith("FUNCTION ER Unable to keep the operator's work"));
  test::processPending();
  waitForCheckpoints();
  ASSERT_TRUE(unkeptWorkHeld());

  noRoom.lift();
  operatorAdds("LATER");
  EXPECT_TRUE(test::waitFor([] {
    waitForCheckpoints();
    test::processPending();
    return !unkeptWorkHeld();
  }));
  EXPECT_TRUE(keptTitles().count("OPERATORS"));
}

// What the GUI thread spends on the checkpoint a controller's first change
// after the operator's act sets off is the operator's, not the call's: a
// light function stays light however long the show it copies.
TEST_F(CheckpointTurnsTest, ACallAfterAnOperatorsActIsNotLearntHeavy) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer multiplies what every call costs the GUI thread: a light call "
                  "is learnt heavy";
#endif
  forgetCallCosts();
  // A long show: taking its parts costs the GUI thread more than a heavy
  // call.
  store.update(
      [](ProductionState& p) {
        json rows = json::array();
        for (int i = 0; i < 500000; ++i) rows.push_back({{"id", i}, {"name", "row"}});
        p.ext.write("rundown") = {{"rows", std::move(rows)}};
      },
      true);
  auto controller = connect();
  for (const std::string title : {"OPIN-0", "OPIN-1"}) {
    operatorAdds(title);
    const double before = threadCpuMs();
    controller->send(QByteArray::fromStdString("FUNCTION TakeAway Input=" + title + "\r\n"));
    EXPECT_EQ(controller->line(10000), "FUNCTION OK Completed");
    // The first checkpoint takes every part of the show.
    if (title == "OPIN-0") {
      ASSERT_GT(threadCpuMs() - before, kHeavyCallCpuMs) << "the checkpoint is taken in the call";
    }
    EXPECT_FALSE(isHeavyCall("TakeAway")) << title;
    waitForCheckpoints();
  }
  EXPECT_EQ(listCheckpoints().size(), 2u);
}

// A controller's pipelined changes of a 1 MiB input while the thread that
// counts their bytes is held back: what waits to be counted holds at most
// its bound (the account counts a change the thread has not reached when
// the next change is weighed, and the copy goes then; one past the bound
// is counted in its own turn), and every change is made and answered.
TEST_F(CheckpointTurnsTest, CopiesWaitingToBeCountedStayWithinTheirBound) {
  setRemoteEditing([this] { return engine.functions().origin().remote(); });
  std::int64_t heldMost = 0;
  addFunction("Grow", [&](const FunctionCall& call) {
    heldMost = std::max(heldMost, countingHeldBytes());
    store.update(
        [&](ProductionState& p) {
          for (InputState& in : p.inputs)
            if (in.key == "big") in.title = std::string(1 << 20, 'g') + call.value();
        },
        true);
    heldMost = std::max(heldMost, countingHeldBytes());
  });
  const auto local = qScopeGuard([] {
    holdCounting(false);
    setCountingBound(kCountingHeldBytes);
    setRemoteEditing({});
  });
  operatorAdds("big");
  auto controller = connect();
  // Each change's copy is held as the bound on what it brings, which grows
  // by a MiB with each change not counted exactly: the first few wait for
  // the thread, the rest are counted in their own turn.
  constexpr std::int64_t kBound = std::int64_t{4} << 20;
  constexpr int kChanges = 24;
  setCountingBound(kBound);
  holdCounting(true);
  QByteArray lines;
  for (int i = 0; i < kChanges; ++i)
    lines += "FUNCTION Grow Value=" + QByteArray::number(i) + "\r\n";
  controller->send(lines);
  for (int i = 0; i < kChanges; ++i) ASSERT_EQ(controller->line(60000), "FUNCTION OK Completed");
  EXPECT_GT(heldMost, 0) << "no change waited for the counting thread";
  EXPECT_LE(heldMost, kBound) << "copies of the changes wait to be counted past their bound";
  holdCounting(false);
  EXPECT_TRUE(showHas(std::string(1 << 20, 'g') + std::to_string(kChanges - 1)));
}

// A controller's OpenPreset after the operator's act on a disk whose
// writes are held: the open waits at its own connection for the writer
// (its probe of the store, the operator's work kept before the open),
// while a call queued to the GUI thread runs and another controller's read
// is answered; once the writes go the show is open, and no file of the
// way back was written on the GUI thread, the open's own states included.
TEST_F(CheckpointTurnsTest, ARemoteOpenOnASlowDiskWritesNothingOnTheGuiThread) {
  setRemoteEditing([this] { return engine.functions().origin().remote(); });
  keepOperatorsLatestStates(true);
  QTemporaryDir shows;
  store.settings.web.remoteFolders = {shows.path().toStdString()};
  Presets::EngineLink link;
  link.addHandler = [this](Presets::EngineLink::Handler handler) {
    hooks.push_back(engine.functions().addCallHook(std::move(handler)));
  };
  link.tryExecute = [this](const FunctionCall& call, std::string* error) {
    return engine.functions().tryExecute(call, error);
  };
  link.remoteCall = [this] { return engine.functions().origin() == CallOrigin::Remote; };
  link.callOrigin = [this] { return engine.functions().origin(); };
  Presets::get().init(link);
  const auto local = qScopeGuard([this] {
    waitForCheckpoints();
    Presets::get().init();
    keepOperatorsLatestStates(false);
    store.settings.web.remoteFolders = WebSettings{}.remoteFolders;
    setRemoteEditing({});
  });
  ProductionState show;
  InputState opened;
  opened.key = "opened";
  opened.title = "OPENED";
  show.inputs.push_back(opened);
  const QString file = shows.path() + "/show.brvp";
  ASSERT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(show))));
  auto controller = connect();
  auto other = connect();
  operatorAdds("CAM");
  waitForCheckpoints();
  test::SlowDisk disk;
  operatorAdds("OPERATORS");
  controller->send("FUNCTION OpenPreset Value=" + file.toUtf8() + "\r\n");
  // The open has reached the GUI thread: it waits for the writer.
  EXPECT_TRUE(test::waitFor([] { return checkpointsPending(); }, 60000));
  bool ran = false, ranWhileHeld = false;
  queueCall(QCoreApplication::instance(), [&] {
    ran = true;
    ranWhileHeld = disk.held();
  });
  EXPECT_TRUE(test::waitFor([&] { return ran; }, 60000));
  EXPECT_TRUE(ranWhileHeld) << "the GUI thread waited for the disk";
  other->send("XMLTEXT zaro/version\r\n");
  EXPECT_EQ(other->line(60000), "XMLTEXT OK 29.0.0.49");
  EXPECT_TRUE(disk.held()) << "another controller's read waited for the disk";
  EXPECT_TRUE(showHas("OPERATORS")) << "the open waits for the operator's work to be kept";
  disk.letGo();
  EXPECT_EQ(controller->line(60000), "FUNCTION OK Completed");
  EXPECT_TRUE(showHas("OPENED"));
  waitForCheckpoints();
  test::processPending();
  EXPECT_EQ(disk.guiThreadWrites(), 0) << "a file of the way back was written on the GUI thread";
  EXPECT_FALSE(disk.overran());
  EXPECT_TRUE(keptTitles().count("OPERATORS")) << "no checkpoint holds the operator's act";
}

namespace {

// A controller on a plain blocking socket whose lines a thread of its own
// reads (the greeting and then `lines` more, for a minute at most): the
// test can hold the GUI thread while it waits for them.
class HeldController {
 public:
  HeldController(quint16 port, std::size_t lines) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    if (connected_) reader_ = std::thread([this, lines] { read(lines + 1); });
  }
  ~HeldController() {
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool greeted() {
    std::lock_guard lock(lock_);
    return !got_.empty();
  }
  bool send(const std::string& line) {
    return connected_ &&
           ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  }
  // Holds the calling thread (the GUI thread: nothing of it runs) until
  // the lines came or the reader gave up; the lines after the greeting.
  std::vector<std::string> linesAfterGreeting() {
    if (reader_.joinable()) reader_.join();
    std::lock_guard lock(lock_);
    std::vector<std::string> out;
    for (std::size_t i = 1; i < got_.size(); ++i) out.push_back(got_[i]);
    return out;
  }

 private:
  void read(std::size_t lines) {
    std::string in;
    for (int polls = 0; polls < 1200; ++polls) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      in.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t end; (end = in.find("\r\n")) != std::string::npos; in.erase(0, end + 2)) {
        std::lock_guard lock(lock_);
        got_.push_back(in.substr(0, end));
        if (got_.size() == lines) return;
      }
    }
  }

  int fd_;
  bool connected_ = false;
  std::mutex lock_;
  std::vector<std::string> got_;
  std::thread reader_;
};

}  // namespace

// A controller's change held for the writer is answered busy once its wait
// is over even while the GUI thread is held then (here by the test itself,
// which reads the answer on a thread of its own, for a minute at most): the
// door's bound does not wait for the GUI thread to come back.
TEST_F(CheckpointTurnsTest, AWaitPastItsBoundIsAnsweredWhileTheGuiThreadIsHeld) {
  setDoorsWholeWait(std::chrono::milliseconds(300));
  holdWriter();
  operatorAdds("first");
  HeldController controller(port, 1);
  ASSERT_TRUE(test::waitFor([&] { return controller.greeted(); }));
  ASSERT_TRUE(controller.send("FUNCTION TakeAway Input=first\r\n"));
  // The change reaches the GUI thread and waits for the writer.
  ASSERT_TRUE(test::waitFor([] { return checkpointsPending(); }));
  test::processPending();
  // The GUI thread is held from now on, until the answer comes or the
  // reader gives up.
  const std::vector<std::string> got = controller.linesAfterGreeting();
  ASSERT_EQ(got.size(), 1u) << "the busy answer waited for the GUI thread";
  // Busy for the writer, or for the GUI thread when it had not taken up the
  // call's look at the writer yet.
  EXPECT_TRUE(got[0] == std::string("FUNCTION ER ") + kCheckpointBusy ||
              got[0] == std::string("FUNCTION ER ") + net::kGuiCallBusy)
      << got[0];
  EXPECT_TRUE(showHas("first"));
  letWriterGo();
}

// A controller's change is answered within the doors' bound counted from
// when the door took it, however late the GUI thread comes to it: here it
// never comes before the answer (the test holds it from the send on), and
// the door's own wait for the GUI thread to take a call up is longer than
// the test waits. Busy, and nothing ran.
TEST_F(CheckpointTurnsTest, AChangeIsAnsweredWithinTheDoorsBoundFromWhenTheDoorTookIt) {
  setDoorsWholeWait(std::chrono::milliseconds(300));
  ServerLimits limits = api->limits();
  limits.guiWaitMs = 10 * 60 * 1000;
  api->setLimits(limits);
  holdWriter();
  operatorAdds("first");
  test::WarningLog log;
  HeldController controller(port, 1);
  ASSERT_TRUE(test::waitFor([&] { return controller.greeted(); }));
  ASSERT_TRUE(controller.send("FUNCTION TakeAway Input=first\r\n"));
  const std::vector<std::string> got = controller.linesAfterGreeting();
  ASSERT_EQ(got.size(), 1u) << "the answer waited for the GUI thread";
  EXPECT_EQ(got[0], std::string("FUNCTION ER ") + net::kGuiCallBusy);
  test::processPending();
  EXPECT_TRUE(showHas("first")) << "a call answered busy never runs";
  EXPECT_TRUE(test::waitFor([&] { return log.count(QStringLiteral("answered busy")) > 0; }));
  letWriterGo();
}

// A controller's change that waited for the writer and then for its turn
// finds the GUI thread held at its next visit: it is answered as any call
// the GUI thread did not take up within the visit's bound, and told in the
// log's account of busy answers. The words of what it waited for are for a
// wait that ran out before that bound; this one had most of it left.
TEST_F(CheckpointTurnsTest, AVisitPastItsBoundAfterTheCallsWaitsIsAnsweredAsAHeldGuiThread) {
  ServerLimits limits = api->limits();
  limits.guiWaitMs = 300;
  api->setLimits(limits);
  markHeavyCall("HeavyTakeAway");
  addFunction("HeavyTakeAway", [this](const FunctionCall& call) {
    store.update(
        [&](ProductionState& p) {
          p.inputs.eraseIf([&](const InputState& in) { return in.title == call.get("Input"); });
        },
        true);
  });
  // Another caller's heavy call has the turn.
  const std::atomic<bool> never{false};
  std::shared_ptr<CallTurn> theirs = CallTurns::get().wait("10.9.9.9", &never, 1000);
  ASSERT_TRUE(theirs);
  holdWriter();
  operatorAdds("first");
  test::WarningLog log;
  HeldController controller(port, 1);
  ASSERT_TRUE(test::waitFor([&] { return controller.greeted(); }));
  ASSERT_TRUE(controller.send("FUNCTION HeavyTakeAway Input=first\r\n"));
  // It waits for the writer, then for its turn.
  ASSERT_TRUE(test::waitFor([] { return checkpointsPending(); }));
  letWriterGo();
  ASSERT_TRUE(test::waitFor([] { return CallTurns::get().waiting() == 1; }));
  // The turn is handed to it here; the GUI thread is held from now on,
  // until the answer comes.
  theirs.reset();
  const std::vector<std::string> got = controller.linesAfterGreeting();
  ASSERT_EQ(got.size(), 1u) << "the answer waited for the GUI thread";
  EXPECT_EQ(got[0], std::string("FUNCTION ER ") + net::kGuiCallBusy);
  test::processPending();
  EXPECT_TRUE(showHas("first")) << "a call answered busy never runs";
  EXPECT_TRUE(test::waitFor([&] { return log.count(QStringLiteral("answered busy")) > 0; }));
}
