#include "app/autosave.h"

#include <QTimer>

namespace brv {

namespace {

class QtAutosaveTimer : public AutosaveTimer {
 public:
  explicit QtAutosaveTimer(bool repeating) {
    timer_.setSingleShot(!repeating);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (timeout) timeout();
    });
  }
  void start(int intervalMs) override { timer_.start(intervalMs); }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<AutosaveTimer> makeQtAutosaveTimer(bool repeating) {
  return std::make_unique<QtAutosaveTimer>(repeating);
}

Autosave::Autosave(Hooks hooks, const AutosaveTimerFactory& timers)
    : hooks_(std::move(hooks)), delay_(timers(false)), period_(timers(true)) {
  delay_->timeout = [this] { onDelay(); };
  period_->timeout = [this] { onPeriod(); };
}

void Autosave::setIntervals(int delayMs, int periodMs) {
  delayMs_ = delayMs;
  periodMs_ = periodMs;
  if (period_->isActive()) period_->start(periodMs_);
}

void Autosave::start() { period_->start(periodMs_); }

void Autosave::onChanged() {
  // A running delay is not restarted: a burst of edits is written once,
  // counted from its first edit.
  if (hooks_.revision() != savedRevision_ && !delay_->isActive()) delay_->start(delayMs_);
}

void Autosave::onDelay() {
  if (hooks_.revision() != savedRevision_) saveNow();
}

void Autosave::onPeriod() {
  // Also when nothing changed since the last write, as long as there are
  // unsaved changes.
  if (hooks_.unsaved() && hooks_.revision() != 0) saveNow();
}

bool Autosave::saveNow() {
  const std::uint64_t revision = hooks_.revision();
  if (!hooks_.write()) return false;
  savedRevision_ = revision;
  return true;
}

void Autosave::flush() {
  if (hooks_.revision() != savedRevision_) saveNow();
}

}  // namespace brv
