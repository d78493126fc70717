// The capture workers: a picture handed over comes back in the capture's
// buffer at the capture's size and in its format, rows top first; a buffer
// read for its newest picture keeps one job waiting and one read in full a
// few, the later ones replacing the older; a buffer nobody reads any more
// has its jobs dropped; workers that go drop what still waits; and bytes
// given back from other threads are kept, a few, while the buffer lives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "render/compositor/capture_converter.h"
#include "render/compositor/capture_rows.h"
#include "render/compositor/capture_slot.h"
#include "render/compositor/planes_rgba.h"

namespace brv::render {
namespace {

// A premultiplied RGBA picture of w x h, rows `stride` bytes apart, whose
// colours ramp across and down and whose alpha steps down the rows.
std::shared_ptr<const QByteArray> converterRamp(int w, int h, int stride) {
  auto bytes = std::make_shared<QByteArray>(qsizetype(stride) * h, '\x55');
  auto* p = reinterpret_cast<std::uint8_t*>(bytes->data());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = p + std::size_t(y) * stride + std::size_t(x) * 4;
      px[3] = static_cast<std::uint8_t>(255 - 96 * y / h);
      px[0] = static_cast<std::uint8_t>(px[3] * x / w);
      px[1] = static_cast<std::uint8_t>(px[3] * y / h);
      px[2] = static_cast<std::uint8_t>(px[3] / 2);
    }
  return bytes;
}

CaptureConverter::Job converterJob(std::shared_ptr<CaptureBuf> buffer, std::int64_t frame,
                                   std::shared_ptr<const QByteArray> from, int fromW, int fromH,
                                   int fromStride, int w, int h, CaptureFormat format) {
  CaptureConverter::Job job;
  job.buffer = std::move(buffer);
  job.frame = frame;
  job.from = std::move(from);
  job.fromStride = fromStride;
  job.fromWidth = fromW;
  job.fromHeight = fromH;
  job.width = w;
  job.height = h;
  job.format = format;
  return job;
}

std::vector<std::int64_t> queuedFrames(CaptureBuf& buffer) {
  std::lock_guard lock(buffer.mutex);
  std::vector<std::int64_t> frames;
  for (const auto& entry : buffer.frames) frames.push_back(entry.first);
  return frames;
}

TEST(CaptureConverter, APictureComesBackAtTheCapturesSizeInItsFormat) {
  CaptureConverter converter;
  // Rows wider than the picture: a target's pixels as the CPU fills them.
  const int fromW = 64, fromH = 36, fromStride = fromW * 4 + 32;
  const auto from = converterRamp(fromW, fromH, fromStride);
  // The same size, rows tightly packed: handed out as they stand, top row
  // (the last in memory) first.
  {
    const auto packed = converterRamp(fromW, fromH, fromW * 4);
    auto buffer = std::make_shared<CaptureBuf>();
    ASSERT_TRUE(converter.submit(converterJob(buffer, 5, packed, fromW, fromH, fromW * 4, fromW,
                                              fromH, CaptureFormat::Rgba)));
    converter.wait(buffer.get());
    ASSERT_EQ(queuedFrames(*buffer), std::vector<std::int64_t>{5});
    const CaptureBytes& bytes = buffer->frames.front().second;
    ASSERT_EQ(bytes.size(), std::size_t(fromW) * fromH * 4);
    int differing = 0;
    for (int y = 0; y < fromH; ++y)
      differing += std::memcmp(bytes.data() + std::size_t(y) * fromW * 4,
                               packed->constData() + std::size_t(fromH - 1 - y) * fromW * 4,
                               std::size_t(fromW) * 4) != 0;
    EXPECT_EQ(differing, 0);
  }
  // Smaller, in every format: as the CPU scales the picture over a target
  // of the capture's size and converts that target's rows; at widths that
  // the vector loops' blocks of pixels fill and that leave a few over.
  const int w = 24, h = 14;
  for (const int width : {w, w + 2, 6}) {
    std::vector<std::uint8_t> scaled(std::size_t(width) * h * 4);
    rgbaScaled(reinterpret_cast<const std::uint8_t*>(from->constData()), fromW, fromH, fromStride,
               ScaledCell{0, 0, double(width), double(h), 0, 0, width, h}, h, 0, h, scaled.data(),
               width * 4);
    for (CaptureFormat format :
         {CaptureFormat::Rgba, CaptureFormat::Bgra, CaptureFormat::BgraOpaque,
          CaptureFormat::BgraStraight, CaptureFormat::Nv12, CaptureFormat::Uyvy}) {
      SCOPED_TRACE(std::to_string(width) + " wide, format " +
                   std::to_string(static_cast<int>(format)));
      CaptureBytes expected(captureBytes(width, h, format));
      convertRows(scaled.data(), expected.data(), width, h, format);
      auto buffer = std::make_shared<CaptureBuf>();
      ASSERT_TRUE(converter.submit(
          converterJob(buffer, 9, from, fromW, fromH, fromStride, width, h, format)));
      converter.wait(buffer.get());
      ASSERT_EQ(queuedFrames(*buffer), std::vector<std::int64_t>{9});
      EXPECT_TRUE(buffer->frames.front().second == expected);
    }
  }
  EXPECT_EQ(converter.converted(), 19u);
  // A picture smaller than its rows say is refused.
  auto buffer = std::make_shared<CaptureBuf>();
  EXPECT_FALSE(converter.submit(
      converterJob(buffer, 1, from, fromW, fromH + 1, fromStride, w, h, CaptureFormat::Rgba)));
}

TEST(CaptureConverter, LaterPicturesReplaceWaitingOnesBeyondWhatTheReaderTakes) {
  CaptureConverter converter;
  const auto from = converterRamp(32, 18, 32 * 4);
  auto newest = std::make_shared<CaptureBuf>();
  auto everyFrame = std::make_shared<CaptureBuf>();
  // Workers that fall behind: nothing is converted while the jobs come.
  converter.hold(true);
  for (std::int64_t frame = 1; frame <= 5; ++frame) {
    ASSERT_TRUE(converter.submit(
        converterJob(newest, frame, from, 32, 18, 32 * 4, 16, 8, CaptureFormat::Bgra)));
    auto job = converterJob(everyFrame, frame, from, 32, 18, 32 * 4, 16, 8, CaptureFormat::Nv12);
    job.everyFrame = true;
    ASSERT_TRUE(converter.submit(std::move(job)));
  }
  EXPECT_EQ(converter.replaced(), 4u + 2u);
  converter.wait();
  // The newest picture alone; the last three in order for a reader of
  // every frame.
  EXPECT_EQ(queuedFrames(*newest), std::vector<std::int64_t>{5});
  EXPECT_EQ(queuedFrames(*everyFrame), (std::vector<std::int64_t>{3, 4, 5}));
  EXPECT_EQ(converter.converted(), 4u);
}

// Readers taking pictures as a capture's caller does (the newest, the rest
// given back as spares) while jobs keep coming: each buffer's pictures come
// in frame order, and the last one handed over arrives.
TEST(CaptureConverter, ReadersTakePicturesWhileWorkersQueueThem) {
  CaptureConverter converter;
  const auto from = converterRamp(16, 8, 16 * 4);
  std::vector<std::shared_ptr<CaptureBuf>> buffers;
  for (int i = 0; i < 3; ++i) buffers.push_back(std::make_shared<CaptureBuf>());
  constexpr std::int64_t kFrames = 300;
  std::atomic<bool> done{false};
  std::vector<std::int64_t> newest(buffers.size(), 0);
  int outOfOrder = 0;
  std::thread reader([&] {
    while (!done.load()) {
      for (std::size_t i = 0; i < buffers.size(); ++i) {
        CaptureBuf& buffer = *buffers[i];
        std::lock_guard lock(buffer.mutex);
        while (!buffer.frames.empty()) {
          auto& [frame, bytes] = buffer.frames.front();
          outOfOrder += frame <= newest[i];
          newest[i] = frame;
          buffer.spare.push_back(std::move(bytes));
          buffer.frames.pop_front();
        }
      }
      std::this_thread::yield();
    }
  });
  for (std::int64_t frame = 1; frame <= kFrames; ++frame)
    for (std::size_t i = 0; i < buffers.size(); ++i) {
      auto job = converterJob(buffers[i], frame, from, 16, 8, 16 * 4, 8, 4,
                              i == 0 ? CaptureFormat::Nv12 : CaptureFormat::Bgra);
      job.everyFrame = i == 0;
      ASSERT_TRUE(converter.submit(std::move(job)));
    }
  converter.wait();
  done = true;
  reader.join();
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::int64_t> left = queuedFrames(*buffers[i]);
    EXPECT_EQ(left.empty() ? newest[i] : left.back(), kFrames);
  }
  EXPECT_EQ(outOfOrder, 0);
}

