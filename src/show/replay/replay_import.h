// Clip import: video files decoded with FFmpeg, every picture fitted onto
// the session's picture size (letter- or pillar-boxed, centred, black
// around) and recorded on the Clips track, its sound resampled to 48 kHz
// stereo and recorded beside it. One thread serves a queue of files, in
// order; rendered fly-throughs go to the front of the same queue, so the
// Clips track has one writer and its times only grow.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brv {

class AudioRecorder;
class CameraRecorder;

struct ReplayImportJob {
  std::string path;
  std::shared_ptr<CameraRecorder> camera;
  std::shared_ptr<AudioRecorder> audio;  // empty: the sound is not imported
  int width = 1920;
  int height = 1080;
  int flyEvent = 0;    // 0: a clip; else the event whose fly-through this is
  int flyRequest = 0;  // the fly-through's render request
  // A remote caller's file: opened once when its import starts, judged
  // inside these folders as it stands open, and decoded from that open file
  // whatever its name leads to after.
  std::optional<QStringList> remoteFolders;
};

struct ReplayImportResult {
  double in = 0;   // ms since the epoch: the first picture
  double out = 0;  // the last picture plus one frame
  QString error;   // empty on success
  std::string fileName;
  int flyEvent = 0;
  int flyRequest = 0;
};

class ReplayImporter {
 public:
  using Deliver = std::function<void(const ReplayImportResult&)>;

  // Results and the end of a run reach `context`'s thread as queued calls.
  ReplayImporter(QObject* context, std::function<double()> now, Deliver deliver,
                 std::function<void()> finished);
  ~ReplayImporter();

  // Queues jobs at the back (clips) or the front (fly-throughs, newest
  // first); true when this started a thread.
  bool enqueue(std::vector<ReplayImportJob> jobs, bool front, bool clearMessage);
  // Ends the thread after its current packet and forgets the queue.
  void stop();
  bool importing() const;
  // "Importing <file> <n> %" with " (<k> more)", else the last failure.
  QString status() const;
  void setMessage(const QString& message);

  // The canvas a size setting gives: "%dx%d", 1920 x 1080 for what does not
  // read, even, 16 at least, at most 7680 x 4320.
  static std::pair<int, int> canvasSize(const std::string& size);
  // Imports one file on the calling thread; `progress` gets 0..1.
  static ReplayImportResult importFile(const ReplayImportJob& job, double now,
                                       const std::atomic<bool>& stop,
                                       const std::function<void(double)>& progress);

 private:
  void run();

  QObject* context_;
  std::function<double()> now_;
  Deliver deliver_;
  std::function<void()> finished_;
  mutable std::mutex mutex_;
  std::deque<ReplayImportJob> queue_;
  std::string fileName_;
  QString message_;
  double progress_ = 0;
  std::atomic<bool> busy_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace brv
