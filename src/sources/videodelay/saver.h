// One clip being saved from a video delay ring. Nothing of it runs long on
// the GUI thread: the engine's frame signal only wakes a grabber thread,
// which copies frames out of the ring (oldest first, a few per engine
// frame, into a bounded queue); a writer thread encodes them; the end of
// grabbing and the completion report on the GUI thread.
#pragma once

#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brv::videodelay {

class ClipWriter;

class Saver : public QObject {
  Q_OBJECT
 public:
  // At most this many frames are read per engine frame, and at most this
  // many wait for the writer.
  static constexpr int kReadsPerFrame = 6;
  static constexpr int kMaxPending = 24;

  struct Hooks {
    // On the grabber thread: the frames the ring holds, and `count` frames
    // from `back` before the newest towards it, read at once.
    std::function<int(const std::string&)> count;
    std::function<std::vector<QImage>(const std::string&, int back, int count)> frames;
    // On the GUI thread: sets or clears the input's "delaySaving".
    std::function<void(const std::string&, bool)> setSaving;
    // On the GUI thread once the writer is done: the error, empty on success.
    std::function<void(Saver&, const QString&)> complete;
  };

  Saver(std::string inputKey, int frameCount, QString path, bool toList, std::string codecName,
        double fps, Hooks hooks);
  ~Saver() override;

  // Connects the frame signal to the grabber and starts both threads.
  template <typename Sender, typename Signal>
  void start(Sender* sender, Signal signal) {
    connection_ = QObject::connect(sender, signal, this, [this] { frameRendered(); });
    grabber_ = std::thread([this] { grabLoop(); });
    writer_ = std::thread([this] { write(); });
  }
  // Before start(): what is let go once the clip is on the disk or the
  // writer gave up (the room the clip was given on its disk).
  void holdUntilWritten(std::shared_ptr<void> held) { held_ = std::move(held); }
  // GUI thread: one engine frame went by. Wakes the grabber for a turn;
  // frames it missed while busy do not add turns.
  void frameRendered();

  bool done() const { return done_.load(); }
  const std::string& inputKey() const { return inputKey_; }
  const QString& path() const { return path_; }
  bool toList() const { return toList_; }
  int frameCount() const { return frameCount_; }
  int taken() const { return taken_.load(); }
  bool grabbing() const { return static_cast<bool>(connection_); }

 private:
  // One turn: up to kReadsPerFrame frames, read at once, while the queue
  // has room. False once every frame is taken or the writer failed.
  bool grab();
  void grabLoop();
  void write();
  // Encodes the queued pictures until the last; the writer's error.
  QString encodeAll(ClipWriter& writer);

  std::atomic<bool> done_{false};
  std::string inputKey_;
  int frameCount_;
  int total_ = -1;  // frames to take, fixed by the first turn (grabber thread)
  std::atomic<int> taken_{0};
  QString path_;
  bool toList_;
  std::string codecName_;
  double fps_;
  Hooks hooks_;
  std::shared_ptr<void> held_;  // let go by the writer thread
  QMetaObject::Connection connection_;
  std::thread grabber_;
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable wake_;  // the writer: an image or the end
  std::condition_variable tick_;  // the grabber: an engine frame or the end
  std::deque<QImage> pending_;
  bool turn_ = false;      // an engine frame went by since the last turn
  bool finished_ = false;  // every frame is queued
  bool failed_ = false;    // the writer stopped with an error
  bool stop_ = false;      // the saver is going away
};

}  // namespace brv::videodelay