// A capture remade at every frame (a window being resized) leaves its old
// buffer to the jobs alone: those are dropped, not converted, and hold the
// picture no longer, while the jobs of a buffer still read are kept.
TEST(CaptureConverter, JobsOfBuffersNobodyReadsAnyMoreAreDropped) {
  CaptureConverter converter;
  const auto from = converterRamp(32, 18, 32 * 4);
  auto read = std::make_shared<CaptureBuf>();
  converter.hold(true);
  ASSERT_TRUE(
      converter.submit(converterJob(read, 1, from, 32, 18, 32 * 4, 16, 8, CaptureFormat::Rgba)));
  for (std::int64_t frame = 2; frame <= 50; ++frame) {
    auto remade = std::make_shared<CaptureBuf>();
    ASSERT_TRUE(converter.submit(
        converterJob(remade, frame, from, 32, 18, 32 * 4, 16, 8, CaptureFormat::Rgba)));
  }
  // The test, the read buffer's job and the last remade one's.
  EXPECT_EQ(from.use_count(), 3);
  converter.wait();
  EXPECT_EQ(queuedFrames(*read), std::vector<std::int64_t>{1});
  EXPECT_EQ(converter.converted(), 1u);
  EXPECT_EQ(from.use_count(), 1);
}

TEST(CaptureConverter, WorkersGoneDropWhatStillWaits) {
  const auto from = converterRamp(32, 18, 32 * 4);
  auto buffer = std::make_shared<CaptureBuf>();
  {
    CaptureConverter converter;
    converter.hold(true);
    ASSERT_TRUE(converter.submit(
        converterJob(buffer, 1, from, 32, 18, 32 * 4, 16, 8, CaptureFormat::Rgba)));
  }
  EXPECT_TRUE(queuedFrames(*buffer).empty());
  // Nothing but the test holds the picture or the buffer any more.
  EXPECT_EQ(from.use_count(), 1);
  EXPECT_EQ(buffer.use_count(), 1);
}

