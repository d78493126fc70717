// Reduced decoding of a file only multiview cells show: which H.264 access
// units it may leave the loop filter out of, and a real decode that is
// reduced while the input is multiview-only and shows only full pictures,
// each the full decode's own, from the frame it leaves the list on.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media_test_support.h"
#include "sources/media/media_source.h"
#include "sources/media/video_decoder.h"
#include "sources_test_support.h"

namespace brv {
namespace {

TEST(MediaReducedDecode, OnlyAccessUnitsWithoutAReferencedSliceMayLeaveTheFilterOut) {
  // NAL headers: 0x65 an IDR slice, 0x41 a referenced slice, 0x01 a slice
  // nothing refers to, 0x06 SEI, 0x09 an access unit delimiter.
  struct Row {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int lengthSize;
    bool referenced;
  };
  const std::vector<Row> rows = {
      {"IDR, start codes", {0, 0, 0, 1, 0x65, 0x88}, 0, true},
      {"referenced slice, start codes", {0, 0, 1, 0x41, 0x9a}, 0, true},
      {"delimiter and unreferenced slice, start codes",
       {0, 0, 1, 0x09, 0x10, 0, 0, 1, 0x01, 0x9e},
       0,
       false},
      {"unreferenced slice, 4-byte lengths", {0, 0, 0, 2, 0x01, 0x9e}, 4, false},
      {"SEI then unreferenced slice, 4-byte lengths",
       {0, 0, 0, 2, 0x06, 0x05, 0, 0, 0, 2, 0x01, 0x9e},
       4,
       false},
      {"unreferenced then referenced slice, 2-byte lengths",
       {0, 2, 0x01, 0x9e, 0, 2, 0x21, 0x9a},
       2,
       true},
      {"SEI alone: no slice to judge", {0, 0, 0, 2, 0x06, 0x05}, 4, true},
      {"a length past the end", {0, 0, 0, 9, 0x01, 0x9e}, 4, true},
      {"empty", {}, 4, true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(h264Referenced(r.bytes.data(), r.bytes.size(), r.lengthSize), r.referenced) << r.what;
}

using Planes = std::vector<std::uint8_t>;

// The I420 planes of a picture, rows packed.
Planes planesOf(const std::uint8_t* const data[3], const int stride[3], int width, int height) {
  Planes out;
  for (int p = 0; p < 3; ++p) {
    const int w = p ? width / 2 : width, h = p ? height / 2 : height;
    for (int y = 0; y < h; ++y)
      out.insert(out.end(), data[p] + y * stride[p], data[p] + y * stride[p] + w);
  }
  return out;
}

Planes planesOf(const VideoFrame& f) {
  const int stride[3] = {f.stride[0], f.stride[1], f.stride[2]};
  return planesOf(f.data, stride, f.width, f.height);
}

// Every picture of the file fully decoded by FFmpeg, in display order.
std::vector<Planes> fullDecode(const std::string& path) {
  std::vector<Planes> out;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(fmt, nullptr);
  const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(ctx, fmt->streams[index]->codecpar);
  ctx->thread_count = 1;
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const auto receive = [&] {
    while (avcodec_receive_frame(ctx, frame) >= 0) {
      const int stride[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
      out.push_back(planesOf(frame->data, stride, frame->width, frame->height));
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == index && avcodec_send_packet(ctx, pkt) >= 0) receive();
    av_packet_unref(pkt);
  }
  avcodec_send_packet(ctx, nullptr);
  receive();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
  return out;
}

double psnr(const Planes& a, const Planes& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

TEST(MediaReducedDecode, ACellOnlyInputIsReducedAndShowsOnlyFullPicturesOnceItLeavesTheList) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string path = test::reducedDecodeFixture();
  ASSERT_FALSE(path.empty());
  const std::vector<Planes> full = fullDecode(path);
  ASSERT_EQ(full.size(), 120u);

  // A virtual clock the check moves one picture on at a time, once the
  // decode thread has filled the queue ahead of it.
  auto many = std::make_unique<test::ManyDecodes>();
  std::atomic<std::int64_t> now{1000000};
  MediaOptions options;
  options.url = path;
  auto source = std::make_unique<MediaSource>(test::inputOfType("Video"), options);
  source->nowUs = [&] { return now.load(); };
  source->feed->multiviewOnly = true;
  test::InfoLog log;
  log.attach(*source);
  source->start();
  ASSERT_TRUE(log.opened());
  source->play();
  const InputState input = test::inputOfType("Video");
  int step = 0;
  const auto next = [&]() -> std::shared_ptr<const VideoFrame> {
    if (!test::eventually([&] { return source->videoQueued() == MediaSource::kQueueDepth; }))
      return nullptr;
    if (step > 0) now += 33334;
    ++step;
    source->update(0, input);
    return source->feed->current();
  };

  // Multiview-only: the pictures nothing refers to come reduced, near the
  // full decode and not equal to it; every other one is the full decode's.
  int reduced = 0;
  std::shared_ptr<const VideoFrame> shown;
  while (step < 20 || !shown->reducedDecode) {
    ASSERT_LT(step, 60);
    shown = next();
    ASSERT_TRUE(shown);
    const Planes got = planesOf(*shown);
    const Planes& want = full[static_cast<std::size_t>(step - 1)];
    SCOPED_TRACE(step - 1);
    if (shown->reducedDecode) {
      ++reduced;
      EXPECT_NE(got, want);
      EXPECT_GT(psnr(got, want), 40.0);
    } else {
      EXPECT_EQ(got, want);
    }
  }
  EXPECT_GE(reduced, 5);

  // It leaves the list with a reduced picture current: from this frame on
  // the feed hands only full pictures, first the last one it showed.
  // The other decodes end as it does: the decoder that decodes again is
  // not given the frame threads a decode alone would take.
  many.reset();
  const int cut = step - 1;
  source->feed->multiviewOnly = false;
  shown = source->feed->current();
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->reducedDecode);
  const Planes got = planesOf(*shown);
  EXPECT_TRUE(got == full[cut - 1] || got == full[cut - 2]);

  // The decode thread decodes what its queue holds reduced again; then
  // every picture due is the full decode of that very picture.
  source->update(0, input);
  ASSERT_TRUE(test::eventually([&] { return !source->holdsReduced(); }));
  for (int i = 0; i < 40; ++i) {
    shown = next();
    ASSERT_TRUE(shown);
    SCOPED_TRACE(step - 1);
    EXPECT_FALSE(shown->reducedDecode);
    EXPECT_TRUE(planesOf(*shown) == full[static_cast<std::size_t>(step - 1)]);
  }
}

}  // namespace
}  // namespace brv
