/*
 * Callers queue an encoding job for one detached thread and block on a future until their own job
 * is done. An exception thrown while encoding reaches the caller through that future.
 */
#include "net/jpeg_encoder.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "net/snapshot.h"

namespace brv::net {

namespace {

class EncoderThread {
 public:
  EncoderThread() : thread_([this] { run(); }) { thread_.detach(); }

  std::string encode(const QImage& picture, int width, int quality) {
    // The picture is held by reference, which is sound because encode does not return before the
    // job has finished with it.
    std::packaged_task<std::string()> task(
        [&picture, width, quality] { return encodeJpeg(picture, width, quality); });
    std::future<std::string> result = task.get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(task));
    }
    condition_.notify_one();
    return result.get();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      condition_.wait(lock, [this] { return !jobs_.empty(); });
      std::packaged_task<std::string()> task = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable condition_;
  std::deque<std::packaged_task<std::string()>> jobs_;
  // Declared last: the thread enters run as soon as it is built, and the mutex, condition and
  // queue must exist by then.
  std::thread thread_;
};

}  // namespace

std::string encodeJpegOnEncoderThread(const QImage& picture, int width, int quality) {
  // Never destroyed: the thread waits for work until the process ends.
  static EncoderThread* encoder = new EncoderThread;
  return encoder->encode(picture, width, quality);
}

}  // namespace brv::net
