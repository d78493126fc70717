// One clip being saved from a video delay ring: a grabber on the GUI
// thread copies frames out of the ring after each engine frame (oldest
// first, a few per frame, a bounded queue), a writer thread encodes them,
// and the completion reports on the GUI thread.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <QImage>
#include <QString>

namespace brv::videodelay {

class Saver : public QObject {
  Q_OBJECT
 public:
  // At most this many frames are read per engine frame, and at most this
  // many wait for the writer.
  static constexpr int kReadsPerFrame = 6;
  static constexpr int kMaxPending = 24;

  struct Hooks {
    std::function<int(const std::string&)> count;
    std::function<QImage(const std::string&, int)> frame;
    // Sets or clears the input's "delaySaving".
    std::function<void(const std::string&, bool)> setSaving;
    // On the GUI thread once the writer is done: the error, empty on success.
    std::function<void(Saver&, const QString&)> complete;
  };

  Saver(std::string inputKey, int frameCount, QString path, bool toList, std::string codecName,
        double fps, Hooks hooks);
  ~Saver() override;

  // Connects the grabber to a frame signal and starts the writer.
  template <typename Sender, typename Signal>
  void start(Sender* sender, Signal signal) {
    connection_ = QObject::connect(sender, signal, this, [this] { grab(); });
    writer_ = std::thread([this] { write(); });
  }
  // One turn of the grabber.
  void grab();

  bool done() const { return done_.load(); }
  const std::string& inputKey() const { return inputKey_; }
  const QString& path() const { return path_; }
  bool toList() const { return toList_; }
  int frameCount() const { return frameCount_; }
  int taken() const { return taken_; }
  bool grabbing() const { return static_cast<bool>(connection_); }

 private:
  void write();
  void stopGrabbing();

  std::atomic<bool> done_{false};
  std::atomic<bool> failed_{false};  // the writer stopped with an error
  std::string inputKey_;
  int frameCount_;
  int taken_ = 0;
  QString path_;
  bool toList_;
  std::string codecName_;
  double fps_;
  Hooks hooks_;
  QMetaObject::Connection connection_;
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<QImage> pending_;
  bool finished_ = false;
};

}  // namespace brv::videodelay
