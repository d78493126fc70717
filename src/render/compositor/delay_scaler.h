// The workers that make a video delay ring's pictures away from the render
// thread: the render thread hands over a picture it already holds in memory
// (a program the CPU made, an input's CPU-made picture) with the ring slot
// it goes to, a worker scales it to the ring's size, and the render thread
// takes the finished pictures at the start of a later frame and fills their
// slots from them. The queue is bounded: a picture handed over while it is
// full is refused, and the ring records that frame some other way.
#pragma once

#include <QByteArray>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brv::render {

class DelayScaler {
 public:
  struct Job {
    std::uint64_t ring = 0;    // the ring the picture goes to
    std::uint64_t serial = 0;  // the job's number, for telling a later job for the slot
    int target = 0;            // the ring's slot
    // RGBA8 rows, bottom row first, `fromStride` bytes apart.
    std::shared_ptr<const QByteArray> from;
    int fromStride = 0, fromWidth = 0, fromHeight = 0;
    int width = 0, height = 0;  // the ring's picture
  };
  struct Done {
    std::uint64_t ring = 0, serial = 0;
    int target = 0;
    // RGBA8 rows of width x height, bottom row first, `width * 4` apart.
    std::shared_ptr<const QByteArray> pixels;
  };

  // `threads` workers, started with the first job; at most `bound` jobs
  // waiting, being scaled or finished and not yet taken.
  explicit DelayScaler(int threads = 2, int bound = 6);
  // Drops the waiting jobs, lets the running ones finish and joins.
  ~DelayScaler();
  DelayScaler(const DelayScaler&) = delete;
  DelayScaler& operator=(const DelayScaler&) = delete;

  // Queues a job; false when the queue is full or the job is malformed.
  bool submit(Job job);
  // The finished jobs, oldest first.
  std::vector<Done> take();
  // Waits until no job of `ring` is waiting or being scaled.
  void wait(std::uint64_t ring);
  // Drops the waiting and finished jobs of `ring`; one being scaled is
  // dropped when it finishes.
  void forget(std::uint64_t ring);
  // Jobs waiting, being scaled or finished and not taken.
  int pending() const;
  // Whether a job handed over now would be queued.
  bool accepts() const;

  // Holds the workers before their next job (true) or lets them go on: a
  // worker that falls behind, for tests.
  void hold(bool on);

 private:
  void work();

  const int threadCount_;
  const int bound_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> waiting_;
  std::vector<Job> running_;
  std::vector<Done> done_;
  std::vector<std::uint64_t> forgotten_;  // rings whose running jobs are dropped
  std::vector<std::thread> threads_;
  bool stopping_ = false;
  bool held_ = false;
};

}  // namespace brv::render