// Encoder threads give back the bytes of pictures they are done with while
// the workers fill the buffer and a reader takes its pictures: no more than
// a few are kept, and bytes given back once the buffer is gone are freed.
TEST(CaptureConverter, BytesGivenBackFromOtherThreadsStayFewAndOutliveTheBuffer) {
  CaptureConverter converter;
  const auto from = converterRamp(16, 8, 16 * 4);
  auto buffer = std::make_shared<CaptureBuf>();
  const std::weak_ptr<CaptureBuf> weak = buffer;
  std::mutex handedMutex;
  std::deque<CaptureBytes> handed;
  std::atomic<bool> done{false};
  std::size_t mostKept = 0;
  const auto giveBack = [&] {
    while (true) {
      CaptureBytes bytes;
      {
        std::lock_guard lock(handedMutex);
        if (handed.empty() && done.load()) return;
        if (!handed.empty()) {
          bytes = std::move(handed.front());
          handed.pop_front();
        }
      }
      if (bytes.empty()) {
        std::this_thread::yield();
        continue;
      }
      if (auto b = weak.lock()) b->giveBack(std::move(bytes));
    }
  };
  std::thread encoders[] = {std::thread(giveBack), std::thread(giveBack)};
  std::thread reader([&] {
    while (!done.load()) {
      if (auto b = weak.lock()) {
        std::lock_guard lock(b->mutex);
        mostKept = std::max(mostKept, b->spare.size());
        for (; !b->frames.empty(); b->frames.pop_front()) {
          std::lock_guard handing(handedMutex);
          handed.push_back(std::move(b->frames.front().second));
        }
      }
      std::this_thread::yield();
    }
  });
  for (std::int64_t frame = 1; frame <= 200; ++frame) {
    auto job = converterJob(buffer, frame, from, 16, 8, 16 * 4, 8, 4, CaptureFormat::Bgra);
    job.everyFrame = true;
    ASSERT_TRUE(converter.submit(std::move(job)));
  }
  converter.wait();
  // Pictures still held by the encoders when the buffer goes.
  {
    std::lock_guard lock(buffer->mutex);
    std::lock_guard handing(handedMutex);
    for (int i = 0; i < 3; ++i) handed.emplace_back(std::size_t(8 * 4 * 4), std::uint8_t(1));
  }
  buffer.reset();
  done = true;
  reader.join();
  for (auto& e : encoders) e.join();
  EXPECT_TRUE(weak.expired());
  EXPECT_LE(mostKept, CaptureBuf::kSpareKept);
}

}  // namespace
}  // namespace brv::render
