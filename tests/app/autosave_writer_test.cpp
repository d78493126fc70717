// Timed autosaves take their snapshot on the GUI thread and write it on the
// background writer; explicit saves wait for it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "app/autosave.h"
#include "test_support.h"

namespace brv {
namespace {

// A timer the test fires by hand.
struct HandTimer : AutosaveTimer {
  void start(int) override { active = true; }
  void stop() override { active = false; }
  bool isActive() const override { return active; }
  void fire() {
    active = false;
    if (timeout) timeout();
  }
  bool active = false;
};

TEST(AutosaveWriter, TimedWritesRunOffTheGuiThreadAndReportBack) {
  std::uint64_t revision = 1;
  std::vector<HandTimer*> timers;
  std::atomic<int> written{0};
  std::atomic<bool> jobOnGuiThread{false};
  bool snapshotOnGuiThread = true;
  std::vector<std::uint64_t> snapshots;

  Autosave::Hooks hooks;
  hooks.revision = [&] { return revision; };
  hooks.unsaved = [] { return true; };
  hooks.snapshot = [&] {
    snapshotOnGuiThread =
        snapshotOnGuiThread && QThread::currentThread() == qApp->thread();
    snapshots.push_back(revision);
    return BackgroundWriter::Job([&, at = revision] {
      // Revisions 2 and 3 are the timed writes; 4 is the flush's own.
      if (at < 4 && QThread::currentThread() == qApp->thread()) jobOnGuiThread = true;
      written = static_cast<int>(at);
      return true;
    });
  };
  Autosave autosave(
      hooks,
      [&](bool) {
        auto t = std::make_unique<HandTimer>();
        timers.push_back(t.get());
        return t;
      },
      makeThreadWriter());

  autosave.onChanged();
  ASSERT_TRUE(timers[0]->active);
  revision = 2;
  timers[0]->fire();  // the delay after the first edit
  EXPECT_EQ(snapshots, (std::vector<std::uint64_t>{2}));

  // The result comes back through the event loop.
  for (int i = 0; i < 200 && autosave.savedRevision() != 2; ++i) {
    QThread::msleep(1);
    test::processPending();
  }
  EXPECT_EQ(autosave.savedRevision(), 2u);
  EXPECT_EQ(written, 2);

  // A flush waits for the writer, then writes what is new at once.
  revision = 3;
  timers[1]->fire();  // the periodic save
  revision = 4;
  autosave.flush();
  EXPECT_EQ(autosave.savedRevision(), 4u);
  EXPECT_EQ(written, 4);
  EXPECT_EQ(snapshots, (std::vector<std::uint64_t>{2, 3, 4}));
  EXPECT_TRUE(snapshotOnGuiThread);
  EXPECT_FALSE(jobOnGuiThread) << "the timed writes ran on the writer's thread";
}

// A show slower to write than it changes: while a timed write runs, the
// edits and periodic saves that come take no snapshot of their own; once it
// has finished, one write takes what they changed. The process holds one
// snapshot, and the Last Preset lags one write behind, however long the
// edits go on.
TEST(AutosaveWriter, EditsDuringAWriteAreWrittenOnceAfterIt) {
  std::uint64_t revision = 1;
  std::vector<HandTimer*> timers;
  std::vector<std::uint64_t> snapshots;
  std::atomic<bool> release{false};
  std::atomic<std::uint64_t> written{0};
  Autosave::Hooks hooks;
  hooks.revision = [&] { return revision; };
  hooks.unsaved = [] { return true; };
  hooks.snapshot = [&] {
    snapshots.push_back(revision);
    return BackgroundWriter::Job([&, at = revision] {
      while (!release) QThread::msleep(1);
      written = at;
      return true;
    });
  };
  Autosave autosave(
      hooks,
      [&](bool) {
        auto t = std::make_unique<HandTimer>();
        timers.push_back(t.get());
        return t;
      },
      makeThreadWriter());
  HandTimer& delay = *timers[0];
  HandTimer& period = *timers[1];

  revision = 2;
  autosave.onChanged();
  delay.fire();
  for (std::uint64_t r = 3; r <= 20; ++r) {
    revision = r;
    autosave.onChanged();
    if (delay.active) delay.fire();
    if (r % 5 == 0) period.fire();
  }
  EXPECT_EQ(snapshots, (std::vector<std::uint64_t>{2})) << "one snapshot while the write runs";

  release = true;
  for (int i = 0; i < 2000 && autosave.savedRevision() != 2; ++i) {
    QThread::msleep(1);
    test::processPending();
  }
  ASSERT_EQ(autosave.savedRevision(), 2u);
  ASSERT_TRUE(delay.active) << "the edits made meanwhile are written next";
  delay.fire();
  for (int i = 0; i < 2000 && autosave.savedRevision() != 20; ++i) {
    QThread::msleep(1);
    test::processPending();
  }
  EXPECT_EQ(snapshots, (std::vector<std::uint64_t>{2, 20}));
  EXPECT_EQ(written, 20u);
}

// The program's own writes go ahead of remote callers' writes waiting for
// the writer, but not of a remote write of the same file given before them;
// waiting for the own writes leaves the remote ones still to run.
TEST(AutosaveWriter, OwnWritesGoAheadOfRemoteCallersWrites) {
  const std::unique_ptr<BackgroundWriter> writer = makeThreadWriter();
  std::mutex mutex;
  std::vector<std::string> ran;
  std::atomic<bool> gateOpen{false}, remoteOpen{false};
  std::atomic<int> held{0};  // jobs that have started waiting
  const auto job = [&](std::string name, std::atomic<bool>* wait = nullptr) {
    return [&, name, wait] {
      if (wait) ++held;
      while (wait && !*wait) QThread::msleep(1);
      std::lock_guard lock(mutex);
      ran.push_back(name);
      return true;
    };
  };
  const auto hasRun = [&] {
    std::lock_guard lock(mutex);
    return ran;
  };
  // Held: the rest is given while the writer is busy.
  writer->submit(job("gate", &gateOpen), {});
  writer->submitFor(job("remote a", &remoteOpen), {}, true, "/shows/a.brvp");
  writer->submitFor(job("remote b"), {}, true, "/shows/b.brvp");
  writer->submitFor(job("own a"), {}, false, "/shows/a2.brvp");
  bool ownDone = false;
  writer->submit(job("own checkpoint"), [&](bool) { ownDone = true; });
  gateOpen = true;
  // Returns while "remote a" still holds the writer.
  writer->waitOwnWrites();
  EXPECT_TRUE(ownDone) << "its result is reported before the wait returns";
  EXPECT_EQ(hasRun(), (std::vector<std::string>{"gate", "own a", "own checkpoint"}));

  while (held < 2) QThread::msleep(1);  // "remote a" runs
  // The operator's save of a file a remote caller's write given before it
  // also writes goes after that write (and the remote writes before it),
  // so the operator's bytes are the ones left in the file.
  writer->submitFor(job("remote show"), {}, true, "/shows/show.brvp");
  writer->submitFor(job("own other"), {}, false, "/shows/other.brvp");
  writer->submitFor(job("own show"), {}, false, "/shows/show.brvp");
  remoteOpen = true;
  writer->waitIdle();
  EXPECT_EQ(hasRun(),
            (std::vector<std::string>{"gate", "own a", "own checkpoint", "remote a", "own other",
                                      "remote b", "remote show", "own show"}));
}

// Between the steps of a remote caller's write the own writes given
// meanwhile run, so the operator's save waits for one step of it rather than
// all of it; an own write of the file the remote write writes still waits
// for the whole of it.
TEST(AutosaveWriter, OwnWritesRunBetweenTheStepsOfARemoteWrite) {
  const std::unique_ptr<BackgroundWriter> writer = makeThreadWriter();
  std::mutex mutex;
  std::vector<std::string> ran;
  const auto note = [&](const std::string& name) {
    std::lock_guard lock(mutex);
    ran.push_back(name);
  };
  const auto hasRun = [&] {
    std::lock_guard lock(mutex);
    return ran;
  };
  std::atomic<bool> started{false}, stepOne{false}, stepTwo{false};
  writer->submitFor(
      [&] {
        started = true;
        while (!stepOne) QThread::msleep(1);
        BackgroundWriter::letOwnWritesGo();
        note("remote step 1");
        while (!stepTwo) QThread::msleep(1);
        note("remote step 2");
        return true;
      },
      {}, true, "/shows/show.brvp");
  while (!started) QThread::msleep(1);
  writer->submitFor([&] { return note("own other"), true; }, {}, false, "/shows/other.brvp");
  writer->submitFor([&] { return note("own show"), true; }, {}, false, "/shows/show.brvp");
  stepOne = true;
  while (hasRun().size() < 2) QThread::msleep(1);
  EXPECT_EQ(hasRun(), (std::vector<std::string>{"own other", "remote step 1"}));
  stepTwo = true;
  writer->waitIdle();
  EXPECT_EQ(hasRun(),
            (std::vector<std::string>{"own other", "remote step 1", "remote step 2", "own show"}));
}

// A write given for later leaves the writer free until its time: the own
// and remote writes given meanwhile run first, a wait for the writer starts
// it at once, and without one it starts by itself once its time has come,
// also when the writer stops first.
TEST(AutosaveWriter, AWriteGivenForLaterLeavesTheWriterFreeUntilItsTime) {
  std::unique_ptr<BackgroundWriter> writer = makeThreadWriter();
  struct Log {
    std::mutex mutex;
    std::vector<std::string> ran;
  } log;
  const auto job = [&log](std::string name) {
    return [&log, name] {
      const std::lock_guard lock(log.mutex);
      log.ran.push_back(name);
      return true;
    };
  };
  const auto hasRun = [&log] {
    const std::lock_guard lock(log.mutex);
    return log.ran;
  };
  const auto inAnHour = std::chrono::steady_clock::now() + std::chrono::hours(1);
  writer->submitAt(inAnHour, job("paced"), {});
  writer->submit(job("own"), {});
  bool remoteDone = false;
  writer->submitFor(job("remote"), [&](bool) { remoteDone = true; }, true, {});
  ASSERT_TRUE(test::waitFor(
      [&] {
        test::processPending();
        return remoteDone;
      },
      20000));
  EXPECT_EQ(hasRun(), (std::vector<std::string>{"own", "remote"}));
  writer->waitOwnWrites();
  EXPECT_EQ(hasRun(), (std::vector<std::string>{"own", "remote", "paced"}));

  writer->submitAt(std::chrono::steady_clock::now() + std::chrono::milliseconds(20), job("soon"),
                   {});
  EXPECT_TRUE(test::waitFor([&] { return hasRun().size() == 4; })) << "it starts by itself";
  EXPECT_EQ(hasRun().back(), "soon");

  writer->submitAt(inAnHour, job("at the stop"), {});
  writer.reset();
  EXPECT_EQ(hasRun().back(), "at the stop");
}

}  // namespace
}  // namespace brv
