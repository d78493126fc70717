// One destination of an encoder session: queues the session's packets and
// muxes them on its own writer thread to a file or a network output. It
// starts at a video keyframe, holds packets for the stream delay, drops its
// queue when it falls too far behind, and reconnects after failures.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outputs/enc/types.h"

struct AVFormatContext;
struct AVPacket;

namespace brv::srt {
class Connection;
}

namespace brv::enc {

class Sink {
 public:
  // Moves the sinks' clock (and only theirs) forward by `us`, so that a test
  // can let a held write or a long reconnect last minutes without waiting
  // for them; the encoder's pacing keeps the real clock.
  static void advanceClockForTesting(std::int64_t us);
  // The sinks' steady clock in microseconds.
  static std::int64_t clockUs();

  struct Item {
    AVPacket* packet = nullptr;
    int streamIndex = 0;
    AVRational timeBase{1, 1};
    std::int64_t queuedUs = 0;
    bool key = false;
  };

  Sink(int id, const SinkSpec& setup, std::vector<StreamDesc> streams, int fpsNum, int fpsDen);
  ~Sink();
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  std::function<void(const std::string& message, bool fatal)> onError;
  std::function<void()> onKeyframeNeeded;

  void start();
  // Queues one packet; session thread.
  void push(const AVPacket* packet, int streamIndex, int tbNum, int tbDen);
  // Writes what is queued and ends; only the first call acts.
  void finish();
  // Ends at once; blocking I/O gives up.
  void abort();
  void join();
  void clearQueue();
  bool interrupted() const;
  SinkStats stats();
  bool done() const { return done_.load(); }
  int id() const { return id_; }
  const SinkSpec& setup() const { return setup_; }

 private:
  static int interruptCb(void* opaque);
  static int srtWrite(void* opaque, std::uint8_t* data, int size);
  bool openSrt(std::string* error);
  void run();
  bool open(std::string* error);
  void close(bool writeTrailer);
  bool writeLoop(std::string* error);
  bool writeItem(Item& item, std::string* error);
  bool writeRaw(Item& item, std::string* error);
  // Waits up to `steps` x 50 ms; false when finishing or aborted ends it.
  bool waitSteps(int steps);
  // Under the mutex: its destination takes nothing from `atUs` on (an
  // interval already open keeps its start), or takes again at `atUs`.
  void undeliveredFrom(std::int64_t atUs);
  void deliveredAt(std::int64_t atUs);
  // Under the mutex: the end of what is judged, its finish asked for or now.
  std::int64_t judgedEndUs(std::int64_t now) const;
  bool isVideo(int stream) const { return streams_[static_cast<size_t>(stream)].isVideo; }
  static void freeItem(Item& item);
  // A write held this long shows the sink as "Stalled" and counts as time
  // its destination took nothing.
  static constexpr std::int64_t kStalledUs = 3'000'001;

  int id_;
  SinkSpec setup_;
  std::vector<StreamDesc> streams_;
  int fpsNum_;
  int fpsDen_;
  bool hasVideo_ = false;

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Item> queue_;

  std::atomic<bool> finishing_{false};
  std::atomic<bool> aborted_{false};
  std::atomic<bool> done_{false};
  bool waitKey_ = false;
  bool running_ = false;
  std::atomic<std::int64_t> finishDeadline_{0};
  std::atomic<std::int64_t> writeStart_{0};
  std::atomic<std::int64_t> writeDeadline_{0};

  // Writer thread only.
  AVFormatContext* fmt_ = nullptr;
  std::unique_ptr<srt::Connection> srt_;
  bool customIo_ = false;
  std::int64_t lastSrtPollUs_ = 0;
  bool headerWritten_ = false;
  bool started_ = false;
  std::int64_t startUs_ = 0;
  std::deque<Item> pending_;

  // Under the mutex.
  std::string state_ = "Starting";
  std::string lastError_;
  std::int64_t bytes_ = 0;
  std::int64_t dropped_ = 0;
  int reconnects_ = 0;
  bool reached_ = false;
  double connectedMs_ = 0;
  std::int64_t rateTimeUs_ = 0;
  std::int64_t rateBytes_ = 0;
  double kbps_ = 0;
  // What its destination took (SinkStats::undeliveredMs): when it started,
  // when it was asked to finish, the closed stretches without delivery and
  // the start of the open one (0: it delivers).
  std::int64_t startedUs_ = 0;
  std::int64_t endedUs_ = 0;
  std::int64_t undeliveredUs_ = 0;
  std::int64_t undeliveredSinceUs_ = 0;
  std::atomic<double> lossPct_{-1};
  std::atomic<double> rttMs_{-1};
};

}  // namespace brv::enc
