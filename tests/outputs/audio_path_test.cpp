/*
 * Drives the path that takes sound from a ring tap, lays it out in tracks, encodes it and hands
 * out packets. The tests follow one order: open, align to a time origin, feed the tap, then pump
 * with the current time in microseconds, the last pump marked as the end. Most use a float PCM
 * codec, whose packets are the samples themselves, so levels and positions can be checked exactly.
 * Frame counts assume 48 samples to the millisecond.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "outputs/enc/audio_path.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace brv::enc;

namespace {

// Decodes pcm_f32le packets back into per-stream float samples.
struct PacketLog {
  // Interleaved samples by stream index, so channel c of frame i in a stereo track is at 2 * i +
  // c.
  std::map<int, std::vector<float>> samples;
  std::map<int, int> packets;
  // The returned callback points at this log, which must stay in place and outlive the path that
  // uses it.
  AudioPath::Dispatch dispatch() {
    return [this](AVPacket* p, int stream) {
      packets[stream] += 1;
      auto& v = samples[stream];
      // The size of a packet is in bytes. With any codec other than pcm_f32le the bytes copied
      // here would not be floats.
      const size_t n = static_cast<size_t>(p->size) / sizeof(float);
      const size_t at = v.size();
      v.resize(at + n);
      std::memcpy(v.data() + at, p->data, static_cast<size_t>(p->size));
    };
  }
};

AudioSpec pcmSpec(int channels, int layout) {
  AudioSpec s;
  s.channels = channels;
  s.codec = "pcm_f32le";
  s.bitrateKbps = 0;
  s.layout = layout;
  return s;
}

// Writes `frames` frames where channel c carries the value (c + 1) / 10.
void feed(RingTap& tap, int frames) {
  // The buffer holds frames times channels values, while the tap's write is told the number of
  // frames.
  std::vector<float> buf(static_cast<size_t>(frames * tap.channels()));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < tap.channels(); ++c) buf[static_cast<size_t>(i * tap.channels() + c)] = (c + 1) / 10.0f;
  tap.write(buf.data(), frames);
}

}  // namespace

TEST(AudioPath, EightChannelLayouts) {
  struct Case {
    int layout;
    size_t tracks;
    int trackChannels;
  } cases[] = {{0, 4, 2}, {1, 1, 2}, {2, 1, 8}};
  // Eight channels become four stereo pairs (layout 0), one stereo mix (1) or one track of eight
  // (2).
  for (auto c : cases) {
    auto tap = std::make_shared<RingTap>(8, 96000);
    PacketLog log;
    AudioPath path(pcmSpec(8, c.layout), tap, log.dispatch());
    std::string error;
    ASSERT_TRUE(path.open(true, false, &error)) << error;
    ASSERT_EQ(path.tracks().size(), c.tracks);
    for (size_t i = 0; i < c.tracks; ++i) {
      // With true as its first argument `open` numbers the tracks from stream 1, with false from
      // stream 0, as the mono test shows.
      EXPECT_EQ(path.tracks()[i].streamIndex, static_cast<int>(i) + 1);
      EXPECT_EQ(path.tracks()[i].codec->ch_layout.nb_channels, c.trackChannels);
    }
    path.align(0, 0);
    // Exactly one PCM frame of 1024, so the pump gives a packet without being told that the sound
    // has ended.
    feed(*tap, 1024);
    path.pump(0, false);
    const auto& first = log.samples[1];
    ASSERT_GE(first.size(), 2u);
    if (c.layout == 0) {
      // Track 2 carries channels 2 and 3.
      EXPECT_FLOAT_EQ(log.samples[2][0], 0.3f);
      EXPECT_FLOAT_EQ(log.samples[2][1], 0.4f);
    } else if (c.layout == 1) {
      // Channels 0, 2, 4 and 6 add up on the left to 1.6 and the others on the right to 2.0;
      // neither is scaled down.
      EXPECT_FLOAT_EQ(first[0], 0.1f + 0.3f + 0.5f + 0.7f);
      EXPECT_FLOAT_EQ(first[1], 0.2f + 0.4f + 0.6f + 0.8f);
    } else {
      EXPECT_EQ(path.tracks()[0].codec->ch_layout.order, AV_CHANNEL_ORDER_NATIVE);
      EXPECT_FLOAT_EQ(first[7], 0.8f);
    }
  }
}

TEST(AudioPath, MonoTap) {
  for (int layout : {0, 1}) {
    auto tap = std::make_shared<RingTap>(1, 96000);
    PacketLog log;
    AudioPath path(pcmSpec(1, layout), tap, log.dispatch());
    std::string error;
    ASSERT_TRUE(path.open(false, false, &error)) << error;
    ASSERT_EQ(path.tracks().size(), 1u);
    EXPECT_EQ(path.tracks()[0].streamIndex, 0);
    path.align(0, 0);
    feed(*tap, 1024);
    path.pump(0, false);
    const auto& s = log.samples[0];
    ASSERT_GE(s.size(), 2u);
    EXPECT_FLOAT_EQ(s[0], 0.1f);
    // A mono tap still gives a stereo track: layout 1 puts the sound on both sides, layout 0 on
    // the left only.
    EXPECT_FLOAT_EQ(s[1], layout == 1 ? 0.1f : 0.0f) << "layout " << layout;
  }
}

TEST(AudioPath, FrameSizes) {
  struct Case {
    const char* codec;
    int frameSize;
  } cases[] = {{"aac", 1024}, {"libopus", 960}, {"pcm_s16le", 1024}};
  for (auto c : cases) {
    // Which encoders exist depends on how FFmpeg was built, so a missing one is passed over.
    if (!avcodec_find_encoder_by_name(c.codec)) continue;
    AudioSpec setup;
    setup.codec = c.codec;
    // `rfind` with position 0 tests whether the name starts with "pcm"; those codecs get no
    // bitrate.
    setup.bitrateKbps = std::string(c.codec).rfind("pcm", 0) == 0 ? 0 : 128;
    PacketLog log;
    AudioPath path(setup, std::make_shared<RingTap>(2, 96000), log.dispatch());
    std::string error;
    ASSERT_TRUE(path.open(true, false, &error)) << c.codec << ": " << error;
    EXPECT_EQ(path.frameSize(), c.frameSize) << c.codec;
  }
  AudioSpec missing;
  missing.codec = "nosuchcodec";
  PacketLog log;
  AudioPath path(missing, std::make_shared<RingTap>(2, 96000), log.dispatch());
  std::string error;
  EXPECT_FALSE(path.open(true, false, &error));
  EXPECT_EQ(error, "Audio encoder nosuchcodec is not available");
}

TEST(AudioPath, DelayAlignment) {
  // The first frame was taken 20 ms after its capture.
  {
    auto setup = pcmSpec(2, 0);
    setup.delayMs = 100;
    auto tap = std::make_shared<RingTap>(2, 96000);
    PacketLog log;
    AudioPath path(setup, tap, log.dispatch());
    std::string error;
    ASSERT_TRUE(path.open(true, false, &error));
    feed(*tap, 500);  // held before the origin: dropped by the alignment
    path.align(1'000'000, 1'020'000);
    // 100 ms of delay and the 20 ms between capture and taking make 120 ms, or 120 * 48 = 5760
    // frames of silence put in front.
    EXPECT_EQ(path.buffered(), 5760u);
    feed(*tap, 1000);
    path.pump(1'020'000, true);
    const auto& s = log.samples[1];
    ASSERT_EQ(s.size(), 2u * 7168);  // 5760 + 1000, padded to 7 frames of 1024
    EXPECT_FLOAT_EQ(s[2 * 5759], 0.0f);
    EXPECT_FLOAT_EQ(s[2 * 5760], 0.1f);
  }
  {
    auto setup = pcmSpec(2, 0);
    setup.delayMs = -50;
    auto tap = std::make_shared<RingTap>(2, 96000);
    PacketLog log;
    AudioPath path(setup, tap, log.dispatch());
    std::string error;
    ASSERT_TRUE(path.open(true, false, &error));
    path.align(1'000'000, 1'020'000);
    // -50 ms and the 20 ms leave -30 ms, so the first 30 * 48 = 1440 frames that arrive are thrown
    // away.
    EXPECT_EQ(path.skip(), 1440);
    feed(*tap, 2000);
    path.pump(1'020'000, false);
    EXPECT_EQ(path.skip(), 0);
    EXPECT_EQ(path.buffered(), 2000u - 1440u);
    // Skipped frames count as taken in, while the 560 that remain are too few for a frame of 1024
    // and stay buffered.
    EXPECT_EQ(path.audioIn(), 2000);
  }
}

TEST(AudioPath, GapFillAndFinalPadding) {
  auto tap = std::make_shared<RingTap>(2, 96000);
  PacketLog log;
  AudioPath path(pcmSpec(2, 0), tap, log.dispatch());
  std::string error;
  ASSERT_TRUE(path.open(true, false, &error));
  path.align(0, 0);
  // 50 ms missing: no filling yet.
  path.pump(50'000, false);
  EXPECT_EQ(path.audioIn(), 0);
  // One second without sound: all but 960 samples are filled with silence.
  path.pump(1'000'000, false);
  // The fill stops 960 frames, or 20 ms, short of the clock.
  EXPECT_EQ(path.audioIn(), 48000 - 960);

  // 700 samples left at the end: one frame of 700 and 324 zeros.
  AudioPath tail(pcmSpec(2, 0), tap, log.dispatch());
  ASSERT_TRUE(tail.open(true, false, &error));
  tail.align(0, 0);
  // Both paths write to stream 1 of this log, so what the first one wrote has to go before the
  // second is checked.
  log.samples.clear();
  feed(*tap, 700);
  tail.pump(0, false);
  EXPECT_TRUE(log.samples.empty());
  tail.pump(0, true);
  tail.flush();
  const auto& s = log.samples[1];
  ASSERT_EQ(s.size(), 2u * 1024);
  EXPECT_FLOAT_EQ(s[2 * 699], 0.1f);
  EXPECT_FLOAT_EQ(s[2 * 700], 0.0f);
  // The time stamp moves on by the whole padded frame, not by the 700 samples of sound.
  EXPECT_EQ(tail.audioPts(), 1024);
}

TEST(AudioPath, SoundALateTapCatchesUpWithKeepsItsTime) {
  // Half a second on time, then 600 ms in which the tap delivers nothing and
  // the gap is filled; then either the late sound comes all at once (a
  // starved mixer catching up) or it never comes (it was lost). Either way
  // the sound after the gap sits where the wall clock puts it.
  struct Case {
    const char* name;
    int lateFrames;  // of the 28,800 missed, delivered after the fill
  } cases[] = {{"caught up", 28800}, {"caught up in part", 9600}, {"lost", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tap = std::make_shared<RingTap>(2, 96000);
    PacketLog log;
    AudioPath path(pcmSpec(2, 0), tap, log.dispatch());
    std::string error;
    ASSERT_TRUE(path.open(true, false, &error));
    path.align(0, 0);
    feed(*tap, 24000);
    path.pump(500'000, false);
    path.pump(1'100'000, false);
    // 1.1 s is 52,800 frames, less the 960 left open. 24,000 of them are sound, so 27,840 are
    // silence.
    ASSERT_EQ(path.audioIn(), 52800 - 960);
    feed(*tap, c.lateFrames);
    path.pump(1'100'000, false);
    // Then on time again for 100 ms and a stop at 1.2 s.
    feed(*tap, 4800);
    path.pump(1'200'000, false);
    // Simply appending the late sound would give 51,840 + 28,800 + 4,800 = 85,440 frames, far
    // above this limit. The lower one gives way by the frames that never came.
    EXPECT_LE(path.audioIn(), 57600 + 960);
    EXPECT_GE(path.audioIn(), 57600 - 960 - std::max(0, 28800 - c.lateFrames));
    path.pump(1'200'000, true, 1'200'000);
    path.flush();
    // 1.2 s is 57,600 frames; padding the last packet may add up to one frame of 1024.
    EXPECT_NEAR(static_cast<double>(log.samples[1].size()) / 2, 57600, 1024);
  }
}

TEST(AudioPath, SixteenBitClipsFloatDoesNot) {
  AudioSpec setup = pcmSpec(4, 1);
  setup.gain = 4.0f;
  auto tap = std::make_shared<RingTap>(4, 96000);
  PacketLog log;
  AudioPath path(setup, tap, log.dispatch());
  std::string error;
  ASSERT_TRUE(path.open(true, false, &error));
  path.align(0, 0);
  feed(*tap, 1024);
  path.pump(0, false);
  // Left: (0.1 + 0.3) x 4 = 1.6, not clamped in float.
  EXPECT_NEAR(log.samples[1][0], 1.6f, 1e-5);

  setup.codec = "pcm_s16le";
  std::vector<int16_t> words;
  AudioPath s16(setup, tap, [&](AVPacket* p, int) {
    const auto* w = reinterpret_cast<const int16_t*>(p->data);
    // Two bytes to a sample, hence half the packet's size.
    words.insert(words.end(), w, w + p->size / 2);
  });
  ASSERT_TRUE(s16.open(true, false, &error));
  s16.align(0, 0);
  feed(*tap, 1024);
  s16.pump(0, false);
  ASSERT_FALSE(words.empty());
  // The same 1.6 is beyond 16 bits and has to stop at the largest value; wrapping round would make
  // a loud peak negative.
  EXPECT_EQ(words[0], 32767);
}
