// Timed autosaves take their snapshot on the GUI thread and write it on the
// background writer; explicit saves wait for it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>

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

}  // namespace
}  // namespace brv
