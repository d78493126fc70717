/*
 * Runs small jobs through JobRunner and checks what reaches the progress and done callbacks. Both
 * tests start a job, wait on a condition with test::waitFor, then call test::processPending so
 * that a surplus callback would still be counted.
 */
#include <QApplication>
#include <QObject>
#include <atomic>
#include <memory>
#include <vector>

#include "test_support.h"
#include "ui/tools/job_runner.h"

using namespace brv;

TEST(JobRunner, DeliversProgressInOrderThenDoneOnce) {
  JobRunner runner;
  std::vector<double> progress;
  int done = 0;
  bool runningAtDone = true;
  QString reported;
  runner.run(
      [](const std::atomic<bool>&, const JobRunner::ProgressFn& p, QString* error) {
        for (double v : {0.25, 0.5, 1.0}) p(v);
        *error = "partial";
        return false;
      },
      [&](double v) { progress.push_back(v); },
      [&](bool ok, const QString& error) {
        ++done;
        runningAtDone = runner.running();
        reported = ok ? "ok" : error;
      });
  // Holds even if the job has already returned: the runner counts as running until its end is
  // reported, and inside the done callback it is idle again.
  EXPECT_TRUE(runner.running());
  ASSERT_TRUE(test::waitFor([&] { return done > 0; }));
  test::processPending();
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(runningAtDone);
  EXPECT_EQ(reported, "partial");
  EXPECT_EQ(progress, (std::vector<double>{0.25, 0.5, 1.0}));

  // A job that reports nothing still ends once; each run has a fresh flag.
  runner.cancel();
  // Starts raised, so the check below fails if the job never reads its flag. The cancel() above
  // came with no job running and must not reach the next run.
  bool sawRaised = true;
  done = 0;
  runner.run(
      [&](const std::atomic<bool>& cancel, const JobRunner::ProgressFn&, QString*) {
        sawRaised = cancel.load();
        return true;
      },
      {}, [&](bool ok, const QString&) { done += ok ? 1 : 100; });
  ASSERT_TRUE(test::waitFor([&] { return done > 0; }));
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(sawRaised);
}

TEST(JobRunner, DestroyingTheOwnerCancelsAndDropsLateReports) {
  auto owner = std::make_unique<QObject>();
  auto* runner = new JobRunner;
  runner->setParent(owner.get());
  std::atomic<bool> started{false}, stopped{false};
  int calls = 0;
  runner->run(
      [&](const std::atomic<bool>& cancel, const JobRunner::ProgressFn& p, QString* error) {
        started = true;
        while (!cancel.load()) p(0.5);
        stopped = true;
        *error = "Cancelled";
        return false;
      },
      [&](double) { ++calls; }, [&](bool, const QString&) { calls += 1000; });
  ASSERT_TRUE(test::waitFor([&] { return started.load(); }));
  // Reports delivered during the wait are forgotten. From here a progress report adds 1 and a done
  // report 1000, so the sum tells which one slipped through.
  calls = 0;
  owner.reset();  // waits for the worker
  // The job loops until its flag is raised and writes to locals of this test, so it must be over
  // when reset() returns.
  EXPECT_TRUE(stopped.load());
  test::processPending();
  test::processPending();
  EXPECT_EQ(calls, 0);
}
