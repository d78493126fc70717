// The recorder of one replay camera: pictures in NV12 come in from the
// render thread, a writer thread encodes each one as a JPEG packet (or, for
// a session that already holds them, ProRes packets), appends it to the
// camera's video file and appends a 24-byte entry to its index file. The
// index is also kept in memory, so that playback and export find the packet
// of any moment without reading the index file again.
//
// Files of camera N (slot N - 1) in the session folder: camN.mjpg + camN.idx
// or camN.prores + camN.pidx. An index entry is, little-endian: time in ms
// since the epoch (double), packet offset (int64), packet size (uint32) and a
// reserved zero (uint32).
//
// Locks, always taken in this order: queue lock, reader lock, index lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFrame;

namespace brv {

class CameraRecorder {
 public:
  struct IndexEntry {
    double time = 0;          // ms since the epoch
    std::int64_t offset = 0;  // byte offset in the video file
    std::uint32_t size = 0;   // packet length
    std::uint32_t reserved = 0;
  };
  static_assert(sizeof(IndexEntry) == 24);

  // One queued picture: NV12 rows without padding; width 0 ends a stream.
  struct Item {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    double time = 0;
  };

  // The file operations a trim replaces the video file with; tests make
  // them fail.
  struct FileOps {
    std::function<bool(const std::string& from, const std::string& to)> rename;
  };
  static FileOps& fileOps();

  // Creates the folder, picks the format from what the folder holds, loads
  // the index and starts the writer. `quality` is the JPEG quantiser (4, 6
  // or 10); `bitrate` above 0 (Mbit/s) turns the rate control on.
  CameraRecorder(const std::string& folder, int slot, int quality, double bitrate);
  ~CameraRecorder();
  CameraRecorder(const CameraRecorder&) = delete;
  CameraRecorder& operator=(const CameraRecorder&) = delete;

  // Queues a picture without waiting; a full queue loses its oldest one.
  // Returns storage for the caller's next picture: the lost picture's, else
  // that of one already encoded (empty when there is none).
  std::vector<std::uint8_t> push(std::vector<std::uint8_t>&& pixels, int width, int height,
                                 double time);
  // Queues a picture, waiting for room; false (pixels left with the
  // caller) once the recorder is stopping.
  bool pushWait(std::vector<std::uint8_t>& pixels, int width, int height, double time);
  // Ends the current stream (the next picture opens a fresh encoder) and
  // waits until everything queued is written.
  void finish();
  void setQueueLimit(std::size_t limit);
  std::size_t queueLimit() const;
  std::size_t queued() const;
  // Asks the writer to drop everything recorded before `cutoff` ms.
  void requestTrim(double cutoff);
  // Waits until the queue is empty, no trim is pending and the writer is
  // idle, or `timeoutMs` passed; true when idle.
  bool waitIdle(int timeoutMs = 10000);
  // Waits until every picture pushed with a time up to `time` ms is written
  // (or dropped), or `timeoutMs` passed; true when they are.
  bool waitWritten(double time, int timeoutMs);

  // Reads the packet an entry describes; false on any open, seek or short
  // read. Any thread.
  bool readPacket(const IndexEntry& entry, std::vector<std::uint8_t>& buffer);

  // Index queries, each under the index lock. Times are 0 when empty.
  double firstTime() const;
  double lastTime() const;
  // The entry with the greatest time not after t (the first when t is
  // before all); none when empty.
  std::optional<IndexEntry> entryAt(double t) const;
  // The first entry after t (the last when none is); none when empty.
  std::optional<IndexEntry> entryAfter(double t) const;
  // Entries with time in [from, to], in order.
  std::vector<IndexEntry> entriesBetween(double from, double to) const;
  // The number of entries at or before t.
  std::size_t countAtOrBefore(double t) const;
  std::optional<IndexEntry> entryByNumber(std::ptrdiff_t n) const;
  std::size_t size() const;
  bool empty() const;

  bool isProRes() const { return proRes_.load(); }
  int qualityCode() const { return quality_; }
  int slot() const { return slot_; }
  std::string videoPath() const;
  std::string indexPath() const;
  // A ProRes recording that cannot be continued here: pictures are refused.
  bool failed() const { return failed_.load(); }
  // Current file size of the video file in bytes.
  std::int64_t videoBytes() const;

  // Deletes both files and empties the index; later pictures start anew.
  void clear();

  // The quantiser of the rate control (tests).
  double quantiser() const { return quantiser_; }

 private:
  void chooseFormat();
  void setFormat(bool proRes);
  void loadIndex();
  void writerLoop();
  void encode(Item& item);
  bool openEncoder(int width, int height);
  void freeEncoder();
  void drain(bool flush);
  void writePacket(const std::uint8_t* data, std::size_t size, std::int64_t ptsUs);
  void trim(double cutoff);
  void closeWriters();

  const int slot_;
  const int quality_;
  const double bitrate_;
  double quantiser_ = 8.0;
  double averageMbps_ = 0;
  std::int64_t previousPacketUs_ = 0;
  std::string base_;
  std::string videoPath_;
  std::string indexPath_;
  std::atomic<bool> proRes_{false};
  std::atomic<bool> failed_{false};
  bool failReported_ = false;
  std::int64_t newestUs_ = INT64_MIN;

  mutable std::mutex indexMutex_;
  std::vector<IndexEntry> index_;

  mutable std::mutex readerMutex_;
  std::FILE* reader_ = nullptr;

  mutable std::mutex queueMutex_;
  std::condition_variable work_;
  std::condition_variable queueChanged_;
  std::deque<Item> queue_;
  // The pixels' storage of a picture encoded, one at most, for push to
  // hand back; under queueMutex_.
  std::vector<std::uint8_t> encoded_;
  std::size_t limit_ = 6;
  bool busy_ = false;
  double busyTime_ = 0;  // the time of the picture the writer works on
  double pendingTrim_ = 0;
  bool stop_ = false;
  std::FILE* video_ = nullptr;
  std::FILE* indexFile_ = nullptr;

  AVCodecContext* encoder_ = nullptr;
  AVFrame* picture_ = nullptr;
  std::thread writer_;
};

}  // namespace brv
