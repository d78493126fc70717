// The workers that turn captures of pictures the CPU made into the bytes
// their readers asked for, away from the render thread: the render thread
// hands over the picture it already holds in memory (shared, never changed
// while a job holds it) with the capture's size and format, a worker scales
// it to that size where it differs, converts it to the format and queues it
// in the capture's buffer, waking its readers. The render thread never
// waits for a job. Jobs of one buffer are done one at a time, in order; a
// buffer whose reader takes only the newest picture has at most one job
// waiting (a later one replaces it), one read in full a few, the oldest
// going first; a buffer that only its jobs still hold (its capture was
// remade or released) has them dropped unconverted.
#pragma once

#include <QByteArray>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/compositor.h"

namespace brv::render {

struct CaptureBuf;

class CaptureConverter {
 public:
  struct Job {
    std::shared_ptr<CaptureBuf> buffer;  // where the converted picture goes
    std::int64_t frame = 0;              // the frame it is the picture of
    // RGBA8 rows, bottom row first, `fromStride` bytes apart, premultiplied.
    std::shared_ptr<const QByteArray> from;
    int fromStride = 0, fromWidth = 0, fromHeight = 0;
    int width = 0, height = 0;  // the capture's size (even)
    CaptureFormat format = CaptureFormat::Rgba;
    // Kept as the buffer's newest picture, for frames that draw nothing new.
    bool keep = false;
    // The reader takes every frame: waiting jobs are not replaced.
    bool everyFrame = false;
    // Every pixel of `from` is opaque (as the CPU made it), so its rows need
    // no test for it.
    bool opaque = false;
    // The capture's bytes made already, when they are captureBytes long
    // (the program's NV12, made beside the picture as it was drawn): queued
    // as they are, in their turn among the buffer's other jobs.
    std::vector<std::uint8_t> ready;
  };

  // `threads` workers, started with the first job.
  explicit CaptureConverter(int threads = 2);
  // Drops the waiting jobs, lets the running ones finish and joins.
  ~CaptureConverter();
  CaptureConverter(const CaptureConverter&) = delete;
  CaptureConverter& operator=(const CaptureConverter&) = delete;

  // Queues a job; false when it is malformed or the workers are stopping.
  bool submit(Job job);
  // Waits until no job of `buffer` (of any buffer for null) is waiting or
  // being converted.
  void wait(const CaptureBuf* buffer = nullptr);

  // Jobs converted and queued, and jobs dropped for a later one of their
  // buffer, since the converter was made.
  std::uint64_t converted() const;
  std::uint64_t replaced() const;

  // Holds the workers before their next job (true) or lets them go on: a
  // worker that falls behind, for tests. `wait` lets them go meanwhile.
  void hold(bool on);

 private:
  void work();

  const int threadCount_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> waiting_;
  std::vector<const CaptureBuf*> running_;
  std::vector<std::thread> threads_;
  std::uint64_t converted_ = 0;
  std::uint64_t replaced_ = 0;
  bool stopping_ = false;
  bool held_ = false;
};

}  // namespace brv::render
