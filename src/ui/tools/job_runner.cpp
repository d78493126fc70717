#include "ui/tools/job_runner.h"
#include "app/queued_call.h"

#include <QCoreApplication>
#include <QPointer>

namespace brv {

JobRunner::~JobRunner() {
  cancelFlag_->store(true);
  // The job polls its flag between packets, so this wait is short; calls it
  // posts meanwhile find the runner gone and are dropped.
  if (worker_.joinable()) worker_.join();
}

void JobRunner::cancel() { cancelFlag_->store(true); }

void JobRunner::run(Job job, ProgressFn progress, Done done) {
  // The previous worker has posted its end already; it is over or ending.
  if (worker_.joinable()) worker_.join();
  cancelFlag_ = std::make_shared<std::atomic<bool>>(false);
  running_ = true;
  QPointer<JobRunner> guard(this);
  worker_ = std::thread([guard, flag = cancelFlag_, job = std::move(job),
                         progress = std::move(progress), done = std::move(done)] {
    QString error;
    const ProgressFn relay = [guard, progress](double value) {
      queueCall(qApp, [guard, progress, value] {
        if (guard && progress) progress(value);
      });
    };
    const bool ok = job(*flag, relay, &error);
    queueCall(qApp, [guard, done, ok, error] {
      if (!guard) return;
      guard->running_ = false;
      if (done) done(ok, error);
    });
  });
}

}  // namespace brv
