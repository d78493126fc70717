#include "sources/videodelay/saver.h"

#include <algorithm>

#include "app/thread_role.h"
#include "sources/videodelay/clip_writer.h"

namespace brv::videodelay {

Saver::Saver(std::string inputKey, int frameCount, QString path, bool toList,
             std::string codecName, double fps, Hooks hooks)
    : inputKey_(std::move(inputKey)),
      frameCount_(frameCount),
      path_(std::move(path)),
      toList_(toList),
      codecName_(std::move(codecName)),
      fps_(fps),
      hooks_(std::move(hooks)) {}

Saver::~Saver() {
  QObject::disconnect(connection_);
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void Saver::stopGrabbing() {
  QObject::disconnect(connection_);
  connection_ = {};
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  wake_.notify_all();
  if (hooks_.setSaving) hooks_.setSaving(inputKey_, false);
}

void Saver::grab() {
  if (!connection_) return;
  // A failed writer takes nothing more: the ring may record again at once.
  if (failed_.load()) {
    stopGrabbing();
    return;
  }
  const int total = std::min(hooks_.count ? hooks_.count(inputKey_) : 0, frameCount_);
  for (int read = 0; read < kReadsPerFrame && taken_ < total; ++read) {
    {
      std::lock_guard lock(mutex_);
      if (static_cast<int>(pending_.size()) >= kMaxPending) break;
    }
    QImage image = hooks_.frame ? hooks_.frame(inputKey_, total - taken_ - 1) : QImage();
    ++taken_;
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(image));
    }
    wake_.notify_one();
  }
  if (taken_ >= total) stopGrabbing();
}

void Saver::write() {
  setThreadRole(ThreadRole::Interactive, 0);
  ClipWriter writer(path_, codecName_, fps_);
  while (true) {
    QImage image;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return !pending_.empty() || finished_; });
      if (pending_.empty()) break;
      image = std::move(pending_.front());
      pending_.pop_front();
    }
    if (!writer.write(image)) {
      failed_ = true;
      break;
    }
  }
  const QString error = writer.finish();
  if (!error.isEmpty()) failed_ = true;
  QMetaObject::invokeMethod(
      this,
      [this, error] {
        if (hooks_.complete) hooks_.complete(*this, error);
        done_ = true;
      },
      Qt::QueuedConnection);
}

}  // namespace brv::videodelay
