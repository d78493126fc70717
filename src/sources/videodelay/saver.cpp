#include "sources/videodelay/saver.h"

#include <algorithm>

#include "app/queued_call.h"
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
    stop_ = true;
  }
  tick_.notify_all();
  if (grabber_.joinable()) grabber_.join();
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void Saver::frameRendered() {
  {
    std::lock_guard lock(mutex_);
    turn_ = true;
  }
  tick_.notify_one();
}

bool Saver::grab() {
  int room;
  {
    std::lock_guard lock(mutex_);
    if (failed_ || stop_) return false;
    room = kMaxPending - static_cast<int>(pending_.size());
  }
  // The ring records nothing while the clip is saved, so its size holds.
  if (total_ < 0) total_ = std::min(hooks_.count ? hooks_.count(inputKey_) : 0, frameCount_);
  const int n = std::min({kReadsPerFrame, room, total_ - taken_});
  if (n > 0) {
    std::vector<QImage> images =
        hooks_.frames ? hooks_.frames(inputKey_, total_ - taken_ - 1, n) : std::vector<QImage>();
    images.resize(static_cast<std::size_t>(n));
    taken_ += n;
    {
      std::lock_guard lock(mutex_);
      for (QImage& image : images) pending_.push_back(std::move(image));
    }
    wake_.notify_one();
  }
  return taken_ < total_;
}

// Both threads keep the ordinary priority: raised, the encoder's own
// threads (which inherit it) would take the CPU from the GUI thread.
void Saver::grabLoop() {
  while (true) {
    {
      std::unique_lock lock(mutex_);
      tick_.wait(lock, [&] { return turn_ || stop_ || failed_; });
      if (stop_ || failed_) break;
      turn_ = false;
    }
    if (!grab()) break;
  }
  // Queued before the writer may finish, so that the ring records again
  // before the completion reports.
  queueCall(this, [this] {
    QObject::disconnect(connection_);
    connection_ = {};
    if (hooks_.setSaving) hooks_.setSaving(inputKey_, false);
  });
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  wake_.notify_all();
}

QString Saver::encodeAll(ClipWriter& writer) {
  while (true) {
    QImage image;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return !pending_.empty() || finished_; });
      if (pending_.empty()) break;
      image = std::move(pending_.front());
      pending_.pop_front();
    }
    if (!writer.write(image)) break;
  }
  return writer.finish();
}

void Saver::write() {
  QString error;
  {
    ClipWriter writer(path_, codecName_, fps_);
    error = encodeAll(writer);
  }
  // The file is closed: what it took is the disk's own now.
  held_.reset();
  if (!error.isEmpty()) {
    // The grabber takes nothing more: the ring may record again at once.
    {
      std::lock_guard lock(mutex_);
      failed_ = true;
      pending_.clear();
    }
    tick_.notify_all();
  }
  queueCall(this, [this, error] {
    if (hooks_.complete) hooks_.complete(*this, error);
    done_ = true;
  });
}

}  // namespace brv::videodelay
