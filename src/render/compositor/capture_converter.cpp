#include "render/compositor/capture_converter.h"

#include <algorithm>
#include <utility>

#include "render/compositor/capture_rows.h"
#include "render/compositor/capture_slot.h"
#include "render/compositor/planes_rgba.h"

namespace brv::render {

namespace {

// Waiting jobs kept for a buffer whose reader takes every frame.
constexpr int kEveryFrameWaiting = 3;

}  // namespace

CaptureConverter::CaptureConverter(int threads) : threadCount_(std::max(threads, 1)) {}

CaptureConverter::~CaptureConverter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool CaptureConverter::submit(Job job) {
  if (!job.buffer || !job.from || job.width <= 0 || job.height <= 0 || job.fromWidth <= 0 ||
      job.fromHeight <= 0 || job.fromStride < job.fromWidth * 4 ||
      job.from->size() < qsizetype(job.fromStride) * (job.fromHeight - 1) + job.fromWidth * 4)
    return false;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    // The jobs of buffers they alone hold go: captures remade or released
    // since, whose pictures nobody reads. A reader that remakes its capture
    // every frame (a window being resized) would otherwise leave a job, and
    // the picture it holds, for each frame the workers are behind.
    std::erase_if(waiting_, [](const Job& j) { return j.buffer.use_count() == 1; });
    const CaptureBuf* buffer = job.buffer.get();
    int queued = 0;
    for (const Job& j : waiting_) queued += j.buffer.get() == buffer;
    const int room = job.everyFrame ? kEveryFrameWaiting : 1;
    for (auto it = waiting_.begin(); queued >= room && it != waiting_.end();) {
      if (it->buffer.get() != buffer) {
        ++it;
        continue;
      }
      it = waiting_.erase(it);
      --queued;
      ++replaced_;
    }
    waiting_.push_back(std::move(job));
    if (threads_.empty())
      for (int i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { work(); });
  }
  wake_.notify_one();
  return true;
}

void CaptureConverter::wait(const CaptureBuf* buffer) {
  std::unique_lock lock(mutex_);
  const auto done = [&] {
    if (!buffer) return waiting_.empty() && running_.empty();
    return std::none_of(waiting_.begin(), waiting_.end(),
                        [&](const Job& j) { return j.buffer.get() == buffer; }) &&
           std::find(running_.begin(), running_.end(), buffer) == running_.end();
  };
  // Held workers would never get there: waiting lets them go meanwhile.
  const bool held = std::exchange(held_, false);
  if (held) wake_.notify_all();
  idle_.wait(lock, done);
  held_ = held;
}

void CaptureConverter::hold(bool on) {
  {
    std::lock_guard lock(mutex_);
    held_ = on;
  }
  wake_.notify_all();
}

std::uint64_t CaptureConverter::converted() const {
  std::lock_guard lock(mutex_);
  return converted_;
}

std::uint64_t CaptureConverter::replaced() const {
  std::lock_guard lock(mutex_);
  return replaced_;
}

void CaptureConverter::work() {
  // The picture scaled to the capture's size, kept for the next job.
  std::vector<std::uint8_t> scaled;
  std::unique_lock lock(mutex_);
  for (;;) {
    // The oldest job whose buffer no other worker is converting, so that a
    // buffer's pictures arrive in order.
    auto next = waiting_.end();
    wake_.wait(lock, [&] {
      if (stopping_) return true;
      if (held_) return false;
      next = std::find_if(waiting_.begin(), waiting_.end(), [&](const Job& j) {
        return std::find(running_.begin(), running_.end(), j.buffer.get()) == running_.end();
      });
      return next != waiting_.end();
    });
    if (stopping_) return;
    Job job = std::move(*next);
    waiting_.erase(next);
    running_.push_back(job.buffer.get());
    lock.unlock();

    // A buffer the job alone holds has no reader any more (its capture was
    // remade at another size or format, or released): nothing is converted
    // for it.
    const bool read = job.buffer.use_count() > 1;
    if (read) {
      const int w = job.width, h = job.height;
      const auto* rows = reinterpret_cast<const std::uint8_t*>(job.from->constData());
      CaptureBuf& buffer = *job.buffer;
      const std::size_t expected = captureBytes(w, h, job.format);
      const bool ready = job.ready.size() == expected;
      CaptureBytes out = ready ? std::move(job.ready) : buffer.takeSpare();
      out.resize(expected);
      // As the device's copy scales the picture over the capture's target.
      const ScaledCell cell{0, 0, double(w), double(h), 0, 0, w, h};
      const bool scale = job.fromWidth != w || job.fromHeight != h || job.fromStride != w * 4;
      if (!ready && scale &&
          (job.format == CaptureFormat::Rgba || job.format == CaptureFormat::Bgra)) {
        // Bytes in either order as they stand: scaled straight into the
        // capture's rows, top row first, swapped there for BGRA.
        rgbaScaled(rows, job.fromWidth, job.fromHeight, job.fromStride, cell, h, 0, h,
                   out.data() + std::size_t(w) * 4 * (h - 1), -w * 4,
                   job.format == CaptureFormat::Bgra);
      } else if (!ready) {
        if (scale) {
          scaled.resize(std::size_t(w) * h * 4);
          rgbaScaled(rows, job.fromWidth, job.fromHeight, job.fromStride, cell, h, 0, h,
                     scaled.data(), w * 4);
          rows = scaled.data();
        }
        convertRows(rows, out.data(), w, h, job.format, job.opaque);
      }
      {
        std::lock_guard bufferLock(buffer.mutex);
        CaptureBytes& queued = buffer.queue(job.frame);
        std::swap(queued, out);
        buffer.keepSpare(std::move(out));
        if (job.keep) buffer.keepLast(queued, job.frame);
        buffer.cv.notify_all();
      }
    }
    job.from.reset();  // the picture handed over goes back to its owner at once

    lock.lock();
    running_.erase(std::find(running_.begin(), running_.end(), job.buffer.get()));
    converted_ += read;
    job.buffer.reset();
    idle_.notify_all();
    // Another worker may be waiting for this buffer's next job.
    wake_.notify_all();
  }
}

}  // namespace brv::render
