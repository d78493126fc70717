// Calls handed between threads through Qt's event queue, under
// ThreadSanitizer with the suppressions `make tsan` runs with
// (tests/tsan/qt.supp): what a call queued with queueCall or callAndWait is
// given, and what it answers, is seen as ordered, and a race inside a
// queued call or a slot (an unguarded counter written on the worker's
// thread and read here) is still reported. The planted races are the
// DISABLED_ tests, each run on its own by a check that expects the report
// and the sanitizer's exit code.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "app/queued_call.h"

namespace {

// A worker object on a thread of its own, as the doors' cores are.
struct Worker {
  QThread thread;
  QObject object;
  Worker() {
    object.moveToThread(&thread);
    thread.start();
  }
  ~Worker() {
    thread.quit();
    thread.wait();
  }
};

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "queued_call_tsan_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Waits without ordering anything: a relaxed load makes no happens-before
// edge, so what the worker wrote stays unordered with what follows.
void waitRelaxed(const std::atomic<bool>& flag) {
  while (!flag.load(std::memory_order_relaxed)) std::this_thread::yield();
}

TEST(QueuedCallTsan, WhatACallIsGivenAndWhatItAnswersAreOrderedBothWays) {
  application();
  Worker worker;
  std::vector<int> values(1000);
  std::iota(values.begin(), values.end(), 1);
  auto label = std::make_unique<std::string>("sum");
  long sum = 0;  // written on the worker, read here after its answer
  std::string seen;
  bool answered = false;  // only ever touched on this thread
  ASSERT_TRUE(brv::queueCall(&worker.object, [&sum, &seen, &answered, values = std::move(values),
                                              label = std::move(label)] {
    sum = std::accumulate(values.begin(), values.end(), 0L);
    seen = *label;
    brv::queueCall(QCoreApplication::instance(), [&answered] { answered = true; });
  }));
  while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(sum, 500500);
  EXPECT_EQ(seen, "sum");
}

// Qt moves an object's waiting calls with it: the call queued while the
// object was on this thread runs on the one it moved to.
TEST(QueuedCallTsan, ACallQueuedBeforeItsObjectMovesToAnotherThreadIsStillOrdered) {
  application();
  QThread thread;
  thread.start();
  QObject object;
  std::vector<int> values(100, 7);
  long sum = 0;
  bool answered = false;
  ASSERT_TRUE(brv::queueCall(&object, [&sum, &answered, values] {
    sum = std::accumulate(values.begin(), values.end(), 0L);
    brv::queueCall(QCoreApplication::instance(), [&answered] { answered = true; });
  }));
  object.moveToThread(&thread);
  while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(sum, 700);
  thread.quit();
  thread.wait();
}

TEST(QueuedCallTsan, ABlockingCallsWritesAreSeenByTheCallerOnceItReturns) {
  application();
  Worker worker;
  std::vector<std::string> lines;
  for (int i = 0; i < 50; ++i) {
    const std::string line = "line " + std::to_string(i);
    ASSERT_TRUE(brv::callAndWait(&worker.object, [&lines, line] { lines.push_back(line); }));
    ASSERT_EQ(lines.back(), line);
  }
  EXPECT_EQ(lines.size(), 50u);
}

// A call still queued when its receiver goes is dropped unrun: what it
// carries, made on the sending thread, is freed where the receiver goes, as
// ordered after it was made.
TEST(QueuedCallTsan, ACallDroppedUnrunFreesWhatItCarriesInOrder) {
  application();
  QThread idle;  // never started: its objects' calls wait
  auto object = std::make_unique<QObject>();
  object->moveToThread(&idle);
  QObject* const receiver = object.get();
  std::atomic<bool> queued{false};
  bool ran = false;
  std::thread sender([receiver, &queued, &ran] {
    auto label = std::make_unique<std::string>(std::string(64, 'x'));
    brv::queueCall(receiver, [&ran, label = std::move(label)] { ran = !label->empty(); });
    queued.store(true, std::memory_order_relaxed);
  });
  waitRelaxed(queued);
  object.reset();
  sender.join();
  EXPECT_FALSE(ran);
}

// Planted: a counter the worker's queued call writes with no lock. The
// call waits until this thread has let go of it: were this thread's hold on
// the queued call the last, its end would be handed back here, and that
// hand-off truly orders the write before the read (no race to report).
TEST(QueuedCallTsanPlanted, DISABLED_ACounterAQueuedCallWritesUnguardedIsReported) {
  application();
  Worker worker;
  int counter = 0;
  std::atomic<bool> queued{false};
  std::atomic<bool> ran{false};
  brv::queueCall(&worker.object, [&counter, &queued, &ran] {
    waitRelaxed(queued);
    ++counter;
    ran.store(true, std::memory_order_relaxed);
  });
  queued.store(true, std::memory_order_relaxed);
  waitRelaxed(ran);
  EXPECT_EQ(counter, 1);
}

// Planted: the same counter written in a slot Qt's signal machinery calls
// on the worker's thread (its start), the path every door's slot takes.
TEST(QueuedCallTsanPlanted, DISABLED_ACounterASlotWritesUnguardedIsReported) {
  QThread thread;
  QObject object;
  object.moveToThread(&thread);
  int counter = 0;
  std::atomic<bool> ran{false};
  QObject::connect(&thread, &QThread::started, &object, [&counter, &ran] {
    ++counter;
    ran.store(true, std::memory_order_relaxed);
  });
  thread.start();
  waitRelaxed(ran);
  EXPECT_EQ(counter, 1);
  thread.quit();
  thread.wait();
}

}  // namespace
